/*
 * Turns request parameters into integers, finds photo files, follows single references and counts
 * records, then writes handheld text to the connection. Product counts come from one pass over the
 * catalogue in memory; order counts come from the database, in slices, under one snapshot. Both
 * give a map that callers build once and then ask through countOf for each row they write.
 * Handheld fields and numbers share writeNumber, so a length and a plain number look the same on
 * the wire.
 */
#include "server/web/catalogue_kit.h"

#include <charconv>
#include <filesystem>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/branch.h"
#include "schema/product.h"
#include "schema/held_order.h"
#include "schema/product_category.h"
#include "schema/sales_order.h"
#include "server/admin/server_state.h"
#include "server/protocol/commands/product_photos.h"
#include "link/message/www_connection.h"
#include "server/reports/sliced_read.h"
#include "server/reports/stored_reference.h"
#include "server/web/product_catalogue.h"
#include "server/web/web_server.h"

bool strictInt(const char* text, std::int32_t& value) {
  if (text == nullptr || *text == '\0') return false;
  std::string_view digits(text);
  // from_chars takes a minus but no plus, so one leading plus is removed first: "+12" gives 12,
  // while "+" alone and "++1" fail.
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return false;
  std::int32_t v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The end pointer must reach the end of the text, so "12a" and "12 " fail; 2147483648 fails
  // through the error code. The caller's value is written only after this test and keeps its old
  // content on failure.
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
  value = v;
  return true;
}

bool requestInt(WWWconnection& con, const char* name, std::int32_t& value) {
  return strictInt(con.get(name), value);
}

std::string webFolder() {
  HTTPapi* server = theWebServer();
  return server != nullptr && !server->folder().empty() ? server->folder() : workingFolder;
}

namespace {

bool fileExists(const std::string& path) {
  // With the error code, a missing folder or an unreadable path gives false instead of an
  // exception.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool productPhotoExists(std::int32_t product, bool small) {
  return fileExists(photoPathIn(webFolder(), product, small));
}

// Uses the product photos' file naming, with the option record's id in the place of the product's.
bool shopPhotoExists(std::int32_t systemOption) { return productPhotoExists(systemOption, false); }

std::string webPhotoName(std::int32_t product) { return "photo\\" + photoFileName(product, false); }

std::optional<BranchLine> firstBranchLine(const Product& product) {
  if (product.branchInfos.length() == 0) return std::nullopt;
  dbCursor<BranchInfo> lines;
  const BranchInfo* line = followStored(lines, product.branchInfos[0]);
  if (line == nullptr) return std::nullopt;
  // Copied out, because the cursor the line was read through ends with this call.
  return BranchLine{line->price, line->quantity};
}

std::string categoryName(const dbReference<ProductCategory>& category) {
  dbCursor<ProductCategory> categories;
  const ProductCategory* c = followStored(categories, category);
  return c != nullptr ? std::string(c->name) : std::string();
}


CountsByRecord productsPerCategory() {
  // Holding the shared pointer keeps this catalogue alive for the whole loop, even if another one
  // takes its place meanwhile.
  const std::shared_ptr<const ProductCatalogue> catalogue = productCatalogue();
  CountsByRecord counts;
  // A category met for the first time starts at 0. One without products gets no key at all, which
  // countOf reads as 0.
  for (const CatalogueEntry& e : catalogue->entries) ++counts[e.category];
  return counts;
}

CountsByRecord productsPerBrand() {
  const std::shared_ptr<const ProductCatalogue> catalogue = productCatalogue();
  CountsByRecord counts;
  for (const CatalogueEntry& e : catalogue->entries) ++counts[e.brand];
  return counts;
}

namespace {

// The dates of the first and the last sales order, through the date index
// (one record each); false when there is none.
bool orderDateBounds(dbDateTime& first, dbDateTime& last) {
  // A selection of one record: the walk in index order stops there.
  struct FirstOrder : dbCursor<SO> {
    FirstOrder() { limit = 1; }
  } orders;
  dbQuery earliest("order by ");
  dbDateTime::stampOrder(earliest, "transDate");
  if (orders.select(earliest) == 0) return false;
  // Taken before the second select, which moves the same cursor to another record.
  first = orders.current()->transDate;
  dbQuery latest("order by ");
  dbDateTime::descOrder(latest, "transDate");
  if (orders.select(latest) == 0) return false;
  last = orders.current()->transDate;
  return true;
}

}  // namespace

CountsByRecord openOrdersPerSalesCategory() {
  // One committed state with no lock, where the thread holds none yet.
  dbSnapshotScope snapshot(theDatabase);
  theDatabase.beginTransaction(dbDatabase::dbSharedLock);
  CountsByRecord counts;
  dbDateTime first, last;
  const bool anyOrder = orderDateBounds(first, last);
  SlicedRead read(theDatabase);
  // The sales orders a day at a time through the date index, so a shop's
  // years of orders never hold the tills back for long.
  if (anyOrder) {
    // The first and last order dates bound the slices, so this needs at least one order. The added
    // condition starts with "and" because it follows the date condition of each slice.
    const std::vector<oid_t> open = read.fixPeriod<SO>(
        "transDate", first, last, [](dbQuery& q) { q.add(" and completed=false and cancel=false"); });
    walkStored<SO>(read, open, [&](SO& order) { ++counts[order.soCategory.getOid()]; });
  }
  // Held orders are taken in one selection and added to the same map: 3 open sales orders and 2
  // held ones of a category give 5.
  dbQuery openHeld("cancel=false");
  const std::vector<oid_t> held = read.fix<TO>(openHeld);
  walkStored<TO>(read, held, [&](TO& order) { ++counts[order.soCategory.getOid()]; });
  return counts;
}

std::int32_t countOf(const CountsByRecord& counts, oid_t record) {
  // find leaves the map as it is, where the index operator would insert a key.
  auto it = counts.find(record);
  return it == counts.end() ? 0 : it->second;
}

void forProductsFrom(ostixCursor<Product>& products, std::int32_t first, std::int32_t count,
                     const std::function<void(Product&)>& fn) {
  if (first < 1) first = 1;
  if (count < 1) count = 1;
  // recordAt counts from 0: first 3 with count 2 calls fn for positions 2 and 3. A null record
  // ends the loop before its first call.
  Product* p = products.recordAt(first - 1);
  for (std::int32_t done = 0; p != nullptr && done < count; ++done) {
    fn(*p);
    p = products.next() ? products.current() : nullptr;
  }
}

std::string upperCaseBig5(std::string_view text) { return platform::upperCaseBig5(text); }

void writeField(WWWconnection& con, std::string_view big5) {
  // The length is in bytes and comes first, so a text that itself holds ";" can still be cut
  // correctly.
  writeNumber(con, static_cast<std::int64_t>(big5.size()));
  con.appendBytes(big5.data(), big5.size());
  con.appendBytes(";", 1);
}

void writeNumber(WWWconnection& con, std::int64_t value) {
  // The longest 64-bit number takes 20 characters with its sign, so the digits and the ";" fit.
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, value);
  *r.ptr++ = ';';
  con.appendBytes(digits, static_cast<std::size_t>(r.ptr - digits));
}

// No ";" is added here: the mark has to bring its own where the reply needs one.
void writeMark(WWWconnection& con, std::string_view mark) { con.appendBytes(mark.data(), mark.size()); }
