#pragma once
// A new shop's stock for the client-side benches: three branches ("北店",
// "中店", "南店"), one category ("飲品") and N products numbered "P1000" on
// (number, name and barcode alike), each at a purchase cost of 5, 10 in
// stock at every branch and sold at 10 there.
#include <cstdint>
#include <string>
#include <vector>

#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/stock.h"
#include "link/records/catalogue_orders.h"
#include "testing/shop_server.h"

namespace stocked_shop {

struct Stock {
  std::vector<std::int32_t> branches;
  std::int32_t category = 0;
  std::vector<std::int32_t> products;
};

inline Stock seed(testing_support::ShopTill& admin, int count) {
  Stock stock;
  for (const char* b : {"北店", "中店", "南店"}) stock.branches.push_back(admin.addBranch(b, b));
  ProductCategory category;
  category.name = "飲品";
  stock.category = admin.request(INSERT, [&](WWWconnection& con) {
    putString(con, "ProductCategory");
    writeRecord(category, con);
    putValue<std::int32_t>(con, 0);
  });
  for (int i = 0; i < count; ++i) {
    const std::string id = "P" + std::to_string(1000 + i);
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(stock.category));
    p.id = id.c_str();
    p.name = id.c_str();
    p.barcode = id.c_str();
    p.purchaseCost = 5;
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& con) {
      putString(con, "Product");
      writeRecord(p, con);
      putValue<std::int32_t>(con, static_cast<std::int32_t>(stock.branches.size()));
      for (std::int32_t b : stock.branches) {
        BranchInfo info;
        info.branch = dbReference<Branch>(static_cast<oid_t>(b));
        info.quantity = 10;
        info.price = 10;
        writeRecord(info, con);
      }
      putString(con, "");
      putValue<std::int32_t>(con, 0);
    });
    if (oid > 0) stock.products.push_back(oid);
  }
  return stock;
}

}  // namespace stocked_shop
