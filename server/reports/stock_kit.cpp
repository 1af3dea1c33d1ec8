#include "server/reports/stock_kit.h"

#include "server/protocol/lists/cells.h"

const BranchInfo* firstBranchLine(ostixCursor<BranchInfo>& cursor, const Product& product, oid_t branch) {
  const BranchInfo* found = nullptr;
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
