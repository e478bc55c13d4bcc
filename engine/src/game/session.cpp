/*
 * Takes one connection through the login questions (name, confirmation, new password and retype,
 * class, or password) to play, then hands each typed line to Game. While an asynchronous hash
 * check holds the session or a long burst is being pumped, typed lines wait in a bounded queue and
 * run once both are over. Output goes through the Link, with OSC markup stripped for clients
 * without line tags, and password text is wiped once it has been used. The hash callbacks keep
 * only a weak reference, so a session that is gone by then is skipped.
 */
#include "game/session.h"

#include "accounts/password_hasher.h"
#include "game/character.h"
#include "game/game.h"
#include "game/burst.h"
#include "game/link.h"
#include "text/ansi.h"
#include "text/markup.h"
#include "text/text_util.h"

namespace kestrel::engine::game {

// The hash callbacks use weak_from_this, so a session must be held by a shared_ptr for them to
// reach it.
Session::Session(Game& game, Link& link) : game_(game), link_(&link) {}

// The held first password is wiped on destruction as well.
Session::~Session() { accounts::wipe(firstPassword_); }

void Session::start() {
  const std::string& greeting = game_.world().greeting();
  // Greeting newlines become CRLF, so "A\nB" is sent as "A\r\nB\r\n".
  if (!greeting.empty()) {
    std::string out;
    std::size_t start = 0;
    while (start <= greeting.size()) {
      std::size_t end = greeting.find('\n', start);
      if (end == std::string::npos) end = greeting.size();
      out += greeting.substr(start, end - start) + "\r\n";
      if (end == greeting.size()) break;
      start = end + 1;
    }
    write(out);
  }
  askName();
}

void Session::write(std::string_view text) {
  if (!link_ || stage_ == Stage::Closed) return;
  // Clients without line tags get the text with its OSC markup stripped.
  if (link_->lineTags()) link_->sendText(text);
  else link_->sendText(markup::stripOsc(text));
  // Any output while playing makes a fresh prompt due.
  if (stage_ == Stage::Playing) promptDue_ = true;
}

bool Session::lineTags() const { return link_ && link_->lineTags(); }
bool Session::channelText() const { return !link_ || link_->channelText(); }
bool Session::option(std::string_view key, bool fallback) const { return link_ ? link_->option(key, fallback) : fallback; }

void Session::startBurst(int total) {
  // A total of zero or less, or a closed session, starts nothing.
  if (!link_ || stage_ == Stage::Closed || total <= 0) return;
  burstNext_ = 1;
  burstTotal_ = total;
  pumpBurst();
}

void Session::pumpBurst() {
  // Writes only while the link's unsent bytes stay under kBurstHighWater; the rest waits for
  // outputWritten.
  while (burstTotal_ > 0 && link_ && stage_ != Stage::Closed && link_->unsentBytes() < kBurstHighWater) {
    std::string chunk;
    // A chunk holds at most kBurstLinesPerWrite lines, numbered from 1 to the total.
    for (std::size_t i = 0; i < kBurstLinesPerWrite && burstNext_ <= burstTotal_; ++i, ++burstNext_)
      chunk += burstLine(burstNext_, burstTotal_);
    // Both counters drop to 0 once the last line is taken, which ends the loop and marks the burst
    // as done.
    if (burstNext_ > burstTotal_) burstTotal_ = burstNext_ = 0;
    write(chunk);
  }
}

void Session::outputWritten() {
  if (burstTotal_ == 0) return;
  pumpBurst();
  // Once the burst is finished, the prompt it held back goes out and the lines typed meanwhile
  // run.
  if (burstTotal_ > 0 || stage_ == Stage::Closed) return;
  game_.flushPrompts();
  drainQueue();
}

void Session::prompt(std::string_view text) {
  if (!link_ || stage_ == Stage::Closed) return;
  link_->sendPrompt(text);
}

void Session::hold() { busy_ = true; }

// Calling this without a hold does nothing.
void Session::releaseHold() {
  if (!busy_) return;
  busy_ = false;
  if (stage_ == Stage::Closed) return;
  game_.flushPrompts();
  drainQueue();
}

void Session::writePrompt() {
  // The prompt follows the last burst line, or the answer of a held command.
  if (burstTotal_ > 0 || busy_) return;
  // promptDue_ is cleared only when the prompt is really written, so a held-back prompt stays
  // owed.
  promptDue_ = false;
  if (character_) prompt(game_.prompt(*character_));
}

void Session::sendPackage(std::string_view package, const nlohmann::json& data) {
  if (link_ && stage_ != Stage::Closed) link_->sendPackage(package, data);
}

int Session::width() const {
  const int w = link_ ? link_->width() : 80;
  // Clamped to 40 to 160 columns, so 200 gives 160; without a link the width is 80.
  return w < 40 ? 40 : w > 160 ? 160 : w;
}

std::string Session::peer() const { return link_ ? link_->peer() : std::string("(closed)"); }

void Session::close(std::string_view farewell) {
  // A second close does nothing.
  if (stage_ == Stage::Closed) return;
  if (link_) {
    // Password echo is restored before the farewell is sent.
    if (passwordInput_) link_->setPasswordInput(false);
    if (!farewell.empty()) link_->sendText(farewell);
    link_->disconnect();
  }
  stage_ = Stage::Closed;
  queued_.clear();
  burstTotal_ = burstNext_ = 0;
  accounts::wipe(firstPassword_);
}

void Session::kick(std::string_view farewell) {
  // character_ is cleared before leave, so the session no longer refers to the character during or
  // after its removal.
  if (character_) {
    Character* ch = character_;
    character_ = nullptr;
    game_.leave(*ch, LeaveReason::LinkLost);
    game_.flushPrompts();
  }
  close(farewell);
}

// The link is already gone, so nothing is written; link_ is dropped and the rest of the state is
// cleared as in close.
void Session::linkClosed() {
  if (character_) {
    Character* ch = character_;
    character_ = nullptr;
    game_.leave(*ch, LeaveReason::LinkLost);
    game_.flushPrompts();
  }
  stage_ = Stage::Closed;
  link_ = nullptr;
  queued_.clear();
  burstTotal_ = burstNext_ = 0;
  accounts::wipe(firstPassword_);
}

void Session::receiveTooLong() {
  if (stage_ == Stage::Closed) return;
  write("That line was too long and has been ignored.\r\n");
  // While playing, the prompt follows; during login the pending question is asked again unless a
  // hash check is running.
  if (stage_ == Stage::Playing) {
    game_.flushPrompts();
  } else if (!busy_) {
    // Ask the current question again.
    switch (stage_) {
      case Stage::Name: askName(); break;
      case Stage::ConfirmName: prompt("Did I get that right, " + name_ + " (Y/N)? "); break;
      case Stage::NewPassword: askNewPassword(); break;
      case Stage::RepeatPassword: prompt("Please retype password: "); break;
      case Stage::ChooseClass: askClass(); break;
      case Stage::Password: askPassword(); break;
      default: break;
    }
  }
}

void Session::receiveLine(std::string line) {
  if (stage_ == Stage::Closed) return;
  // While a hash check runs or a burst is pumping, lines wait in order.
  if (busy_ || burstTotal_ > 0) {
    // Lines beyond kMaxQueuedLines are dropped.
    if (queued_.size() < kMaxQueuedLines) queued_.push_back(std::move(line));
    return;
  }
  processLine(line);
}

void Session::processLine(std::string& line) {
  switch (stage_) {
    case Stage::Name: handleName(line); break;
    case Stage::ConfirmName: handleConfirm(line); break;
    case Stage::NewPassword: handleNewPassword(line); break;
    case Stage::RepeatPassword: handleRepeatPassword(line); break;
    case Stage::ChooseClass: handleClass(line); break;
    case Stage::Password: handlePassword(line); break;
    case Stage::Playing:
      if (character_) {
        game_.interpret(*character_, line);
        // Some commands carry a password ("account create <name> <password>").
        accounts::wipe(line);
        // leave during the command may clear character_, and then no prompt is owed.
        if (character_) promptDue_ = true;
        game_.flushPrompts();
      }
      break;
    case Stage::Closed: break;
  }
}

void Session::drainQueue() {
  // Stops as soon as a line starts a new hold or burst, so the remaining lines keep waiting.
  while (!busy_ && burstTotal_ == 0 && !queued_.empty() && stage_ != Stage::Closed) {
    std::string line = std::move(queued_.front());
    queued_.pop_front();
    processLine(line);
  }
}

void Session::askName() {
  stage_ = Stage::Name;
  prompt(kNameQuestion);
}

void Session::askNewPassword() {
  stage_ = Stage::NewPassword;
  // passwordInput_ tracks the link's echo state, so that close can turn it back off.
  passwordInput_ = true;
  if (link_) link_->setPasswordInput(true);
  prompt("Give me a password for " + name_ + ": ");
}

void Session::askPassword() {
  stage_ = Stage::Password;
  passwordInput_ = true;
  if (link_) link_->setPasswordInput(true);
  prompt("Password: ");
}

void Session::handleName(const std::string& line) {
  const std::vector<std::string> words = text::splitWords(line);
  if (words.empty()) return askName();
  // The answer must be exactly one word that passes validName.
  if (words.size() != 1 || !accounts::AccountStore::validName(words.front())) {
    write("That name is not allowed here. A name is 2 to 15 letters (A to Z) and nothing else.\r\n");
    return askName();
  }
  name_ = accounts::AccountStore::normalizeName(words.front());
  const accounts::LoadResult loaded = game_.accounts().load(name_);
  switch (loaded.status) {
    case accounts::LoadResult::Status::Damaged:
      game_.log().info("account file of " + name_ + " cannot be read");
      write("That character's record cannot be read right now. Please choose another name.\r\n");
      return askName();
    case accounts::LoadResult::Status::Found:
      account_ = loaded.account;
      // The stored form of the name replaces the typed one.
      name_ = account_.name;
      failedTries_ = 0;
      // failedTries_ starts again at 0 for each name found.
      return askPassword();
    case accounts::LoadResult::Status::Missing:
      stage_ = Stage::ConfirmName;
      prompt("Did I get that right, " + name_ + " (Y/N)? ");
      return;
  }
}

void Session::handleConfirm(const std::string& line) {
  const std::string answer = text::toLower(line);
  if (answer == "y" || answer == "yes") {
    write("New character.\r\n");
    askNewPassword();
  } else if (answer == "n" || answer == "no") {
    write("Okay, what is it, then?\r\n");
    askName();
  } else {
    prompt("Please type Yes or No: ");
  }
}

void Session::handleNewPassword(std::string& line) {
  // Outside kMinPasswordLength to kMaxPasswordLength the line is wiped and the question is asked
  // again.
  if (line.size() < kMinPasswordLength || line.size() > kMaxPasswordLength) {
    accounts::wipe(line);
    write("A password needs 4 to 128 characters.\r\n");
    return askNewPassword();
  }
  // The line is moved, not copied, so until the retype the typed text lives only in
  // firstPassword_.
  firstPassword_ = std::move(line);
  stage_ = Stage::RepeatPassword;
  prompt("Please retype password: ");
}

void Session::handleRepeatPassword(std::string& line) {
  // A mismatch wipes both copies and starts the password over.
  if (line != firstPassword_) {
    accounts::wipe(line);
    accounts::wipe(firstPassword_);
    write("Passwords don't match; let's start again.\r\n");
    return askNewPassword();
  }
  accounts::wipe(firstPassword_);
  // busy_ makes further lines queue until the hash arrives.
  busy_ = true;
  std::weak_ptr<Session> weak = weak_from_this();
  // The callback holds only a weak reference, so a session destroyed before the hash finishes is
  // skipped.
  game_.hasher().hash(std::move(line), [weak](std::optional<std::string> hash) {
    if (auto self = weak.lock()) self->finishNewCharacter(std::move(hash));
  });
}

void Session::finishNewCharacter(std::optional<std::string> hash) {
  busy_ = false;
  if (stage_ == Stage::Closed) return;
  // A failed hash asks for a new password.
  if (!hash) {
    write("Your password could not be stored. Please try again.\r\n");
    askNewPassword();
  } else {
    account_ = accounts::Account{name_, *hash, game_.world().startRoom(), {}};
    // A failed create means the name was stored meanwhile, so password echo is restored and the
    // name is asked again.
    if (!game_.accounts().create(account_)) {
      passwordInput_ = false;
      if (link_) link_->setPasswordInput(false);
      write("That name was taken a moment ago. Please choose another.\r\n");
      askName();
    } else if (game_.asksClass()) {
      askClass();
    } else {
      enterGame(true);
    }
  }
  // Lines typed during the hash run now, in whatever stage the session has reached.
  drainQueue();
}

// With the engine's class question on, a new character picks its class
// before entering; an empty answer keeps the game's default.
void Session::askClass() {
  stage_ = Stage::ChooseClass;
  passwordInput_ = false;
  if (link_) link_->setPasswordInput(false);
  std::string list;
  const auto& names = abilities::classNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    list += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i]);
  prompt("Choose your class: " + list + " (Enter for " +
         (game_.defaultClass().empty() ? std::string("none") : game_.defaultClass()) + "): ");
}

