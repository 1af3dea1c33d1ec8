// The INSERT entries that move stock: goods received ("PO"), purchase
// orders ("Purchase"), held goods-received notes ("TPO"), transfers between
// branches ("Shift") and the stock reset of a branch or the whole shop
// ("StockZero").
//
// Requests after the name:
//   "PO"        [PO][int32 n][n x PItem]               -> [object id][Branch.po + id]
//   "Purchase"  [Purchase][int32 n][n x PurchaseItem]  -> [object id][id]
//   "TPO"       [TPO][int32 n][n x TPItem]             -> [object id]
//   "Shift"     [Shift][int32 n][n x ShItem]           -> [object id][from Branch.shift + id]
//   "StockZero" [int32 employee][int32 branch, 0 = all] -> [int32 adjustments stored]
// A refusal is [-2][text] (StockZero: [0]) and leaves nothing changed: the
// document's rule refuses before anything is stored, and a refused line rolls
// back the document and the lines before it.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/datetime.h"
#include "engine/query.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/record.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "link/records/stock_orders.h"
#include "link/records/wire_lists.h"
#include "link/records/wire_record.h"
#include "server/protocol/session.h"

namespace {

constexpr char supplierOrBranchMissing[] = "找不到供應商或分店.";
constexpr char branchMissing[] = "找不到分店或付款方式.";
constexpr char productMissing[] = "貨品錯誤, 不能儲存.";
constexpr char notStockForGoodsIn[] = "' 不是存貨類, 不能入貨.";
constexpr char notStockForTransfer[] = "' 不是存貨類, 不能調貨.";
constexpr char shortOfStock[] = " 沒有足夠庫存";

void refuse(WWWconnection& con, const std::string& text) {
  putValue(con, STATUS_REFUSED);
  putString(con, text.c_str());
}

// The text of a refused line. A count that would leave the int4 range is a
// line that cannot be stored, like one naming no product.
std::string lineRefusal(const StockLineResult& r, const char* notStockText) {
  switch (r.outcome) {
    case StockLineOutcome::notStockItem:
      return std::string("貨品 '") + r.productName + notStockText;
    case StockLineOutcome::shortOfStock:
      return std::string(r.productName) + shortOfStock;
    default:
      return productMissing;
  }
}

// Reads the line count and the lines after a stored document: each line is
// read over its table's defaults, put through `apply` (the line's stock
// effect and its checks), stored and appended to the document's `items`;
// `finish(document)` may then add what the document keeps of its lines.
// A refused line rolls everything back and answers [-2][text]; false then.
struct NothingKept {
  template <class Doc>
  void operator()(Doc&) const {}
};
template <class Doc, class Line, class Apply, class Finish = NothingKept>
bool storeLines(WWWconnection& con, oid_t document, dbArray<dbReference<Line>> Doc::*items,
                const char* notStockText, Apply&& apply, Finish&& finish = {}) {
  dbDatabase& db = serverDatabase(con);
  const std::int32_t n = getRecordCount<Line>(con);
  std::vector<dbReference<Line>> stored;
  stored.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; i++) {
    Line line;
    readRecord(line, con);
    const StockLineResult r = apply(line);
    if (!r.done()) {
      const std::string text = lineRefusal(r, notStockText);
      db.rollback();
      refuse(con, text);
      return false;
    }
    stored.emplace_back(static_cast<oid_t>(insertRecord(db, line)));
  }
  dbCursor<Doc> docs(dbCursorForUpdate);
  Doc* doc = docs.at(dbReference<Doc>(document));
  (doc->*items).assign(stored.data(), stored.size());
  finish(*doc);
  docs.update();
  return true;
}

void insertGoodsReceivedNote(WWWconnection& con) {
  RuleScope scope;
  PO note;
  readRecord(note, con);
  if (note.transDate.getStamp() == 0) note.transDate = dbDateTime::current();
  note.payDate = dbDateTime::fromTime(0);  // not paid yet
  const std::int32_t oid = insertRecord(serverDatabase(con), note);
  if (oid == recordRefused) {
    refuse(con, supplierOrBranchMissing);
    return;
  }
  // At the till the note's supplier becomes each product's usual one.
  NoteLineTotals totals;
  auto receive = [&](PItem& line) {
    const StockLineResult r = receiveGoodsLine(note, line, NoteSupplier::always);
    if (r.done()) totals.add(line);
    return r;
  };
  if (!storeLines(con, static_cast<oid_t>(oid), &PO::pItems, notStockForGoodsIn, receive,
                  [&](PO& stored) { stored.keepLineTotals(totals); })) {
    return;
  }
  dbCursor<Branch> branches;
  putValue(con, oid);
  putString(con, (std::string(branches.at(note.branch)->po) + std::to_string(note.id)).c_str());
}

