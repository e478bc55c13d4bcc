/*
 * Tests buildModeEditor, which maps a typed command to the editor it opens and its argument, or to
 * an empty result when the command should pass through to the game. The table checks keywords,
 * levels and argument forms, and with the last argument false every command passes.
 */
#include "kestrel/session/build_mode.h"

#include <gtest/gtest.h>

namespace kestrel::session {
namespace {

TEST(BuildMode, EditorCommands) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> level;
    std::optional<EditorOpening> opens;
  };
  // The empty result: no editor takes the command.
  const std::optional<EditorOpening> passes;
  const auto opens = [](const char* editor, std::optional<std::string> argument = std::nullopt) {
    return std::optional<EditorOpening>(EditorOpening{editor, std::move(argument)});
  };
  // "set" opens the player editor only at level 40 or above, with a single name of at most 20
  // letters whose case is kept. The other editors open at level 1 and ignore keyword case. assedit
  // and zedit lowercase "new" and "all". Numeric editors refuse words or negative numbers, and the
  // keyword must be the first word.
  const Case cases[] = {
      {"set Bob", 40, opens("player", "Bob")},
      {"  SET   bob  ", 45, opens("player", "bob")},
      {"set Bob", 39, passes},
      {"set Bob", std::nullopt, passes},
      {"set Bob title", 40, passes},
      {"set Bob2", 40, passes},
      {"set Abcdefghijklmnopqrstu", 40, passes},  // 21 letters
      {"set", 40, passes},
      {"hedit", 1, opens("help")},
      {"hedit magic missile", 1, opens("help", "magic missile")},
      {"trigedit", 1, opens("script")},
      {"TrigEdit 120", 1, opens("script", "120")},
      {"trigedit list", 1, passes},
      {"assedit", 1, opens("assembly")},
      {"assedit NEW", 1, opens("assembly", "new")},
      {"assedit 7", 1, opens("assembly", "7")},
      {"assedit 7 8", 1, passes},
      {"zedit", 1, opens("zone")},
      {"zedit All", 1, opens("zone", "all")},
      {"zedit 30", 1, opens("zone", "30")},
      {"zedit new", 1, passes},
      {"redit", 1, opens("room")},
      {"redit 3001", 1, opens("room", "3001")},
      {"medit", 1, opens("mobile")},
      {"medit 3010", 1, opens("mobile", "3010")},
      {"oedit", 1, opens("object")},
      {"OEDIT 3020", 1, opens("object", "3020")},
      {"oedit sword", 1, passes},
      {"redit -1", 1, passes},
      {"reditx", 1, passes},
      {"say redit", 1, passes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildModeEditor(c.text, c.level, true), c.opens) << c.text;
    EXPECT_EQ(buildModeEditor(c.text, c.level, false), passes) << c.text;  // builders only
  }
}

}  // namespace
}  // namespace kestrel::session
