#pragma once
// A till at its order screen against a real ZorvantaServer process on a
// loopback port: the shop seeded through an administrator's link (before
// the till logs in, so the till's lists hold what was seeded), the client
// logged in through its main window, the screen driven headless.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/catalogue/code_tables.h"
#include "client/orders/core/order.h"
#include "client/orders/order_screens.h"
#include "client/orders/so_form.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "platform/clock.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/client/local_tables.h"
#include "schema/payment_method.h"
#include "link/records/sales_orders.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/terminal_setup.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/wire_record.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"
#include "ui/testing/ui_test.h"

class OrderScreenTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    folder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(folder, dir.path() + "/config"));
    client_test::pointAtServer(folder, redirect != 0 ? redirect : server.port());
    currentFloorPlan.clear();
    admin = std::make_unique<testing_support::ShopTill>(server.port(), "ADMIN", "OPEN");
    seed();
    if (HasFatalFailure()) return;
    client_test::answerLogin(responder(), "ADMIN", "OPEN");
    main = std::make_unique<TMainForm>(nullptr);
    main->Show();
    ASSERT_FALSE(main->startupAborted) << ::testing::PrintToString(responder().messages());
  }
  void TearDown() override {
    orders::registerOrderPrinting(nullptr);
    platform::clock::useSystem();
    main.reset();
    HeadlessTest::TearDown();
    if (localDatabase().isOpen()) localDatabase().close();
  }
  // What the shop holds before the till logs in.
  virtual void seed() {}

  // A product category with its points tiers (amount spent, points earned).
  std::int32_t addCategory(const char* name, const std::vector<std::pair<float, float>>& tiers = {}) {
    ProductCategory c;
    c.name = name;
    return admin->request(INSERT, [&](WWWconnection& con) {
      putString(con, "ProductCategory");
      writeRecord(c, con);
      putValue<std::int32_t>(con, static_cast<std::int32_t>(tiers.size()));
      for (const auto& [price, points] : tiers) {
        ProductCoupon tier;
        tier.price = price;
        tier.coupon = points;
        writeRecord(tier, con);
      }
    });
  }
  // A product of the till's branch (`stock` in stock, 100 unless told) with
  // its kitchen printers and its bar printer.
  std::int32_t addProduct(const char* name, const char* barcode, float price, std::int32_t category,
                          const std::vector<std::string>& kitchens = {}, const char* bar = "",
                          const std::u16string& wide = {}, std::int32_t stock = 100) {
    Product p;
    p.id = barcode;
    p.name = name;
    p.barcode = barcode;
    p.printer = bar;
    storeUnits(p.uniName, wide);
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    return admin->request(INSERT, [&](WWWconnection& c) {
      putString(c, "Product");
      writeRecord(p, c);
      putValue<std::int32_t>(c, 1);
      BranchInfo line;
      line.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
      line.quantity = stock;
      line.price = price;
      writeRecord(line, c);
      for (const std::string& k : kitchens) putString(c, k.c_str());
      putString(c, "");
      putValue<std::int32_t>(c, 0);
    });
  }
  // Every record of a code table (rows of object id and two texts) removed.
  void removeAllOf(const char* table) {
    for (std::int32_t oid : testing_support::listedOids(admin->connection(), table))
      ASSERT_EQ(admin->request(REMOVE, [&](WWWconnection& c) {
        putString(c, table);
        putValue<std::int32_t>(c, oid);
      }), STATUS_DONE);
  }
  // Exactly these payment methods in the shop, in this order.
  void onlyPaymentMethods(const std::vector<PaymentMethod>& methods) {
    removeAllOf("PaymentMethod");
    for (const PaymentMethod& m : methods) ASSERT_GT(admin->insert("PaymentMethod", m), 0);
  }
  static PaymentMethod paymentMethod(const char* name, bool cash, float fee = 0.0f, float rate = 1.0f) {
    PaymentMethod m;
    m.name = name;
    m.cash = cash;
    m.fee = fee;
    m.rate = rate;
    return m;
  }

  // A member with a stored-value password and stored value, points and a
  // balance owed.
  // `change` fills the record further (name, address, ...).
  std::int32_t addCustomer(const char* id, const char* password, float couponLeft, float markLeft, float balance,
                           const std::function<void(Customer&)>& change = {}) {
    CustomerCategory members;
    members.name = "會員";
    const std::int32_t category = admin->insert("CustomerCategory", members);
    if (category <= 0) return category;
    Customer c;
    c.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
    c.id = id;
    c.name = "林小姐";
    c.couponLeft = couponLeft;
    c.markLeft = markLeft;
    c.balance = balance;
    if (change) change(c);
    // The record writer never sends a password; a new one travels in its
    // place as clear text.
    return admin->request(INSERT, [&](WWWconnection& con) {
      putString(con, "Customer");
      const WireOrder& fields = wireOrderOf(static_cast<const Customer*>(nullptr));
      for (const WireField* field = fields.fields; field != fields.fields + fields.count; ++field) {
        if (std::string(field->name) == "password") putString(con, password);
        else writeWireRecord(con, &c, WireOrder{fields.table, field, 1});
      }
      putValue<std::int32_t>(con, 0);
    });
  }
  // The terminal's ReceiptSetting row, changed.
  void setting(const std::function<void(ReceiptSetting&)>& change) {
    dbCursor<ReceiptSetting> c(dbCursorForUpdate);
    ASSERT_GT(c.selectAll(), 0);
    change(*c.current());
    c.update();
    localDatabase().commit();
  }

  std::unique_ptr<TSOForm> openForm() {
    auto f = std::make_unique<TSOForm>(main.get());
    f->prepareOpening(main->branch.ItemIndex());
    f->Show();
    return f;
  }
  // A code scanned into a face's barcode box, `times` over.
  template <class Face>
  static void scan(Face& f, const char* code, int times = 1) {
    for (int i = 0; i < times; ++i) {
      f.barcode.SetFocus();
      f.barcode.type(code);
      f.barcode.pressKey(ui::vk::Return);
    }
  }
  std::vector<ui::PrintJob>& jobs() { return ui::headless::current().printJobs; }
  // A yes/no question (or a notice) of the screen, answered.
  void question(const std::string& text, bool yes) {
    responder().expectForm("TYesNoForm").answer([text, yes](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = yes ? ui::mrOk : ui::mrCancel;
    });
  }

  testing_support::ShopServer server{ZORVANTA_SERVER_604};
  // A port the till's link goes to instead of the server's (a relay).
  int redirect = 0;
  testing_support::TempDir dir;
  std::string folder;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<testing_support::ShopTill> admin;
};
