/*
 * Supports editing a shared world map layout held by the game. Helpers clean the editor's numbers
 * and artwork layouts, readSharedLayout filters the record the game returns, and
 * sharedLayoutPositions builds the positions sent on save. WorldMapEdit handles the editor's
 * intents; "get" and "set" go to the session as Builder requests whose answers arrive later as
 * events. token_ numbers each request, and a later request, a cancel or loss of the builder gate
 * raises it so older answers are dropped, while window_ remembers which session the edit belongs
 * to.
 */
#include "kestrel/app/world_map_edit.h"

#include <algorithm>
#include <cmath>

#include "kestrel/builder/builder_gates.h"

namespace kestrel::app {

namespace {

// Draft coordinates are kept within plus or minus this value.
constexpr double kMaxCoordinate = 100000.0;
constexpr double kMinArtSize = 16.0;
constexpr double kMaxArtSize = 10000.0;
constexpr double kMaxArtOffset = 10000.0;
// One map unit spans 20 pixels at zoom 1.
constexpr double kPixelsPerUnit = 20.0;
constexpr const char* kReviewFlags[] = {"revamped", "bosses", "loot", "playtested"};

std::optional<double> finiteNumber(const Json& doc, std::string_view key) {
  const Json* v = findField(doc, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Accepts only whole, non-negative numbers: 12 or 12.0 pass, while 12.5 and -1 do not.
std::optional<std::int64_t> zoneNumber(const Json& doc, std::string_view key) {
  auto d = finiteNumber(doc, key);
  if (!d || std::floor(*d) != *d || *d < 0) return std::nullopt;
  return static_cast<std::int64_t>(*d);
}

// Rounds to the nearest whole number, then clamps into [lo, hi].
double clampRound(double v, double lo, double hi) { return std::clamp(std::round(v), lo, hi); }

// Each of the four review flags is true only when entry holds it as boolean true; anything else, a
// missing flag included, is false.
Json reviewOf(const Json& entry) {
  Json out = Json::object();
  for (const char* flag : kReviewFlags) {
    const Json* v = findField(entry, flag);
    out[flag] = v && v->is_boolean() && v->get<bool>();
  }
  return out;
}

}  // namespace

// Rounds to hundredths and clamps: 1.236 becomes 1.24, 250000 becomes 100000, and NaN or infinity
// becomes 0.
double draftCoordinate(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(std::round(v * 100.0) / 100.0, -kMaxCoordinate, kMaxCoordinate);
}

// Pixel drags are converted at 20 pixels per unit times zoom. Example: x 5 with dx 40 pixels at
// zoom 2 gives a scale of 40 and x 6. A zero, negative or non-finite zoom counts as 1.
std::pair<double, double> draggedCentre(double x, double y, double dxPixels, double dyPixels, double zoom) {
  const double scale = kPixelsPerUnit * (std::isfinite(zoom) && zoom > 0 ? zoom : 1.0);
  return {draftCoordinate(x + dxPixels / scale), draftCoordinate(y + dyPixels / scale)};
}

// Returns null for anything that is not a valid "fit" or "manual" layout, and manual sizes must
// lie in 16 to 10000. Offsets are kept only when both are present and within 10000 of zero; a bad
// offset drops the offsets, not the layout.
Json normaliseArtworkLayout(const Json& layout) {
  if (!layout.is_object()) return nullptr;
  const std::string mode = stringField(layout, "mode");
  Json out;
  if (mode == "fit") {
    out = Json{{"mode", "fit"}};
  } else if (mode == "manual") {
    auto w = finiteNumber(layout, "width");
    auto h = finiteNumber(layout, "height");
    if (!w || !h || *w < kMinArtSize || *w > kMaxArtSize || *h < kMinArtSize || *h > kMaxArtSize) return nullptr;
    out = Json{{"mode", "manual"}, {"width", *w}, {"height", *h}};
  } else {
    return nullptr;
  }
  auto dx = finiteNumber(layout, "dx");
  auto dy = finiteNumber(layout, "dy");
  if (dx && dy && std::abs(*dx) <= kMaxArtOffset && std::abs(*dy) <= kMaxArtOffset) {
    out["dx"] = *dx;
    out["dy"] = *dy;
  }
  return out;
}

Json placedArtworkLayout(const Json& layout, double size, double dx, double dy) {
  const Json current = normaliseArtworkLayout(layout);
  // Size and offsets are rounded and clamped: size 12.4 becomes 16, a non-finite size becomes 16
  // and a non-finite offset 0.
  const double side = clampRound(std::isfinite(size) ? size : kMinArtSize, kMinArtSize, kMaxArtSize);
  const double ox = clampRound(std::isfinite(dx) ? dx : 0, -kMaxArtOffset, kMaxArtOffset);
  const double oy = clampRound(std::isfinite(dy) ? dy : 0, -kMaxArtOffset, kMaxArtOffset);
  // A layout that is already "fit" stays "fit" and ignores size; anything else, an invalid layout
  // included, becomes a square manual layout.
  Json out = current.is_object() && current.at("mode") == "fit"
                 ? Json{{"mode", "fit"}}
                 : Json{{"mode", "manual"}, {"width", side}, {"height", side}};
  // Offsets that are both zero are left out.
  if (ox != 0 || oy != 0) {
    out["dx"] = ox;
    out["dy"] = oy;
  }
  return out;
}

// The record needs a string revision and arrays of positions, hidden zones and artwork, or the
// whole read fails. Inside them, malformed entries are dropped one by one: a position needs a zone
// and finite x and y, a hidden zone must be a non-negative integer, and artwork needs a zone while
// an invalid layout becomes null. Reviews are copied only when the record has a reviews array.
Result<Json> readSharedLayout(const Json* record) {
  using R = Result<Json>;
  if (!record || !record->is_object()) return R::failure(kSharedLayoutMissing);
  const Json* revision = findField(*record, "revision");
  const Json* positions = findField(*record, "positions");
  const Json* hidden = findField(*record, "hidden");
  const Json* artwork = findField(*record, "artwork");
  if (!revision || !revision->is_string() || !positions || !positions->is_array() || !hidden || !hidden->is_array() ||
      !artwork || !artwork->is_array()) {
    return R::failure(kSharedLayoutMissing);
  }
  Json out{{"revision", *revision}, {"positions", Json::array()}, {"hidden", Json::array()}, {"artwork", Json::array()}};
  for (const Json& p : *positions) {
    auto zone = zoneNumber(p, "zone");
    auto x = finiteNumber(p, "x");
    auto y = finiteNumber(p, "y");
    if (zone && x && y) out["positions"].push_back(Json{{"zone", *zone}, {"x", *x}, {"y", *y}});
  }
  for (const Json& z : *hidden) {
    if (z.is_number_integer() && z.get<std::int64_t>() >= 0) out["hidden"].push_back(z);
  }
  for (const Json& a : *artwork) {
    auto zone = zoneNumber(a, "zone");
    if (!zone) continue;
    Json entry{{"zone", *zone}, {"kind", stringField(a, "kind")}};
    const Json* layout = findField(a, "layout");
    entry["layout"] = layout ? normaliseArtworkLayout(*layout) : Json(nullptr);
    out["artwork"].push_back(entry);
  }
  if (const Json* reviews = findField(*record, "reviews"); reviews && reviews->is_array()) {
    out["reviews"] = Json::array();
    for (const Json& r : *reviews) {
      auto zone = zoneNumber(r, "zone");
      if (!zone) continue;
      Json entry = reviewOf(r);
      entry["zone"] = *zone;
      out["reviews"].push_back(entry);
    }
  }
  return R::success(out);
}

// Unlike readSharedLayout, one entry without a valid zone fails the whole save. A missing x or y
// becomes 0 after draftCoordinate, and each entry's keys are written in a fixed order.
Result<OrderedJson> sharedLayoutPositions(const Json& positions) {
  using R = Result<OrderedJson>;
  if (!positions.is_array()) return R::failure("The layout has no zone positions.");
  OrderedJson out = OrderedJson::array();
  for (const Json& p : positions) {
    auto zone = zoneNumber(p, "zone");
    if (!zone) return R::failure("A zone position names no zone.");
    OrderedJson entry{{"zone", *zone},
                      {"x", draftCoordinate(finiteNumber(p, "x").value_or(0))},
                      {"y", draftCoordinate(finiteNumber(p, "y").value_or(0))},
                      {"artwork", stringField(p, "artwork")}};
    if (const Json* layout = findField(p, "artworkLayout")) {
      const Json clean = normaliseArtworkLayout(*layout);
      // The cleaned layout, null if invalid, is carried into OrderedJson by a text round trip.
      entry["artworkLayout"] = OrderedJson::parse(clean.dump());
    }
    if (const Json* review = findField(p, "review"); review && review->is_object()) {
      const Json r = reviewOf(*review);
      entry["review"] = OrderedJson{{"revamped", r.at("revamped")},
                                    {"bosses", r.at("bosses")},
                                    {"loot", r.at("loot")},
                                    {"playtested", r.at("playtested")}};
    }
    // hidden is sent only when it is given as a boolean.
    if (const Json* hidden = findField(p, "hidden"); hidden && hidden->is_boolean()) entry["hidden"] = hidden->get<bool>();
    out.push_back(std::move(entry));
  }
  return R::success(std::move(out));
}

std::optional<IntentResult> WorldMapEdit::intent(const std::string& op, const Json& doc,
                                                 const std::shared_ptr<session::GameSession>& session) {
  // get and set go to the game; the other ops are answered locally, and only cancel touches
  // token_.
  if (op == "worldMap.get" || op == "worldMap.set") return request(op, doc, session);
  if (op == "worldMap.drag") {
    // Missing fields default to 0, and zoom defaults to 1.
    auto [x, y] = draggedCentre(finiteNumber(doc, "x").value_or(0), finiteNumber(doc, "y").value_or(0),
                                finiteNumber(doc, "dx").value_or(0), finiteNumber(doc, "dy").value_or(0),
                                finiteNumber(doc, "zoom").value_or(1));
    return IntentResult::success(Json{{"x", x}, {"y", y}});
  }
  if (op == "worldMap.placeArtwork") {
    const Json* layout = findField(doc, "layout");
    return IntentResult::success(Json{{"layout", placedArtworkLayout(layout ? *layout : Json(nullptr),
                                                                     finiteNumber(doc, "size").value_or(kMinArtSize),
                                                                     finiteNumber(doc, "dx").value_or(0),
                                                                     finiteNumber(doc, "dy").value_or(0))}});
  }
  if (op == "worldMap.cancel") {
    ++token_;  // answers still on their way are ignored
    return IntentResult::success(Json{{"ok", true}});
  }
  return std::nullopt;
}

void WorldMapEdit::sessionChanged(const session::GameSession& s) {
  // Only the session being edited matters. Once it loses the shared map gate, pending answers are
  // voided, the editor is told by a "drop" event, and window_ is cleared.
  if (s.id() == window_ && !builder::gatesOf(s).sharedMap) {
    ++token_;
    host_.emit(Json{{"type", "worldMapEdit"}, {"window", window_}, {"action", "drop"}, {"ok", false},
                    {"error", kSharedLayoutNotImplementor}});
    window_.clear();
  }
}

// The answers come later as "worldMapEdit" events:
// {window, token, action: "get"|"set"|"drop", ok, record?, message?, error?}.
IntentResult WorldMapEdit::request(const std::string& op, const Json& doc,
                                   const std::shared_ptr<session::GameSession>& s) {
  if (!s || !builder::gatesOf(*s).sharedMap) {
    return IntentResult::success(Json{{"ok", false}, {"error", kSharedLayoutNotImplementor}});
  }
  const bool save = op == "worldMap.set";
  OrderedJson params = OrderedJson::object();
  if (save) {
    const Json* revision = findField(doc, "revision");
    if (!revision || !revision->is_string()) {
      return IntentResult::success(Json{{"ok", false}, {"error", "Load the shared layout before saving it."}});
    }
    const Json* positions = findField(doc, "positions");
    auto entries = sharedLayoutPositions(positions ? *positions : Json());
    if (!entries.ok) return IntentResult::success(Json{{"ok", false}, {"error", entries.error}});
    params = OrderedJson{{"revision", revision->get<std::string>()}, {"positions", std::move(entries.value)}};
  }
  // The callback compares its token with token_, so raising it here voids any earlier request
  // still waiting and only the latest answer is emitted.
  const std::uint64_t token = ++token_;
  window_ = s->id();
  // The callback holds only a weak reference to alive_, so an answer arriving after alive_ is gone
  // returns before touching this object.
  std::weak_ptr<int> alive = alive_;
  const std::string window = s->id();
  const std::string action = save ? "set" : "get";
  s->request(save ? "Builder.WorldMap.Set" : "Builder.WorldMap.Get", params, std::nullopt,
             [this, alive, token, window, action, save](bool ok, const Json& data, const std::string& error) {
               if (alive.expired() || token != token_) return;
               Json event{{"type", "worldMapEdit"}, {"window", window}, {"token", token}, {"action", action}};
               if (!ok) {
                 event["ok"] = false;
                 // An empty error from the request is replaced by a default message.
                 event["error"] = error.empty() ? std::string("The game did not answer.") : error;
                 host_.emit(event);
                 return;
               }
               const Json* result = builder::eventOf(data, "Builder.Result");
               if (result && result->is_object()) {
                 const Json* okField = findField(*result, "ok");
                 // Only a Builder.Result that explicitly reports ok false is a failure; a missing
                 // or non-boolean ok is not.
                 if (okField && okField->is_boolean() && !okField->get<bool>()) {
                   event["ok"] = false;
                   event["error"] = stringField(*result, "message", "The shared layout change failed.");
                   host_.emit(event);
                   return;
                 }
               }
               auto record = readSharedLayout(builder::eventOf(data, "Builder.WorldMap"));
               // A get must bring back a valid record, while a set counts as done without one and
               // includes the record only when one came back.
               if (!record.ok && !save) {
                 event["ok"] = false;
                 event["error"] = record.error;
                 host_.emit(event);
                 return;
               }
               event["ok"] = true;
               if (record.ok) event["record"] = record.value;
               if (save) event["message"] = kSharedLayoutSaved;
               host_.emit(event);
             });
  return IntentResult::success(Json{{"ok", true}, {"token", token}});
}

}  // namespace kestrel::app
