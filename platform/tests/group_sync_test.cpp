#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/group_sync.h"
#include "testing/temp_dir.h"

namespace {

// Many threads append and wait at once: each returns only after a sync that
// began after its append has ended, and one sync serves many of them.
TEST(GroupSync, EachWaiterIsCoveredByASyncThatBeganAfterItsAppendAndSyncsAreShared) {
  std::atomic<int> started{0}, coveredUpTo{0}, running{0};
  std::atomic<bool> overlapped{false};
  platform::GroupSync group([&](const std::string&) {
    if (running.fetch_add(1) != 0) overlapped = true;
    const int mine = ++started;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int seen = coveredUpTo.load();
    while (seen < mine && !coveredUpTo.compare_exchange_weak(seen, mine)) {
    }
    running.fetch_sub(1);
    return 0;
  });
  constexpr int threads = 32, rounds = 5;
  std::atomic<int> uncovered{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) {
    pool.emplace_back([&] {
      for (int r = 0; r < rounds; r++) {
        // Read before the append: a sync counted after it may already hold
        // this append (its count is taken just after it begins), and one
        // counted before it began before the append.
        const int before = started.load();
        const std::uint64_t ticket = group.appended();
        if (group.makeDurable("journal.log", ticket) != 0) uncovered++;
        if (coveredUpTo.load() <= before) uncovered++;
      }
    });
  }
  for (auto& th : pool) th.join();
  EXPECT_EQ(uncovered.load(), 0);
  EXPECT_FALSE(overlapped.load()) << "one sync at a time";
  EXPECT_LT(started.load(), threads * rounds / 2) << "the waiters of a running sync share the next one";
}

TEST(GroupSync, AFailedSyncIsReportedAndCoversNobody) {
  int calls = 0;
  platform::GroupSync group([&](const std::string&) { return ++calls == 1 ? EIO : 0; });
  const std::uint64_t ticket = group.appended();
  EXPECT_EQ(group.makeDurable("journal.log", ticket), EIO);
  EXPECT_EQ(group.makeDurable("journal.log", ticket), 0);
  EXPECT_EQ(calls, 2);
  // Durable once: a later wait for the same ticket needs no sync.
  EXPECT_EQ(group.makeDurable("journal.log", ticket), 0);
  EXPECT_EQ(calls, 2);
  // Another file is synced on its own.
  EXPECT_EQ(group.makeDurable("other.log", ticket), 0);
  EXPECT_EQ(calls, 3);
}

TEST(GroupSync, SyncsARealFileAndNamesAMissingOne) {
  testing_support::TempDir dir;
  const std::string path = dir.file("entries.log");
  std::ofstream(path) << "entry";
  platform::GroupSync group;
  EXPECT_EQ(group.makeDurable(path, group.appended()), 0);
  EXPECT_EQ(group.makeDurable(dir.file("missing.log"), group.appended()), ENOENT);
}

}  // namespace
