// Line records of the scrollback: styled runs of text, with the marks the game puts on
// them (effect marks, entity references, hyperlinks) and the marks the client adds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// An over-time effect named in the text: a positive id and the kind letter 'r', 'g'
// or none (0).
struct EffectMark {
  std::uint64_t id = 0;
  char kind = 0;
  bool operator==(const EffectMark&) const = default;
};

// A game entity the text speaks of: kind ("room", "mob", "obj", "player", ...), its
// number (0 for players) and, for players, the name.
struct EntityRef {
  std::string kind;
  std::uint64_t vnum = 0;
  std::optional<std::string> name;
  bool operator==(const EntityRef&) const = default;
};

// A validated hyperlink: a help topic, or a normalised http(s) address.
struct Hyperlink {
  enum class Kind : std::uint8_t { Help, Web };
  Kind kind = Kind::Web;
  std::string value;
  bool operator==(const Hyperlink&) const = default;
};

struct Run {
  std::string text;  // never empty
  Style style;
  std::optional<EffectMark> effect;
  std::optional<EntityRef> ref;
  std::optional<Hyperlink> link;
  bool operator==(const Run&) const = default;
};

struct Line {
  std::string text;             // the runs' texts joined
  std::vector<Run> runs;        // empty for a blank line
  std::optional<std::string> tag;
  std::optional<EntityRef> ref;  // shared by every non-blank run, when they all share one
  bool typed = false;           // echo of a command the user typed
  bool gamePrompt = false;      // engine prompt of a logged-in character
  std::optional<Json> inspectionRef;     // item reference for hover cards
  std::optional<std::string> highlight;  // background colour text for the whole line
  bool operator==(const Line&) const = default;
};

// A line of one run in the given style (no run when the text is empty).
Line makeLine(std::string text, Style style = {}, std::optional<std::string> tag = std::nullopt);

// Whether the text holds nothing but white space (or nothing at all).
bool isBlankText(std::string_view utf8);

// The line record as the views receive it:
// {text, runs: [{text, style?, effect?, ref?, link?}], tag?, ref?, typed?, gamePrompt?,
//  inspectionRef?, highlight?}. A colour is its palette index or the text "rgb(R,G,B)".
Json toJson(const Color& color);
Json toJson(const Style& style);
Json toJson(const EffectMark& effect);
Json toJson(const EntityRef& ref);
Json toJson(const Hyperlink& link);
Json toJson(const Run& run);
Json toJson(const Line& line);

// The colour text of an RGB colour, "rgb(R,G,B)".
std::string colorText(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace kestrel::text
