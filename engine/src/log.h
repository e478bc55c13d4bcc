// Minimal logging to standard error. Player input is never passed here.
#pragma once

#include <iostream>
#include <string_view>

namespace kestrel::engine {

class Log {
 public:
  explicit Log(bool enabled = true) : enabled_(enabled) {}
  void info(std::string_view message) const {
    if (enabled_) std::cerr << "kestrel-engine: " << message << std::endl;
  }
  bool enabled() const { return enabled_; }

 private:
  bool enabled_;
};

}  // namespace kestrel::engine
