// The application's life around the event loop: the set-up hook (once the
// loop runs and the window exists), the window-event hook, and the two tasks
// they start — the backend start at set-up and the stop of the backend and
// the notebook server when a window is asked to close.
#pragma once

#include "foundation/app_handle.h"
#include "foundation/result.h"

namespace vt {

enum class WindowEvent { CloseRequested, Destroyed, Resized, Moved, FocusChanged };

// Starts the backend start task and returns at once; an error stops the start-up.
Result<void> setup_application(const AppHandle& app);

// A close request starts the stop task; the close goes ahead without waiting.
// Every other event does nothing.
void handle_window_event(const AppHandle& app, WindowEvent event);

// Starts the analysis backend; reports the outcome on standard output or error.
void start_backend_on_setup(AppHandle app);

// Stops the analysis backend, then the notebook server, whatever the first
// outcome; reports each on standard output or error.
void stop_services_on_close(AppHandle app);

}  // namespace vt
