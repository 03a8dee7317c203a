// The command table by name only: enough for a module's header to declare the
// function that registers its commands, without the dispatcher's templates.
#pragma once

namespace vt {
class CommandTable;
}  // namespace vt
