// Client aliases and the client's own "#" commands: splitting command lists, recognising
// "#wait", "#script", "#autogroup" and "#<who> <text>", and expanding a command through
// the aliases of a character's active profiles.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/automation/variables.h"
#include "kestrel/base/json.h"

namespace kestrel::automation {

// Splits a command list at ";" and line breaks (whatever the session's stacking
// character is), trims every piece and drops the empty ones.
std::vector<std::string> splitCommandList(std::string_view text);

// Longest pause "#wait" can ask for.
inline constexpr int kMaxWaitMs = 60000;

// The pause of a "#wait <n>[ms|s]" command in whole milliseconds (capped at kMaxWaitMs),
// or nothing when the command is not one ("#wait 2 minutes" is text for the game).
std::optional<int> parseWait(std::string_view command);

// "[#<who> ]#script[ <name>[ <arguments>]]". Empty parts were not given.
struct ScriptCommand {
  std::string who;
  std::string name;
  std::string arguments;
};
std::optional<ScriptCommand> parseScriptCommand(std::string_view command);

// "[#<who> ]#autogroup[ <group>]". Empty parts were not given.
struct AutogroupCommand {
  std::string who;
  std::string group;
};
std::optional<AutogroupCommand> parseAutogroupCommand(std::string_view command);

// "#<who> <text>" (the command is trimmed first): a request or a plain command for the
// windows named by who. Client commands match too ("#wait 5" gives who "wait"); callers
// recognise those first.
struct WhoCommand {
  std::string who;
  std::string text;
};
std::optional<WhoCommand> parseWhoCommand(std::string_view command);

// One alias entry of a profile: a Json object with `word`, `expansion`, and optionally
// `conditions`, `otherwise` and `group`. The entry must outlive the reference.
struct AliasRef {
  const Json* entry = nullptr;
  std::string word;  // lower case, for the lookup
};

// The aliases of one active profile: its `aliases` list and the names of its paused
// alias groups (pausedGroups.aliases); either may be null.
struct ProfileAliases {
  const Json* aliases = nullptr;
  const Json* pausedGroups = nullptr;
};
// Reads both from a profile object.
ProfileAliases profileAliases(const Json& profile);

// The alias list of a character, from its active profiles in lookup order (its own
// profile first, then Everyone), leaving out aliases of paused groups and entries
// without a word.
std::vector<AliasRef> collectAliases(const std::vector<ProfileAliases>& profiles);

// Receives the message of a failed expansion, for the player.
using ExpansionReport = std::function<void(const std::string& message)>;

// Limits of one expansion.
inline constexpr int kMaxExpansionSteps = 512;
inline constexpr std::size_t kMaxAliasChain = 16;

// Expands one command through the aliases: the commands to send in its place, in order.
// A command that names no alias is returned as it came. After a failure (too many
// steps, a loop, a variable without value) the report gets the message once and the
// result is empty, so nothing of the command is sent.
std::vector<std::string> expandAliases(const std::vector<AliasRef>& aliases, std::string_view command,
                                       const VariableReader& reader, const ExpansionReport& report);

// "%*" becomes the argument string and "%<d>" argument d counted from 1; a missing
// argument and "%0" become empty. Any other "%" stays.
std::string substituteArguments(std::string_view text, const std::vector<std::string_view>& arguments,
                                std::string_view argumentString);

}  // namespace kestrel::automation
