// The seam between the window operations and a desktop toolkit. The GTK
// program implements it (src/gtk/); another platform's backend implements the
// same interface, and the tests use a fake.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kestrel/shell/outcome.h"
#include "window_types.h"

namespace kestrel::shell::app {

struct WindowCreateRequest {
  std::string label;  // already checked: "pop-…", not in use
  std::string view;   // loaded as "index.html#" + view
  std::string title;
  double width = 0;   // inner size, logical pixels
  double height = 0;
  bool focus = true;
  bool alwaysOnTop = false;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  virtual bool hasWindow(const std::string& label) const = 0;
  // Opens the window; fails with an error text when the toolkit failed.
  virtual Outcome<void> createWindow(const WindowCreateRequest& request) = 0;
  // Unminimizes, shows and focuses the window; false when no such window.
  virtual bool showAndFocus(const std::string& label) = 0;
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual std::optional<WindowGeometry> geometry(const std::string& label) const = 0;
  // Positions and sizes are physical pixels.
  virtual void setPosition(const std::string& label, std::int32_t x, std::int32_t y) = 0;
  virtual void setSize(const std::string& label, std::uint32_t width, std::uint32_t height) = 0;
  virtual void setAlwaysOnTop(const std::string& label, bool value) = 0;
  virtual void setTitle(const std::string& label, const std::string& title) = 0;
  virtual void close(const std::string& label) = 0;
  virtual void focusMain() = 0;
};

}  // namespace kestrel::shell::app
