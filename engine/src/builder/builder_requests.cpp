/*
 * Answers the builder methods of the JSON interface. addTo routes every "Builder." name to handle,
 * which checks the login and builder status and then calls a member function from the static
 * table. Shared state lives in store_, a revisioned record store: the access record (grants and
 * owners), the world map layout and one zoneinfo record per zone. Every put passes the revision it
 * expects. applyWorldMap rebuilds each zone's map information from baseInfo_, the zoneinfo records
 * and the layout, and it must run again after any of them changes. publishBuilders must run after
 * access changes. Short-lived export passes let builders download export files over plain HTTP
 * through privateFile.
 */
#include "builder/builder_requests.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "game/character.h"
#include "game/game.h"
#include "game/session.h"
#include "text/text_util.h"
#include "world/world.h"
#include "world/world_export.h"

namespace kestrel::engine::builder {
namespace {

using nlohmann::json;
using api::Reply;

// The access and world map records are each read and written only under vnum 0, unlike zoneinfo
// records, which are keyed by zone number.
const RecordKey kAccessKey{"access", 0};
const RecordKey kWorldMapKey{"worldmap", 0};
constexpr const char* kUnsupported = "The engine does not support this builder feature.";

json package(std::string_view name, json data) { return json{{"package", name}, {"data", std::move(data)}}; }

// events, one and result all report transport success, so a Builder.Result with ok false still
// arrives as a normal event. Only refuse fails the request itself.
Reply events(json list) { return Reply{true, json{{"events", std::move(list)}}, {}}; }
Reply one(std::string_view name, json data) { return events(json::array({package(name, std::move(data))})); }
Reply result(bool ok, std::string message) { return one("Builder.Result", {{"ok", ok}, {"message", std::move(message)}}); }
Reply refuse(std::string message) { return Reply{false, json(), std::move(message)}; }

// Each char goes through unsigned char because passing a negative char value to tolower is
// undefined.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "wren" -> "Wren"; empty unless 1 to 19 ASCII letters.
std::string playerName(const json& value) {
  if (!value.is_string()) return {};
  const std::string s = value.get<std::string>();
  // A name must be 1 to 19 characters long and made only of ASCII letters. Digits, spaces and
  // apostrophes all give the empty result.
  if (s.empty() || s.size() > 19) return {};
  for (char c : s)
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
  // Lowercases the whole name, then raises the first letter, so "wREN" becomes "Wren".
  std::string out = lower(s);
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// A zone number 0..999 given as a number or as digits.
std::optional<int> zoneNumber(const json& value) {
  // Starts at -1, so a value that is neither an integer nor a string falls out at the range check.
  long long n = -1;
  if (value.is_number_integer()) n = value.get<long long>();
  else if (value.is_string()) {
    const std::string s = value.get<std::string>();
    // At most three plain digits are allowed, so "007" reads as 7, while "-5", "1e2" and "" are
    // rejected. This also keeps stoll below from ever seeing a string it cannot convert.
    if (s.empty() || s.size() > 3 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    n = std::stoll(s);
  }
  if (n < 0 || n > 999) return std::nullopt;
  return static_cast<int>(n);
}

// scopeText(-1) gives "all zones"; scopeText(12) gives "zone 12".
std::string scopeText(int scope) { return scope < 0 ? "all zones" : "zone " + std::to_string(scope); }

// Writes each byte as two lowercase hex digits, high nibble first. A byte of 0xA7 becomes "a7",
// and 16 bytes become 32 characters.
std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::int64_t epochSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Rejects non-numbers, NaN and infinities as well as any magnitude above the limit.
bool finiteWithin(const json& v, double limit) {
  return v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) <= limit;
}

// Rendered once per world data revision and shared with the Library.
ExportView renderExport(const world::World& world, bool includeHidden) {
  std::shared_ptr<const world::ExportFiles> rendered = world::cachedExportFiles(world, includeHidden);
  // The aliasing shared_ptr points at the `files` map but owns the whole rendered export. The map
  // therefore stays alive while a view is held, even if the cache has moved on to a newer
  // revision.
  return ExportView{rendered->built, std::shared_ptr<const std::map<std::string, std::string>>(rendered, &rendered->files)};
}

}  // namespace

// A valid name is one or more of a–z, 0–9, _ or -, followed by ".json", at most 128 characters in
// all. "zone_12.json" passes. "Zone.json", ".json" and "a/b.json" fail, so no path separator can
// reach the file lookup.
bool validExportName(std::string_view name) {
  constexpr std::string_view kSuffix = ".json";
  if (name.size() <= kSuffix.size() || name.size() > 128 || name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  for (char c : name.substr(0, name.size() - kSuffix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

// originAllowed compares whole strings, so the scheme, host and port must all match exactly.
std::vector<std::string> defaultAllowedOrigins() {
  return {"kestrel://localhost",   "http://127.0.0.1:5173", "http://localhost:5173",
          "http://127.0.0.1:4173", "http://localhost:4173"};
}

BuilderDesk::BuilderDesk(game::Game& game, const std::filesystem::path& dataDir, const Log& log,
                         std::vector<std::string> builders, std::vector<std::string> allowedOrigins)
    : game_(game), log_(log), store_(dataDir, log), allowedOrigins_(std::move(allowedOrigins)), now_(Clock::now) {
  if (sodium_init() < 0) log_.info("builder: libsodium could not be initialised");
  for (const std::string& name : builders) {
    // Configured builder names are trimmed and lowercased, and blank entries are dropped.
    const std::string trimmed = lower(text::trim(name));
    if (!trimmed.empty()) builders_.insert(trimmed);
  }
  // privateFile and codexFile always call this with true, so builders see hidden zones in their
  // export files.
  exports_ = [this](bool includeHidden) { return renderExport(game_.world(), includeHidden); };
  for (const auto& [number, zone] : game_.world().zones()) baseInfo_[number] = zone.info;
  publishBuilders();
  applyWorldMap();
}

// Built once on first use. The std::less<> comparator lets handle look up a string_view name
// without copying it.
const std::map<std::string, BuilderDesk::Handler, std::less<>>& BuilderDesk::table() {
  static const std::map<std::string, Handler, std::less<>> handlers = {
      {"Builder.Zones", &BuilderDesk::zones},
      {"Builder.ZoneOverview", &BuilderDesk::zoneOverview},
      {"Builder.Codex.Pass", &BuilderDesk::codexPass},
      {"Builder.Codex.File", &BuilderDesk::codexFile},
      {"Builder.Travel", &BuilderDesk::travel},
      {"Builder.Access.List", &BuilderDesk::accessList},
      {"Builder.Access.Grant", &BuilderDesk::accessGrant},
      {"Builder.Access.Revoke", &BuilderDesk::accessRevoke},
      {"Builder.Access.Owner", &BuilderDesk::accessOwner},
      {"Builder.WorldMap.Get", &BuilderDesk::worldMapGet},
      {"Builder.WorldMap.Set", &BuilderDesk::worldMapSet},
      {"Builder.Zone.Map", &BuilderDesk::zoneMap},
      {"Builder.Zone.Map.Set", &BuilderDesk::zoneMapSet},
      {"Builder.Validate", &BuilderDesk::validate},
      {"Builder.Batch", &BuilderDesk::batch},
      {"Builder.History", &BuilderDesk::history},
      {"Builder.Revert", &BuilderDesk::revert},
  };
  return handlers;
}

void BuilderDesk::addTo(api::RequestRouter& router) {
  for (const auto& [name, handler] : table()) {
    // The init-capture copies the table key into each lambda, so the lambda keeps the method name
    // it was registered under.
    router.add(name, [this, name = name](const json& params, api::RequestContext& context) {
      return handle(name, params, context.session ? context.session->character() : nullptr);
    });
  }
  // Any other "Builder." name reaches handle with an empty method. It then passes the login and
  // builder checks and is answered with kUnsupported.
  router.addPrefix("Builder.", [this](const json& params, api::RequestContext& context) {
    return handle("", params, context.session ? context.session->character() : nullptr);
  });
}

// The checks run in order: logged in, then builder, then known method. A non-builder therefore
// gets the builder refusal even for an unsupported name.
Reply BuilderDesk::handle(std::string_view method, const json& params, game::Character* ch) {
  if (!ch) return refuse("Log a character in first.");
  if (!game_.isBuilder(ch->name)) return refuse("Only builders can use the builder tools.");
  const auto it = table().find(method);
  if (it == table().end()) return refuse(kUnsupported);
  return (this->*(it->second))(params, *ch);
}

// Configured builders, and anyone with a grant of scope -1, get every zone. Everyone else gets the
// union of granted and owned zones that still exist, in ascending order because of the std::set.
// Names match regardless of case. A grant or owner entry with no number is read as -2, which is
// not the every-zone value.
std::vector<int> BuilderDesk::editableZones(std::string_view name) const {
  const std::string key = lower(name);
  std::vector<int> all;
  for (const auto& [number, zone] : game_.world().zones()) all.push_back(number);
  if (builders_.count(key)) return all;
  std::set<int> zones;
  if (const Record* r = store_.find(kAccessKey)) {
    for (const json& g : r->data.value("grants", json::array())) {
      if (lower(g.value("name", "")) != key) continue;
      const int scope = g.value("scope", -2);
      if (scope == -1) return all;
      zones.insert(scope);
    }
    for (const json& o : r->data.value("owners", json::array()))
      if (lower(o.value("name", "")) == key) zones.insert(o.value("zone", -2));
  }
  std::vector<int> out;
  for (int z : zones)
    if (zoneExists(z)) out.push_back(z);
  return out;
}

bool BuilderDesk::zoneExists(int zone) const { return game_.world().zone(zone) != nullptr; }

void BuilderDesk::publishBuilders() {
  // The configured names, which are lowercased, plus every grant and owner name as stored. A name
  // can appear more than once. Because the list is rebuilt whole, a revoked name drops out on the
  // next call.
  std::vector<std::string> names(builders_.begin(), builders_.end());
  if (const Record* r = store_.find(kAccessKey)) {
    for (const json& g : r->data.value("grants", json::array())) names.push_back(g.value("name", ""));
    for (const json& o : r->data.value("owners", json::array())) names.push_back(o.value("name", ""));
  }
  game_.setBuilders(names);
}

// ---- zones ----

Reply BuilderDesk::zones(const json&, game::Character& ch) {
  static const json kDirs = {"north", "east", "south", "west", "up", "down", "northeast", "southeast", "southwest",
                             "northwest"};
  static const json kApply = {"NONE",    "STR",     "DEX",     "INT",  "WIS",  "CON",     "CHA",     "CLASS",
                              "LEVEL",   "AGE",     "WEIGHT",  "HEIGHT", "MANA", "HIT",   "MOVE",    "GOLD",
                              "EXP",     "AC",      "HITROLL", "DAMROLL", "SAVING_PARA", "SAVING_ROD",
                              "SAVING_PETRI", "SAVING_BREATH", "SAVING_SPELL"};
  static const json kItemTypes = {"UNDEFINED", "LIGHT",  "SCROLL",  "WAND",     "STAFF", "WEAPON", "FIRE WEAPON",
                                  "MISSILE",   "TREASURE", "ARMOR", "POTION",   "WORN",  "OTHER",  "TRASH",
                                  "TRAP",      "CONTAINER", "NOTE", "LIQ CONTAINER", "KEY", "FOOD", "MONEY",
                                  "PEN",       "BOAT",   "FOUNTAIN"};
  static const json kRoomFlags = {"DARK",    "DEATH",   "NOMOB",   "INDOORS", "PEACEFUL", "SOUNDPROOF",
                                  "NOTRACK", "NOMAGIC", "TUNNEL",  "PRIVATE", "GODROOM",  "HOUSE"};
  // The reply carries two packages: the editable zones with the character's current room, and the
  // fixed lists with the zone_map flag.
  json zones = json::array();
  for (int z : editableZones(ch.name)) zones.push_back(z);
  json list = json::array();
  list.push_back(package("Builder.Zones", {{"zones", zones}, {"here", ch.room}}));
  list.push_back(package("Builder.Meta", {{"dirs", kDirs},
                                          {"apply", kApply},
                                          {"item_types", kItemTypes},
                                          {"room_flags", kRoomFlags},
                                          {"zone_map", true}}));
  return events(std::move(list));
}

Reply BuilderDesk::zoneOverview(const json& params, game::Character& ch) {
  const auto page = params.find("page");
  if (page != params.end() && (!page->is_number_integer() || page->get<long long>() < 0))
    return result(false, "The page must be a whole number from 0.");
  // Page n starts at row n × kZoneRowsPerPage of the editable zones. A missing page means page 0.
  const std::size_t first = page == params.end() ? 0 : page->get<std::size_t>() * kZoneRowsPerPage;
  const std::vector<int> zones = editableZones(ch.name);
  json rows = json::array();
  for (std::size_t i = first; i < zones.size() && i < first + kZoneRowsPerPage; ++i) {
    // Every number from editableZones is an existing zone, so the pointer is not checked.
    const world::Zone& zone = *game_.world().zone(zones[i]);
    const json& info = zone.info;
    json forge = nullptr;
    if (info.is_object() && info.contains("forge") && info["forge"].is_object()) {
      const json& f = info["forge"];
      // A forge line is shown only when theme and cap are strings and chance is a number. The
      // chance is sent ×10 and rounded half away from zero, so 0.35 becomes 4.
      if (f.value("theme", json()).is_string() && f.value("chance", json()).is_number() &&
          f.value("cap", json()).is_string())
        forge = {{"theme", f["theme"]}, {"chance", std::lround(f["chance"].get<double>() * 10)}, {"cap", f["cap"]}};
    }
    // Defaults used when the zone's info lacks a key: lifespan 30, mode 2, autoexits true.
    const auto setting = [&info](const char* key, json fallback) {
      return info.is_object() && info.contains(key) ? info[key] : fallback;
    };
    rows.push_back({{"vnum", zone.number},
                    {"name", zone.name},
                    {"low", zone.low},
                    {"high", zone.high},
                    {"lifespan", setting("lifespan", 30)},
                    {"mode", setting("mode", 2)},
                    {"autoexits", setting("autoexits", true)},
                    {"codexhidden", zone.codexHidden},
                    {"forge", forge}});
  }
  // `more` is true while editable zones remain past the end of this page.
  return one("Builder.ZoneOverview", {{"rows", rows}, {"more", first + kZoneRowsPerPage < zones.size()}});
}

// ---- export passes and pieces ----

Reply BuilderDesk::codexPass(const json&, game::Character& ch) {
  const Clock::time_point now = now_();
  // Expired passes are pruned first. If 1000 are still live, the oldest (passes are appended in
  // time order) is dropped, so the list never goes beyond 1000.
  std::erase_if(passes_, [now](const Pass& p) { return p.expires <= now; });
  if (passes_.size() >= 1000) passes_.erase(passes_.begin());
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // 16 random bytes make a 32-character hex pass. It is bound to the lowercased builder name and
  // lives kPassSeconds. Using it does not remove it, so it stays valid until it expires.
  Pass pass{hexOf(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)), lower(ch.name),
            now + std::chrono::seconds(kPassSeconds)};
  const json data{{"pass", pass.value}, {"seconds", kPassSeconds}};
  passes_.push_back(std::move(pass));
  return one("Builder.Codex.Pass", data);
}

std::optional<std::string> BuilderDesk::privateFile(std::string_view pass, std::string_view file) {
  // Every stored pass is exactly 32 hex characters, and sodium_memcmp reads 32 bytes from the
  // given text. This length check guarantees those bytes exist.
  if (pass.size() != 32) return std::nullopt;
  const Clock::time_point now = now_();
  const Pass* found = nullptr;
  // Every stored pass is compared in full so the time taken does not depend on
  // how much of a guess was right.
  for (const Pass& p : passes_)
    if (sodium_memcmp(p.value.data(), pass.data(), 32) == 0) found = &p;
  // The owner's builder status is checked again at download time, so revoking access also cuts off
  // that builder's open passes.
  if (!found || found->expires <= now || !game_.isBuilder(found->name)) return std::nullopt;
  if (!validExportName(file)) return std::nullopt;
  const ExportView view = exports_(true);
  const auto it = view.files->find(std::string(file));
  if (it == view.files->end()) return std::nullopt;
  return it->second;
}

bool BuilderDesk::originAllowed(std::string_view origin) const {
  return std::find(allowedOrigins_.begin(), allowedOrigins_.end(), origin) != allowedOrigins_.end();
}

Reply BuilderDesk::codexFile(const json& params, game::Character&) {
  const auto name = params.find("name");
  // The same name rule as the HTTP path applies, so a name with a path or an uppercase letter is
  // refused before any lookup.
  if (name == params.end() || !name->is_string() || !validExportName(name->get<std::string>()))
    return result(false, "That is not an export file name.");
  const auto offsetIt = params.find("offset");
  long long offset = 0;
  if (offsetIt != params.end()) {
    if (!offsetIt->is_number_integer()) return result(false, "The offset must be a whole number.");
    offset = offsetIt->get<long long>();
  }
  const ExportView view = exports_(true);
  const auto file = view.files->find(name->get<std::string>());
  if (file == view.files->end()) return result(false, "There is no export file \"" + name->get<std::string>() + "\".");
  const std::string& text = file->second;
  if (text.size() > kMaxPieceFileBytes) return result(false, "That export file is too large to send in pieces.");
  // The offset must be the start of a piece. With piece size P and a file of 2.5 P, valid offsets
  // are 0, P and 2P, and 3P is refused. An empty file accepts only offset 0, which returns an
  // empty piece with more false.
  if (offset < 0 || offset % static_cast<long long>(kPieceBytes) != 0 ||
      static_cast<std::size_t>(offset) > text.size() || (offset > 0 && static_cast<std::size_t>(offset) == text.size()))
    return result(false, "That offset is not the start of a piece of the file.");
  const std::string_view piece = std::string_view(text).substr(static_cast<std::size_t>(offset), kPieceBytes);
  const bool more = static_cast<std::size_t>(offset) + piece.size() < text.size();
  // The piece is sent as hex, twice its byte size. `stamp` is the export's build value as text,
  // which lets the client tell whether pieces came from different builds.
  return one("Builder.Codex.File", {{"name", name->get<std::string>()},
                                    {"offset", offset},
                                    {"hex", hexOf(piece)},
                                    {"stamp", std::to_string(view.built)},
                                    {"size", text.size()},
                                    {"more", more}});
}

// ---- travel ----

Reply BuilderDesk::travel(const json& params, game::Character& ch) {
  // Requires level kTravelLevel, and the character must not be fighting.
  if (ch.level < kTravelLevel) return result(false, "Builder travel is for level 31 and higher.");
  const std::string kind = params.value("kind", "");
  const auto vnumIt = params.find("vnum");
  if ((kind != "room" && kind != "mob") || vnumIt == params.end() || !vnumIt->is_number_integer())
    return result(false, "Name a room or a creature by its number to travel to.");
  const int vnum = vnumIt->get<int>();
  if (ch.fighting) return result(false, "You cannot travel while fighting.");
  int target = 0;
  if (kind == "room") {
    if (!game_.world().room(vnum)) return result(false, "There is no room #" + std::to_string(vnum) + ".");
    target = vnum;
  } else {
    int zone = -1;
    if (const auto z = params.find("zone"); z != params.end() && z->is_number_integer()) zone = z->get<int>();
    // For a creature, the choice runs: the first living copy in the requested zone, then any
    // living copy, then the room of the first mobile with that number. A mobile counts as living
    // only if that exact object is among the mobiles the game lists in its room. A room number of
    // 0 counts as none.
    int living = 0, livingInZone = 0, loadRoom = 0;
    for (const world::Mobile& mob : game_.world().mobiles()) {
      if (mob.vnum != vnum) continue;
      if (!loadRoom) loadRoom = mob.room;
      const auto alive = game_.mobilesIn(mob.room);
      if (std::find(alive.begin(), alive.end(), &mob) == alive.end()) continue;
      if (!living) living = mob.room;
      const world::Room* room = game_.world().room(mob.room);
      if (!livingInZone && zone >= 0 && room && room->zone == zone) livingInZone = mob.room;
    }
    if (!loadRoom) return result(false, "There is no creature #" + std::to_string(vnum) + ".");
    target = livingInZone ? livingInZone : living ? living : loadRoom;
  }
  const world::Room* room = game_.world().room(target);
  if (!room) return result(false, "That creature stands nowhere you can travel to.");
  // The departure message goes to the old room, leaving out the traveller, and only when the
  // character actually changes room.
  if (ch.room != target) game_.sendToRoom(ch.room, ch.name + " vanishes.\r\n", &ch);
  game_.moveTo(ch, target);
  game_.flushPrompts();
  return result(true, "You travel to " + room->name + ".");
}

// ---- builder access ----

std::optional<std::string> BuilderDesk::accessRefusal(const game::Character& ch) const {
  // Listing, granting, revoking and ownership all require level kAccessLevel.
  if (ch.level < kAccessLevel) return "Builder access administration is for level 39 and higher.";
  return std::nullopt;
}

json BuilderDesk::accessData() const {
  json rows = json::array();
  if (const Record* r = store_.find(kAccessKey)) {
    for (const json& g : r->data.value("grants", json::array()))
      rows.push_back({{"name", g.value("name", "")},
                      {"scope", g.value("scope", -1)},
                      {"owner", false},
                      {"grantor", g.value("grantor", "")},
                      {"grantedAt", g.value("grantedAt", std::int64_t{0})}});
    for (const json& o : r->data.value("owners", json::array()))
      rows.push_back({{"name", o.value("name", "")},
                      {"scope", o.value("zone", 0)},
                      {"owner", true},
                      {"grantor", o.value("grantor", "")},
                      {"grantedAt", o.value("grantedAt", std::int64_t{0})}});
  }
  json zones = json::array();
  for (const auto& [number, zone] : game_.world().zones())
    if (number >= 0 && number <= 999) zones.push_back(number);
  const std::size_t n = rows.size();
  return {{"ok", true},
          {"text", n == 1 ? "1 builder permission." : std::to_string(n) + " builder permissions."},
          {"rows", rows},
          {"zones", zones}};
}

Reply BuilderDesk::accessList(const json&, game::Character& ch) {
  if (const auto refusal = accessRefusal(ch)) return one("Builder.Access", {{"ok", false}, {"text", *refusal}});
  return one("Builder.Access", accessData());
}

Reply BuilderDesk::accessChange(game::Character& ch, json data, std::string text) {
  const Record* r = store_.find(kAccessKey);
  // The write expects the record's current revision, or 0 when it does not exist yet. On success
  // the builder list is pushed to the game at once, so isBuilder reflects the change for the next
  // request.
  const BatchResult saved = store_.put(kAccessKey, std::move(data), r ? r->revision : 0, ch.name);
  if (!saved.ok) return one("Builder.Access", {{"ok", false}, {"text", saved.message}});
  publishBuilders();
  return one("Builder.Access", {{"ok", true}, {"text", std::move(text)}});
}

namespace {
// Gives a copy of the access record that always has array `grants` and `owners`, whatever shape or
// absence the stored data has.
json accessRecord(const Record* r) {
  json data = r && r->data.is_object() ? r->data : json::object();
  if (!data.contains("grants") || !data["grants"].is_array()) data["grants"] = json::array();
  if (!data.contains("owners") || !data["owners"].is_array()) data["owners"] = json::array();
  return data;
}

Reply accessRefused(const std::string& text) { return one("Builder.Access", {{"ok", false}, {"text", text}}); }

// The player and scope ("all" or -1 for every zone, else a zone number) a grant or a
// revocation names; nothing when either is not valid.
struct GrantTarget {
  std::string name;
  int scope = -1;
};

std::optional<GrantTarget> grantTarget(const json& params) {
  GrantTarget target{playerName(params.value("name", json()))};
  const json scopeValue = params.value("scope", json());
  // The scope is either "all" or -1 for every zone, or a zone number from zoneNumber. The name is
  // checked only after the scope.
  if (scopeValue == "all" || scopeValue == -1) {
    target.scope = -1;
  } else if (const std::optional<int> zone = zoneNumber(scopeValue)) {
    target.scope = *zone;
  } else {
    return std::nullopt;
  }
  if (target.name.empty()) return std::nullopt;
  return target;
}
}  // namespace

Reply BuilderDesk::accessGrant(const json& params, game::Character& ch) {
  if (const auto refusal = accessRefusal(ch)) return accessRefused(*refusal);
  const std::optional<GrantTarget> target = grantTarget(params);
  if (!target) return accessRefused("Enter a valid builder name and zone.");
  const std::string& name = target->name;
  const std::optional<int> scope = target->scope;
  // A numbered zone must exist. The player must either be in the game or have a saved account.
  if (*scope >= 0 && !zoneExists(*scope))
    return one("Builder.Access", {{"ok", false}, {"text", "There is no zone " + std::to_string(*scope) + "."}});
  if (!game_.find(name) && game_.accounts().load(name).status != accounts::LoadResult::Status::Found)
    return one("Builder.Access", {{"ok", false}, {"text", "There is no player named " + name + "."}});
  json data = accessRecord(store_.find(kAccessKey));
  // A duplicate means the same name, ignoring case, with the same scope. A grant for zone 5 and a
  // grant for all zones can therefore coexist.
  for (const json& g : data["grants"])
    if (lower(g.value("name", "")) == lower(name) && g.value("scope", -2) == *scope)
      return one("Builder.Access",
                 {{"ok", false}, {"text", name + " already has builder access to " + scopeText(*scope) + "."}});
  data["grants"].push_back({{"name", name}, {"scope", *scope}, {"grantor", ch.name}, {"grantedAt", epochSeconds()}});
  return accessChange(ch, std::move(data), "Granted " + name + " builder access to " + scopeText(*scope) + ".");
}

Reply BuilderDesk::accessRevoke(const json& params, game::Character& ch) {
  if (const auto refusal = accessRefusal(ch)) return accessRefused(*refusal);
  const std::optional<GrantTarget> target = grantTarget(params);
  if (!target) return accessRefused("Enter a valid builder name and zone.");
  const std::string& name = target->name;
  const std::optional<int> scope = target->scope;
  json data = accessRecord(store_.find(kAccessKey));
  json kept = json::array();
  // Every grant matching both the name and the scope is removed. The player is not looked up, so
  // grants for players who no longer exist can still be revoked.
  for (const json& g : data["grants"])
    if (!(lower(g.value("name", "")) == lower(name) && g.value("scope", -2) == *scope)) kept.push_back(g);
  if (kept.size() == data["grants"].size())
    return one("Builder.Access", {{"ok", false}, {"text", name + " has no builder access to " + scopeText(*scope) + "."}});
  data["grants"] = kept;
  return accessChange(ch, std::move(data), "Revoked " + name + "'s builder access to " + scopeText(*scope) + ".");
}

Reply BuilderDesk::accessOwner(const json& params, game::Character& ch) {
  if (const auto refusal = accessRefusal(ch)) return one("Builder.Access", {{"ok", false}, {"text", *refusal}});
  const json nameValue = params.value("name", json());
  // "none", in any case, clears the zone's owner instead of naming one.
  const bool none = nameValue.is_string() && lower(nameValue.get<std::string>()) == "none";
  const std::string name = none ? "" : playerName(nameValue);
  const std::optional<int> zone = zoneNumber(params.value("zone", json()));
  if ((!none && name.empty()) || !zone)
    return one("Builder.Access", {{"ok", false}, {"text", "Enter a valid builder name and zone."}});
  if (!zoneExists(*zone))
    return one("Builder.Access", {{"ok", false}, {"text", "There is no zone " + std::to_string(*zone) + "."}});
  if (!none && !game_.find(name) && game_.accounts().load(name).status != accounts::LoadResult::Status::Found)
    return one("Builder.Access", {{"ok", false}, {"text", "There is no player named " + name + "."}});
  json data = accessRecord(store_.find(kAccessKey));
  json kept = json::array();
  bool hadOwner = false;
  // A zone has at most one owner. All existing owner entries for the zone are dropped first, and
  // any new owner is appended after the rest.
  for (const json& o : data["owners"]) {
    if (o.value("zone", -2) == *zone) hadOwner = true;
    else kept.push_back(o);
  }
  // Clearing is refused only when the zone had no owner entry at all.
  if (none && !hadOwner)
    return one("Builder.Access", {{"ok", false}, {"text", "Zone " + std::to_string(*zone) + " has no owner."}});
  if (!none) kept.push_back({{"name", name}, {"zone", *zone}, {"grantor", ch.name}, {"grantedAt", epochSeconds()}});
  data["owners"] = kept;
  return accessChange(ch, std::move(data),
                      none ? "Zone " + std::to_string(*zone) + " has no owner now."
                           : name + " now owns zone " + std::to_string(*zone) + ".");
}

// ---- shared world map layout ----

json BuilderDesk::worldMapRecord() const {
  const Record* r = store_.find(kWorldMapKey);
  // The revision is text, "0" when the record does not exist. Each list defaults to empty, and
  // only array-typed stored values replace a default.
  json record{{"revision", std::to_string(r ? r->revision : 0)},
              {"positions", json::array()},
              {"hidden", json::array()},
              {"artwork", json::array()},
              {"reviews", json::array()}};
  if (r && r->data.is_object())
    for (const char* key : {"positions", "hidden", "artwork", "reviews"})
      if (r->data.contains(key) && r->data[key].is_array()) record[key] = r->data[key];
  return record;
}

Reply BuilderDesk::worldMapGet(const json&, game::Character& ch) {
  // Both reading and saving the layout require level kImplementorLevel.
  if (ch.level < kImplementorLevel) return result(false, "Arranging the world map is for level 40.");
  return events(json::array({package("Builder.Result", {{"ok", true}, {"message", "Shared world map layout."}}),
                             package("Builder.WorldMap", worldMapRecord())}));
}

Reply BuilderDesk::worldMapSet(const json& params, game::Character& ch) {
  if (ch.level < kImplementorLevel) return result(false, "Arranging the world map is for level 40.");
  const json current = worldMapRecord();
  const auto revision = params.find("revision");
  const auto positions = params.find("positions");
  if (revision == params.end() || !(revision->is_string() || revision->is_number_integer()) ||
      positions == params.end() || !positions->is_array())
    return result(false, "The layout needs its revision and a list of zone positions.");
  // Compared as text, so a revision sent as "3" or as 3 both match a current revision of "3".
  const std::string given = revision->is_string() ? revision->get<std::string>() : std::to_string(revision->get<long long>());
  if (given != current["revision"].get<std::string>()) {
    // On a revision mismatch, nothing is saved and the reply carries the current layout so the
    // client can reload it.
    return events(json::array(
        {package("Builder.Result", {{"ok", false},
                                    {"message", "Someone else saved the world map layout meanwhile. Reload it and "
                                                "arrange the zones again."}}),
         package("Builder.WorldMap", current)}));
  }
  // Positions are replaced wholesale by the request. Artwork, reviews and hidden zones start from
  // the stored layout, and each listed position entry only changes its own zone.
  std::map<int, json> artwork, reviews;
  for (const json& a : current["artwork"]) artwork[a.value("zone", -1)] = a;
  for (const json& r : current["reviews"]) reviews[r.value("zone", -1)] = r;
  std::set<int> hidden;
  for (const json& h : current["hidden"])
    if (h.is_number_integer()) hidden.insert(h.get<int>());
  json placed = json::array();
  std::set<int> seen;
  for (const json& entry : *positions) {
    const auto zone = entry.is_object() ? entry.find("zone") : entry.end();
    if (zone == entry.end() || !zone->is_number_integer() || !zoneExists(zone->get<int>()))
      return result(false, "The layout names a zone this world does not have.");
    const int z = zone->get<int>();
    if (!seen.insert(z).second) return result(false, "The layout names zone " + std::to_string(z) + " twice.");
    if (!finiteWithin(entry.value("x", json()), 100000) || !finiteWithin(entry.value("y", json()), 100000))
      return result(false, "Zone " + std::to_string(z) + " needs a position within 100000 of the centre.");
    placed.push_back({{"zone", z}, {"x", entry["x"]}, {"y", entry["y"]}});
    if (const auto kind = entry.find("artwork"); kind != entry.end()) {
      if (!kind->is_string() || kind->get<std::string>().size() > 40)
        return result(false, "Zone " + std::to_string(z) + " has an artwork that is not a kind name.");
      // An empty kind removes the zone's artwork. An artworkLayout object replaces the layout; any
      // other artworkLayout value leaves none. When artworkLayout is absent, the old layout is
      // kept.
      if (kind->get<std::string>().empty()) artwork.erase(z);
      else {
        json a{{"zone", z}, {"kind", *kind}};
        const auto old = artwork.find(z);
        if (const auto layout = entry.find("artworkLayout"); layout != entry.end()) {
          if (layout->is_object()) a["layout"] = *layout;
        } else if (old != artwork.end() && old->second.contains("layout")) {
          a["layout"] = old->second["layout"];
        }
        artwork[z] = a;
      }
    }
    if (const auto review = entry.find("review"); review != entry.end() && review->is_object()) {
      json r{{"zone", z}};
      for (const char* flag : {"revamped", "bosses", "loot", "playtested"})
        r[flag] = review->value(flag, json(false)).is_boolean() && review->value(flag, false);
      reviews[z] = r;
    }
    if (const auto h = entry.find("hidden"); h != entry.end() && h->is_boolean()) {
      if (h->get<bool>()) hidden.insert(z);
      else hidden.erase(z);
    }
  }
  json data{{"positions", placed}, {"hidden", json::array()}, {"artwork", json::array()}, {"reviews", json::array()}};
  for (int z : hidden) data["hidden"].push_back(z);
  for (auto& [z, a] : artwork) data["artwork"].push_back(a);
  for (auto& [z, r] : reviews) data["reviews"].push_back(r);
  // `given` equals the current revision text, which was made from an integer, so stoi gets a valid
  // number. The put still carries it as the expected revision.
  const BatchResult saved = store_.put(kWorldMapKey, std::move(data), std::stoi(given), ch.name);
  if (!saved.ok) return events(json::array({package("Builder.Result", {{"ok", false}, {"message", saved.message}}),
                                            package("Builder.WorldMap", worldMapRecord())}));
  applyWorldMap();
  const json record = worldMapRecord();
  announceWorldMap(record["revision"].get<std::string>());
  return events(json::array({package("Builder.Result", {{"ok", true}, {"message", "Layout saved for everyone."}}),
                             package("Builder.WorldMap", record)}));
}

void BuilderDesk::applyWorldMap() {
  const json record = worldMapRecord();
  // Starts from the snapshot of each zone's info taken at construction. A setting removed from the
  // records therefore also disappears from the live zone.
  std::map<int, json> info = baseInfo_;
  const auto infoOf = [&info](int zone) -> json& {
    json& i = info[zone];
    if (!i.is_object()) i = json::object();
    return i;
  };
  // Builders' zone map settings first, then the shared layout.
  for (const auto& [key, r] : store_.records()) {
    if (key.kind != "zoneinfo" || !r.data.is_object() || !info.count(key.vnum)) continue;
    json& i = infoOf(key.vnum);
    for (const auto& [field, value] : r.data.items()) {
      // In a zoneinfo record, forge "hide" removes the zone's forge line, and any other forge
      // value leaves the loaded one. A null field deletes that key; any other value overwrites it.
      if (field == "forge") {
        if (value == "hide") i.erase("forge");
      } else if (value.is_null()) {
        i.erase(field);
      } else {
        i[field] = value;
      }
    }
  }
  // A zone the layout places without artwork shows its outline.
  for (const json& p : record["positions"]) {
    // Positions are applied after the zoneinfo records. For a placed zone, the artwork from its
    // zoneinfo record is erased here, and only layout artwork comes back in the next loop.
    json& i = infoOf(p.value("zone", -1));
    i["position"] = {p["x"], p["y"]};
    i.erase("artwork");
    i.erase("artworkLayout");
  }
  for (const json& a : record["artwork"]) {
    json& i = infoOf(a.value("zone", -1));
    i["artwork"] = a.value("kind", "");
    if (a.contains("layout")) i["artworkLayout"] = a["layout"];
    else i.erase("artworkLayout");
  }
  // A zone in the layout's hidden list gets place "hidden", whatever its zoneinfo record says.
  for (const json& h : record["hidden"])
    if (h.is_number_integer()) infoOf(h.get<int>())["place"] = "hidden";
  world::World& world = game_.world();
  bool changed = false;
  for (const auto& [number, zone] : world.zones()) {
    const auto it = info.find(number);
    // Only zones of the world are written, so info built for zone numbers the world lacks is
    // discarded. The world is marked changed once, and only if some zone's info actually differs.
    if (it == info.end() || zone.info == it->second) continue;
    // Zones are the world's own; their map information is the one part the
    // shared layout owns, so it is written in place.
    const_cast<world::Zone&>(zone).info = it->second;
    changed = true;
  }
  if (changed) world.markChanged();
}

// Writes against whatever revision is current at the time of the call, not one the caller read
// earlier.
bool BuilderDesk::putWorldMap(json data, const std::string& author) {
  const Record* r = store_.find(kWorldMapKey);
  return store_.put(kWorldMapKey, std::move(data), r ? r->revision : 0, author).ok;
}

// ---- zone map information ----

namespace {
const std::vector<std::string>& artworkKinds() {
  static const std::vector<std::string> kinds{
      "castle", "forest", "desert", "sea", "mountains", "town", "cave", "ruins", "swamp", "tundra",
      "overworld", "city", "tower", "pyramid", "island", "temple", "monastery", "arena", "canyon", "prison",
      "inferno", "carnival", "estate", "foundry", "grove", "lighthouse", "frozen_forest", "viking_village",
      "sky_realm", "river_of_the_dead", "volcano", "jungle", "underground_city", "mountain_fortress",
      "griffin_ranch", "ninja_temple", "spider_forest", "crystal_tower", "clock_tower", "toy_town"};
  return kinds;
}

// Splits on single spaces only. Runs of spaces give no empty words, and tabs stay inside words, so
// "12  40" gives {"12", "40"}.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text + " ") {
    if (c != ' ') word += c;
    else if (!word.empty()) out.push_back(std::exchange(word, {}));
  }
  return out;
}
}  // namespace

// Collects one entry per distinct vnum whose number falls in the zone, whatever room the mobile
// stands in. The stable sort orders them by level, highest first; ties keep the world's order.
std::vector<json> BuilderDesk::zoneMobs(int zone) const {
  std::vector<json> mobs;
  std::set<int> seen;
  for (const world::Mobile& m : game_.world().mobiles()) {
    const world::Zone* z = game_.world().zoneOf(m.vnum);
    if (!z || z->number != zone || !seen.insert(m.vnum).second) continue;
    mobs.push_back({{"vnum", m.vnum}, {"name", m.name}, {"level", m.level}});
  }
  std::stable_sort(mobs.begin(), mobs.end(),
                   [](const json& a, const json& b) { return a["level"].get<int>() > b["level"].get<int>(); });
  return mobs;
}

json BuilderDesk::zoneMapRecord(int zone) const {
  const world::Zone& z = *game_.world().zone(zone);
  // The info is the live one after applyWorldMap. Its forge object is replaced by the "show" or
  // "hide" state, and `forge` at the top level carries the forge line as the world loaded it, or
  // null.
  json info = z.info.is_object() ? z.info : json::object();
  const json base = baseInfo_.count(zone) && baseInfo_.at(zone).is_object() ? baseInfo_.at(zone) : json::object();
  const json forge = base.contains("forge") && base["forge"].is_object() ? base["forge"] : json(nullptr);
  info["forge"] = info.contains("forge") && info["forge"].is_object() ? "show" : "hide";
  json mobs = json::array();
  json suggest = json::array();
  for (const json& m : zoneMobs(zone)) {
    mobs.push_back(m);
    // The suggested bosses are the three highest-level creatures from zoneMobs.
    if (suggest.size() < 3) suggest.push_back(m);
  }
  return {{"info", info}, {"mobs", mobs}, {"suggest", {{"bosses", suggest}}}, {"forge", forge}};
}

Reply BuilderDesk::zoneMap(const json& params, game::Character& ch) {
  const std::optional<int> zone = zoneNumber(params.value("zone", json()));
  if (!zone || !zoneExists(*zone)) return result(false, "There is no such zone.");
  const std::vector<int> editable = editableZones(ch.name);
  // Both reading and changing a zone's map settings require the zone to be among the character's
  // editable zones.
  if (std::find(editable.begin(), editable.end(), *zone) == editable.end())
    return result(false, "You cannot build in zone " + std::to_string(*zone) + ".");
  return one("Builder.Zone.Map", zoneMapRecord(*zone));
}

Reply BuilderDesk::zoneMapSet(const json& params, game::Character& ch) {
  const std::optional<int> zoneParam = zoneNumber(params.value("zone", json()));
  if (!zoneParam || !zoneExists(*zoneParam)) return result(false, "There is no such zone.");
  const int zone = *zoneParam;
  const std::vector<int> editable = editableZones(ch.name);
  if (std::find(editable.begin(), editable.end(), zone) == editable.end())
    return result(false, "You cannot build in zone " + std::to_string(zone) + ".");
  const std::string field = params.value("field", "");
  const json valueJson = params.value("value", json());
  if (!valueJson.is_string()) return result(false, "The value must be text.");
  const std::string value = valueJson.get<std::string>();
  const RecordKey key{"zoneinfo", zone};
  const Record* r = store_.find(key);
  json data = r && r->data.is_object() ? r->data : json::object();
  // A copy of the shared layout without its revision. It is written back only when the artwork or
  // placement field changes.
  json layout = worldMapRecord();
  layout.erase("revision");
  bool layoutChanged = false;
  const json& current = game_.world().zone(zone)->info;
  const bool town = current.is_object() && current.value("town", false);
  if (field == "levels") {
    const std::vector<std::string> parts = words(value);
    // "auto" stores null, which applyWorldMap turns into removing the override. Otherwise a town
    // is refused. Anything else must be two numbers of one or two digits with 1 ≤ low ≤ high ≤ 40:
    // "5 12" passes, while "12 5", "005 12" and "0 3" fail.
    if (value == "auto") {
      data["levelOverride"] = nullptr;
    } else {
      if (town) return result(false, "A town has no level range to override.");
      int lo = 0, hi = 0;
      if (parts.size() != 2 || !std::all_of(parts.begin(), parts.end(), [](const std::string& p) {
            return !p.empty() && p.size() <= 2 && std::all_of(p.begin(), p.end(), ::isdigit);
          }) || (lo = std::stoi(parts[0])) < 1 || (hi = std::stoi(parts[1])) < lo || hi > 40)
        return result(false, "Give the levels as two numbers from 1 to 40, lowest first.");
      data["levelOverride"] = {lo, hi};
    }
  } else if (field == "artwork") {
    const auto& kinds = artworkKinds();
    if (value != "none" && std::find(kinds.begin(), kinds.end(), value) == kinds.end())
      return result(false, "That is not a kind of zone artwork.");
    // The zone's artwork entry in the layout is replaced by a bare kind, so any artworkLayout
    // saved for it is dropped. "none" removes the entry and stores null in the zoneinfo record.
    json kept = json::array();
    for (const json& a : layout["artwork"])
      if (a.value("zone", -1) != zone) kept.push_back(a);
    if (value != "none") kept.push_back({{"zone", zone}, {"kind", value}});
    layout["artwork"] = kept;
    layoutChanged = true;
    data["artwork"] = value == "none" ? json(nullptr) : json(value);
  } else if (field == "bosses") {
    const std::vector<json> mobs = zoneMobs(zone);
    json bosses = json::array();
    // "auto" takes the top three by level, "none" leaves the list empty, and otherwise each
    // space-separated vnum must name a creature of this zone, with at most 8 in all.
    if (value == "auto") {
      for (std::size_t i = 0; i < mobs.size() && i < 3; ++i) bosses.push_back(mobs[i]);
    } else if (value != "none") {
      for (const std::string& word : words(value)) {
        const auto it = std::find_if(mobs.begin(), mobs.end(), [&word](const json& m) {
          return std::to_string(m["vnum"].get<int>()) == word;
        });
        if (it == mobs.end()) return result(false, "\"" + word + "\" is not a creature of this zone.");
        bosses.push_back(*it);
      }
      if (bosses.size() > 8) return result(false, "A zone shows at most 8 bosses.");
    }
    data["bosses"] = bosses;
  } else if (field == "about") {
    // "none" clears the text. Tildes and line breaks become spaces, and the length limit applies
    // to the trimmed text in bytes.
    std::string text = value == "none" ? "" : value;
    for (char& c : text)
      if (c == '~' || c == '\r' || c == '\n') c = ' ';
    text = text::trim(text);
    if (text.size() > 300) return result(false, "The description can be at most 300 characters.");
    data["about"] = text;
  } else if (field == "forge") {
    if (value != "show" && value != "hide") return result(false, "Choose show or hide for the forged loot line.");
    data["forge"] = value;
  } else if (field == "place") {
    if (value != "world" && value != "shelf" && value != "hidden")
      return result(false, "Choose world, shelf or hidden for the placement.");
    // Only "hidden" adds the zone to the layout's hidden list. "world" and "shelf" take it out and
    // are kept in the zoneinfo record as "place".
    json hidden = json::array();
    for (const json& h : layout["hidden"])
      if (h != zone) hidden.push_back(h);
    if (value == "hidden") hidden.push_back(zone);
    layout["hidden"] = hidden;
    layoutChanged = true;
    data["place"] = value == "hidden" ? json(nullptr) : json(value);
  } else {
    return result(false, "That is not a zone map field.");
  }
  // The zoneinfo record is saved first, then the layout. If the layout save fails, the zoneinfo
  // change stays saved.
  const BatchResult saved = store_.put(key, std::move(data), r ? r->revision : 0, ch.name);
  if (!saved.ok) return result(false, saved.message);
  if (layoutChanged && !putWorldMap(std::move(layout), ch.name)) return result(false, "The change could not be saved.");
  applyWorldMap();
  if (layoutChanged) announceWorldMap(worldMapRecord()["revision"].get<std::string>());
  return events(json::array({package("Builder.Result", {{"ok", true}, {"message", "Saved."}}),
                             package("Builder.Zone.Map", zoneMapRecord(zone))}));
}

void BuilderDesk::announceWorldMap(const std::string& revision) {
  for (const auto& [key, ch] : game_.characters()) {
    game::Session* session = ch->session;
    // Only sessions whose peer text starts with "api " are told, and they get the new revision.
    if (session && session->peer().rfind("api ", 0) == 0) session->sendPackage("WorldMap.Changed", {{"revision", revision}});
  }
}

// ---- records ----

Reply BuilderDesk::validate(const json& params, game::Character&) {
  const auto parsed = RecordStore::parseOperations(params.value("operations", json()));
  json validation{{"ok", true}, {"problems", json::array()}};
  // A parse error becomes a single problem with a null index. Otherwise every problem the store
  // reports is listed with its operation's index. Either way the request itself succeeds.
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    validation = {{"ok", false}, {"problems", json::array({{{"index", nullptr}, {"message", *error}}})}};
  } else {
    for (const Problem& p : store_.validate(std::get<std::vector<Operation>>(parsed))) {
      validation["ok"] = false;
      validation["problems"].push_back({{"index", p.index}, {"message", p.message}});
    }
  }
  return Reply{true, json{{"validation", validation}}, {}};
}

Reply BuilderDesk::batch(const json& params, game::Character& ch) {
  const auto ops = RecordStore::parseOperations(params.value("operations", json()));
  const auto expected = RecordStore::parseExpectations(params.value("expectedRevisions", json()));
  const std::string* error = std::get_if<std::string>(&ops);
  // If both inputs fail to parse, the operations error is the one reported. Nothing is applied in
  // that case.
  if (!error) error = std::get_if<std::string>(&expected);
  if (error)
    return Reply{true, json{{"committed", false}, {"validation", {{"ok", false}, {"message", *error}}}}, {}};
  const BatchResult done = store_.applyBatch(std::get<std::vector<Operation>>(ops),
                                             std::get<std::vector<Expectation>>(expected), ch.name);
  json revisions = json::array();
  // Each record the batch wrote is listed with its new revision.
  for (const auto& [key, revision] : done.committed)
    revisions.push_back({{"kind", key.kind}, {"vnum", key.vnum}, {"revision", revision}});
  return Reply{true,
               json{{"committed", done.ok},
                    {"revisions", revisions},
                    {"validation", {{"ok", done.ok}, {"message", done.message}}}},
               {}};
}

Reply BuilderDesk::history(const json& params, game::Character&) {
  const std::string kind = params.value("kind", "");
  const auto vnum = params.find("vnum");
  if (kind.empty() || vnum == params.end() || !vnum->is_number_integer())
    return refuse("Name the record by its kind and vnum.");
  const Record* r = store_.find({kind, vnum->get<int>()});
  json list = json::array();
  if (r) {
    // The history is listed in reverse of the stored order. A missing record gives an empty list
    // and revision 0.
    for (auto it = r->history.rbegin(); it != r->history.rend(); ++it)
      list.push_back({{"revision", it->revision}, {"data", it->data}, {"author", it->author}, {"time", it->time}});
  }
  return Reply{true, json{{"history", list}, {"revision", r ? r->revision : 0}}, {}};
}

Reply BuilderDesk::revert(const json& params, game::Character& ch) {
  const std::string kind = params.value("kind", "");
  const auto vnum = params.find("vnum");
  const auto revision = params.find("revision");
  if (kind.empty() || vnum == params.end() || !vnum->is_number_integer() || revision == params.end() ||
      !revision->is_number_integer())
    return result(false, "Name the record by its kind and vnum, and the revision to restore.");
  std::optional<int> expected;
  // expectedRevision is optional. A non-integer value is ignored and treated as absent.
  if (const auto e = params.find("expectedRevision"); e != params.end() && e->is_number_integer()) expected = e->get<int>();
  const RecordKey key{kind, vnum->get<int>()};
  const BatchResult done = store_.revert(key, revision->get<int>(), expected, ch.name);
  json list = json::array({package("Builder.Result", {{"ok", done.ok}, {"message", done.message}})});
  // The record's current data follows the result even when the revert failed, so the client can
  // see the state that stopped it.
  if (const Record* r = store_.find(key))
    list.push_back(package("Builder.Data", {{"kind", kind}, {"vnum", key.vnum}, {"revision", r->revision}, {"data", r->data}}));
  return events(std::move(list));
}

}  // namespace kestrel::engine::builder
