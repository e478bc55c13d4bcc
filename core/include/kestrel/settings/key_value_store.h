// The storage seam of the client settings: a small key-value interface over the web
// view's persistent storage. Keys are the bare names ("prefs.v1"); the page's storage
// script puts the "kestrel-moor-new-client:" prefix in front of them, so an adapter over
// the host passes keys through unchanged. Values are JSON texts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"

namespace kestrel::settings {

// The prefix under which every key of this client lives in the shared storage. Only
// change notifications from other windows report keys with it (see changes.h).
inline constexpr std::string_view kStoragePrefix = "kestrel-moor-new-client:";

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // The stored text, or nullopt when the key is absent (or the storage cannot be read).
  virtual std::optional<std::string> get(std::string_view key) const = 0;
  // False when the storage refused the write (quota, storage disabled).
  virtual bool set(std::string_view key, std::string_view value) = 0;
  virtual void remove(std::string_view key) = 0;
};

// In-memory store for tests and for a page without persistent storage.
class MemoryKeyValueStore final : public KeyValueStore {
 public:
  std::optional<std::string> get(std::string_view key) const override;
  bool set(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;

  // When set, every write fails (and changes nothing).
  void setFailWrites(bool fail) { failWrites_ = fail; }
  // When set, the write after `n` more successful writes fails (once).
  void failWritesAfter(int n) { writesLeft_ = n; }
  const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }

 private:
  std::map<std::string, std::string, std::less<>> entries_;
  bool failWrites_ = false;
  int writesLeft_ = -1;
};

// A store whose refused writes still hold for as long as it lives: the value the
// storage would not take is read back from memory until a later write of the key
// succeeds or forget() drops it. A setting the player changes lasts for the session
// even when the page's storage is full or switched off.
class SessionKeyValueStore final : public KeyValueStore {
 public:
  explicit SessionKeyValueStore(KeyValueStore& base) : base_(base) {}
  std::optional<std::string> get(std::string_view key) const override;
  // Still false when the storage refused the write, although the value now holds.
  bool set(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;
  // Drops the remembered value of a key (another window stored one of its own).
  void forget(std::string_view key);

 private:
  KeyValueStore& base_;
  std::map<std::string, std::string, std::less<>> refused_;
};

// Reads a key as JSON: nullopt when it is absent, empty or not valid JSON.
std::optional<Json> readJson(const KeyValueStore& store, std::string_view key);
// Writes a value as JSON text; false when the storage refused it.
bool writeJson(KeyValueStore& store, std::string_view key, const Json& value);

// One write of a restore: `value` is the JSON text to store, or empty to remove the key.
struct StoragePair {
  std::string key;
  std::string value;
  bool operator==(const StoragePair&) const = default;
};

// Writes all pairs, or none: when a write fails the keys already written get their
// previous values back and the result is false.
bool writeAll(KeyValueStore& store, const std::vector<StoragePair>& pairs);

// [[key, value], ...] for the wasm boundary.
Json storagePairsToJson(const std::vector<StoragePair>& pairs);

}  // namespace kestrel::settings
