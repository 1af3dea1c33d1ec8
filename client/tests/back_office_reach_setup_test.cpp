// The shop's and the terminal's settings and the customer form's message
// as the running program opens them: the back-office menu's 系統選項 (its
// key, behind the access code), 收據和收銀機設定 and 客戶管理, logged in
// through the real login.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "client/records/customer_form.h"
#include "common/dialogs.h"
#include "client/records/customer_list_form.h"
#include "client/records/employee_list_form.h"
#include "client/setup/menu_option_form.h"
#include "client/setup/receipt_setting_form.h"
#include "client/setup/system_option_form.h"
#include "schema/customer.h"
#include "testing/back_office_till.h"
#include "testing/http_stand_in.h"
#include "testing/link_relay.h"

namespace {

using testing_support::BackOfficeTill;
using testing_support::Staff;
using ui::headless::ModalKind;

// The caption of a box: the visible label on the same page that ends left
// of the box on its line ("" when there is none).
std::string captionOf(const ui::TForm& form, const ui::TControl& box) {
  std::string caption;
  int nearest = -1;
  for (ui::TComponent* c : form.components()) {
    auto* label = dynamic_cast<ui::TLabel*>(c);
    if (label == nullptr || !label->Visible || label->Parent() != box.Parent()) continue;
    const bool sameLine = label->Top < box.Top + box.Height && label->Top + label->Height > box.Top;
    if (!sameLine || label->Left >= box.Left) continue;
    if (label->Left > nearest) {
      nearest = label->Left;
      caption = label->Caption;
    }
  }
  return caption;
}

class SetupReach : public BackOfficeTill {
 protected:
  // The menu's 系統選項 (Ctrl+S, behind the access code), its form driven
  // by `driver`.
  void inSystemOptions(std::function<void(TSystemOptionForm&)> driver) {
    inMenu([&](TMainSetupForm& menu) {
      typeAccessCode();
      onForm<TSystemOptionForm>("系統選項設定", driver);
      menu.pressKey('S', ui::ssCtrl);
    });
  }
  // The menu's 收據和收銀機設定 (behind the access code), closed with Esc.
  void inReceiptSettings(std::function<void(TReceiptSettingForm&)> driver) {
    inMenu([&](TMainSetupForm& menu) {
      typeAccessCode();
      onForm<TReceiptSettingForm>("收據和收銀機設定", [driver](TReceiptSettingForm& f) {
        driver(f);
        f.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.receiptButton.click());
    });
  }
  SystemOption storedOptions() {
    SystemOption o;
    EXPECT_EQ(admin.request(SELECT,
                            [](WWWconnection& c) {
                              putString(c, "SystemOption");
                              putValue<std::int32_t>(c, 0);
                            }),
              STATUS_DONE);
    readRecord(o, admin.connection());
    return o;
  }
  // The client talks to the server through `relay`, which keeps every
  // UPDATE "SystemOption" request in `updates`.
  void throughRelayKeepingOptionUpdates(testing_support::LinkRelay& relay, std::vector<std::string>& updates) {
    relay.setRule([&updates](std::int32_t code, const std::string& request) {
      if (code == UPDATE && request.find(std::string("SystemOption\0", 13)) != std::string::npos) {
        updates.push_back(request);
      }
      return testing_support::LinkRelay::Action::pass;
    });
    client_test::pointAtServer(clientFolder, relay.port());
  }
  // The service password prompt of a changed SMS account, answered.
  void answerServicePassword() {
    responder().expect(ModalKind::Input, "更改SMS設定必須輸入密碼:").answerText("lunarfox");
  }
};

// The SMS account typed in goes to the server (which keeps its stored one
// for empty boxes); a number that is no number is said and the form stays
// with every other change, which the second OK stores.
TEST_F(SetupReach, SystemOptionsKeepTheSmsAccountAndEveryChangeOverABadNumber) {
  testing_support::LinkRelay relay(server.port());
  std::vector<std::string> updates;
  throughRelayKeepingOptionUpdates(relay, updates);
  ASSERT_TRUE(login(Staff::everyBranch));
  ASSERT_FALSE(storedOptions().bom);
  inSystemOptions([&](TSystemOptionForm& f) {
    EXPECT_EQ(f.id.Text(), "") << "the account never reaches a till";
    ASSERT_TRUE(f.PageControl1.selectTab(5));
    f.id.type("SMS77");
    f.password.type("SECRET9");
    ASSERT_TRUE(f.PageControl1.selectTab(1));
    ASSERT_TRUE(f.box("bom")->click());
    ASSERT_TRUE(f.PageControl1.selectTab(6));
    f.takeawayCount.SetFocus();
    f.takeawayCount.SelectAll();
    f.takeawayCount.type("abc");
    // Said before anything is asked or sent; the form stays as it was left.
    responder().expectMessage("'abc' 不是有效的整數.");
    f.pressKey(ui::vk::F4);
    ASSERT_EQ(f.ModalResult, 0);
    EXPECT_EQ(f.id.Text(), "SMS77");
    EXPECT_TRUE(f.box("bom")->Checked());
    f.takeawayCount.SetFocus();
    f.takeawayCount.SelectAll();
    f.takeawayCount.type("12");
    answerServicePassword();
    f.pressKey(ui::vk::F4);
  });
  const SystemOption stored = storedOptions();
  EXPECT_TRUE(stored.bom);
  EXPECT_EQ(stored.takeawayCount, 12);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_NE(updates[0].find(std::string("SMS77\0SECRET9\0", 14)), std::string::npos) << "the account as typed";
  EXPECT_EQ(currentSystemOption->id, std::string()) << "the session keeps no secret";
}

// The customer-id look-up is this client's own for the run: a reopen and
// an Esc keep it where the barcode entry reads it.
TEST_F(SetupReach, TheCustomerIdLookUpStaysSetOverAReopenAndAnEsc) {
  ASSERT_TRUE(login(Staff::everyBranch));
  inSystemOptions([](TSystemOptionForm& f) {
    ASSERT_TRUE(f.PageControl1.selectTab(2));
    EXPECT_FALSE(f.box("useCustomerId")->Checked());
    ASSERT_TRUE(f.box("useCustomerId")->click());
    f.pressKey(ui::vk::F4);
  });
  EXPECT_TRUE(currentSystemOption->useCustomerId);
  for (int reopen = 0; reopen < 2; ++reopen) {
    inSystemOptions([](TSystemOptionForm& f) {
      EXPECT_TRUE(f.box("useCustomerId")->Checked());
      f.pressKey(ui::vk::Escape);
    });
    EXPECT_TRUE(currentSystemOption->useCustomerId) << reopen;
  }
}

// Esc in the menu options leaves this terminal's own switches in force:
// the menu and its advanced page still leave out what it switched off.
TEST_F(SetupReach, EscInTheMenuOptionsKeepsTheTerminalsOwnSwitches) {
  ASSERT_TRUE(login(Staff::everyBranch));
  auto inMenuOptions = [this](TMainSetupForm& menu, std::function<void(TMenuOptionForm&)> driver) {
    typeAccessCode();
    onForm<TMenuOptionForm>("功能選項設定", driver);
    menu.pressKey('M', ui::ssCtrl);
  };
  inMenu([&](TMainSetupForm& menu) {
    EXPECT_TRUE(menu.productBrandButton.Enabled);
    inMenuOptions(menu, [](TMenuOptionForm& f) {
      for (ui::TCheckBox* b : f.flags) {
        if (b->Caption == "套餐類類型" || b->Caption == "供應商管理") ASSERT_TRUE(b->click());
      }
      ASSERT_TRUE(f.useLocal.click());
      f.pressKey(ui::vk::F2);
    });
    EXPECT_FALSE(menu.productBrandButton.Enabled);
    inMenuOptions(menu, [](TMenuOptionForm& f) {
      EXPECT_TRUE(f.useLocal.Checked());
      f.pressKey(ui::vk::Escape);
    });
  });
  EXPECT_FALSE(currentMenuOption.productBrand);
  EXPECT_FALSE(currentMenuOption.supplier);
  inMenu([](TMainSetupForm& menu) { EXPECT_FALSE(menu.productBrandButton.Enabled); });
  // The shop's own switches are as they were.
  MenuOption shop;
  ASSERT_EQ(admin.request(SELECT,
                          [](WWWconnection& c) {
                            putString(c, "MenuOption");
                            putValue<std::int32_t>(c, 0);
                          }),
            STATUS_DONE);
  readRecord(shop, admin.connection());
  EXPECT_TRUE(shop.productBrand);
}

// Only the SMS password typed (the till shows the account empty): the form
// asks for the service password and the till sends its answer after the
// picture, which the server wants before it stores the new password.
TEST_F(SetupReach, TypingOnlyTheSmsPasswordAsksAndSendsTheServicePassword) {
  testing_support::LinkRelay relay(server.port());
  std::vector<std::string> updates;
  throughRelayKeepingOptionUpdates(relay, updates);
  ASSERT_TRUE(login(Staff::everyBranch));
  inSystemOptions([&](TSystemOptionForm& f) {
    ASSERT_TRUE(f.PageControl1.selectTab(5));
    f.password.type("NEWPW1");
    answerServicePassword();
    f.pressKey(ui::vk::F4);
  });
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_NE(updates[0].find(std::string("NEWPW1\0", 7)), std::string::npos);
  const std::string proof("LUNARFOX\0", 9);
  EXPECT_EQ(updates[0].substr(updates[0].size() - proof.size()), proof) << "the answer ends the request";
  // A refusal would have shown "不能更改." (the responder takes no message).
}

// Every edit box of the system options has its caption beside it.
TEST_F(SetupReach, EveryBoxOfTheSystemOptionsSaysWhatItIs) {
  ASSERT_TRUE(login(Staff::ownBranch));
  inSystemOptions([](TSystemOptionForm& f) {
    const std::pair<ui::TEdit*, const char*> boxes[] = {
        {&f.resetDay, "歸零日 (0代表每日):"}, {&f.id, "SMS編號:"},         {&f.password, "SMS密碼:"},
        {&f.name, "店舖名稱:"},            {&f.tel, "店舖電話:"},         {&f.takeawayCount, "外賣單號:"},
        {&f.address, "店舖地址:"},         {&f.description, "店舖形容:"}, {&f.officeHour, "辦公時間:"},
        {&f.startTime, "開始時間:"},       {&f.endTime, "結束時間:"}};
    for (const auto& [box, caption] : boxes) EXPECT_EQ(captionOf(f, *box), caption) << box->Name;
    f.pressKey(ui::vk::Escape);
  });
}

// The receipt settings: a caption beside every edit and drop-down, the
// display page's word on its test, and the consignment page in the
// consignment edition only.
TEST_F(SetupReach, EveryBoxOfTheReceiptSettingsSaysWhatItIs) {
  ASSERT_TRUE(login(Staff::ownBranch));
  inReceiptSettings([](TReceiptSettingForm& f) {
    const std::pair<ui::TControl*, const char*> boxes[] = {
        {&f.printer, " 列印機:"},   {&f.pageHeight, "紙張高度:"},  {&f.printCount, "列印張數:"},
        {&f.deletePrint, "刪除列印:"}, {&f.barType, "貼紙:"},        {&f.sleepCount, "->每印"},
        {&f.sleepSecond, "休"},      {&f.cashier_port, "Com Port"}, {&f.display_port, "Com Port"},
        {&f.width, "Width:"},        {&f.height, "Height:"},        {&f.top, "Top:"},
        {&f.left, "Left:"},          {&f.octopusId, "ID:"}};
    for (const auto& [box, caption] : boxes) EXPECT_EQ(captionOf(f, *box), caption) << box->Name;
    EXPECT_NE(f.displayHint.Caption.find("1234.56"), std::string::npos);
    EXPECT_TRUE(f.displayHint.Visible);
    EXPECT_FALSE(f.consignPage.TabVisible);
    EXPECT_FALSE(f.octopusPage.TabVisible);
  });
  editionCode = 2;
  inReceiptSettings([](TReceiptSettingForm& f) { EXPECT_TRUE(f.consignPage.TabVisible); });
  editionCode = 0;
}

// "傳送短信" on the customer form (the terminal has a push relay): the
// message typed in goes to the customer's telephone.
TEST_F(SetupReach, TheCustomerFormSendsAPushMessage) {
  testing_support::HttpStandIn relay("ok");
  CustomerCategory category;
  category.name = "會員";
  const std::int32_t members = admin.insert("CustomerCategory", category);
  Customer c;
  c.category = dbReference<CustomerCategory>(static_cast<oid_t>(members));
  c.id = "C1";
  c.name = "陳大文";
  c.telephone = "91234567";
  ASSERT_GT(admin.request(INSERT,
                          [&](WWWconnection& con) {
                            putString(con, "Customer");
                            writeRecord(c, con);
                            putValue<std::int32_t>(con, 0);
                          }),
            0);
  ASSERT_TRUE(login(Staff::everyBranch));
  clientSettings().pushRelayUrl = relay.endpoint();
  inAdvancedMenu([&](TSettingForm& page) {
    onForm<TCustomerListForm>("客戶列表", [&](TCustomerListForm& list) {
      const int row = rowOf(list.grid, 3, "陳大文");
      ASSERT_GT(row, 0);
      ASSERT_TRUE(list.grid.clickCell(3, row));
      onForm<TCustomerForm>("客戶表格", [&](TCustomerForm& f) {
        ASSERT_TRUE(f.msgButton.Visible);
        onForm<TInputForm>("TInputForm", [](TInputForm& box) {
          EXPECT_EQ(box.msg.Caption, "請輸入信息:");
          box.inputText.type("貨品已到");
          ASSERT_TRUE(box.YesButton.click());
        });
        ASSERT_TRUE(f.msgButton.click());
        f.pressKey(ui::vk::Escape);
      });
      list.pressKey(ui::vk::F3);
      list.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(page.customerButton.click());
  });
  ASSERT_EQ(relay.requests().size(), 1u);
  const testing_support::RecordedRequest sent = relay.requests()[0];
  EXPECT_EQ(sent.line, "POST /gcm_send HTTP/1.1");
  EXPECT_NE(sent.body.find("userID=91234567"), std::string::npos) << sent.body;
  // UTF-8, form-encoded: 貨品已到.
  EXPECT_NE(sent.body.find("message=%E8%B2%A8%E5%93%81%E5%B7%B2%E5%88%B0"), std::string::npos) << sent.body;
}

// 員工管理 from the menu, as a manager of every branch: a stored employee's
// form shows the employee's own branch, and saving it as shown keeps it.
TEST_F(SetupReach, AStoredEmployeeShowsItsOwnBranchAndKeepsItWhenSaved) {
  const std::int32_t north = admin.addEmployee("NORTH", "P", 0, 0, 0, 0, secondBranch);
  const std::int32_t anywhere = admin.addEmployee("ANY", "P", 0, 0, 0, 0);
  ASSERT_GT(north, 0);
  ASSERT_GT(anywhere, 0);
  ASSERT_TRUE(login(Staff::everyBranch));
  struct Case {
    const char* id;
    std::int32_t oid;
    const char* shown;
    std::int32_t kept;
  };
  const Case cases[] = {{"NORTH", north, "北店", secondBranch}, {"ANY", anywhere, "所有", 0}};
  inMenu([&](TMainSetupForm& menu) {
    onForm<TEmployeeListForm>("TEmployeeListForm", [&](TEmployeeListForm& list) {
      for (const Case& c : cases) {
        const int row = rowOf(list.grid, 1, c.id);
        ASSERT_GT(row, 0) << c.id;
        ASSERT_TRUE(list.grid.clickCell(1, row));
        onForm<TEmployeeForm>("TEmployeeForm", [&c](TEmployeeForm& form) {
          EXPECT_EQ(form.branch.Text(), c.shown) << c.id;
          form.pressKey(ui::vk::F2);
        });
        list.pressKey(ui::vk::F3);
        EXPECT_EQ(list.grid.cell(2, rowOf(list.grid, 1, c.id)), c.shown) << c.id;
      }
      list.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(menu.employeeButton.click());
  });
  for (const Case& c : cases) {
    Employee e;
    ASSERT_EQ(admin.request(SELECT,
                            [&c](WWWconnection& con) {
                              putString(con, "Employee");
                              putValue(con, c.oid);
                            }),
              STATUS_DONE);
    readRecord(e, admin.connection());
    EXPECT_EQ(static_cast<std::int32_t>(e.branch.getOid()), c.kept) << c.id;
  }
}

}  // namespace
