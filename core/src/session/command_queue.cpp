#include "kestrel/session/command_queue.h"

#include "kestrel/platform/host.h"
#include "kestrel/session/command_text.h"

namespace kestrel::session {

CommandQueue::~CommandQueue() { cancelPause(); }

void CommandQueue::enqueue(std::vector<std::string> commands, Sender sender, Validity valid, Waits waits) {
  Batch batch;
  batch.commands.assign(std::make_move_iterator(commands.begin()), std::make_move_iterator(commands.end()));
  batch.sender = std::move(sender);
  batch.valid = std::move(valid);
  batch.waits = waits == Waits::Yes;
  batches_.push_back(std::move(batch));
  drain();
}

void CommandQueue::clear() {
  cancelPause();
  batches_.clear();
}

void CommandQueue::resumeIfInvalid() {
  if (!pause_ || batches_.empty()) return;
  const Validity valid = batches_.front().valid;
  if (!valid || valid()) return;
  cancelPause();
  drain();
}

void CommandQueue::cancelPause() {
  if (pause_ && timers_) timers_->clearTimer(*pause_);
  pause_.reset();
}

// One loop sends everything; a sender that enqueues more only appends to the batches
// this loop is already walking through.
void CommandQueue::drain() {
  if (busy()) return;
  draining_ = true;
  const std::weak_ptr<char> alive = alive_;
  while (!batches_.empty()) {
    if (batches_.front().commands.empty()) {
      batches_.pop_front();
      continue;
    }
    if (const Validity valid = batches_.front().valid; valid && !valid()) {
      if (alive.expired()) return;
      if (!batches_.empty()) batches_.pop_front();
      continue;
    }
    Batch& front = batches_.front();
    std::string command = std::move(front.commands.front());
    front.commands.pop_front();
    const auto pause = front.waits ? waitMilliseconds(command) : std::nullopt;
    if (pause && timers_) {
      pause_ = timers_->setTimer(*pause, [this, alive] {
        if (alive.expired()) return;
        pause_.reset();
        drain();
      });
      draining_ = false;
      return;
    }
    if (pause) continue;  // without timers the pause is skipped
    const Sender sender = front.sender;  // a copy: the sender may clear the queue
    sender(command);
    if (alive.expired()) return;  // the queue went away with its session
  }
  draining_ = false;
}

}  // namespace kestrel::session
