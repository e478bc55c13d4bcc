// In-band marks the client understands in game text: line tags, entity
// references, hyperlinks and over-time effect marks (all OSC sequences ended
// with BEL). Game output is composed with them; connections whose client did
// not ask for line tags get the same text with every OSC sequence removed.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::engine::markup {

inline constexpr const char* kHelpScheme = "kestrelmoor://help/";
inline constexpr const char* kGuideUrl = "https://kestrelmoor.example/guide";

// ESC ]777;<tag>;1 BEL / ESC ]777;<tag>;0 BEL (tag: lower-case letters).
std::string tagOn(std::string_view tag);
std::string tagOff(std::string_view tag);

// ESC ]778;<kind>=<vnum> BEL, e.g. mob=3010: marks the text after it, up to
// the end of that line.
std::string ref(std::string_view kind, int vnum);
// ESC ]778;player=<Name> BEL; empty when the name is not 1-20 letters.
std::string playerRef(std::string_view name);

// A help topic the client accepts in a help link: 1-80 letters, digits,
// spaces, apostrophes and hyphens, starting with a letter or digit, no
// trailing space.
bool validHelpTopic(std::string_view topic);
// "kestrelmoor://help/<topic>" with the topic percent-encoded.
std::string helpUri(std::string_view topic);
// OSC 8 hyperlink around `text`; the help form falls back to the bare text
// when the topic is not valid.
std::string link(std::string_view uri, std::string_view text);
std::string helpLink(std::string_view topic, std::string_view text);
std::string helpLink(std::string_view topic);

// ESC ]779;<id>;<kind> BEL (kind 'r', 'g' or 0 for none) and the clearing mark.
std::string effectOn(int id, char kind);
std::string effectOff();

// Removes every OSC sequence (ESC ] ... BEL or ESC ] ... ESC \); an
// unterminated one is removed to the end. Other text, SGR codes included,
// stays as it is.
std::string stripOsc(std::string_view text);

}  // namespace kestrel::engine::markup
