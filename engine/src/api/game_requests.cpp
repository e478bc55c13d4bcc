// Request methods of the JSON interface that read the game: the account
// record of the logged-in character and the world exports of the library.
#include "api/api_protocol.h"
#include "accounts/client_settings_store.h"
#include "game/character.h"
#include "game/game.h"
#include "game/session.h"
#include "world/world_export.h"

namespace kestrel::engine::api {
namespace {

using nlohmann::json;

// Account.Data: the character, and the game account it belongs to (no
// `account` or `members` when it has none). Members that are not in the game
// are listed with the class and level saved with them (an Adventurer of
// level 1 when none is).
json accountData(game::Game& game, const game::Character& ch) {
  // Builds one entry of `characters`. A member who is in the game right now shows their live class
  // and level. Otherwise the saved account is loaded, and an empty class or a level of 0 or less
  // falls back to the defaults just as a missing save does. For example, a save with level 0 lists
  // as level 1.
  const auto entry = [&game](const std::string& name) {
    if (const game::Character* member = game.find(name))
      return json{{"name", name}, {"class", member->className}, {"level", member->level}};
    const accounts::LoadResult saved = game.accounts().load(name);
    const bool found = saved.status == accounts::LoadResult::Status::Found;
    return json{{"name", name},
                {"class", found && !saved.account.className.empty() ? saved.account.className : "Adventurer"},
                {"level", found && saved.account.level > 0 ? saved.account.level : 1}};
  };
  json characters = json::array();
  json record{{"name", ch.name},
              {"class", ch.className},
              {"level", ch.level},
              {"experience", ch.experience},
              {"room", ch.room},
              {"builder", game.isBuilder(ch.name)}};
  // With no game account, the list holds only the character itself, and the record gets no
  // `account` or `members` key.
  if (ch.gameAccount.empty()) {
    characters.push_back(entry(ch.name));
  } else {
    // If the game account's record cannot be loaded, the member list shrinks to this character
    // alone. The reply then still names the account, with a one-name `members` list.
    const auto loaded = game.accounts().loadGameAccount(ch.gameAccount);
    const std::vector<std::string> members = loaded.status == accounts::LoadResult::Status::Found
                                                 ? loaded.account.members
                                                 : std::vector<std::string>{ch.name};
    for (const std::string& member : members) characters.push_back(entry(member));
    record["account"] = ch.gameAccount;
    record["members"] = members;
  }
  record["characters"] = characters;
  return record;
}

}  // namespace

// Get and Set share this path. Set first stores the text and then falls through to the same read
// as Get. That way a successful Set answers with the stored settings and their save time, not with
// the text that was sent.
Reply clientSettingsRequest(game::Game& game, game::Session* session, std::string_view method, const json& params) {
  game::Character* ch = session ? session->character() : nullptr;
  if (!ch) return Reply{false, json(), "Log a character in first."};
  if (ch->gameAccount.empty()) {
    return Reply{false, json(), "This character has no account. Use account create or account join in the game first."};
  }
  // The settings store lives in the parent directory of the accounts directory, so it sits beside
  // the account files rather than inside them.
  accounts::ClientSettingsStore store(game.accounts().directory().parent_path());
  if (method == "Account.ClientSettings.Set") {
    const auto text = params.find("settings");
    if (text == params.end() || !text->is_string()) return Reply{false, json(), "The request needs the settings text."};
    // The switch handles every save outcome. Only Saved goes on to the read below.
    switch (store.save(ch->gameAccount, text->get<std::string>(), accounts::ClientSettingsStore::now())) {
      case accounts::ClientSettingsStore::SaveResult::Saved:
        break;
      case accounts::ClientSettingsStore::SaveResult::TooLarge:
        return Reply{false, json(), "The settings exceed the account's 1 MB limit."};
      case accounts::ClientSettingsStore::SaveResult::Failed:
        return Reply{false, json(), "The settings could not be stored. Try again later."};
    }
  }
  json data{{"account", ch->gameAccount}};
  // When nothing is stored yet, the event carries only the account name, with neither `settings`
  // nor `saved`.
  if (const auto stored = store.load(ch->gameAccount)) {
    data["settings"] = stored->settings;
    if (!stored->saved.empty()) data["saved"] = stored->saved;
  }
  const json event{{"package", "Account.ClientSettings"}, {"data", data}};
  return Reply{true, json{{"events", json::array({event})}}, {}};
}

RequestRouter withGameMethods(RequestRouter router) {
  // `method` points at a string literal, so the pointer each lambda captures stays valid for the
  // life of the program.
  for (const char* method : {"Account.ClientSettings.Get", "Account.ClientSettings.Set"}) {
    router.add(method, [method](const json& params, RequestContext& context) {
      // Requests with no game attached are refused before the session is looked at.
      if (!context.game) return Reply{false, json(), "Log a character in first."};
      return clientSettingsRequest(*context.game, context.session, method, params);
    });
  }
  router.add("Account.Get", [](const json&, RequestContext& context) {
    game::Character* ch = context.session ? context.session->character() : nullptr;
    if (!ch || !context.game) return Reply{false, json(), "Log a character in first."};
    const json event{{"package", "Account.Data"}, {"data", accountData(*context.game, *ch)}};
    return Reply{true, json{{"events", json::array({event})}}, {}};
  });
  // The public world export, one file per request, as the exact text whose
  // digest the client keeps.
  router.add("Library.Get", [](const json& params, RequestContext& context) {
    const auto it = params.find("file");
    if (it == params.end() || !it->is_string()) return Reply{false, json(), "The request needs a file name."};
    if (!context.game) return Reply{false, json(), "The library is not available."};
    const std::string file = it->get<std::string>();
    // Reads the export without hidden zones (the `false` argument). The builder export path asks
    // for the hidden ones too. A name not in the exported set, including any path-like name,
    // simply finds nothing.
    const auto exported = world::cachedExportFiles(context.game->world(), false);
    const auto found = exported->files.find(file);
    if (found == exported->files.end()) return Reply{false, json(), "There is no library file \"" + file + "\"."};
    return Reply{true, json{{"file", file}, {"content", found->second}}, {}};
  });
  return router;
}

}  // namespace kestrel::engine::api
