// Keeping passwords out of memory once they are no longer needed: zeroing
// strings before they are released, and a string holder that does it itself.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrel::shell::app {

// Overwrites every byte of the buffer with zeros in a way the compiler may
// not drop as a dead store.
void wipeBytes(void* data, std::size_t size);

// Zeroes the string's bytes, then empties it (its capacity is kept, zeroed).
void wipeText(std::string& text);

// Zeroes every string inside a JSON document (object keys are left alone).
void wipeJsonStrings(nlohmann::json& document);

// A password or other secret text that is zeroed when it is released or
// replaced. It cannot be copied; moving zeroes the source.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : text_(text) {}
  SecretText(SecretText&& other) noexcept : text_(other.text_) { wipeText(other.text_); }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      wipeText(text_);
      text_ = other.text_;
      wipeText(other.text_);
    }
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { wipeText(text_); }

  std::string_view view() const { return text_; }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }

 private:
  std::string text_;
};

}  // namespace kestrel::shell::app
