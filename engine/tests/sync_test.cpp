/*
 * Exercises the synchronisation classes of engine/sync.h, both between threads and between
 * processes. The cross-process tests fork a child that opens its own handles under the same unique
 * name; results come back through a pipe, an exit status or the shared object itself. Each child
 * branch leaves through _exit, so it never runs on into the parent's assertions or the test
 * runner. Sleeps only give the other side time to reach a blocking call, and joins or waitpid
 * order the final checks.
 */
#include "engine/sync.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Parent and child read the same monotonic clock on one host, so stamps taken in the two processes
// can be compared.
long long nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

TEST(dbStartupMutex, SecondProcessSeesInitialisedOnlyAfterDone) {
  std::string name = testing_support::uniqueName("db.in");
  dbStartupMutex first;
  ASSERT_EQ(first.initialize(name.c_str()), dbStartupMutex::notYetInitialized);
  int pipeFd[2];
  ASSERT_EQ(pipe(pipeFd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dbStartupMutex second;
    long long result[2];
    // Expected to block until the parent calls done(); the stamp on the next line records when it
    // returned.
    result[0] = second.initialize(name.c_str());
    result[1] = nowMicros();
    (void)!write(pipeFd[1], result, sizeof result);
    second.close();
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Stamped before done(), not after: the child may wake at once, and a later stamp could then
  // exceed the child's and fail a correct run.
  long long doneAt = nowMicros();
  first.done();
  long long result[2];
  ASSERT_EQ(read(pipeFd[0], result, sizeof result), static_cast<ssize_t>(sizeof result));
  waitpid(child, nullptr, 0);
  EXPECT_EQ(result[0], dbStartupMutex::alreadyInitialized);
  EXPECT_GE(result[1], doneAt);
  EXPECT_FALSE(first.close());
}

TEST(dbProcessLock, CountsBackToFreeAndMakesTheSecondWait) {
  std::string name = testing_support::uniqueName("db.cs");
  dbSharedSegment segment;
  ASSERT_TRUE(segment.open((name + ".dm").c_str(), 64));
  // The lock's counter lives in the shared segment, so the segment must be open before create()
  // and outlive the lock's use.
  auto* counter = static_cast<std::int32_t*>(segment.get());
  dbProcessLock lock;
  ASSERT_TRUE(lock.create(name.c_str(), counter));
  for (int i = 0; i < 3; ++i) {
    lock.enter();
    lock.leave();
  }
  // 1 is the free value: three balanced enter/leave pairs must bring the counter back to it
  // without drift.
  EXPECT_EQ(*counter, 1);

  lock.enter();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    lock.enter();
    entered = true;
    lock.leave();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered.load());
  lock.leave();
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(*counter, 1);
}

TEST(dbProcessLock, ExcludesAcrossProcesses) {
  std::string name = testing_support::uniqueName("db.mcs");
  dbSharedSegment segment;
  ASSERT_TRUE(segment.open((name + ".dm").c_str(), 64));
  auto* words = static_cast<std::int32_t*>(segment.get());
  dbProcessLock lock;
  // Word 0 is the lock's counter and word 1 the data it guards.
  ASSERT_TRUE(lock.create(name.c_str(), &words[0]));
  constexpr int kRounds = 2000;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dbSharedSegment seg;
    // Distinct exit codes tell a failed segment open (2) from a failed lock open (3) when the
    // parent checks the status.
    if (!seg.open((name + ".dm").c_str(), 64)) _exit(2);
    auto* w = static_cast<std::int32_t*>(seg.get());
    dbProcessLock l;
    if (!l.open(name.c_str(), &w[0])) _exit(3);
    for (int i = 0; i < kRounds; ++i) {
      l.enter();
      int v = w[1];
      w[1] = v + 1;  // not atomic: only the lock keeps it exact
      l.leave();
    }
    _exit(0);
  }
  for (int i = 0; i < kRounds; ++i) {
    lock.enter();
    int v = words[1];
    words[1] = v + 1;
    lock.leave();
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Without exclusion both sides could read 10 and both write 11, losing a round. An exact 4000
  // means none of the 2 * 2000 increments was lost.
  EXPECT_EQ(words[1], 2 * kRounds);
  EXPECT_EQ(words[0], 1);
}

TEST(dbNamedObjects, AKilledHolderLeavesNothingThatBlocksTheNextProcess) {
  std::string name = testing_support::uniqueName("killed");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Holds every kind of object, in the worst state: mid-initialisation,
    // the process lock taken, an event set.
    dbStartupMutex init;
    dbSharedSegment monitor;
    dbProcessLock lock;
    dbCountingSemaphore sem;
    dbManualEvent event;
    // The order matters: the lock takes its counter from the monitor segment, and && stops at the
    // first failure, so monitor.get() is reached only after a successful open.
    bool ok = init.initialize((name + ".in").c_str()) == dbStartupMutex::notYetInitialized &&
              monitor.open((name + ".dm").c_str(), 256) &&
              lock.create((name + ".cs").c_str(), static_cast<std::int32_t*>(monitor.get())) &&
              sem.open((name + ".ws").c_str(), 0) && event.open((name + ".bce").c_str(), true);
    if (ok) lock.enter();
    char c = ok ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    // Keeps everything held until the parent's SIGKILL, which cannot be caught, so no destructor
    // or close runs in the child.
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  auto start = Clock::now();
  dbStartupMutex init;
  // The dead child never called done(), yet this caller must be told to initialise rather than
  // wait for it.
  ASSERT_EQ(init.initialize((name + ".in").c_str()), dbStartupMutex::notYetInitialized);
  dbSharedSegment monitor;
  ASSERT_TRUE(monitor.open((name + ".dm").c_str(), 256));
  // Shows the segment was made anew, not inherited with the dead holder's counter in it.
  EXPECT_TRUE(monitor.created());
  dbProcessLock lock;
  ASSERT_TRUE(lock.create((name + ".cs").c_str(), static_cast<std::int32_t*>(monitor.get())));
  lock.enter();
  lock.leave();
  dbCountingSemaphore sem;
  ASSERT_TRUE(sem.open((name + ".ws").c_str(), 0));
  EXPECT_FALSE(sem.waitFor(0));
  dbManualEvent event;
  // Opened unset, whereas the child opened it set; a surviving event would make the next check
  // fail.
  ASSERT_TRUE(event.open((name + ".bce").c_str(), false));
  EXPECT_FALSE(event.waitFor(0));
  init.done();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

TEST(dbCountingSemaphore, SignalZeroAndDrainOnEmpty) {
  dbCountingSemaphore s;
  ASSERT_TRUE(s.create(0));
  s.signal(0);
  EXPECT_FALSE(s.waitFor(10));
  auto start = Clock::now();
  s.drain();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
  s.signal(3);
  s.drain();
  EXPECT_FALSE(s.waitFor(0));
  s.signal(1);
  EXPECT_TRUE(s.waitFor(0));
}

TEST(dbCountingSemaphore, NamedSemaphoreKeepsItsFirstCount) {
  std::string name = testing_support::uniqueName("db.ws");
  dbCountingSemaphore a, b;
  ASSERT_TRUE(a.open(name.c_str(), 1));
  ASSERT_TRUE(b.open(name.c_str(), 5));
  // The count of 1 from the first open stands: b takes it and a finds nothing. Had the 5 been
  // applied, a's wait would succeed.
  EXPECT_TRUE(b.waitFor(0));
  EXPECT_FALSE(a.waitFor(0));
}

TEST(dbCountingSemaphore, WaitReleasesTheMutex) {
  dbMutex m;
  dbCountingSemaphore s;
  ASSERT_TRUE(s.create(0));
  std::atomic<bool> gotMutex{false};
  m.lock();
  std::thread t([&] {
    dbCriticalSection cs(m);
    gotMutex = true;
    s.signal();
  });
  // The thread can signal only after taking m, so this wait must release m while blocked or both
  // sides hang. It returns with m held again, which the final unlock pairs with.
  s.wait(m);
  t.join();
  EXPECT_TRUE(gotMutex.load());
  m.unlock();
}

TEST(dbManualEvent, SecondOpenOfANameIsTheSameEventAcrossProcesses) {
  std::string name = testing_support::uniqueName("db.bce");
  dbManualEvent first;
  ASSERT_TRUE(first.open(name.c_str(), false));
  dbManualEvent same;
  ASSERT_TRUE(same.open(name.c_str(), true));  // initial state ignored: it exists
  EXPECT_FALSE(same.waitFor(0));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dbManualEvent e;
    if (!e.open(name.c_str(), false)) _exit(2);
    e.signal();
    _exit(0);
  }
  // The long timeout covers the child's start-up; a child that fails to open the event shows up
  // here as a false result.
  EXPECT_TRUE(first.waitFor(5000));
  EXPECT_TRUE(same.waitFor(0));  // manual reset: stays set for every waiter
  waitpid(child, nullptr, 0);
  first.reset();
  EXPECT_FALSE(same.waitFor(0));
}

TEST(dbMutex, LockingADestroyedMutexDoesNothing) {
  alignas(dbMutex) unsigned char storage[sizeof(dbMutex)];
  auto* m = new (storage) dbMutex;
  m->lock();
  m->lock();  // re-entrant for its owner
  m->unlock();
  m->unlock();
  m->~dbMutex();
  EXPECT_FALSE(m->isInitialized());
  m->lock();
  m->unlock();
}

TEST(dbThreadContext, EachThreadSeesItsOwnPointer) {
  dbThreadContext<int> ctx;
  int mine = 1, theirs = 2;
  ctx.set(&mine);
  // Starts non-null so that a null seen later can only have come from the thread's own get().
  int* seen = &mine;
  std::thread t([&] {
    seen = ctx.get();
    ctx.set(&theirs);
  });
  t.join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(ctx.get(), &mine);
}

TEST(dbThreadPool, ReusesAFinishedThreadAndRunsRoutinesOneAtATime) {
  struct Work {
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> done{0};
  } work;
  auto routine = [](void* arg) {
    auto* w = static_cast<Work*>(arg);
    int r = ++w->running;
    int m = w->maxRunning.load();
    // Raises the maximum to r. A failed exchange reloads m, so the loop ends once r is stored or
    // another thread has stored a value at least as large.
    while (r > m && !w->maxRunning.compare_exchange_weak(m, r)) {
    }
    // Widens the window in which two routines would overlap if the pool let them.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --w->running;
    ++w->done;
  };
  {
    dbThreadPool pool;
    dbPooledThread* a = pool.create(routine, &work);
    dbPooledThread* b = pool.create(routine, &work);
    EXPECT_NE(a, b);
    pool.join(a);
    pool.join(b);
    dbPooledThread* c = pool.create(routine, &work);
    EXPECT_TRUE(c == a || c == b) << "an idle thread is taken before a new one";
    pool.join(c);
  }
  EXPECT_EQ(work.done.load(), 3);
  // Both a and b were created before either join, so a maximum of 1 shows the pool ran them in
  // turn.
  EXPECT_EQ(work.maxRunning.load(), 1);
}

TEST(dbThread, CreateAndJoin) {
  std::atomic<int> hits{0};
  dbThread t;
  t.create([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &hits);
  t.join();
  EXPECT_EQ(hits.load(), 1);
}

}  // namespace
