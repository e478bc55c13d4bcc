/*
 * Reads and writes settings as strings under keys, with JSON helpers layered on top.
 * MemoryKeyValueStore keeps entries in a map and can make writes fail on purpose.
 * SessionKeyValueStore remembers values its base store refused, so they can still be read this
 * session. writeAll applies a batch and undoes it when a write fails.
 */
#include "kestrel/settings/key_value_store.h"

namespace kestrel::settings {

std::optional<std::string> MemoryKeyValueStore::get(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool MemoryKeyValueStore::set(std::string_view key, std::string_view value) {
  if (failWrites_) return false;
  // With writesLeft_ at 2, two writes succeed, the third fails, and every write after that
  // succeeds, since a negative count is never decremented.
  if (writesLeft_ == 0) {
    writesLeft_ = -1;  // one write fails, later ones succeed again
    return false;
  }
  if (writesLeft_ > 0) --writesLeft_;
  entries_.insert_or_assign(std::string(key), std::string(value));
  return true;
}

void MemoryKeyValueStore::remove(std::string_view key) {
  auto it = entries_.find(key);
  if (it != entries_.end()) entries_.erase(it);
}

std::optional<Json> readJson(const KeyValueStore& store, std::string_view key) {
  auto text = store.get(key);
  // A missing key, an empty string or text that parseJson marks as discarded all read as absent.
  if (!text || text->empty()) return std::nullopt;
  Json value = parseJson(*text);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool writeJson(KeyValueStore& store, std::string_view key, const Json& value) {
  return store.set(key, dumpJson(value));
}

std::optional<std::string> SessionKeyValueStore::get(std::string_view key) const {
  // A refused value wins over the base store's copy until a later successful write or a remove
  // clears it.
  if (auto it = refused_.find(key); it != refused_.end()) return it->second;
  return base_.get(key);
}

bool SessionKeyValueStore::set(std::string_view key, std::string_view value) {
  if (base_.set(key, value)) {
    forget(key);
    return true;
  }
  refused_.insert_or_assign(std::string(key), std::string(value));
  return false;
}

void SessionKeyValueStore::remove(std::string_view key) {
  forget(key);
  base_.remove(key);
}

void SessionKeyValueStore::forget(std::string_view key) {
  if (auto it = refused_.find(key); it != refused_.end()) refused_.erase(it);
}

// An empty value removes the key. On the first refused set, the earlier pairs are restored in
// reverse order, so a key written twice ends up with the value it had before the batch.
bool writeAll(KeyValueStore& store, const std::vector<StoragePair>& pairs) {
  std::vector<std::pair<std::string, std::optional<std::string>>> previous;
  for (const auto& p : pairs) {
    auto before = store.get(p.key);
    bool ok = true;
    if (p.value.empty()) {
      store.remove(p.key);
    } else {
      ok = store.set(p.key, p.value);
    }
    if (!ok) {
      for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
        if (it->second) {
          store.set(it->first, *it->second);
        } else {
          store.remove(it->first);
        }
      }
      return false;
    }
    previous.emplace_back(p.key, std::move(before));
  }
  return true;
}

Json storagePairsToJson(const std::vector<StoragePair>& pairs) {
  Json out = Json::array();
  for (const auto& p : pairs) out.push_back(Json::array({p.key, p.value}));
  return out;
}

}  // namespace kestrel::settings
