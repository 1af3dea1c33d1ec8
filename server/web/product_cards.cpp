/*
 * Looks up one product for a device and answers with JSON or with delimited text. Each handler
 * owns a cursor, has findProduct() position it, and turns every outcome of the lookup into a
 * reply; the delimited pages share that step in openDelimitedCard(). The JSON pages collect their
 * values in a JsonWriter and send them at the end, while the delimited pages send field by field,
 * so there the order of the calls is the format. The handlers return true even when the lookup
 * fails, so only the reply's body tells a device of it.
 */
#include "server/web/product_cards.h"

#include <optional>
#include <string>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/category_code.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/server/service_tables.h"
#include "link/message/www_connection.h"
#include "server/reports/stored_reference.h"
#include "server/web/catalogue_kit.h"
#include "server/web/reply.h"

namespace {

// How a card page starts: the product named by "oid".
enum class Lookup {
  noParameter,  // no "oid"
  unreadable,   // an "oid" that is no number
  notFound,
  found,
};

// The cursor belongs to the caller, which asks it for currentId() after the lookup. With a missing
// or unreadable "oid" the product pointer is left as it was, so callers start it at null.
Lookup findProduct(WWWconnection& con, ostixCursor<Product>& products, Product*& product) {
  const char* text = con.get("oid");
  if (text == nullptr) return Lookup::noParameter;
  std::int32_t oid = 0;
  if (!strictInt(text, oid)) return Lookup::unreadable;
  product = products.at(dbReference<Product>(static_cast<oid_t>(oid)));
  return product != nullptr ? Lookup::found : Lookup::notFound;
}

// Sends the text as it stands, without escaping, so it must already be complete JSON.
bool writeJsonText(WWWconnection& con, const char* text) {
  writeJsonHead(con);
  con.appendBytes(text, std::char_traits<char>::length(text));
  return true;
}

// The start of a delimited card: the head, then the product, or "0;" for
// none (an "oid" that is no number: the head alone). Null when the page is
// done.
Product* openDelimitedCard(WWWconnection& con, ostixCursor<Product>& products) {
  // Written before the lookup, so that an unreadable "oid" still gets a reply with a head and an
  // empty body.
  writeHtmlHead(con);
  Product* p = nullptr;
  switch (findProduct(con, products, p)) {
    case Lookup::unreadable: return nullptr;
    case Lookup::noParameter:
    case Lookup::notFound: writeMark(con, "0;"); return nullptr;
    case Lookup::found: break;
  }
  return p;
}

// The delimited card of "showProduct" and "showQProduct".
bool writeShowCard(WWWconnection& con, bool withQuantity) {
  ostixCursor<Product> products;
  Product* p = openDelimitedCard(con, products);
  if (p == nullptr) return true;
  const std::int32_t oid = static_cast<std::int32_t>(products.currentId());
  writeField(con, categoryName(p->category));
  writeField(con, p->name);
  writeField(con, p->barcode);
  writeField(con, p->description1);
  writeField(con, p->description2);
  writeField(con, formatDecimals(p->averageCost, -1));
  // The quantity goes in before the photo and shifts it: the photo is the seventh field of
  // "showProduct" and the eighth of "showQProduct".
  if (withQuantity) writeField(con, std::to_string(p->quantity));
  // The file decides, not the product's photo switch.
  if (productPhotoExists(oid, false)) {
    writeField(con, webPhotoName(oid));
  } else {
    writeMark(con, "0;");
  }
  return true;
}

}  // namespace

bool productInfoJPage(WWWconnection& con) {
  ostixCursor<Product> products;
  Product* p = nullptr;
  switch (findProduct(con, products, p)) {
    // The three failures stay distinguishable to the device: an oid of "0" for no parameter, an
    // empty body for an unreadable one, an empty object for an unknown product.
    case Lookup::noParameter: return writeJsonText(con, "{\"oid\":\"0\"}");
    case Lookup::unreadable: writeJsonHead(con); return true;
    case Lookup::notFound: return writeJsonText(con, "{}");
    case Lookup::found: break;
  }
  const std::int32_t oid = static_cast<std::int32_t>(products.currentId());
  const std::optional<BranchLine> line = firstBranchLine(*p);
  JsonWriter json;
  // All values go out as JSON strings, numbers included. The photo follows the record's own switch
  // here, not the file: product 57 gives "57.jpg", or the four-letter text "null" when the switch
  // is off. Without a branch line the price is "0".
  json.text("oid", std::to_string(oid))
      .text("photo", p->hasPhoto ? std::to_string(oid) + ".jpg" : std::string("null"))
      .text("category", categoryName(p->category))
      .text("barcode", p->barcode)
      .text("id", p->id)
      .text("name", p->name)
      .text("description1", p->description1)
      .text("description2", p->description2)
      .text("quantity", std::to_string(p->quantity))
      .text("price", line ? formatDecimals(line->price, -1) : std::string("0"));
  writeJsonReply(con, json);
  return true;
}

