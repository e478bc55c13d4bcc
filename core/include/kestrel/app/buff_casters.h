// The automatic caster of a missing buff: the table of who can cast what, and the choice of
// the first capable window for a member.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kestrel/app/frame_context.h"
#include "kestrel/app/party_frames.h"

namespace kestrel::app {

struct BuffCaster {
  std::string buff;   // normalised buff name
  std::string skill;
  std::vector<std::pair<std::string, int>> levels;  // class key, lowest level
  int mana = 0;
  std::optional<std::string> command;  // "%t" for the target; else "cast '<skill>' %t"
  std::optional<std::string> discipline;
  bool selfOnly = false;
};

const std::vector<BuffCaster>& buffCasters();

// The mana a character of `level` needs for an entry whose class starts at `lowest`.
double casterManaNeeded(const BuffCaster& entry, double level, int lowest);

struct CasterChoice {
  std::string window;
  std::string casterName;
  std::string command;  // with "%t" still in it
};

// The first entry and window (in order) that can cast `buff` on the member; nothing when the
// member is not here or nobody can.
std::optional<CasterChoice> automaticCaster(const FrameContext& ctx, const PartyMember& member, std::string_view buff);

}  // namespace kestrel::app
