// Test lines for the "burst" command: realistic coloured game text, numbered
// "Burst line N of M", for benchmarks and scrolling tests.
#pragma once

#include <string>

namespace kestrel::engine::game {

inline constexpr int kBurstDefaultLines = 5000;
inline constexpr int kBurstMaxLines = 100000;

// Line `n` (1-based) of `total`, ending in "\r\n". Most lines use the 16
// colours; some 256-colour and truecolor; every tenth or so carries an entity
// reference, a line tag, a help or web link or an effect mark.
std::string burstLine(int n, int total);

}  // namespace kestrel::engine::game
