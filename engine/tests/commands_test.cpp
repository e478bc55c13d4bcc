/*
 * Checks resolve in the command table. A typed word, in any case, resolves to the first command it
 * is a prefix of, and an empty result means nothing matched.
 */
#include "game/commands.h"

#include <gtest/gtest.h>

namespace kestrel::engine::game::commands {
namespace {

TEST(CommandTable, AbbreviationsPickTheFirstCommandTheyStart) {
  struct Case {
    const char* typed;
    std::string_view command;
  };
  const Case cases[] = {
      {"n", "north"},   {"e", "east"},       {"s", "south"},     {"w", "west"},        {"u", "up"},
      {"d", "down"},    {"ne", "ne"},        {"se", "se"},       {"sw", "sw"},         {"nw", "nw"},
      {"NORTH", "north"}, {"northe", "northeast"}, {"southw", "southwest"}, {"l", "look"}, {"sa", "say"},
      {"wh", "who"},    {"h", "help"},       {"o", "open"},      {"c", "close"},       {"ex", "exits"},
      {"quit", "quit"}, {"q", ""},           {"qui", ""},        {"xyzzy", ""},        {"lookx", ""},
  };
  // "q" and "qui" resolve to nothing, so quit must be typed in full. "lookx" goes past every
  // command and also finds none.
  for (const auto& c : cases) EXPECT_EQ(resolve(c.typed), c.command) << c.typed;
}

}  // namespace
}  // namespace kestrel::engine::game::commands
