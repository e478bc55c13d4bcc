// ANSI SGR sequences used in game output.
#pragma once

namespace kestrel::engine::ansi {

// SGR 0 clears all attributes; colored text should end with it so that later output is plain.
inline constexpr const char* kReset = "\x1b[0m";
inline constexpr const char* kBold = "\x1b[1m";
// Parameters 31 to 37 pick the standard foreground colors, which stay in effect until kReset.
inline constexpr const char* kRed = "\x1b[31m";
inline constexpr const char* kGreen = "\x1b[32m";
inline constexpr const char* kYellow = "\x1b[33m";
inline constexpr const char* kBlue = "\x1b[34m";
inline constexpr const char* kMagenta = "\x1b[35m";
inline constexpr const char* kCyan = "\x1b[36m";
inline constexpr const char* kWhite = "\x1b[37m";
// The bright forms combine parameter 1 (bold) with the color, so "1;31" is bold red and kReset is
// needed to clear the bold too.
inline constexpr const char* kBrightRed = "\x1b[1;31m";
inline constexpr const char* kBrightGreen = "\x1b[1;32m";
inline constexpr const char* kBrightYellow = "\x1b[1;33m";
inline constexpr const char* kBrightBlue = "\x1b[1;34m";
inline constexpr const char* kBrightMagenta = "\x1b[1;35m";
inline constexpr const char* kBrightCyan = "\x1b[1;36m";
inline constexpr const char* kBrightWhite = "\x1b[1;37m";

}  // namespace kestrel::engine::ansi
