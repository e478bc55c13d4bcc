// Common value types of the client core: JSON documents and byte arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel {

using Json = nlohmann::json;
// JSON that keeps its keys in the order they were given: payloads the client sends to
// the game go out with their keys as written.
using OrderedJson = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// Serialises compactly. Never fails: text that is not valid UTF-8 (possible in
// strings that came from outside) is written with replacement characters.
std::string dumpJson(const Json& value);
std::string dumpJson(const OrderedJson& value);

// Documents nested deeper than this are refused: copying, comparing and writing a
// document recurse, so a deep one from outside could exhaust the (WebAssembly) stack.
inline constexpr std::size_t kMaxJsonDepth = 100;

// Parses a JSON document without throwing; returns a discarded value on error or when
// it is nested deeper than kMaxJsonDepth (check with is_discarded()).
Json parseJson(std::string_view text);

// Whether the text opens more than kMaxJsonDepth arrays and objects inside each other
// (strings skipped). Linear and without recursion; the text need not be valid JSON.
bool nestedTooDeeply(std::string_view text);

// parseJson keeping the key order of the text.
OrderedJson parseOrderedJson(std::string_view text);

// Field readers that never throw: they give the fallback when the document is not an
// object, the key is absent or the value has another type.
const Json* findField(const Json& object, std::string_view key);
std::string stringField(const Json& object, std::string_view key, std::string fallback = {});
bool boolField(const Json& object, std::string_view key, bool fallback = false);
// The field's value when it is a finite number; nothing otherwise.
std::optional<double> finiteNumberField(const Json& object, std::string_view key);

}  // namespace kestrel
