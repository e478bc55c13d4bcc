// The one outcome type of the shell: either a value or a plain error text.
//
//   Outcome<nlohmann::json>  a command's answer, or the text its promise rejects with
//   Outcome<SecretText>      a password read from the credential store
//   Outcome<void>            an operation with nothing to give back but its success
//
// Error texts are shown to people as they are, so they never carry anything
// secret. Reading value() of a failure, or error() of a success, is a bug: it
// throws std::bad_variant_access (std::logic_error for Outcome<void>).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrel::shell {

// The failure side of any Outcome, so a function may write
// `return Failure{"text"};` whatever its value type is.
struct Failure {
  std::string text;
};

template <typename T>
class [[nodiscard]] Outcome {
  static_assert(!std::is_same_v<std::decay_t<T>, Failure>, "an Outcome's value cannot be a Failure");

 public:
  // A success holding value.
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure.text)) {}  // NOLINT

  // success() alone holds a default value (null for JSON).
  static Outcome success(T value = T{}) { return Outcome(std::move(value)); }
  static Outcome failure(std::string text) { return Outcome(Failure{std::move(text)}); }

  bool ok() const noexcept { return state_.index() == 0; }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }

  const std::string& error() const { return std::get<1>(state_); }

 private:
  // Index 0 the value, index 1 the error text (by index, so that T may itself
  // be std::string).
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Outcome<void> {
 public:
  Outcome() = default;
  Outcome(Failure failure) : error_(std::move(failure.text)) {}  // NOLINT(google-explicit-constructor)

  static Outcome success() { return Outcome(); }
  static Outcome failure(std::string text) { return Outcome(Failure{std::move(text)}); }

  bool ok() const noexcept { return !error_.has_value(); }

  const std::string& error() const {
    if (!error_) throw std::logic_error("error() of a successful outcome");
    return *error_;
  }

 private:
  std::optional<std::string> error_;
};

}  // namespace kestrel::shell
