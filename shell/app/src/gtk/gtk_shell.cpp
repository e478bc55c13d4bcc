/*
 * Runs the application's windows on GTK 3 with WebKitGTK, using one shared web context with its
 * own data folders, sandbox and app scheme. Each window is a GtkWindow holding a web view whose
 * injected script carries the window's label. Pages reach the shell through the "kestrel" script
 * message handler: handleMessage checks the page's origin, hands the text to the command
 * dispatcher and returns the answer on the main loop. GTK configure and window-state signals feed
 * each window's WindowStateTracker and send moved or resized events into its page, and tracked
 * states are written to the state file on close and shutdown. The WindowBackend methods convert
 * between GTK's logical pixels and physical pixels by the widget's integer scale factor.
 */
#include "gtk_shell.h"

#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "common/permissions.h"
#include "common/secret_text.h"
#include "common/window_commands.h"
#include "kestrel/app_config.h"
#include "page_interface_script.h"

namespace kestrel::shell::app {

// This per-window record is owned by windows_. Its address is the user data of every signal
// handler connected in openWindow, so it must stay alive until windowDestroyed disconnects those
// handlers and erases it.
struct GtkShell::Window {
  GtkShell* shell = nullptr;
  std::string label;
  GtkWidget* widget = nullptr;  // the GtkWindow
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;  // one per window: its script knows the label
  WindowStateTracker tracker;
  // The reported fields hold the last geometry observe saw, in physical pixels. geometryReported
  // stays false until the first observation, so that observation sets a baseline without sending
  // an event.
  bool geometryReported = false;
  std::int32_t reportedX = 0;
  std::int32_t reportedY = 0;
  std::uint32_t reportedWidth = 0;
  std::uint32_t reportedHeight = 0;
};

namespace {

// Must match the detail of the "script-message-with-reply-received::kestrel" signal connected in
// openWindow.
constexpr const char* kMessageHandler = "kestrel";

// The factor is clamped to at least 1, so the divisions in the WindowBackend methods never divide
// by zero.
int scaleOf(GtkWidget* widget) { return std::max(1, gtk_widget_get_scale_factor(widget)); }

// Runs work on the GTK main loop: right away when already there, else from an
// idle source.
void onMainLoop(std::function<void()> work) {
  // The dispatcher's callback may run on another thread, where GTK and WebKit objects must not be
  // touched; owning the default context means this is the main loop.
  if (g_main_context_is_owner(g_main_context_default())) {
    work();
    return;
  }
  // The heap copy of the function is deleted by the destroy notify after its single run, because
  // the callback returns G_SOURCE_REMOVE.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Every placeholder is replaced with the label as a JSON string literal, quotes and escapes
// included, so label main becomes "main" in the script. The search resumes after the inserted
// text, so a label that contains the placeholder is not replaced again.
std::string pageInterfaceFor(const std::string& label) {
  std::string script(kPageInterfaceScript);
  const std::string placeholder = "__KESTREL_LABEL__";
  const std::string value = nlohmann::json(label).dump();
  for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at + value.size())) {
    script.replace(at, placeholder.size(), value);
  }
  return script;
}

// Keeps only the type before any parameters, so "text/html; charset=utf-8" gives "text/html".
std::string mimeEssence(std::string_view mime) {
  const auto semicolon = mime.find(';');
  return std::string(semicolon == std::string_view::npos ? mime : mime.substr(0, semicolon));
}

// Reads up to three dot-separated decimal numbers and stops at the first other character; missing
// parts stay 0. "1.4.2-beta" gives 1, 4, 2 and "2.10" gives 2, 10, 0.
void versionParts(const std::string& version, guint64 parts[3]) {
  parts[0] = parts[1] = parts[2] = 0;
  std::size_t index = 0;
  for (std::size_t i = 0; i < version.size() && index < 3; ++i) {
    const char c = version[i];
    if (c >= '0' && c <= '9') {
      parts[index] = parts[index] * 10 + static_cast<guint64>(c - '0');
    } else if (c == '.') {
      ++index;
    } else {
      break;
    }
  }
}

}  // namespace

// The saved states are read once, here. A missing or unreadable file gives an empty map, so no
// window is restored.
GtkShell::GtkShell(const ApplicationContext& context, ShellOptions options, std::filesystem::path stateFile)
    : context_(context),
      options_(options),
      pageSource_{options.devServer},
      stateFile_(std::move(stateFile)),
      savedStates_(readWindowStateFile(stateFile_)) {}

