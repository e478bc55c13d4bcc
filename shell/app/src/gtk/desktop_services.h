// What the desktop provides to the backup and link commands: the user's
// Documents folder and opening an address in the default browser.
#pragma once

#include <filesystem>
#include <string>

#include "kestrel/shell/outcome.h"

namespace kestrel::shell::app {

// The XDG Documents folder; ~/Documents when the user's folders name none.
Outcome<std::filesystem::path> desktopDocumentsFolder();

// Hands url to the desktop's default handler for its scheme; true when the
// handler was started. Safe to call from a worker thread.
bool openWithDefaultBrowser(const std::string& url);

}  // namespace kestrel::shell::app
