#include "server/protocol/commands/sales_order_insert.h"

#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/held_order.h"
#include "schema/product.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "schema/system_option.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/record_instances.h"
#include "link/records/wire_lists.h"
#include "server/protocol/session.h"

namespace {

constexpr char orderRefusedText[] = "銷售編號己存在.";
constexpr char noSalesCategoryText[] = "找不到銷售類別.";
constexpr char noProductText[] = "找不到貨品";
constexpr char heldOrderRefusedText[] = "找不到分店或付款方式.";
constexpr char shortOfStockText[] = " 沒有足夠庫存";
constexpr char selfContainedText[] = " 的材料表包含自己";
// A count that would leave int4: a line that cannot be stored, as the
// stock documents answer it.
constexpr char countOutOfRangeText[] = "貨品錯誤, 不能儲存.";

void refuse(WWWconnection& con, std::int32_t status, const char* text) {
  serverDatabase(con).rollback();
  putValue(con, status);
  if (text != nullptr) putString(con, text);
}

template <class Line>
void readLine(WWWconnection& con, Line& line) {
  readRecord(line, con);
  for (std::int32_t option : getIdsUntilTerminator(con)) {
    line.options.append(dbReference<ProductCategoryOption>(static_cast<oid_t>(option)));
  }
}

// Stores a new order record with its object id in `oid` (the stored
// record's and the caller's); a transDate stamp of 0 becomes now.
template <class Order>
oid_t storeOrder(WWWconnection& con, Order& order) {
  if (order.transDate.getStamp() == 0) order.transDate = dbDateTime::current();
  // The table's fields are fixed for the program's life.
  static const dbFieldDescriptor* const ownId = Order::dbDescriptor.findFieldByName("oid");
  dbAnyReference ref;
  serverDatabase(con).insertRecord(&Order::dbDescriptor, &ref, &order, ownId);
  return ref.getOid();
}

}  // namespace

// The product's texts are copied before the rollback, which takes its
// stored texts with it.
void refuseSaleLine(WWWconnection& con, SaleAnswer answer, oid_t product, SaleRefusal form) {
  std::string text = noProductText;
  std::string barcode;
  if (answer != SaleAnswer::noProduct) {
    dbCursor<Product> p;
    if (const Product* found = findByOid(p, product)) {
      if (answer == SaleAnswer::countOutOfRange) {
        text = countOutOfRangeText;
      } else {
        text = std::string(found->name) + (answer == SaleAnswer::shortage ? shortOfStockText : selfContainedText);
      }
      barcode = found->barcode;
    }
  }
  serverDatabase(con).rollback();
  putValue(con, STATUS_REFUSED);
  putString(con, text.c_str());
  putString(con, barcode.c_str());
  if (form == SaleRefusal::withObjectId) putValue(con, static_cast<std::int32_t>(product));
}

std::int32_t readOrderLineCount(WWWconnection& con) {
  // The smallest line block: the record with empty texts and the
  // terminating id.
  return getListCount(con, wireOrder<SItem>().minimumSize + sizeof(std::int32_t));
}

void readOrderLine(WWWconnection& con, SItem& line) { readLine(con, line); }
void readOrderLine(WWWconnection& con, TItem& line) { readLine(con, line); }

bool storeSaleLine(WWWconnection& con, SO& order, SItem& line, const SaleSettings& settings, SalePoints& points,
                   SaleRefusal form) {
  oid_t stopped = 0;
  dbReference<ProductCategory> category;
  const SaleAnswer answer = takeLineStock(line, order.branch, settings, &stopped, &category);
  if (answer != SaleAnswer::applied) {
    // A line whose product is gone refuses the order: dropping it would
    // store a sale whose lines do not add up to what was charged.
    refuseSaleLine(con, answer, answer == SaleAnswer::noProduct ? line.product.getOid() : stopped, form);
    return false;
  }
  points.add(category, static_cast<double>(line.quantity) * line.price);
  order.items.append(insert(line));
  return true;
}

void insertSalesOrder(WWWconnection& con) {
  RuleScope scope;
  SO order;
  readRecord(order, con);
  if (!SO::onInsert(order)) return refuse(con, STATUS_NOT_FOUND, orderRefusedText);
  if (order.soCategory.isNull()) {
    dbAnyCursor categories(SOCategory::dbDescriptor, dbCursorViewOnly, nullptr);
    if (categories.selectAll() == 0) return refuse(con, STATUS_NOT_FOUND, noSalesCategoryText);
    order.soCategory = dbReference<SOCategory>(categories.currentId());
  }

  const std::int32_t lines = readOrderLineCount(con);
  const SaleSettings settings = readSaleSettings();
  SalePoints points;
  for (std::int32_t i = 0; i < lines; i++) {
    SItem line;
    readOrderLine(con, line);
    if (!storeSaleLine(con, order, line, settings, points, SaleRefusal::withObjectId)) return;
  }
  // The points are the server's: what the till sent is replaced.
  order.mark = points.points();
  const char* remark = order.customer.isNull() ? nullptr : getString(con);

  const oid_t oid = storeOrder(con, order);
  // The rule found the branch, the payment methods and the customer in this
  // transaction, so neither step can miss them.
  if (!addSaleCash(order) || !settleSaleCustomer(order, remark)) {
    return refuse(con, STATUS_NOT_FOUND, orderRefusedText);
  }
  dbCursor<Branch> branch;
  const Branch* b = findByOid(branch, order.branch.getOid());
  const std::string number = std::string(b != nullptr ? b->so : "") + std::to_string(order.id);
  putValue(con, static_cast<std::int32_t>(oid));
  putValue(con, order.transDate.getStamp());
  putString(con, number.c_str());
}

