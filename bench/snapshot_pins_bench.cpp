// snapshot_pins_bench: writers committing small changes (as tills' sales)
// while readers pin snapshots side by side (as the tills' pages of the
// day's orders do), on a database of many objects: how long the commits
// take (what a pin's index copy makes them wait) and how long a pin takes.
//
//   snapshot_pins_bench [--records N] [--writers N] [--readers N]
//                       [--seconds N] [--hold-ms N] [--dir FOLDER]
//
// The database holds --records records (default 10,000,000: an object
// index of some 40 MB, as a 1M-order chain's); each writer changes five
// records at random and adds one, a grouped commit each; each reader pins
// the committed state, reads 1,000 records at random, holds the pin for
// --hold-ms (default 12) and lets go, then waits 0-10 ms. The file goes to
// a fresh folder under --dir (default /dev/shm, so that the disk's own
// stalls are not measured), removed at the end.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_options.h"
#include "engine/database.h"

namespace {

struct Item {
  std::int32_t value;
};
dbFieldDescriptor* itemFields() { return dbChainFields({describeInt4Field(DB_FIELD(Item, value, 0))}); }

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void printTimes(const char* what, std::vector<double> ms, double seconds) {
  if (ms.empty()) {
    std::printf("%-8s none\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  const auto over = [&](double limit) { return std::count_if(ms.begin(), ms.end(), [&](double m) { return m > limit; }); };
  std::printf("%-8s %9zu %9.1f/s  median %7.3f  p99 %7.2f  p99.9 %7.2f  max %8.2f ms  over 10 ms %5td  over 50 ms %4td\n",
              what, ms.size(), ms.size() / seconds, at(0.5), at(0.99), at(0.999), ms.back(), over(10), over(50));
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t records = 10000000;
  int writers = 4, readers = 6, seconds = 20, holdMs = 12;
  std::string dir = "/dev/shm";
  const char* tool = "snapshot_pins_bench";
  for (int i = 1; i < argc; i++) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s: %s needs a value\n", tool, flag.c_str());
      return 2;
    }
    const char* value = argv[++i];
    if (flag == "--records") records = static_cast<std::size_t>(bench_options::readNumber(tool, argv[i - 1], value, 1000, 100000000));
    else if (flag == "--writers") writers = static_cast<int>(bench_options::readNumber(tool, argv[i - 1], value, 1, 256));
    else if (flag == "--readers") readers = static_cast<int>(bench_options::readNumber(tool, argv[i - 1], value, 0, 256));
    else if (flag == "--seconds") seconds = static_cast<int>(bench_options::readNumber(tool, argv[i - 1], value, 1, 3600));
    else if (flag == "--hold-ms") holdMs = static_cast<int>(bench_options::readNumber(tool, argv[i - 1], value, 0, 60000));
    else if (flag == "--dir") dir = value;
    else {
      std::fprintf(stderr, "%s: unknown flag %s\n", tool, flag.c_str());
      return 2;
    }
  }

  const std::string folder = dir + "/snapshot-pins-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/pins.jov";
  dbTableDescriptor items{"Item", nullptr, sizeof(Item), itemFields};
  dbDatabase db;
  if (!db.open("pins", path.c_str())) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  std::vector<oid_t> ids;
  ids.reserve(records);
  const auto filling = Clock::now();
  for (std::size_t done = 0; done < records;) {
    db.beginExclusive();
    for (std::size_t n = std::min<std::size_t>(200000, records - done); n > 0; n--, done++) {
      const oid_t oid = db.newRecord(items.tableId, sizeof(dbRecord) + sizeof(Item));
      const auto value = static_cast<std::int32_t>(done);
      std::memcpy(db.writableRecord(oid) + sizeof(dbRecord), &value, sizeof value);
      ids.push_back(oid);
    }
    db.commit();
  }
  std::printf("%zu records in %.1f s; %d writers, %d readers holding %d ms, %d s\n", records, msSince(filling) / 1000,
              writers, readers, holdMs, seconds);

  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<double> commits, pins;
  std::atomic<long> refused{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; w++) {
    threads.emplace_back([&, w] {
      db.attach();
      std::mt19937_64 random(w + 1);
      std::vector<double> mine;
      while (!stop) {
        const auto start = Clock::now();
        db.beginExclusive();
        for (int k = 0; k < 5; k++) {
          const oid_t oid = ids[random() % ids.size()];
          const auto value = static_cast<std::int32_t>(random());
          std::memcpy(db.writableRecord(oid) + sizeof(dbRecord), &value, sizeof value);
        }
        db.newRecord(items.tableId, sizeof(dbRecord) + sizeof(Item));
        db.groupCommit();
        mine.push_back(msSince(start));
      }
      db.detach();
      std::lock_guard<std::mutex> guard(mutex);
      commits.insert(commits.end(), mine.begin(), mine.end());
    });
  }
  for (int r = 0; r < readers; r++) {
    threads.emplace_back([&, r] {
      db.attach();
      std::mt19937_64 random(1000 + r);
      std::vector<double> mine;
      std::int64_t sum = 0;
      while (!stop) {
        const auto start = Clock::now();
        if (!db.beginSnapshot()) {
          refused++;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        mine.push_back(msSince(start));
        for (int k = 0; k < 1000; k++) {
          std::int32_t v;
          std::memcpy(&v, reinterpret_cast<const char*>(db.getRow(ids[random() % ids.size()])) + sizeof(dbRecord),
                      sizeof v);
          sum += v;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        db.endSnapshot();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 10000));
      }
      db.detach();
      std::lock_guard<std::mutex> guard(mutex);
      pins.insert(pins.end(), mine.begin(), mine.end());
      if (sum == 42) std::printf(" ");
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (std::thread& t : threads) t.join();
  printTimes("commits", commits, seconds);
  printTimes("pins", pins, seconds);
  if (refused != 0) std::printf("pins refused: %ld\n", refused.load());
  db.close();
  std::filesystem::remove_all(folder);
  return 0;
}
