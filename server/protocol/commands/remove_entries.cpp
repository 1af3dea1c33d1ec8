// REMOVE's named entries: records deleted after their table's remove rule
// agreed, the notes that moved goods or money cancelled and kept, and the
// small operations of their own (a ticket closed, a floor taken away, a
// user logged out, a child record taken off its parent, a withdrawn sale
// restored).
//
// Every entry answers STATUS_DONE or STATUS_REFUSED. A refusal changes
// nothing: the entry rolls the transaction back before it answers, so what
// a rule or an operation changed before it refused never reaches the file.
// The one who cancels a note or removes a message is the session's
// employee, whatever the request names.
#include "server/protocol/commands/remove_entries.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"
#include "schema/address_book.h"
#include "schema/advanced_category.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/expense_category.h"
#include "schema/floor_plan.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/promotion.h"
#include "schema/queue_ticket.h"
#include "schema/receipt_setup.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/search_word.h"
#include "schema/set_meal.h"
#include "schema/supplier.h"
#include "schema/record.h"
#include "schema/rule_checks.h"
#include "schema/stock.h"
#include "server/protocol/commands/sales_order_insert.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_record.h"
#include "server/protocol/server_files.h"
#include "server/protocol/session.h"

namespace {

void reply(WWWconnection& con, std::int32_t answer) {
  putValue<std::int32_t>(con, answer == recordDone ? STATUS_DONE : STATUS_REFUSED);
}

void done(WWWconnection& con) { putValue<std::int32_t>(con, STATUS_DONE); }

// Rolls back whatever the operation changed, then refuses.
void refuse(WWWconnection& con) {
  serverDatabase(con).rollback();
  putValue<std::int32_t>(con, STATUS_REFUSED);
}

// ---- the family: one table's record by its oid ----------------------------------------

template <class T>
void removeEntry(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  reply(con, removeRecord<T>(serverDatabase(con), oid));
}

// Notes that moved goods or money are kept, cancelled by the session's
// employee. The request's employee id after the oid is not read: the
// session says who acts.
template <class T>
void voidEntry(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  reply(con, voidRecord<T>(serverDatabase(con), oid, sessionEmployee(con)));
}

void removePackageCategoryEntry(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  reply(con, removePackageCategory(serverDatabase(con), oid));
}

// The product's photo files go after its removal is committed, so a
// failed commit never leaves a product without its photos.
void removeProductEntry(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  dbDatabase& db = serverDatabase(con);
  const std::int32_t answer = removeRecord<Product>(db, oid);
  reply(con, answer);
  if (answer != recordDone) return;
  db.commit();
  const std::string folder = fileInFolder(workingFolder(con), "photo");
  for (const char* suffix : {".jpg", "S.jpg"}) {
    std::error_code ignored;
    std::filesystem::remove(fileInFolder(folder, std::to_string(oid) + suffix), ignored);
  }
}

bool loggedIn(WWWconnection& con, std::int32_t employeeOid) {
  const std::string id = std::to_string(employeeOid);
  for (const LoginRow& row : linkServices(con).loginList->rows()) {
    if (row.id == id) return true;
  }
  return false;
}

// A logged-in employee cannot be removed.
void removeEmployeeEntry(WWWconnection& con, std::int32_t oid) {
  if (loggedIn(con, oid)) return refuse(con);
  removeEntry<Employee>(con, oid);
}

// Only the sender (the session's employee) removes a message.
void removeMessageEntry(WWWconnection& con, std::int32_t oid) {
  dbCursor<EmpMsg> message;
  const EmpMsg* m = findByOid(message, oid);
  if (m == nullptr || m->from.getOid() != static_cast<oid_t>(sessionEmployee(con))) return refuse(con);
  removeEntry<EmpMsg>(con, oid);
}

// ---- the sales order ------------------------------------------------------------------

bool ticketNamesOrder(std::int32_t oid) {
  dbReference<SO> order(static_cast<oid_t>(oid));
  dbQuery bySo;
  bySo = "so=", order;
  dbCursor<DeskTicket> tickets;
  return oid != 0 && tickets.select(bySo) != 0;
}

// An order still open at a table is not cancelled.
void cancelOrderEntry(WWWconnection& con, std::int32_t oid) {
  if (ticketNamesOrder(oid)) {
    serverDatabase(con).rollback();
    putValue<std::int32_t>(con, STATUS_REFUSED);
    putString(con, "銷售單未埋單, 不能注銷");
    return;
  }
  voidEntry<SO>(con, oid);
}

void restoreOrderEntry(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  oid_t shortOf = 0;
  const std::int32_t answer = restoreSalesOrder(serverDatabase(con), oid, &shortOf);
  if (answer != recordDone && shortOf != 0) {
    // The restore has rolled back: the product is read in a transaction of
    // its own.
    serverDatabase(con).beginExclusive();
    return refuseSaleLine(con, SaleAnswer::shortage, shortOf, SaleRefusal::withObjectId);
  }
  reply(con, answer);
}

// ---- operations of their own ----------------------------------------------------------

// A queue ticket is never deleted: it is marked completed.
void completeBookingEntry(WWWconnection& con, std::int32_t oid) {
  dbCursor<Booking> booking(dbCursorForUpdate);
  Booking* b = findByOid(booking, oid);
  if (b == nullptr) return refuse(con);
  b->completed = true;
  booking.update();
  done(con);
}

// The newest takings deposit of the branch (oid) and the employee named
// after it.
void removeDepositEntry(WWWconnection& con, std::int32_t oid) {
  const dbReference<Branch> branch(static_cast<oid_t>(oid));
  const dbReference<Employee> employee(static_cast<oid_t>(getValue<std::int32_t>(con)));
  dbQuery query;
  query = "branch=", branch, " and employee=", employee, " order by toTime.stamp desc";
  dbCursor<SaleIn> deposits(dbCursorForUpdate);
  if (deposits.select(query) == 0) return refuse(con);
  deposits.removeCurrent();
  done(con);
}

// The last floor goes, unless a table on it has an open ticket.
void removeFloorEntry(WWWconnection& con, std::int32_t) {
  dbCursor<FloorSize> floors(dbCursorForUpdate);
  const std::uint32_t count = floors.selectAll();
  if (count == 0) return refuse(con);
  const std::int16_t last = static_cast<std::int16_t>(count);
  dbQuery onFloor;
  onFloor = "floor=", last;
  dbCursor<DeskTicket> tickets;
  if (tickets.select(onFloor) != 0) return refuse(con);
  floors.gotoLast();
  floors.removeCurrent();
  done(con);
}

// Takes an employee's row off the login list; the session itself goes on.
void logoutEntry(WWWconnection& con, std::int32_t oid) {
  dbCursor<Employee> employee;
  const Employee* e = findByOid(employee, oid);
  if (e == nullptr || !linkServices(con).loginList->removeById(std::to_string(e->oid))) return refuse(con);
  done(con);
}

// ---- tables and their tickets ----------------------------------------------------------

// The record a request sends after the oid, in its table's wire order.
template <class T>
void readSentRecord(WWWconnection& con, T& record) {
  readRecord(record, con);
}

bool ticketAt(std::int16_t col, std::int16_t row, std::int16_t floor) {
  dbQuery at;
  at = "col=", col, " and row=", row, " and floor=", floor;
  dbCursor<DeskTicket> tickets;
  return tickets.select(at) != 0;
}

// A table of the seat map, found by its place; one with an open ticket
// stays.
void removeDeskEntry(WWWconnection& con, std::int32_t) {
  Desk sent;
  readSentRecord(con, sent);
  if (ticketAt(sent.col, sent.row, sent.floor)) return refuse(con);
  dbQuery at;
  at = "col=", sent.col, " and row=", sent.row, " and floor=", sent.floor;
  dbCursor<Desk> desks(dbCursorForUpdate);
  if (desks.select(at) != 0) desks.removeAllSelected();
  done(con);
}

// The called-order entries of an order: those whose id starts with the
// held order's barcode, or else with the last three digits of the order's
// number. Compared as text, so no character of the prefix is a pattern.
void removeCalledOrders(const SO& order) {
  std::string prefix = order.tid;
  if (prefix.empty()) {
    const std::string number = std::to_string(order.id);
    prefix = number.size() > 3 ? number.substr(number.size() - 3) : number;
  }
  dbCursor<CompleteOrder> called(dbCursorForUpdate);
  std::vector<oid_t> gone;
  called.selectAll();
  for (const CompleteOrder* c = called.first(); c != nullptr; c = called.next()) {
    if (std::strncmp(c->id, prefix.c_str(), prefix.size()) == 0) gone.push_back(called.currentId());
  }
  removeLineRecords(CompleteOrder::dbDescriptor, gone);
}

// Closing a table's ticket: every ticket of its order, or the one ticket
// at that seat when it has no order. The order then has no ticket and its
// called-order entries go. Nothing changes unless a ticket is there.
void closeTicketEntry(WWWconnection& con, std::int32_t) {
  DeskTicket sent;
  readSentRecord(con, sent);
  dbCursor<SO> order(dbCursorForUpdate);
  dbQuery condition;
  if (!sent.so.isNull()) {
    if (findByOid(order, sent.so.getOid()) == nullptr) return refuse(con);
    condition = "so=", sent.so;
  } else {
    condition = "branch=", sent.branch, " and seat=", sent.seat, " and col=", sent.col, " and row=", sent.row,
    " and floor=", sent.floor;
  }
  dbCursor<DeskTicket> tickets(dbCursorForUpdate);
  if (tickets.select(condition) == 0) return refuse(con);
  const dbReference<SO> ticketOrder = tickets.current()->so;
  if (ticketOrder.isNull()) {
    tickets.removeCurrent();
  } else {
    dbQuery sameOrder;
    sameOrder = "so=", ticketOrder;
    dbCursor<DeskTicket> all(dbCursorForUpdate);
    if (all.select(sameOrder) != 0) all.removeAllSelected();
  }
  if (!sent.so.isNull()) {
    order.current()->hasTicket = false;
    order.update();
    removeCalledOrders(*order.current());
  }
  done(con);
}

// ---- a child record taken off its parent ----------------------------------------------

// The child whose object id follows the parent's oid leaves the parent's
// array (the later ones move up, the order is kept) and is deleted. The
// id must be in the array: nothing else is ever deleted this way.
template <class Parent, class Child, class Guard>
void removeChild(WWWconnection& con, std::int32_t oid, dbArray<dbReference<Child>> Parent::*children,
                 Guard mayGo) {
  dbCursor<Parent> parent(dbCursorForUpdate);
  Parent* p = findByOid(parent, oid);
  if (p == nullptr) return refuse(con);
  const oid_t child = static_cast<oid_t>(getValue<std::int32_t>(con));
  if (child == 0 || !mayGo(child)) return refuse(con);
  dbArray<dbReference<Child>>& list = p->*children;
  for (std::size_t i = 0; i < list.length(); i++) {
    if (list[i].getOid() != child) continue;
    removeLineRecords(Child::dbDescriptor, {child});
    list.remove(i);
    parent.update();
    return done(con);
  }
  refuse(con);
}

constexpr auto always = [](oid_t) { return true; };

// An option that sold lines or option prices use stays.
bool optionUnused(oid_t option) {
  const dbReference<ProductCategoryOption> ref(option);
  dbQuery usedBySale;
  usedBySale = "exists i:(options[i]=", ref, ")";
  dbCursor<SItem> lines;
  if (lines.select(usedBySale) != 0) return false;
  dbQuery priced;
  priced = "option=", ref;
  dbCursor<ProductCategoryOptionPrice> prices;
  return prices.select(priced) == 0;
}

void removeOptionEntry(WWWconnection& con, std::int32_t oid) {
  removeChild(con, oid, &ProductCategory::options, optionUnused);
}
void removeDeduceEntry(WWWconnection& con, std::int32_t oid) {
  removeChild(con, oid, &Product::deduces, always);
}
void removeOptionPriceEntry(WWWconnection& con, std::int32_t oid) {
  removeChild(con, oid, &Product::prices, always);
}
void removeQuantityDiscountEntry(WWWconnection& con, std::int32_t oid) {
  removeChild(con, oid, &Product::discounts, always);
}

}  // namespace

