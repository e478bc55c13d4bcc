#include "kestrel/text/line.h"

#include <cstdio>

namespace kestrel::text {

Line makeLine(std::string text, Style style, std::optional<std::string> tag) {
  Line line;
  line.text = text;
  if (!text.empty()) line.runs.push_back(Run{std::move(text), style});
  line.tag = std::move(tag);
  return line;
}

Json toJson(const Color& color) {
  switch (color.kind) {
    case Color::Kind::Palette:
      return color.index;
    case Color::Kind::Rgb: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "#%02x%02x%02x", color.r, color.g, color.b);
      return std::string(buf);
    }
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

Json toJson(const Line& line) {
  Json runs = Json::array();
  for (const Run& run : line.runs) {
    Json r = {{"text", run.text}};
    if (!run.style.isDefault()) r["style"] = toJson(run.style);
    runs.push_back(std::move(r));
  }
  Json out = {{"text", line.text}, {"runs", std::move(runs)}};
  if (line.tag) out["tag"] = *line.tag;
  if (line.typed) out["typed"] = true;
  if (line.gamePrompt) out["gamePrompt"] = true;
  return out;
}

}  // namespace kestrel::text
