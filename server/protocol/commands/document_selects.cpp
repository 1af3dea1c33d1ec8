// SELECT of the shop's documents: a sales order with its printed number
// ("SO"), the order that carries a number in a branch ("SO_ID", what a backup
// server asks before it pushes an order), the orders a till opened at one
// moment ("SO_Start", how a till finds a sale whose answer it lost), a
// branch's next order number
// ("SO_NextID"), goods-received notes and transfers with their printed
// numbers ("PO", "Shift"), the seat ticket of an open order ("Desk") and the
// held orders and held goods-received notes with their lines as display
// texts ("TO", "TPO").
//
// Every key that names a record is matched against the stored `oid` field
// (bound), so an object id of another table's record finds nothing.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/datetime.h"
#include "engine/query.h"
#include "engine/stored_reference.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/record_instances.h"
#include "link/records/sales_orders.h"
#include "link/records/stock_orders.h"
#include "link/records/wire_record.h"

namespace {

constexpr std::int32_t keepSession = 1;

void putText(WWWconnection& con, const std::string& text) { putString(con, text.c_str()); }

// The branch a document names. A document whose branch is gone fails the
// request: the number it would print has no prefix to stand behind.
const Branch& branchOf(dbCursor<Branch>& branches, const dbReference<Branch>& ref) {
  const Branch* branch = findByOid(branches, ref.getOid());
  if (branch == nullptr) throw std::runtime_error("the document's branch does not exist");
  return *branch;
}

// The printed number: the branch's prefix and the number in decimal.
std::string documentNumber(const char* prefix, std::int32_t id) { return std::string(prefix) + std::to_string(id); }

// ---- sales orders ------------------------------------------------------------------------

std::int32_t selectSalesOrder(WWWconnection& con, std::int32_t oid) {
  dbCursor<SO> orders;
  const SO* order = findByOid(orders, static_cast<oid_t>(oid));
  if (order == nullptr) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  dbCursor<Branch> branches;
  const Branch& branch = branchOf(branches, order->branch);
  putValue(con, order->transDate.getStamp());
  writeRecord(*order, con);
  putText(con, documentNumber(branch.so, order->id));
  return keepSession;
}

// The object id and version of the order with a number in a branch.
std::int32_t selectSalesOrderByNumber(WWWconnection& con, std::int32_t number) {
  const dbReference<Branch> branch(static_cast<oid_t>(getValue<std::int32_t>(con)));
  dbCursor<SO> orders;
  dbQuery q;
  q = "id=", number, " and branch=", branch;
  if (orders.select(q) == 0) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  putValue(con, static_cast<std::int32_t>(orders.currentId()));
  putValue(con, orders.current()->version);
  return keepSession;
}

// The orders of a branch that an employee opened at one moment, numbered at
// or above a floor: how a till finds a sale whose answer it lost, whatever
// number the server gave it. Key: the branch; then the start stamp, the
// employee and the floor; optionally the order's own time stamp when the
// asker set it (0: the server stamped it) and a byte 1 when the order
// carries the floor's number itself. Reply: int32 n (at most 16), n x
// [int32 object id][int8 version].
//
// The look-up goes through an index whenever it can: the one number; else,
// as a branch's next number only grows and an order numbered here got one
// from the floor up to the branch's next, each number of that range; else
// the order's own time. Only a range too wide with no time reads every
// order.
std::int32_t selectSalesOrdersByStart(WWWconnection& con, std::int32_t branchOid) {
  const dbReference<Branch> branch(static_cast<oid_t>(branchOid));
  const std::int32_t start = getValue<std::int32_t>(con);
  const dbReference<Employee> employee(static_cast<oid_t>(getValue<std::int32_t>(con)));
  const std::int32_t floor = getValue<std::int32_t>(con);
  dbDateTime sold;
  sold.stamp = bytesLeft(con) >= 4 ? getValue<std::int32_t>(con) : 0;
  const bool exact = bytesLeft(con) >= 1 && getValue<std::int8_t>(con) != 0;
  constexpr std::size_t most = 16;
  constexpr std::int64_t widestRange = 2000;  // beyond it reading every order is quicker
  std::vector<std::pair<std::int32_t, std::int8_t>> found;
  dbCursor<SO> orders;
  auto take = [&](dbQuery& q) {
    if (orders.select(q) == 0) return;
    do {
      found.emplace_back(static_cast<std::int32_t>(orders.currentId()), orders.current()->version);
    } while (found.size() < most && orders.next());
  };
  dbCursor<Branch> branches;
  const Branch* b = findByOid(branches, static_cast<oid_t>(branchOid));
  const std::int64_t next = b != nullptr ? b->soId : 0;
  if (b == nullptr) {
    // No branch, no order of it.
  } else if (exact || next - floor <= widestRange) {
    const std::int64_t last = exact ? static_cast<std::int64_t>(floor) + 1 : next;
    // One query, compiled once: the number is bound by address.
    std::int32_t number = floor;
    dbQuery q;
    q = "id=", number, " and branch=", branch, " and startDate.stamp=", start, " and employee=", employee;
    for (std::int64_t id = floor; id < last && found.size() < most; ++id) {
      number = static_cast<std::int32_t>(id);
      take(q);
    }
  } else if (sold.stamp > 0) {
    dbQuery q;
    q.appendSubexpression(dbDateTime::betweenCondition("transDate", sold, sold));
    q.add(" and branch=").bind(branch);
    q.add(" and startDate.stamp=").bind(start);
    q.add(" and employee=").bind(employee);
    q.add(" and id>=").bind(floor);
    take(q);
  } else {
    dbQuery q;
    q = "startDate.stamp=", start, " and branch=", branch, " and employee=", employee, " and id>=", floor;
    take(q);
  }
  putValue(con, static_cast<std::int32_t>(found.size()));
  for (const auto& [oid, version] : found) {
    putValue(con, oid);
    putValue(con, version);
  }
  return keepSession;
}

// The number the branch's next order will get; nothing is reserved.
std::int32_t selectNextOrderNumber(WWWconnection& con, std::int32_t branchOid) {
  dbCursor<Branch> branches;
  const Branch* branch = findByOid(branches, static_cast<oid_t>(branchOid));
  if (branch == nullptr) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  putValue(con, branch->soId);
  return keepSession;
}

// ---- goods-received notes and transfers ---------------------------------------------------

std::int32_t selectGoodsReceived(WWWconnection& con, std::int32_t oid) {
  dbCursor<PO> notes;
  if (selectCommand(notes, oid, con)) {
    dbCursor<Branch> branches;
    putText(con, documentNumber(branchOf(branches, notes.current()->branch).po, notes.current()->id));
  }
  return keepSession;
}

std::int32_t selectTransfer(WWWconnection& con, std::int32_t oid) {
  dbCursor<Shift> transfers;
  if (selectCommand(transfers, oid, con)) {
    dbCursor<Branch> branches;
    putText(con, documentNumber(branchOf(branches, transfers.current()->from).shift, transfers.current()->id));
  }
  return keepSession;
}

// ---- the seat of an open order --------------------------------------------------------------

// The ticket of the branch's open order with that number; else of one whose
// tid holds the number; else of one whose customer's telephone holds it.
// Tickets of other branches and tickets without an order never match.
std::int32_t selectSeatOfOrder(WWWconnection& con, std::int32_t number) {
  const dbReference<Branch> branch(static_cast<oid_t>(getValue<std::int32_t>(con)));
  // Digits and an optional sign only: nothing in it acts as a wildcard.
  const std::string pattern = "%" + std::to_string(number) + "%";
  const char* contains = pattern.c_str();
  dbCursor<DeskTicket> tickets;
  dbQuery byNumber;
  byNumber = "branch=", branch, " and so is not null and so.id=", number;
  dbQuery byTid;
  byTid = "branch=", branch, " and so is not null and so.tid like ", contains;
  dbQuery byTelephone;
  byTelephone = "branch=", branch,
  " and so is not null and so.customer is not null and so.customer.telephone like ", contains;
  for (dbQuery* q : {&byNumber, &byTid, &byTelephone}) {
    if (tickets.select(*q) != 0) {
      putValue(con, STATUS_DONE);
      writeRecord(*tickets.current(), con);
      return keepSession;
    }
  }
  putValue(con, STATUS_REFUSED);
  return keepSession;
}

// ---- held documents -------------------------------------------------------------------------

// The product's category, with its no-discount mark: "-" before the object
// id when the category takes no discount. A product without its category
// fails the request (the product rules never store one).
std::string categoryText(const Product& product) {
  dbCursor<ProductCategory> categories;
  const ProductCategory* category = findByOid(categories, product.category.getOid());
  if (category == nullptr) throw std::runtime_error("the product's category does not exist");
  const std::string id = std::to_string(product.category.getOid());
  return category->noDiscount ? "-" + id : id;
}

// The price of the product's first stock row of the branch; 0 without one.
float branchPrice(const Product& product, oid_t branch) {
  dbCursor<BranchInfo> rows;
  for (std::size_t i = 0; i < product.branchInfos.length(); i++) {
    const BranchInfo* row = followStored(rows, product.branchInfos[i]);
    if (row != nullptr && row->branch.getOid() == branch) return row->price;
  }
  return 0.0f;
}

std::string optionIds(const dbArray<dbReference<ProductCategoryOption>>& options) {
  std::string text;
  for (std::size_t i = 0; i < options.length(); i++) {
    if (i > 0) text += ';';
    text += std::to_string(options[i].getOid());
  }
  return text;
}

// The held order and, per line whose product still exists, its 13 texts;
// the empty text ends the lines.
std::int32_t selectHeldOrder(WWWconnection& con, std::int32_t oid) {
  dbCursor<TO> orders;
  if (!selectCommand(orders, oid, con)) return keepSession;
  const TO& order = *orders.current();
  dbCursor<TItem> lines;
  dbCursor<Product> products;
  for (std::size_t i = 0; i < order.items.length(); i++) {
    const TItem* line = followStored(lines, order.items[i]);
    if (line == nullptr) continue;
    const Product* product = findByOid(products, line->product.getOid());
    if (product == nullptr) continue;
    const float listPrice = line->package > 0 ? line->price : branchPrice(*product, order.branch.getOid());
    putText(con, std::to_string(line->product.getOid()));
    putString(con, product->id);
    putString(con, product->name);
    putText(con, formatAmount(line->quantity, true));
    putText(con, formatAmount(line->price));
    putText(con, categoryText(*product));
    putText(con, formatAmount(line->fee));
    putText(con, formatAmount(listPrice));
    putString(con, "100");
    putString(con, product->barcode);
    putString(con, line->remark);
    putText(con, optionIds(line->options));
    putText(con, std::to_string(line->package));
  }
  putString(con, "");
  return keepSession;
}

// The held goods-received note and, per line whose product still exists, its
// 6 texts; the empty text ends the lines.
std::int32_t selectHeldGoodsReceived(WWWconnection& con, std::int32_t oid) {
  dbCursor<TPO> notes;
  if (!selectCommand(notes, oid, con)) return keepSession;
  const TPO& note = *notes.current();
  dbCursor<TPItem> lines;
  dbCursor<Product> products;
  for (std::size_t i = 0; i < note.items.length(); i++) {
    const TPItem* line = followStored(lines, note.items[i]);
    if (line == nullptr) continue;
    const Product* product = findByOid(products, line->product.getOid());
    if (product == nullptr) continue;
    putText(con, std::to_string(line->product.getOid()));
    putString(con, product->id);
    putString(con, product->name);
    putString(con, line->remark);
    putText(con, formatAmount(line->quantity, true));
    putText(con, formatAmount(line->price));
  }
  putString(con, "");
  return keepSession;
}

}  // namespace

void registerDocumentSelects() {
  registerSelect("SO", selectSalesOrder);
  registerSelect("SO_ID", selectSalesOrderByNumber);
  registerSelect("SO_Start", selectSalesOrdersByStart);
  registerSelect("SO_NextID", selectNextOrderNumber);
  registerSelect("PO", selectGoodsReceived);
  registerSelect("Shift", selectTransfer);
  registerSelect("Desk", selectSeatOfOrder);
  registerSelect("TO", selectHeldOrder);
  registerSelect("TPO", selectHeldGoodsReceived);
}
