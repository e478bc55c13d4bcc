// The outcome of one intent of the views: a result, or a message for the player.
#pragma once

#include "kestrel/base/json.h"
#include "kestrel/base/result.h"

namespace kestrel::app {

using IntentResult = Result<Json>;

}  // namespace kestrel::app
