#pragma once
// Suppliers and the purchase orders sent to them.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"
#include "schema/stock.h"

struct Employee;
struct Product;

struct Supplier {
  const char* id = "";  // supplier number, hashed
  const char* name = "";
  const char* address1 = "";
  const char* address2 = "";
  const char* address3 = "";
  const char* address4 = "";
  const char* person = "";
  const char* telephone = "";
  const char* fax = "";
  const char* email = "";
  const char* remark = "";
  dbDateTime lastUpdate;
  dbReference<Employee> employee;  // who last changed the record
  std::int8_t version = 0;
  std::int32_t oid = 0;
  std::int8_t payDay = 0;  // payment term in days

  static dbTableDescriptor dbDescriptor;

  // An empty `id` becomes the largest numeric supplier id + 1 ("1001" for
  // the first supplier); a sent id is kept, even one another supplier has.
  static bool onInsert(Supplier& rec);
  static bool onUpdate(Supplier&) { return true; }
  // Refused while any goods-received note, held note, purchase order or
  // product (as usual or lowest-cost supplier) names the supplier.
  static bool onRemove(Supplier& rec);
};

// A line of a purchase order; an element of Purchase::items.
struct PurchaseItem {
  float price = 0.0f;
  std::int32_t quantity = 0;
  dbReference<Product> product;
  const char* remark = "";

  // Stored only by the older server builds: the int2 "quantity" of 601
  // (whose int4 "quantity4" is the member above) and the int4 "quantity4"
  // that 603 keeps beside the int4 count under its old name.
  std::int16_t quantity601 = 0;
  std::int32_t quantity603 = 0;

  static dbTableDescriptor dbDescriptor;
};

// A purchase order: ordered and not yet received. No version counter.
struct Purchase {
  std::int32_t id = 0;  // order number, given by the insert rule
  dbDateTime transDate = dbDateTime::current();
  dbReference<Supplier> supplier;
  dbArray<dbReference<PurchaseItem>> items;
  dbReference<Employee> employee;  // responsible, or who cancelled the order
  std::int32_t oid = 0;
  bool cancel = false;
  const char* remark = "";
  double ratio = 1.0;  // exchange rate of the order's prices
  const char* remark2 = "";
  dbDateTime deliveryDate = dbDateTime::current();

  static dbTableDescriptor dbDescriptor;

  // Numbering: the supplier must exist; `id` is the highest order number
  // + 1 (10000 for the first), whatever was sent. The lines go on order
  // through orderPurchaseLine.
  static bool onInsert(Purchase& rec);
  // Before the order is cancelled, and before its update replaces the
  // lines: refused once cancelled; otherwise every line's quantity comes
  // off its product's on-order quantity (not below 0), with the product's
  // version raised.
  static bool onRemove(Purchase& rec);
};

// Whether putting a line on order also records the order on the product.
enum class PurchaseLineStamp : std::uint8_t {
  orderAndEmployee,  // a new order: the product's poEmployee and poDate become the order's
  quantityOnly,      // an order's lines stored anew by its update
};

// A purchase-order line goes on order (after Purchase::onInsert numbered
// the order): the product (a stock item) gains the line's quantity on
// order and its version goes up by one; with orderAndEmployee its
// `poEmployee` becomes the order's employee and its `poDate` the order's
// date as the terminal sent it.
StockLineResult orderPurchaseLine(const Purchase& order, const PurchaseItem& line,
                                  PurchaseLineStamp stamp = PurchaseLineStamp::orderAndEmployee);
