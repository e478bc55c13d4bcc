#include "kestrel/base/json.h"

namespace kestrel {

std::string dumpJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parseJson(std::string_view text) {
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

const Json* findField(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string stringField(const Json& object, std::string_view key, std::string fallback) {
  const Json* v = findField(object, key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

bool boolField(const Json& object, std::string_view key, bool fallback) {
  const Json* v = findField(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

}  // namespace kestrel
