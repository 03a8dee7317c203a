// Assembling the running application: its managed services and its command
// table. Every transport (the desktop window, browser mode, `voltaryne
// invoke`) builds the same application and differs only in how invocations
// arrive and where events go.
#pragma once

#include <memory>

#include "foundation/app_handle.h"
#include "foundation/command/dispatcher.h"

namespace vt {

// The context with every managed service registered, once, in start-up order.
std::shared_ptr<AppContext> make_app_context(std::shared_ptr<EventSink> events, TaskPool& tasks);

// Every command of the application, each registered by the module that owns it.
CommandTable build_command_table();

}  // namespace vt
