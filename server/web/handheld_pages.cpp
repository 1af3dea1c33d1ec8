#include "server/web/handheld_pages.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/employee.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/protocol/session_commands.h"
#include "server/reports/stored_reference.h"
#include "server/web/catalogue_kit.h"
#include "server/web/product_catalogue.h"
#include "server/web/reply.h"
#include "server/web/web_devices.h"
#include "server/web/web_login.h"

namespace {

// Every category in stored order: id and name, with the number of its
// products when counts are given. "0" when there is none.
void writeCategories(WWWconnection& con, const CountsByRecord* counts) {
  ostixCursor<ProductCategory> categories;
  if (categories.selectAll() == 0 || !categories.first()) {
    writeMark(con, "0");
    return;
  }
  do {
    const ProductCategory& c = *categories.current();
    writeField(con, c.id);
    writeField(con, c.name);
    if (counts != nullptr) {
      writeField(con, std::to_string(countOf(*counts, categories.currentId())));
    }
  } while (categories.next());
}

// A price as the handhelds read it: the single-precision value in the
// general form with up to 15 significant digits (12.3 is 12.3000001907349).
std::string handheldPrice(float price) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15G", static_cast<double>(price));
  return text;
}

}  // namespace

bool categoryListPage(WWWconnection& con) {
  writeHtmlHead(con);
  writeCategories(con, nullptr);
  return true;
}

bool categoryQListPage(WWWconnection& con) {
  writeHtmlHead(con);
  const CountsByRecord counts = productsPerCategory();
  writeCategories(con, &counts);
  return true;
}

bool categoryPageHandler(WWWconnection& con) {
  writeHtmlHead(con);
  const char* value = con.get("value");
  if (value == nullptr || *value == '\0') {
    writeMark(con, "0");
    return true;
  }
  writeCategories(con, nullptr);
  return true;
}

bool productListPage(WWWconnection& con) {
  writeHtmlHead(con);
  const char* category = con.get("category");
  std::int32_t length = 0, index = 0;
  if (category == nullptr || !requestInt(con, "len", length) || !requestInt(con, "index", index)) return true;
  dbQuery q;
  q = "category!=null and category.id=", category, " order by id";
  ostixCursor<Product> products;
  const std::uint32_t total = products.select(q);
  if (total == 0) {
    writeMark(con, "0");
    return true;
  }
  writeNumber(con, total);
  forProductsFrom(products, index, length, [&](Product& p) {
    const std::string id = p.id;
    writeNumber(con, products.currentId());
    writeField(con, categoryName(p.category));
    writeField(con, id + " " + id + " " + p.name);
    writeNumber(con, p.quantity);
  });
  return true;
}

bool keywordPageHandler(WWWconnection& con) {
  writeHtmlHead(con);
  const char* value = con.get("value");
  if (value == nullptr || *value == '\0') {
    writeMark(con, "0");
    return true;
  }
  // Found in the catalogue in memory (the word matched as typed, so "%"
  // and "_" are no wildcards), listed in the table's stored order and read
  // from the records as they are.
  const std::shared_ptr<const ProductCatalogue> catalogue = productCatalogue();
  std::vector<const CatalogueEntry*> found;
  catalogue->forEachNamed(value, [&](std::size_t i) { found.push_back(&catalogue->entries[i]); });
  if (found.empty()) {
    writeMark(con, "0");
    return true;
  }
  std::sort(found.begin(), found.end(),
            [](const CatalogueEntry* a, const CatalogueEntry* b) { return a->stored < b->stored; });
  ostixCursor<Product> products;
  for (const CatalogueEntry* e : found) {
    const Product* p = products.at(dbReference<Product>(e->oid));
    if (p == nullptr) continue;
    const std::optional<BranchLine> line = firstBranchLine(*p);
    if (!line) continue;
    writeField(con, p->name);
    writeField(con, handheldPrice(line->price));
    writeField(con, std::to_string(p->quantity));
  }
  return true;
}

bool canLoginPage(WWWconnection& con) {
  requireWebDevice(con);
  writeHtmlHead(con);
  const char* id = con.get("id");
  const char* password = con.get("password");
  if (id == nullptr || password == nullptr) {
    writeMark(con, "0;");
    return true;
  }
  // Ids are kept in capitals; a password stored in capitals matches
  // whatever case a handheld's keyboard gives.
  const std::string upperId = upperCaseBig5(id);
  const char* byIdText = upperId.c_str();
  dbQuery byId;
  byId = "id=", byIdText;
  dbCursor<Employee> employees;
  if (employees.select(byId) == 0) {
    writeMark(con, "0;");
    return true;
  }
  const std::int32_t employee = static_cast<std::int32_t>(employees.currentId());
  const std::string stored = employees.current()->password;
  // The hash is checked with the database released.
  theDatabase.commit();
  const char* peer = con.peer ? con.peer.get() : "";
  const bool ok =
      webLoginThrottle().check(peer, employee, [&] { return checkWebPassword(upperCaseBig5(password), stored); });
  writeMark(con, ok ? "1;" : "0;");
  return true;
}

namespace {

const PageEntry pages[] = {
    {"categoryList", categoryListPage}, {"categoryQList", categoryQListPage}, {"categoryPage", categoryPageHandler},
    {"productList", productListPage},   {"keywordPage", keywordPageHandler}, {"canLogin", canLoginPage},
};

}  // namespace

std::span<const PageEntry> handheldPages() { return pages; }
