// Build mode: the editor commands a builder types that open the client's own
// builder editors instead of going to the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::session {

struct EditorOpening {
  // "player", "help", "script", "assembly", "zone", "room", "mobile" or "object".
  std::string editor;
  // The name, topic, number, "new" or "all"; nothing for the editor's default view.
  std::optional<std::string> argument;
  bool operator==(const EditorOpening&) const = default;
};

// The editor a command opens, or nothing when the command goes to the game: only for
// builders, "set <name>" only from level 40. Matched on the whole trimmed text, in
// any case.
std::optional<EditorOpening> buildModeEditor(std::string_view text, std::optional<std::int64_t> level,
                                             bool builder);

}  // namespace kestrel::session
