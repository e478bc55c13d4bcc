/*
 * Turns the engine's command-line arguments into a CommandLine, which holds the engine
 * configuration plus the help, version, seed and export choices, or into a single error message.
 * Defaults are set first, including a data folder that defaultDataDir picks from the environment.
 * Each option then overwrites or appends to those defaults, in the order given. Numbers go through
 * parseNumber, while world sizes, class names and hash limits are checked by their own modules.
 * usage() is the text main prints for --help.
 */
#include "options.h"

#include "game/abilities.h"

#include <charconv>

#include <kestrel/app_config.h>

namespace kestrel::engine {
namespace {

// Accepts only a whole string of decimal digits that fits in 64 bits: "42" gives 42, while "",
// "42x", " 42", "-1", "+1" and values past 2^64-1 (from_chars reports out of range) give nullopt.
// Callers check ranges themselves.
std::optional<std::uint64_t> parseNumber(const std::string& s) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

// XDG_DATA_HOME counts only when it is an absolute path, so XDG_DATA_HOME=data is ignored. Without
// it, HOME is used. With neither, the result is a relative folder under the current directory.
std::filesystem::path defaultDataDir(const Getenv& getenv) {
  if (auto xdg = getenv("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
    return std::filesystem::path(*xdg) / "kestrel-engine";
  if (auto home = getenv("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / ".local" / "share" / "kestrel-engine";
  return std::filesystem::path("kestrel-engine-data");
}

std::string usage() {
  return "Usage: kestrel-engine [options]\n"
         "\n"
         "The stand-in game engine of Kestrel Moor: Telnet with GMCP and the JSON\n"
         "interface over WebSocket (ws://<bind>:<api-port>/api/v1/session).\n"
         "\n"
         "Options:\n"
         "  --telnet-port PORT   Telnet port (default " + std::to_string(app_config::kEngineTelnetPort) + "; 0 picks a free port)\n"
         "  --api-port PORT      WebSocket port (default " + std::to_string(app_config::kEngineApiPort) + "; 0 picks a free port)\n"
         "  --bind ADDRESS       address to listen on (default 127.0.0.1)\n"
         "  --data-dir DIR       accounts and saved characters (default $XDG_DATA_HOME/kestrel-engine\n"
         "                       or ~/.local/share/kestrel-engine)\n"
         "  --world DIR          world data (default: the demo world next to the sources)\n"
         "  --generate-world ZONESxROOMS\n"
         "                       play in a generated world of that many zones and rooms\n"
         "                       (e.g. 400x25000; the same world every run) instead of\n"
         "                       the one in --world\n"
         "  --write-export DIR   write the public world export (meta.json, world.json,\n"
         "                       items.json, ...) into DIR and exit\n"
         "  --seed N             seed of the game's random choices (default: random)\n"
         "  --password-hash-limits interactive|minimal\n"
         "                       cost of password hashing; minimal is for tests only\n"
         "  --round-ms N         length of a combat and effect round in milliseconds\n"
         "                       (default 2000; 10-60000)\n"
         "  --affect-hours-rounds N\n"
         "                       rounds in a game hour, the unit of long buffs such\n"
         "                       as bless and armor (default: a minute of rounds;\n"
         "                       1-100000; tests shorten buffs with small values)\n"
         "  --builders NAMES     comma-separated character names that are builders of\n"
         "                       every zone (grants add more; see Builder.Access)\n"
         "  --allow-origin URL   a browser origin that may read builders' export files\n"
         "                       (repeatable; the client's own origins are allowed)\n"
         "  --default-class NAME class of new characters: cleric, druid, mage, monk or\n"
         "                       thief (default: none, an adventurer; `class` changes it)\n"
         "  --start-level N      level of new characters, 1-30 (default 1)\n"
         "  --ask-class          new characters choose their class after the password\n"
         "  --level-command      players may set their own level with `level N` (tests,\n"
         "                       demonstrations of higher-level play)\n"
         "  --media-base URL     address the media packages name (default\n"
         "                       http://127.0.0.1:<api-port>/media/, where this engine\n"
         "                       serves its own audio files)\n"
         "  --quiet              no log lines on standard error\n"
         "  --help               this text\n"
         "  --version            the version\n";
}

// The first bad option ends parsing with its message. For single-valued options, a repeated option
// keeps its last value, while --builders and --allow-origin add to their lists. --help and
// --version do not stop the loop, so "--help --bogus" still returns an error.
std::variant<CommandLine, std::string> parseCommandLine(const std::vector<std::string>& args, const Getenv& getenv,
                                                        const std::filesystem::path& defaultWorld) {
  CommandLine cl;
  // These defaults are set before the loop so that any option overrides them; the data folder is
  // derived from the environment even when --data-dir follows.
  cl.config.telnetPort = static_cast<std::uint16_t>(app_config::kEngineTelnetPort);
  cl.config.apiPort = static_cast<std::uint16_t>(app_config::kEngineApiPort);
  cl.config.worldDir = defaultWorld;
  cl.config.dataDir = defaultDataDir(getenv);

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    // Only arguments starting with "--" are split at the first '=': "--seed=5" becomes "--seed"
    // with value "5", and "--world=" gets an empty value. "-h=1" is not split and ends as an
    // unknown option.
    if (arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    // An inline value wins. Otherwise the next argument is consumed by advancing i, so the loop
    // skips it. That argument is taken even if it looks like an option: "--world --quiet" sets the
    // world folder to "--quiet".
    const auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    // A flag with an inline value such as "--quiet=yes" yields "--quiet takes no value" and leaves
    // the target unchanged; the error is returned after the branch.
    const auto flag = [&](bool& target) -> std::optional<std::string> {
      if (inlineValue) return arg + " takes no value";
      target = true;
      return std::nullopt;
    };
    std::optional<std::string> error;

    if (arg == "--help" || arg == "-h") {
      error = flag(cl.help);
    } else if (arg == "--version") {
      error = flag(cl.version);
    } else if (arg == "--quiet") {
      // --quiet is a flag that clears config.log, so it is set on a local and then inverted.
      bool quiet = false;
      error = flag(quiet);
      if (quiet) cl.config.log = false;
    } else if (arg == "--telnet-port" || arg == "--api-port") {
      const auto v = value();
      if (!v) return arg + " needs a port number";
      const auto n = parseNumber(*v);
      // The limit is checked on the 64-bit value before the cast, so "70000" is rejected instead
      // of wrapping to port 4464.
      if (!n || *n > 65535) return arg + ": \"" + *v + "\" is not a port number (0-65535)";
      (arg == "--telnet-port" ? cl.config.telnetPort : cl.config.apiPort) = static_cast<std::uint16_t>(*n);
    } else if (arg == "--bind") {
      const auto v = value();
      if (!v || v->empty()) return "--bind needs an address";
      boost::system::error_code ec;
      // make_address parses numeric IPv4 or IPv6 text and does no name lookup, so a host name
      // fails here.
      boost::asio::ip::make_address(*v, ec);
      if (ec) return "--bind: \"" + *v + "\" is not an IP address";
      cl.config.bind = *v;
    } else if (arg == "--data-dir" || arg == "--world") {
      const auto v = value();
      if (!v || v->empty()) return arg + " needs a folder";
      (arg == "--data-dir" ? cl.config.dataDir : cl.config.worldDir) = *v;
    } else if (arg == "--generate-world") {
      const auto v = value();
      if (!v) return "--generate-world needs a size such as 400x25000";
      // There is no separate empty check; an empty or malformed size simply fails parseWorldSize.
      const auto size = world::parseWorldSize(*v);
      if (!size)
        return "--generate-world: \"" + *v + "\" is not ZONESxROOMS (1-5000 zones, 4-900 rooms per zone)";
      cl.config.generateWorld = *size;
    } else if (arg == "--write-export") {
      const auto v = value();
      if (!v || v->empty()) return "--write-export needs a folder";
      cl.writeExport = *v;
    } else if (arg == "--seed") {
      const auto v = value();
      if (!v) return "--seed needs a number";
      const auto n = parseNumber(*v);
      if (!n) return "--seed: \"" + *v + "\" is not a whole number";
      // seedGiven is needed because 0 is a valid seed; main draws a random seed only when this
      // stays false.
      cl.config.seed = *n;
      cl.seedGiven = true;
    } else if (arg == "--round-ms") {
      const auto v = value();
      if (!v) return "--round-ms needs a number of milliseconds";
      const auto n = parseNumber(*v);
      // The range check comes before the narrowing to int, so the cast cannot overflow; the same
      // holds for the round and level options below.
      if (!n || *n < 10 || *n > 60000) return "--round-ms: \"" + *v + "\" is not a number of milliseconds (10-60000)";
      cl.config.roundMillis = static_cast<int>(*n);
    } else if (arg == "--affect-hours-rounds") {
      const auto v = value();
      if (!v) return "--affect-hours-rounds needs a number of rounds";
      const auto n = parseNumber(*v);
      if (!n || *n < 1 || *n > 100000) return "--affect-hours-rounds: \"" + *v + "\" is not a number of rounds (1-100000)";
      cl.config.affectHourRounds = static_cast<int>(*n);
    } else if (arg == "--default-class") {
      const auto v = value();
      // A missing value and an unknown class both end as an empty view and get the same message.
      // What findClass returns is copied into a std::string.
      const std::string_view cls = v ? game::abilities::findClass(*v) : std::string_view();
      if (cls.empty()) return "--default-class needs one of Cleric, Druid, Magic User (mage), Monk, Thief";
      cl.config.defaultClass = std::string(cls);
    } else if (arg == "--ask-class") {
      error = flag(cl.config.askClass);
    } else if (arg == "--level-command") {
      error = flag(cl.config.levelCommand);
    } else if (arg == "--start-level") {
      const auto v = value();
      if (!v) return "--start-level needs a level";
      const auto n = parseNumber(*v);
      if (!n || *n < 1 || *n > 30) return "--start-level: \"" + *v + "\" is not a level (1-30)";
      cl.config.startLevel = static_cast<int>(*n);
    } else if (arg == "--builders") {
      const auto v = value();
      if (!v) return "--builders needs a comma-separated list of names";
      std::string name;
      // The appended comma flushes the last name. "ann,,bob" yields "ann" and "bob", with empty
      // pieces skipped. Spaces are kept, so "ann, bob" yields " bob". A repeated --builders adds
      // to the list.
      for (char c : *v + ",") {
        if (c != ',') { name += c; continue; }
        if (!name.empty()) cl.config.builders.push_back(name);
        name.clear();
      }
    } else if (arg == "--allow-origin") {
      const auto v = value();
      if (!v || v->empty() || v->back() == '/' || v->find("://") == std::string::npos)
        return "--allow-origin needs an origin such as http://127.0.0.1:5173";
      cl.config.allowedOrigins.push_back(*v);
    } else if (arg == "--media-base") {
      const auto v = value();
      if (!v || v->empty()) return "--media-base needs an address";
      if ((v->rfind("http://", 0) != 0 && v->rfind("https://", 0) != 0) || v->back() != '/')
        return "--media-base: \"" + *v + "\" is not an http(s) address ending in /";
      cl.config.mediaBase = *v;
    } else if (arg == "--password-hash-limits") {
      const auto v = value();
      if (!v) return "--password-hash-limits needs interactive or minimal";
      const auto limits = accounts::parseHashLimits(*v);
      if (!limits) return "--password-hash-limits: \"" + *v + "\" is neither interactive nor minimal";
      cl.config.hashLimits = *limits;
    } else {
      // args[i] is quoted rather than arg, so the message shows the argument as typed, including
      // any "=value".
      return "unknown option \"" + args[i] + "\"";
    }
    // Only the flag branches set error; every other branch returns its message directly.
    if (error) return *error;
  }
  return cl;
}

}  // namespace kestrel::engine
