/*
 * Builds display lines, tests text for white space and serialises lines, runs and their parts to
 * JSON. Each toJson writes only what is set or differs from the default, so a plain run becomes
 * just {"text": ...}.
 */
#include "kestrel/text/line.h"

#include <string_view>

namespace kestrel::text {

namespace {

// Covers the ASCII control spaces and space, plus the Unicode spaces listed here and the range
// 0x2000..0x200A.
bool isSpaceCodePoint(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

Line makeLine(std::string text, Style style, std::optional<std::string> tag) {
  Line line;
  // The text is copied before it is moved into the run. Empty text gives a line with no runs.
  line.text = text;
  if (!text.empty()) line.runs.push_back(Run{std::move(text), style, {}, {}, {}});
  line.tag = std::move(tag);
  return line;
}

// Empty text counts as blank. Two- and three-byte sequences are decoded, while four-byte leads,
// stray continuation bytes and a sequence cut off at the end make it not blank.
bool isBlankText(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!isSpaceCodePoint(b)) return false;
      ++i;
      continue;
    }
    // Only a few multi-byte characters are white space; decode just enough to tell.
    char32_t cp = 0;
    std::size_t len = 0;
    if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
    else return false;
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (!isSpaceCodePoint(cp)) return false;
    i += len;
  }
  return true;
}

// std::to_string turns uint8_t into digits, so (255, 0, 0) gives "rgb(255,0,0)".
std::string colorText(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::string out = "rgb(";
  out += std::to_string(r);
  out += ',';
  out += std::to_string(g);
  out += ',';
  out += std::to_string(b);
  out += ')';
  return out;
}

Json toJson(const Color& color) {
  switch (color.kind) {
    case Color::Kind::Palette:
      // A palette colour serialises as its index number, an RGB colour as text, and no colour as
      // null.
      return color.index;
    case Color::Kind::Rgb:
      return colorText(color.r, color.g, color.b);
    case Color::Kind::None:
      break;
  }
  return nullptr;
}

Json toJson(const Style& style) {
  Json out = Json::object();
  if (style.fg.kind != Color::Kind::None) out["fg"] = toJson(style.fg);
  if (style.bg.kind != Color::Kind::None) out["bg"] = toJson(style.bg);
  if (style.bold) out["bold"] = true;
  if (style.italic) out["italic"] = true;
  if (style.underline) out["underline"] = true;
  if (style.inverse) out["inverse"] = true;
  return out;
}

Json toJson(const EffectMark& effect) {
  Json out = {{"id", effect.id}};
  // A zero kind is treated as absent and left out.
  if (effect.kind) out["kind"] = std::string(1, effect.kind);
  return out;
}

Json toJson(const EntityRef& ref) {
  Json out = {{"kind", ref.kind}, {"vnum", ref.vnum}};
  if (ref.name) out["name"] = *ref.name;
  return out;
}

Json toJson(const Hyperlink& link) {
  return Json{{"kind", link.kind == Hyperlink::Kind::Help ? "help" : "web"}, {"value", link.value}};
}

Json toJson(const Run& run) {
  Json out = {{"text", run.text}};
  if (!run.style.isDefault()) out["style"] = toJson(run.style);
  if (run.effect) out["effect"] = toJson(*run.effect);
  if (run.ref) out["ref"] = toJson(*run.ref);
  if (run.link) out["link"] = toJson(*run.link);
  return out;
}

Json toJson(const Line& line) {
  Json runs = Json::array();
  for (const Run& run : line.runs) runs.push_back(toJson(run));
  Json out = {{"text", line.text}, {"runs", std::move(runs)}};
  if (line.tag) out["tag"] = *line.tag;
  if (line.ref) out["ref"] = toJson(*line.ref);
  if (line.typed) out["typed"] = true;
  if (line.gamePrompt) out["gamePrompt"] = true;
  if (line.inspectionRef) out["inspectionRef"] = *line.inspectionRef;
  if (line.highlight) out["highlight"] = *line.highlight;
  return out;
}

}  // namespace kestrel::text
