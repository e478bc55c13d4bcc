/*
 * Standalone helpers for automation rules. They strip terminal escape sequences, spot a line that
 * is only a markup tag, decide when health crosses a threshold or a buff fade matches, clamp wait
 * delays, check variable names, and tidy JSON lists of triggers and key bindings. They share no
 * state, so call order does not matter.
 */
#include "kestrel/automation/trigger_rules.h"

#include <algorithm>
#include <cmath>

#include "kestrel/automation/starter_rules.h"
#include "text_scan.h"

namespace kestrel::automation {

std::string withoutTerminalSequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // An ESC is always dropped. When '[' follows it, the sequence up to and including its final byte
  // in '@'..'~' goes too, so "\x1b[31mred" gives "red". An ESC without '[' loses only itself.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && !(text[j] >= '@' && text[j] <= '~')) ++j;
      i = j;  // past the final byte (or the end)
    }
  }
  return out;
}

bool isLoneMarkupTag(std::string_view trimmed) {
  // Accepts "<b>" and "</b>". Rejects "<>" as too short, and rejects "<1>" and "<a<b>".
  if (trimmed.size() < 3 || trimmed.front() != '<' || trimmed.back() != '>') return false;
  std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
  if (!inner.empty() && inner.front() == '/') inner.remove_prefix(1);
  if (inner.empty() || !scan::isLetter(inner.front())) return false;
  return inner.find_first_of("<>") == std::string_view::npos;
}

bool healthCrossedBelow(std::optional<double> previous, double current, double threshold) {
  // Fires only on the reading that moves below the threshold. Against 245, readings of 250 then
  // 240 fire, but 240 then 230 do not. A missing previous reading counts as above the threshold.
  return current < threshold && (!previous || *previous >= threshold);
}

bool buffFadeFires(std::string_view wanted, const std::string& faded, const std::set<std::string>& watched) {
  if (wanted == "*any*") return true;
  if (wanted == "*watched*") return watched.count(faded) > 0;
  return wanted == faded;
}

double waitStepMs(const Json& step) {
  const Json* ms = findField(step, "ms");
  // A missing or non-numeric delay gives 0 ms, NaN and infinities also give 0, and other values
  // are clamped to 0..60000.
  if (!ms || !ms->is_number()) return 0;
  const double value = ms->get<double>();
  return std::isfinite(value) ? std::clamp(value, 0.0, 60000.0) : 0;
}

bool isVariableName(std::string_view name) {
  if (name.empty() || name.size() > 40 || !scan::isLetter(name.front())) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return scan::isLetter(c) || scan::isDigit(c) || c == '_'; });
}

std::string triggerNote(const Json& trigger) {
  const std::string name = stringField(trigger, "name");
  return "trigger: " + (name.empty() ? std::string("unnamed") : name);
}

Json withBuiltInTriggers(const Json& triggers) {
  Json out = triggers.is_array() ? triggers : Json::array();
  std::set<std::string> present;
  // A trigger already in the list wins over a built-in with the same id. A built-in is appended
  // only when no entry has its id.
  for (const Json& t : out) present.insert(stringField(t, "id"));
  for (const Json& stock : builtInTriggers()) {
    if (!present.count(stringField(stock, "id"))) out.push_back(stock);
  }
  return out;
}

Json normaliseKeyBindings(const Json& keys, const IdSource& ids) {
  Json out = Json::array();
  if (!keys.is_array()) return out;
  std::set<std::string> seen;
  for (const Json& key : keys) {
    if (!key.is_object()) continue;
    std::string id = stringField(key, "id");
    // Empty or repeated ids get a fresh one, so every kept binding has a unique id. Entries that
    // are not objects are dropped.
    if (id.empty() || seen.count(id)) id = newEditorItemId(ids);
    seen.insert(id);
    const std::string actor = stringField(key, "actor");
    out.push_back(Json{{"id", id},
                       {"combo", stringField(key, "combo")},
                       {"command", stringField(key, "command")},
                       {"actor", actor.empty() ? std::string("focused") : actor}});
  }
  return out;
}

}  // namespace kestrel::automation
