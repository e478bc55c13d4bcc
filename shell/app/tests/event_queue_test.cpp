#include "common/event_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kestrel::shell::app {
namespace {

TEST(OrderedEventQueue, AsksForOneDrainAtATimeAndKeepsOrder) {
  OrderedEventQueue queue;
  EXPECT_TRUE(queue.push({"net-open", "1"}));
  EXPECT_FALSE(queue.push({"net-data", "2"}));
  EXPECT_FALSE(queue.push({"net-close", "3"}));
  auto first = queue.takeAll();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].name, "net-open");
  EXPECT_EQ(first[1].payloadJson, "2");
  EXPECT_EQ(first[2].name, "net-close");
  EXPECT_TRUE(queue.takeAll().empty());
  EXPECT_TRUE(queue.push({"net-open", "4"}));  // a new drain is needed after the last one took everything
}

TEST(OrderedEventQueue, KeepsEachProducersOrder) {
  OrderedEventQueue queue;
  constexpr int kPerThread = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < 3; ++t) {
    producers.emplace_back([&queue, t] {
      for (int i = 0; i < kPerThread; ++i) queue.push({std::to_string(t), std::to_string(i)});
    });
  }
  std::vector<QueuedEvent> seen;
  for (auto& p : producers) p.join();
  for (auto& e : queue.takeAll()) seen.push_back(std::move(e));
  ASSERT_EQ(seen.size(), 3u * kPerThread);
  int next[3] = {0, 0, 0};
  for (const QueuedEvent& e : seen) {
    const int t = std::stoi(e.name);
    EXPECT_EQ(std::stoi(e.payloadJson), next[t]);
    ++next[t];
  }
}

}  // namespace
}  // namespace kestrel::shell::app
