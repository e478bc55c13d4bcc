/*
 * Reads typed fields from a JSON argument object, turning any absent, null or mistyped value into
 * an ArgumentError whose message names the key and what was expected. field treats a non-object as
 * having no fields, so every getter sees null there: required getters report the key as missing,
 * and optionalBoolArg returns its fallback. The numeric getters share numberArg, which also
 * refuses NaN and infinities, then round or range-check the result.
 */
#include "arguments.h"

#include <cmath>
#include <limits>

namespace kestrel::shell::app {
namespace {

constexpr double kMaxSize = 65535;

// Returns a reference to a static null for absent keys, so callers can hold the result without a
// copy.
const nlohmann::json& field(const nlohmann::json& args, const char* key) {
  static const nlohmann::json kNull;
  if (!args.is_object()) return kNull;
  const auto it = args.find(key);
  return it == args.end() ? kNull : *it;
}

[[noreturn]] void fail(const char* key, const std::string& expected) {
  throw ArgumentError(std::string("invalid argument \"") + key + "\": expected " + expected);
}

[[noreturn]] void missing(const char* key) { throw ArgumentError(std::string("missing argument \"") + key + "\""); }

double numberArg(const nlohmann::json& args, const char* key, const std::string& expected) {
  const nlohmann::json& value = field(args, key);
  if (value.is_null()) missing(key);
  if (!value.is_number()) fail(key, expected);
  const double number = value.get<double>();
  if (!std::isfinite(number)) fail(key, expected);
  return number;
}

}  // namespace

// Length is checked in bytes before the character scan; tab is the only control character below
// 0x20 allowed, and 0x7f is refused too.
std::string stringArg(const nlohmann::json& args, const char* key, std::size_t maxLength) {
  const nlohmann::json& value = field(args, key);
  if (value.is_null()) missing(key);
  if (!value.is_string()) fail(key, "a string");
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() > maxLength) fail(key, "a string of at most " + std::to_string(maxLength) + " bytes");
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) fail(key, "a string without control characters");
  }
  return text;
}

bool boolArg(const nlohmann::json& args, const char* key) {
  const nlohmann::json& value = field(args, key);
  if (value.is_null()) missing(key);
  if (!value.is_boolean()) fail(key, "true or false");
  return value.get<bool>();
}

bool optionalBoolArg(const nlohmann::json& args, const char* key, bool fallback) {
  const nlohmann::json& value = field(args, key);
  if (value.is_null()) return fallback;
  if (!value.is_boolean()) fail(key, "true or false");
  return value.get<bool>();
}

std::int32_t positionArg(const nlohmann::json& args, const char* key) {
  static const std::string expected = "a whole number of pixels from -2147483648 to 2147483647";
  // Rounds half away from zero, so 2.5 becomes 3 and -2.5 becomes -3, before the range check;
  // -2147483648.4 rounds to the minimum and passes.
  const double rounded = std::round(numberArg(args, key, expected));
  if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max()) {
    fail(key, expected);
  }
  return static_cast<std::int32_t>(rounded);
}

std::uint32_t sizeArg(const nlohmann::json& args, const char* key) {
  static const std::string expected = "a number of pixels from 1 to 65535";
  // 0.5 rounds to 1 and passes, 0.4 rounds to 0 and fails, and 65535.4 rounds to 65535 and passes.
  const double rounded = std::round(numberArg(args, key, expected));
  if (rounded < 1 || rounded > kMaxSize) fail(key, expected);
  return static_cast<std::uint32_t>(rounded);
}

double logicalSizeArg(const nlohmann::json& args, const char* key) {
  static const std::string expected = "a number of pixels from 1 to 65535";
  const double number = numberArg(args, key, expected);
  if (number < 1 || number > kMaxSize) fail(key, expected);
  return number;
}

}  // namespace kestrel::shell::app
