/*
 * Prefix tests decide which windows may call commands. checkPopOutLabel applies the prefix, length
 * and character rules in that order and returns the text of the first rule that fails.
 */
#include "permissions.h"

namespace kestrel::shell::app {

bool isPopOutLabel(std::string_view label) {
  return label.size() >= kPopOutPrefix.size() && label.substr(0, kPopOutPrefix.size()) == kPopOutPrefix;
}

bool windowMayInvoke(std::string_view label) { return label == kMainLabel || isPopOutLabel(label); }

std::optional<std::string> checkPopOutLabel(std::string_view label) {
  if (!isPopOutLabel(label)) return "window labels must begin with \"pop-\"";
  // Counts bytes; any non-ASCII byte fails the character rule below anyway.
  if (label.size() > 128) return "window labels may be at most 128 characters long";
  for (char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == ':' || c == '/';
    if (!ok) return "window labels may contain only letters, digits, '-', '_', ':' and '/'";
  }
  return std::nullopt;
}

}  // namespace kestrel::shell::app
