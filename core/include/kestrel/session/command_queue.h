// Outgoing command queue of a session: batches of commands sent strictly in order,
// where a "#wait" pauses everything behind it on one of the host's timers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {
class Host;
}

namespace kestrel::session {

class CommandQueue {
 public:
  using Sender = std::function<void(const std::string& command)>;
  // Whether the batch may still be sent; checked before each of its commands.
  using Validity = std::function<bool()>;
  // Whether "#wait" commands of a batch pause it, or go to the sender as text.
  enum class Waits : bool { No, Yes };

  // `timers` runs the pauses; without one a "#wait" does not pause.
  explicit CommandQueue(Host* timers = nullptr) : timers_(timers) {}
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Appends a batch and drains. An empty validity means always valid; with
  // Waits::No a "#wait" goes to the sender like any other command.
  void enqueue(std::vector<std::string> commands, Sender sender, Validity valid = {}, Waits waits = Waits::Yes);

  // Cancels a pending pause and discards every queued command.
  void clear();

  // When a pause is pending and the batch it holds is no longer valid, ends the
  // pause at once so that later batches are not held up.
  void resumeIfInvalid();

  // True while commands are being sent or a pause is pending.
  bool busy() const { return draining_ || pause_.has_value(); }

 private:
  struct Batch {
    std::deque<std::string> commands;
    Sender sender;
    Validity valid;
    bool waits = true;
  };

  void drain();
  void cancelPause();

  Host* timers_ = nullptr;
  std::deque<Batch> batches_;
  bool draining_ = false;
  std::optional<std::uint32_t> pause_;  // the pending pause's timer
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);  // watched across sender calls
};

}  // namespace kestrel::session
