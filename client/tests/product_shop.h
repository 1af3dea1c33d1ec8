#pragma once
// What the product screens' tests seed a real server with, through an
// administrator's raw link: categories, set-meal types and products with
// their stock lines, kitchen printers and photo, as a till sends them.
#include <cstdint>
#include <string>
#include <vector>

#include "schema/product.h"
#include "schema/product_category.h"
#include "server/protocol/link/message.h"
#include "server/protocol/records/catalogue_orders.h"
#include "testing/shop_server.h"

namespace product_shop {

inline std::int32_t addCategory(testing_support::ShopTill& till, const char* name, bool noDiscount = false) {
  ProductCategory c;
  c.name = name;
  c.noDiscount = noDiscount;
  return till.request(INSERT, [&](WWWconnection& con) {
    putString(con, "ProductCategory");
    writeRecord(c, con);
    putValue<std::int32_t>(con, 0);
  });
}

inline std::int32_t addBrand(testing_support::ShopTill& till, const char* name) {
  ProductBrand b;
  b.name = name;
  return till.request(INSERT, [&](WWWconnection& con) {
    putString(con, "ProductBrand");
    writeRecord(b, con);
  });
}

struct Line {
  std::int32_t branch = 0, quantity = 0;
  float price = 0;
};

// INSERT "Product" on `con`: the record, its stock lines, kitchen printers
// and photo. The reply's status (the new object id).
inline std::int32_t addProduct(WWWconnection& con, const Product& p, const std::vector<Line>& lines,
                               const std::vector<const char*>& printers = {}, const std::string& photo = "") {
  putString(con, "Product");
  writeRecord(p, con);
  putValue<std::int32_t>(con, static_cast<std::int32_t>(lines.size()));
  for (const Line& l : lines) {
    BranchInfo info;
    info.branch = dbReference<Branch>(static_cast<oid_t>(l.branch));
    info.quantity = l.quantity;
    info.price = l.price;
    writeRecord(info, con);
  }
  for (const char* printer : printers) putString(con, printer);
  putString(con, "");
  putValue<std::int32_t>(con, static_cast<std::int32_t>(photo.size()));
  con.appendBytes(photo.data(), photo.size());
  if (!sendCommand(con, INSERT) || !receiveMessage(con)) return STATUS_REFUSED;
  return getValue<std::int32_t>(con);
}

// The same line in every branch.
inline std::vector<Line> everyBranch(const std::vector<std::int32_t>& branches, std::int32_t quantity, float price) {
  std::vector<Line> lines;
  for (std::int32_t b : branches) lines.push_back({b, quantity, price});
  return lines;
}

}  // namespace product_shop
