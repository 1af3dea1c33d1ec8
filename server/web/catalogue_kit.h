#pragma once
// What the catalogue services for ordering devices and handhelds share:
// the strict reading of integer parameters, the product photos as the web
// serves them, a product's first per-branch line, and the delimited text
// form of the handhelds (a field is the text's byte length, ";", the text,
// ";"; a number is the digits and ";").
//
//   std::int32_t oid = 0;
//   if (!requestInt(con, "oid", oid)) ...          // absent or not a number
//   writeField(con, product.name);                 // "4;紅茶;"
//   writeNumber(con, product.quantity);             // "12;"
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/reference.h"

template <class T>
class ostixCursor;
class WWWconnection;
struct BranchInfo;
struct Product;
struct ProductCategory;

// An integer as the pages read it: optional sign and decimal digits, the
// whole text, within 32 bits. False for null, empty or anything else.
bool strictInt(const char* text, std::int32_t& value);
// The request parameter read with strictInt.
bool requestInt(WWWconnection& con, const char* name, std::int32_t& value);

// The web server's working folder (the server's own before it runs).
std::string webFolder();
// Whether the product's photo file is in the folder "photo" (small: the
// 144-pixel copy); by object id, never by request text.
bool productPhotoExists(std::int32_t product, bool small);
// The shop's photo (by the SystemOption record's object id).
bool shopPhotoExists(std::int32_t systemOption);
// "photo\" and the full photo's name, as pages and handhelds name it.
std::string webPhotoName(std::int32_t product);

// The price and quantity of the product's first per-branch line; nullopt
// when it has none (or its record is gone).
struct BranchLine {
  float price = 0;
  std::int32_t quantity = 0;
};
std::optional<BranchLine> firstBranchLine(const Product& product);

// The name of the category, or "" when the reference is null or gone.
std::string categoryName(const dbReference<ProductCategory>& category);

// Counts over whole tables: the products of each category or choice group
// (from the catalogue in memory, product_catalogue.h), and the open orders
// (sales orders neither completed nor void, held orders not void) of each
// sales category (walked in slices, server/reports/sliced_read.h, so the
// tills write between two slices). By object id of the counted record; a
// null reference counts under 0.
using CountsByRecord = std::unordered_map<oid_t, std::int32_t>;
CountsByRecord productsPerCategory();
CountsByRecord productsPerBrand();
CountsByRecord openOrdersPerSalesCategory();
std::int32_t countOf(const CountsByRecord& counts, oid_t record);

// Calls fn for the selected products from the 1-based position `first`,
// at most `count` of them; a first below 1 counts as 1, a count below 1 as
// 1; a first past the end calls nothing.
void forProductsFrom(ostixCursor<Product>& products, std::int32_t first, std::int32_t count,
                     const std::function<void(Product&)>& fn);

// Upper case of the ASCII letters of a Big5 text; the second byte of a
// double-byte character is left as it is.
std::string upperCaseBig5(std::string_view text);

// The delimited text form.
void writeField(WWWconnection& con, std::string_view big5);
void writeNumber(WWWconnection& con, std::int64_t value);
void writeMark(WWWconnection& con, std::string_view mark);  // "0", "0;", "-1;", "1;"
