// What a Telnet client told us about itself over GMCP: its name and version
// (Core.Hello), the packages it wants (Core.Supports.*) and its options
// (Client.Options).
#pragma once

#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrel::engine::telnet {

class GmcpClient {
 public:
  void handle(const std::string& package, const nlohmann::json& data);

  // Whether a package of ours may be sent: "Core" always, others when the
  // client announced their module ("Char" for "Char.Vitals").
  bool wants(std::string_view package) const;

  const std::string& client() const { return client_; }
  const std::string& version() const { return version_; }
  const nlohmann::json& options() const { return options_; }

 private:
  std::string client_;
  std::string version_;
  std::set<std::string> modules_;  // lower case
  nlohmann::json options_ = nlohmann::json::object();
};

}  // namespace kestrel::engine::telnet
