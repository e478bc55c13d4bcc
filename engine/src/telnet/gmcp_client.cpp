/*
 * Records what a client announces over GMCP and decides whether a package may be sent to it.
 * handle() turns Core.Hello into a trimmed client name and version, Core.Supports.* into a
 * lower-case module set, and Client.Options into a JSON object. wants() checks a package name
 * against that module set. Names are compared case-insensitively on both sides, and each stored
 * collection is capped at 64 entries.
 */
#include "telnet/gmcp_client.h"

#include "text/text_util.h"

namespace kestrel::engine::telnet {
namespace {

// "Char 1" -> "char"
std::string moduleOf(const std::string& entry) { return text::toLower(text::splitCommand(entry).first); }

// A value that is not a string becomes empty; control characters are stripped and the result is
// cut to 64 bytes.
std::string limited(const nlohmann::json& v) {
  if (!v.is_string()) return {};
  std::string s = text::stripControls(v.get<std::string>());
  if (s.size() > 64) s.resize(64);
  return s;
}

}  // namespace

void GmcpClient::handle(const std::string& package, const nlohmann::json& data) {
  const std::string name = text::toLower(package);
  if (name == "core.hello" && data.is_object()) {
    // value() with a null default means a missing key also ends up as an empty string through
    // limited().
    client_ = limited(data.value("client", nlohmann::json()));
    version_ = limited(data.value("version", nlohmann::json()));
  } else if (name == "core.supports.set" || name == "core.supports.add" || name == "core.supports.remove") {
    if (!data.is_array()) return;
    // Set replaces the whole list, while Add and Remove edit the current one.
    if (name == "core.supports.set") modules_.clear();
    for (const auto& entry : data) {
      if (!entry.is_string()) continue;
      const std::string module = moduleOf(entry.get<std::string>());
      if (module.empty()) continue;
      // Removal ignores the cap, so a full set can still shrink; new modules past 64 are silently
      // dropped.
      if (name == "core.supports.remove") modules_.erase(module);
      else if (modules_.size() < 64) modules_.insert(module);
    }
  } else if (name == "client.options" && data.is_object()) {
    // Existing keys are overwritten even at the 64-key cap, so a client can still change a setting
    // it already sent.
    for (const auto& [key, value] : data.items())
      if (options_.size() < 64 || options_.contains(key)) options_[key] = value;
  }
}

bool GmcpClient::wants(std::string_view package) const {
  // A module covers its own name and every package below it: "Char" covers
  // "Char.Vitals", "Comm.Channel" covers "Comm.Channel" and "Comm.Channel.Text".
  const std::string name = text::toLower(package);
  // Core packages skip the module check: "core.ping" has "core" before its first dot.
  if (name.substr(0, name.find('.')) == "core") return true;
  // Tries each dot prefix from shortest to longest: for "comm.channel.text" it checks "comm", then
  // "comm.channel", then the whole name, since substr with npos takes everything.
  for (std::size_t dot = name.find('.'); ; dot = name.find('.', dot + 1)) {
    if (modules_.count(name.substr(0, dot))) return true;
    if (dot == std::string::npos) return false;
  }
}

}  // namespace kestrel::engine::telnet
