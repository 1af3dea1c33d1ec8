// The first-come queue that hands the database's exclusive lock from one
// writer to the next.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/turn_queue.h"
#include "testing/temp_dir.h"

namespace {

// A semaphore's count, signalled for a waiter that has not woken yet, goes
// to whoever asks first; a served turn stays with its ticket.
TEST(TurnQueue, AServedTurnBelongsToTheOldestTicketNotToALaterOne) {
  platform::TurnQueue q;
  ASSERT_EQ(q.create(), 0);
  const std::uint32_t first = q.take();
  q.serve();
  const std::uint32_t later = q.take();
  EXPECT_FALSE(q.waitTurn(later, 0)) << "the later ticket took the first one's turn";
  EXPECT_TRUE(q.waitTurn(first, 0));
  EXPECT_EQ(q.waiting(), 1u);
  q.serve();
  EXPECT_TRUE(q.waitTurn(later, 0));
  EXPECT_EQ(q.waiting(), 0u);
}

TEST(TurnQueue, ATimedOutWaitKeepsItsPlace) {
  platform::TurnQueue q;
  ASSERT_EQ(q.create(), 0);
  const std::uint32_t first = q.take();
  EXPECT_FALSE(q.waitTurn(first, 5));
  const std::uint32_t second = q.take();
  q.serve();
  EXPECT_FALSE(q.waitTurn(second, 0));
  EXPECT_TRUE(q.waitTurn(first, 5));
  q.reset();
  EXPECT_EQ(q.waiting(), 0u);
}

// Threads queue one after another; each, on its turn, notes itself and
// serves the next turn (as a lock holder hands the lock on). They run in
// the order they queued, whatever order the system wakes them in.
TEST(TurnQueue, SleepingWaitersAreServedInTheOrderTheyQueued) {
  for (bool named : {false, true}) {
    platform::TurnQueue q;
    ASSERT_EQ(named ? q.open(testing_support::uniqueName("turns")) : q.create(), 0);
    constexpr int kThreads = 40;  // more than the 32 wake-up bits
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        const std::uint32_t ticket = q.take();
        ASSERT_TRUE(q.waitTurn(ticket));
        {
          std::lock_guard<std::mutex> lock(m);
          order.push_back(i);
        }
        q.serve();
      });
      while (q.waiting() != static_cast<std::uint32_t>(i + 1)) std::this_thread::yield();
    }
    q.serve();
    for (std::thread& t : threads) t.join();
    std::vector<int> expected;
    for (int i = 0; i < kThreads; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected) << (named ? "named" : "unnamed");
  }
}

}  // namespace
