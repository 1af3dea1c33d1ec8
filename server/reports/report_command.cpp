#include "server/reports/report_command.h"

#include <optional>

#include "engine/database.h"
#include "link/message/message.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/rights.h"
#include "server/protocol/server_api.h"
#include "server/protocol/session.h"
#include "server/reports/report_table.h"
#include "server/reports/sliced_read.h"

std::int32_t handleReport(WWWconnection& con) {
  // A frame that could not be received ends the session: the link is out of
  // step.
  if (!receiveMessage(con)) return 0;
  const char* code = getString(con);
  dbDatabase& db = serverDatabase(con);
  // The whole report reads one committed state with no lock: the tills
  // never wait for it. (Without a snapshot it reads under the shared lock,
  // in slices.)
  std::optional<dbSnapshotScope> snapshot;
  if (reportSlicing().snapshots) snapshot.emplace(db);
  dbCheck(db.beginTransaction(dbDatabase::dbSharedLock));
  const ReportEntry* entry = findReport(code);
  if (entry == nullptr || entry->build == nullptr) {
    putString(con, "");
    return 1;
  }
  // A refused report is answered as an unknown one (checkSessionRight puts
  // the empty text).
  if (!checkSessionRight(con, REPORT, code)) return 1;
  // A branch-bound employee gets his branch's figures only: a report of
  // the whole chain, or one asked for another branch, is answered as one
  // he may not have.
  if (entry->branches == ReportBranches::chain && sessionBranch(con) != 0) {
    putString(con, "");
    return 1;
  }
  Report report(con, db);
  try {
    entry->build(report);
  } catch (const Report::OtherBranchAsked&) {
    putString(con, "");
  }
  return 1;
}

void installReportCommand(CommandTable& table) { table.set(REPORT, handleReport); }
