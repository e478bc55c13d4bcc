// Which windows may call the shell. One rule covers every command: the window
// labelled "main" and every window whose label begins with "pop-".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::shell::app {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kPopOutPrefix = "pop-";

bool isPopOutLabel(std::string_view label);

// True for "main" and "pop-…" labels.
bool windowMayInvoke(std::string_view label);

// Checks a label asked for by "window_create": it must begin with "pop-" and
// consist of at most 128 letters, digits, '-', '_', ':' and '/'. Returns the
// error text for the caller, or nullopt when the label is acceptable.
std::optional<std::string> checkPopOutLabel(std::string_view label);

}  // namespace kestrel::shell::app
