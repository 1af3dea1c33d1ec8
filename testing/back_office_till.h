#pragma once
// The back office as the shop's staff reach it: a real ZorvantaServer
// process on a loopback port with a shop of two branches, a clerk bound to
// the first one and a manager of every branch (both with every right), and
// ZorvantaClient's main window in the test process on the headless back
// end, logged in through its own login dialog. Every room offers its forms
// as in the program (registerClientForms), so a test opens a form only the
// way a person does: the main window's buttons, the back-office menu and
// its advanced page, the list's keys and clicks. Modal forms and messages
// are answered through the responder.
//
// Header only: the test program names the server it starts
// (ZORVANTA_SERVER_604, as every client test does).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client_forms.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/shell/main_setup_form.h"
#include "client/session/session.h"
#include "client/shell/setting_form.h"
#include "client/tests/product_shop.h"
#include "client/tests/till_folder.h"
#include "client/dialogs/access_code_form.h"
#include "common/print_preview.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "link/records/wire_record.h"
#include "schema/employee.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"
#include "ui/testing/ui_test.h"

namespace testing_support {

enum class Staff {
  ownBranch,    // "CLERK": bound to the shop's first branch
  everyBranch,  // "BOSS": of every branch
};

inline const char* staffName(Staff s) { return s == Staff::ownBranch ? "CLERK" : "BOSS"; }

class BackOfficeTill : public ui::testing::HeadlessTest {
 protected:
  static constexpr std::int32_t kEveryRight = 0x7FFFFFFF;
  static constexpr const char* kAccessCode = "SETUP7";

  void SetUp() override {
    HeadlessTest::SetUp();
    registerClientForms();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    // The new shop's own branch comes first; the second one is added.
    ASSERT_EQ(branchList().size(), 1u);
    firstBranch = branchList()[0];
    secondBranch = admin.addBranch("B2", "北店");
    ASSERT_GT(secondBranch, 0);
    branches = branchList();
    ASSERT_EQ(branches, (std::vector<std::int32_t>{firstBranch, secondBranch}));
    ASSERT_GT(admin.addEmployee("CLERK", "1", kEveryRight, kEveryRight, kEveryRight, kEveryRight, firstBranch), 0);
    ASSERT_GT(admin.addEmployee("BOSS", "2", kEveryRight, kEveryRight, kEveryRight, kEveryRight, 0), 0);
    // The advanced page is offered.
    ASSERT_TRUE(admin.changeSystemOption([](SystemOption& o) { o.useAdvanceSetting = true; }));
    clientFolder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(clientFolder, dir.path() + "/config"));
    client_test::pointAtServer(clientFolder, server.port());
    clientSettings().setupAccessCode = kAccessCode;
  }

  void TearDown() override {
    logout();
    ui::headless::current().printJobs.clear();
    HeadlessTest::TearDown();
  }

  // Logs `who` in: the main window made and shown, its login dialog typed
  // into. False when start-up ended.
  bool login(Staff who) { return login(staffName(who), who == Staff::ownBranch ? "1" : "2"); }
  // Logs in an employee of the test's own making.
  bool login(const std::string& id, const std::string& password) {
    logout();
    responder().expectForm("TEmployeeLoginForm").answer([id, password](ui::TForm& f) {
      auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
      d.id.type(id);
      d.password.type(password);
      ASSERT_TRUE(d.login.click());
    });
    main = std::make_unique<TMainForm>(nullptr);
    main->Show();
    EXPECT_FALSE(main->startupAborted) << ::testing::PrintToString(responder().messages());
    return !main->startupAborted;
  }

  // Ends the session as a till closes; the next login is a new start.
  void logout() {
    main.reset();
    if (localDatabase().isOpen()) localDatabase().close();
  }

