#include "text/markup.h"

namespace kestrel::engine::markup {
namespace {

constexpr const char* kOsc = "\x1b]";
constexpr char kBel = '\x07';

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string osc(std::string_view body) {
  std::string out(kOsc);
  out += body;
  out += kBel;
  return out;
}

}  // namespace

std::string tagOn(std::string_view tag) { return osc("777;" + std::string(tag) + ";1"); }
std::string tagOff(std::string_view tag) { return osc("777;" + std::string(tag) + ";0"); }

std::string ref(std::string_view kind, int vnum) { return osc("778;" + std::string(kind) + "=" + std::to_string(vnum)); }

std::string playerRef(std::string_view name) {
  // Only 1 to 20 ASCII letters make a player reference; anything else yields an empty string, so
  // no sequence is emitted.
  if (name.empty() || name.size() > 20) return {};
  for (char c : name)
    if (!isLetter(c)) return {};
  return osc("778;player=" + std::string(name));
}

bool validHelpTopic(std::string_view topic) {
  if (topic.empty() || topic.size() > 80) return false;
  // A topic must start with a letter or digit and must not end in a space. It may hold only
  // letters, digits, spaces, apostrophes and hyphens, up to 80 characters.
  if (!isLetter(topic.front()) && !isDigit(topic.front())) return false;
  if (topic.back() == ' ') return false;
  for (char c : topic)
    if (!isLetter(c) && !isDigit(c) && c != ' ' && c != '\'' && c != '-') return false;
  return true;
}

// Spaces and apostrophes are percent-encoded, so "mage's staff" becomes the scheme followed by
// "mage%27s%20staff".
std::string helpUri(std::string_view topic) {
  std::string out(kHelpScheme);
  for (char c : topic) {
    if (c == ' ') out += "%20";
    else if (c == '\'') out += "%27";
    else out += c;
  }
  return out;
}

std::string link(std::string_view uri, std::string_view text) {
  // An OSC 8 hyperlink: the sequence with the URI opens the link, and an empty one closes it after
  // the text.
  return osc("8;;" + std::string(uri)) + std::string(text) + osc("8;;");
}

std::string helpLink(std::string_view topic, std::string_view text) {
  // An invalid topic falls back to the plain text, with no link.
  if (!validHelpTopic(topic)) return std::string(text);
  return link(helpUri(topic), text);
}

std::string helpLink(std::string_view topic) { return helpLink(topic, topic); }

std::string effectOn(int id, char kind) {
  std::string body = "779;" + std::to_string(id);
  // Only 'r' and 'g' are appended as a suffix; any other kind gives just the id.
  if (kind == 'r' || kind == 'g') {
    body += ';';
    body += kind;
  }
  return osc(body);
}

std::string effectOff() { return osc("779;0"); }

std::string stripOsc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = text.find(kOsc, i);
    if (start == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, start - i));
    std::size_t j = start + 2;
    while (j < text.size() && text[j] != kBel && !(text[j] == '\x1b' && j + 1 < text.size() && text[j + 1] == '\\')) ++j;
    if (j >= text.size()) break;  // unterminated: dropped to the end
    i = j + (text[j] == kBel ? 1 : 2);
  }
  return out;
}

}  // namespace kestrel::engine::markup
