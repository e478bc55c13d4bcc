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
  GError* error = nullptr;
  SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  EXPECT_EQ(error, nullptr) << error->message;
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  GList* found = secret_service_search_sync(secrets, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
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
  g_object_unref(secrets);
  return items;
}

std::string defaultCollectionPath() {
  GError* error = nullptr;
  SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  EXPECT_EQ(error, nullptr) << error->message;
  if (secrets == nullptr) return "";
  SecretCollection* collection = secret_collection_for_alias_sync(secrets, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &error);
  EXPECT_EQ(error, nullptr) << error->message;
  const std::string path = collection ? g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)) : "";
  if (collection != nullptr) g_object_unref(collection);
  g_object_unref(secrets);
  return path;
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
