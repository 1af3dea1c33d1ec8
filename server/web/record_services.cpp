#include "server/web/record_services.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/supplier.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/reports/referenced_values.h"
#include "server/reports/report.h"
#include "server/reports/sliced_read.h"
#include "server/reports/stored_reference.h"
#include "server/web/catalogue_kit.h"
#include "server/web/reply.h"
#include "server/web/report_pages.h"
#include "server/web/report_range.h"
#include "server/web/web_devices.h"

GoodsInHooks& goodsInHooks() {
  static GoodsInHooks hooks;
  return hooks;
}

namespace {

// An object id parameter: nullopt when absent, empty or not above 0; false
// when it is text that is no number (the page then ends after its head).
bool readOid(WWWconnection& con, const char* name, std::optional<std::int32_t>& oid) {
  const char* text = con.get(name);
  oid.reset();
  if (text == nullptr || *text == '\0') return true;
  std::int32_t value = 0;
  if (!strictInt(text, value)) return false;
  // No record has an id of 0 or below: such an id finds nothing.
  if (value > 0) oid = value;
  return true;
}

// {"status":"false"}; true, the page's result.
bool writeStatusFalse(WWWconnection& con) {
  JsonWriter json;
  json.text("status", "false");
  writeJsonReply(con, json);
  return true;
}

// The head alone: a parameter that should be a number is not one.
bool writeHeadAlone(WWWconnection& con) {
  writeJsonHead(con);
  return true;
}

// The lines of an order or a purchase order whose product exists, in order:
// product id, name, quantity and the unit price in the plain amount form.
template <class Line>
void writeItems(JsonWriter& json, const dbArray<dbReference<Line>>& items) {
  json.beginArray("Items");
  dbCursor<Line> lines;
  dbCursor<Product> products;
  for (std::size_t i = 0; i < items.length(); ++i) {
    const Line* line = followStored(lines, items[i]);
    if (line == nullptr) continue;
    const Product* product = followStored(products, line->product);
    if (product == nullptr) continue;
    json.beginObject()
        .text("product", std::to_string(line->product.getOid()))
        .text("name", product->name)
        .text("quantity", std::to_string(line->quantity))
        .text("price", formatAmount(line->price))
        .end();
  }
  json.end();
}

// "supplier" and, when the supplier exists, "supplierName".
void writeSupplier(JsonWriter& json, const dbReference<Supplier>& supplier, const std::string* name) {
  json.text("supplier", std::to_string(supplier.getOid()));
  if (name != nullptr) json.text("supplierName", *name);
}

using SupplierNames = ReferencedValues<Supplier, std::string>;

const std::string* supplierName(SupplierNames& names, const dbReference<Supplier>& supplier) {
  return names.get(supplier, [](Supplier& s) { return std::string(s.name); });
}

// ---- toPO ---------------------------------------------------------------------------------------

struct PurchaseLine {
  dbReference<Product> product;
  std::int32_t quantity = 0;
  float price = 0;
};

// A failure after the note is stored: the whole request is undone.
class ReceiptFailed : public std::exception {
 public:
  explicit ReceiptFailed(const char* what) : what_(what) {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;
};

struct BookedNote {
  std::int32_t oid = 0;
  std::string number;  // the branch's po prefix and the note's number
};

// Books the goods of the purchase into the branch, under the exclusive lock
// the caller holds. nullopt when there is no such purchase or the note's
// rule refuses it (nothing stored); ReceiptFailed or the engine's exception
// once the note is stored (the caller rolls back).
std::optional<BookedNote> receivePurchase(std::int32_t purchaseOid, std::optional<std::int32_t> branchOid) {
  PO note;
  std::vector<PurchaseLine> lines;
  {
    ostixCursor<Purchase> purchases;
    const Purchase* purchase = purchases.at(dbReference<Purchase>(static_cast<oid_t>(purchaseOid)));
    if (purchase == nullptr) return std::nullopt;
    note.supplier = purchase->supplier;
    // The note keeps the rate its lines were costed with, so that its
    // cancellation takes back out exactly what the receipt put in.
    note.ratio = purchase->ratio;
    dbCursor<PurchaseItem> items;
    for (std::size_t i = 0; i < purchase->items.length(); ++i) {
      const PurchaseItem* item = followStored(items, purchase->items[i]);
      // A line that cannot be read: the purchase cannot be received whole.
      if (item == nullptr) throw ReceiptFailed("a purchase line cannot be read");
      lines.push_back(PurchaseLine{item->product, item->quantity, item->price});
    }
  }
  {
    ostixCursor<Branch> branches;
    if (branches.selectAll() > 0 && branches.first()) note.branch = dbReference<Branch>(branches.currentId());
    if (branchOid && branches.at(dbReference<Branch>(static_cast<oid_t>(*branchOid))) != nullptr) {
      note.branch = dbReference<Branch>(static_cast<oid_t>(*branchOid));
    }
  }

  // PO::onInsert numbers the note from its branch; a refusal stores nothing.
  const std::int32_t noteOid = insertRecord(theDatabase, note);
  if (noteOid == recordRefused) return std::nullopt;

  std::vector<dbReference<PItem>> received;
  received.reserve(lines.size());
  NoteLineTotals totals;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (goodsInHooks().beforeLine) goodsInHooks().beforeLine(i);
    PItem item;
    item.product = lines[i].product;
    item.quantity = lines[i].quantity;
    item.price = lines[i].price;
    // The till's goods in and this one move stock by the same step; the
    // note's supplier becomes the product's usual one in both.
    const StockLineResult r = receiveGoodsLine(note, item, NoteSupplier::always);
    if (r.outcome == StockLineOutcome::productMissing || r.outcome == StockLineOutcome::notStockItem) continue;
    if (!r.done()) throw ReceiptFailed("a stock count would leave its range");
    received.emplace_back(static_cast<oid_t>(insertRecord(theDatabase, item)));
    totals.add(item);
  }
  dbCursor<PO> notes(dbCursorForUpdate);
  PO* stored = notes.at(dbReference<PO>(static_cast<oid_t>(noteOid)));
  if (stored == nullptr) throw ReceiptFailed("the note cannot be read back");
  stored->pItems.assign(received.data(), received.size());
  stored->keepLineTotals(totals);
  notes.update();

