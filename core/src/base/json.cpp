/*
 * Wraps the JSON library's dump and parse with fixed policies. Dumping replaces invalid UTF-8
 * rather than throwing. Parsing never throws: malformed input, or brackets nested deeper than
 * kMaxJsonDepth, gives a discarded value. The field helpers return a fallback when the value is
 * not an object, the key is absent or the type differs.
 */
#include "kestrel/base/json.h"

#include <cmath>

namespace kestrel {

std::string dumpJson(const Json& value) {
  // An indent of -1 gives compact output. The replace handler substitutes invalid UTF-8 sequences
  // instead of raising an exception.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dumpJson(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

OrderedJson parseOrderedJson(std::string_view text) {
  // The depth scan runs first, so the parser never sees input nested too deeply. Callers test
  // is_discarded() both for this and for syntax errors.
  if (nestedTooDeeply(text)) return OrderedJson(OrderedJson::value_t::discarded);
  return OrderedJson::parse(text.begin(), text.end(), nullptr, false);
}

Json parseJson(std::string_view text) {
  if (nestedTooDeeply(text)) return Json(Json::value_t::discarded);
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

// This is a lexical scan, not a parse. Brackets inside strings are skipped, and a closer at depth
// 0 is ignored. Example: with a limit of 2, "[[[" returns true at the third bracket, while ["[[["]
// only reaches depth 1.
bool nestedTooDeeply(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character so that an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

const Json* findField(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string stringField(const Json& object, std::string_view key, std::string fallback) {
  const Json* v = findField(object, key);
  // A value of the wrong type also gives the fallback, so a number stored under the key returns
  // fallback.
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

bool boolField(const Json& object, std::string_view key, bool fallback) {
  const Json* v = findField(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::optional<double> finiteNumberField(const Json& object, std::string_view key) {
  const Json* v = findField(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace kestrel
