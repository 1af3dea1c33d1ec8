// daily_job_bench: the daily statistics and the data patch upgrade on a shop
// made by zorvanta-gen, timed as the server runs them (one transaction on
// the window's thread while every till waits).
//
//   daily_job_bench FOLDER [--upgrade-from LEVEL]
//
// Runs runDailyStatistics once and commits. With --upgrade-from, the data
// patch level is then set back to LEVEL and every step above it runs in one
// transaction; the file's size before and after is printed against the
// 2 GB cap. The folder's database is changed: use a copy.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/about_config.h"
#include "server/admin/daily_job.h"
#include "server/admin/data_patch.h"
#include "server/admin/server_state.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double megabytes(const std::string& file) {
  std::error_code ec;
  return static_cast<double>(std::filesystem::file_size(file, ec)) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: daily_job_bench FOLDER [--upgrade-from LEVEL]\n");
    return 2;
  }
  int upgradeFrom = -1;
  for (int i = 2; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--upgrade-from") upgradeFrom = std::atoi(argv[i + 1]);
  std::string folder = std::filesystem::absolute(argv[1]).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  setWorkingFolder(folder);
  const std::string file = databaseFile();

  ostixDatabase db;
  db.setAllowDroppedFields(true);
  db.directory = folder;
  if (!db.open(databaseName.c_str(), file.c_str())) {
    std::fprintf(stderr, "the database did not open: %s\n", file.c_str());
    return 1;
  }
  std::printf("%s: %.1f MB\n", file.c_str(), megabytes(file));

  auto started = std::chrono::steady_clock::now();
  db.beginExclusive();
  runDailyStatistics();
  db.commit();
  std::printf("runDailyStatistics: %.2f s (committed)\n", secondsSince(started));

  if (upgradeFrom >= 0) {
    {
      dbCursor<AboutConfig> about(dbCursorForUpdate);
      if (about.selectAll() == 0) {
        std::fprintf(stderr, "no AboutConfig record\n");
        return 1;
      }
      about.current()->version = static_cast<std::int16_t>(upgradeFrom);
      about.update();
    }
    db.commit();
    const double before = megabytes(file);
    started = std::chrono::steady_clock::now();
    db.beginExclusive();
    const int steps = runDataPatches(DataPatchSettings{folder, "", nullptr});
    const double ran = secondsSince(started);
    db.commit();
    const double after = megabytes(file);
    std::printf("data patch steps above %d: %d steps, %.2f s, %.2f s with the commit\n", upgradeFrom, steps, ran,
                secondsSince(started));
    std::printf("file: %.1f MB before, %.1f MB after (+%.1f MB; cap 2048 MB)\n", before, after, after - before);
  }
  db.close();
  return 0;
}
