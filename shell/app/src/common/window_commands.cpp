/*
 * Registers each command as a lambda over the backend, captured by reference. window_create and
 * window_show_focus act on a label argument, window_geometry and the set and close commands act on
 * the calling window's own label, and the rest take no label. Failures are returned as
 * CommandResult texts.
 */
#include "window_commands.h"

#include "arguments.h"
#include "kestrel/app_config.h"
#include "permissions.h"

namespace kestrel::shell::app {

void registerWindowCommands(CommandTable& table, WindowBackend& backend) {
  // The values come straight from the build configuration; no arguments are read.
  table.add("app_info", [](const Caller&, const nlohmann::json&) {
    return CommandResult::success({{"name", app_config::kProductName},
                                   {"version", app_config::kVersion},
                                   {"identifier", app_config::kIdentifier}});
  });

  table.add("window_create", [&backend](const Caller&, const nlohmann::json& args) {
    WindowCreateRequest request;
    request.label = stringArg(args, "label", 256);
    // The label is checked before any other argument is read, so a bad label is reported ahead of
    // problems with view, title or size.
    if (auto problem = checkPopOutLabel(request.label)) return CommandResult::failure(*problem);
    request.view = stringArg(args, "view", 1024);
    request.title = stringArg(args, "title", 1024);
    request.width = logicalSizeArg(args, "width");
    request.height = logicalSizeArg(args, "height");
    request.focus = optionalBoolArg(args, "focus", true);
    request.alwaysOnTop = optionalBoolArg(args, "alwaysOnTop", false);
    // A label already in use fails with this text, and the backend is never asked to create it.
    if (backend.hasWindow(request.label)) {
      return CommandResult::failure("a window labelled \"" + request.label + "\" already exists");
    }
    if (const Outcome<void> created = backend.createWindow(request); !created.ok()) {
      // The toolkit's error text is passed on to the page unchanged.
      return CommandResult::failure(created.error());
    }
    return CommandResult::success();
  });

  table.add("window_show_focus", [&backend](const Caller&, const nlohmann::json& args) {
    // Succeeds even when no window has the label; the page gets showAndFocus's false as the value.
    return CommandResult::success(backend.showAndFocus(stringArg(args, "label", 256)));
  });

  table.add("window_monitors", [&backend](const Caller&, const nlohmann::json&) {
    return CommandResult::success(nlohmann::json(backend.monitors()));
  });

  table.add("window_geometry", [&backend](const Caller& caller, const nlohmann::json&) {
    // The caller's own window; it can have closed while the call was on its way, which is reported
    // as a failure.
    const auto geometry = backend.geometry(caller.label);
    if (!geometry) return CommandResult::failure("the window \"" + caller.label + "\" is gone");
    return CommandResult::success(nlohmann::json(*geometry));
  });

  table.add("window_set_position", [&backend](const Caller& caller, const nlohmann::json& args) {
    // Both coordinates are read before the backend is touched, so the window is moved only when
    // both arguments were accepted.
    const std::int32_t x = positionArg(args, "x");
    const std::int32_t y = positionArg(args, "y");
    backend.setPosition(caller.label, x, y);
    return CommandResult::success();
  });

  table.add("window_set_size", [&backend](const Caller& caller, const nlohmann::json& args) {
    const std::uint32_t width = sizeArg(args, "width");
    // As with the position, the window is resized only after both values are read.
    const std::uint32_t height = sizeArg(args, "height");
    backend.setSize(caller.label, width, height);
    return CommandResult::success();
  });

  table.add("window_set_always_on_top", [&backend](const Caller& caller, const nlohmann::json& args) {
    backend.setAlwaysOnTop(caller.label, boolArg(args, "value"));
    return CommandResult::success();
  });

  table.add("window_set_title", [&backend](const Caller& caller, const nlohmann::json& args) {
    backend.setTitle(caller.label, stringArg(args, "title", 1024));
    return CommandResult::success();
  });

  table.add("window_close", [&backend](const Caller& caller, const nlohmann::json&) {
    backend.close(caller.label);
    return CommandResult::success();
  });

  table.add("window_focus_main", [&backend](const Caller&, const nlohmann::json&) {
    backend.focusMain();
    return CommandResult::success();
  });
}

}  // namespace kestrel::shell::app
