// The aliases and variables of the alias expansion benchmarks (native and WebAssembly):
// 200 aliases and 50 automation variables, as a heavily customised profile pair might
// hold, and an expander over them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kestrel/automation/alias_expander.h"

namespace kestrel::bench {

constexpr int kAliases = 200;
constexpr int kVariables = 50;

// Fillers "w0".."w189" send a variable and an argument; the last ten form the typed
// command's tree: "combo" at the end of the list calls "step1".."step8", each a
// conditional alias that itself sends a few commands with variables.
inline Json makeAliases() {
  Json aliases = Json::array();
  for (int i = 0; i < kAliases - 10; ++i) {
    aliases.push_back({{"word", "w" + std::to_string(i)},
                       {"expansion", "say ${var.v" + std::to_string(i % kVariables) + "} %1;look"}});
  }
  for (int i = 1; i <= 9; ++i) {
    aliases.push_back({{"word", "step" + std::to_string(i)},
                       {"expansion", "cast 'spell" + std::to_string(i) + "' %1;gtell ${var.v" + std::to_string(i) +
                                         "} on %1;#wait 300"},
                       {"otherwise", "say out of mana"},
                       {"conditions", {{{"left", "${mana}"}, {"comparison", "at-least"}, {"right", "40"}}}}});
  }
  aliases.push_back(
      {{"word", "combo"}, {"expansion", "step1 %1;step2 %1;step3 %1;step4 %*;step5;step6 %1;step7 %1;step8 %1"}});
  return aliases;
}

inline std::map<std::string, std::string, std::less<>> makeVariables() {
  std::map<std::string, std::string, std::less<>> values{{"mana", "120"}, {"hp", "300"}};
  for (int i = 0; i < kVariables; ++i) values["var.v" + std::to_string(i)] = "value number " + std::to_string(i);
  return values;
}

// Expands commands through the aliases above, reading the variables above.
class AliasBench {
 public:
  AliasBench() : aliases_(makeAliases()), values_(makeVariables()), list_(automation::collectAliases({{&aliases_, nullptr}})) {}

  std::vector<std::string> expand(std::string_view command) const {
    const automation::VariableReader reader = [this](std::string_view name) -> std::optional<std::string> {
      const auto found = values_.find(name);
      if (found == values_.end()) return std::nullopt;
      return found->second;
    };
    return automation::expandAliases(list_, command, reader, [](const std::string&) {});
  }

 private:
  Json aliases_;
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<automation::AliasRef> list_;
};

// "combo orc big": nine aliases found at the end of the list, 24 commands out, 16 variables read.
inline constexpr const char* kAliasTreeCommand = "combo orc big";
// A command that is no alias: the whole list is searched once.
inline constexpr const char* kPlainCommand = "kill orc";

}  // namespace kestrel::bench
