// The GTK 3 + WebKitGTK 4.1 shell: windows with web views, the "kestrel"
// asset scheme, the page interface and command bridge, event delivery, the
// window-state saver and WebDriver automation.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "common/app_context.h"
#include "common/command_table.h"
#include "common/window_backend.h"
#include "common/window_state.h"
#include "common/web_origin.h"

namespace kestrel::shell::app {

struct ShellOptions {
  bool automation = false;  // allow WebDriver to drive the windows (--automation)
  bool devServer = false;   // load the user interface from the development server (--dev-server)
  bool devTools = false;    // enable the web inspector (--devtools)
};

class GtkShell final : public WindowBackend {
 public:
  GtkShell(const ApplicationContext& context, ShellOptions options, std::filesystem::path stateFile);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  CommandTable& commands() { return commands_; }

  // Sets up the web context and opens the main window (with --automation the
  // main window is opened when the WebDriver session asks for a web view).
  void start();

  // Sends an event to every window, on the main loop.
  void dispatchToAll(const std::string& event, const std::string& payloadJson);

  // Writes the state of every open window into the window-state file.
  void saveWindowStates();

  // Called once when the main loop is about to end (main window destroyed or
  // a termination signal): saves the states and closes every window.
  void shutdown();

  // WindowBackend
  bool hasWindow(const std::string& label) const override;
  Outcome<void> createWindow(const WindowCreateRequest& request) override;
  bool showAndFocus(const std::string& label) override;
  std::vector<MonitorInfo> monitors() const override;
  std::optional<WindowGeometry> geometry(const std::string& label) const override;
  void setPosition(const std::string& label, std::int32_t x, std::int32_t y) override;
  void setSize(const std::string& label, std::uint32_t width, std::uint32_t height) override;
  void setAlwaysOnTop(const std::string& label, bool value) override;
  void setTitle(const std::string& label, const std::string& title) override;
  void close(const std::string& label) override;
  void focusMain() override;

  struct Window;

 private:
  struct WindowSetup {
    std::string label;
    std::string url;
    std::string title;
    double width = 0;
    double height = 0;
    int minWidth = 0;
    int minHeight = 0;
    bool focus = true;
    bool alwaysOnTop = false;
    bool automationControlled = false;
  };

  Window* openWindow(const WindowSetup& setup);
  Window* find(const std::string& label) const;
  void observe(Window& window);
  void windowDestroyed(Window* window);
  void handleMessage(Window& window, JSCValue* value, WebKitScriptMessageReply* reply);
  void serveAsset(WebKitURISchemeRequest* request);
  WebKitWebView* automationWebView();

  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer window);
  static void onDestroy(GtkWidget*, gpointer window);
  static gboolean onConfigure(GtkWidget*, GdkEvent*, gpointer window);
  static gboolean onWindowState(GtkWidget*, GdkEvent*, gpointer window);
  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer window);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer window);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer window);
  static void onWebViewClose(WebKitWebView*, gpointer window);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer window);
  static void onSchemeRequest(WebKitURISchemeRequest*, gpointer shell);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession*, gpointer shell);
  static WebKitWebView* onAutomationCreateWebView(WebKitAutomationSession*, gpointer shell);

  const ApplicationContext& context_;
  ShellOptions options_;
  PageSource pageSource_;
  std::filesystem::path stateFile_;
  WindowStateMap savedStates_;
  CommandTable commands_;
  WebKitWebContext* webContext_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  int automationWindows_ = 0;
  bool shuttingDown_ = false;
};

}  // namespace kestrel::shell::app
