/*
 * Checks the command-line parser: its defaults, every option, its error messages and the default
 * data folder. parseCommandLine takes the arguments, an environment lookup and a default world
 * folder. It returns either a CommandLine or an error string. The tests build the lookup from a
 * map, so no real environment is read.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrel::engine {
namespace {

// The map is copied into the lambda. A missing name gives nullopt, so an empty map stands for an
// empty environment.
Getenv env(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

// Uses a fixed HOME and world folder. An error is reported as a test failure, and an empty
// CommandLine is returned so that the test keeps running.
CommandLine parse(const std::vector<std::string>& args) {
  auto result = parseCommandLine(args, env({{"HOME", "/home/wren"}}), "/src/engine/world");
  if (auto* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::get<CommandLine>(result);
}

TEST(CommandLine, DefaultsComeFromTheAppConfigurationAndTheEnvironment) {
  const CommandLine cl = parse({});
  EXPECT_EQ(cl.config.telnetPort, 4400);
  EXPECT_EQ(cl.config.apiPort, 4401);
  EXPECT_EQ(cl.config.bind, "127.0.0.1");
  EXPECT_EQ(cl.config.worldDir, "/src/engine/world");
  // With XDG_DATA_HOME unset, the data folder is HOME followed by ".local/share/kestrel-engine".
  EXPECT_EQ(cl.config.dataDir, "/home/wren/.local/share/kestrel-engine");
  EXPECT_EQ(cl.config.hashLimits, accounts::HashLimits::Interactive);
  EXPECT_FALSE(cl.seedGiven);
  EXPECT_TRUE(cl.config.log);
  EXPECT_EQ(cl.config.roundMillis, 2000);
  EXPECT_TRUE(cl.config.builders.empty());
  EXPECT_EQ(cl.config.mediaBase, "") << "the engine's own address, known once it listens";
}

TEST(CommandLine, AcceptsEachOptionWithASpaceOrAnEqualsSign) {
  // The arguments mix the "--name value" and "--name=value" forms, and flags such as --quiet take
  // no value.
  const CommandLine cl = parse({"--telnet-port", "0", "--api-port=5001", "--bind", "::1", "--data-dir=/tmp/d",
                                "--world", "/w", "--seed", "42", "--password-hash-limits", "minimal", "--quiet",
                                "--round-ms", "50", "--builders=Wren,,Birch", "--media-base", "https://m.example/a/",
                                "--default-class=mage", "--start-level", "30", "--ask-class", "--level-command",
                                "--affect-hours-rounds", "3"});
  EXPECT_EQ(cl.config.telnetPort, 0);
  EXPECT_EQ(cl.config.apiPort, 5001);
  EXPECT_EQ(cl.config.bind, "::1");
  EXPECT_EQ(cl.config.dataDir, "/tmp/d");
  EXPECT_EQ(cl.config.worldDir, "/w");
  EXPECT_EQ(cl.config.seed, 42u);
  EXPECT_TRUE(cl.seedGiven);
  EXPECT_EQ(cl.config.hashLimits, accounts::HashLimits::Minimal);
  EXPECT_FALSE(cl.config.log);
  EXPECT_EQ(cl.config.roundMillis, 50);
  // The empty entry between the two commas is dropped, leaving two builders.
  EXPECT_EQ(cl.config.builders, (std::vector<std::string>{"Wren", "Birch"}));
  EXPECT_EQ(cl.config.mediaBase, "https://m.example/a/");
  // "mage" is accepted as a short form and stored as the full class name.
  EXPECT_EQ(cl.config.defaultClass, "Magic User");
  EXPECT_EQ(cl.config.startLevel, 30);
  EXPECT_TRUE(cl.config.askClass);
  EXPECT_TRUE(cl.config.levelCommand);
  EXPECT_EQ(cl.config.affectHourRounds, 3);
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
}

TEST(CommandLine, RejectsBadArgumentsWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Most ranges are probed just past an edge: port 70000, round 5 below 10, level 31 above 30, and
  // 0 rounds below 1. A bare number is reported as an unknown option.
  const Case cases[] = {
      {{"--telnet-port", "70000"}, "--telnet-port: \"70000\" is not a port number (0-65535)"},
      {{"--api-port", "4x"}, "--api-port: \"4x\" is not a port number (0-65535)"},
      {{"--telnet-port"}, "--telnet-port needs a port number"},
      {{"--bind", "localhost:4400"}, "--bind: \"localhost:4400\" is not an IP address"},
      {{"--seed", "-1"}, "--seed: \"-1\" is not a whole number"},
      {{"--password-hash-limits", "none"}, "--password-hash-limits: \"none\" is neither interactive nor minimal"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--round-ms", "5"}, "--round-ms: \"5\" is not a number of milliseconds (10-60000)"},
      {{"--media-base", "ftp://m.example/"}, "--media-base: \"ftp://m.example/\" is not an http(s) address ending in /"},
      {{"--media-base", "http://m.example/media"}, "--media-base: \"http://m.example/media\" is not an http(s) address ending in /"},
      {{"--default-class", "bard"}, "--default-class needs one of Cleric, Druid, Magic User (mage), Monk, Thief"},
      {{"--start-level", "31"}, "--start-level: \"31\" is not a level (1-30)"},
      {{"--ask-class=yes"}, "--ask-class takes no value"},
      {{"--affect-hours-rounds", "0"}, "--affect-hours-rounds: \"0\" is not a number of rounds (1-100000)"},
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"4400"}, "unknown option \"4400\""},
  };
  for (const auto& c : cases) {
    auto result = parseCommandLine(c.args, env({}), "/w");
    // The first argument is printed to identify the failing case.
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.args.front();
    EXPECT_EQ(std::get<std::string>(result), c.error);
  }
}

TEST(CommandLine, DataFolderFollowsXdgDataHome) {
  // A relative XDG_DATA_HOME is ignored in favour of HOME. With neither variable set, a relative
  // folder name is the fallback.
  EXPECT_EQ(defaultDataDir(env({{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/w"}})), "/xdg/kestrel-engine");
  EXPECT_EQ(defaultDataDir(env({{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/w"}})),
            "/home/w/.local/share/kestrel-engine");
  EXPECT_EQ(defaultDataDir(env({})), "kestrel-engine-data");
}

}  // namespace
}  // namespace kestrel::engine
