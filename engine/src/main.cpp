// kestrel-engine: the stand-in game engine.
#include <csignal>
#include <fstream>
#include <cstdlib>
#include <iostream>
#include <random>

#include <boost/asio/signal_set.hpp>
#include <kestrel/app_config.h>

#include "engine.h"
#include "options.h"
#include "world/world.h"
#include "world/world_export.h"

#ifndef KESTREL_ENGINE_DEFAULT_WORLD_DIR
// The default world folder, used unless --world is given; a build may define its own beforehand.
#define KESTREL_ENGINE_DEFAULT_WORLD_DIR "world"
#endif

int main(int argc, char** argv) {
  using namespace kestrel::engine;
  // With SIGPIPE ignored, writing to a socket whose peer has gone fails that write instead of
  // ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> args(argv + 1, argv + argc);
  // parseCommandLine reads the environment only through this lambda; an unset variable becomes
  // nullopt.
  const auto getenv = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto parsed = parseCommandLine(args, getenv, KESTREL_ENGINE_DEFAULT_WORLD_DIR);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "kestrel-engine: " << *error << "\nTry 'kestrel-engine --help'.\n";
    // Exit code 2 marks a command-line error; load or run failures below exit with 1.
    return 2;
  }
  CommandLine& cl = std::get<CommandLine>(parsed);
  if (cl.help) {
    std::cout << usage();
    return 0;
  }
  if (cl.version) {
    std::cout << "kestrel-engine " << kestrel::app_config::kVersion << "\n";
    return 0;
  }
  // Without --seed, each run gets its own seed; a given seed, 0 included, is kept.
  if (!cl.seedGiven) cl.config.seed = std::random_device{}();
  // Export mode loads the world, writes each export file into the folder and exits without opening
  // any port.
  if (!cl.writeExport.empty()) {
    try {
      const world::World world = loadWorld(cl.config);
      const world::ExportFiles exported = world::exportFiles(world, false);
      std::filesystem::create_directories(cl.writeExport);
      for (const auto& [name, text] : exported.files) {
        std::ofstream out(cl.writeExport / name, std::ios::binary | std::ios::trunc);
        out << text;
        // Checking the flush makes a full disk or unwritable file end the run with code 1, naming
        // the file.
        if (!out.flush()) throw std::runtime_error("cannot write " + (cl.writeExport / name).string());
      }
      std::cout << "wrote " << exported.files.size() << " files (" << world.rooms().size() << " rooms, built "
                << exported.built << ") to " << cl.writeExport.string() << std::endl;
    } catch (const world::WorldError& e) {
      std::cerr << "kestrel-engine: the world cannot be loaded: " << e.what() << "\n";
      return 1;
    } catch (const std::exception& e) {
      std::cerr << "kestrel-engine: " << e.what() << "\n";
      return 1;
    }
    return 0;
  }

  // With a concurrency hint of 1, every handler runs on this thread inside run().
  boost::asio::io_context ioc(1);
  try {
    Engine engine(ioc, cl.config);
    engine.start();
    std::cout << "telnet listening on " << Engine::endpointText(engine.telnetEndpoint()) << std::endl;
    std::cout << "api listening on " << Engine::endpointText(engine.apiEndpoint()) << std::endl;

    boost::asio::signal_set signals(ioc, SIGINT, SIGTERM);
    // A set ec means the wait was cancelled, and nothing is done then. A signal calls
    // engine.stop(), after which run() returns once no work remains.
    signals.async_wait([&](const boost::system::error_code& ec, int signal) {
      if (ec) return;
      if (cl.config.log) std::cerr << "kestrel-engine: stopping (signal " << signal << ")" << std::endl;
      engine.stop();
    });
    ioc.run();
  } catch (const world::WorldError& e) {
    std::cerr << "kestrel-engine: the world cannot be loaded: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "kestrel-engine: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