namespace {

// Reads the order and its lines from the request, as the insert does, and
// hands `read` each line's product.
template <class Order, class Line, class Read>
void readAheadLines(WWWconnection& con, Read read) {
  RuleScope scope;
  Order order;
  readRecord(order, con);
  const std::int32_t lines = readOrderLineCount(con);
  for (std::int32_t i = 0; i < lines; i++) {
    Line line;
    readOrderLine(con, line);
    read(order, line.product.getOid());
  }
}

// What insertSalesOrder reads of each line: the product, its stock lines
// and its components.
void readAheadSalesOrder(WWWconnection& con) {
  readAheadLines<SO, SItem>(con, [](const SO& order, oid_t product) { readLineStock(product, order.branch); });
}

// The products of the held order's lines, which insertHeldOrder looks up.
void readAheadHeldOrder(WWWconnection& con) {
  readAheadLines<TO, TItem>(con, [](const TO&, oid_t product) {
    storedRecordExists(Product::dbDescriptor, product);
  });
}

}  // namespace

void insertHeldOrder(WWWconnection& con) {
  RuleScope scope;  // the barcode the rule makes lives in its arena
  TO order;
  readRecord(order, con);
  if (!TO::onInsert(order)) return refuse(con, STATUS_NOT_FOUND, heldOrderRefusedText);
  const std::int32_t lines = readOrderLineCount(con);
  for (std::int32_t i = 0; i < lines; i++) {
    TItem line;
    readOrderLine(con, line);
    if (!storedRecordExists(Product::dbDescriptor, line.product.getOid())) {
      return refuse(con, STATUS_REFUSED, noProductText);
    }
    order.items.append(insert(line));
  }
  const char* remark = order.customer.isNull() ? nullptr : getString(con);
  storeOrder(con, order);
  putValue(con, order.transDate.getStamp());
  putString(con, order.barcode);
  if (remark != nullptr) {
    dbCursor<Customer> customer(dbCursorForUpdate);
    if (Customer* c = findByOid(customer, order.customer.getOid())) {
      c->remark = remark;
      raiseVersion(c->version);
      customer.update();
    }
  }
}

void insertProductDeduce(WWWconnection& con) {
  const std::int32_t parentOid = getValue<std::int32_t>(con);
  dbCursor<Product> parent(dbCursorForUpdate);
  if (findByOid(parent, static_cast<oid_t>(parentOid)) == nullptr) {
    putValue(con, STATUS_REFUSED);
    return;
  }
  ProductDeduce line;
  readRecord(line, con);
  const dbReference<Product> parentRef(parent.currentId());
  // Either way round a cycle would make the stock walk of a sale endless:
  // a component already in the parent's tree, or one whose tree holds the
  // parent.
  if (!storedRecordExists(Product::dbDescriptor, line.product.getOid()) ||
      containsInBillOfMaterials(parentRef, line.product) || deduceMakesCycle(parentRef, line.product)) {
    putValue(con, STATUS_REFUSED);
    return;
  }
  const dbReference<ProductDeduce> ref = insert(line);
  parent.current()->deduces.append(ref);
  parent.update();
  putValue(con, static_cast<std::int32_t>(ref.getOid()));
}

// The log of a line removed from a stored order. Whoever is logged in
// removed it, whatever employee the request names.
void insertRemovedLine(WWWconnection& con) {
  RuleScope scope;
  SOProductDel line;
  readRecord(line, con);
  line.employee = dbReference<Employee>(static_cast<oid_t>(sessionEmployee(con)));
  putValue(con, insertRecord(instance_detail::tableDatabase(SOProductDel::dbDescriptor), line));
}

void registerSalesOrderInserts() {
  registerInsert("SO", insertSalesOrder);
  registerInsert("TO", insertHeldOrder);
  registerInsertReadAhead("SO", readAheadSalesOrder);
  registerInsertReadAhead("TO", readAheadHeldOrder);
  registerInsert("ProductDeduce", insertProductDeduce);
  registerInsert("SOProductDel", insertRemovedLine);
}
