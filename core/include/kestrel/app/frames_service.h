// The side panel, the party and room frames and the combat overlay as the views reach them:
// the "frames.*", "dock.*" and "overlay.*" intents, the "frames" change notice and the
// "combatNumbers" event. The rules themselves are the pure functions of party_frames.h,
// frame_clicks.h, dock_layout.h and combat_overlay.h.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/app/combat_overlay.h"
#include "kestrel/app/frame_context.h"
#include "kestrel/app/intent_result.h"
#include "kestrel/app/settings_service.h"
#include "kestrel/base/json.h"
#include "kestrel/platform/host.h"
#include "kestrel/session/game_session.h"

namespace kestrel::app {

class FramesService {
 public:
  // What the frames need of the main window and the sessions.
  struct Access {
    std::function<std::vector<std::string>()> order;  // window order, master first
    std::function<std::optional<std::string>()> master;
    std::function<std::optional<std::string>()> focused;
    std::function<std::shared_ptr<session::GameSession>(const std::string& id)> session;
    std::function<std::string(const std::string& id)> game;
    // Sends command lines through a session's pipeline, a "#wait" pausing the rest.
    std::function<void(const std::string& id, std::vector<std::string> lines)> send;
  };

  FramesService(Host& host, SettingsService& settings, Access access);
  FramesService(const FramesService&) = delete;
  FramesService& operator=(const FramesService&) = delete;

  static bool handles(const std::string& op);
  std::optional<IntentResult> intent(const std::string& op, const Json& doc);

  // A session's state changed: the "frames" notice goes out once per turn.
  void sessionChanged();
  // A combat message of a session.
  void combat(const std::string& sessionId, const Json& message);

  // The context of the master's game as it is now.
  FrameContext context() const;

 private:
  IntentResult press(const Json& doc);
  IntentResult chip(const Json& doc);
  IntentResult action(const Json& doc);
  // "frames.settings.*": the frame-settings editor's edits and choices.
  IntentResult settingsEdit(const std::string& op, const Json& doc);
  IntentResult dockIntent(const std::string& op, const Json& doc);
  IntentResult overlayIntent(const std::string& op, const Json& doc);
  Json dockDocument(const Json& doc) const;
  Json overlaySettings() const;
  void storeOverlay(const Json& hud);
  bool sendLines(const std::string& window, const std::string& command, const std::string& target);
  void publishNumbers();
  void scheduleExpiry();

  Host& host_;
  SettingsService& settings_;
  Access access_;
  bool noticePending_ = false;
  CombatNumbers numbers_;
  bool expiryTimer_ = false;
  std::string numbersKey_;  // the master's session, connection and room the numbers belong to
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kestrel::app
