// Reading and checking the named arguments of a command. Every reader throws
// ArgumentError with a text naming the argument; the command table turns it
// into the command's rejection.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrel::shell::app {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A string argument, at most maxLength bytes, without control characters
// other than tab.
std::string stringArg(const nlohmann::json& args, const char* key, std::size_t maxLength = 4096);

bool boolArg(const nlohmann::json& args, const char* key);

// An optional boolean: absent or null gives fallback.
bool optionalBoolArg(const nlohmann::json& args, const char* key, bool fallback);

// A position in physical pixels: a finite number, rounded to the nearest whole
// number, within the signed 32-bit range.
std::int32_t positionArg(const nlohmann::json& args, const char* key);

// A size in physical pixels: a finite number, rounded, from 1 to 65535.
std::uint32_t sizeArg(const nlohmann::json& args, const char* key);

// A size in logical pixels: a finite number from 1 to 65535 (fractions kept).
double logicalSizeArg(const nlohmann::json& args, const char* key);

}  // namespace kestrel::shell::app