void registerRemoveEntries() {
  registerRemove("AExpense", removeEntry<AExpense>);
  registerRemove("AExpenseCategory", removeEntry<AExpenseCategory>);
  registerRemove("Branch", removeEntry<Branch>);
  registerRemove("Cash", removeEntry<Cash>);
  registerRemove("Customer", removeEntry<Customer>);
  registerRemove("CustomerCategory", removeEntry<CustomerCategory>);
  registerRemove("Booking", completeBookingEntry);
  registerRemove("SOCategory", removeEntry<SOCategory>);
  registerRemove("SORemark", removeEntry<SORemark>);
  registerRemove("SaleIn", removeDepositEntry);
  registerRemove("OptionCategory", removeEntry<OptionCategory>);
  registerRemove("SearchWord", removeEntry<SearchWord>);
  registerRemove("Desk", removeDeskEntry);
  registerRemove("DeskTicket", closeTicketEntry);
  registerRemove("Discount", removeEntry<Discount>);
  registerRemove("Employee", removeEmployeeEntry);
  registerRemove("EmpMsg", removeMessageEntry);
  registerRemove("Expense", removeEntry<Expense>);
  registerRemove("ExpenseCategory", removeEntry<ExpenseCategory>);
  registerRemove("FloorSize", removeFloorEntry);
  registerRemove("Logout", logoutEntry);
  registerRemove("PaymentMethod", removeEntry<PaymentMethod>);
  registerRemove("MarkUse", removeEntry<MarkUse>);
  registerRemove("OutMsg", removeEntry<OutMsg>);
  registerRemove("CouponBuy", removeEntry<CouponBuy>);
  registerRemove("Package", removeEntry<Package>);
  registerRemove("PackageCategory", removePackageCategoryEntry);
  registerRemove("PO", voidEntry<PO>);
  registerRemove("Purchase", voidEntry<Purchase>);
  registerRemove("Product", removeProductEntry);
  registerRemove("ProductBrand", removeEntry<ProductBrand>);
  registerRemove("ProductCategory", removeEntry<ProductCategory>);
  registerRemove("ProductCategoryOption", removeOptionEntry);
  registerRemove("ProductDeduce", removeDeduceEntry);
  registerRemove("ProductCategoryOptionPrice", removeOptionPriceEntry);
  registerRemove("ProductDiscount", removeQuantityDiscountEntry);
  registerRemove("ReceiptSetup", removeEntry<ReceiptSetup>);
  registerRemove("Shift", voidEntry<Shift>);
  registerRemove("SO", cancelOrderEntry);
  registerRemove("SO_RESTORE", restoreOrderEntry);
  registerRemove("TO", removeEntry<TO>);
  registerRemove("TPO", removeEntry<TPO>);
  registerRemove("Stock", voidEntry<Stock>);
  registerRemove("Supplier", removeEntry<Supplier>);
  registerRemove("Surname", removeEntry<Surname>);
  registerRemove("AddressCourt", removeEntry<AddressCourt>);
  registerRemove("AddressBuilding", removeEntry<AddressBuilding>);
  registerRemove("AddressBlock", removeEntry<AddressBlock>);
  registerRemove("AddressFloor", removeEntry<AddressFloor>);
  registerRemove("AddressRoom", removeEntry<AddressRoom>);
}
