/*
 * Exercises object names, shared regions and the objects built on them, within one process and
 * across a fork. In the fork tests the child opens or locks its objects, reports over a pipe and
 * then sleeps until SIGKILL, so no destructor cleans up after it. The parent waits for that report
 * before it kills the child, and reaps it before checking what was left behind. Names come from
 * uniqueName.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/object_name.h"
#include "platform/shared_region.h"
#include "platform/sync.h"
#include "testing/temp_dir.h"

namespace {

TEST(ObjectName, IsAValidPosixNameForAnyText) {
  struct Case {
    std::string raw;
  } cases[] = {{"Kestrova"}, {"/work/shop/9100.jov"}, {"\xA9\xB1\xAE\x61"}, {std::string(600, 'x')},
               {std::string("a\0b", 3)}};
  for (const auto& c : cases) {
    std::string n = platform::objectName(c.raw);
    EXPECT_EQ(n[0], '/');
    EXPECT_EQ(n.find('/', 1), std::string::npos) << c.raw;
    EXPECT_LE(n.size(), 256u);
    EXPECT_EQ(n.find('\0'), std::string::npos);
  }
  // Both texts are longer than the 256 characters allowed, so shortening them must still keep them
  // apart.
  EXPECT_NE(platform::objectName(std::string(600, 'x')), platform::objectName(std::string(601, 'x')));
  // A text that already looks like an escaped slash must not share a name with a real slash.
  EXPECT_NE(platform::objectName("a/b"), platform::objectName("a%2Fb"));
}

TEST(SharedRegion, SecondOpenSharesTheFirstsMemory) {
  std::string name = testing_support::uniqueName("region");
  platform::SharedRegion a, b;
  ASSERT_EQ(a.open(name, 64, [](void* p) { std::memcpy(p, "init", 4); }), 0);
  EXPECT_TRUE(a.created());
  // The second callback must not run: "init" has to survive, not "again".
  ASSERT_EQ(b.open(name, 64, [](void* p) { std::memcpy(p, "again", 5); }), 0);
  EXPECT_FALSE(b.created());
  EXPECT_EQ(std::memcmp(b.data(), "init", 4), 0);
  std::memcpy(a.data(), "seen", 4);
  EXPECT_EQ(std::memcmp(b.data(), "seen", 4), 0);
}

TEST(SharedRegion, TheLastHolderRemovesTheName) {
  std::string name = testing_support::uniqueName("region");
  {
    platform::SharedRegion a;
    ASSERT_EQ(a.open(name, 16), 0);
    std::memcpy(a.data(), "gone", 4);
  }
  // The first holder is gone with its scope, so this open must create the region again, with zeros
  // in place of "gone".
  platform::SharedRegion b;
  ASSERT_EQ(b.open(name, 16), 0);
  EXPECT_TRUE(b.created());
  EXPECT_EQ(static_cast<char*>(b.data())[0], 0);
}

TEST(SharedObjects, LeftoversOfAKilledProcessAreFreshAgain) {
  std::string name = testing_support::uniqueName("killed");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::SharedRegion region;
    platform::Semaphore sem;
    platform::Event event;
    platform::NamedMutex mutex;
    bool ok = region.open(name + ".dm", 128) == 0 && sem.open(name + ".ws", 0) == 0 &&
              event.open(name + ".bce", true, true) == 0 && mutex.open(name + ".in", true) == 0;
    if (ok) std::memset(region.data(), 0x77, 128);
    char c = ok ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    // Keeps all four objects open, and the mutex locked, until the kill.
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  auto start = std::chrono::steady_clock::now();
  platform::SharedRegion region;
  platform::Semaphore sem;
  platform::Event event;
  platform::NamedMutex mutex;
  ASSERT_EQ(region.open(name + ".dm", 128), 0);
  EXPECT_TRUE(region.created());
  EXPECT_EQ(static_cast<unsigned char*>(region.data())[5], 0);
  // The initial values differ from the child's (2 against 0, unset against set), so the checks
  // show whose state is in force.
  ASSERT_EQ(sem.open(name + ".ws", 2), 0);
  EXPECT_EQ(sem.count(), 2);
  ASSERT_EQ(event.open(name + ".bce", true, false), 0);
  EXPECT_FALSE(event.isSet());
  ASSERT_EQ(mutex.open(name + ".in", true), 0);
  EXPECT_TRUE(mutex.created());
  // Releases the ownership taken at creation, so the timed lock below starts from a free mutex.
  mutex.unlock();
  EXPECT_EQ(mutex.lock(100), platform::WaitResult::Signalled);
  mutex.unlock();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(NamedMutex, AHolderThatDiesLeavesItAbandonedForTheWaiter) {
  std::string name = testing_support::uniqueName("abandon");
  platform::NamedMutex mine;
  // Opened before the fork and kept open, so the child joins this mutex and its death leaves the
  // state in place.
  ASSERT_EQ(mine.open(name, false), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::NamedMutex m;
    bool ok = m.open(name, false) == 0 && m.lock() == platform::WaitResult::Signalled;
    char c = ok ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  // While the child lives its lock counts, so this attempt must run out of time.
  EXPECT_EQ(mine.lock(50), platform::WaitResult::TimedOut);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The same call after the death gets the lock, marked Abandoned, and so has to be followed by an
  // unlock.
  EXPECT_EQ(mine.lock(1000), platform::WaitResult::Abandoned);
  mine.unlock();
}

TEST(Semaphore, TimedWaitCountsAndCaps) {
  platform::Semaphore s;
  ASSERT_EQ(s.create(0), 0);
  EXPECT_FALSE(s.wait(20));
  EXPECT_TRUE(s.signal(2));
  EXPECT_TRUE(s.wait(0));
  EXPECT_TRUE(s.wait(0));
  EXPECT_FALSE(s.wait(0));
  // The two waits have emptied the count, so adding the full maximum just fits and one more is
  // refused.
  EXPECT_TRUE(s.signal(platform::Semaphore::kMaxCount));
  EXPECT_FALSE(s.signal(1));
}

}  // namespace
