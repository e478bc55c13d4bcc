// The frame-settings editor's intents: each edit applies a rule of frame_settings_edit.h to
// the stored document, stores the result (which announces settingsChanged "frames") and
// answers the stored document.

#include <cmath>

#include "kestrel/app/frames_service.h"
#include "kestrel/settings/frame_settings.h"
#include "kestrel/settings/frame_settings_edit.h"

namespace kestrel::app {

namespace {

// Keeps only the non-empty text entries, in their order. Numbers, nulls and empty texts are
// dropped.
std::vector<std::string> givenNames(const Json& list) {
  std::vector<std::string> out;
  for (const Json& v : list) {
    if (v.is_string() && !v.get<std::string>().empty()) out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

// The frame settings are read from the store on every call, so each edit starts from the stored
// document.
IntentResult FramesService::settingsEdit(const std::string& op, const Json& doc) {
  const Json frames = settings::loadFrameSettings(settings_.store());
  if (op == "frames.settings.choices") {
    // A pop-out window has no sessions of its own: it names the characters it mirrors.
    const Json* given = findField(doc, "characters");
    std::vector<std::string> names;
    if (given && given->is_array()) {
      names = givenNames(*given);
    } else {
      // Without a "characters" array, names come from each session's status name, in access_
      // order. Sessions that are gone or carry no name are skipped.
      for (const std::string& id : access_.order()) {
        auto s = access_.session(id);
        if (!s) continue;
        const Json* status = findField(*s->data(), "status");
        const std::string name = status && status->is_object() ? stringField(*status, "name") : std::string();
        if (!name.empty()) names.push_back(name);
      }
    }
    return IntentResult::success(settings::frameSettingsChoices(frames, names));
  }

  const std::string list = stringField(doc, "list");
  const std::string id = stringField(doc, "id");
  const Json* value = findField(doc, "value");
  // none is the null value passed on when the document has no "value" field.
  const Json none;
  settings::FrameEdit edit;
  if (op == "frames.settings.addBuff") {
    edit = settings::addBuff(frames, list, stringField(doc, "name"));
  } else if (op == "frames.settings.toggleBuff") {
    edit = settings::toggleBuff(frames, list, stringField(doc, "name"));
  } else if (op == "frames.settings.setClickBuff") {
    edit = settings::setClickBuff(frames, id, stringField(doc, "buff"));
  } else if (op == "frames.settings.addBuffClick") {
    edit = settings::addBuffClick(frames, host_.now());
  } else if (op == "frames.settings.addRule") {
    edit = settings::addRule(frames, host_.now());
  } else if (op == "frames.settings.move") {
    // Only the sign of direction counts: -3 moves by -1 and 0.5 moves by 1. Zero, or no finite
    // number at all, fails.
    const auto direction = finiteNumberField(doc, "direction");
    if (!direction || *direction == 0) return IntentResult::failure("The move needs a direction, -1 or 1.");
    edit = settings::moveEntry(frames, list, id, *direction < 0 ? -1 : 1);
  } else if (op == "frames.settings.remove") {
    edit = settings::removeEntry(frames, list, id);
  } else if (op == "frames.settings.setField") {
    edit = settings::setEntryField(frames, list, id, stringField(doc, "field"), value ? *value : none);
  } else if (op == "frames.settings.setOption") {
    edit = settings::setOption(frames, stringField(doc, "field"), value ? *value : none);
  } else {
    return IntentResult::failure("Unknown intent \"" + op + "\".");
  }
  // A failed edit returns its error before anything is written, so the store is left as it was.
  if (!edit.ok()) return IntentResult::failure(edit.error);
  IntentResult written = *settings_.intent("settings.write", Json{{"document", "frames"}, {"value", edit.frames}});
  if (!written.ok) return written;
  // Answers the value that the write reports back when there is one, and otherwise the edited
  // document.
  const Json* stored = findField(written.value, "value");
  return IntentResult::success(stored ? *stored : edit.frames);
}

}  // namespace kestrel::app