// Releases only the shared context and settings; window records are released in windowDestroyed.
GtkShell::~GtkShell() {
  if (settings_) g_object_unref(settings_);
  if (webContext_) g_object_unref(webContext_);
}

void GtkShell::start() {
  // Website data and cache go into subfolders named by the application identifier under the user's
  // XDG data and cache folders.
  gchar* dataDir = g_build_filename(g_get_user_data_dir(), context_.identifier.c_str(), nullptr);
  gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), context_.identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
  g_free(dataDir);
  g_free(cacheDir);
  webContext_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The web processes run in WebKit's bubblewrap sandbox. Where the system
  // cannot create the namespaces it needs (some containers), set
  // WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 for that environment only.
  webkit_web_context_set_sandbox_enabled(webContext_, TRUE);

  // Requests for the app scheme from every window go to onSchemeRequest with this shell.
  // Registering the scheme as secure and CORS-enabled lets its pages use secure-context features
  // and cross-origin fetches.
  webkit_web_context_register_uri_scheme(webContext_, std::string(kAppScheme).c_str(), &GtkShell::onSchemeRequest,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());

  settings_ = webkit_settings_new();
  g_object_set(settings_, "enable-developer-extras", options_.devTools ? TRUE : FALSE, "enable-back-forward-navigation-gestures",
               FALSE, nullptr);

  // In automation mode no window is opened now; the main window waits for onAutomationStarted.
  if (options_.automation) {
    // The main window is made when the WebDriver session asks for its web view.
    webkit_web_context_set_automation_allowed(webContext_, TRUE);
    g_signal_connect(webContext_, "automation-started", G_CALLBACK(&GtkShell::onAutomationStarted), this);
    return;
  }
  const MainWindowConfig& main = context_.mainWindow;
  // The main window gets focus, is not kept on top and is not automation-controlled.
  openWindow(WindowSetup{main.label, pageSource_.pageUrl(), main.title, double(main.width), double(main.height),
                        main.minWidth, main.minHeight, true, false, false});
}

