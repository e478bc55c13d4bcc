// The libsecret credential store against a real Secret Service. CTest runs
// the SecretServiceStore tests through tests/with-private-keyring.sh (a
// private D-Bus session with its own unlocked gnome-keyring-daemon), and the
// NoSecretService tests where no Secret Service can be reached.
#include "credential_store/secret_service_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrel::shell::app {
namespace {

using nlohmann::json;

class CommandsOnStore : public ::testing::Test {
 protected:
  void SetUp() override { registerCredentialCommands(table, makeSecretServiceStore()); }

  CommandResult call(const std::string& command, const json& args) {
    std::optional<CommandResult> out;
    table.invoke(Caller{"main"}, command, args, [&](CommandResult r) { out = std::move(r); });
    return out.value();
  }
  void set(const std::string& name, const std::string& target, const std::string& password) {
    const CommandResult result = call("credential_set", {{"name", name}, {"target", target}, {"password", password}});
    ASSERT_TRUE(result.ok()) << result.error();
  }
  // The stored password, null when none; a failure is reported as such.
  json get(const std::string& name, const std::string& target) {
    const CommandResult result = call("credential_get", {{"name", name}, {"target", target}});
    EXPECT_TRUE(result.ok()) << result.error();
    return result.value();
  }

  CommandTable table;
};

using SecretServiceStore = CommandsOnStore;
using NoSecretService = CommandsOnStore;

// A connection to the Secret Service of its own, as another program (a
// keyring tool, a screen locker) has: the store's shared one is left alone.
class OtherProgram {
 public:
  explicit OtherProgram(SecretServiceFlags flags = SECRET_SERVICE_NONE) {
    GError* error = nullptr;
    service_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, flags, nullptr, &error);
    EXPECT_EQ(error, nullptr) << error->message;
    g_clear_error(&error);
  }
  ~OtherProgram() {
    if (service_ != nullptr) g_object_unref(service_);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  SecretService* service() const { return service_; }

  // The default collection ("login"); the caller owns the reference.
  SecretCollection* defaultCollection() const {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    EXPECT_EQ(error, nullptr) << error->message;
    g_clear_error(&error);
    return collection;
  }

 private:
  SecretService* service_ = nullptr;
};

// What a keyring tool sees of an entry: every item of the login schema with
// the given attributes.
struct ItemView {
  std::string label;
  std::string schema;
  std::string service;
  std::string account;
  std::string collection;
};

std::vector<ItemView> itemsFor(const std::string& service, const std::string& account) {
  const OtherProgram tool(SECRET_SERVICE_LOAD_COLLECTIONS);
  GError* error = nullptr;
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  GList* found = secret_service_search_sync(tool.service(), nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  EXPECT_EQ(error, nullptr) << error->message;
  std::vector<ItemView> items;
  for (GList* it = found; it != nullptr; it = it->next) {
    auto* item = static_cast<SecretItem*>(it->data);
    ItemView view;
    gchar* label = secret_item_get_label(item);
    view.label = label ? label : "";
    g_free(label);
    GHashTable* attrs = secret_item_get_attributes(item);
    const auto text = [attrs](const char* key) {
      const auto* value = static_cast<const char*>(g_hash_table_lookup(attrs, key));
      return std::string(value ? value : "");
    };
    view.schema = text("xdg:schema");
    view.service = text("service");
    view.account = text("account");
    g_hash_table_unref(attrs);
    view.collection = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    view.collection.erase(view.collection.rfind('/'));
    items.push_back(view);
  }
  g_list_free_full(found, g_object_unref);
  g_hash_table_unref(attributes);
  return items;
}

std::string defaultCollectionPath() {
  const OtherProgram tool;
  SecretCollection* collection = tool.defaultCollection();
  const std::string path = collection ? g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)) : "";
  if (collection != nullptr) g_object_unref(collection);
  return path;
}

// Locks the default collection, as a screen locker or the user's keyring tool
// does. Unlocking it then needs the keyring's unlock prompt, which cannot be
// shown here (no display, and nothing on the private bus to show it), so the
// keyring dismisses it at once.
void lockDefaultCollection() {
  const OtherProgram tool;
  SecretCollection* collection = tool.defaultCollection();
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  GError* error = nullptr;
  const gint locked = secret_service_lock_sync(tool.service(), objects, nullptr, nullptr, &error);
  g_list_free_full(objects, g_object_unref);
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_EQ(locked, 1);
}

// Unlocks the default collection with the password with-private-keyring.sh
// gave it, through gnome-keyring's own interface for that (no prompt).
void unlockDefaultCollection() {
  const OtherProgram tool;
  GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(tool.service()));
  GError* error = nullptr;
  GVariant* opened = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
      g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &error);
  ASSERT_EQ(error, nullptr) << error->message;
  const gchar* session = nullptr;
  g_variant_get(opened, "(v&o)", nullptr, &session);
  const std::string password = "kestrel-test-keyring";
  GVariant* secret = g_variant_new(
      "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
  const std::string collection = defaultCollectionPath();
  GVariant* unlocked = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
      "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
      g_variant_new("(o@(oayays))", collection.c_str(), secret), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  g_variant_unref(opened);
  ASSERT_EQ(error, nullptr) << error->message;
  g_variant_unref(unlocked);
}

bool defaultCollectionLocked() {
  const OtherProgram tool;
  GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(tool.service()));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", defaultCollectionPath().c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  EXPECT_EQ(error, nullptr) << error->message;
  if (answer == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  const bool locked = g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(answer);
  return locked;
}

