// JSON values: the name every module uses for nlohmann's value type.
//
// Headers that only pass values along include json_fwd.h; a file that
// builds, walks or copies values includes this one.
#pragma once

#include <nlohmann/json.hpp>

#include "foundation/json/json_fwd.h"
