// UPDATE of documents stored with their lines: a held order ("TO"), a held
// goods-received note ("TPO") and a purchase order ("Purchase") are replaced
// whole, lines included; "POPAY" records when a goods-received note was
// paid. The request's oid is the document's object id (matched against the
// stored `oid`, bound). None of them checks a version.
//
//   "TO"       request: TO record, int32 n, n × (TItem record, option ids up
//              to one of 0 or below)
//              reply:   [-1][barcode] | [-2]["找不到暫存單"] | [-2]["貨品錯誤, 不能儲存."]
//   "TPO"      request: TPO record, int32 n, n TPItem records
//              reply:   [-1][barcode] | [-2]["找不到暫存單"] | [-2]["貨品錯誤, 不能儲存."]
//   "Purchase" request: Purchase record, int32 n, n PurchaseItem records
//              reply:   [-1] | [-2][text]
//   "POPAY"    request: int32 date stamp
//              reply:   [-1][PO record] | [-2]
//
// Every refusal after the document was found rolls the whole request back:
// the stored document, its old lines and the on-order quantities stay as
// they were.
#include <cstdint>
#include <string>

#include "engine/cursor.h"
#include "engine/datetime.h"
#include "engine/ostix.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/record.h"
#include "schema/rule_checks.h"
#include "schema/sales_line.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"
#include "server/protocol/record_commands.h"
#include "link/records/sales_orders.h"
#include "link/records/stock_orders.h"
#include "link/records/wire_lists.h"
#include "link/records/wire_record.h"
#include "server/protocol/session.h"

namespace {

constexpr std::int32_t keepSession = 1;
constexpr const char* heldNotFoundText = "找不到暫存單";
constexpr const char* badProductText = "貨品錯誤, 不能儲存.";
constexpr const char* purchaseNotFoundText = "找不到採購單";

void refuse(WWWconnection& con, const std::string& text) {
  putValue(con, STATUS_REFUSED);
  putString(con, text.c_str());
}

void rollBackAndRefuse(WWWconnection& con, const std::string& text) {
  serverDatabase(con).rollback();
  refuse(con, text);
}

bool productExists(oid_t product) {
  dbCursor<Product> products;
  return findByOid(products, product) != nullptr;
}

// A date sent as stamp 0 means "now".
void stampIfUnset(dbDateTime& date) {
  if (date.getStamp() == 0) date = dbDateTime::current();
}

// ---- held order -------------------------------------------------------------------------

// The held order's lines are replaced by the request's; its number and
// ticket text stay. A line naming no product refuses the whole re-save: such
// a line could never be shown or settled again.
std::int32_t updateHeldOrder(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  dbCursor<TO> orders(dbCursorForUpdate);
  TO* order = findByOid(orders, static_cast<oid_t>(oid));
  if (order == nullptr) {
    refuse(con, heldNotFoundText);
    return keepSession;
  }
  TO::onRemove(*order);
  const std::int32_t storedId = order->id;
  const std::string storedBarcode = order->barcode;
  readRecord(*order, con);
  order->id = storedId;
  order->barcode = storedBarcode.c_str();
  order->oid = oid;
  order->items.clear();

  const std::int32_t n = getValue<std::int32_t>(con);
  TItem line;
  for (std::int32_t i = 0; i < n; i++) {
    readRecord(line, con);
    line.options.clear();
    for (std::int32_t option : getIdsUntilTerminator(con)) {
      line.options.append(dbReference<ProductCategoryOption>(static_cast<oid_t>(option)));
    }
    if (!productExists(line.product.getOid())) {
      rollBackAndRefuse(con, badProductText);
      return keepSession;
    }
    order->items.append(insert(line));
  }
  stampIfUnset(order->transDate);
  orders.update();
  putValue(con, STATUS_DONE);
  putString(con, storedBarcode.c_str());
  return keepSession;
}

// ---- held goods-received note ---------------------------------------------------------------

std::int32_t updateHeldGoodsReceived(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  dbCursor<TPO> notes(dbCursorForUpdate);
  TPO* note = findByOid(notes, static_cast<oid_t>(oid));
  if (note == nullptr) {
    refuse(con, heldNotFoundText);
    return keepSession;
  }
  TPO::onRemove(*note);
  const std::int32_t storedId = note->id;
  const std::string storedBarcode = note->barcode;
  readRecord(*note, con);
  note->id = storedId;
  note->barcode = storedBarcode.c_str();
  note->oid = oid;
  note->items.clear();

  const std::int32_t n = getValue<std::int32_t>(con);
  TPItem line;
  for (std::int32_t i = 0; i < n; i++) {
    readRecord(line, con);
    if (!productExists(line.product.getOid())) {
      rollBackAndRefuse(con, badProductText);
      return keepSession;
    }
    note->items.append(insert(line));
  }
  stampIfUnset(note->transDate);
  notes.update();
  putValue(con, STATUS_DONE);
  putString(con, storedBarcode.c_str());
  return keepSession;
}

// ---- purchase order ---------------------------------------------------------------------------

// The stored lines come off the products' on-order quantities (the remove
// rule), the new ones go on. A cancelled order is not changed.
std::int32_t updatePurchaseOrder(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  dbCursor<Purchase> orders(dbCursorForUpdate);
  Purchase* order = findByOid(orders, static_cast<oid_t>(oid));
  if (order == nullptr) {
    refuse(con, purchaseNotFoundText);
    return keepSession;
  }
  if (!Purchase::onRemove(*order)) {
    rollBackAndRefuse(con, purchaseNotFoundText);
    return keepSession;
  }
  readRecord(*order, con);
  order->oid = oid;
  // A re-save never cancels: the new lines go on order below, and only a
  // REMOVE takes them off again.
  order->cancel = false;
  removeLines(order->items);

  const std::int32_t n = getValue<std::int32_t>(con);
  PurchaseItem line;
  for (std::int32_t i = 0; i < n; i++) {
    readRecord(line, con);
    const StockLineResult result = orderPurchaseLine(*order, line, PurchaseLineStamp::quantityOnly);
    switch (result.outcome) {
      case StockLineOutcome::done:
        break;
      case StockLineOutcome::notStockItem:
        rollBackAndRefuse(con, std::string("貨品 '") + result.productName + "' 不是存貨類, 不能採購.");
        return keepSession;
      default:
        // No such product, or a quantity on order out of range.
        rollBackAndRefuse(con, badProductText);
        return keepSession;
    }
    order->items.append(insert(line));
  }
  orders.update();
  putValue(con, STATUS_DONE);
  return keepSession;
}

// ---- goods-received payment date ----------------------------------------------------------

std::int32_t setGoodsReceivedPayDate(WWWconnection& con, std::int32_t oid) {
  dbCursor<PO> notes(dbCursorForUpdate);
  PO* note = findByOid(notes, static_cast<oid_t>(oid));
  if (note == nullptr) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  note->payDate = dbDateTime::fromTime(getValue<std::int32_t>(con));
  notes.update();
  putValue(con, STATUS_DONE);
  writeRecord(*note, con);
  return keepSession;
}

}  // namespace

void registerHeldDocumentUpdates() {
  registerUpdate("TO", updateHeldOrder);
  registerUpdate("TPO", updateHeldGoodsReceived);
  registerUpdate("Purchase", updatePurchaseOrder);
  registerUpdate("POPAY", setGoodsReceivedPayDate);
}