TEST_F(SecretServiceStore, SavesReadsReplacesAndRemovesPerTargetAndLowerCaseName) {
  EXPECT_TRUE(get("Bob", "telnet").is_null());

  set("bob", "telnet", "first password");
  set("Bob", "direct", "live password");
  EXPECT_EQ(get("BOB", "telnet"), "first password");
  EXPECT_EQ(get("bOb", "direct"), "live password");
  EXPECT_TRUE(get("Bob", "development").is_null());

  set("BOB", "telnet", "second password");
  EXPECT_EQ(get("bob", "telnet"), "second password");

  for (int i = 0; i < 2; ++i) {
    const CommandResult removed = call("credential_delete", {{"name", "Bob"}, {"target", "telnet"}});
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_TRUE(removed.value().is_null());
  }
  EXPECT_TRUE(get("Bob", "telnet").is_null());
  EXPECT_EQ(get("Bob", "direct"), "live password");
}

TEST_F(SecretServiceStore, KeepsEveryPasswordExactly) {
  const std::string passwords[] = {
      " ",
      "  spaces around  ",
      "tab\tand \"quotes\" and \\backslash",
      "p\u00e4ssw\u00f6rd \u2603 \U0001F985",
      std::string("nul\0inside", 10),
      std::string(2000, 'x'),
  };
  for (const std::string& password : passwords) {
    set("Wren", "development", password);
    EXPECT_EQ(get("wren", "development"), password) << json(password).dump();
  }
}

TEST_F(SecretServiceStore, OneLabelledItemOfTheLoginSchemaInTheDefaultCollection) {
  set("Wren", "telnet", "first");
  set("WREN", "telnet", "second");
  const std::vector<ItemView> items = itemsFor("com.kestrelmoor.newclient.login.telnet", "wren");
  ASSERT_EQ(items.size(), 1u) << "a second save replaces the item";
  EXPECT_EQ(items[0].label, "Kestrel Moor: wren (telnet)");
  EXPECT_EQ(items[0].schema, kSecretSchemaName);
  EXPECT_EQ(items[0].service, "com.kestrelmoor.newclient.login.telnet");
  EXPECT_EQ(items[0].account, "wren");
  EXPECT_EQ(items[0].collection, defaultCollectionPath());

  ASSERT_TRUE(call("credential_delete", {{"name", "wren"}, {"target", "telnet"}}).ok());
  EXPECT_TRUE(itemsFor("com.kestrelmoor.newclient.login.telnet", "wren").empty());
}

// A locked keyring that stays locked: libsecret's own lookup and clear pass
// over locked items, so a password that is there must not read as "none
// stored", and forgetting it must not report success while it stays.
TEST_F(SecretServiceStore, ALockedKeyringThatStaysLockedFailsEveryCommandOnAStoredPassword) {
  set("Bob", "telnet", "kept password");
  struct UnlockedAtTheEnd {
    ~UnlockedAtTheEnd() {
      if (defaultCollectionLocked()) unlockDefaultCollection();
    }
  } unlockedAtTheEnd;
  lockDefaultCollection();
  ASSERT_TRUE(defaultCollectionLocked());
  const json bob{{"name", "Bob"}, {"target", "telnet"}};
  const struct {
    const char* command;
    json args;
    std::optional<std::string_view> error;  // none: succeeds with null
  } cases[] = {
      {"credential_delete", bob, kRemoveFailedText},
      {"credential_get", bob, kReadFailedText},
      {"credential_set", {{"name", "Bob"}, {"target", "telnet"}, {"password", "replacement"}}, kSaveFailedText},
      // Where nothing is stored there is nothing to unlock.
      {"credential_get", {{"name", "Wren"}, {"target", "telnet"}}, std::nullopt},
      {"credential_delete", {{"name", "Wren"}, {"target", "telnet"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const CommandResult result = call(c.command, c.args);
    EXPECT_EQ(result.ok(), !c.error) << c.command << " " << c.args.dump();
    if (c.error && !result.ok()) {
      EXPECT_EQ(result.error(), *c.error) << c.command;
    } else if (!c.error && result.ok()) {
      EXPECT_TRUE(result.value().is_null()) << c.command;
    }
  }
  EXPECT_TRUE(defaultCollectionLocked());

  unlockDefaultCollection();
  ASSERT_FALSE(defaultCollectionLocked());
  EXPECT_EQ(get("Bob", "telnet"), "kept password");
  EXPECT_EQ(itemsFor("com.kestrelmoor.newclient.login.telnet", "bob").size(), 1u);
  ASSERT_TRUE(call("credential_delete", bob).ok());
  EXPECT_TRUE(itemsFor("com.kestrelmoor.newclient.login.telnet", "bob").empty());
}

TEST_F(NoSecretService, EveryCommandReportsTheStoreUnavailableAfterItsChecks) {
  const struct {
    const char* command;
    json args;
    std::string_view error;
  } cases[] = {
      {"credential_get", {{"name", "Bob"}, {"target", "telnet"}}, kStoreUnavailableText},
      {"credential_set", {{"name", "Bob"}, {"target", "telnet"}, {"password", "pw"}}, kStoreUnavailableText},
      {"credential_delete", {{"name", "Bob"}, {"target", "telnet"}}, kStoreUnavailableText},
      {"credential_get", {{"name", "B"}, {"target", "telnet"}}, kInvalidCharacterNameText},
      {"credential_delete", {{"name", "Bob"}, {"target", "Telnet"}}, kInvalidGameTargetText},
      {"credential_set", {{"name", "B"}, {"target", "telnet"}, {"password", ""}}, kInvalidPasswordText},
  };
  for (const auto& c : cases) {
    const CommandResult result = call(c.command, c.args);
    ASSERT_FALSE(result.ok()) << c.command;
    EXPECT_EQ(result.error(), c.error) << c.command;
  }
}

}  // namespace
}  // namespace kestrel::shell::app
