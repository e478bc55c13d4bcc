/*
 * Answers two desktop questions through GLib and GIO: the user's Documents folder, taken from the
 * XDG user directories with a home-folder fallback, and opening a link with the desktop's default
 * handler for its scheme.
 */
#include "desktop_services.h"

#include <gio/gio.h>
#include <glib.h>

#include <cstdio>

namespace kestrel::shell::app {

Outcome<std::filesystem::path> desktopDocumentsFolder() {
  if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); documents && *documents) {
    return std::filesystem::path(documents);
  }
  const char* home = g_get_home_dir();
  // Fails only when neither the XDG entry nor a home folder is known. The fallback path is not
  // checked for existence.
  if (home == nullptr || *home == '\0') return Failure{"the Documents folder of this user is unknown"};
  return std::filesystem::path(home) / "Documents";
}

bool openWithDefaultBrowser(const std::string& url) {
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  if (error != nullptr) {
    // The reason goes to the log only: the page shows its own message.
    std::fprintf(stderr, "cannot open a web link in the default browser: %s\n", error->message);
    g_error_free(error);
  }
  return launched != FALSE;
}

}  // namespace kestrel::shell::app