  // The back-office menu from the main window's setting button, driven by
  // `driver` and closed with its exit key.
  void inMenu(const std::function<void(TMainSetupForm&)>& driver) {
    ASSERT_TRUE(main);
    responder().expectForm("TMainSetupForm").answer([driver](ui::TForm& f) {
      auto& menu = dynamic_cast<TMainSetupForm&>(f);
      driver(menu);
      if (f.ModalResult == 0) menu.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(main->settingButton.click());
  }

  // The menu's advanced page ("進階設定"), driven by `driver`, closed with Esc.
  void inAdvancedMenu(const std::function<void(TSettingForm&)>& driver) {
    inMenu([this, driver](TMainSetupForm& menu) {
      responder().expectForm("TSettingForm").answer([driver](ui::TForm& f) {
        auto& page = dynamic_cast<TSettingForm&>(f);
        driver(page);
        if (f.ModalResult == 0) page.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.advanceButton.click());
    });
  }

  // The access-code dialog the setup forms ask first, typed in.
  void typeAccessCode() {
    responder().expectForm("TLoginForm").answer([](ui::TForm& f) {
      auto& d = dynamic_cast<TLoginForm&>(f);
      d.password.type(kAccessCode);
      ASSERT_TRUE(d.login.click());
    });
  }

  // The next modal form whose class or caption is `match`, driven by
  // `driver`; cancelled when the driver left no result.
  template <class Form>
  void onForm(const std::string& match, std::function<void(Form&)> driver) {
    responder().expectForm(match).answer([driver, match](ui::TForm& f) {
      auto* form = dynamic_cast<Form*>(&f);
      if (form == nullptr) {
        ADD_FAILURE() << match << " is a " << f.ClassName();
        f.ModalResult = ui::mrCancel;
        return;
      }
      driver(*form);
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
  }

  // A message box whose text holds `text`, answered OK.
  void expectMessage(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = ui::mrOk;
    });
  }

  // A yes/no question holding `text`, answered yes.
  void answerYes(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = ui::mrYes;
    });
  }

  // The print preview's pages as lines of text, handed to `check`.
  void onPreview(std::function<void(TPrintPreviewForm&, const std::vector<std::string>&)> check) {
    responder().expectForm("TPrintPreviewForm").answer([check](ui::TForm& f) {
      auto& p = dynamic_cast<TPrintPreviewForm&>(f);
      std::vector<std::string> lines;
      for (int n = 1; n <= p.Preview1.Document.PageCount(); ++n)
        for (const std::string& l : p.Preview1.Document.Page(n).lines()) lines.push_back(l);
      check(p, lines);
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
  }

  // The shop's stock: 紅茶 (id "T1", barcode "4710001", purchase cost 3)
  // of the category 飲品 and the set-meal type 單點, 20 in stock at 10 in
  // both branches, and the supplier 大華 ("S1"). False when refused.
  bool stockTheShop() {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(product_shop::addCategory(admin, "飲品")));
    p.brand = dbReference<ProductBrand>(static_cast<oid_t>(product_shop::addBrand(admin, "單點")));
    p.id = "T1";
    p.name = "紅茶";
    p.barcode = "4710001";
    p.purchaseCost = 3;
    tea = product_shop::addProduct(admin.connection(), p, product_shop::everyBranch(branches, 20, 10));
    Supplier s;
    s.id = "S1";
    s.name = "大華";
    supplier = admin.insert("Supplier", s);
    return tea > 0 && supplier > 0;
  }
  // A stock adjustment of 紅茶 in `branch`, dated now; its object id.
  std::int32_t adjustTea(std::int32_t branch, std::int32_t quantity, const char* remark) {
    Stock adjustment;
    adjustment.transDate = dbDateTime::current();
    adjustment.product = dbReference<Product>(static_cast<oid_t>(tea));
    adjustment.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
    adjustment.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    adjustment.quantity = quantity;
    adjustment.remark = remark;
    return admin.insert("Stock", adjustment);
  }
  // A manager of every branch with every right who also sees costs
  // (login(id, password)); its object id.
  std::int32_t addCostManager(const char* id, const char* password) {
    Employee e;
    e.id = id;
    e.name = id;
    e.password = password;
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = kEveryRight;
    e.productCost = true;
    return admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "Employee");
      writeRecordWithSecrets(e, c);  // a new password in clear, as the staff form sends it
    });
  }
  // 紅茶's stock in a branch as the server holds it.
  std::int32_t stockIn(std::int32_t branch) { return branchStock(admin.connection(), tea, branch); }

  // The shop's branches as the server lists them (LISTRECORD "Branch":
  // object id, id, name, cash).
  std::vector<std::int32_t> branchList() {
    std::vector<std::int32_t> oids;
    const std::int32_t n = admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
    for (std::int32_t i = 0; i < n; ++i) {
      oids.push_back(getValue<std::int32_t>(admin.connection()));
      for (int t = 0; t < 3; ++t) ::getString(admin.connection());
    }
    return oids;
  }

  // The data row of a grid whose column `col` reads `text` (-1: none).
  static int rowOf(const ui::TStringGrid& grid, int col, const std::string& text) {
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.cell(col, r) == text) return r;
    return -1;
  }

  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  TempDir dir;
  std::string clientFolder;
  // The shop's branches in the order the client lists them.
  std::int32_t firstBranch = 0, secondBranch = 0;
  std::vector<std::int32_t> branches;
  // What stockTheShop made (0 until then).
  std::int32_t tea = 0, supplier = 0;
  std::unique_ptr<TMainForm> main;
};

}  // namespace testing_support