  ostixCursor<Branch> branches;
  const Branch* branch = branches.at(note.branch);
  if (branch == nullptr) throw ReceiptFailed("the branch cannot be read back");
  return BookedNote{noteOid, std::string(branch->po) + std::to_string(note.id)};
}

// ---- purchaseListJ ------------------------------------------------------------------------------

struct ListedPurchase {
  std::int32_t oid = 0;  // the object id the record holds of itself
  std::int32_t id = 0;
  dbDateTime transDate;
  dbReference<Supplier> supplier;
  std::optional<std::string> supplierName;  // none when the supplier is gone
  std::int64_t quantity = 0;
  double amount = 0;
};

// The purchase orders of the range, by number: fixed a day at a time and
// walked with the reports' sliced read, so a long range lets the tills
// write between two orders. A line that is gone counts nothing.
std::vector<ListedPurchase> listPurchases(const DateRange& range) {
  // One committed state with no lock, where the thread holds none yet.
  dbSnapshotScope snapshot(theDatabase);
  theDatabase.beginTransaction(dbDatabase::dbSharedLock);
  SlicedRead read(theDatabase);
  const std::vector<oid_t> ids = read.fixPeriod<Purchase>("transDate", range.from, range.to, [](dbQuery&) {});
  std::vector<ListedPurchase> rows;
  rows.reserve(ids.size());
  dbCursor<PurchaseItem> lines;
  SupplierNames names;
  walkStored<Purchase>(read, ids, [&](Purchase& p) {
    ListedPurchase& row = rows.emplace_back();
    row.oid = p.oid;
    row.id = p.id;
    row.transDate = p.transDate;
    row.supplier = p.supplier;
    if (const std::string* name = supplierName(names, p.supplier)) row.supplierName = *name;
    for (std::size_t i = 0; i < p.items.length(); ++i) {
      const PurchaseItem* line = followStored(lines, p.items[i]);
      if (line == nullptr) continue;
      row.quantity += line->quantity;
      row.amount += static_cast<double>(line->quantity) * static_cast<double>(line->price);
    }
  });
  std::sort(rows.begin(), rows.end(), [](const ListedPurchase& a, const ListedPurchase& b) {
    return std::tuple(a.id, a.transDate.stamp, a.oid) < std::tuple(b.id, b.transDate.stamp, b.oid);
  });
  return rows;
}

}  // namespace

