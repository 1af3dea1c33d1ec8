#pragma once
// What the product screens' tests stand on: a real ZorvantaServer with
// three branches besides the shop's own, seeded through an administrator's
// raw link (categories, set-meal types, products with their stock lines,
// kitchen printers and photo, as a till sends them), and a terminal in a
// temp folder with its local database, its session as start-up leaves it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/catalogue/product_insert_form.h"
#include "client/session/session.h"
#include "client/tests/till_folder.h"
#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"
#include "ui/testing/ui_test.h"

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

// A set-meal category selling every day.
inline std::int32_t addSetMealCategory(testing_support::ShopTill& till, const char* name) {
  PackageCategory c;
  c.name = name;
  c.week = 127;
  return till.request(INSERT, [&](WWWconnection& con) {
    putString(con, "PackageCategory");
    writeRecord(c, con);
  });
}

// A set meal saved by the till's employee, with one line of `product`
// (none for 0).
inline std::int32_t addSetMeal(testing_support::ShopTill& till, std::int32_t category, const char* name,
                               std::int32_t id = 0, std::int32_t product = 0, float price = 0) {
  Package p;
  p.name = name;
  p.category = dbReference<PackageCategory>(static_cast<oid_t>(category));
  p.id = id;
  p.employee = dbReference<Employee>(static_cast<oid_t>(till.employee()));
  return till.request(INSERT, [&](WWWconnection& con) {
    putString(con, "Package");
    writeRecord(p, con);
    putValue<std::int32_t>(con, product != 0 ? 1 : 0);
    if (product != 0) {
      PackageItem item;
      item.product = dbReference<Product>(static_cast<oid_t>(product));
      item.price = price;
      item.quantity = 1;
      writeRecord(item, con);
    }
  });
}

// The one product list as start-up leaves it, in picker mode: its filter
// boxes with "所有" and these categories (name, object id).
inline void preparePicker(TProductListForm& list, WWWconnection& con,
                          const std::vector<std::pair<std::string, std::int32_t>>& categories) {
  list.connection = &con;
  list.actionPanel.Visible = false;
  list.category.Items.assign(1, "所有");
  list.brand.Items.assign(1, "所有");
  for (const auto& [name, oid] : categories) {
    list.category.Items.push_back(name);
    list.categoryOids.push_back(oid);
  }
  list.category.setItemIndex(0);
  list.brand.setItemIndex(0);
}

// The picker, when it shows, answered with a double click on the product
// of that name (Cancel when it is not listed).
inline void answerPicker(ui::headless::Responder& responder, const std::string& name) {
  responder.expectForm("貨品列表").answer([name](ui::TForm& f) {
    auto& l = dynamic_cast<TProductListForm&>(f);
    for (int r = 1; r < l.grid.RowCount(); ++r) {
      if (l.grid.cell(3, r) == name) {
        EXPECT_TRUE(l.grid.dblClickCell(3, r));
        return;
      }
    }
    ADD_FAILURE() << name << " not listed";
    f.ModalResult = ui::mrCancel;
  });
}

class ProductShopTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    folder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(folder, dir.path() + "/config"));
    ASSERT_TRUE(localDatabase().open("ZorvantaClient", (folder + "/ZorvantaClient.jov").c_str()));
    const std::vector<const char*> added = addedBranches();
    for (const char* b : added) ASSERT_GT(admin.addBranch(b, b), 0);
    // The shop's branches as the shell lists them (a new shop has one of
    // its own first).
    const std::int32_t n = ask(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
    for (std::int32_t i = 0; i < n; ++i) {
      branchOids.push_back(getValue<std::int32_t>(link()));
      for (int t = 0; t < 3; ++t) getString(link());
    }
    ASSERT_EQ(branchOids.size(), added.size() + 1);
    ui::headless::current().printers = {"K1", "K2"};
    currentEmployee.clear();
    currentEmployee.record.productCost = true;
    currentEmployeeOid = admin.employee();
    currentSystemOption.clear();
    productFormScreens() = ProductFormScreens();
    TProductInsertForm::forgetRememberedEntries();
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    branchOids.clear();
    currentEmployee.clear();
    currentSystemOption.clear();
    productFormScreens() = ProductFormScreens();
    if (localDatabase().isOpen()) {
      localDatabase().commit();
      localDatabase().close();
    }
  }
  // The branches added to the shop's own one.
  virtual std::vector<const char*> addedBranches() const { return {"北店", "中店", "南店"}; }
  WWWconnection& link() { return admin.connection(); }
  std::int32_t ask(std::int32_t command, const std::function<void(WWWconnection&)>& build) {
    return admin.request(command, build);
  }
  // A message box holding this text, answered.
  void expectBox(const std::string& text, int answer = ui::mrOk) {
    responder().expectForm("TYesNoForm").answer([text, answer](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = answer;
    });
  }
  // The shop's options on the server (the rules of a product insert read
  // them).
  void changeServerOptions(const std::function<void(SystemOption&)>& change) {
    ASSERT_TRUE(admin.changeSystemOption(change));
  }

  testing_support::ShopServer server{ZORVANTA_SERVER_604};
  testing_support::ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  std::string folder;
};

// A sale of one `product` at 10 stored now in `branch` by `employee` (0:
// the link's own), settled or still open, under the shop's first payment
// method, with an invoice number when `init` is given: its object id.
struct TodaysSale {
  std::int32_t id = 0;
  bool settled = true;
  std::int32_t employee = 0;
  const char* init = "";
  std::int32_t count = 0;
  const char* remark = "";
};
inline std::int32_t sellToday(testing_support::ShopTill& till, std::int32_t branch, std::int32_t product,
                              const TodaysSale& sale) {
  const std::vector<std::int32_t> payments = testing_support::listedOids(till.connection(), "PaymentMethod");
  EXPECT_FALSE(payments.empty());
  SO so;
  so.id = sale.id;
  so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
  if (sale.employee != 0) so.employee = dbReference<Employee>(static_cast<oid_t>(sale.employee));
  so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(payments.empty() ? 0 : payments[0]));
  so.transDate = dbDateTime::current();
  so.startDate = so.transDate;
  so.completed = sale.settled;
  so.init = sale.init;
  so.count = sale.count;
  so.remark = sale.remark;
  so.receive1 = sale.settled ? 10.0f : 0.0f;
  SItem line;
  line.product = dbReference<Product>(static_cast<oid_t>(product));
  line.quantity = 1;
  line.price = 10.0f;
  return till.request(INSERT, [&](WWWconnection& c) {
    putString(c, "SO");
    writeRecord(so, c);
    putValue<std::int32_t>(c, 1);
    writeRecord(line, c);
    putValue<std::int32_t>(c, 0);
  });
}

}  // namespace product_shop