void Session::handleClass(std::string& line) {
  const std::string answer = text::trim(line);
  // An empty answer keeps the account as created and saves nothing.
  if (!answer.empty()) {
    const std::string_view cls = abilities::findClass(answer);
    if (cls.empty()) {
      write("There is no such class.\r\n");
      return askClass();
    }
    account_.className = std::string(cls);
    // The chosen class is saved before the character enters.
    game_.accounts().save(account_);
  }
  enterGame(true);
}

void Session::handlePassword(std::string& line) {
  busy_ = true;
  std::weak_ptr<Session> weak = weak_from_this();
  game_.hasher().verify(account_.passwordHash, std::move(line), [weak](bool ok) {
    if (auto self = weak.lock()) self->finishPassword(ok);
  });
}

void Session::finishPassword(bool ok) {
  busy_ = false;
  if (stage_ == Stage::Closed) return;
  if (ok) {
    // The stored record may have changed while the hash was checked (a save
    // by another session of the same character), so read it again.
    const accounts::LoadResult fresh = game_.accounts().load(name_);
    // If the reload does not find the account, the one read when the name was entered is kept.
    if (fresh.status == accounts::LoadResult::Status::Found) account_ = fresh.account;
    enterGame(false);
  } else {
    ++failedTries_;
    game_.log().info("wrong password for " + name_ + " from " + peer());
    // Echo comes back for the "Wrong password" text and is switched off again by askPassword.
    passwordInput_ = false;
    if (link_) link_->setPasswordInput(false);
    write("Wrong password.\r\n");
    // After kMaxPasswordTries failures the connection is closed.
    if (failedTries_ >= kMaxPasswordTries) {
      close("Too many failed attempts. Goodbye.\r\n");
    } else {
      askPassword();
    }
  }
  drainQueue();
}

void Session::enterGame(bool isNew) {
  passwordInput_ = false;
  if (link_) link_->setPasswordInput(false);
  stage_ = Stage::Playing;
  // game_.enter returns the character this session plays, and setting promptDue_ before the flush
  // sends its first prompt.
  character_ = &game_.enter(*this, account_, isNew);
  promptDue_ = true;
  game_.flushPrompts();
}

}  // namespace kestrel::engine::game
