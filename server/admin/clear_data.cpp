/*
 * Empties record tables and zeroes running figures, for the whole business or just for the seats,
 * and checks the access code typed for the clear-data action. Each wipe works through update
 * cursors and neither begins nor commits, so its changes belong to the caller's transaction.
 * Products and branches are edited in place instead of deleted, so their other fields survive.
 */
#include "server/admin/clear_data.h"

#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/floor_plan.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "schema/supplier.h"

namespace {

template <class T>
void removeEvery() {
  dbCursor<T> records(dbCursorForUpdate);
  records.removeAll();
}

}  // namespace

void clearOperationalData() {
  removeEvery<PO>();
  removeEvery<PItem>();
  removeEvery<SO>();
  removeEvery<SItem>();
  removeEvery<Purchase>();
  removeEvery<PurchaseItem>();
  removeEvery<TO>();
  removeEvery<TItem>();
  removeEvery<TPO>();
  removeEvery<TPItem>();
  removeEvery<Shift>();
  removeEvery<ShItem>();
  removeEvery<Stock>();
  removeEvery<DeskTicket>();
  removeEvery<SOProductDel>();
  removeEvery<Cash>();

  // The older layouts keep the counts under their own names too: every
  // copy is zeroed, whichever the build reads.
  dbCursor<Product> products(dbCursorForUpdate);
  dbCursor<BranchInfo> stockLine(dbCursorForUpdate);
  for (Product* p = products.selectAll() ? products.current() : nullptr; p; p = products.next()) {
    for (std::size_t k = 0; k < p->branchInfos.length(); ++k) {
      BranchInfo* line = stockLine.at(p->branchInfos[k]);
      // A reference that leads to no stock line is passed over, and the product's other lines are
      // still zeroed.
      if (line == nullptr) continue;
      line->quantity = line->quantity601 = line->quantity603 = 0;
      line->monthSale = line->monthSale601 = line->monthSale603 = 0;
      stockLine.update();
    }
    p->quantity = p->quantity601 = p->quantity603 = 0;
    p->averageCost = 0;
    products.update();
  }
  dbCursor<Branch> branches(dbCursorForUpdate);
  for (Branch* b = branches.selectAll() ? branches.current() : nullptr; b; b = branches.next()) {
    b->cash = 0;
    branches.update();
  }
}

void clearSeatData() {
  removeEvery<DeskTicket>();
  dbCursor<SO> orders(dbCursorForUpdate);
  // The loop below reads current() before it tests anything, so it needs at least one selected
  // record.
  if (orders.selectWhere("completed=false") == 0) return;
  do {
    orders.current()->completed = true;
    orders.update();
  } while (orders.next() != nullptr);
}

// Typing "ab12" matches a setting of "AB12". The setting is compared as stored, so one holding a
// small ASCII letter matches nothing. The empty setting is refused first, since an empty entry
// would equal it.
bool clearDataCodeMatches(const std::string& entered, const std::string& setting) {
  if (setting.empty()) return false;
  std::string upper = entered;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    const auto c = static_cast<unsigned char>(upper[i]);
    if (c >= 0x81) {
      ++i;  // a Big5 lead byte: its second byte may look like a letter
    } else if (c >= 'a' && c <= 'z') {
      upper[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper == setting;
}
