#include "kestrel/shell/outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace kestrel::shell {
namespace {

Outcome<std::string> greeting(bool ok) {
  if (!ok) return Failure{"no greeting"};
  return std::string("hello");
}

TEST(Outcome, HoldsAValueOrAnErrorTextEvenWhenTheValueIsText) {
  const Outcome<std::string> good = greeting(true);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), "hello");
  EXPECT_THROW((void)good.error(), std::bad_variant_access);

  const Outcome<std::string> bad = greeting(false);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "no greeting");
  EXPECT_THROW((void)bad.value(), std::bad_variant_access);

  EXPECT_EQ(Outcome<int>::success().value(), 0);
  EXPECT_EQ(Outcome<int>::failure("x").error(), "x");
}

TEST(Outcome, MovesItsValueOutAndHasAVoidForm) {
  Outcome<std::unique_ptr<int>> owned = std::make_unique<int>(7);
  std::unique_ptr<int> taken = std::move(owned).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 7);

  const Outcome<void> done;
  EXPECT_TRUE(done.ok());
  EXPECT_THROW((void)done.error(), std::logic_error);
  const Outcome<void> refused = Failure{"refused"};
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "refused");
}

}  // namespace
}  // namespace kestrel::shell
