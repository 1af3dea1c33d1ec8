#pragma once
// What the order screens' board tests seed on the real server: products of
// one category (stock, no-stock, set-meal surcharge, photo) and set meals
// with their lines, and the board cells they show as. Mixed into a screen's
// fixture, which supplies con(), exchange(), productCategory and the
// logged-in main window `main`.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/orders/tests/back_office_lists.h"
#include "client/session/session.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "ui/grids.h"

template <class Base>
class BoardSeeds : public Base {
 protected:
  // The product category "餐點", added on the server and offered by the
  // picker once the back office's category list was visited.
  void seedBoards() {
    ProductCategory food;
    food.name = "餐點";
    putString(this->con(), "ProductCategory");
    writeRecord(food, this->con());
    putValue<std::int32_t>(this->con(), 0);
    this->productCategory = this->exchange(INSERT);
    ASSERT_GT(this->productCategory, 0);
    order_screen_test::visitCodeTable(this->responder(), *this->main, &TMainSetupForm::productCategoryButton,
                                      "TProductCategoryListForm", "餐點");
  }
  struct Item {
    const char* name;
    const char* barcode;
    float price = 30;
    std::int32_t stock = 100;
    bool noStock = false;
    float surcharge = 0;
    std::string photo;
    std::int32_t brand = 0;  // its set-meal type, none when 0
  };
  std::int32_t product(const Item& item) {
    Product p;
    p.id = item.barcode[0] != '\0' ? item.barcode : item.name;
    p.name = item.name;
    p.barcode = item.barcode;
    p.noStock = item.noStock;
    p.packagePrice = item.surcharge;
    if (item.brand != 0) p.brand = dbReference<ProductBrand>(static_cast<oid_t>(item.brand));
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(this->productCategory));
    putString(this->con(), "Product");
    writeRecord(p, this->con());
    putValue<std::int32_t>(this->con(), 1);
    BranchInfo line;
    line.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
    line.quantity = item.stock;
    line.price = item.price;
    writeRecord(line, this->con());
    putString(this->con(), "");
    putValue<std::int32_t>(this->con(), static_cast<std::int32_t>(item.photo.size()));
    this->con().appendBytes(item.photo.data(), item.photo.size());
    return this->exchange(INSERT);
  }
  struct MealLine {
    std::int32_t product;
    float quantity, price;
    bool hide = false;
  };
  std::int32_t setMeal(const char* category, const char* name, const std::vector<MealLine>& lines) {
    if (setMealCategory == 0) {
      PackageCategory c;
      c.name = category;
      c.week = 127;
      putString(this->con(), "PackageCategory");
      writeRecord(c, this->con());
      setMealCategory = this->exchange(INSERT);
    }
    Package p;
    p.name = name;
    p.category = dbReference<PackageCategory>(static_cast<oid_t>(setMealCategory));
    p.id = ++setMeals;
    p.employee = dbReference<Employee>(static_cast<oid_t>(this->admin->employee()));
    putString(this->con(), "Package");
    writeRecord(p, this->con());
    putValue<std::int32_t>(this->con(), static_cast<std::int32_t>(lines.size()));
    for (const MealLine& l : lines) {
      PackageItem item;
      item.product = dbReference<Product>(static_cast<oid_t>(l.product));
      item.quantity = l.quantity;
      item.price = l.price;
      item.hide = l.hide;
      writeRecord(item, this->con());
    }
    return this->exchange(INSERT);
  }
  // The board cell whose tile names `name` (-1, -1 when none).
  static std::pair<int, int> cellOf(const ui::TStringGrid& g, const std::string& name) {
    for (int r = 0; r < g.RowCount(); ++r)
      for (int c = 0; c < g.ColCount(); ++c) {
        const std::string& t = g.cell(c, r);
        if (t.find("@#" + name + "##") != std::string::npos || (t.size() >= name.size() + 2 && t.ends_with("@#" + name)))
          return {c, r};
      }
    return {-1, -1};
  }
  static std::vector<std::string> column(const ui::TStringGrid& g, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.cell(col, r));
    return out;
  }
  std::int32_t setMealCategory = 0;
  std::int32_t setMeals = 0;
};
