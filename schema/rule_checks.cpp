#include "schema/rule_checks.h"

#include <unordered_set>

#include "engine/cursor.h"
#include "engine/query.h"

bool nameHeldByOther(dbTableDescriptor& table, const char* name, oid_t self) {
  const char* wanted = name != nullptr ? name : "";
  dbQuery byName;
  byName = "name=", wanted;
  dbAnyCursor named(table, dbCursorViewOnly, nullptr);
  if (named.select(byName) == 0) return false;
  do {
    if (named.currentId() != self) return true;
  } while (named.gotoNext());
  return false;
}

void removeLineRecords(dbTableDescriptor& lines, const std::vector<oid_t>& ids) {
  std::unordered_set<oid_t> wanted(ids.begin(), ids.end());
  wanted.erase(0);
  if (wanted.empty()) return;
  // One walk over the line table: only its own records are ever removed.
  dbAnyCursor cursor(lines, dbCursorForUpdate, nullptr);
  if (cursor.selectAll(dbCursorForUpdate) == 0) return;
  while (!wanted.empty() && !cursor.isEmpty()) {
    if (wanted.erase(cursor.currentId()) != 0) {
      cursor.removeCurrent();  // stands on the next record (or the last one left)
    } else if (!cursor.gotoNext()) {
      break;
    }
  }
}
