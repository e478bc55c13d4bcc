// Standard base64 (RFC 4648, with padding) for the bridge's "net-data" events: the
// received bytes cross into the page as one short string instead of a JSON array of
// numbers, which took about four times the room and a number per byte to parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::shell::net {

std::string base64Encode(const std::uint8_t* data, std::size_t size);
// Nothing when the text is not padded base64.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace kestrel::shell::net
