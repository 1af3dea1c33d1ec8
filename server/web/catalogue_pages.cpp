/*
 * Answers the ordering devices' requests for set meals, choice groups, categories, search words
 * and products with JSON lists. A handler reads its parameters, selects records, fills a
 * JsonWriter and sends it once at the end, so it can still give up halfway and send another reply.
 * The total stands before the items, so pages that may drop records gather their rows first. The
 * product list picks ids from the catalogue in memory and then reads just the records of the
 * wanted stretch. The table at the end ties request names to the handlers, and all of them return
 * true, also for empty or unreadable requests.
 */
#include "server/web/catalogue_pages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/advanced_category.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/search_word.h"
#include "schema/set_meal.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/reports/stored_reference.h"
#include "server/web/catalogue_kit.h"
#include "server/web/product_catalogue.h"
#include "server/web/reply.h"

namespace {

// Ids, counts and totals are sent as JSON texts, not as JSON numbers.
std::string decimal(std::int64_t n) { return std::to_string(n); }

// {"total":"0"}: the page's selection is empty.
bool writeNoRecords(WWWconnection& con) {
  JsonWriter json;
  // There is no "Items" here, unlike a list whose rows were all dropped, which has the total "0"
  // and an empty array.
  json.text("total", "0");
  writeJsonReply(con, json);
  return true;
}

// The head alone, an empty body: what a device gets for a request the page
// cannot read (a parameter that is no number).
bool writeHeadOnly(WWWconnection& con) {
  writeJsonHead(con);
  return true;
}

// Starts {"total":"n","Items":[ ; the caller adds the items.
void beginList(JsonWriter& json, std::size_t total) {
  json.text("total", decimal(static_cast<std::int64_t>(total)));
  // The array stays open: the pages hand the writer to writeJsonReply without ending it.
  json.beginArray("Items");
}

}  // namespace

// ---- set meals ------------------------------------------------------------------------------

bool packageCatListPage(WWWconnection& con) {
  // Read once, so that the time text and the weekday belong to the same moment.
  const dbDateTime now = dbDateTime::current();
  const std::string nowText = formatTimeHm(now);
  // Day d of the week is bit d - 1 of the set meal category's mask: day 3 gives 1 << 2, which is
  // 4.
  const unsigned weekBit = 1u << (now.dayOfWeek() - 1);
  ostixCursor<PackageCategory> categories;
  dbQuery byId("order by id");
  if (categories.select(byId) == 0) return writeNoRecords(con);
  struct Row {
    oid_t oid;
    std::string name, start, end;
  };
  // The rows are kept until the walk is over, since the total counts just those that pass the time
  // and weekday tests. Each row owns its texts, so the cursor can move on.
  std::vector<Row> rows;
  for (bool on = categories.first(); on; on = categories.next()) {
    const PackageCategory& c = *categories.current();
    // Both ends of the window count to the minute: one from 11:00 to 14:00 is still open at 14:00
    // and closed at 14:01.
    Row row{categories.currentId(), c.name, formatTimeHm(c.startTime), formatTimeHm(c.endTime)};
    // Compared as "HH:MM" texts: a window past midnight is on sale only
    // when it ends at exactly 00:00.
    const bool inWindow = (row.start <= nowText && row.end >= nowText) || row.end == "00:00";
    if (inWindow && (static_cast<std::uint8_t>(c.week) & weekBit) != 0) rows.push_back(std::move(row));
  }
  JsonWriter json;
  beginList(json, rows.size());
  for (const Row& r : rows) {
    json.beginObject().text("oid", decimal(r.oid)).text("name", r.name).text("start", r.start).text("end", r.end).end();
  }
  writeJsonReply(con, json);
  return true;
}

