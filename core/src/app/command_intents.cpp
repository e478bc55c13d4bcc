// The command pipeline's intents: sending, auto-login, session options with build
// mode, the command box's submit rule and its input histories.
#include <algorithm>

#include "kestrel/app/client_core.h"
#include "kestrel/session/build_mode.h"
#include "kestrel/session/command_text.h"
#include "kestrel/session/game_state.h"

namespace kestrel::app {

using session::GameSession;

namespace {

// The singular or plural banner is chosen by how many target sessions were skipped because they
// were not at a password prompt.
constexpr const char* kPasswordToPromptsOne =
    "The password went only to the characters asking for one; one other character got nothing.";
constexpr const char* kPasswordToPromptsMany =
    "The password went only to the characters asking for one; the other characters got nothing.";

// A string field that may be absent or null; nothing then, or when it is empty.
std::optional<std::string> optionalText(const Json& doc, std::string_view key) {
  const Json* v = findField(doc, key);
  if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
  return v->get<std::string>();
}

// The lines of a multi-line entry: carriage returns removed, one trailing line break
// dropped.
std::vector<std::string> entryLines(std::string text) {
  // For example "a\r\nb\n" becomes "a\nb" and then ["a", "b"]; "a\n\n" gives ["a", ""], and an
  // empty text gives one empty line.
  std::erase(text, '\r');
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(text.substr(start, lf - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

// Lists the ops that pipelineIntent acts on; pipelineIntent returns success without acting for any
// op that is not listed.
bool ClientCore::isPipelineOp(const std::string& op) {
  static const char* const kOps[] = {"session.send",          "session.sendLines",        "session.sendLoginName",
                                     "session.armAutoLogin",  "session.disarmAutoLogin", "session.setOptions"};
  return std::find(std::begin(kOps), std::end(kOps), op) != std::end(kOps);
}

// Each branch checks the document before touching the session, so a malformed intent fails without
// sending anything.
IntentResult ClientCore::pipelineIntent(const std::string& op, Entry& entry, const Json& doc) {
  GameSession& s = *entry.session;
  if (op == "session.send") {
    const Json* text = findField(doc, "text");
    if (!text || !text->is_string()) return IntentResult::failure("The send intent needs a text.");
    // An absent or false typed flag sends the text as not typed.
    s.send(text->get<std::string>(), optionalText(doc, "note"),
           boolField(doc, "typed") ? session::Typed::Yes : session::Typed::No);
  } else if (op == "session.sendLines") {
    const Json* lines = findField(doc, "lines");
    // Every element must be a string; a single non-string rejects the whole list, so no line is
    // sent.
    if (!lines || !lines->is_array() ||
        !std::all_of(lines->begin(), lines->end(), [](const Json& l) { return l.is_string(); })) {
      return IntentResult::failure("The sendLines intent needs a list of lines.");
    }
    s.sendLines(lines->get<std::vector<std::string>>());
  } else if (op == "session.sendLoginName") {
    const Json* name = findField(doc, "name");
    if (!name || !name->is_string()) return IntentResult::failure("The sendLoginName intent needs a name.");
    s.sendLoginName(name->get<std::string>());
  } else if (op == "session.armAutoLogin") {
    entry.autoLogin.reset();  // the earlier watchers go first
    // An empty name or password is passed on as absent.
    entry.autoLogin = std::make_unique<session::AutoLogin>(entry.session, optionalText(doc, "name"),
                                                           optionalText(doc, "password"));
  } else if (op == "session.disarmAutoLogin") {
    entry.autoLogin.reset();
  } else if (op == "session.setOptions") {
    return setOptions(s, doc);
  }
  return IntentResult::success();
}

// Both fields are optional, but both are type-checked before either is applied, so one bad field
// leaves the separator and interceptor unchanged.
IntentResult ClientCore::setOptions(GameSession& s, const Json& doc) {
  const Json* separator = findField(doc, "separator");
  const Json* buildMode = findField(doc, "buildMode");
  if ((separator && !separator->is_string()) || (buildMode && !buildMode->is_boolean())) {
    return IntentResult::failure("The options need a separator text and a buildMode flag.");
  }
  if (separator) s.setSeparator(separator->get<std::string>());
  // A true buildMode installs the interceptor, a false one removes it, and an absent one leaves
  // the current interceptor in place.
  if (buildMode && buildMode->get<bool>()) {
    GameSession* raw = &s;  // the hook lives inside the session it names
    // The interceptor reports true when interceptBuildCommand opened an editor for the text.
    s.setCommandInterceptor([this, raw](const std::string& text) { return interceptBuildCommand(*raw, text); });
  } else if (buildMode) {
    s.setCommandInterceptor(nullptr);
  }
  return IntentResult::success();
}

// Returns false, leaving the command untouched, when the session has no status, when build mode
// recognises no editor, or when that editor is not in openableEditors_.
bool ClientCore::interceptBuildCommand(const GameSession& s, const std::string& text) {
  const Json* status = findField(*s.data(), "status");
  if (!status) return false;
  const Json* level = findField(*status, "level");
  // The level is passed only when it reads as an integer; the builder flag comes from the same
  // status object.
  const auto opening = session::buildModeEditor(text, level ? session::safeInteger(*level) : std::nullopt,
                                                boolField(*status, "builder"));
  if (!opening || !openableEditors_.count(opening->editor)) return false;
  Json argument = opening->argument ? Json(*opening->argument) : Json(nullptr);
  // A room editor opened without an argument uses the current room number, so num 3001 gives
  // "3001"; a negative or non-integer number leaves the argument null.
  if (opening->editor == "room" && !opening->argument) {
    const Json* room = findField(*s.data(), "room");
    const Json* num = room ? findField(*room, "num") : nullptr;
    if (const auto vnum = num ? session::safeInteger(*num) : std::nullopt; vnum && *vnum >= 0) {
      argument = std::to_string(*vnum);
    }
  }
  host_.emit(Json{{"type", "openEditor"}, {"session", s.id()}, {"editor", opening->editor}, {"argument", argument}});
  return true;
}

// Every session id is resolved before anything is sent, so one unknown or non-string id fails the
// whole submit and no session receives the text.
IntentResult ClientCore::submitEntry(const Json& doc) {
  const Json* textField = findField(doc, "text");
  const Json* ids = findField(doc, "sessions");
  const std::string historyId = stringField(doc, "history");
  if (!textField || !textField->is_string() || !ids || !ids->is_array() || ids->empty() || historyId.empty()) {
    return IntentResult::failure("The submit intent needs a history, a list of sessions and a text.");
  }
  std::vector<std::shared_ptr<GameSession>> targets;
  for (const Json& id : *ids) {
    auto s = id.is_string() ? session(id.get<std::string>()) : nullptr;
    if (!s) return IntentResult::failure("There is no session " + dumpJson(id) + ".");
    targets.push_back(std::move(s));
  }
  const std::string text = textField->get<std::string>();
  // Only the first session's state decides whether an empty submit means reconnect.
  const std::string firstState = targets.front()->state();
  if (text.empty() && (firstState == "closed" || firstState == "idle")) {
    // Pressing enter on an empty box while the session is closed or idle asks the caller to
    // reconnect instead of sending.
    return IntentResult::success(Json{{"action", "reconnect"}, {"keep", false}});
  }

  // Judged before sending: sending the password ends the prompt.
  bool passwordPrompt = false, masked = false, allLoggedIn = true;
  for (const auto& s : targets) {
    // Any session at a password prompt, or any separator under which the text holds a masked
    // command, sets the flag; allLoggedIn needs every session.
    passwordPrompt = passwordPrompt || s->passwordPrompt();
    masked = masked || session::containsMaskedCommand(text, s->separator());
    allLoggedIn = allLoggedIn && s->loggedIn();
  }

  if (passwordPrompt) {
    // A password goes only to the sessions that asked for one: the others would echo
    // it, expand it and send it to the game as a command.
    std::size_t skipped = 0;
    for (const auto& s : targets) {
      if (s->passwordPrompt()) {
        s->send(text, std::nullopt, session::Typed::Yes);
      } else {
        ++skipped;
      }
    }
    if (skipped > 0) {
      host_.emit(Json{{"type", "banner"}, {"text", skipped == 1 ? kPasswordToPromptsOne : kPasswordToPromptsMany}});
    }
  } else if (text.find('\n') != std::string::npos) {
    const std::vector<std::string> lines = entryLines(text);
    for (const auto& s : targets) s->sendLines(lines);
  } else {
    for (const auto& s : targets) s->send(text, std::nullopt, session::Typed::Yes);
  }
  // Passwords and masked commands are never stored in history; the entry is split with the first
  // session's separator.
  if (!text.empty() && !passwordPrompt && !masked) {
    histories_[historyId].add(text, targets.front()->separator());
  }
  // The box keeps its text only when asked to, and only for non-empty, unmasked, non-password text
  // with every target logged in.
  const bool keep = boolField(doc, "keepInput") && !text.empty() && !passwordPrompt && !masked && allLoggedIn;
  return IntentResult::success(Json{{"action", "sent"}, {"keep", keep}});
}

// An unnamed history fails, but a named history that does not exist yet acts as empty: browse
// returns null, endBrowse does nothing and recent returns an empty list.
IntentResult ClientCore::historyIntent(const std::string& op, const Json& doc) {
  const std::string id = stringField(doc, "history");
  if (id.empty()) return IntentResult::failure("The history intent names no history.");
  auto it = histories_.find(id);
  if (op == "history.browse") {
    const std::string direction = stringField(doc, "direction");
    if (direction != "older" && direction != "newer") {
      return IntentResult::failure("The browse direction must be \"older\" or \"newer\".");
    }
    std::optional<std::string> shown;
    if (it != histories_.end()) {
      // Browsing older passes the current box text and the keptSelected flag; browsing newer takes
      // neither.
      shown = direction == "older" ? it->second.older(stringField(doc, "boxText"), boolField(doc, "keptSelected"))
                                   : it->second.newer();
    }
    return IntentResult::success(Json{{"text", shown ? Json(*shown) : Json(nullptr)}});
  }
  if (op == "history.endBrowse") {
    if (it != histories_.end()) it->second.endBrowse();
    return IntentResult::success();
  }
  if (op == "history.recent") {
    return IntentResult::success(Json{{"entries", it != histories_.end() ? Json(it->second.recent()) : Json::array()}});
  }
  // Any other op name fails with its name in the message.
  return IntentResult::failure("Unknown intent \"" + op + "\".");
}

}  // namespace kestrel::app