bool productOptionPage(WWWconnection& con) {
  ostixCursor<Product> products;
  Product* p = nullptr;
  switch (findProduct(con, products, p)) {
    case Lookup::noParameter: return writeJsonText(con, "{\"oid\":\"0\"}");
    case Lookup::unreadable: writeJsonHead(con); return true;
    case Lookup::notFound: return writeJsonText(con, "{\"total\":\"0\"}");
    case Lookup::found: break;
  }
  dbCursor<ProductCategory> categories;
  const ProductCategory* category = followStored(categories, p->category);
  // Counts all options stored in the category, before the loop leaves some out. With five stored,
  // one of them not shown and one no longer found, "total" is "5" and "Items" holds three.
  const std::size_t total = category != nullptr ? category->options.length() : 0;
  JsonWriter json;
  json.text("total", std::to_string(total));
  json.beginArray("Items");
  dbCursor<ProductCategoryOption> options;
  dbCursor<OptionCategory> groups;
  for (std::size_t i = 0; i < total; ++i) {
    const ProductCategoryOption* option = followStored(options, category->options[i]);
    if (option == nullptr || !option->show) continue;
    // The option group whose code is the group number; the number itself
    // when there is none.
    const std::string number = std::to_string(option->category);
    const char* code = number.c_str();
    dbQuery byCode;
    // Assignment binds tighter than the comma, so the query first gets its text and then the
    // operand. The operand points into the buffer of number, which therefore has to live until the
    // select is done.
    byCode = "id=", code;
    // For group number 3 this is the name of the group whose id is "3", or "3" itself. The name is
    // copied because the cursor is used again for the next option.
    const std::string groupName = groups.select(byCode) > 0 ? std::string(groups.current()->name) : number;
    json.beginObject()
        .text("oid", std::to_string(category->options[i].getOid()))
        .text("name", option->name)
        .text("price", formatDecimals(option->price, -1))
        .text("category", number)
        .text("categoryName", groupName)
        .end();
  }
  writeJsonReply(con, json);
  return true;
}

bool showProductPage(WWWconnection& con) { return writeShowCard(con, false); }

bool showQProductPage(WWWconnection& con) { return writeShowCard(con, true); }

bool productInfoPage(WWWconnection& con) {
  ostixCursor<Product> products;
  Product* p = openDelimitedCard(con, products);
  if (p == nullptr) return true;
  const std::int32_t oid = static_cast<std::int32_t>(products.currentId());
  dbCursor<ServerSetup> setups;
  // Without a setup record the reply ends here, with the head alone.
  if (setups.selectAll() == 0) return true;
  // Whether the handheld may change the product, else its photo.
  if (!setups.current()->updateWeb) {
    // Takes the place of the photo field, so a handheld that may not change products is not told
    // whether a photo exists.
    writeMark(con, "-1;");
  } else if (productPhotoExists(oid, false)) {
    writeField(con, webPhotoName(oid));
  } else {
    writeMark(con, "0;");
  }
  const std::string description1 = p->description1;
  writeField(con, categoryName(p->category));
  writeField(con, p->name);
  writeField(con, "摘要一: " + description1);
  writeField(con, std::string("條碼: ") + p->barcode);
  writeField(con, std::string("編號: ") + p->id);
  writeField(con, std::string("摘要二: ") + p->description2);
  writeField(con, "數量: " + std::to_string(p->quantity));
  // A product without a branch line gets no price field at all, so the number of fields varies;
  // the closing "0;" then follows the quantity directly.
  if (const std::optional<BranchLine> line = firstBranchLine(*p)) {
    writeField(con, "售價: " + formatAmount(line->price, false, -1));
  }
  writeMark(con, "0;");
  return true;
}

namespace {

// The names under which webPageTable() lists these handlers; a new page here needs only its row.
const PageEntry pages[] = {
    {"productInfoJ", productInfoJPage}, {"productOption", productOptionPage}, {"showProduct", showProductPage},
    {"showQProduct", showQProductPage}, {"productInfo", productInfoPage},
};

}  // namespace

// The span points at the static array, so it stays valid for the whole run and takes its length
// from the rows.
std::span<const PageEntry> productCardPages() { return pages; }
