/*
 * Tests ListenerSet, whose add returns a Remover. Listeners run in the order they were added. A
 * remover can be called more than once, and a listener removed by an earlier one during the same
 * call is skipped. A remover kept after its set is destroyed does nothing when called.
 */
#include "kestrel/session/listener_set.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::session {
namespace {

TEST(ListenerSet, CallsInRegistrationOrderAndStopsAfterRemoval) {
  ListenerSet<int> set;
  std::vector<std::string> calls;
  auto removeA = set.add([&](int v) { calls.push_back("a" + std::to_string(v)); });
  set.add([&](int v) { calls.push_back("b" + std::to_string(v)); });
  set.call(1);
  removeA();
  // Calling the same remover a second time changes nothing, so "b2" still arrives.
  removeA();
  set.call(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "b2"}));
}

TEST(ListenerSet, ListenerRemovedByAnEarlierOneIsNotCalled) {
  ListenerSet<> set;
  std::vector<std::string> calls;
  Remover removeB;
  set.add([&] {
    calls.push_back("a");
    removeB();
  });
  removeB = set.add([&] { calls.push_back("b"); });
  set.call();
  EXPECT_EQ(calls, std::vector<std::string>{"a"});
}

TEST(ListenerSet, RemoverOutlivingTheSetDoesNothing) {
  Remover remove;
  {
    ListenerSet<> set;
    remove = set.add([] {});
  }
  remove();
}

}  // namespace
}  // namespace kestrel::session
