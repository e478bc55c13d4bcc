// Small helpers shared by the frame modules.
#pragma once

#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "kestrel/automation/variables.h"
#include "kestrel/base/json.h"

namespace kestrel::app::frame_text {

inline std::string number(double value) { return automation::numberText(value); }

inline double numberOr(const Json& doc, std::string_view key, double fallback) {
  const auto v = finiteNumberField(doc, key);
  return v ? *v : fallback;
}

// True for a reported value that means "there is one": not null, false, 0 or "".
inline bool truthy(const Json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return !v->get<std::string>().empty();
  return true;
}

inline std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// At most `limit` characters (UTF-8 code points).
inline std::string cut(std::string_view s, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == limit) return std::string(s.substr(0, i));
      ++count;
    }
  }
  return std::string(s);
}

}  // namespace kestrel::app::frame_text
