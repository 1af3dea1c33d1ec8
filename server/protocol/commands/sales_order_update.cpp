// UPDATE of stored sales orders: the re-save of a whole order ("SO"), lines
// added to an order ("SOItem"), posting to the accounts ("AccGL"), the
// buyer's reference texts ("SOuid") and the invoice number ("SOInvoice").
// The request's oid is the SO record's object id in all five.
#include "server/protocol/commands/sales_order_update.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/datetime.h"
#include "engine/ostix.h"
#include "schema/customer.h"
#include "schema/product.h"
#include "schema/record.h"
#include "schema/rule_checks.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "schema/system_option.h"
#include "server/protocol/commands/sales_order_insert.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"
#include "server/protocol/record_commands.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_lists.h"
#include "link/records/wire_record.h"
#include "server/protocol/session.h"

namespace {

// ---- replies -----------------------------------------------------------------------------

constexpr const char* cannotChangeText = "無法更改銷售單";
constexpr const char* changedByOtherText = "此單已被更改了, 不能執行此功能.";
constexpr const char* orderNotFoundText = "找不到銷售單";

void refuse(WWWconnection& con, const char* text) {
  putValue(con, STATUS_REFUSED);
  putString(con, text);
}

// Rolls back and refuses with a text (the refusal message's copy: a rule may
// have put it in the arena, which the rollback does not touch).
void rollBackAndRefuse(WWWconnection& con, const std::string& text) {
  serverDatabase(con).rollback();
  refuse(con, text.c_str());
}

// ---- one order line ------------------------------------------------------------------------

enum class LineOutcome : std::uint8_t { stored, dropped, refused };

// The stock a line takes at the order's branch, then the line stored and
// appended to the order's items. A line whose product is gone is dropped.
// On a refusal the transaction is rolled back and the reply is built.
LineOutcome storeOrderLine(WWWconnection& con, SO& order, SItem& line) {
  oid_t stopped = 0;
  switch (takeLineStock(line, order.branch, false, &stopped)) {
    case SaleAnswer::applied:
      break;
    case SaleAnswer::noProduct:
      return LineOutcome::dropped;
    case SaleAnswer::shortage:
      // The line's own product answers without its object id, a component
      // of its bill of materials with it.
      refuseSaleLine(con, SaleAnswer::shortage, stopped,
                     stopped != line.product.getOid() ? SaleRefusal::withObjectId : SaleRefusal::withoutObjectId);
      return LineOutcome::refused;
    default:
      rollBackAndRefuse(con, ruleMessage());
      return LineOutcome::refused;
  }
  order.items.append(insert(line));
  return LineOutcome::stored;
}

// ---- the entries ---------------------------------------------------------------------------

// Re-save of a stored order: its effects taken back, its lines replaced, the
// new lines, cash, customer account and points applied.
std::int32_t updateSalesOrder(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  ruleMessage() = cannotChangeText;
  dbCursor<SO> orders(dbCursorForUpdate);
  SO* order = findByOid(orders, static_cast<oid_t>(oid));
  if (order == nullptr) {
    refuse(con, ruleMessage().c_str());
    return 1;
  }
  const std::int32_t storedId = order->id;
  const std::int32_t storedOid = order->oid;
  // The one change rule judges the version the till read the order with
  // (read ahead from the request) and takes the stored order back; then the
  // request is read over the stored order. Whatever refuses below rolls the
  // take-back back too.
  const std::uint32_t recordAt = con.receivePosition;
  std::int8_t sentVersion = 0;
  {
    SO sent;
    readRecord(sent, con);
    sentVersion = sent.version;
  }
  con.receivePosition = recordAt;
  switch (undoSalesOrderForChange(*order, sentVersion)) {
    case recordDone:
      break;
    case recordStale:
      rollBackAndRefuse(con, changedByOtherText);
      return 1;
    default:
      rollBackAndRefuse(con, ruleMessage());
      return 1;
  }
  readRecord(*order, con);
  order->id = storedId;
  // The record stays the one asked for, and a re-save never cancels: a
  // cancel is a REMOVE, which gives the stock and cash back.
  order->oid = storedOid;
  order->cancel = false;
  removeLines(order->items);

  SalePoints points;
  const std::int32_t lines = getValue<std::int32_t>(con);
  for (std::int32_t i = 0; i < lines; i++) {
    SItem line;
    readOrderLine(con, line);
    const LineOutcome outcome = storeOrderLine(con, *order, line);
    if (outcome == LineOutcome::refused) return 1;
    if (outcome == LineOutcome::dropped) continue;
    dbCursor<Product> product;
    if (const Product* p = findByOid(product, line.product.getOid())) {
      points.add(p->category, static_cast<double>(line.quantity) * line.price);
    }
  }

  // Named methods that are gone (the stored order's were there when it was
  // taken back) refuse instead of losing the cash.
  if (!addSaleCash(*order)) {
    rollBackAndRefuse(con, ruleMessage());
    return 1;
  }
  order->mark = 0.0f;
  if (!order->customer.isNull()) {
    const char* remark = getString(con);
    dbCursor<Customer> customers(dbCursorForUpdate);
    Customer* customer = findByOid(customers, order->customer.getOid());
    if (customer == nullptr) {
      serverDatabase(con).rollback();
      putValue(con, STATUS_REFUSED);
      return 1;
    }
    customer->remark = remark;
    customer->balance += order->ar - order->pay;
    order->mark = points.points();
    customer->markLeft += order->mark - order->markUse;
    customer->couponLeft += order->couponValue - order->couponUse;
    SystemOption options;
    if (loadSystemOption(options) && options.createCustomer && *customer->name == '\0') {
      customer->name = customer->person;
    }
    // The customer's version stays: a re-save is not a change of the customer.
    customers.update();
  }
  if (!order->completed) order->transDate = dbDateTime::current();
  raiseVersion(order->version);
  orders.update();
  putValue(con, STATUS_DONE);
  putValue(con, order->transDate.getStamp());
  return 1;
}

// Further lines for a stored order (more dishes for a table). Set-meal
// groups of the request are numbered on after the order's highest one. The
// order's version, totals, payments, points and customer stay. A withdrawn
// order takes no lines: their stock would be taken a second time when it
// is restored.
std::int32_t addSalesOrderLines(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  ruleMessage() = cannotChangeText;
  dbCursor<SO> orders(dbCursorForUpdate);
  SO* order = findByOid(orders, static_cast<oid_t>(oid));
  if (order == nullptr || order->cancel) {
    refuse(con, ruleMessage().c_str());
    return 1;
  }
  const std::int32_t lines = getValue<std::int32_t>(con);
  std::int8_t top = 0;
  {
    ostixCursor<SItem> stored;
    for (std::size_t i = 0; i < order->items.length(); i++) {
      const SItem* line = stored.at(order->items[i]);
      if (line != nullptr && line->package > top) top = line->package;
    }
  }
  std::int8_t last = 0;
  for (std::int32_t i = 0; i < lines; i++) {
    SItem line;
    readOrderLine(con, line);
    if (line.package > 0) {
      if (line.package != last) {
        last = line.package;
        top = static_cast<std::int8_t>(top + 1);
      }
      line.package = top;
    }
    if (storeOrderLine(con, *order, line) == LineOutcome::refused) return 1;
  }
  orders.update();
  putValue(con, STATUS_DONE);
  return 1;
}

// Marks an order posted to the accounts, once; a cancelled order never.
std::int32_t postSalesOrder(WWWconnection& con, std::int32_t oid) {
  dbCursor<SO> orders(dbCursorForUpdate);
  SO* order = findByOid(orders, static_cast<oid_t>(oid));
  if (order == nullptr || order->posted || order->cancel) {
    putValue(con, STATUS_REFUSED);
    return 1;
  }
  order->posted = true;
  orders.update();
  putValue(con, STATUS_DONE);
  return 1;
}

std::int32_t setSalesOrderUid(WWWconnection& con, std::int32_t oid) {
  dbCursor<SO> orders(dbCursorForUpdate);
  SO* order = findByOid(orders, static_cast<oid_t>(oid));
  if (order == nullptr) {
    putValue(con, STATUS_REFUSED);
    return 1;
  }
  order->uid = getString(con);
  order->visa = getString(con);
  orders.update();
  putValue(con, STATUS_DONE);
  return 1;
}

// The invoice issued for an order: its letters and its number. A number that
// is not a decimal integer fails the request (rolled back, recorded, link
// closed) as any malformed request does.
std::int32_t setSalesOrderInvoice(WWWconnection& con, std::int32_t oid) {
  dbCursor<SO> orders(dbCursorForUpdate);
  SO* order = findByOid(orders, static_cast<oid_t>(oid));
  if (order == nullptr) {
    refuse(con, orderNotFoundText);
    return 1;
  }
  order->init = getString(con);
  const char* number = getString(con);
  if (!readDecimalInt(number, order->count)) {
    throw std::invalid_argument(std::string("invoice number is not a number: ") + number);
  }
  orders.update();
  putValue(con, STATUS_DONE);
  return 1;
}

}  // namespace

void registerSalesOrderUpdates() {
  registerUpdate("SO", updateSalesOrder);
  registerUpdate("SOItem", addSalesOrderLines);
  registerUpdate("AccGL", postSalesOrder);
  registerUpdate("SOuid", setSalesOrderUid);
  registerUpdate("SOInvoice", setSalesOrderInvoice);
}
