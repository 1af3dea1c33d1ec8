#pragma once
// What the purchasing forms' tests stand on: the product shop of the
// catalogue tests (a real ZorvantaServer, four branches, a terminal folder
// with its local database) with two suppliers and three drinks that keep
// stock, each with a barcode, a purchase cost and 5 in stock in every
// branch; the one product list as the picker.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/stock/document_list_form.h"
#include "client/tests/product_shop.h"
#include "common/print_preview.h"
#include "schema/goods_received.h"
#include "schema/supplier.h"
#include "link/records/stock_orders.h"
#include "ui/date_time.h"
#include "ui/headless.h"

namespace purchasing_test {

struct Drink {
  const char* id;
  const char* name;
  const char* barcode;
  float cost;
  std::int32_t miniOrder;
  bool printBarcode;
};

class PurchasingShop : public product_shop::ProductShopTest {
 protected:
  void SetUp() override {
    ProductShopTest::SetUp();
    drinks = product_shop::addCategory(admin, "飲品");
    product_shop::preparePicker(products, link(), {{"飲品", drinks}});
    acme = addSupplier("S1", "大華");
    other = addSupplier("S2", "小明");
    for (const Drink& d : std::vector<Drink>{{"C1", "可樂", "4711", 5, 0, true},
                                             {"C2", "雪碧", "4712", 4, 12, false},
                                             {"C3", "芬達", "4713", 3, 0, true}}) {
      Product p;
      p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
      p.id = d.id;
      p.name = d.name;
      p.barcode = d.barcode;
      p.description1 = "罐裝";
      p.purchaseCost = d.cost;
      p.miniOrder = d.miniOrder;
      p.printBarcode = d.printBarcode;
      const std::int32_t oid = product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, 5, 10));
      ASSERT_GT(oid, 0);
      productOids.push_back(oid);
    }
  }
  void TearDown() override {
    ui::headless::current().printJobs.clear();
    ProductShopTest::TearDown();
  }
  std::int32_t addSupplier(const char* id, const char* name) {
    Supplier s;
    s.id = id;
    s.name = name;
    return admin.insert("Supplier", s);
  }
  // The supplier picker, answered with the supplier of that name.
  void pickSupplier(const std::string& name) {
    responder().expectForm("供應商列表").answer([name](ui::TForm& f) {
      auto& l = dynamic_cast<TPagedListForm&>(f);
      for (int r = 1; r < l.grid.RowCount(); ++r) {
        if (l.grid.cell(2, r) == name || l.grid.cell(1, r) == name) {
          l.grid.setRow(r);
          f.ModalResult = ui::mrOk;
          return;
        }
      }
      ADD_FAILURE() << name << " not listed";
      f.ModalResult = ui::mrCancel;
    });
  }
  // The print preview, its first page's lines handed to `check`.
  void onPreview(std::function<void(const std::vector<std::string>& lines)> check) {
    responder().expectForm("TPrintPreviewForm").answer([check](ui::TForm& f) {
      auto& p = dynamic_cast<TPrintPreviewForm&>(f);
      std::vector<std::string> lines;
      for (int n = 1; n <= p.Preview1.Document.PageCount(); ++n) {
        for (const std::string& l : p.Preview1.Document.Page(n).lines()) lines.push_back(l);
      }
      check(lines);
      f.ModalResult = ui::mrCancel;
    });
  }
  // Every text the label printer was sent.
  static std::vector<std::string> printedTexts() {
    std::vector<std::string> out;
    for (const ui::PrintJob& job : ui::headless::current().printJobs)
      for (const ui::PrintedPage& page : job.pages)
        for (const std::string& t : page.texts()) out.push_back(t);
    return out;
  }
  static int count(const std::vector<std::string>& texts, const std::string& text) {
    int n = 0;
    for (const std::string& t : texts) n += t == text ? 1 : 0;
    return n;
  }
  // A product as the server holds it, handed to `read` (its texts live
  // only until the next request).
  void withProduct(std::int32_t oid, const std::function<void(const Product&)>& read) {
    ASSERT_EQ(admin.request(SELECT,
                            [oid](WWWconnection& c) {
                              putString(c, "Product");
                              putValue(c, oid);
                            }),
              STATUS_DONE);
    Product p;
    readRecord(p, admin.connection());
    read(p);
  }
  // "送貨費" (barcode 4799), a product that keeps no stock.
  std::int32_t addDeliveryCharge() {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    p.id = "S1";
    p.name = "送貨費";
    p.barcode = "4799";
    p.noStock = true;
    return product_shop::addProduct(link(), p, {});
  }
  // A stored goods received note ("PO" SELECT; its texts live only until
  // the next request).
  void readNote(std::int32_t oid, PO& note) {
    ASSERT_EQ(admin.request(SELECT,
                            [oid](WWWconnection& c) {
                              putString(c, "PO");
                              putValue(c, oid);
                            }),
              STATUS_DONE);
    readRecord(note, admin.connection());
  }
  double averageCost(std::int32_t oid) {
    double cost = -1;
    withProduct(oid, [&](const Product& p) { cost = p.averageCost; });
    return cost;
  }
  std::int32_t onOrderQuantity(std::int32_t oid) {
    std::int32_t quantity = -1;
    withProduct(oid, [&](const Product& p) { quantity = p.purchase; });
    return quantity;
  }
  // A purchasing list as the menu opens it, over every date the notes and
  // orders the admin's link stores can have (they are dated by the real
  // clock), on this shop's branches with `branchIndex` chosen; shown.
  void openList(TDocumentListForm& list, int branchIndex, bool locked = false) {
    list.connection = &link();
    list.productList = &products;
    BranchChoice choice;
    choice.names = {"所有", "本店", "北店", "中店", "南店"};
    choice.index = branchIndex;
    choice.locked = locked;
    list.setBranches(choice, branchOids);
    list.fromDate.setDateTime(ui::EncodeDate(2000, 1, 1));
    list.toDate.setDateTime(ui::EncodeDate(2037, 1, 1));
    list.Show();
  }
  // The next modal form of that caption driven by `driver`, cancelled
  // unless it set a result.
  template <class Form>
  void onModal(const char* caption, std::function<void(Form&)> driver) {
    responder().expectForm(caption).answer([driver](ui::TForm& f) {
      driver(dynamic_cast<Form&>(f));
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
  }
  // Drink `drink`'s stock in branch `branch` (indices).
  std::int32_t stockOf(int drink, int branch) {
    return testing_support::branchStock(link(), productOids[static_cast<std::size_t>(drink)],
                                        branchOids[static_cast<std::size_t>(branch)]);
  }
  // Scans a code into a form's barcode box.
  template <class Form>
  static void scan(Form& f, const std::string& code) {
    f.barcode.setText(code);
    f.barcode.pressKey(ui::vk::Return);
  }
  static std::vector<std::string> column(const ui::TStringGrid& g, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.cell(col, r));
    return out;
  }

  TProductListForm products{nullptr};
  std::int32_t drinks = 0, acme = 0, other = 0;
  std::vector<std::int32_t> productOids;
};

}  // namespace purchasing_test
