// Line records of the scrollback: styled runs of text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/base/json.h"

namespace kestrel::text {

// A foreground or background colour: none (theme default), a palette index 0-15 or
// an RGB colour.
struct Color {
  enum class Kind : std::uint8_t { None, Palette, Rgb };
  Kind kind = Kind::None;
  std::uint8_t index = 0;
  std::uint8_t r = 0, g = 0, b = 0;

  static Color none() { return {}; }
  static Color palette(std::uint8_t i) { return {Kind::Palette, i, 0, 0, 0}; }
  static Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::Rgb, 0, r, g, b}; }
  bool operator==(const Color&) const = default;
};

struct Style {
  Color fg;
  Color bg;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool inverse = false;

  bool isDefault() const { return *this == Style{}; }
  bool operator==(const Style&) const = default;
};

struct Run {
  std::string text;
  Style style;
  bool operator==(const Run&) const = default;
};

struct Line {
  std::string text;            // the runs' texts joined
  std::vector<Run> runs;       // empty for a blank line
  std::optional<std::string> tag;
  bool typed = false;          // echo of a command the user typed
  bool gamePrompt = false;     // engine prompt of a logged-in character
  bool operator==(const Line&) const = default;
};

// A line of one run in the given style (no run when the text is empty).
Line makeLine(std::string text, Style style = {}, std::optional<std::string> tag = std::nullopt);

// The line record as the views receive it:
// {text, runs: [{text, style?: {fg?, bg?, bold?, italic?, underline?, inverse?}}], tag?}.
Json toJson(const Color& color);
Json toJson(const Style& style);
Json toJson(const Line& line);

}  // namespace kestrel::text
