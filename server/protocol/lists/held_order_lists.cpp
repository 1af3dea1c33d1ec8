// The held documents' lists: every held order ("TO") and held goods-received
// note ("TPO") with its sums, how many held orders are dine-in ("TOCount"),
// the till's grid of held-order tickets ("TO_Barcode"), and the look-up of a
// scanned ticket ("TO_B", "TPO_B").
//
// The dine-in category is the first sales category whose name holds "堂食";
// a category whose name holds "自取" is take-away, one that holds "送" is
// delivery.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "engine/query.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/sales_line.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "server/protocol/lists/filter.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"

namespace {

// The dine-in sales category; null when the shop has none.
dbReference<SOCategory> dineInCategory() {
  dbCursor<SOCategory> categories;
  if (categories.selectWhere("name like '%堂食%'") == 0) return {};
  return categories.currentRef();
}

struct HeldSums {
  double quantity = 0;
  double amount = 0;  // quantity x price over the lines
  double fees = 0;
};

template <class Line, class Doc>
HeldSums heldSums(const Doc& doc, ostixCursor<Line>& lines) {
  HeldSums s;
  for (std::size_t i = 0; i < doc.items.length(); i++) {
    const Line* line = lines.at(doc.items[i]);
    if (line == nullptr) continue;
    s.quantity += line->quantity;
    s.amount += static_cast<double>(line->quantity) * line->price;
    if constexpr (requires { line->fee; }) s.fees += line->fee;
  }
  return s;
}

// The name of a referenced customer or supplier; "NA" without one (or when
// the record it named is gone).
template <class T>
std::string nameOrNA(const dbReference<T>& ref) {
  if (ref.isNull()) return "NA";
  dbCursor<T> records;
  const T* record = findByOid(records, ref.getOid());
  return record != nullptr ? std::string(record->name) : std::string("NA");
}

// ---- "TO" and "TPO" -----------------------------------------------------------------------

// The held documents a session lists: a bound employee's branch's only.
void heldInBranch(dbQuery& q, const BranchCondition& branch) {
  branch.only(q);
  q.add("order by transDate.stamp");
}

void listHeldOrders(WWWconnection& con) {
  const BranchCondition branch(con);
  dbQuery q;
  heldInBranch(q, branch);
  ostixCursor<TO> orders;
  orders.select(q);
  ostixCursor<TItem> lines;
  forEachSelected(orders, [&](TO& order) {
    const HeldSums s = heldSums<TItem>(order, lines);
    putString(con, order.barcode);
    putShortDate(con, order.transDate);
    putText(con, nameOrNA(order.customer));
    putString(con, order.remark);
    putCompactAmount(con, s.quantity);
    putCompactAmount(con, s.amount + s.fees);
  });
}

void listHeldGoodsReceived(WWWconnection& con) {
  const BranchCondition branch(con);
  dbQuery q;
  heldInBranch(q, branch);
  ostixCursor<TPO> notes;
  notes.select(q);
  ostixCursor<TPItem> lines;
  forEachSelected(notes, [&](TPO& note) {
    const HeldSums s = heldSums<TPItem>(note, lines);
    putString(con, note.barcode);
    putShortDate(con, note.transDate);
    putText(con, nameOrNA(note.supplier));
    putString(con, note.remark);
    putCompactAmount(con, s.quantity);
    putCompactAmount(con, s.amount);
  });
}

// ---- "TOCount" ----------------------------------------------------------------------------

// Dine-in and other held orders of a branch (0: of every branch). Without a
// dine-in category the first count is every held order and the second 0.
void countHeldOrders(WWWconnection& con) {
  // A bound employee counts his branch's (another branch's: none).
  bool refused = false;
  const std::int32_t asked = BranchCondition(con).narrow(getValue<std::int32_t>(con), refused);
  if (refused) {
    putValue<std::int32_t>(con, 0);
    putValue<std::int32_t>(con, 0);
    return;
  }
  const dbReference<Branch> branch(static_cast<oid_t>(asked));
  ostixCursor<TO> orders;
  std::int32_t dineIn;
  if (!branch.isNull()) {
    dbQuery q;
    q = "branch=", branch;
    dineIn = static_cast<std::int32_t>(orders.select(q));
  } else {
    dineIn = static_cast<std::int32_t>(orders.selectAll());
  }
  std::int32_t other = 0;
  const dbReference<SOCategory> dine = dineInCategory();
  if (dineIn > 0 && !dine.isNull()) {
    dineIn = 0;
    forEachSelected(orders, [&](TO& order) { ++(order.soCategory == dine ? dineIn : other); });
  }
  putValue(con, dineIn);
  putValue(con, other);
}

// ---- "TO_Barcode" -------------------------------------------------------------------------

// One cell of the till's grid: the ticket text, the customer's contact for
// take-away ("@@" contact "@#") and delivery ("@@" contact "@%"), and the
// amount of the lines without fees, with no decimals.
void listHeldOrderTickets(WWWconnection& con) {
  const dbReference<Branch> branch(static_cast<oid_t>(getValue<std::int32_t>(con)));
  const std::int8_t mode = getValue<std::int8_t>(con);
  dbReference<SOCategory> dine = dineInCategory();
  // A bound employee sees his branch's tickets only.
  const BranchCondition own(con);
  bool refused = false;
  own.narrow(static_cast<std::int32_t>(branch.getOid()), refused);
  if (refused) return;
  dbQuery q;
  if (mode == 1 && !dine.isNull()) {
    own.only(q);
    (own.bound() ? q.add("and soCategory=") : q.add("soCategory=")).bind(dine).add(" order by transDate.stamp");
  } else if (mode == 2 && !dine.isNull()) {
    own.only(q);
    (own.bound() ? q.add("and soCategory<>") : q.add("soCategory<>")).bind(dine).add(" order by transDate.stamp");
  } else {
    q = "branch=", branch, " order by transDate.stamp";
  }
  ostixCursor<TO> orders;
  if (orders.select(q) == 0) return;
  ostixCursor<TItem> lines;
  dbCursor<Customer> customers;
  dbCursor<SOCategory> categories;
  forEachSelected(orders, [&](TO& order) {
    const HeldSums s = heldSums<TItem>(order, lines);
    std::string contact;
    if (!order.customer.isNull()) {
      if (const Customer* c = findByOid(customers, order.customer.getOid())) {
        contact = std::string(c->telephone) + " " + c->person;
      }
    }
    const SOCategory* category = findByOid(categories, order.soCategory.getOid());
    std::string cell = std::string(order.barcode) + "@@";
    if (category != nullptr && std::strstr(category->name, "自取") != nullptr) {
      cell += contact + "@#";
    } else if (category != nullptr && std::strstr(category->name, "送") != nullptr) {
      cell += contact + "@%";
    }
    putText(con, cell + formatDecimals(s.amount, 0));
  });
}

// ---- "TO_B" and "TPO_B" -------------------------------------------------------------------

// Answers the found record's object id alone, or -2 and the end text.
void answerFound(WWWconnection& con, dbAnyCursor& found, bool any) {
  if (any) {
    putValue(con, static_cast<std::int32_t>(found.currentId()));
    return;
  }
  putValue(con, STATUS_REFUSED);
  putString(con, "");
}

// The held order whose ticket text holds the scanned code; an 8-byte code
// is also looked for in the remarks. An empty scan finds nothing.
void findHeldOrder(WWWconnection& con) {
  const std::string code = getString(con);
  ostixCursor<TO> orders;
  if (code.empty()) return answerFound(con, orders, false);
  const std::string pattern = containsPattern(code);
  const char* contains = pattern.c_str();
  // A bound employee finds his branch's held orders only.
  const BranchCondition branch(con);
  dbQuery byBarcode;
  branch.only(byBarcode);
  (branch.bound() ? byBarcode.add("and barcode like ") : byBarcode.add("barcode like ")).bind(contains).add(" escape '!'");
  bool any = orders.select(byBarcode) != 0;
  if (!any && code.size() == 8) {
    dbQuery byRemark;
    branch.only(byRemark);
    (branch.bound() ? byRemark.add("and remark like ") : byRemark.add("remark like ")).bind(contains).add(" escape '!'");
    any = orders.select(byRemark) != 0;
  }
  answerFound(con, orders, any);
}

void findHeldGoodsReceived(WWWconnection& con) {
  const char* code = getString(con);
  ostixCursor<TPO> notes;
  const BranchCondition branch(con);
  dbQuery q;
  branch.only(q);
  (branch.bound() ? q.add("and barcode=") : q.add("barcode=")).bind(code);
  answerFound(con, notes, notes.select(q) != 0);
}

}  // namespace

void registerHeldOrderLists() {
  registerList("TO", listHeldOrders);
  registerList("TPO", listHeldGoodsReceived);
  registerList("TOCount", countHeldOrders);
  registerList("TO_Barcode", listHeldOrderTickets);
  registerList("TO_B", findHeldOrder, ListEnd::none);
  registerList("TPO_B", findHeldGoodsReceived, ListEnd::none);
}
