// The floating tool windows' geometry rules as intents, so that the views keep a
// window inside the main window exactly as the core fits a stored geometry:
//   toolWindow.fit    {geometry, viewport: {width, height}, min?: {width, height}, shownHeight?}
//   toolWindow.move   {start, dx, dy, viewport, min?, shownHeight?}
//   toolWindow.resize {start, startHeight, dx, dy, viewport, min?}
// each answering the fitted geometry {x, y, width, height?}.
#pragma once

#include <optional>
#include <string>

#include "kestrel/app/intent_result.h"
#include "kestrel/base/json.h"

namespace kestrel::app {

// Carries out a "toolWindow.*" intent; nothing for other operations.
std::optional<IntentResult> toolWindowIntent(const std::string& op, const Json& doc);

// The minimum size an intent asks for ({width, height}), each at least the usual one.
struct ToolWindowMinimum {
  double width;
  double height;
};
ToolWindowMinimum toolWindowMinimum(const Json& doc);

}  // namespace kestrel::app
