/*
 * Tests CommandQueue, which hands the commands of a batch to a Sender one by one and pauses at
 * "#wait" lines using timers from the host given at construction. Batches run one at a time in the
 * order enqueued. A batch may carry a validity check that is asked before it resumes, and clear or
 * resumeIfInvalid end a pause early. The fake host's advance moves time, so each test controls
 * exactly when a pause ends.
 */
#include "kestrel/session/command_queue.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace kestrel::session {
namespace {

using testing::FakeHost;

class CommandQueueTest : public ::testing::Test {
 protected:
  CommandQueue::Sender record() {
    return [this](const std::string& command) { sent.push_back(command); };
  }

  FakeHost host;
  // Declared after host, so the host exists when the queue is built from its address.
  CommandQueue queue{&host};
  std::vector<std::string> sent;
};

TEST_F(CommandQueueTest, WaitPausesTheRestOfTheBatch) {
  // The commands before the first wait are sent during enqueue itself.
  queue.enqueue({"kill rat", "#wait 1.5s", "flee"}, record());
  EXPECT_EQ(sent, std::vector<std::string>{"kill rat"});
  EXPECT_TRUE(queue.busy());
  host.advance(1499);
  EXPECT_EQ(sent.size(), 1u);
  host.advance(1);
  EXPECT_EQ(sent, (std::vector<std::string>{"kill rat", "flee"}));
  EXPECT_FALSE(queue.busy());
}

TEST_F(CommandQueueTest, LongWaitsAreCapped) {
  queue.enqueue({"#wait 90s", "flee"}, record());
  host.advance(59999);
  EXPECT_TRUE(sent.empty());
  host.advance(1);
  EXPECT_EQ(sent, std::vector<std::string>{"flee"});
}

TEST_F(CommandQueueTest, ABatchEnqueuedDuringAPauseWaitsBehindIt) {
  queue.enqueue({"a", "#wait 100", "b"}, record());
  queue.enqueue({"c"}, record());
  EXPECT_EQ(sent, std::vector<std::string>{"a"});
  host.advance(100);
  EXPECT_EQ(sent, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(CommandQueueTest, WithoutWaitsAWaitIsSentAsText) {
  // {} passes no validity check; with Waits::No the wait line is just another command, and no
  // timer starts.
  queue.enqueue({"#wait 5", "x"}, record(), {}, CommandQueue::Waits::No);
  EXPECT_EQ(sent, (std::vector<std::string>{"#wait 5", "x"}));
  EXPECT_EQ(host.pendingTimers(), 0u);
}

TEST_F(CommandQueueTest, ASenderThatEnqueuesDoesNotRecurse) {
  int depth = 0, deepest = 0;
  CommandQueue::Sender sender = [&](const std::string& command) {
    deepest = std::max(deepest, ++depth);
    sent.push_back(command);
    if (command == "alias") queue.enqueue({"x", "y"}, sender);
    --depth;
  };
  // A batch enqueued from inside the sender is appended rather than run nested, so depth never
  // exceeds one.
  queue.enqueue({"alias", "after"}, sender);
  EXPECT_EQ(deepest, 1);
  // The new batch stands behind the rest of the running one.
  EXPECT_EQ(sent, (std::vector<std::string>{"alias", "after", "x", "y"}));
  EXPECT_FALSE(queue.busy());
}

TEST_F(CommandQueueTest, InvalidBatchesAreDroppedWhenReached) {
  bool valid = true;
  queue.enqueue({"a", "#wait 100", "b"}, record(), [&] { return valid; });
  queue.enqueue({"c"}, record());
  valid = false;
  // The check is asked when the timer fires; it now fails, so "b" is dropped and the next batch,
  // "c", runs.
  host.advance(100);
  EXPECT_EQ(sent, (std::vector<std::string>{"a", "c"}));
}

TEST_F(CommandQueueTest, ResumeIfInvalidEndsAPauseWhoseBatchIsGone) {
  bool valid = true;
  queue.enqueue({"#wait 5000", "b"}, record(), [&] { return valid; });
  queue.enqueue({"c"}, record());
  queue.resumeIfInvalid();  // still valid: the pause stays
  EXPECT_TRUE(sent.empty());
  valid = false;
  // Now the check fails, so the pending timer is cancelled and "c" runs at once.
  queue.resumeIfInvalid();
  EXPECT_EQ(sent, std::vector<std::string>{"c"});
  EXPECT_EQ(host.pendingTimers(), 0u);
  EXPECT_FALSE(queue.busy());
}

TEST_F(CommandQueueTest, ClearDropsEverythingAndTheQueueWorksAgain) {
  queue.enqueue({"a", "#wait 100", "b"}, record());
  // "a" has already been sent; clear drops "b" and cancels its timer.
  queue.clear();
  EXPECT_FALSE(queue.busy());
  EXPECT_EQ(host.pendingTimers(), 0u);
  host.advance(100);
  queue.enqueue({"c"}, record());
  EXPECT_EQ(sent, (std::vector<std::string>{"a", "c"}));
}

TEST_F(CommandQueueTest, ASenderThatClearsStopsTheRest) {
  queue.enqueue({"quit", "more"}, [&](const std::string& command) {
    sent.push_back(command);
    // Clearing from inside the sender drops "more", the rest of the running batch.
    queue.clear();
  });
  queue.enqueue({"next"}, record());
  EXPECT_EQ(sent, (std::vector<std::string>{"quit", "next"}));
}

TEST_F(CommandQueueTest, WithoutTimersAWaitIsSkipped) {
  // A queue built without a host has no timers, so a wait neither pauses nor is sent.
  CommandQueue untimed;
  untimed.enqueue({"a", "#wait 100", "b"}, record());
  EXPECT_EQ(sent, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace kestrel::session
