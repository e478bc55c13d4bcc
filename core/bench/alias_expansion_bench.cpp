// Time to expand one typed command through a character's aliases: 200 aliases and 50
// automation variables, as a heavily customised profile pair might hold. Prints the
// time per command only.
//
//   cmake ... -DKM_BENCH=ON && cmake --build <dir> --target alias_expansion_bench
//   <dir>/core/alias_expansion_bench
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "kestrel/automation/alias_expander.h"

namespace kestrel::bench {
namespace {

using automation::AliasRef;
using automation::VariableReader;

constexpr int kAliases = 200;
constexpr int kVariables = 50;

// Fillers "w0".."w189" send a variable and an argument; the last ten form the typed
// command's tree: "combo" at the end of the list calls "step1".."step8", each a
// conditional alias that itself sends a few commands with variables.
Json makeAliases() {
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

std::map<std::string, std::string, std::less<>> makeVariables() {
  std::map<std::string, std::string, std::less<>> values{{"mana", "120"}, {"hp", "300"}};
  for (int i = 0; i < kVariables; ++i) values["var.v" + std::to_string(i)] = "value number " + std::to_string(i);
  return values;
}

void expandCommand(benchmark::State& state, const char* command) {
  const Json aliases = makeAliases();
  const auto values = makeVariables();
  const std::vector<AliasRef> list = automation::collectAliases({{&aliases, nullptr}});
  const VariableReader reader = [&values](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
  const automation::ExpansionReport report = [](const std::string&) {};
  std::size_t commands = 0;
  for (auto _ : state) {
    const auto result = automation::expandAliases(list, command, reader, report);
    commands = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["commands_out"] = static_cast<double>(commands);
  state.SetItemsProcessed(state.iterations());
}

// "combo orc big": nine aliases found at the end of the list, 24 commands out, 16 variables read.
void AliasTreeExpansion(benchmark::State& state) { expandCommand(state, "combo orc big"); }
BENCHMARK(AliasTreeExpansion)->Unit(benchmark::kMicrosecond);

// A command that is no alias: the whole list is searched once.
void PlainCommandExpansion(benchmark::State& state) { expandCommand(state, "kill orc"); }
BENCHMARK(PlainCommandExpansion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrel::bench

BENCHMARK_MAIN();
