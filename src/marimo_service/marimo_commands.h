// The notebook server commands: start (answering the URL with its token),
// stop, and the recorded status.
#pragma once

#include <optional>
#include <string>

#include "foundation/command/command_table_fwd.h"
#include "foundation/records/network_records.h"
#include "foundation/result.h"
#include "marimo_service/marimo_service.h"

namespace vt::marimo_service {

Result<std::string> start_marimo_server(MarimoService& service);
Result<void> stop_marimo_server(MarimoService& service);
Result<std::optional<MarimoServerStatus>> get_marimo_server_status(MarimoService& service);

void register_marimo_commands(CommandTable& table);

}  // namespace vt::marimo_service
