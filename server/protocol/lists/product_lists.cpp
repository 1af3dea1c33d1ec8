// The product screens' lists: "Product" (one page of the products the
// client's filter selects, with one branch's figures), a product's option
// prices, bill of materials and quantity prices, and "ProductSale" (the
// product's recent sales).
#include <cstdint>
#include <string>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/customer.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/search_word.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/rights.h"
#include "server/protocol/record_commands.h"

namespace {

// What the product list's search boxes may ask, and the orders it offers.
const FilterField productFields[] = {
    {"category.name", "category.name", FieldKind::text, "category"},
    {"brand.name", "brand.name", FieldKind::text, "brand"},
    {"name", "name", FieldKind::text},
    {"id", "id", FieldKind::text},
    {"barcode", "barcode", FieldKind::text},
    {"canSale", "canSale", FieldKind::boolean},
    {"noStock", "noStock", FieldKind::boolean},
};
// An order clause naming any other field refuses the whole text: "order by price" gives a count of
// 0, not unsorted rows.
const OrderField productOrder[] = {
    {"id", "id"},
    {"barcode", "barcode"},
    {"name", "name"},
};
const FilterVocabulary productFilter{productFields, productOrder};

// The stock a BranchInfo shows in the sale view: sold out and no-stock
// products say so instead of a count.
std::string stockText(const Product& p, const BranchInfo& info) {
  // The order of the tests matters: a product both stopped and noStock shows 0, not 999.
  if (p.stopped) return "0";
  if (p.noStock) return "999";
  return std::to_string(info.quantity);
}

// The selector's sign picks the view and its size the branch: 5 is the sale view of branch 5, -5
// its purchase view, and 0 means no branch, with the product's own quantity. The reply is the
// count of the whole selection and then one page of rows, so 60 matches with a page size of 25 and
// start 50 send 60 and then 10 rows.
void listProducts(WWWconnection& con) {
  const std::int32_t selector = getValue<std::int32_t>(con);
  const FilteredPage page = readFilteredPage(con);
  // The client's text is the whole query: condition and order.
  ListFilter filter(page.filter, productFilter, FilterPlace::whole);
  dbQuery q;
  // The condition goes in before the order clause, as the query language needs it.
  filter.addCondition(q);
  filter.addOrder(q);
  ostixCursor<Product> products;
  // Another branch's figures, asked by an employee bound to a branch: no rows.
  const std::int64_t asked = selector < 0 ? -static_cast<std::int64_t>(selector) : selector;
  // Tested before the select, so a refused branch costs no query. Selector 0 names no branch and
  // passes. The 0 sent stands where the count would, so the reply reads as an ordinary empty list.
  if (asked != 0 && !sessionHoldsBranch(con, static_cast<std::int32_t>(asked))) {
    putValue<std::int32_t>(con, 0);
    return;
  }
  const std::int32_t count = selectListed(products, q, filter);
  putValue(con, count);

  SystemOption options;
  loadSystemOption(options);
  // Widened before negating, because the lowest int32 has no positive counterpart in 32 bits.
  const std::int64_t magnitude = selector < 0 ? -static_cast<std::int64_t>(selector) : selector;
  const dbReference<Branch> branch(static_cast<oid_t>(magnitude));
  const SessionCosts costs(con);

  // These cursors live outside the row function, so one set serves every row of the page.
  dbCursor<BranchInfo> infos;
  dbCursor<ProductPrinter> printers;
  ostixCursor<Supplier> suppliers;
  ostixCursor<ProductCategory> categories;
  ostixCursor<ProductBrand> brands;
  writePage(products, page.start, [&](Product& p) {
    putOidText(con, products.currentId());
    putString(con, p.id);
    putString(con, p.barcode);
    putString(con, p.name);

    // One walk over the branch lines: the first, the branch's own, and the
    // month's sales (of the branch's lines, or of all without a branch).
    bool any = p.branchInfos.length() > 0;
    // Both are copies, since the same cursor goes on to fetch the other branch lines.
    BranchInfo first;
    BranchInfo own;
    bool hasOwn = false;
    std::int64_t monthSale = 0;
    for (std::size_t i = 0; i < p.branchInfos.length(); ++i) {
      const BranchInfo& info = *infos.at(p.branchInfos[i]);
      if (i == 0) first = info;
      const bool mine = info.branch == branch;
      // Without the selector test, a line with no branch could match the null reference of
      // selector 0. If a branch has several lines the first one is kept, while monthSale below
      // adds them all.
      if (selector != 0 && mine && !hasOwn) {
        own = info;
        hasOwn = true;
      }
      // With lines for branch 3 (month's sales 10) and branch 5 (4), selector 0 gives 14, 5 or -5
      // gives 4, and 8 gives 0.
      if (selector == 0 || mine) monthSale += info.monthSale;
    }
    const std::string cost = formatDecimals(costs(p.purchaseCost), options.po4Decimal ? 4 : -1);
    // Each path below writes exactly three cells, so the columns after them keep their place. A
    // cell added to one path must be added to all of them.
    if (selector == 0) {
      putText(con, any ? formatAmount(first.price, true) : std::string("0"));
      putText(con, cost);
      putNumberText(con, p.quantity);
    } else if (hasOwn) {
      putCompactAmount(con, own.price);
      if (selector < 0) {
        putText(con, cost);
        putNumberText(con, own.quantity);  // the purchase view shows the count as it is
      } else {
        putCompactAmount(con, p.packagePrice);
        putText(con, stockText(p, own));
      }
    } else if (any) {
      // The product has no line for the branch asked for, so the first line's price and stock
      // stand in, in both views; the month's sales stay 0.
      putCompactAmount(con, first.price);
      putText(con, cost);
      putText(con, stockText(p, first));
    } else {
      putText(con, "0");
      putText(con, "0");
      putText(con, "0");
    }

    putNumberText(con, p.productColor);
    putString(con, p.printer);
    std::string kitchen;
    for (std::size_t i = 0; i < p.printers.length(); ++i) {
      if (i > 0) kitchen += ", ";
      kitchen += printers.at(p.printers[i])->printer;
    }
    putText(con, p.printers.length() > 0 ? kitchen : std::string("沒有"));
    putNumberText(con, p.purchase);
    putDecimalsText(con, p.packagePrice, -1);
    // A product may have no supplier, category or brand record; its cell is then sent empty rather
    // than skipped, which would shift the later columns.
    const Supplier* supplier = suppliers.at(p.supplier);
    putString(con, supplier != nullptr ? supplier->name : "");
    putNumberText(con, monthSale);
    const ProductCategory* category = categories.at(p.category);
    putString(con, category != nullptr ? category->name : "");
    const ProductBrand* brand = brands.at(p.brand);
    putString(con, brand != nullptr ? brand->name : "");
  });
}

// The product the request names, looked up by its object id among the
// products only; null when there is none.
const Product* requestedProduct(WWWconnection& con, dbCursor<Product>& products) {
  const std::int32_t oid = getValue<std::int32_t>(con);
  dbQuery byOid;
  byOid = "oid=", oid;
  // The result points at the cursor's current record, so the caller keeps that cursor alive and
  // does not select with it again while using the product.
  return products.select(byOid) > 0 ? products.current() : nullptr;
}

void listProductOptionPrices(WWWconnection& con) {
  dbCursor<Product> products;
  const Product* p = requestedProduct(con, products);
  // An unknown product sends no rows; the dispatcher still adds the end text.
  if (p == nullptr) return;
  dbCursor<ProductCategoryOptionPrice> prices;
  dbCursor<ProductCategoryOption> optionsOf;
  for (std::size_t i = 0; i < p->prices.length(); ++i) {
    const ProductCategoryOptionPrice& price = *prices.at(p->prices[i]);
    putOidText(con, p->prices[i].getOid());
    putString(con, optionsOf.at(price.option)->name);
    putCompactAmount(con, price.price);
  }
}

void listProductComponents(WWWconnection& con) {
  dbCursor<Product> products;
  const Product* p = requestedProduct(con, products);
  if (p == nullptr) return;
  dbCursor<ProductDeduce> deduces;
  // A second product cursor, because selecting with the first would move the record p points at.
  dbCursor<Product> components;
  // The query binds this variable by address, so it is built once and each round only stores a new
  // id here before selecting again. It must outlive the loop.
  std::int32_t componentOid = 0;
  dbQuery byOid;
  byOid = "oid=", componentOid;
  for (std::size_t i = 0; i < p->deduces.length(); ++i) {
    const ProductDeduce& line = *deduces.at(p->deduces[i]);
    // A component that is no longer a product is left out.
    componentOid = static_cast<std::int32_t>(line.product.getOid());
    if (components.select(byOid) == 0) continue;
    // The id sent is that of the component line, not of the component product.
    putOidText(con, p->deduces[i].getOid());
    putString(con, components.current()->name);
    putNumberText(con, line.quantity);
  }
}

void listProductQuantityPrices(WWWconnection& con) {
  dbCursor<Product> products;
  const Product* p = requestedProduct(con, products);
  if (p == nullptr) return;
  dbCursor<ProductDiscount> discounts;
  for (std::size_t i = 0; i < p->discounts.length(); ++i) {
    const ProductDiscount& d = *discounts.at(p->discounts[i]);
    putOidText(con, p->discounts[i].getOid());
    putNumberText(con, d.quantity);
    putDecimalsText(con, d.price, -1);
  }
}

// Sends the product's sales lines from orders not cancelled, newest order first; customer 0 means
// every customer's. The query can only pick whole orders, so the lines are tested again below.
void listProductSales(WWWconnection& con) {
  const std::int32_t product = getValue<std::int32_t>(con);
  const std::int32_t customer = getValue<std::int32_t>(con);
  dbQuery q;
  if (customer == 0) {
    q = "cancel=false and exists i:(items[i].product=", product, ")";
  } else {
    q = "cancel=false and customer=", customer, " and exists i:(items[i].product=", product, ")";
  }
  q.add(" order by ");
  dbDateTime::descOrder(q, "transDate");
  ostixCursor<SO> orders;
  if (orders.select(q) == 0) return;

  const std::int32_t limit = listPageSize.load(std::memory_order_relaxed);
  const dbReference<Product> wanted(static_cast<oid_t>(product));
  dbCursor<SItem> lines;
  ostixCursor<Customer> customers;
  std::int32_t sent = 0;
  // Written as a plain loop because forEachSelected cannot stop early, and this list ends at the
  // page size.
  for (bool on = orders.first(); on; on = orders.next()) {
    const SO& o = *orders.current();
    for (std::size_t i = 0; i < o.items.length(); ++i) {
      const SItem& line = *lines.at(o.items[i]);
      // An order selected for one line usually holds other products too; a product standing on two
      // lines gives two rows.
      if (!(line.product == wanted)) continue;
      if (o.customer.isNull()) {
        putText(con, "非客戶");
      } else {
        const Customer* c = customers.at(o.customer);
        // A customer record that is gone or has an empty name shows as NA, unlike a sale without a
        // customer above.
        putString(con, c != nullptr && c->name[0] != '\0' ? c->name : "NA");
      }
      putShortDate(con, o.transDate);
      putText(con, formatTwoDecimals(line.quantity));
      putDecimalsText(con, line.price, -1);
      // The limit counts rows, not orders, so the list may end partway through an order: with 25,
      // the 25th row is written and nothing follows.
      if (++sent >= limit) return;
    }
  }
}

}  // namespace

// All five use the default list end, so the functions above may return early without writing an
// end text themselves.
void registerProductLists() {
  registerList("Product", listProducts);
  registerList("ProductCategoryOptionPrice", listProductOptionPrices);
  registerList("ProductDeduce", listProductComponents);
  registerList("ProductDiscount", listProductQuantityPrices);
  registerList("ProductSale", listProductSales);
}
