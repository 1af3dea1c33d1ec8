// INSERT of catalogue records that come with lists of child records. The
// refusals carry no text.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "server/protocol/commands/catalogue_entries.h"
#include "server/protocol/commands/product_photos.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "link/records/catalogue_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/wire_lists.h"
#include "server/protocol/session.h"

namespace {

using catalogue_detail::childAt;
using catalogue_detail::findRecord;

dbDatabase& database(WWWconnection& con) { return serverDatabase(con); }

// Raises a one-byte version, 0xFF wrapping to 0.
void raiseVersion(std::int8_t& version) {
  version = static_cast<std::int8_t>(static_cast<std::uint8_t>(version) + 1);
}

// Every product gets a stock line for the new branch: no stock, the bound
// and price of the product's first line.
void insertBranchEntry(WWWconnection& con) {
  RuleScope scope;
  Branch branch;
  if (!insertCommand(branch, con)) return;
  const dbReference<Branch> ref(static_cast<oid_t>(branch.oid));
  dbCursor<Product> products(dbCursorForUpdate);
  dbCursor<BranchInfo> rows;
  products.selectAll();
  for (Product* p = products.first(); p != nullptr; p = products.next()) {
    BranchInfo line;
    line.branch = ref;
    if (p->branchInfos.length() > 0) {
      const BranchInfo* first = childAt(rows, p->branchInfos[0]);
      line.bound = first->bound;
      line.price = first->price;
    }
    p->branchInfos.append(insert(line));
    raiseVersion(p->version);
    products.update();
  }
}

// The next `size` bytes of the request, in place.
std::string_view takeBytes(WWWconnection& con, std::int32_t size) {
  if (size < 0 || static_cast<std::size_t>(size) > bytesLeft(con)) throw LinkError();
  std::string_view bytes(con.receiveBuffer.get() + con.receivePosition, static_cast<std::size_t>(size));
  con.receivePosition += static_cast<std::uint32_t>(size);
  return bytes;
}

// Product; [n][n BranchInfo]; printer names until ""; [size][JPEG bytes].
// Replies [object id][barcode as stored] or [-2]. The whole request is read
// and the photo checked before anything is stored: a photo that is no whole
// JPEG picture refuses the request, and a product is never stored without
// its answer reaching the client for that reason.
void insertProductEntry(WWWconnection& con) {
  RuleScope scope;
  Product product;
  readRecord(product, con);
  std::vector<BranchInfo> lines(static_cast<std::size_t>(getRecordCount<BranchInfo>(con)));
  for (BranchInfo& line : lines) readRecord(line, con);
  const std::vector<const char*> printers = getTextsUntilEmpty(con);
  const std::int32_t size = getValue<std::int32_t>(con);
  std::optional<PreparedPhoto> photo;
  if (size > 0) {
    photo = preparePhoto(takeBytes(con, size));
    if (!photo) {
      putValue(con, STATUS_REFUSED);
      return;
    }
  }

  std::int64_t quantity = 0;
  for (const BranchInfo& line : lines) {
    quantity += line.quantity;
    product.branchInfos.append(insert(line));
  }
  product.quantity = static_cast<std::int32_t>(quantity);
  for (const char* name : printers) {
    ProductPrinter printer;
    printer.printer = name;
    product.printers.append(insert(printer));
  }
  product.lastUpdate = dbDateTime::current();
  const std::int32_t oid = insertRecord(database(con), product);
  putValue(con, oid);
  if (oid == recordRefused) return;
  putString(con, product.barcode);
  if (!photo) return;

  // The product is stored for good before the files are written; the flag
  // follows under a new transaction.
  database(con).commit();
  storePhoto(con, oid, *photo);
  database(con).beginExclusive();
  dbCursor<Product> stored(dbCursorForUpdate);
  if (Product* p = findRecord(stored, oid)) {  // unless removed in between
    p->hasPhoto = true;
    stored.update();
  }
}

// ProductCategory; [n][n x ProductCoupon], appended in request order.
void insertCategoryEntry(WWWconnection& con) {
  RuleScope scope;
  ProductCategory category;
  if (!insertCommand(category, con)) return;
  dbCursor<ProductCategory> stored(dbCursorForUpdate);
  ProductCategory* c = stored.at(dbReference<ProductCategory>(static_cast<oid_t>(category.oid)));
  const std::int32_t n = getRecordCount<ProductCoupon>(con);
  for (std::int32_t i = 0; i < n; i++) {
    ProductCoupon tier;
    readRecord(tier, con);
    c->coupons.append(insert(tier));
  }
  stored.update();
}

// [category oid]; ProductCategoryOption. Replies the option's object id.
void insertCategoryOption(WWWconnection& con) {
  RuleScope scope;
  dbCursor<ProductCategory> categories(dbCursorForUpdate);
  ProductCategory* category = findRecord(categories, getValue<std::int32_t>(con));
  if (category == nullptr) {
    putValue(con, STATUS_REFUSED);
    return;
  }
  ProductCategoryOption option;
  readRecord(option, con);
  const dbReference<ProductCategoryOption> ref = insert(option);
  category->options.append(ref);
  categories.update();
  putValue(con, static_cast<std::int32_t>(ref.getOid()));
}

// Appends a new child record to a list of the product; replies its id.
template <class Child>
void appendToProduct(WWWconnection& con, dbCursor<Product>& products, dbArray<dbReference<Child>> Product::*list,
                     const Child& child) {
  const dbReference<Child> ref = insert(child);
  (products.current()->*list).append(ref);
  products.update();
  putValue(con, static_cast<std::int32_t>(ref.getOid()));
}

// [product oid]; a child record (ProductCategoryOptionPrice or
// ProductDiscount) appended to the product's list.
template <class Child, dbArray<dbReference<Child>> Product::*list>
void insertProductChild(WWWconnection& con) {
  RuleScope scope;
  dbCursor<Product> products(dbCursorForUpdate);
  if (findRecord(products, getValue<std::int32_t>(con)) == nullptr) {
    putValue(con, STATUS_REFUSED);
    return;
  }
  Child child;
  readRecord(child, con);
  appendToProduct(con, products, list, child);
}

// [product name][option name][price]: the price of the first product of
// that name for the option of that exact name in its category.
void insertOptionPriceByName(WWWconnection& con) {
  RuleScope scope;
  const char* productName = getString(con);
  const char* optionName = getString(con);
  const float price = getValue<float>(con);
  dbCursor<Product> products(dbCursorForUpdate);
  dbQuery byName;
  byName = "name=", productName;
  // Without a category no option can match.
  if (products.select(byName) == 0 || products.current()->category.isNull()) {
    putValue(con, STATUS_REFUSED);
    return;
  }
  dbCursor<ProductCategory> categories;
  const ProductCategory* category = findRecord(
      categories, static_cast<std::int32_t>(products.current()->category.getOid()));
  if (category == nullptr) throw dbException(0, "a product names a missing category");
  ostixCursor<ProductCategoryOption> options;
  for (std::size_t i = 0; i < category->options.length(); i++) {
    if (std::strcmp(childAt(options, category->options[i])->name, optionName) != 0) continue;
    ProductCategoryOptionPrice line;
    line.option = category->options[i];
    line.price = price;
    appendToProduct(con, products, &Product::prices, line);
    return;
  }
  putValue(con, STATUS_REFUSED);
}

// A promotion or a set meal with its lines: the rule (no two share a name)
// runs before anything is stored. Replies the object id or [-2].
template <class T, class Item>
void insertWithItems(WWWconnection& con) {
  RuleScope scope;
  T record;
  if (!insertCommand(record, con)) return;
  dbCursor<T> stored(dbCursorForUpdate);
  T* r = stored.at(dbReference<T>(static_cast<oid_t>(record.oid)));
  const std::int32_t n = getRecordCount<Item>(con);
  for (std::int32_t i = 0; i < n; i++) {
    Item item;
    readRecord(item, con);
    r->items.append(insert(item));
  }
  stored.update();
}

}  // namespace

void registerCatalogueInserts() {
  registerInsert("Branch", insertBranchEntry);
  registerInsert("Product", insertProductEntry);
  registerInsert("ProductCategory", insertCategoryEntry);
  registerInsert("ProductCategoryOption", insertCategoryOption);
  registerInsert("ProductCategoryOptionPrice", insertProductChild<ProductCategoryOptionPrice, &Product::prices>);
  registerInsert("ProductCategoryOptionPriceName", insertOptionPriceByName);
  registerInsert("ProductDiscount", insertProductChild<ProductDiscount, &Product::discounts>);
  registerInsert("Discount", insertWithItems<Discount, DiscountItem>);
  registerInsert("Package", insertWithItems<Package, PackageItem>);
}
