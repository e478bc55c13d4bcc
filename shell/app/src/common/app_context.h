// The application context, built once at start before any window exists: the
// identity and main-window configuration, the checked asset table, the content
// security policy and the command permission rule.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "asset_store.h"

namespace kestrel::shell::app {

struct MainWindowConfig {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
};

struct ApplicationContext {
  std::string productName;
  std::string executableName;
  std::string version;
  std::string identifier;
  MainWindowConfig mainWindow;
  AssetStore assets;
  std::string contentSecurityPolicy;
};

// Builds the context over an asset table; throws std::runtime_error with the
// reason when the table or the configuration is unusable.
std::unique_ptr<ApplicationContext> buildApplicationContext(std::span<const AssetEntry> entries,
                                                            std::span<const std::uint8_t> blob);

inline constexpr std::size_t kContextStackSize = 8u << 20;  // 8 MiB

// Runs work on a new thread with the given stack size and waits for it.
// Returns false when the thread could not be created; an exception thrown by
// work is rethrown in the caller.
bool runOnThreadWithStack(std::size_t stackSize, const std::function<void()>& work);

}  // namespace kestrel::shell::app