void insertPurchaseOrder(WWWconnection& con) {
  RuleScope scope;
  Purchase order;
  readRecord(order, con);
  // The products remember the date the terminal gave the order; the order
  // itself is dated when it is stored.
  Purchase asSent;
  asSent.employee = order.employee;
  asSent.transDate = order.transDate;
  order.transDate = dbDateTime::current();
  const std::int32_t oid = insertRecord(serverDatabase(con), order);
  if (oid == recordRefused) {
    refuse(con, supplierOrBranchMissing);
    return;
  }
  if (!storeLines(con, static_cast<oid_t>(oid), &Purchase::items, notStockForGoodsIn,
                  [&](const PurchaseItem& line) { return orderPurchaseLine(asSent, line); })) {
    return;
  }
  putValue(con, oid);
  putString(con, std::to_string(order.id).c_str());
}

void insertHeldGoodsReceived(WWWconnection& con) {
  RuleScope scope;
  TPO note;
  readRecord(note, con);
  note.transDate = dbDateTime::current();
  note.payDate = dbDateTime::fromTime(0);
  const std::int32_t oid = insertRecord(serverDatabase(con), note);
  if (oid == recordRefused) {
    refuse(con, supplierOrBranchMissing);
    return;
  }
  if (!storeLines(con, static_cast<oid_t>(oid), &TPO::items, notStockForGoodsIn,
                  [](const TPItem& line) { return checkStockProduct(line.product.getOid()); })) {
    return;
  }
  putValue(con, oid);
}

// A transfer never takes a branch below zero, and a branch without a stock
// line for the product has nothing to give (transferStockLine).
void insertBranchTransfer(WWWconnection& con) {
  RuleScope scope;
  Shift note;
  readRecord(note, con);
  const std::int32_t oid = insertRecord(serverDatabase(con), note);
  if (oid == recordRefused) {
    refuse(con, branchMissing);
    return;
  }
  if (!storeLines(con, static_cast<oid_t>(oid), &Shift::items, notStockForTransfer,
                  [&](const ShItem& line) { return transferStockLine(note, line); })) {
    return;
  }
  dbCursor<Branch> branches;
  putValue(con, oid);
  putString(con, (std::string(branches.at(note.from)->shift) + std::to_string(note.id)).c_str());
}

// One adjustment per stock line that is not zero, each through the
// adjustment's own insert rule. The adjustments name the session's
// employee: the id in the request is read and not used, so nobody books a
// reset under another's name.
void zeroStock(WWWconnection& con) {
  RuleScope scope;
  dbDatabase& db = serverDatabase(con);
  getValue<std::int32_t>(con);
  const auto branch = static_cast<oid_t>(getValue<std::int32_t>(con));

  Stock adjustment;
  adjustment.transDate = dbDateTime::current();
  adjustment.employee = dbReference<Employee>(static_cast<oid_t>(sessionEmployee(con)));
  adjustment.branch = dbReference<Branch>(branch);
  adjustment.remark = "庫存歸零";

  dbCursor<Product> products;
  dbQuery stockItems("noStock=false");
  std::int32_t count = 0;
  if (products.select(stockItems) > 0) {
    dbCursor<BranchInfo> lines;
    std::vector<dbReference<BranchInfo>> infos;
    for (const Product* product = products.first(); product != nullptr; product = products.next()) {
      const oid_t productOid = products.currentId();
      const double averageCost = product->averageCost;
      // The rule below rewrites this product: keep its line list first.
      infos.assign(product->branchInfos.base(), product->branchInfos.base() + product->branchInfos.length());
      for (const dbReference<BranchInfo>& ref : infos) {
        if (ref.isNull()) continue;
        const BranchInfo* line = lines.at(ref);
        if (line->quantity == 0 || (branch != 0 && line->branch.getOid() != branch)) continue;
        Stock rec = adjustment;
        if (branch == 0) rec.branch = line->branch;
        rec.product = dbReference<Product>(productOid);
        rec.cost = averageCost;
        rec.quantity = line->quantity == std::numeric_limits<std::int32_t>::min() ? 0 : -line->quantity;
        rec.oid = 0;
        // A stock line at the lowest int4 has no opposite: refused like a rule's refusal.
        const bool negatable = line->quantity != std::numeric_limits<std::int32_t>::min();
        if (!negatable) db.rollback();
        if (!negatable || insertRecord(db, rec) == recordRefused) {  // rolled back
          putValue(con, std::int32_t{0});
          return;
        }
        count++;
      }
    }
  }
  putValue(con, count);
}

}  // namespace

void registerStockInserts() {
  registerInsert("PO", insertGoodsReceivedNote);
  registerInsert("Purchase", insertPurchaseOrder);
  registerInsert("TPO", insertHeldGoodsReceived);
  registerInsert("Shift", insertBranchTransfer);
  registerInsert("StockZero", zeroStock);
}
