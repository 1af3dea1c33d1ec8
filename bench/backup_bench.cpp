// backup_bench: the automatic backup of a big shop's database while its
// tills sell, and what it costs them.
//
//   backup_bench FOLDER [--tills N] [--products N] [--branches N]
//                [--till-password TEXT] [--load PATH] [--baseline S]
//                [--port N] [--whole-lock] [--without-backup S] [--pace MS]
//                [--trace FILE]
//
// FOLDER holds a zorvanta-gen shop. The database is served on a loopback
// port (--port, else one of the system's choice) and zorvanta-load (beside
// this program unless --load names it) drives --tills tills against it.
// After a baseline window of the tills alone, the backup runs as the server
// runs it: the committed state pinned as a snapshot (DatabaseSnapshot; a
// copy under the shared lock where no snapshot can be had) and compressed
// into FOLDER/bench.jbf (clFastest, 16384-byte blocks) as it is read, with
// no lock held. It prints how long the taking took and the lock was held,
// how long the archive took, its size, the server's own memory before and at
// its end, and the tills' count, median, 99th percentile and longest SELECT
// "BS" and INSERT "SO" in the baseline, while the state is taken, during the
// whole backup, in the 2 s after it and then in a window of the tills alone
// as long as the backup took (the machine's own noise over that span), each
// window with its checkouts over the baseline's p99 + 20 ms.
// With --whole-lock the archive is then written a second time with the
// exclusive lock held throughout (the way that stalls every till), for
// comparison in the same run. bench.jbf is left in the folder.
// It also prints the sales stored from the backup's start to 2 s after it
// and how much the file grew meanwhile; with --without-backup S the tills
// sell S seconds after the baseline with no backup, and the same two
// figures come for that span (run it on a fresh copy of the same chain for
// the growth of the same sales without a backup).
// The commit logs are sized as a server's installation sizes them by
// default. --trace keeps the tills' zorvanta-load trace in FILE, and the
// backup's start and end are printed on its clock, for till_stops.py with
// the probes of the disk taken beside the run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/loopback_server.h"
#include "bench/till_load.h"
#include "engine/ostix.h"
#include "server/admin/backup_file.h"
#include "server/admin/database_snapshot.h"
#include "server/admin/installation_settings.h"
#include "server/admin/server_state.h"
#include "ui/headless.h"

namespace {

using namespace bench_support;

struct Options {
  std::string folder;
  int tills = 16;
  int products = 50000;
  int branches = 30;
  std::string tillPassword;
  std::string load;
  int baseline = 10;
  int port = 0;
  bool wholeLock = false;
  int withoutBackup = 0;
  int paceMs = 0;  // each till begins a sale every MS ms (0: flat out)
  std::string trace;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: backup_bench FOLDER [--tills N] [--products N] [--branches N] [--till-password TEXT]\n"
               "                    [--load PATH] [--baseline S] [--port N] [--whole-lock] [--without-backup S]\n"
               "                    [--pace MS] [--trace FILE]\n");
  std::exit(2);
}

Options readOptions(int argc, char** argv) {
  Options o;
  if (argc < 2) usage();
  o.folder = std::filesystem::absolute(argv[1]).lexically_normal().string();
  while (o.folder.size() > 1 && o.folder.back() == '/') o.folder.pop_back();
  for (int i = 2; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--whole-lock") {
      o.wholeLock = true;
      continue;
    }
    if (i + 1 >= argc) usage();
    const char* v = argv[++i];
    if (a == "--tills") o.tills = std::atoi(v);
    else if (a == "--products") o.products = std::atoi(v);
    else if (a == "--branches") o.branches = std::atoi(v);
    else if (a == "--till-password") o.tillPassword = v;
    else if (a == "--load") o.load = v;
    else if (a == "--baseline") o.baseline = std::atoi(v);
    else if (a == "--port") o.port = std::atoi(v);
    else if (a == "--without-backup") o.withoutBackup = std::atoi(v);
    else if (a == "--pace") o.paceMs = std::atoi(v);
    else if (a == "--trace") o.trace = v;
    else usage();
  }
  return o;
}

double millisBetween(std::int64_t from, std::int64_t to) { return static_cast<double>(to - from) / 1e6; }

// The process's resident memory of its own (this process serves the
// tills), KB: the mapped database's pages, which the tills' work maps in
// as it goes, are left out.
long residentKb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb;
}

// A checkout slower than this (the baseline's p99 + 20 ms) is counted in
// every window.
double slowCheckoutMillis = -1;

