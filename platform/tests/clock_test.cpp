/*
 * Advancing the fixed clock by 1500 ms moves milliseconds and ticks by the full amount, while
 * seconds round down from 1700000001.5 to 1700000001.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

TEST(Clock, FixedTimeMovesOnlyByHand) {
  platform::clock::setFixed(1700000000);
  std::uint64_t tick = platform::clock::tickCount();
  EXPECT_EQ(platform::clock::now(), 1700000000);
  platform::clock::advanceMillis(1500);
  EXPECT_EQ(platform::clock::now(), 1700000001);
  EXPECT_EQ(platform::clock::nowMillis(), 1700000001500);
  EXPECT_EQ(platform::clock::tickCount(), tick + 1500);
  platform::clock::useSystem();
  EXPECT_GT(platform::clock::now(), 1700000000);
}

}  // namespace