bool packageListPage(WWWconnection& con) {
  std::int32_t category = 0;
  if (!requestInt(con, "category", category)) return writeHeadOnly(con);
  const dbReference<PackageCategory> categoryRef(static_cast<oid_t>(category));
  dbQuery q;
  // The assignment binds tighter than the commas: q first takes "category=", then the reference
  // and the ordering are added in turn.
  q = "category=", categoryRef, " order by id";
  dbCursor<Package> packages;
  if (packages.select(q) == 0) return writeNoRecords(con);
  struct Row {
    oid_t oid;
    std::string name;
    oid_t firstProduct;
  };
  std::vector<Row> rows;
  dbCursor<PackageItem> lines;
  dbCursor<Product> products;
  // After select this cursor already stands on the first record, so the walk starts with
  // current().
  for (Package* p = packages.current(); p != nullptr; p = packages.next()) {
    if (p->items.length() == 0) continue;
    // The first line's product decides: stopped, the set meal is not sold;
    // gone (or no product at all), the set meal is broken and left out.
    const PackageItem* first = followStored(lines, p->items[0]);
    if (first == nullptr) continue;
    // Kept as a value, because the loop below follows the other lines through the same cursor.
    const oid_t firstProduct = first->product.getOid();
    const Product* product = followStored(products, first->product);
    if (product == nullptr || product->stopped) continue;
    double sum = 0;
    // Cleared by the first line whose record is gone, which also ends the loop and drops the set
    // meal. The products of the later lines are not looked at here; packagePage does that.
    bool whole = true;
    for (std::size_t i = 0; i < p->items.length() && whole; ++i) {
      const PackageItem* line = followStored(lines, p->items[i]);
      if (line == nullptr) {
        whole = false;
      } else {
        sum += static_cast<double>(line->quantity) * static_cast<double>(line->price);
      }
    }
    // A set meal whose lines add up to nothing is not listed. Lines of 1 x 50 and 2 x 10.5 give 71
    // and are; lines all priced 0 are not.
    if (whole && sum > 0) rows.push_back(Row{packages.currentId(), p->name, firstProduct});
  }
  JsonWriter json;
  beginList(json, rows.size());
  for (const Row& r : rows) {
    // The picture is that of the first line's product, checked on disk for its small copy: product
    // 45 gives "45S.jpg" if the file is there, otherwise "0S.jpg".
    const std::int32_t product = static_cast<std::int32_t>(r.firstProduct);
    json.beginObject()
        .text("oid", decimal(r.oid))
        .text("name", r.name)
        .text("photo", productPhotoExists(product, true) ? std::to_string(product) + "S.jpg" : std::string("0S.jpg"))
        .end();
  }
  writeJsonReply(con, json);
  return true;
}

bool packagePage(WWWconnection& con) {
  std::int32_t oid = 0;
  if (!requestInt(con, "oid", oid)) return writeHeadOnly(con);
  ostixCursor<Package> packages;
  // Looked up by id alone: neither the category's selling hours nor a stopped product is tested
  // here.
  Package* p = packages.at(dbReference<Package>(static_cast<oid_t>(oid)));
  if (p == nullptr) return writeNoRecords(con);
  JsonWriter json;
  // Can be written before the lines are read, because one line that cannot be used gives up the
  // whole reply and this writer with it.
  beginList(json, p->items.length());
  dbCursor<PackageItem> lines;
  dbCursor<Product> products;
  dbCursor<ProductBrand> brands;
  for (std::size_t i = 0; i < p->items.length(); ++i) {
    const PackageItem* line = followStored(lines, p->items[i]);
    // A line without its record or its product cannot be ordered: the set
    // meal is answered as none.
    if (line == nullptr) return writeNoRecords(con);
    const Product* product = followStored(products, line->product);
    if (product == nullptr) return writeNoRecords(con);
    // The choice group gives the least and greatest quantity of the line. Without it the answer is
    // the empty body, not the total "0" that a missing product gets.
    const ProductBrand* brand = followStored(brands, product->brand);
    if (brand == nullptr) return writeHeadOnly(con);
    // Quantity and price come from the set meal's line; the product gives just its name and choice
    // group.
    json.beginObject()
        .text("oid", decimal(line->product.getOid()))
        .text("brand", decimal(product->brand.getOid()))
        .text("name", product->name)
        .text("qty", decimal(line->quantity))
        .text("price", formatTwoDecimals(line->price))
        .text("minQty", decimal(brand->minQty))
        .text("maxQty", decimal(brand->maxQty))
        .end();
  }
  writeJsonReply(con, json);
  return true;
}

// ---- choice groups --------------------------------------------------------------------------

