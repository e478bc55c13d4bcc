// kestrel-moor-new-client: the desktop shell.
//
//   kestrel-moor-new-client [--automation] [--dev-server] [--devtools]
//
//   --automation  let WebKitWebDriver drive the program (the main window opens
//                 when the driver's session asks for a browsing context)
//   --dev-server  load the user interface from the front-end development
//                 server instead of the embedded assets
//   --devtools    enable the web inspector
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/app_context.h"
#include "common/backup_files.h"
#include "common/bridge_commands.h"
#include "common/credentials.h"
#include "common/game_links.h"
#include "common/window_commands.h"
#include "common/window_state.h"
#include "credential_store/secret_service_store.h"
#include "desktop_services.h"
#include "event_sink.h"
#include "gtk_shell.h"
#include "kestrel/app_config.h"
#include "kestrel/assets/asset_entry.h"
#include "update/installation.h"
#include "update/update_service.h"

using namespace kestrel::shell::app;

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kestrel::app_config::kExecutableName, message.c_str());
  std::exit(EXIT_FAILURE);
}

// Takes the program's own options out of argv, leaving the rest for GTK.
ShellOptions takeOptions(int& argc, char** argv) {
  ShellOptions options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--automation") == 0) {
      options.automation = true;
    } else if (std::strcmp(arg, "--dev-server") == 0) {
      options.devServer = true;
    } else if (std::strcmp(arg, "--devtools") == 0) {
      options.devTools = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      std::printf("%s %s\n", kestrel::app_config::kProductName, kestrel::app_config::kVersion);
      std::exit(EXIT_SUCCESS);
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::printf("usage: %s [--automation] [--dev-server] [--devtools] [GTK options]\n",
                  kestrel::app_config::kExecutableName);
      std::exit(EXIT_SUCCESS);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return options;
}

gboolean onTerminationSignal(gpointer shell) {
  static_cast<GtkShell*>(shell)->shutdown();
  return G_SOURCE_CONTINUE;
}

gboolean shutdownOnce(gpointer shell) {
  static_cast<GtkShell*>(shell)->shutdown();
  return G_SOURCE_REMOVE;
}

// After an update: the program the process becomes once the windows have
// closed and saved their state.
struct Restart {
  std::mutex mutex;
  std::optional<std::filesystem::path> into;
};

std::shared_ptr<kestrel::shell::update::UpdateService> makeUpdateService(GtkShell& shell, Restart& restart) {
  namespace update = kestrel::shell::update;
  update::UpdateSettings settings;
  settings.endpoint = kestrel::app_config::kUpdateEndpoint;
  settings.publicKey = kestrel::app_config::kUpdatePublicKey;
  settings.currentVersion = kestrel::app_config::kVersion;
#ifdef KM_UPDATE_ALLOW_PLAIN_HTTP
  // Test builds only: the end-to-end test runs its own server with its own key.
  settings.plainHttp = update::PlainHttp::Allowed;
  if (const char* endpoint = std::getenv("KM_UPDATE_TEST_ENDPOINT")) settings.endpoint = endpoint;
  if (const char* key = std::getenv("KM_UPDATE_TEST_PUBLIC_KEY")) settings.publicKey = key;
#endif
  std::error_code error;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
  std::optional<std::filesystem::path> root;
  if (!error) root = update::userInstallationRoot(self, kestrel::app_config::kExecutableName);
  auto restartInto = [&shell, &restart](const std::filesystem::path& program) -> kestrel::shell::Outcome<void> {
    if (::access(program.c_str(), X_OK) != 0) return kestrel::shell::Failure{program.string() + " cannot be run"};
    {
      std::lock_guard lock(restart.mutex);
      restart.into = program;
    }
    g_idle_add(&shutdownOnce, &shell);
    return {};
  };
  return std::make_shared<update::UpdateService>(
      settings, update::userInstallTarget(root, kestrel::app_config::kExecutableName, restartInto));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> originalArguments(argv, argv + argc);
  const ShellOptions options = takeOptions(argc, argv);

  // 1. The application context, built on a thread with an 8 MiB stack.
  std::unique_ptr<ApplicationContext> context;
  try {
    const bool ran = runOnThreadWithStack(kContextStackSize, [&context] {
      context = buildApplicationContext(kestrel::assets::embeddedEntries(), kestrel::assets::embeddedBlob());
    });
    if (!ran) fatal("unable to create thread with 8MiB stack");
  } catch (const std::exception& e) {
    fatal(std::string("error while building the new client: ") + e.what());
  }

  g_set_prgname(context->executableName.c_str());
  g_set_application_name(context->productName.c_str());

  // 2. The window-state saver: ".window-state.json" in the per-user
  //    configuration folder of the application identifier.
  gchar* stateFile = g_build_filename(g_get_user_config_dir(), context->identifier.c_str(),
                                      std::string(kWindowStateFileName).c_str(), nullptr);
  GtkShell shell(*context, options, stateFile);
  g_free(stateFile);

  // 4. The process-wide state: the Telnet bridge's connection table, whose
  //    events reach the windows through the main loop.
  auto sink = std::make_shared<MainLoopEventSink>(
      [&shell](const QueuedEvent& event) { shell.dispatchToAll(event.name, event.payloadJson); });
  std::shared_ptr<kestrel::shell::net::Connections> connections = kestrel::shell::net::Connections::create(sink);

  // 5. The commands.
  registerBridgeCommands(shell.commands(), connections);
  registerCredentialCommands(shell.commands(), makeSecretServiceStore());
  registerBackupCommands(shell.commands(), std::make_shared<BackupFiles>(&desktopDocumentsFolder));
  registerGameLinkCommand(shell.commands(), &openWithDefaultBrowser);
  registerWindowCommands(shell.commands(), shell);
  //    The update service: a per-user installation replaces itself and
  //    restarts; any other copy only reports newer versions.
  Restart restart;
  kestrel::shell::update::registerUpdateCommands(shell.commands(), makeUpdateService(shell, restart));

  // 6. Run the shell.
  if (!gtk_init_check(&argc, &argv)) fatal("error while building the new client: cannot open the display");
  for (int i = 1; i < argc; ++i) {
    std::fprintf(stderr, "%s: ignoring unknown argument \"%s\"\n", context->executableName.c_str(), argv[i]);
  }
  g_unix_signal_add(SIGTERM, &onTerminationSignal, &shell);
  g_unix_signal_add(SIGINT, &onTerminationSignal, &shell);
  g_unix_signal_add(SIGHUP, &onTerminationSignal, &shell);

  // 7. The main window.
  shell.start();
  gtk_main();

  sink->close();

  // An installed update: become the new version, with the same options.
  std::optional<std::filesystem::path> next;
  {
    std::lock_guard lock(restart.mutex);
    next = restart.into;
  }
  if (next) {
    std::vector<char*> arguments;
    std::string program = next->string();
    arguments.push_back(program.data());
    for (std::size_t i = 1; i < originalArguments.size(); ++i) {
      arguments.push_back(const_cast<char*>(originalArguments[i].c_str()));
    }
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
    fatal("could not start the new version " + program + ": " + std::strerror(errno));
  }
  return EXIT_SUCCESS;
}
