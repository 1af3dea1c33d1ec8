// UPDATE of catalogue records: a product with its stock lines, kitchen
// printers and photo; records whose child lists are sent whole; and the
// back office's changes of one attribute, which check no version and leave
// it as it is. Every -2 here carries no text.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "server/protocol/commands/catalogue_entries.h"
#include "server/protocol/commands/product_photos.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "link/records/catalogue_orders.h"
#include "link/records/wire_lists.h"
#include "server/protocol/session.h"

namespace {

using catalogue_detail::childAt;
using catalogue_detail::findRecord;
using catalogue_detail::removeChildren;

std::int32_t answer(WWWconnection& con, std::int32_t status) {
  putValue(con, status);
  return 1;
}

std::string_view takeBytes(WWWconnection& con, std::int32_t size) {
  if (size < 0 || static_cast<std::size_t>(size) > bytesLeft(con)) throw LinkError();
  std::string_view bytes(con.receiveBuffer.get() + con.receivePosition, static_cast<std::size_t>(size));
  con.receivePosition += static_cast<std::uint32_t>(size);
  return bytes;
}

void appendPrinters(dbArray<dbReference<ProductPrinter>>& printers, const std::vector<const char*>& names) {
  for (const char* name : names) {
    ProductPrinter printer;
    printer.printer = name;
    printers.append(insert(printer));
  }
}

// Reads ahead to the photo at the end of an UPDATE "Product" request (the
// product holding `lines` stock lines) and puts the read position back.
// False when a photo is sent that is no whole JPEG picture; `photo` holds
// the checked picture when one is sent.
bool checkPhotoAhead(WWWconnection& con, std::size_t lines, std::optional<PreparedPhoto>& photo) {
  const std::uint32_t start = con.receivePosition;
  Product product;
  readRecord(product, con);
  for (std::size_t i = 0; i < lines; i++) {
    BranchInfo line;
    readRecord(line, con);
  }
  getTextsUntilEmpty(con);
  bool whole = true;
  if (getValue<std::int8_t>(con) != 0) {
    const std::int32_t size = getValue<std::int32_t>(con);
    if (size >= 1) {
      photo = preparePhoto(takeBytes(con, size));
      whole = photo.has_value();
    }
  }
  con.receivePosition = start;
  return whole;
}

// Product; one BranchInfo per stored stock line; printer names until "";
// [flag]; when the flag is set [size] and, for a size of 1 or more, the
// JPEG bytes (a size below 1 deletes the photo). The stock, the average
// cost and each stock line's stock and 30-day sales stay as stored: sales
// move them without raising the product's version, so a copy read before a
// sale would otherwise write the figures back as they were. The photo is
// checked before anything is stored: a damaged one refuses the whole
// request (-2).
std::int32_t updateProductEntry(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  std::optional<PreparedPhoto> photo;
  std::int32_t quantity = 0;
  double averageCost = 0.0;
  {
    dbCursor<Product> products;
    if (const Product* p = findRecord(products, oid)) {
      quantity = p->quantity;
      averageCost = p->averageCost;
      if (!checkPhotoAhead(con, p->branchInfos.length(), photo)) return answer(con, STATUS_REFUSED);
    }
  }
  const bool updated = updateCommand<Product>(con, oid, [&](Product& p) {
    p.quantity = quantity;
    p.averageCost = averageCost;
  });
  if (!updated) return 1;

  dbDatabase& db = serverDatabase(con);
  dbCursor<Product> stored(dbCursorForUpdate);
  Product* product = findRecord(stored, oid);
  dbCursor<BranchInfo> rows(dbCursorForUpdate);
  for (std::size_t i = 0; i < product->branchInfos.length(); i++) {
    BranchInfo* row = childAt(rows, product->branchInfos[i]);
    const std::int32_t held = row->quantity;
    const std::int32_t sold = row->monthSale;
    readRecord(*row, con);
    row->quantity = held;
    row->monthSale = sold;
    rows.update();
  }
  removeChildren(product->printers);
  appendPrinters(product->printers, getTextsUntilEmpty(con));
  stored.update();
  db.commit();

  if (getValue<std::int8_t>(con) == 0) return 1;
  const std::int32_t size = getValue<std::int32_t>(con);
  bool hasPhoto = false;
  if (size < 1) {
    deletePhoto(con, oid);
  } else {
    takeBytes(con, size);  // checked ahead: `photo` holds them
    storePhoto(con, oid, *photo);
    hasPhoto = true;
  }
  db.beginExclusive();
  dbCursor<Product> again(dbCursorForUpdate);
  if (Product* p = findRecord(again, oid)) {  // unless removed in between
    p->hasPhoto = hasPhoto;
    again.update();
  }
  return 1;
}

// The record, then its child list sent whole: the old children go, the
// sent ones take their place in request order.
template <class T, class Child, dbArray<dbReference<Child>> T::*list>
std::int32_t updateWithChildren(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  if (!updateCommand<T>(con, oid)) return 1;
  dbCursor<T> stored(dbCursorForUpdate);
  T* record = findRecord(stored, oid);
  removeChildren(record->*list);
  const std::int32_t n = getRecordCount<Child>(con);
  for (std::int32_t i = 0; i < n; i++) {
    Child child;
    readRecord(child, con);
    (record->*list).append(insert(child));
  }
  stored.update();
  return 1;
}

// [real8 average cost].
std::int32_t setProductCost(WWWconnection& con, std::int32_t oid) {
  const double cost = getValue<double>(con);
  dbCursor<Product> products(dbCursorForUpdate);
  Product* p = findRecord(products, oid);
  if (p == nullptr) return answer(con, STATUS_REFUSED);
  p->averageCost = cost;
  products.update();
  return answer(con, STATUS_DONE);
}

// The position of the option in the category's list, -1 when absent.
std::int64_t positionIn(const ProductCategory& category, std::int32_t option, std::size_t from) {
  for (std::size_t i = from; i < category.options.length(); i++) {
    if (category.options[i].getOid() == static_cast<oid_t>(option)) return static_cast<std::int64_t>(i);
  }
  return -1;
}

// oid = category; [option object id]; ProductCategoryOption. Only an option
// of the category's list is changed.
std::int32_t updateCategoryOption(WWWconnection& con, std::int32_t oid) {
  dbCursor<ProductCategory> categories;
  const ProductCategory* category = findRecord(categories, oid);
  if (category == nullptr) return answer(con, STATUS_REFUSED);
  const std::int64_t i = positionIn(*category, getValue<std::int32_t>(con), 0);
  if (i < 0) return answer(con, STATUS_REFUSED);
  ostixCursor<ProductCategoryOption> options(dbCursorForUpdate);
  ProductCategoryOption* option = childAt(options, category->options[static_cast<std::size_t>(i)]);
  readRecord(*option, con);
  options.update();
  return answer(con, STATUS_DONE);
}

// oid = category; [option object id]: one place earlier (step -1) or later
// (step 1) in the list. The first option cannot go up nor the last down.
template <int step>
std::int32_t moveCategoryOption(WWWconnection& con, std::int32_t oid) {
  dbCursor<ProductCategory> categories(dbCursorForUpdate);
  ProductCategory* category = findRecord(categories, oid);
  if (category == nullptr) return answer(con, STATUS_REFUSED);
  const std::int32_t option = getValue<std::int32_t>(con);
  const std::int64_t length = static_cast<std::int64_t>(category->options.length());
  std::int64_t i = positionIn(*category, option, step < 0 ? 1 : 0);
  if (i < 0 || (step > 0 && i > length - 2)) return answer(con, STATUS_REFUSED);
  const dbReference<ProductCategoryOption> ref = category->options[static_cast<std::size_t>(i)];
  category->options.remove(static_cast<std::size_t>(i));
  category->options.insert(ref, static_cast<std::size_t>(i + step));
  categories.update();
  return answer(con, STATUS_DONE);
}

// oid = the quantity price line; [real4 price].
std::int32_t setQuantityPrice(WWWconnection& con, std::int32_t oid) {
  dbCursor<ProductDiscount> lines(dbCursorForUpdate);
  ProductDiscount* line = findRecord(lines, oid);
  if (line == nullptr) return answer(con, STATUS_REFUSED);
  line->price = getValue<float>(con);
  lines.update();
  return answer(con, STATUS_DONE);
}

// oid = category: its products in text order of their numbers are numbered
// on from the first one's number, which becomes each one's bar code too.
std::int32_t renumberCategoryProducts(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  dbReference<ProductCategory> category(static_cast<oid_t>(oid));
  dbCursor<Product> products(dbCursorForUpdate);
  dbQuery q;
  q = "category=", category, "order by id";
  if (products.select(q) == 0) return answer(con, STATUS_REFUSED);
  Product* p = products.first();
  std::int32_t start = 0;
  if (!readDecimalInt(p->id, start)) throw std::runtime_error("the first product number is no number");
  std::int64_t n = start;  // counting past the largest int4 needs no wrap
  for (; p != nullptr; p = products.next()) {
    const char* text = ruleNumberText(n);
    p->id = text;
    p->barcode = text;
    products.update();
    n += 1;
  }
  return answer(con, STATUS_DONE);
}

// The reference of the first record of T whose name is `name`; null when
// none.
template <class T>
dbReference<T> namedRecord(const char* name) {
  dbCursor<T> records;
  dbQuery q;
  q = "name=", name;
  return records.select(q) != 0 ? records.currentRef() : dbReference<T>();
}

// Spreadsheet import: 7 texts (category name, brand name, id, barcode, name,
// description1, description2); real4 branch price, purchase cost,
// commission. Every product with the bar code takes them.
std::int32_t importProductTexts(WWWconnection& con, std::int32_t) {
  const char* texts[7];
  for (const char*& text : texts) text = getString(con);
  const float price = getValue<float>(con);
  const float purchaseCost = getValue<float>(con);
  const float commission = getValue<float>(con);
  const char* barcode = texts[3];
  dbCursor<Product> products(dbCursorForUpdate);
  dbQuery q;
  q = "barcode=", barcode;
  if (products.select(q) == 0) return answer(con, STATUS_REFUSED);
  const dbReference<ProductCategory> category = namedRecord<ProductCategory>(texts[0]);
  const dbReference<ProductBrand> brand = namedRecord<ProductBrand>(texts[1]);
  dbCursor<BranchInfo> rows(dbCursorForUpdate);
  for (Product* p = products.first(); p != nullptr; p = products.next()) {
    if (!category.isNull()) p->category = category;
    if (!brand.isNull()) p->brand = brand;
    p->id = texts[2];
    p->name = texts[4];
    p->description1 = texts[5];
    p->description2 = texts[6];
    for (std::size_t i = 0; i < p->branchInfos.length(); i++) {
      childAt(rows, p->branchInfos[i])->price = price;
      rows.update();
    }
    p->purchaseCost = purchaseCost;
    p->commission = commission;
    products.update();
  }
  return answer(con, STATUS_DONE);
}

// oid = product; [category oid][flag][printReceipt when the flag is set];
// sticker printer ("" keeps it); kitchen printers until "" (a first "" keeps
// the list).
std::int32_t setProductPrinting(WWWconnection& con, std::int32_t oid) {
  dbCursor<Product> products(dbCursorForUpdate);
  Product* p = findRecord(products, oid);
  if (p == nullptr) return answer(con, STATUS_REFUSED);
  const std::int32_t categoryOid = getValue<std::int32_t>(con);
  if (getValue<std::int8_t>(con) != 0) p->printReceipt = getValue<std::int8_t>(con) != 0;
  if (categoryOid > 0) {
    dbCursor<ProductCategory> categories;
    if (findRecord(categories, categoryOid) != nullptr) p->category = categories.currentRef();
  }
  const char* printer = getString(con);
  if (*printer != '\0') p->printer = printer;
  const char* first = getString(con);
  if (*first != '\0') {
    removeChildren(p->printers);
    appendPrinters(p->printers, {first});
    appendPrinters(p->printers, getTextsUntilEmpty(con));
  }
  products.update();
  return answer(con, STATUS_DONE);
}

// oid = product; [stopped].
std::int32_t setProductStopped(WWWconnection& con, std::int32_t oid) {
  dbCursor<Product> products(dbCursorForUpdate);
  Product* p = findRecord(products, oid);
  if (p == nullptr) return answer(con, STATUS_REFUSED);
  p->stopped = getValue<std::int8_t>(con) != 0;
  products.update();
  return answer(con, STATUS_DONE);
}

}  // namespace

void registerCatalogueUpdates() {
  registerUpdate("Product", updateProductEntry);
  registerUpdate("ProductCategory", updateWithChildren<ProductCategory, ProductCoupon, &ProductCategory::coupons>);
  registerUpdate("Discount", updateWithChildren<Discount, DiscountItem, &Discount::items>);
  registerUpdate("Package", updateWithChildren<Package, PackageItem, &Package::items>);
  registerUpdate("ProductCost", setProductCost);
  registerUpdate("ProductCategoryOption", updateCategoryOption);
  registerUpdate("ProductCategoryOptionUp", moveCategoryOption<-1>);
  registerUpdate("ProductCategoryOptionDown", moveCategoryOption<1>);
  registerUpdate("ProductDiscount", setQuantityPrice);
  registerUpdate("ProductIdReset", renumberCategoryProducts);
  registerUpdate("ProductName", importProductTexts);
  registerUpdate("ProductPrinter", setProductPrinting);
  registerUpdate("ProductStop", setProductStopped);
}
