// The shared world-map layout editor's side of the core: the implementor's requests for the
// shared layout record (read and save), the record's checks, and the rounding and clamping
// rules of the draft (zone positions, picture size and offset).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kestrel/app/intent_result.h"
#include "kestrel/base/json.h"
#include "kestrel/base/result.h"
#include "kestrel/platform/host.h"
#include "kestrel/session/game_session.h"

namespace kestrel::app {

inline constexpr const char* kSharedLayoutNotImplementor = "Connect an implementor to arrange the world map.";
inline constexpr const char* kSharedLayoutMissing =
    "The game did not return the shared map layout. Update the game server before using this editor.";
inline constexpr const char* kSharedLayoutSaved = "Layout saved for everyone.";

// A draft coordinate: rounded to 0.01 and clamped to -100000..100000 (non-finite reads 0).
double draftCoordinate(double v);
// A zone centre moved by a pointer movement in screen pixels at a zoom.
std::pair<double, double> draggedCentre(double x, double y, double dxPixels, double dyPixels, double zoom);
// An artwork layout as the map uses it: {mode:"fit", dx?, dy?} or {mode:"manual", width, height, dx?, dy?},
// else null.
Json normaliseArtworkLayout(const Json& layout);
// The layout stored after a picture was moved or resized to `size` with offset (dx, dy).
Json placedArtworkLayout(const Json& layout, double size, double dx, double dy);
// The shared layout record of a Builder.WorldMap package, normalised, or the failure text.
Result<Json> readSharedLayout(const Json* record);
// The positions entries of a save: each {zone, x, y, artwork, artworkLayout?, review?, hidden?}, cleaned.
Result<OrderedJson> sharedLayoutPositions(const Json& positions);

class WorldMapEdit {
 public:
  explicit WorldMapEdit(Host& host) : host_(host) {}
  static bool handles(const std::string& op) { return op.starts_with("worldMap."); }
  // `session` is the character window the intent names, else the focused one.
  std::optional<IntentResult> intent(const std::string& op, const Json& doc,
                                     const std::shared_ptr<session::GameSession>& session);
  // The editing session changed or lost its rights: pending answers are ignored.
  void sessionChanged(const session::GameSession& s);

 private:
  IntentResult request(const std::string& op, const Json& doc, const std::shared_ptr<session::GameSession>& s);

  Host& host_;
  std::uint64_t token_ = 0;
  std::string window_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kestrel::app