bool brandListPage(WWWconnection& con) {
  std::int32_t oid = 0;
  if (!requestInt(con, "oid", oid)) return writeHeadOnly(con);
  const dbReference<ProductBrand> brand(static_cast<oid_t>(oid));
  dbQuery q;
  // Only products on sale and not stopped are offered as choices, and the price sent below is
  // their packagePrice, not a branch's price.
  q = "brand=", brand, " and canSale=true and stopped=false order by id";
  dbCursor<Product> products;
  const std::uint32_t total = products.select(q);
  // No selected product is dropped later, so the selection's own count serves as the total.
  if (total == 0) return writeNoRecords(con);
  JsonWriter json;
  beginList(json, total);
  for (Product* p = products.current(); p != nullptr; p = products.next()) {
    json.beginObject()
        .text("oid", decimal(products.currentId()))
        .text("name", p->name)
        .text("price", formatTwoDecimals(p->packagePrice))
        .end();
  }
  writeJsonReply(con, json);
  return true;
}

namespace {

// A list of named records ("oid", "name"), each with its count ("qty")
// when counts are given. `query` null: every record in stored order.
template <class T>
bool writeNamedList(WWWconnection& con, dbQuery* query, const CountsByRecord* counts) {
  ostixCursor<T> records;
  // T needs a "name" field. A query passed in brings its own filter and order.
  const std::uint32_t total = query != nullptr ? records.select(*query) : records.selectAll();
  if (total == 0) return writeNoRecords(con);
  JsonWriter json;
  beginList(json, total);
  for (bool on = records.first(); on; on = records.next()) {
    // The object is left open so that "qty" can follow where counts are given; a record missing
    // from the counts gets "0".
    json.beginObject().text("oid", decimal(records.currentId())).text("name", records.current()->name);
    if (counts != nullptr) json.text("qty", decimal(countOf(*counts, records.currentId())));
    json.end();
  }
  writeJsonReply(con, json);
  return true;
}

}  // namespace

bool brandListJPage(WWWconnection& con) {
  dbQuery byId("order by id");
  return writeNamedList<ProductBrand>(con, &byId, nullptr);
}

bool brandQListJPage(WWWconnection& con) {
  // The counts come from the catalogue and the list from the database, so a choice group the
  // catalogue has no product for is still listed, with 0.
  const CountsByRecord counts = productsPerBrand();
  return writeNamedList<ProductBrand>(con, nullptr, &counts);
}

// ---- categories and the rest ----------------------------------------------------------------

bool categoryQListJPage(WWWconnection& con) {
  // Counts the category's catalogue entries whatever their sale switches say, so "qty" can be
  // higher than the number of products productListJ would list. Hidden categories are counted too,
  // but the query below leaves them out.
  const CountsByRecord counts = productsPerCategory();
  dbQuery visible("hidden=false order by id");
  return writeNamedList<ProductCategory>(con, &visible, &counts);
}

bool soCategoryListPage(WWWconnection& con) {
  const CountsByRecord open = openOrdersPerSalesCategory();
  ostixCursor<SOCategory> categories;
  dbQuery byId("order by id");
  const std::uint32_t total = categories.select(byId);
  if (total == 0) return writeNoRecords(con);
  JsonWriter json;
  beginList(json, total);
  for (bool on = categories.first(); on; on = categories.next()) {
    // Held in 64 bits so that the product with the minutes cannot overflow 32. With 3 open orders
    // at 5 minutes each, "minute" is "15".
    const std::int64_t qty = countOf(open, categories.currentId());
    json.beginObject()
        .text("oid", decimal(categories.currentId()))
        .text("name", categories.current()->name)
        .text("qty", decimal(qty))
        .text("minute", decimal(qty * categories.current()->minute))
        .end();
  }
  writeJsonReply(con, json);
  return true;
}

bool searchWordPage(WWWconnection& con) {
  ostixCursor<SearchWord> words;
  dbQuery byId("order by id");
  const std::uint32_t total = words.select(byId);
  if (total == 0) return writeNoRecords(con);
  JsonWriter json;
  beginList(json, total);
  // Words are sent without their ids.
  for (bool on = words.first(); on; on = words.next()) json.beginObject().text("name", words.current()->name).end();
  writeJsonReply(con, json);
  return true;
}

