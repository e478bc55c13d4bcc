// One player's session on one connection, whatever the protocol: the login
// dialogue (name, new-character confirmation, password) and then play.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "accounts/account_store.h"

namespace kestrel::engine::game {

class Game;
class Link;
struct Character;

class Session : public std::enable_shared_from_this<Session> {
 public:
  static constexpr int kMaxPasswordTries = 3;
  static constexpr std::size_t kMinPasswordLength = 4;
  static constexpr std::size_t kMaxPasswordLength = 128;
  static constexpr std::size_t kMaxQueuedLines = 16;
  static constexpr const char* kNameQuestion = "By what name do you wish to be known? ";
  // Burst output is produced while less than this much output is unsent, and
  // resumes whenever the connection has written some of it.
  static constexpr std::size_t kBurstHighWater = 128 * 1024;
  static constexpr std::size_t kBurstLinesPerWrite = 100;

  enum class Stage { Name, ConfirmName, NewPassword, RepeatPassword, ChooseClass, Password, Playing, Closed };

  Session(Game& game, Link& link);
  ~Session();

  // Greeting and the login question.
  void start();
  // One line of input, already cleaned (valid UTF-8, no control characters).
  void receiveLine(std::string line);
  // A line was longer than the input limit and was dropped.
  void receiveTooLong();
  // The connection is gone: the character leaves the game.
  void linkClosed();

  // Sends a farewell and closes the connection (the character, if any, must
  // already be detached).
  void close(std::string_view farewell);
  void detachCharacter() { character_ = nullptr; }
  // Takes the character (if any) out of the game, then closes with a farewell.
  void kick(std::string_view farewell);

  // Used by the game.
  void write(std::string_view text);
  void writePrompt();
  bool promptDue() const { return promptDue_; }
  void sendPackage(std::string_view package, const nlohmann::json& data);
  int width() const;
  // Whether the client takes in-band marks; `write` removes them otherwise.
  bool lineTags() const;
  bool channelText() const;
  bool option(std::string_view key, bool fallback) const;
  Game& game() { return game_; }
  // Starts sending `total` numbered test lines, then a prompt; input that
  // arrives meanwhile waits, like input during password checks.
  void startBurst(int total);
  bool bursting() const { return burstTotal_ > 0; }
  // Called by the connection whenever some queued output has been written.
  void outputWritten();
  // A command that waits for slow work (a password hash) holds the session:
  // input that arrives meanwhile waits, and so does the prompt, until the
  // command's answer has been written and releaseHold() is called.
  void hold();
  void releaseHold();
  std::string peer() const;

  Stage stage() const { return stage_; }
  Character* character() const { return character_; }

 private:
  void askName();
  void askNewPassword();
  void askPassword();
  void handleName(const std::string& line);
  void handleConfirm(const std::string& line);
  void handleNewPassword(std::string& line);
  void handleRepeatPassword(std::string& line);
  void handlePassword(std::string& line);
  void finishNewCharacter(std::optional<std::string> hash);
  void askClass();
  void handleClass(std::string& line);
  void finishPassword(bool ok);
  void enterGame(bool isNew);
  void prompt(std::string_view text);
  void processLine(std::string& line);
  void drainQueue();
  void pumpBurst();

  Game& game_;
  Link* link_;
  Stage stage_ = Stage::Name;
  bool busy_ = false;             // waiting for a password hash
  bool passwordInput_ = false;
  bool promptDue_ = false;
  std::deque<std::string> queued_;  // lines that arrived while busy
  std::string name_;
  std::string firstPassword_;
  accounts::Account account_;
  int failedTries_ = 0;
  Character* character_ = nullptr;
  int burstNext_ = 0;   // number of the next burst line
  int burstTotal_ = 0;  // 0 when no burst is running
};

}  // namespace kestrel::engine::game
