/*
 * Splits bar code fields into single codes, keeps those as rows and finds products by the start of
 * a scanned code. One splitting routine decides which rows a field needs, both when one product is
 * written and when the whole table is compared. Either way the wanted and the stored rows are
 * sorted and compared, and rows are written only when the two differ.
 */
#include "schema/product_code.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/cursor.h"
#include "engine/query.h"
#include "schema/product.h"

namespace {

dbFieldDescriptor* productCodeFields() {
  // The ordered index on `code` serves the prefix search, the hash on `product` the selection of
  // one product's rows.
  return dbChainFields({
      describeStringField(DB_FIELD(ProductCode, code, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(ProductCode, product, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(ProductCode, first, 0)),
  });
}

// One row as kept: the code and whether it is the field's first.
struct Row {
  std::int32_t product = 0;
  // An own copy of the text, so rows can be sorted and compared after the cursor has moved on.
  std::string code;
  bool first = false;

  // Compares the same three members as equality does, so two sorted lists are equal exactly when
  // they hold the same rows, repeated codes included.
  bool operator<(const Row& o) const {
    return std::tie(product, code, first) < std::tie(o.product, o.code, o.first);
  }
  bool operator==(const Row& o) const = default;
};

// The rows a field asks for: every non-empty code after a blank, and the
// first code when a blank follows it.
void rowsOf(std::int32_t product, std::string_view field, std::vector<Row>& rows) {
  // "A1 B2  C3" gives A1 as first, then B2 and C3; the empty piece between the two blanks is
  // dropped. "A1" alone gives no row, and " A1" gives A1 as a later code.
  const std::size_t firstBlank = field.find(' ');
  if (firstBlank == std::string_view::npos) return;
  if (firstBlank > 0) rows.push_back({product, std::string(field.substr(0, firstBlank)), true});
  std::size_t from = firstBlank + 1;
  while (from <= field.size()) {
    std::size_t end = field.find(' ', from);
    if (end == std::string_view::npos) end = field.size();
    if (end > from) rows.push_back({product, std::string(field.substr(from, end - from)), false});
    from = end + 1;
  }
}

void storeRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    ProductCode c;
    c.code = r.code.c_str();
    c.product = r.product;
    c.first = r.first;
    insert(c);
  }
}

// Appends text to a LIKE pattern so that it matches only itself.
constexpr char likeEscape = '!';
// "5%!" becomes "5!%!!". The escape character must be escaped too, and must stay the one named in
// the query of productsListingCode.
void appendLiteral(std::string& pattern, std::string_view text) {
  for (char c : text) {
    if (c == '%' || c == '_' || c == likeEscape) pattern += likeEscape;
    pattern += c;
  }
}

}  // namespace

dbTableDescriptor ProductCode::dbDescriptor("ProductCode", nullptr, sizeof(ProductCode), productCodeFields);

bool productCodeSearchable(const char* code) { return *code != '\0' && std::strchr(code, ' ') == nullptr; }

std::vector<oid_t> productsListingCode(const char* code) {
  std::string pattern;
  appendLiteral(pattern, code);
  pattern += '%';
  const char* prefix = pattern.c_str();
  dbQuery q;
  q = "code like ", prefix, " escape '!'";
  dbCursor<ProductCode> rows;
  std::vector<oid_t> products;
  for (ProductCode* r = rows.select(q) ? rows.current() : nullptr; r != nullptr; r = rows.next()) {
    // A first code counts only whole: the field starts with the code and a blank.
    if (!r->first || std::strcmp(r->code, code) == 0) products.push_back(static_cast<oid_t>(r->product));
  }
  // One product can match through several codes: scan 12 finds both rows of the field "12 123".
  // Sorting brings equal ids together, which std::unique needs to drop the repeats.
  std::sort(products.begin(), products.end());
  products.erase(std::unique(products.begin(), products.end()), products.end());
  return products;
}

void keepProductCodes(oid_t product, const void* record) {
  if (product == 0) {
    dbCursor<ProductCode> all(dbCursorForUpdate);
    all.removeAll();
    return;
  }
  const std::int32_t key = static_cast<std::int32_t>(product);
  std::vector<Row> wanted;
  // For a removed product `wanted` stays empty, so its stored rows are deleted below and none are
  // written.
  if (record != nullptr) rowsOf(key, static_cast<const Product*>(record)->barcode, wanted);
  std::sort(wanted.begin(), wanted.end());

  dbCursor<ProductCode> kept(dbCursorForUpdate);
  dbQuery q;
  q = "product=", key;
  std::vector<Row> have;
  for (ProductCode* r = kept.select(q) ? kept.current() : nullptr; r != nullptr; r = kept.next()) {
    have.push_back({key, r->code, r->first});
  }
  std::sort(have.begin(), have.end());
  if (have == wanted) return;  // most writes leave the codes as they were
  // A difference in one code replaces all rows of the product; the old ones go before the new ones
  // are stored.
  if (!have.empty()) kept.removeAllSelected();
  storeRows(wanted);
}

int refreshProductCodes() {
  std::vector<Row> wanted;
  {
    // The inner block ends this reading cursor before the updating one is opened further down.
    dbCursor<Product> products;
    for (Product* p = products.selectAll() ? products.current() : nullptr; p != nullptr; p = products.next()) {
      rowsOf(static_cast<std::int32_t>(products.currentId()), p->barcode, wanted);
    }
  }
  std::sort(wanted.begin(), wanted.end());
  std::vector<Row> have;
  {
    dbCursor<ProductCode> rows;
    for (ProductCode* r = rows.selectAll() ? rows.current() : nullptr; r != nullptr; r = rows.next()) {
      have.push_back({r->product, r->code, r->first});
    }
  }
  std::sort(have.begin(), have.end());
  if (have == wanted) return 0;
  dbCursor<ProductCode> all(dbCursorForUpdate);
  all.removeAll();
  storeRows(wanted);
  // Also 0 when old rows were removed and no field asks for any.
  return static_cast<int>(wanted.size());
}
