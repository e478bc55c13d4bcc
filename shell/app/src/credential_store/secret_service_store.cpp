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

  Outcome<std::optional<SecretText>> read() override {
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(service_, loginSchema(), attributes_, nullptr, &error);
    if (failedOperation(error)) {
      if (value != nullptr) secret_value_unref(value);
      return Failure{"the lookup failed"};
    }
    if (value == nullptr) return std::optional<SecretText>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<SecretText> found = SecretText(std::string_view(bytes, length));
    // libsecret keeps the value in non-pageable memory and zeroes it when freed.
    secret_value_unref(value);
    return found;
  }

  Outcome<void> write(std::string_view secret) override {
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    // Replaces an item with the same attributes in the collection, if any.
    const gboolean stored = secret_service_store_sync(service_, loginSchema(), attributes_, SECRET_COLLECTION_DEFAULT,
                                                      key_.label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    if (failedOperation(error) || !stored) return Failure{"the password was not stored"};
    return {};
  }

  Outcome<bool> remove() override {
    GError* error = nullptr;
    // TRUE when items were removed; FALSE without an error when there were none.
    const gboolean removed = secret_service_clear_sync(service_, loginSchema(), attributes_, nullptr, &error);
    if (failedOperation(error)) return Failure{"the removal failed"};
    return removed != FALSE;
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
