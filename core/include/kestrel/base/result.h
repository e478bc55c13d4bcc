// The one outcome type of the core: a value, or a message for the player.
#pragma once

#include <string>
#include <utility>

namespace kestrel {

template <typename T>
struct [[nodiscard]] Result {
  bool ok = true;
  T value{};          // the result when ok
  std::string error;  // the message when not ok

  static Result success(T v = T{}) { return Result{true, std::move(v), {}}; }
  static Result failure(std::string message) { return Result{false, T{}, std::move(message)}; }
};

}  // namespace kestrel
