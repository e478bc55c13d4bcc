// The outcome of one intent of the views: a result, or a message for the player.
#pragma once

#include <string>

#include "kestrel/base/json.h"

namespace kestrel::app {

struct IntentResult {
  bool ok = true;
  Json value;          // the result when ok
  std::string error;   // the message when not ok

  static IntentResult success(Json value = nullptr) { return {true, std::move(value), {}}; }
  static IntentResult failure(std::string message) { return {false, nullptr, std::move(message)}; }
};

}  // namespace kestrel::app