void printRow(const char* what, double millis, const Load& load, const std::vector<Window>& windows) {
  std::printf("%-28s %10.1f |", what, millis);
  printFigures(during(load.samples(), "SELECT BS", windows));
  std::printf(" |");
  const Figures so = during(load.samples(), "INSERT SO", windows, slowCheckoutMillis);
  printFigures(so);
  std::printf(" | %6zu\n", so.over);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = readOptions(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also when stopped early
  ui::headless::install();
  setWorkingFolder(o.folder);
  const std::string file = databaseFile();
  const std::string archive = pathIn(o.folder, "bench.jbf");

  // The engine's own default is four times the server's: flat out, the
  // checkpoints of logs that size held the tills 80-95 ms with or without
  // a backup, stops that a server at its own setting does not make.
  dbDatabase::commitLogLimit = static_cast<std::size_t>(InstallationSettings{}.commitLogMB) << 20;
  ostixDatabase db;
  db.directory = o.folder;
  if (!db.open(databaseName.c_str(), file.c_str())) {
    std::fprintf(stderr, "cannot open %s\n", file.c_str());
    return 1;
  }
  db.commit();
  std::printf("backup_bench: %s, %.1f MB, %d tills, %u cores\n", file.c_str(),
              static_cast<double>(std::filesystem::file_size(file)) / (1 << 20), o.tills,
              std::thread::hardware_concurrency());

  auto server = std::make_unique<LoopbackServer>(db, ClientLinkSettings{}, o.port);
  const std::string program =
      o.load.empty() ? (std::filesystem::path(argv[0]).parent_path() / "zorvanta-load").string() : o.load;
  std::vector<std::string> loadArgs{"--server",   "127.0.0.1:" + std::to_string(server->port()),
                                    "--tills",    std::to_string(o.tills),
                                    "--seconds",  "86400",
                                    "--products", std::to_string(o.products),
                                    "--branches", std::to_string(o.branches),
                                    "--password", o.tillPassword};
  if (o.paceMs > 0) {
    loadArgs.push_back("--pace");
    loadArgs.push_back(std::to_string(o.paceMs));
  }
  Load load(program, loadArgs);
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the tills log in
  const std::int64_t baseFrom = nowNanos();
  std::this_thread::sleep_for(std::chrono::seconds(o.baseline));
  const std::int64_t baseTo = nowNanos();
  auto fileMb = [&] { return static_cast<double>(std::filesystem::file_size(file)) / (1 << 20); };
  auto salesBetween = [&](std::int64_t from, std::int64_t to) {
    return std::count_if(load.samples().begin(), load.samples().end(), [&](const Load::Sample& s) {
      return s.command == "INSERT SO" && s.start >= from && s.start < to;
    });
  };
  if (o.withoutBackup > 0) {
    const double before = fileMb();
    const std::int64_t from = nowNanos();
    std::this_thread::sleep_for(std::chrono::seconds(o.withoutBackup));
    const std::int64_t to = nowNanos();
    const double after = fileMb();
    load.stop();
    std::printf("no backup: %ld sales in %.1f s; the file grew %.1f MB (%.1f to %.1f MB), %.2f KB a sale\n",
                static_cast<long>(salesBetween(from, to)), millisBetween(from, to) / 1000.0, after - before, before,
                after, (after - before) * 1024.0 / std::max<long>(1, static_cast<long>(salesBetween(from, to))));
    server.reset();
    db.close();
    return 0;
  }

  // The backup as the server makes it.
  TBackupFile backup;
  backup.BackupTitle = "Backup Ostix";
  backup.CompressionLevel = TCompressionLevel::clFastest;
  backup.MaxSize = 2147483647;
  auto held = std::make_unique<DatabaseSnapshot>();
  DatabaseSnapshot& snapshot = *held;
  backup.OnOpenSource = [&](const std::string& name) -> std::unique_ptr<TBackupFile::Source> {
    if (name != file) return nullptr;
    auto s = std::make_unique<TBackupFile::Source>();
    s->stream = snapshot.stream();
    s->date = snapshot.date();
    return s;
  };
  const long residentBefore = residentKb();
  // The most the writers held back for the backup's reading: the bound at
  // which the engine cuts a reading off (dbDatabase::snapshotHeldLimit) is
  // set against it.
  std::atomic<bool> watching{true};
  std::atomic<std::size_t> mostHeld{0};
  std::atomic<std::int64_t> mostHeldAt{0};
  std::thread heldWatch([&] {
    while (watching.load()) {
      const std::size_t held = db.heldBackBytes();
      if (held > mostHeld.load()) {
        mostHeld.store(held);
        mostHeldAt.store(nowNanos());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const double sizeAtStart = fileMb();
  const std::int64_t start = nowNanos();
  if (!snapshot.take(db, file, true)) {
    std::fprintf(stderr, "the copy failed\n");
    return 1;
  }
  const std::int64_t taken = nowNanos();
  std::printf("took %.1f MB (%s): %.1f ms, the lock held %.1f ms\n", snapshot.size() / 1048576.0,
              snapshot.pinned() ? "a pinned snapshot" : "a copy under the lock", millisBetween(start, taken),
              snapshot.lockedMicros() / 1000.0);
  const bool ok = backup.Backup({file}, archive);
  const long residentAfter = residentKb();
  const bool pinned = snapshot.pinned();
  const double lockedMillis = snapshot.lockedMicros() / 1000.0;
  held.reset();  // let go, as the server does once the archive is written
  const std::int64_t done = nowNanos();
  const double archiveMb = static_cast<double>(std::filesystem::file_size(archive)) / (1 << 20);

  // What was held back for the reading goes back to use in the writers
  // that follow.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::int64_t afterTo = nowNanos();
  const double sizeAfter = fileMb();
  watching.store(false);
  heldWatch.join();
  // The tills alone again for as long as the backup took: what the
  // machine's own noise gives over such a span, to set the backup's
  // slow checkouts against.
  const std::int64_t aloneFrom = nowNanos();
  std::this_thread::sleep_for(std::chrono::nanoseconds(done - start));
  const std::int64_t aloneTo = nowNanos();
  std::int64_t wholeFrom = 0, wholeTo = 0;
  if (o.wholeLock) {
    TBackupFile plain;
    plain.BackupTitle = backup.BackupTitle;
    plain.CompressionLevel = TCompressionLevel::clFastest;
    plain.MaxSize = 2147483647;
    wholeFrom = nowNanos();
    db.beginExclusive();
    plain.Backup({file}, archive);
    db.commit();
    wholeTo = nowNanos();
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  load.stop();
  if (!o.trace.empty()) {
    std::error_code failed;
    std::filesystem::copy_file(load.tracePath(), o.trace, std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) std::fprintf(stderr, "cannot keep the trace in %s: %s\n", o.trace.c_str(), failed.message().c_str());
    std::printf("the trace in %s; the backup from %lld to %lld ns on its clock\n", o.trace.c_str(),
                static_cast<long long>(start), static_cast<long long>(done));
  }

  std::printf("\nbackup %s: taken in %.1f ms (lock held %.1f ms), archive %.2f s, %.1f MB (%d%% smaller); "
              "server's own memory %.0f MB before, %.0f MB at the end of the archive\n",
              ok ? "written" : "FAILED", millisBetween(start, taken), lockedMillis, millisBetween(taken, done) / 1000.0,
              archiveMb, backup.CompressionRate(), residentBefore / 1024.0, residentAfter / 1024.0);
  std::printf("held back for the readers at most %.1f MB (%.2f s after the start; the bound %.0f MB), %.1f MB when "
              "the run ended\n",
              mostHeld.load() / 1048576.0, static_cast<double>(mostHeldAt.load() - start) / 1e9,
              db.heldBackBound() / 1048576.0, db.heldBackBytes() / 1048576.0);
  {
    const long sales = static_cast<long>(salesBetween(start, afterTo));
    std::printf("from the backup's start to 2 s after it: %ld sales in %.1f s; the file grew %.1f MB (%.1f to %.1f "
                "MB), %.2f KB a sale\n",
                sales, millisBetween(start, afterTo) / 1000.0, sizeAfter - sizeAtStart, sizeAtStart, sizeAfter,
                (sizeAfter - sizeAtStart) * 1024.0 / std::max<long>(1, sales));
  }
  slowCheckoutMillis = during(load.samples(), "INSERT SO", {{baseFrom, baseTo}}).p99 + 20;
  std::printf("\n%-28s %10s |%6s %7s %7s %7s |%6s %7s %7s %7s | SO > %.1f ms\n", "window", "ms", "BS n", "p50 ms",
              "p99 ms", "max ms", "SO n", "p50 ms", "p99 ms", "max ms", slowCheckoutMillis);
  printRow("baseline (tills alone)", millisBetween(baseFrom, baseTo), load, {{baseFrom, baseTo}});
  printRow(pinned ? "taking the snapshot" : "copy under the shared lock", millisBetween(start, taken), load,
           {{start, taken}});
  printRow("whole backup", millisBetween(start, done), load, {{start, done}});
  printRow("the 2 s after it", millisBetween(done, afterTo), load, {{done, afterTo}});
  printRow("tills alone, as long", millisBetween(aloneFrom, aloneTo), load, {{aloneFrom, aloneTo}});
  // When the slowest checkouts of the backup came: a pause of the
  // backup's own shows as a cluster, the machine's noise does not.
  {
    std::vector<std::pair<double, double>> slow;  // ms, seconds after the start
    for (const Load::Sample& s : load.samples()) {
      if (s.command == "INSERT SO" && s.start >= start && s.start < afterTo)
        slow.emplace_back(s.millis, static_cast<double>(s.start - start) / 1e9);
    }
    std::sort(slow.begin(), slow.end(), std::greater<>());
    std::printf("slowest checkouts from the backup's start to 2 s after it (ms at s after the start):");
    for (std::size_t i = 0; i < std::min<std::size_t>(8, slow.size()); i++)
      std::printf(" %.1f@%.2f", slow[i].first, slow[i].second);
    std::printf("\n");
  }
  if (o.wholeLock) printRow("exclusive lock throughout", millisBetween(wholeFrom, wholeTo), load, {{wholeFrom, wholeTo}});
  server.reset();  // its workers leave the database before it closes
  db.close();
  return ok ? 0 : 1;
}
