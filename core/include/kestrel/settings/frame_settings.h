// Party-frame settings (key "frames.v1"): watched buffs, buff clicks, click rules and the
// pet and panel switches, with their two one-time load migrations.
#pragma once

#include "kestrel/base/json.h"
#include "kestrel/settings/key_value_store.h"

namespace kestrel::settings {

Json defaultFrameSettings();
// The five stock buff clicks "b1" to "b5".
Json defaultBuffClicks();

// buffs.everyone/tank fall back to the defaults when not lists; buffShow is "all" only
// when stored as "all", else "missing"; buffClicks and rules are kept when lists, else
// the defaults; each switch falls back to its default when not a boolean; showGroupPets
// falls back to showCompanions, then false. List entries are not checked. Other fields
// are kept. A non-object counts as empty.
Json normaliseFrameSettings(const Json& stored);

// Reads "frames.v1" (the defaults when absent or unreadable), normalises it and applies
// the one-time migrations: without the marker "frames.buff-timers-default.v1", buffShow
// becomes "all", the settings are saved and the marker written; without the marker
// "frames.aid-default.v1", the stock "b5" aid click is appended (and the settings saved)
// when no click is for "aid" and "b1" to "b4" are all present unchanged; the marker is
// written either way. Failed writes are ignored.
Json loadFrameSettings(KeyValueStore& store);
// Normalises, writes "frames.v1" (a failed write is ignored) and returns what was written.
Json saveFrameSettings(KeyValueStore& store, const Json& frames);

}  // namespace kestrel::settings
