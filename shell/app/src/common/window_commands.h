// The window operations and "app_info", registered in the command table on top
// of a WindowBackend. The calling window is the caller's label.
#pragma once

#include "command_table.h"
#include "window_backend.h"

namespace kestrel::shell::app {

// Minimum inner size of windows made by "window_create" (logical pixels).
inline constexpr int kPopOutMinWidth = 260;
inline constexpr int kPopOutMinHeight = 200;

// Registers app_info, window_create, window_show_focus, window_monitors,
// window_geometry, window_set_position, window_set_size,
// window_set_always_on_top, window_set_title, window_close and
// window_focus_main. The backend must outlive the table.
void registerWindowCommands(CommandTable& table, WindowBackend& backend);

}  // namespace kestrel::shell::app