GtkShell::Window* GtkShell::find(const std::string& label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Builds in a fixed order: first the content manager with the label's script and message handler,
// then the web view that uses it, then the GtkWindow, the restore from saved state, the signals,
// registration in windows_, and finally load and show.
GtkShell::Window* GtkShell::openWindow(const WindowSetup& setup) {
  auto owned = std::make_unique<Window>();
  Window* window = owned.get();
  window->shell = this;
  window->label = setup.label;

  window->content = webkit_user_content_manager_new();
  const std::string script = pageInterfaceFor(setup.label);
  // Injected at document start in the top frame only, so the page's own scripts find the interface
  // before they run, and subframes do not get it.
  WebKitUserScript* userScript =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(window->content, userScript);
  webkit_user_script_unref(userScript);
  // The window record as user data tells onScriptMessage which label sent a message.
  g_signal_connect(window->content, "script-message-with-reply-received::kestrel",
                   G_CALLBACK(&GtkShell::onScriptMessage), window);
  webkit_user_content_manager_register_script_message_handler_with_reply(window->content, kMessageHandler, nullptr);

  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext_, "user-content-manager",
                                              window->content, "settings", settings_, "is-controlled-by-automation",
                                              setup.automationControlled ? TRUE : FALSE, nullptr));
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(&GtkShell::onDecidePolicy), window);
  g_signal_connect(window->view, "create", G_CALLBACK(&GtkShell::onCreate), window);
  g_signal_connect(window->view, "close", G_CALLBACK(&GtkShell::onWebViewClose), window);
  g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(&GtkShell::onWebProcessTerminated), window);
  // The minimum size is set on the view, so the window cannot be made smaller than it.
  gtk_widget_set_size_request(GTK_WIDGET(window->view), setup.minWidth, setup.minHeight);

  window->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtkWindow = GTK_WINDOW(window->widget);
  gtk_window_set_title(gtkWindow, setup.title.c_str());
  gtk_window_set_resizable(gtkWindow, TRUE);
  gtk_window_set_decorated(gtkWindow, TRUE);
  gtk_window_set_deletable(gtkWindow, TRUE);
  gtk_window_set_skip_taskbar_hint(gtkWindow, FALSE);
  gtk_window_set_keep_above(gtkWindow, setup.alwaysOnTop ? TRUE : FALSE);
  gtk_window_set_focus_on_map(gtkWindow, setup.focus ? TRUE : FALSE);
  gtk_window_set_accept_focus(gtkWindow, TRUE);
  // Logical pixels, rounded and kept at least 1, since 0 and -1 do not set a size.
  gtk_window_set_default_size(gtkWindow, std::max(1, int(std::lround(setup.width))),
                              std::max(1, int(std::lround(setup.height))));
  gtk_container_add(GTK_CONTAINER(window->widget), GTK_WIDGET(window->view));

  // The window-state saver restores what it kept for this label.
  const auto saved = savedStates_.find(setup.label);
  if (saved != savedStates_.end()) {
    // The plan is in physical pixels and is divided by the widget's scale for GTK, so a saved
    // 1600×1200 at scale 2 becomes an 800×600 default size. Maximize and full-screen are requested
    // after size and position, so leaving them returns the window to the restored normal geometry.
    const RestorePlan plan = planRestore(saved->second, monitors());
    const int scale = scaleOf(window->widget);
    if (plan.resize) {
      gtk_window_set_default_size(gtkWindow, std::max<int>(1, int(plan.width) / scale),
                                  std::max<int>(1, int(plan.height) / scale));
    }
    if (plan.move) gtk_window_move(gtkWindow, plan.x / scale, plan.y / scale);
    if (plan.maximize) gtk_window_maximize(gtkWindow);
    if (plan.fullscreen) gtk_window_fullscreen(gtkWindow);
    // Starting from the saved state keeps that state on record even if no observation arrives
    // before closing, and a window opened maximized keeps its saved normal-state size.
    window->tracker = WindowStateTracker(saved->second);
  }

  // delete-event saves the file before the close goes ahead, and destroy removes the record.
  // configure-event and window-state-event both call observe.
  g_signal_connect(window->widget, "delete-event", G_CALLBACK(&GtkShell::onDeleteEvent), window);
  g_signal_connect(window->widget, "destroy", G_CALLBACK(&GtkShell::onDestroy), window);
  g_signal_connect(window->widget, "configure-event", G_CALLBACK(&GtkShell::onConfigure), window);
  g_signal_connect(window->widget, "window-state-event", G_CALLBACK(&GtkShell::onWindowState), window);

  windows_[setup.label] = std::move(owned);
  webkit_web_view_load_uri(window->view, setup.url.c_str());
  gtk_widget_show_all(window->widget);
  // Present raises the window, and the keyboard focus goes to the web view so the page receives
  // keys at once.
  if (setup.focus) {
    gtk_window_present(gtkWindow);
    gtk_widget_grab_focus(GTK_WIDGET(window->view));
  }
  return window;
}

