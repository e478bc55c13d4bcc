// Common value types of the client core: JSON documents and byte arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Serialises compactly. Never fails: text that is not valid UTF-8 (possible in
// strings that came from outside) is written with replacement characters.
std::string dumpJson(const Json& value);

// Parses a JSON document without throwing; returns a discarded value on error
// (check with is_discarded()).
Json parseJson(std::string_view text);

// Field readers that never throw: they give the fallback when the document is not an
// object, the key is absent or the value has another type.
const Json* findField(const Json& object, std::string_view key);
std::string stringField(const Json& object, std::string_view key, std::string fallback = {});
bool boolField(const Json& object, std::string_view key, bool fallback = false);

}  // namespace kestrel