// ---- products -------------------------------------------------------------------------------

namespace {

// One product of the list: its first per-branch line gives stock and price.
void writeProductItem(JsonWriter& json, oid_t oid, const Product& p) {
  // This is the stock and price of one branch line, not a sum over the branches; a product without
  // a line shows "0" for both. The photo name follows the record's flag, so no file is looked up
  // for each item.
  const std::optional<BranchLine> line = firstBranchLine(p);
  json.beginObject()
      .text("oid", decimal(oid))
      .text("name", p.name)
      .text("qty", line ? decimal(line->quantity) : std::string("0"))
      .text("price", line ? formatDecimals(line->price, -1) : std::string("0"))
      .text("photo", p.hasPhoto ? std::to_string(oid) + "S.jpg" : std::string("0S.jpg"))
      .end();
}

// The list form's choice: the switches and the category of the products
// shown to devices, the choice group, and the words of "searchName" (each
// a part of the name; one word alone may also be the whole barcode).
// Words are matched as typed: "%" and "_" are no wildcards.
class ProductChoice {
 public:
  // False when "category" or "brand" is given and is no number.
  bool read(WWWconnection& con) {
    const char* stock = con.get("stock");
    // Only the exact text "true" asks for the stock list; anything else, or nothing, gives the
    // mobile list. The choice decides which switch eligible tests.
    stockList_ = stock != nullptr && std::string_view(stock) == "true";
    if (!optionalKey(con, "category", category_)) return false;
    if (!optionalKey(con, "brand", brand_)) return false;
    const char* searchName = con.get("searchName");
    if (searchName != nullptr && *searchName != '\0') {
      const std::string_view text(searchName);
      // A single blank is enough to turn the barcode search off: "tea" is also tried as a barcode,
      // "tea " is not. A text of blanks alone leaves no words and so filters nothing.
      if (text.find(' ') != std::string_view::npos) {
        // Every word must be in the name; an empty word asks nothing.
        for (std::size_t start = 0; start <= text.size();) {
          // For "red tea" the first word ends at 3 and the next starts at 4; with no further blank
          // that word ends at the text's length, 7, and the start of 8 stops the loop.
          std::size_t blank = text.find(' ', start);
          if (blank == std::string_view::npos) blank = text.size();
          const std::string_view word = text.substr(start, blank - start);
          // Converted because the names it is searched in are Big5.
          if (!word.empty()) words_.push_back(platform::utf8ToBig5(word));
          start = blank + 1;
        }
      } else {
        words_.push_back(platform::utf8ToBig5(text));
        barcode_ = searchName;  // as received
        orBarcode_ = true;
      }
    }
    return true;
  }