// ---- the pages ----------------------------------------------------------------------------------

bool soRecordPage(WWWconnection& con) {
  requireWebDevice(con);
  std::optional<std::int32_t> oid;
  if (!readOid(con, "oid", oid)) return writeHeadAlone(con);
  ostixCursor<SO> orders;
  const SO* so = oid ? orders.at(dbReference<SO>(static_cast<oid_t>(*oid))) : nullptr;
  if (so == nullptr) return writeStatusFalse(con);
  JsonWriter json;
  json.text("status", "true")
      .text("date", reportDayAndTime(so->transDate))
      .text("id", std::to_string(so->id))
      .text("invoice", invoiceNumberText(so->init, so->count));
  writeItems(json, so->items);
  writeJsonReply(con, json);
  return true;
}

bool purchaseRecordPage(WWWconnection& con) {
  requireWebDevice(con);
  std::optional<std::int32_t> oid;
  if (!readOid(con, "oid", oid)) return writeHeadAlone(con);
  ostixCursor<Purchase> purchases;
  const Purchase* p = oid ? purchases.at(dbReference<Purchase>(static_cast<oid_t>(*oid))) : nullptr;
  if (p == nullptr) return writeStatusFalse(con);
  JsonWriter json;
  json.text("status", "true").text("date", reportDayAndTime(p->transDate)).text("id", std::to_string(p->id));
  SupplierNames names;
  writeSupplier(json, p->supplier, supplierName(names, p->supplier));
  writeItems(json, p->items);
  writeJsonReply(con, json);
  return true;
}

bool toPOPage(WWWconnection& con) {
  requireWebDevice(con);
  std::optional<std::int32_t> purchase, branch;
  // Both are read before anything is locked or stored.
  if (!readOid(con, "oid", purchase) || !readOid(con, "branch", branch)) return writeHeadAlone(con);
  if (!purchase) return writeStatusFalse(con);

  // What is read here is what is changed: read under the write lock.
  theDatabase.commit();
  theDatabase.beginExclusive();
  RuleScope scope;
  std::optional<BookedNote> note;
  try {
    note = receivePurchase(*purchase, branch);
  } catch (const std::exception& e) {
    // No note whose lines took effect only in part: all of it goes.
    std::fprintf(stderr, "toPO: purchase %d not received: %s\n", static_cast<int>(*purchase), e.what());
    theDatabase.rollback();
    note.reset();
  }
  if (!note) return writeStatusFalse(con);
  JsonWriter json;
  json.text("status", "true").number("oid", note->oid).text("id", note->number);
  writeJsonReply(con, json);
  return true;
}

bool purchaseListJPage(WWWconnection& con) {
  requireWebDevice(con);
  DateRange range;
  try {
    if (!plainDateRange(rangeParameters(con), range)) {
      writePlainRangeRefusal(con);
      return true;
    }
  } catch (const EConvertError&) {
    return writeHeadAlone(con);  // eight characters that are no date
  }
  const std::vector<ListedPurchase> rows = listPurchases(range);
  JsonWriter json;
  json.text("size", std::to_string(rows.size()));
  if (!rows.empty()) {
    json.beginArray("Items");
    for (const ListedPurchase& row : rows) {
      json.beginObject()
          .text("oid", std::to_string(row.oid))
          .text("date", reportDayAndTime(row.transDate))
          .text("id", std::to_string(row.id));
      writeSupplier(json, row.supplier, row.supplierName ? &*row.supplierName : nullptr);
      json.text("quantity", std::to_string(row.quantity)).text("amount", reportAmount(row.amount)).end();
    }
    json.end();
  }
  writeJsonReply(con, json);
  return true;
}

namespace {

const PageEntry pages[] = {
    {"soRecord", soRecordPage},
    {"purchaseRecord", purchaseRecordPage},
    {"toPO", toPOPage},
    {"purchaseListJ", purchaseListJPage},
};

}  // namespace

std::span<const PageEntry> recordServicePages() { return pages; }
