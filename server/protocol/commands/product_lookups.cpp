#include "server/protocol/commands/product_lookups.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/stored_reference.h"
#include "schema/branch.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/record_checks.h"
#include "schema/product_category.h"
#include "schema/product_code.h"
#include "schema/supplier.h"
#include "link/records/product_lookup.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/rights.h"
#include "server/protocol/session.h"

namespace {

constexpr std::int32_t keepSession = 1;

// The escape character of BS's LIKE patterns. The matcher works on bytes, so
// escaping byte by byte also covers the trail bytes of double-byte characters.
constexpr char likeEscape = '!';

// Appends text to a LIKE pattern so that it matches only itself.
void appendLiteral(std::string& pattern, std::string_view text) {
  for (char c : text) {
    if (c == '%' || c == '_' || c == likeEscape) pattern += likeEscape;
    pattern += c;
  }
}

// The first stock row of the branch in the product's list; null when none.
const BranchInfo* firstRowOf(const Product& product, std::int32_t branch, dbCursor<BranchInfo>& rows) {
  const dbArray<dbReference<BranchInfo>>& infos = product.branchInfos;
  for (std::size_t i = 0; i < infos.length(); i++) {
    if (infos.at(i).isNull()) continue;
    const BranchInfo* row = rows.at(infos.at(i));
    if (static_cast<std::int32_t>(row->branch.getOid()) == branch) return row;
  }
  return nullptr;
}

// What every lookup fills the same way.
ProductLookup lookupOf(const Product& product, bool costs) {
  ProductLookup lookup;
  lookup.id = product.id;
  lookup.name = product.name;
  lookup.oid = product.oid;
  lookup.category = static_cast<std::int32_t>(product.category.getOid());
  lookup.averageCost = costs ? product.averageCost : 0.0;
  return lookup;
}

void putText(WWWconnection& con, const std::string& text) { putString(con, text.c_str()); }

// ---- BS ---------------------------------------------------------------------------------

// The products that may be sold among those listing the code (kept single
// codes, schema/product_code.h), with the cursor on the one a scan of the
// table would meet first: the table's own order, read only when more than
// one product answers. The count answered.
std::uint32_t selectListedForSale(dbCursor<Product>& products, const char* code) {
  std::vector<oid_t> listing = productsListingCode(code);
  std::erase_if(listing, [&](oid_t oid) {
    const Product* p = followStored(products, dbReference<Product>(oid));
    return p == nullptr || !p->canSale;
  });
  if (listing.empty()) return 0;
  oid_t first = listing.front();
  if (listing.size() > 1) {
    dbDatabase* db = Product::dbDescriptor.getDatabase();
    for (oid_t id = db->getTableRow(Product::dbDescriptor.tableId)->firstRow; id != 0; id = db->getRow(id)->next) {
      if (std::binary_search(listing.begin(), listing.end(), id)) {
        first = id;
        break;
      }
    }
  }
  products.at(dbReference<Product>(first));
  return static_cast<std::uint32_t>(listing.size());
}

// The products that may be sold whose barcode is the scanned code; failing
// that, those whose barcode field (codes separated by blanks) holds a code
// that starts with it after a blank, or starts with it and a blank. The
// exact match goes through the barcode's hash index, a single code through
// the kept codes; only a code with a blank in it reads the table.
std::int32_t selectForSale(WWWconnection& con, std::int32_t branch) {
  const char* barcode = getString(con);
  dbCursor<Product> products;
  dbQuery exact;
  exact = "barcode=", barcode, " and canSale=true";
  std::uint32_t n = products.select(exact);
  if (n == 0 && productCodeSearchable(barcode)) {
    n = selectListedForSale(products, barcode);
  } else if (n == 0) {
    std::string within = "% ";
    appendLiteral(within, barcode);
    within += '%';
    std::string leading;
    appendLiteral(leading, barcode);
    leading += " %";
    const char* withinPattern = within.c_str();
    const char* leadingPattern = leading.c_str();
    dbQuery listed;
    listed = "(barcode like ", withinPattern, " escape '!' or barcode like ", leadingPattern,
             " escape '!') and canSale=true";
    n = products.select(listed);
  }
  if (n == 0) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  putValue(con, static_cast<std::int32_t>(n));

  const Product& product = *products.current();
  const bool costs = sessionSeesCosts(con);
  ProductLookup lookup = lookupOf(product, costs);
  if (branch != 0) {
    dbCursor<BranchInfo> rows;
    if (const BranchInfo* row = firstRowOf(product, branch, rows)) {
      lookup.quantity = row->quantity;
      lookup.price = row->price;
    }
  } else {
    lookup.quantity = product.quantity;
    lookup.price = costs ? product.purchaseCost : 0.0f;
  }
  // A null category throws here: the rules never store such a product.
  dbCursor<ProductCategory> categories;
  if (categories.at(product.category)->noDiscount) lookup.category = -lookup.category;
  lookup.printBar = product.printBar;
  writeRecord(lookup, con);

  const dbArray<dbReference<ProductCategoryOptionPrice>>& prices = product.prices;
  putValue(con, static_cast<std::int32_t>(prices.length()));
  dbCursor<ProductCategoryOptionPrice> optionPrices;
  dbCursor<ProductCategoryOption> options;
  for (std::size_t i = 0; i < prices.length(); i++) {
    const ProductCategoryOptionPrice* price = optionPrices.at(prices.at(i));
    const ProductCategoryOption* option = options.at(price->option);
    putText(con, std::to_string(price->option.getOid()));
    putString(con, option->name);
    putText(con, formatAmount(price->price, true));
  }
  return keepSession;
}

// ---- BP ---------------------------------------------------------------------------------

// Goods received: any product with the code as its barcode, whether it may
// be sold or not; failing that, the product with the code as its number.
std::int32_t selectForPurchase(WWWconnection& con, std::int32_t branch) {
  const char* code = getString(con);
  dbCursor<Product> products;
  dbQuery byBarcode;
  byBarcode = "barcode=", code;
  if (products.select(byBarcode) == 0) {
    dbQuery byId;
    byId = "id=", code;
    if (products.select(byId) == 0) {
      putValue(con, STATUS_REFUSED);
      return keepSession;
    }
  }
  const Product& product = *products.current();
  const bool costs = sessionSeesCosts(con);
  ProductLookup lookup = lookupOf(product, costs);
  dbCursor<BranchInfo> rows;
  if (const BranchInfo* row = firstRowOf(product, branch, rows)) lookup.quantity = row->quantity;
  lookup.purchase = product.purchase;
  lookup.price = costs ? product.purchaseCost : 0.0f;
  lookup.miniOrder = product.miniOrder;
  putValue(con, STATUS_DONE);
  writeRecord(lookup, con);
  return keepSession;
}

// ---- ProductShift -----------------------------------------------------------------------

// A transfer line: the stock of the sending branch and the price of the
// receiving one (the last row of each, as every row is looked at).
std::int32_t selectForTransfer(WWWconnection& con, std::int32_t productOid) {
  const std::int32_t from = getValue<std::int32_t>(con);
  const std::int32_t to = getValue<std::int32_t>(con);
  dbCursor<Product> products;
  const Product* product = findByOid(products, productOid);
  if (product == nullptr) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  ProductLookup lookup = lookupOf(*product, sessionSeesCosts(con));
  dbCursor<BranchInfo> rows;
  const dbArray<dbReference<BranchInfo>>& infos = product->branchInfos;
  for (std::size_t i = 0; i < infos.length(); i++) {
    if (infos.at(i).isNull()) continue;
    const BranchInfo* row = rows.at(infos.at(i));
    const std::int32_t of = static_cast<std::int32_t>(row->branch.getOid());
    if (of == from) lookup.quantity = row->quantity;
    if (of == to) lookup.price = row->price;
  }
  putValue(con, STATUS_DONE);
  writeRecord(lookup, con);
  return keepSession;
}

// ---- single answers ---------------------------------------------------------------------

std::int32_t selectBarcode(WWWconnection& con, std::int32_t productOid) {
  dbCursor<Product> products;
  const Product* product = findByOid(products, productOid);
  putString(con, product != nullptr ? product->barcode : "");
  return keepSession;
}

std::int32_t selectCost(WWWconnection& con, std::int32_t productOid) {
  dbCursor<Product> products;
  const Product* product = findByOid(products, productOid);
  if (product == nullptr) {
    putString(con, "");
    putValue<std::int8_t>(con, 1);
    return keepSession;
  }
  putText(con, formatAmount(SessionCosts(con)(product->averageCost)));
  putValue<std::int8_t>(con, product->noStock ? 1 : 0);
  return keepSession;
}

// The price for a quantity: the break at exactly that quantity, else the
// largest break below it; -2 when none applies.
std::int32_t selectQuantityPrice(WWWconnection& con, std::int32_t productOid) {
  dbCursor<Product> products;
  const Product* product = findByOid(products, productOid);
  if (product == nullptr) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  const std::int32_t quantity = getValue<std::int32_t>(con);
  float bestPrice = -1.0f;
  std::int32_t bestQuantity = 0;
  dbCursor<ProductDiscount> breaks;
  const dbArray<dbReference<ProductDiscount>>& discounts = product->discounts;
  for (std::size_t i = 0; i < discounts.length(); i++) {
    const ProductDiscount* d = breaks.at(discounts.at(i));
    if (d->quantity == quantity) {
      putValue(con, STATUS_DONE);
      putValue(con, d->price);
      return keepSession;
    }
    if (d->quantity < quantity && d->quantity > bestQuantity) {
      bestPrice = d->price;
      bestQuantity = d->quantity;
    }
  }
  if (bestPrice > 0.0f) {
    putValue(con, STATUS_DONE);
    putValue(con, bestPrice);
  } else {
    putValue(con, STATUS_REFUSED);
  }
  return keepSession;
}

std::int32_t selectBranchPrice(WWWconnection& con, std::int32_t productOid) {
  dbCursor<Product> products;
  const Product* product = findByOid(products, productOid);
  if (product == nullptr) {
    putString(con, "");
    return keepSession;
  }
  const std::int32_t branch = getValue<std::int32_t>(con);
  dbCursor<BranchInfo> rows;
  const BranchInfo* row = firstRowOf(*product, branch, rows);
  putText(con, row != nullptr ? formatAmount(row->price, true) : std::string());
  return keepSession;
}

// Purchasing figures: stock and recent sales over every branch, the quantity
// on order and the cheapest supplier of the last 90 days.
std::int32_t selectPurchasing(WWWconnection& con, std::int32_t productOid) {
  dbCursor<Product> products;
  const Product* product = findByOid(products, productOid);
  if (product == nullptr) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  // Summed wide: the totals of many branches may pass what an int32 holds.
  std::int64_t quantity = 0;
  std::int64_t monthSale = 0;
  dbCursor<BranchInfo> rows;
  const dbArray<dbReference<BranchInfo>>& infos = product->branchInfos;
  for (std::size_t i = 0; i < infos.length(); i++) {
    if (infos.at(i).isNull()) continue;
    const BranchInfo* row = rows.at(infos.at(i));
    quantity += row->quantity;
    monthSale += row->monthSale;
  }
  putValue(con, STATUS_DONE);
  putText(con, std::to_string(quantity));
  putText(con, std::to_string(product->purchase));
  putText(con, std::to_string(monthSale));
  if (product->lowestSupplier.isNull()) {
    putString(con, "90天內沒有入貨.");
  } else {
    dbCursor<Supplier> suppliers;
    const Supplier* supplier = suppliers.at(product->lowestSupplier);
    const double cost = SessionCosts(con)(static_cast<double>(product->lowestCost));
    putText(con, std::string(supplier->name) + ": " + formatAmount(cost, true));
  }
  return keepSession;
}

std::int32_t selectWeight(WWWconnection& con, std::int32_t productOid) {
  dbCursor<Product> products;
  const Product* product = findByOid(products, productOid);
  if (product != nullptr) {
    putValue(con, product->weight);
  } else {
    putValue<std::int32_t>(con, 0);
  }
  return keepSession;
}

}  // namespace

void registerProductLookups() {
  registerSelect("BS", selectForSale);
  registerSelect("BP", selectForPurchase);
  registerSelect("ProductShift", selectForTransfer);
  registerSelect("ProductBarcode", selectBarcode);
  registerSelect("ProductCost", selectCost);
  registerSelect("ProductDiscount", selectQuantityPrice);
  registerSelect("ProductPrice", selectBranchPrice);
  registerSelect("ProductPurchase", selectPurchasing);
  registerSelect("ProductWeight", selectWeight);
}
