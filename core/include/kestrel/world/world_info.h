// Per-zone map information carried by the world export: saved position, level range,
// artwork and its layout, bosses, description, placement and forged loot; and the texts
// and choices derived from it (level band and label, forged-loot line, artwork labels).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"

namespace kestrel::world {

// Where a zone goes on the world map.
enum class ZonePlace { World, Shelf, Hidden };

// How a zone's picture sits over its outline.
struct ArtworkLayout {
  enum class Mode { Fit, Manual };
  Mode mode = Mode::Fit;
  double width = 0;   // Manual only, 16..10000
  double height = 0;  // Manual only, 16..10000
  std::optional<std::array<double, 2>> offset;  // dx, dy in world-view pixels
};

struct ZoneBoss {
  std::int64_t vnum = 0;
  std::string name;
  double level = 0;
};

struct ZoneForge {
  std::string theme;
  double chance = 0;  // percent per kill
  std::string cap;
};

// The normalised `info` of a zone: every field has passed its check or holds its fallback.
struct ZoneInfo {
  std::optional<std::array<double, 2>> position;
  std::optional<std::array<std::int64_t, 2>> levelOverride;
  std::optional<ArtworkLayout> artworkLayout;
  std::optional<std::string> artwork;  // one of kArtworkKinds
  std::optional<std::array<std::int64_t, 2>> levels;
  bool town = false;
  std::optional<std::int64_t> averageLevel;
  std::optional<std::int64_t> minLevel;
  std::optional<std::int64_t> maxLevel;
  std::vector<ZoneBoss> bosses;
  std::string about;
  ZonePlace place = ZonePlace::World;
  std::optional<ZoneForge> forge;
};

// Normalises a zone's raw `info`; nullopt when it is missing or not an object.
std::optional<ZoneInfo> normaliseZoneInfo(const Json* raw);
// The normalised info as JSON (artworkLayout omitted when absent, the rest always present).
Json zoneInfoToJson(const ZoneInfo& info);

// Normalises an artwork layout; nullopt when it is not a valid one.
std::optional<ArtworkLayout> normaliseArtworkLayout(const Json& raw);
Json artworkLayoutToJson(const ArtworkLayout& layout);

// The zone's displayed level range: the override (not for a town, 1 <= min <= max <= 40),
// else [minLevel, maxLevel] when both are set; else none.
std::optional<std::array<std::int64_t, 2>> displayedLevelRange(const ZoneInfo& info);
// Whether the displayed range is the override.
bool displaysLevelOverride(const ZoneInfo& info);

// Level band: "town", "none", "newbie", "mid", "upper" or "high".
std::string_view levelBand(const ZoneInfo* info);
// "Town", "Newbie", "Mid", "Upper", "High", "No mob difficulty".
std::string_view levelBandName(std::string_view band);
// The band's name as the legend shows it ("Newbie 1–9", ...).
std::string levelBandLegend(std::string_view band);
// "Main town", "No mob difficulty" or "Avg level <n>[ · Range <min>–<max>][ (override)]".
std::string levelLabel(const ZoneInfo* info);
// "<style> style · <chance>% per kill".
std::string forgeLine(const ZoneForge& forge);

// The 40 artwork kinds in choice-list order.
std::span<const std::string_view> artworkKinds();
bool isArtworkKind(std::string_view kind);
// The kind whose picture stands in for this one; empty when it has none.
std::string_view artworkFallback(std::string_view kind);
// Whether the kind ships a picture of its own (the kinds without a fallback do).
bool artworkHasOwnPicture(std::string_view kind);
// The kind whose picture is drawn for `kind`: itself, else its fallback; empty: outline only.
std::string_view artworkPicture(std::string_view kind);
// The label of a kind in choice lists.
std::string artworkLabel(std::string_view kind);
inline constexpr std::string_view kArtworkNoneLabel = "Default outline";

}  // namespace kestrel::world