// Runs on every configure and window-state event. GTK's logical position and size are multiplied
// by the integer scale, so at scale 2 a 640×400 window at (100, 50) is observed as 1280×800 at
// (200, 100). Before the widget has a GdkWindow, its state counts as empty.
void GtkShell::observe(Window& window) {
  GtkWindow* gtkWindow = GTK_WINDOW(window.widget);
  const int scale = scaleOf(window.widget);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(gtkWindow, &x, &y);
  gtk_window_get_size(gtkWindow, &width, &height);
  GdkWindow* gdkWindow = gtk_widget_get_window(window.widget);
  const GdkWindowState state = gdkWindow ? gdk_window_get_state(gdkWindow) : GdkWindowState(0);

  WindowObservation observation;
  observation.x = x * scale;
  observation.y = y * scale;
  observation.width = std::uint32_t(std::max(0, width * scale));
  observation.height = std::uint32_t(std::max(0, height * scale));
  observation.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  observation.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  observation.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  observation.visible = gtk_widget_get_visible(window.widget);
  observation.decorated = gtk_window_get_decorated(gtkWindow);
  // The tracker decides which geometry counts as normal-state; the rest of this method only
  // reports changes to the page.
  window.tracker.observe(observation);

  // The first observation only sets the baseline. After that, a changed position sends
  // window-moved and a changed size sends window-resized, into this window's page alone.
  if (!window.geometryReported) {
    window.geometryReported = true;
  } else {
    if (observation.x != window.reportedX || observation.y != window.reportedY) {
      const std::string payload = nlohmann::json{{"x", observation.x}, {"y", observation.y}}.dump();
      const std::string call = dispatchScript("window-moved", payload);
      // Evaluated without a callback, so the result of the page's handler is not waited for.
      webkit_web_view_evaluate_javascript(window.view, call.c_str(), gssize(call.size()), nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
    if (observation.width != window.reportedWidth || observation.height != window.reportedHeight) {
      const std::string payload =
          nlohmann::json{{"width", observation.width}, {"height", observation.height}}.dump();
      const std::string call = dispatchScript("window-resized", payload);
      webkit_web_view_evaluate_javascript(window.view, call.c_str(), gssize(call.size()), nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
  }
  // Updated on every call, the first included.
  window.reportedX = observation.x;
  window.reportedY = observation.y;
  window.reportedWidth = observation.width;
  window.reportedHeight = observation.height;
}

// The script is built once and evaluated in the page of every open window.
void GtkShell::dispatchToAll(const std::string& event, const std::string& payloadJson) {
  const std::string call = dispatchScript(event, payloadJson);
  for (const auto& [label, window] : windows_) {
    webkit_web_view_evaluate_javascript(window->view, call.c_str(), gssize(call.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

// Open windows with a known state overwrite their entries. Entries of windows not open now stay as
// read or as last kept, so the file keeps every label it had. A write failure is only logged.
void GtkShell::saveWindowStates() {
  for (const auto& [label, window] : windows_) {
    if (window->tracker.known()) savedStates_[label] = window->tracker.state();
  }
  if (auto error = writeWindowStateFile(stateFile_, savedStates_)) {
    std::fprintf(stderr, "%s: could not save the window state: %s\n", context_.executableName.c_str(),
                 error->c_str());
  }
}

// The flag makes this run once: destroying the main window below reaches windowDestroyed, which
// calls shutdown again. The widgets are collected first because each destroy erases its record
// from windows_.
void GtkShell::shutdown() {
  if (shuttingDown_) return;
  shuttingDown_ = true;
  saveWindowStates();
  std::vector<GtkWidget*> widgets;
  for (const auto& [label, window] : windows_) widgets.push_back(window->widget);
  for (GtkWidget* widget : widgets) gtk_widget_destroy(widget);
  gtk_main_quit();
}

// Runs from the destroy signal. The last tracked state is kept in memory for the next write, the
// handlers pointing at the record are cut, the content manager is released, and the record is
// erased. isMain is read first because erase frees window.
void GtkShell::windowDestroyed(Window* window) {
  const bool isMain = window->label == kMainLabel;
  if (window->tracker.known()) savedStates_[window->label] = window->tracker.state();
  // Disconnected before the erase, so no later WebKit signal reaches the freed record.
  g_signal_handlers_disconnect_by_data(window->content, window);
  g_signal_handlers_disconnect_by_data(window->view, window);
  webkit_user_content_manager_unregister_script_message_handler(window->content, kMessageHandler);
  g_object_unref(window->content);
  windows_.erase(window->label);  // deletes window
  if (isMain) shutdown();         // the main window takes the whole process with it
}

// ---- signal handlers -------------------------------------------------------

gboolean GtkShell::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  // Writes the file with every open window's state before the close. Returning FALSE lets GTK go
  // on to destroy the window.
  auto* window = static_cast<Window*>(data);
  window->shell->saveWindowStates();
  return FALSE;
}

void GtkShell::onDestroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->shell->windowDestroyed(window);
}

gboolean GtkShell::onConfigure(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->shell->observe(*window);
  return FALSE;
}

gboolean GtkShell::onWindowState(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->shell->observe(*window);
  return FALSE;
}

gboolean GtkShell::onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->shell->handleMessage(*window, value, reply);
  // TRUE tells WebKit the reply will be given, here possibly later from the dispatcher's callback.
  return TRUE;
}

void GtkShell::handleMessage(Window& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  const char* uri = webkit_web_view_get_uri(window.view);
  // The check uses the view's current URI, so a page not served by the trusted page source gets an
  // error and no command runs.
  if (uri == nullptr || !pageSource_.isTrustedUri(uri)) {
    webkit_script_message_reply_return_error_message(reply, "this page may not call shell commands");
    return;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, std::string(kMalformedMessage).c_str());
    return;
  }
  gchar* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  // The message may carry a password ("credential_set"), and so may the
  // answer ("credential_get"): the copies made here are zeroed after use.
  if (text != nullptr) wipeBytes(text, std::strlen(text));
  g_free(text);

  // The JavaScript context and the reply are referenced because the dispatcher may answer after
  // this method returns. The queued lambda releases both once the answer has been given.
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  // The caller is identified by the window's label.
  commands_.dispatch(Caller{window.label}, message, [js, reply](CommandResult result) {
    onMainLoop([js, reply, result = std::move(result)]() mutable {
      if (result.ok()) {
        // Invalid UTF-8 is replaced instead of throwing. The JSON text and the result's strings
        // are wiped once the JavaScript string exists, since a credential_get answer holds a
        // password.
        std::string json = result.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        JSCValue* answer = jsc_value_new_string(js, json.c_str());
        wipeText(json);
        wipeJsonStrings(result.value());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
      } else {
        webkit_script_message_reply_return_error_message(reply, result.error().c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });
  // The local copy of the message is wiped whether or not the command has already answered.
  wipeText(message);
}

gboolean GtkShell::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
  auto* window = static_cast<Window*>(data);
  // Returning TRUE after ignore settles the decision; returning FALSE leaves it to WebKit's
  // default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // New windows come only from "window_create".
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri ? uri : "";
    // Only trusted URIs and about: pages, such as the about:blank of automation windows, may be
    // loaded.
    const bool allowed = window->shell->pageSource_.isTrustedUri(target) || target.rfind("about:", 0) == 0;
    if (!allowed) {
      // The page never leaves the application's origin; web links are opened
      // in the user's browser by a command of their own.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// Returning null refuses every page request for a new web view.
GtkWidget* GtkShell::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void GtkShell::onWebViewClose(WebKitWebView*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  // A page calling window.close() takes the same path as the close button, so delete-event saves
  // the state first.
  gtk_window_close(GTK_WINDOW(window->widget));
}

void GtkShell::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* window = static_cast<Window*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED            ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  std::fprintf(stderr, "%s: the page of window \"%s\" %s; reloading it\n", window->shell->context_.executableName.c_str(),
               window->label.c_str(), why);
  // Pages that crashed or ran out of memory are reloaded; a process ended through the API is only
  // logged.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
}

void GtkShell::onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkShell*>(data)->serveAsset(request);
}

void GtkShell::serveAsset(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A page source built with false checks the URI against the app scheme alone.
  if (uri == nullptr || !PageSource{false}.isTrustedUri(uri)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset: %s", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* rawPath = webkit_uri_scheme_request_get_path(request);
  // A missing path counts as "/". Both an unknown path and a read failure end the request with an
  // error.
  const std::string path = normaliseRequestPath(rawPath ? rawPath : "/");
  const AssetEntry* entry = context_.assets.resolve(path);
  std::optional<std::string> bytes = entry ? context_.assets.read(*entry) : std::nullopt;
  if (!bytes) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "the asset %s cannot be read", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes move to the heap, and the GBytes owns them: its free function deletes the string
  // when the last reference goes, so the asset is not copied again.
  auto* body = new std::string(std::move(*bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                              [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(gbytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The content type gets only the MIME essence, while assetResponseHeaders receives the full
  // value.
  webkit_uri_scheme_response_set_content_type(response, mimeEssence(entry->mime).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : assetResponseHeaders(entry->mime)) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only the local references are dropped here; the request and response keep their own.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

// Gives the WebDriver session the executable name and the version split by versionParts, and
// routes its web-view requests to automationWebView.
void GtkShell::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->context_.executableName.c_str());
  guint64 version[3];
  versionParts(shell->context_.version, version);
  webkit_application_info_set_version(info, version[0], version[1], version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::onAutomationCreateWebView), shell);
}

WebKitWebView* GtkShell::onAutomationCreateWebView(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkShell*>(data)->automationWebView();
}

// The first request makes the automation-controlled main window. Each later request makes a window
// labelled automation-1, automation-2 and so on, loading about:blank at 800×600.
WebKitWebView* GtkShell::automationWebView() {
  const MainWindowConfig& main = context_.mainWindow;
  if (find(main.label) == nullptr) {
    // The session's first browsing context is the main window itself.
    return openWindow(WindowSetup{main.label, pageSource_.pageUrl(), main.title, double(main.width),
                                 double(main.height), main.minWidth, main.minHeight, true, false, true})
        ->view;
  }
  // Further browsing contexts asked for by the driver are plain windows
  // without shell permissions.
  const std::string label = "automation-" + std::to_string(++automationWindows_);
  return openWindow(WindowSetup{label, "about:blank", context_.productName, 800, 600, 260, 200, true, false, true})
      ->view;
}

// ---- WindowBackend ---------------------------------------------------------

bool GtkShell::hasWindow(const std::string& label) const { return find(label) != nullptr; }

Outcome<void> GtkShell::createWindow(const WindowCreateRequest& request) {
  // Refused during shutdown, so no window is added while the others are being destroyed.
  if (shuttingDown_) return Failure{"the application is closing"};
  Window* window = openWindow(WindowSetup{request.label, pageSource_.pageUrl(request.view), request.title,
                                         request.width, request.height, kPopOutMinWidth, kPopOutMinHeight,
                                         request.focus, request.alwaysOnTop,
                                         options_.automation && webkit_web_context_is_automation_allowed(webContext_)});
  if (window == nullptr) return Failure{"the window could not be created"};
  return {};
}

bool GtkShell::showAndFocus(const std::string& label) {
  Window* window = find(label);
  if (window == nullptr) return false;
  GtkWindow* gtkWindow = GTK_WINDOW(window->widget);
  // Deiconify, show and present together bring back a minimized or hidden window; false means no
  // window has the label.
  gtk_window_deiconify(gtkWindow);
  gtk_widget_show(window->widget);
  gtk_window_present(gtkWindow);
  return true;
}

// GDK gives each monitor's area in logical pixels, which is multiplied by that monitor's own
// scale: 1920×1080 at scale 2 gives 3840×2160. A monitor without a model name is called "monitor
// 1", "monitor 2" and so on by index.
std::vector<MonitorInfo> GtkShell::monitors() const {
  std::vector<MonitorInfo> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const char* model = gdk_monitor_get_model(monitor);
    MonitorInfo info;
    info.name = model && *model ? model : "monitor " + std::to_string(i + 1);
    info.x = area.x * scale;
    info.y = area.y * scale;
    info.width = std::uint32_t(std::max(0, area.width * scale));
    info.height = std::uint32_t(std::max(0, area.height * scale));
    info.scaleFactor = scale;
    out.push_back(std::move(info));
  }
  return out;
}

// The outer size is the frame extents when the widget has a GdkWindow, else the inner size. Every
// value is scaled by the window's factor.
std::optional<WindowGeometry> GtkShell::geometry(const std::string& label) const {
  Window* window = find(label);
  if (window == nullptr) return std::nullopt;
  GtkWindow* gtkWindow = GTK_WINDOW(window->widget);
  const int scale = scaleOf(window->widget);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(gtkWindow, &x, &y);
  gtk_window_get_size(gtkWindow, &width, &height);
  WindowGeometry geometry;
  geometry.x = x * scale;
  geometry.y = y * scale;
  geometry.innerWidth = std::uint32_t(std::max(0, width * scale));
  geometry.innerHeight = std::uint32_t(std::max(0, height * scale));
  geometry.outerWidth = geometry.innerWidth;
  geometry.outerHeight = geometry.innerHeight;
  if (GdkWindow* gdkWindow = gtk_widget_get_window(window->widget)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdkWindow, &frame);
    geometry.outerWidth = std::uint32_t(std::max(0, frame.width * scale));
    geometry.outerHeight = std::uint32_t(std::max(0, frame.height * scale));
  }
  geometry.scaleFactor = scale;
  return geometry;
}

void GtkShell::setPosition(const std::string& label, std::int32_t x, std::int32_t y) {
  if (Window* window = find(label)) {
    const int scale = scaleOf(window->widget);
    // Integer division rounds toward zero: x 301 at scale 2 moves to logical 150, which observe
    // reports back as 300.
    gtk_window_move(GTK_WINDOW(window->widget), x / scale, y / scale);
  }
}

void GtkShell::setSize(const std::string& label, std::uint32_t width, std::uint32_t height) {
  if (Window* window = find(label)) {
    const int scale = scaleOf(window->widget);
    // Each dimension is kept at least 1 logical pixel.
    gtk_window_resize(GTK_WINDOW(window->widget), std::max(1, int(width) / scale), std::max(1, int(height) / scale));
  }
}

void GtkShell::setAlwaysOnTop(const std::string& label, bool value) {
  if (Window* window = find(label)) gtk_window_set_keep_above(GTK_WINDOW(window->widget), value ? TRUE : FALSE);
}

void GtkShell::setTitle(const std::string& label, const std::string& title) {
  if (Window* window = find(label)) gtk_window_set_title(GTK_WINDOW(window->widget), title.c_str());
}

void GtkShell::close(const std::string& label) {
  // Like the close button: the state is saved, then the window is destroyed
  // (on the next turn of the loop, after the command has answered).
  if (Window* window = find(label)) gtk_window_close(GTK_WINDOW(window->widget));
}

// Nothing happens when the main window is gone.
void GtkShell::focusMain() { showAndFocus(std::string(kMainLabel)); }

}  // namespace kestrel::shell::app
