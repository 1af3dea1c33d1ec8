#include "server/admin/data_patch.h"

#include "schema/about_config.h"
#include "server/admin/data_patch_support.h"

namespace data_patch {

LiveRecords::LiveRecords(dbTableDescriptor& table) {
  dbAnyCursor cursor(table, dbCursorViewOnly, nullptr);
  if (cursor.selectAll() == 0) return;
  first_ = cursor.currentId();
  ids_.reserve(cursor.selectionCount());
  do {
    ids_.push_back(cursor.currentId());
  } while (cursor.gotoNext());
  std::sort(ids_.begin(), ids_.end());
}

void LiveRecords::erase(oid_t oid) {
  auto at = std::lower_bound(ids_.begin(), ids_.end(), oid);
  if (at != ids_.end() && *at == oid) ids_.erase(at);
}

}  // namespace data_patch

int dataPatchLevel() {
  dbCursor<AboutConfig> about;
  return about.selectAll() == 0 ? -1 : about.current()->version;
}

int runDataPatches(const DataPatchSettings& settings) {
  if (dataPatchLevel() < 0) return -1;
  int run = 0;
  for (std::span<const DataPatchStep> steps : {earlyDataPatchSteps(), laterDataPatchSteps()}) {
    for (const DataPatchStep& step : steps) {
      {
        dbCursor<AboutConfig> about(dbCursorForUpdate);
        if (about.selectAll() == 0 || about.current()->version >= step.level) continue;
        // The level first: a step that inserts its records runs once even
        // when a later step of the same start fails and the start is run
        // again (the whole start is rolled back, level and records alike).
        about.current()->version = step.level;
        about.update();
      }
      if (settings.beforeStep) settings.beforeStep(step.level);
      step.change(settings);
      ++run;
    }
  }
  return run;
}
