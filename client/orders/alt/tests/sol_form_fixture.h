/*
 * Brings up a till and a server for each test and offers helpers that prepare shop data, local
 * settings and the order form. The form works over the main window's connection, while the helpers
 * use a second login, admin, so what a helper stores reaches the form through the server. Most
 * helpers put a table name and its values on the admin connection and then call exchange, which
 * sends the command and reads one integer back; nothing else may be written in between. Answers to
 * dialogs have to be queued before the action that opens them.
 */
#pragma once
// The alternate order screen's test bench: a real ZorvantaServer process on
// a loopback port, the client logged in through its main window, the
// screen on the headless back end with every pad and message answered by
// the scripted responder. Shared by the screen's test files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <atomic>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "client/dialogs/receipt_fr_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/dialogs/number_pads.h"
#include "client/orders/order_screens.h"
#include "client/orders/core/held_order_request.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/order_screen.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/search_word.h"
#include "schema/terminal_setup.h"
#include "link/records/catalogue_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/sales_orders.h"
#include "testing/link_relay.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

// The cashier picks the order's customer: taps the 客戶 tab, types the
// number in 客戶編號 and presses Enter (the screen looks it up on the
// server).
inline void chooseCustomer(TSOLForm& f, const char* number) {
  // The tab is found by comparing addresses, so the helper keeps working when the order of the
  // pages changes.
  for (int i = 0; i < f.PageControl1.PageCount(); i++) {
    if (f.PageControl1.Pages(i) == &f.customerSheet) f.PageControl1.selectTab(i);
  }
  if (f.customerId.CanFocus()) f.customerId.SetFocus();
  // Typing goes into whatever the box holds, so a number left from an earlier customer is cleared
  // first.
  f.customerId.setText("");
  f.customerId.type(number);
  f.customerId.pressKey(ui::vk::Return);
}

using orders::Money;
using testing_support::ShopServer;
using testing_support::ShopTill;

