#include "secret_service_store.h"

#include <libsecret/secret.h>

#include <string>
#include <utility>

namespace kestrel::shell::app {
namespace {

const SecretSchema* loginSchema() {
  static const SecretSchema schema = {
      kSecretSchemaName,
      SECRET_SCHEMA_NONE,
      {
          {kServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
          {kAccountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The error is dropped on purpose: its text may come from the keyring and is
// never shown (the commands have their own fixed texts).
bool failed(GError*& error) {
  if (error == nullptr) return false;
  g_clear_error(&error);
  return true;
}

// After a failed operation the next command starts from a fresh connection
// and session (libsecret keeps one shared service object otherwise, which
// would stay tied to a keyring daemon that has gone away).
bool failedOperation(GError*& error) {
  if (!failed(error)) return false;
  secret_service_disconnect();
  return true;
}

// The items of a search, released with the list.
class ItemList {
 public:
  explicit ItemList(GList* items) : items_(items) {}
  ~ItemList() { g_list_free_full(items_, g_object_unref); }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  template <typename Visit>
  void forEach(Visit visit) const {
    for (GList* it = items_; it != nullptr; it = it->next) visit(static_cast<SecretItem*>(it->data));
  }

 private:
  GList* items_;
};

class SecretServiceEntry final : public CredentialEntry {
 public:
  SecretServiceEntry(SecretService* service, CredentialKey key) : service_(service), key_(std::move(key)) {
    attributes_ = g_hash_table_new(g_str_hash, g_str_equal);
    // The table borrows the texts of key_, which live as long as it does.
    g_hash_table_insert(attributes_, const_cast<char*>(kServiceAttribute), key_.service.data());
    g_hash_table_insert(attributes_, const_cast<char*>(kAccountAttribute), key_.account.data());
  }
  ~SecretServiceEntry() override {
    g_hash_table_unref(attributes_);
    g_object_unref(service_);
  }
  SecretServiceEntry(const SecretServiceEntry&) = delete;
  SecretServiceEntry& operator=(const SecretServiceEntry&) = delete;

  // libsecret's lookup and clear pass over items they cannot unlock: a lookup
  // answers "nothing stored" and a clear "nothing removed" while the password
  // stays in a locked collection. So both go through a search that finds
  // locked items too and asks the keyring to unlock them (it may show its
  // unlock prompt and wait for it; without a way to prompt, the unlock is
  // dismissed at once). Items that stay locked fail the operation.
  Outcome<std::optional<SecretText>> read() override {
    GError* error = nullptr;
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    const ItemList items(secret_service_search_sync(service_, loginSchema(), attributes_, flags, nullptr, &error));
    if (failedOperation(error)) return Failure{"the search failed"};
    std::optional<SecretText> found;
    bool unreadable = false;
    items.forEach([&](SecretItem* item) {
      if (found) return;
      SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
      if (value == nullptr) {
        unreadable = true;
        return;
      }
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      found = SecretText(std::string_view(bytes, length));
      // libsecret keeps the value in non-pageable memory and zeroes it when freed.
      secret_value_unref(value);
    });
    if (found) return found;
    if (unreadable) return Failure{"the stored password is locked"};
    return std::optional<SecretText>();
  }

  Outcome<void> write(std::string_view secret) override {
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    // Replaces an item with the same attributes in the collection, if any. A
    // locked collection is unlocked first where the keyring allows, else the
    // store fails.
    const gboolean stored = secret_service_store_sync(service_, loginSchema(), attributes_, SECRET_COLLECTION_DEFAULT,
                                                      key_.label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    if (failedOperation(error) || !stored) return Failure{"the password was not stored"};
    return {};
  }

  Outcome<bool> remove() override {
    GError* error = nullptr;
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    const ItemList items(secret_service_search_sync(service_, loginSchema(), attributes_, flags, nullptr, &error));
    if (failedOperation(error)) return Failure{"the search failed"};
    bool removed = false;
    bool kept = false;
    items.forEach([&](SecretItem* item) {
      if (secret_item_get_locked(item)) {
        kept = true;
      } else if (secret_item_delete_sync(item, nullptr, &error)) {
        removed = true;
      } else {
        failedOperation(error);
        kept = true;
      }
    });
    if (kept) return Failure{"a stored password could not be removed"};
    return removed;
  }

 private:
  SecretService* service_;  // owned reference
  CredentialKey key_;
  GHashTable* attributes_ = nullptr;
};

class SecretServiceStore final : public CredentialStore {
 public:
  Outcome<std::unique_ptr<CredentialEntry>> open(const CredentialKey& key) override {
    GError* error = nullptr;
    // Opening the session is a round trip to the service itself, so an
    // absent service shows here rather than in the first operation.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (failed(error) || service == nullptr) {
      if (service != nullptr) g_object_unref(service);
      return Failure{"no Secret Service"};
    }
    return std::unique_ptr<CredentialEntry>(std::make_unique<SecretServiceEntry>(service, key));
  }
};

}  // namespace

std::shared_ptr<CredentialStore> makeSecretServiceStore() { return std::make_shared<SecretServiceStore>(); }

}  // namespace kestrel::shell::app
