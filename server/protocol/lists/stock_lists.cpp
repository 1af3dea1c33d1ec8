// The purchasing and stock lists: goods-received notes ("PO", "PItem",
// "PORatio"), purchase orders ("Purchase", "PurchaseItem"), transfers
// ("Shift", "ShItem", "ShiftAuto") and stock adjustments ("Stock").
//
// A referenced record that is gone (a supplier, a branch, a line's product,
// an employee) shows an empty text, or an empty line, rather than failing
// the whole list: every row keeps its cells. Lines and stock rows are read
// through the references their document or product stored (followStored),
// never by proving each one against its whole table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/cursor.h"
#include "engine/datetime.h"
#include "engine/ostix.h"
#include "engine/query.h"
#include "platform/clock.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/rights.h"
#include "engine/stored_reference.h"

namespace {

// What the list screens' search boxes write.
const FilterField goodsReceivedFields[] = {
    {"branch", "branch", FieldKind::reference},
    {"id", "id", FieldKind::integer},
    {"supplier.name", "supplier.name", FieldKind::text, "supplier"},
    {"remark", "remark", FieldKind::text},
    {"remark2", "remark2", FieldKind::text},
    {"pItems[].product.name", "pItems[i].product.name", FieldKind::text, "pItems[i].product"},
    {"pItems[].product.barcode", "pItems[i].product.barcode", FieldKind::text, "pItems[i].product"},
    {"pItems[].product.id", "pItems[i].product.id", FieldKind::text, "pItems[i].product"},
    {"cancel", "cancel", FieldKind::boolean},
    {"payDate.stamp", "payDate.stamp", FieldKind::integer},
};
const FilterVocabulary goodsReceivedFilter{goodsReceivedFields};

const FilterField purchaseFields[] = {
    {"id", "id", FieldKind::integer},
    {"supplier.name", "supplier.name", FieldKind::text, "supplier"},
    {"remark", "remark", FieldKind::text},
    {"remark2", "remark2", FieldKind::text},
    {"items[].product.name", "items[i].product.name", FieldKind::text, "items[i].product"},
    {"items[].product.barcode", "items[i].product.barcode", FieldKind::text, "items[i].product"},
    {"items[].product.id", "items[i].product.id", FieldKind::text, "items[i].product"},
    {"cancel", "cancel", FieldKind::boolean},
    {"deliveryDate.stamp", "deliveryDate.stamp", FieldKind::integer},
};
const FilterVocabulary purchaseFilter{purchaseFields};

const FilterField transferFields[] = {
    {"from", "from", FieldKind::reference},
    {"to", "to", FieldKind::reference},
    {"id", "id", FieldKind::integer},
    {"cancel", "cancel", FieldKind::boolean},
};
const FilterVocabulary transferFilter{transferFields};

const FilterField adjustmentFields[] = {
    {"branch", "branch", FieldKind::reference},
    {"product.id", "product.id", FieldKind::text, "product"},
    {"cancel", "cancel", FieldKind::boolean},
};
const FilterVocabulary adjustmentFilter{adjustmentFields};

// A dated list's query: the range on transDate, the client's filter, newest
// first; for a branch-bound employee only the branch's documents.
void datedQuery(dbQuery& q, const DatedPage& page, const ListFilter& filter, const BranchCondition* branch = nullptr) {
  if (branch != nullptr) branch->open(q);
  q.appendSubexpression(dbDateTime::betweenCondition("transDate", page.from, page.to));
  filter.addCondition(q);
  if (branch != nullptr) branch->close(q);
  q.add(" order by ");
  dbDateTime::descOrder(q, "transDate");
}

struct LineSums {
  double quantity = 0;
  double amount = 0;  // quantity x price
};

// Sums over a note's lines; `counts` picks the lines that are counted.
template <class Line, class Counts>
LineSums sumLines(const dbArray<dbReference<Line>>& items, dbCursor<Line>& lines, Counts&& counts) {
  LineSums s;
  for (std::size_t i = 0; i < items.length(); i++) {
    const Line* line = followStored(lines, items.at(i));
    if (line == nullptr || !counts(*line)) continue;
    s.quantity += line->quantity;
    s.amount += static_cast<double>(line->quantity) * line->price;
  }
  return s;
}

// Whole days from now until the end of the day of `received` plus the
// supplier's days, truncated toward zero (so the last day shows 0).
std::int64_t daysUntilDue(const dbDateTime& received, int payDays) {
  const dbDateTime due =
      dbDateTime::fromDate(received.year(), received.month(), received.day() + payDays, 23, 59, 59);
  const std::int64_t seconds = static_cast<std::int64_t>(due.stamp) - platform::clock::now();
  return seconds / 86400;
}

// ---- goods received ---------------------------------------------------------------------

void listGoodsReceived(WWWconnection& con) {
  const DatedPage page = readDatedPage(con);
  ListFilter filter(page.filter, goodsReceivedFilter, FilterPlace::appended);
  const BranchCondition branch(con);
  dbQuery q;
  datedQuery(q, page, filter, &branch);
  ostixCursor<PO> notes;
  putValue(con, selectListed(notes, q, filter));

  // The total of every matching note comes from the totals each note keeps,
  // so a page reads no line; only a note stored before they were kept (or by
  // an older layout) has its lines read.
  dbCursor<PItem> lines;
  auto totalsOf = [&](const PO& note) {
    NoteLineTotals t;
    if (note.lineTotals(t)) return t;
    for (std::size_t i = 0; i < note.pItems.length(); i++) {
      if (const PItem* line = followStored(lines, note.pItems.at(i))) t.add(*line);
    }
    return t;
  };
  double total = 0;
  forEachSelected(notes, [&](PO& note) { total += totalsOf(note).amount; });
  putValue(con, total);

  ostixCursor<Branch> branches;
  ostixCursor<Supplier> suppliers;
  writePage(notes, page.start, [&](PO& note) {
    const Branch* branch = branches.at(note.branch);
    const std::string number = std::string(branch != nullptr ? branch->po : "") + std::to_string(note.id);
    const Supplier* supplier = suppliers.at(note.supplier);
    const std::string supplierName = supplier != nullptr ? supplier->name : "";
    const int payDays = supplier != nullptr ? supplier->payDay : 0;
    const NoteLineTotals s = totalsOf(note);

    putOidText(con, notes.currentId());
    putValue(con, note.transDate.stamp);
    putText(con, number);
    putText(con, supplierName);
    putFlagText(con, note.cancel);
    putString(con, note.remark);
    putString(con, note.remark2);
    if (note.payDate.stamp == 0) {
      putText(con, "未付");
    } else {
      putShortDate(con, note.payDate);
    }
    putCompactAmount(con, static_cast<double>(s.quantity));
    putFullAmount(con, s.amount);
    putNumberText(con, daysUntilDue(note.transDate, payDays));
  });
}

// Whether the session may read the document's lines: a goods-received note
// is its branch's; an order to a supplier is the shop's.
bool linesVisible(const WWWconnection& con, const PO& note) { return sessionHoldsBranch(con, note.branch.getOid()); }
bool linesVisible(const WWWconnection&, const Purchase&) { return true; }

// The lines of one note or order, found by its stored oid; a note of
// another branch than a bound employee's lists none.
template <class Doc, class Line, class Price>
void listDocumentLines(WWWconnection& con, dbArray<dbReference<Line>> Doc::*items, Price&& price) {
  const auto oid = static_cast<oid_t>(getValue<std::int32_t>(con));
  dbCursor<Doc> docs;
  const Doc* doc = findByOid(docs, oid);
  if (doc == nullptr || !linesVisible(con, *doc)) return;
  dbCursor<Line> lines;
  ostixCursor<Product> products;
  const dbArray<dbReference<Line>>& refs = doc->*items;
  for (std::size_t i = 0; i < refs.length(); i++) {
    const Line* line = followStored(lines, refs.at(i));
    if (line == nullptr) continue;
    const Product* product = products.at(line->product);
    putOidText(con, line->product.getOid());
    putString(con, product != nullptr ? product->id : "");
    putString(con, product != nullptr ? product->name : "");
    putString(con, line->remark);
    putCompactAmount(con, line->quantity);
    price(line->price);
  }
}

void listGoodsReceivedLines(WWWconnection& con) {
  SystemOption options;
  const bool fourDecimals = loadSystemOption(options) && options.po4Decimal;
  listDocumentLines(con, &PO::pItems, [&](float price) {
    if (fourDecimals) {
      putDecimalsText(con, price, 4);
    } else {
      putFullAmount(con, price);
    }
  });
}

// The exchange ratio of the newest note, the default of a new one.
void listLatestRatio(WWWconnection& con) {
  dbQuery newestFirst;
  newestFirst.add("order by ");
  dbDateTime::descOrder(newestFirst, "transDate");
  dbCursor<PO> notes;
  double ratio = 1;
  if (notes.select(newestFirst) > 0) ratio = notes.current()->ratio;
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", ratio);
  putText(con, text);
}

// ---- purchase orders --------------------------------------------------------------------

// The barcode a filter names as barcode='...': what the row sums count.
std::string_view filterBarcode(std::string_view filter) {
  constexpr std::string_view key = "barcode='";
  const std::size_t at = filter.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view rest = filter.substr(at + key.size());
  return rest.substr(0, rest.find('\''));
}

void listPurchaseOrders(WWWconnection& con) {
  const DatedPage page = readDatedPage(con);
  const std::string_view barcode = filterBarcode(page.filter);
  ListFilter filter(page.filter, purchaseFilter, FilterPlace::appended);
  dbQuery q;
  datedQuery(q, page, filter);
  ostixCursor<Purchase> orders;
  putValue(con, selectListed(orders, q, filter));

  dbCursor<PurchaseItem> lines;
  ostixCursor<Product> products;
  ostixCursor<Supplier> suppliers;
  dbCursor<Employee> staff;
  auto counted = [&](const PurchaseItem& line) {
    if (barcode.empty()) return true;
    const Product* product = products.at(line.product);
    return product != nullptr && std::string_view(product->barcode).find(barcode) != std::string_view::npos;
  };
  writePage(orders, page.start, [&](Purchase& order) {
    const Supplier* supplier = suppliers.at(order.supplier);
    const std::string supplierName = supplier != nullptr ? supplier->name : "";
    const Employee* employee = findByOid(staff, order.employee.getOid());
    const std::string employeeName = employee != nullptr ? employee->name : "NA";
    const LineSums s = sumLines(order.items, lines, counted);

    putOidText(con, orders.currentId());
    putValue(con, order.transDate.stamp);
    putNumberText(con, order.id);
    putText(con, supplierName);
    putFlagText(con, order.cancel);
    putString(con, order.remark);
    putString(con, order.remark2);
    putShortDate(con, order.deliveryDate);
    putText(con, employeeName);
    putCompactAmount(con, s.quantity);
    putFullAmount(con, s.amount);
  });
}

void listPurchaseOrderLines(WWWconnection& con) {
  listDocumentLines(con, &Purchase::items, [&](float price) { putFullAmount(con, price); });
}

// ---- transfers --------------------------------------------------------------------------

void listTransfers(WWWconnection& con) {
  const DatedPage page = readDatedPage(con);
  ListFilter filter(page.filter, transferFilter, FilterPlace::appended);
  const BranchCondition branch(con, BranchFields::fromOrTo);
  dbQuery q;
  datedQuery(q, page, filter, &branch);
  ostixCursor<Shift> notes;
  putValue(con, selectListed(notes, q, filter));

  dbCursor<ShItem> lines;
  ostixCursor<Branch> branches;
  writePage(notes, page.start, [&](Shift& note) {
    double quantity = 0;
    for (std::size_t i = 0; i < note.items.length(); i++) {
      if (const ShItem* line = followStored(lines, note.items.at(i))) quantity += line->quantity;
    }
    const Branch* from = branches.at(note.from);
    const std::string number = std::string(from != nullptr ? from->shift : "") + std::to_string(note.id);
    const std::string fromName = from != nullptr ? from->name : "";
    const Branch* to = branches.at(note.to);
    const std::string toName = to != nullptr ? to->name : "";

    putOidText(con, notes.currentId());
    putValue(con, note.transDate.stamp);
    putText(con, number);
    putText(con, fromName);
    putText(con, toName);
    putFlagText(con, note.cancel);
    putCompactAmount(con, quantity);
  });
}

void listTransferLines(WWWconnection& con) {
  const auto oid = static_cast<oid_t>(getValue<std::int32_t>(con));
  dbCursor<Shift> notes;
  const Shift* note = findByOid(notes, oid);
  if (note == nullptr || !sessionHoldsBranch(con, note->from.getOid(), note->to.getOid())) return;
  const oid_t to = note->to.getOid();
  const SessionCosts costs(con);
  dbCursor<ShItem> lines;
  ostixCursor<Product> products;
  dbCursor<BranchInfo> infos;
  for (std::size_t i = 0; i < note->items.length(); i++) {
    const ShItem* line = followStored(lines, note->items.at(i));
    if (line == nullptr) continue;
    const Product* product = products.at(line->product);
    // No stock line at the destination: no price there, shown as 0.
    double price = 0;
    if (product != nullptr) {
      for (std::size_t k = 0; k < product->branchInfos.length(); k++) {
        const BranchInfo* info = followStored(infos, product->branchInfos.at(k));
        if (info != nullptr && info->branch.getOid() == to) {
          price = info->price;
          break;
        }
      }
    }
    putOidText(con, line->product.getOid());
    putString(con, product != nullptr ? product->id : "");
    putCompactAmount(con, line->quantity);
    putDecimalsText(con, price, -1);
    putString(con, product != nullptr ? product->name : "");
    putCompactAmount(con, product != nullptr ? costs(product->averageCost) : 0.0);
  }
}

// A proposal for a new transfer: every product the destination holds below
// its stock level while the source has some, with the quantity to move.
void listTransferProposal(WWWconnection& con) {
  const auto source = static_cast<oid_t>(getValue<std::int32_t>(con));
  const auto destination = static_cast<oid_t>(getValue<std::int32_t>(con));
  // A proposal between two other branches than a bound employee's: none.
  const bool visible = sessionHoldsBranch(con, static_cast<std::int32_t>(source), static_cast<std::int32_t>(destination));
  const SessionCosts costs(con);
  ostixCursor<Product> products;
  dbCursor<BranchInfo> infos;
  if (visible && products.selectAll() > 0) {
    forEachSelected(products, [&](Product& product) {
      std::int64_t sourceStock = 0;
      std::int64_t destinationStock = 0;
      std::int64_t level = 0;
      double price = 0;
      for (std::size_t k = 0; k < product.branchInfos.length(); k++) {
        const BranchInfo* info = followStored(infos, product.branchInfos.at(k));
        if (info == nullptr) continue;
        if (info->branch.getOid() == source) {
          sourceStock = info->quantity;
        } else if (info->branch.getOid() == destination) {
          destinationStock = info->quantity;
          level = info->bound;
          price = info->price;
        }
      }
      if (level <= 0 || destinationStock >= level || sourceStock <= 0) return;
      putOidText(con, products.currentId());
      putString(con, product.id);
      putNumberText(con, std::min(level - destinationStock, sourceStock));
      putFullAmount(con, price);
      putString(con, product.name);
      putNumberText(con, sourceStock);
      putFullAmount(con, costs(product.averageCost));
    });
  }
  putText(con, "");
}

// ---- stock adjustments ------------------------------------------------------------------

void listAdjustments(WWWconnection& con) {
  const DatedPage page = readDatedPage(con);
  ListFilter filter(page.filter, adjustmentFilter, FilterPlace::appended);
  const BranchCondition branch(con);
  dbQuery q;
  datedQuery(q, page, filter, &branch);
  ostixCursor<Stock> adjustments;
  putValue(con, selectListed(adjustments, q, filter));

  ostixCursor<Branch> branches;
  ostixCursor<Product> products;
  ostixCursor<Employee> staff;
  writePage(adjustments, page.start, [&](Stock& a) {
    const Branch* branch = branches.at(a.branch);
    const Product* product = products.at(a.product);
    const Employee* employee = staff.at(a.employee);
    putOidText(con, adjustments.currentId());
    putValue(con, a.transDate.stamp);
    putString(con, branch != nullptr ? branch->name : "");
    putString(con, product != nullptr ? product->id : "");
    putString(con, product != nullptr ? product->name : "");
    putFlagText(con, a.cancel);
    putCompactAmount(con, a.quantity);
    putString(con, employee != nullptr ? employee->name : "");
    putString(con, a.remark);
  });
}

}  // namespace

void registerStockLists() {
  registerList("PO", listGoodsReceived);
  registerList("PItem", listGoodsReceivedLines);
  registerList("PORatio", listLatestRatio);
  registerList("Purchase", listPurchaseOrders);
  registerList("PurchaseItem", listPurchaseOrderLines);
  registerList("Shift", listTransfers);
  registerList("ShItem", listTransferLines);
  registerList("ShiftAuto", listTransferProposal);
  registerList("Stock", listAdjustments);
}