class SOLFormTest : public ui::testing::HeadlessTest {
 protected:
  // The order matters: the till folder is entered before the server's port is written to it, and
  // the login answer is queued before the main window is created. Every ASSERT ends the set-up at
  // once, so TearDown has to cope with a half-built fixture.
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    folder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(folder, dir.path() + "/config"));
    client_test::pointAtServer(folder, redirect != 0 ? redirect : server.port());
    // The floor plan is shared by the whole process, so an earlier test's plan is dropped here.
    currentFloorPlan.clear();
    client_test::answerLogin(responder(), "ADMIN", "OPEN");
    main = std::make_unique<TMainForm>(nullptr);
    main->Show();
    ASSERT_FALSE(main->startupAborted) << ::testing::PrintToString(responder().messages());
    // Logs in at the server's own port even when redirect is set, so a relay that cuts the till's
    // link leaves the admin connection working.
    admin = std::make_unique<ShopTill>(server.port(), "ADMIN", "OPEN");
    ASSERT_GT(admin->employee(), 0);
  }
  void TearDown() override {
    // The window goes before the user interface and the local database it works with. The database
    // is closed only if it was opened, since the set-up may have failed before that.
    main.reset();
    HeadlessTest::TearDown();
    if (localDatabase().isOpen()) localDatabase().close();
  }

  // The screen as the seat map's opener prepares it.
  std::unique_ptr<TSOLForm> openForm(const std::string& seat = "") {
    // Expects at least one branch, as the first is used for the form and the order alike. The
    // employee check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    auto f = std::make_unique<TSOLForm>(main.get());
    f->link = &main->connection;
    f->branch.Items = main->branch.Items;
    f->branchIds = branchOids;
    f->branch.setItemIndex(0);
    f->branchId = branchOids.front();
    f->order().branch = f->branchId;
    f->order().employee = currentEmployeeOid;
    f->seatNo.setText(seat);
    EXPECT_TRUE(f->askEmployee());
    return f;
  }

  WWWconnection& con() { return admin->connection(); }
  std::int32_t exchange(std::int32_t command) {
    // The arguments must already be on the connection when this is called. A broken link gives
    // INT32_MIN, which the callers' checks for a positive id or STATUS_DONE both reject.
    if (!sendCommand(con(), command) || !receiveMessage(con())) return INT32_MIN;
    return getValue<std::int32_t>(con());
  }
  std::vector<std::int32_t> listed(const char* list) { return testing_support::listedOids(con(), list); }
  std::int32_t remove(const char* table, std::int32_t oid) {
    putString(con(), table);
    putValue<std::int32_t>(con(), oid);
    return exchange(REMOVE);
  }
  void onlyPayments(std::initializer_list<std::tuple<const char*, bool>> methods) {
    // Clears the list first, so the new methods stand alone. The ASSERT stops the helper if a row
    // cannot be removed, as the list would then not be what the test asked for.
    for (std::int32_t oid : listed("PaymentMethod")) ASSERT_EQ(remove("PaymentMethod", oid), STATUS_DONE);
    for (auto [name, cash] : methods) {
      PaymentMethod m;
      m.name = name;
      m.cash = cash;
      m.rate = 1.0f;
      ASSERT_GT(admin->insert("PaymentMethod", m), 0);
    }
  }
  std::vector<std::int32_t> onlySoCategories(std::initializer_list<const char*> names) {
    // Returns the new ids in the order of the names given. A failed removal is reported but does
    // not stop the helper.
    for (std::int32_t oid : listed("SOCategory")) EXPECT_EQ(remove("SOCategory", oid), STATUS_DONE);
    std::vector<std::int32_t> oids;
    for (const char* n : names) {
      SOCategory c;
      c.name = n;
      c.printBar = true;
      oids.push_back(admin->insert("SOCategory", c));
    }
    return oids;
  }
  std::int32_t addProduct(const char* name, const char* barcode, float price, std::int32_t brand = 0) {
    // The category is made with the first product and reused for later ones; 0 means it does not
    // exist yet.
    if (productCategory == 0) {
      ProductCategory food;
      food.name = "餐點";
      putString(con(), "ProductCategory");
      writeRecord(food, con());
      putValue<std::int32_t>(con(), 0);
      productCategory = exchange(INSERT);
    }
    Product p;
    // The barcode serves as the product's id too, so two products in one test need different
    // barcodes.
    p.id = barcode;
    p.name = name;
    p.barcode = barcode;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(productCategory));
    p.brand = dbReference<ProductBrand>(static_cast<oid_t>(brand));
    putString(con(), "Product");
    writeRecord(p, con());
    putValue<std::int32_t>(con(), 1);
    BranchInfo line;
    line.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
    // Stock of 100 at the first branch only, enough that ordinary test sales do not run short.
    line.quantity = 100;
    line.price = price;
    writeRecord(line, con());
    putString(con(), "");
    putValue<std::int32_t>(con(), 0);
    return exchange(INSERT);
  }
  static orders::OrderLine lineOf(std::int32_t product, const char* price, std::int32_t quantity = 1,
                                  const char* listPrice = nullptr) {
    // Builds the line in memory without asking the server. The list price follows the price unless
    // one is given: "80" with a list price of "100" makes a line sold below its list price.
    orders::OrderLine l;
    l.product = product;
    l.name = "紅茶";
    l.quantity = quantity;
    l.price = l.actualPrice = Money::parse(price);
    l.listPrice = Money::parse(listPrice != nullptr ? listPrice : price);
    return l;
  }
  void expectMessage(const std::string& text) {
    // The text is copied into the answer, because the answer runs only when the dialog opens,
    // after the caller's string may be gone. It needs to be only part of what the dialog shows.
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = ui::mrOk;
    });
  }
  void expectQuestion(const std::string& text, int answer) {
    // Uses the same dialog class as expectMessage, but the caller chooses the result, so a test
    // can also say no.
    responder().expectForm("TYesNoForm").answer([text, answer](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = answer;
    });
  }

  // A customer of a new category with that discount rate; its object id.
  std::int32_t addCustomer(float categoryRate, float balance) {
    // The category is stored first, because the customer refers to it by the id the server
    // returns.
    CustomerCategory members;
    members.name = "會員";
    members.discountRate = categoryRate;
    const std::int32_t category = admin->insert("CustomerCategory", members);
    EXPECT_GT(category, 0);
    Customer c;
    c.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
    c.id = "C9";
    c.name = "林小姐";
    c.balance = balance;
    c.markLeft = 12.0f;
    // The record writer never sends a password; an empty one goes in its place.
    putString(con(), "Customer");
    // The null pointer only selects the field list for Customer by its type; no customer is read
    // through it.
    const WireOrder& fields = wireOrderOf(static_cast<const Customer*>(nullptr));
    for (const WireField* field = fields.fields; field != fields.fields + fields.count; ++field) {
      if (std::string(field->name) == "password") {
        putString(con(), "");
        continue;
      }
      // Writes a single field by passing a list of length one, so the fields keep their order and
      // the empty password takes its own place among them.
      writeWireRecord(con(), &c, WireOrder{fields.table, field, 1, 0});
    }
    putValue<std::int32_t>(con(), 0);
    return exchange(INSERT);
  }
  // The terminal's receipt settings row, changed by `change` (made when missing).
  void setting(const std::function<void(ReceiptSetting&)>& change) {
    dbCursor<ReceiptSetting> c(dbCursorForUpdate);
    // A missing row is made from the defaults with the change applied, while an existing one keeps
    // the values that the change does not touch.
    if (c.selectAll() == 0) {
      ReceiptSetting r;
      change(r);
      insert(r);
    } else {
      change(*c.current());
      c.update();
    }
    // Committed at once, so the form finds the new settings when it next reads them.
    localDatabase().commit();
  }

  // The screen types a code into the barcode box and presses Enter.
  static void scan(TSOLForm& f, const std::string& code) {
    f.barcode.setText(code);
    char enter = '\r';
    // Calls the box's key handler directly, so the scan works whichever control has the focus.
    f.barcodeKeyPress(&f, enter);
  }
  std::int32_t addBreak(std::int32_t product, std::int32_t quantity, float price) {
    ProductDiscount d;
    d.quantity = quantity;
    d.price = price;
    putString(con(), "ProductDiscount");
    // The product's id goes ahead of the record, as the server has to know which product the break
    // belongs to.
    putValue<std::int32_t>(con(), product);
    writeRecord(d, con());
    return exchange(INSERT);
  }

  // Declared first and so destroyed last: the admin login, which TearDown does not release, is
  // closed while the server is still running.
  ShopServer server{ZORVANTA_SERVER_604};
  // The port the till logs in to when not the server's own (a relay).
  int redirect = 0;
  testing_support::TempDir dir;
  std::string folder;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<ShopTill> admin;
  std::int32_t productCategory = 0;
};

}  // namespace
