// Command-line options of kestrel-engine.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine.h"

namespace kestrel::engine {

struct CommandLine {
  EngineConfig config;
  bool seedGiven = false;
  bool help = false;
  bool version = false;
  std::filesystem::path writeExport;  // write the public world export here and exit; empty: run
};

using Getenv = std::function<std::optional<std::string>(const char* name)>;

// Parses the arguments after the program name. Returns an error text on failure.
std::variant<CommandLine, std::string> parseCommandLine(const std::vector<std::string>& args, const Getenv& getenv,
                                                        const std::filesystem::path& defaultWorld);

// $XDG_DATA_HOME/kestrel-engine, else ~/.local/share/kestrel-engine.
std::filesystem::path defaultDataDir(const Getenv& getenv);

std::string usage();

}  // namespace kestrel::engine