  // The object ids of the chosen products, in order of their ids.
  std::vector<oid_t> choose(const ProductCatalogue& c) const {
    std::vector<oid_t> chosen;
    // Whatever way a product was found, it passes eligible here before its id is taken.
    auto take = [&](std::size_t i) {
      if (eligible(c.entries[i])) chosen.push_back(c.entries[i].oid);
    };
    if (words_.empty()) {
      for (std::size_t i = 0; i < c.entries.size(); ++i) take(i);
    } else if (orBarcode_) {
      // A product can match by barcode and by name at once. Sorting brings equal positions
      // together, which unique needs, and restores the catalogue's order: barcode {7} and names
      // {3, 7} give {3, 7}.
      std::vector<std::size_t> found = c.withBarcode(barcode_);
      c.forEachNamed(words_.front(), [&](std::size_t i) { found.push_back(i); });
      std::sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
      for (std::size_t i : found) take(i);
    } else {
      // Found by the longest word, then the others looked for in each name.
      const std::string& anchor = *std::max_element(
          words_.begin(), words_.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
      // At least one word is certain here, so the longest one exists. The return inside skips just
      // the product at hand, and the search goes on with the next.
      c.forEachNamed(anchor, [&](std::size_t i) {
        const std::string_view name = c.name(c.entries[i]);
        for (const std::string& w : words_) {
          if (name.find(w) == std::string_view::npos) return;
        }
        take(i);
      });
    }
    return chosen;
  }

 private:
  static bool optionalKey(WWWconnection& con, const char* name, oid_t& key) {
    const char* text = con.get(name);
    // Not given means no filter and leaves the key at 0. Given but empty, as in "category=", is no
    // number and fails the request.
    if (text == nullptr) return true;
    std::int32_t value = 0;
    if (!strictInt(text, value)) return false;
    key = static_cast<oid_t>(value);
    return true;
  }

  bool eligible(const CatalogueEntry& e) const {
    // The list's own switch, canSale and categoryShown must all agree; either list has just one of
    // noStock and noMobile tested.
    if ((stockList_ ? e.noStock : e.noMobile) || !e.canSale || !e.categoryShown) return false;
    // A key of 0 matches everything, so "category=0" works as if it were not given.
    return (category_ == 0 || e.category == category_) && (brand_ == 0 || e.brand == brand_);
  }

  bool stockList_ = false;
  oid_t category_ = 0;
  oid_t brand_ = 0;
  std::vector<std::string> words_;
  std::string barcode_;
  bool orBarcode_ = false;
};

}  // namespace

bool productListJPage(WWWconnection& con) {
  const char* barcode = con.get("barcode");
  // A barcode takes precedence: index, len and the search parameters are then not read, and every
  // match is sent. Of the switches in eligible, only noMobile is tested on this way.
  if (barcode != nullptr && *barcode != '\0') {
    dbQuery q;
    q = "noMobile=false and barcode=", barcode;
    dbCursor<Product> products;
    const std::uint32_t total = products.select(q);
    if (total == 0) return writeNoRecords(con);
    JsonWriter json;
    beginList(json, total);
    for (Product* p = products.current(); p != nullptr; p = products.next()) {
      writeProductItem(json, products.currentId(), *p);
    }
    writeJsonReply(con, json);
    return true;
  }

  std::int32_t index = 0, length = 0;
  const char* indexText = con.get("index");
  const char* lengthText = con.get("len");
  if (indexText == nullptr || lengthText == nullptr || !strictInt(indexText, index) ||
      !strictInt(lengthText, length)) {
    // A missing or unreadable index or len is answered with the total "0", while a bad category or
    // brand below gets the empty body.
    return writeNoRecords(con);
  }
  ProductChoice choice;
  if (!choice.read(con)) return writeHeadOnly(con);
  // Chosen from the catalogue in memory, by product id; each product listed
  // read from its record as it is now (one gone meanwhile is left out).
  const std::shared_ptr<const ProductCatalogue> catalogue = productCatalogue();
  const std::vector<oid_t> chosen = choice.choose(*catalogue);
  if (chosen.empty()) return writeNoRecords(con);
  JsonWriter json;
  // The total counts all chosen products, not those of this stretch, so a device can tell how many
  // more there are.
  beginList(json, chosen.size());
  if (length < 1) length = 1;
  if (index < 1) index = 1;
  ostixCursor<Product> products;
  // The index counts from 1: index 21 with len 20 reads positions 20 to 39. The sum is made in
  // size_t, so large values of both cannot overflow 32 bits. An index past the end sends the total
  // with no items.
  for (std::size_t i = static_cast<std::size_t>(index) - 1;
       i < chosen.size() && i < static_cast<std::size_t>(index) - 1 + static_cast<std::size_t>(length); ++i) {
    // A product gone since the choice still counts in the total, so the stretch can be shorter
    // than asked.
    if (const Product* p = products.at(dbReference<Product>(chosen[i]))) writeProductItem(json, chosen[i], *p);
  }
  writeJsonReply(con, json);
  return true;
}

namespace {

const PageEntry pages[] = {
    {"packageCatList", packageCatListPage}, {"packageList", packageListPage},
    {"package", packagePage},               {"brandList", brandListPage},
    {"brandListJ", brandListJPage},         {"brandQListJ", brandQListJPage},
    {"categoryQListJ", categoryQListJPage}, {"soCategoryList", soCategoryListPage},
    {"searchWord", searchWordPage},         {"productListJ", productListJPage},
};

}  // namespace

// The table is static, so the span stays valid for as long as the program runs.
std::span<const PageEntry> cataloguePages() { return pages; }
