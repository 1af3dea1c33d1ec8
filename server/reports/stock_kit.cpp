/*
 * Looks up a product's stock line for a branch, writes a product's purchasing cells, and collects
 * the ids of records dated after a moment. The first two work on a product the caller has already
 * read. The last runs its own selections and joins two date ranges, split at the server's clock,
 * into one list per query.
 */
#include "server/reports/stock_kit.h"

#include <algorithm>

#include "server/protocol/lists/cells.h"

const BranchInfo* firstBranchLine(HeldRecords<BranchInfo>& cursor, const Product& product, oid_t branch) {
  const BranchInfo* found = nullptr;
  // The first match ends the loop, so a later line for the same branch is never read.
  for (std::size_t i = 0; i < product.branchInfos.length() && found == nullptr; i++) {
    const BranchInfo* line = cursor.at(product.branchInfos[i]);
    if (line == nullptr) dbThrowInternalError();
    if (line->branch.getOid() == branch) found = line;
  }
  return found;
}

void putPurchasingCells(Report& report, PurchasingNames& names, oid_t oid, const Product& product) {
  WWWconnection& con = report.con();
  putOidText(con, oid);
  putText(con, names.categories.of(product.category));
  putText(con, product.id);
  putCompactAmount(con, product.purchase);
  putText(con, product.name);
  putText(con, product.description1);
  putText(con, names.suppliers.orEmpty(product.supplier));
  // A product never purchased has no date to show.
  if (product.poDate.stamp == 0)
    putText(con, "");
  else
    putShortDate(con, product.poDate);
  putText(con, names.employees.orEmpty(product.poEmployee));
  putCompactAmount(con, report.cost(product.purchaseCost));
  putCompactAmount(con, product.miniOrder);
}

std::vector<std::vector<oid_t>> fixLater(SlicedRead& read, const dbDateTime& moment,
                                         std::initializer_list<LaterQuery> queries) {
  const dbDateTime now = dbDateTime::current();
  dbDateTime ahead;  // records after this are fixed by one selection each
  // With now 100 and moment 40, this selection takes stamps from 101 and the period below 41 to
  // 100, so no record is listed twice. With moment 150 it alone covers everything after 150.
  ahead.stamp = std::max(now.stamp, moment.stamp);
  std::vector<std::vector<oid_t>> lists;
  for (const LaterQuery& q : queries) {
    dbQuery query;
    query.appendSubexpression(dbDateTime::afterCondition("transDate", ahead));
    q.addRest(query);
    dbAnyCursor cursor(q.table, dbCursorViewOnly, nullptr);
    cursor.select(query);
    std::vector<oid_t> ids;
    for (bool on = cursor.gotoFirst(); on; on = cursor.gotoNext()) ids.push_back(cursor.currentId());
    lists.push_back(std::move(ids));
  }
  if (moment.stamp >= now.stamp) return lists;
  // A deque keeps references to its elements valid while it grows; a vector would not.
  std::deque<dbQuery> pieceQueries;  // dbQuery stays where it was made
  std::vector<SlicedRead::PeriodQuery> period;
  for (const LaterQuery& q : queries) {
    dbQuery& query = pieceQueries.emplace_back();
    query.appendSubexpression(read.inPiece("transDate"));
    q.addRest(query);
    period.push_back({q.table, query});
  }
  dbDateTime first;
  first.stamp = moment.stamp + 1;
  auto days = read.fixPeriod(first, now, period);
  for (std::size_t i = 0; i < lists.size(); i++) {
    // Later ids go behind the period's, which keeps date order.
    days[i].insert(days[i].end(), lists[i].begin(), lists[i].end());
    lists[i] = std::move(days[i]);
  }
  return lists;
}
