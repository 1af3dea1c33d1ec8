// One server per folder, within one process: each guard opens the lock file
// on its own, so a second guard meets the first as another copy would.
#include "server/admin/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "testing/temp_dir.h"

namespace {

TEST(SingleInstance, SecondCopyCallsTheFirstForward) {
  testing_support::TempDir dir;
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;

  SingleInstance first(dir.path());
  ASSERT_EQ(first.acquire(), SingleInstance::Start::first);
  first.listen([&] {
    std::lock_guard<std::mutex> lock(m);
    ++calls;
    cv.notify_all();
  });

  SingleInstance second(dir.path());
  EXPECT_EQ(second.acquire(), SingleInstance::Start::another);
  EXPECT_TRUE(second.askToComeForward());
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return calls == 1; });
  }

  // Another folder is another server.
  testing_support::TempDir otherDir;
  SingleInstance other(otherDir.path());
  EXPECT_EQ(other.acquire(), SingleInstance::Start::first);
  EXPECT_NE(other.socketName(), first.socketName());

  // Once the first lets go, the folder is free at once.
  first.release();
  SingleInstance third(dir.path());
  EXPECT_EQ(third.acquire(), SingleInstance::Start::first);
  EXPECT_EQ(calls, 1);
}

TEST(SingleInstance, FolderThatCannotHoldTheLockFails) {
  testing_support::TempDir dir;
  SingleInstance guard(dir.path() + "/missing");
  EXPECT_EQ(guard.acquire(), SingleInstance::Start::failed);
  EXPECT_FALSE(guard.error().empty());
}

}  // namespace
