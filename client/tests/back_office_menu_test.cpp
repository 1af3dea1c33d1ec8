// The back-office menu and its advanced settings page as the shop's staff
// use them: a real ZorvantaServer process on a loopback port with staff of
// different rights and up to three branches, the client's main window
// logged in on the headless back end, the menus driven by clicks and keys.
// The forms the buttons open are a stand-in behind the openers' interface,
// shown modally and answered through the responder; what the menu gave
// them is read from the stand-in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/dialogs/access_code_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/shell/main_setup_form.h"
#include "client/session/session.h"
#include "client/shell/setting_form.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "schema/floor_plan.h"
#include "schema/label_layout.h"
#include "schema/menu_option.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/graphics.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// All 31 value bits set and the sign bit clear: every right in a mask. Tests take single rights
// away with & ~(1 << n).
constexpr std::int32_t kAll = 0x7FFFFFFF;

// A form of another room: shown modally with the opening the menu made.
class TStandInBackOfficeForm : public ui::TForm {
  UI_CLASS(TStandInBackOfficeForm, ui::TForm)
  TStandInBackOfficeForm(ui::TComponent* owner, BackOfficeOpening& o) : ui::TForm(owner), opening(o) {}
  // A reference, not a copy: what a driver writes here is what the menu reads once ShowModal()
  // returns. The opening must outlive the form.
  BackOfficeOpening& opening;
};

// Each test logs in a main window against its own server, queues answers with the expect helpers
// and then clicks. Queuing comes first because the dialogs are modal and are answered inside the
// click. `admin` is a second connection, used to prepare and check the server's records
// independently of the client.
class BackOffice : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    clientFolder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(clientFolder, dir.path() + "/config"));
    client_test::pointAtServer(clientFolder, server.port());
    // The settings are shared by the whole process and one test clears the access code, so every
    // test starts from fresh ones with a known code.
    clientSettings() = ClientSettings();
    clientSettings().setupAccessCode = "SETUP7";
    ASSERT_GT(admin.employee(), 0);
    for (int f = 0; f < static_cast<int>(BackOfficeForm::count); ++f) {
      registerBackOfficeForm(static_cast<BackOfficeForm>(f), [this](BackOfficeOpening& o) {
        // Copied before the form is shown, so `opened` keeps the flags, rights and branches as the
        // menu set them, without what a driver later assigns to those fields.
        opened.push_back(o);
        TStandInBackOfficeForm form(o.owner, o);
        return static_cast<int>(form.ShowModal());
      });
    }
  }
  void TearDown() override {
    // The openers capture this fixture, so they are taken out before it is destroyed.
    for (int f = 0; f < static_cast<int>(BackOfficeForm::count); ++f) {
      registerBackOfficeForm(static_cast<BackOfficeForm>(f), nullptr);
    }
    HeadlessTest::TearDown();
    // A login may have left the local database open. It is closed here, before the temporary
    // folder goes with the fixture.
    if (localDatabase().isOpen()) localDatabase().close();
  }

  WWWconnection& link() { return admin.connection(); }
  // Sends one command whose body `build` writes, and returns the server's first number: a status,
  // a count or a new oid, depending on the command. The rest of the reply is then read from
  // link(), before the next request.
  std::int32_t ask(std::int32_t command, const std::function<void(WWWconnection&)>& build) {
    return admin.request(command, build);
  }
  std::vector<std::int32_t> branchList() {
    std::vector<std::int32_t> oids;
    const std::int32_t n = ask(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
    // The reply is a count, then an oid and three strings for each branch. The strings must be
    // read although unused, or the next oid would be taken from the middle of a record. A negative
    // status runs no round and gives an empty list.
    for (std::int32_t i = 0; i < n; ++i) {
      oids.push_back(getValue<std::int32_t>(link()));
      for (int t = 0; t < 3; ++t) ::getString(link());
    }
    return oids;
  }
  // The shop's menu switches as the server keeps them.
  MenuOption serverMenu() {
    MenuOption m;
    EXPECT_EQ(ask(SELECT,
                  [](WWWconnection& c) {
                    putString(c, "MenuOption");
                    putValue<std::int32_t>(c, 0);
                  }),
              STATUS_DONE);
    readRecord(m, link());
    // Position equal to length shows the record used up the whole reply, so client and server
    // agree on its layout.
    EXPECT_EQ(link().receivePosition, link().receiveLength) << "35 bytes after the status";
    return m;
  }
  // Reads, changes and writes the whole record, so switches that `change` does not touch keep the
  // server's values.
  void setServerMenu(const std::function<void(MenuOption&)>& change) {
    MenuOption m = serverMenu();
    change(m);
    ASSERT_EQ(ask(UPDATE,
                  [&](WWWconnection& c) {
                    putString(c, "MenuOption");
                    putValue<std::int32_t>(c, 0);
                    writeRecord(m, c);
                  }),
              STATUS_DONE);
  }

  std::unique_ptr<TMainForm> login(const std::string& id, const std::string& password) {
    // The login dialog appears while the main window starts, so its answer has to be waiting
    // before the window is made.
    responder().expectForm("TEmployeeLoginForm").answer([id, password](ui::TForm& f) {
      auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
      d.id.setText(id);
      d.password.setText(password);
      ASSERT_TRUE(d.login.click());
    });
    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    EXPECT_FALSE(form->startupAborted) << ::testing::PrintToString(responder().messages());
    return form;
  }
  // Ends the session the way a till closes (the next login is a new start).
  void logout(std::unique_ptr<TMainForm>& form) {
    // The window goes first, then the local database is closed, so the next login opens it anew
    // and reads what this terminal stored.
    form.reset();
    if (localDatabase().isOpen()) localDatabase().close();
  }

  // The back-office menu opened from the main window, driven by `driver`
  // and closed with its exit key.
  void inMenu(TMainForm& form, const std::function<void(TMainSetupForm&)>& driver) {
    // The click on settingButton returns only after the Escape has closed the menu. Checks inside
    // `driver` therefore see the open menu, and code after inMenu() sees the main window once it
    // has taken over the menu's results.
    responder().expectForm("TMainSetupForm").answer([driver](ui::TForm& f) {
      auto& menu = dynamic_cast<TMainSetupForm&>(f);
      driver(menu);
      menu.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(form.settingButton.click());
  }
  // The access-code dialog, answered with `typed`.
  void expectCode(const std::string& typed, bool keep = false) {
    responder().expectForm("TLoginForm").answer([typed, keep](ui::TForm& f) {
      auto& d = dynamic_cast<TLoginForm&>(f);
      EXPECT_EQ(d.Label2.Caption, "請輸入指令:");
      d.password.setText(typed);
      // The save box is not shown in every case, and is only set when the dialog offers it.
      if (d.savePassword.Visible) d.savePassword.setChecked(keep);
      ASSERT_TRUE(d.login.click());
    });
  }
  // A form of another room, answered by `driver` (OK unless it says else).
  void expectOpened(std::function<void(BackOfficeOpening&, ui::TForm&)> driver = {}) {
    responder().expectForm("TStandInBackOfficeForm").answer([driver](ui::TForm& f) {
      auto& stand = dynamic_cast<TStandInBackOfficeForm&>(f);
      // OK is set before the driver runs, so a driver can replace it with mrCancel. Without a
      // driver the form simply closes with OK.
      f.ModalResult = ui::mrOk;
      if (driver) driver(stand.opening, f);
    });
  }
  // A message box with this text, answered OK.
  void expectBox(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& f) {
      // The text may stand anywhere in the box, so a telling part such as "setupAccessCode" is
      // enough.
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = ui::mrOk;
    });
  }

  // Declared before `admin`, which needs the port: members are built in this order and destroyed
  // in reverse, so the connection ends before the server does.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  std::string clientFolder;
  std::vector<BackOfficeOpening> opened;
};

// ---- which buttons work ------------------------------------------------------------

TEST_F(BackOffice, SwitchesTakeAwayButtonsEvenFromEveryRightAndStaffMessagesFollowTheirSwitch) {
  // With every right in all four masks, a disabled button can only come from the shop's switches.
  ASSERT_GT(admin.addEmployee("BOSS", "1", kAll, kAll, kAll, kAll), 0);
  setServerMenu([](MenuOption& m) {
    m.payment = false;
    m.empMsg = false;
  });
  auto form = login("BOSS", "1");
  ASSERT_TRUE(form);
  inMenu(*form, [](TMainSetupForm& menu) {
    EXPECT_FALSE(menu.paymentButton.Enabled);
    EXPECT_FALSE(menu.empMsgButton.Enabled);
    for (ui::TButton* b : {&menu.productCategoryButton, &menu.branchButton, &menu.floorButton, &menu.receiptButton,
                           &menu.soButton, &menu.advanceButton}) {
      EXPECT_TRUE(b->Enabled) << b->Name;
    }
    EXPECT_TRUE(menu.advanceButton.Visible);
  });
  // The staff-message switch turned on gives its button back at the next
  // showing; the other switches never do.
  currentMenuOption.empMsg = true;
  // Changed in the client's memory only; the server still has both switches off.
  currentMenuOption.payment = true;
  inMenu(*form, [](TMainSetupForm& menu) {
    EXPECT_TRUE(menu.empMsgButton.Enabled);
    EXPECT_FALSE(menu.paymentButton.Enabled);
  });
  currentSystemOption->useAdvanceSetting = false;
  // The system option hides the button altogether, where a switch would only disable it.
  inMenu(*form, [](TMainSetupForm& menu) { EXPECT_FALSE(menu.advanceButton.Visible); });
}

TEST_F(BackOffice, StaffOfABranchNeverManageTheBranches) {
  const std::int32_t second = admin.addBranch("B2", "二店");
  ASSERT_GT(second, 0);
  // The last argument ties the clerk to the second branch.
  ASSERT_GT(admin.addEmployee("CLERK", "1", kAll, kAll, kAll, kAll, second), 0);
  auto form = login("CLERK", "1");
  ASSERT_TRUE(form);
  inMenu(*form, [](TMainSetupForm& menu) {
    EXPECT_FALSE(menu.branchButton.Enabled);
    // The employee button still works, so the branch button is off because of the clerk's branch
    // and not for want of a right.
    EXPECT_TRUE(menu.employeeButton.Enabled);
  });
}

// ---- the access code -----------------------------------------------------------------

TEST_F(BackOffice, TheAccessCodeGuardsTheSetupScreensAndNoCodeSetOpensNothing) {
  auto form = login("ADMIN", "OPEN");
  ASSERT_TRUE(form);
  inMenu(*form, [this](TMainSetupForm& menu) {
    // Lower case with text around it passes.
    expectCode("xxsetup7yy");
    // The code is SETUP7: it is found inside the typed text, and upper or lower case does not
    // matter.
    expectOpened([](BackOfficeOpening& o, ui::TForm&) { EXPECT_EQ(o.form, BackOfficeForm::receiptSetting); });
    ASSERT_TRUE(menu.receiptButton.click());
    // A wrong one says so and opens nothing.
    expectCode("SETUP");
    // "SETUP" is only a part of the code. The typed text has to contain the whole code, not the
    // other way round.
    expectBox("指令錯誤.");
    ASSERT_TRUE(menu.receiptButton.click());
    EXPECT_EQ(opened.size(), 1u);
    // The hidden buttons' keys.
    ASSERT_FALSE(menu.barcodeButton.Visible);
    ASSERT_FALSE(menu.csButton.Visible);
    expectCode("SETUP7");
    expectOpened([](BackOfficeOpening& o, ui::TForm& f) {
      EXPECT_EQ(o.form, BackOfficeForm::systemOption);
      ASSERT_NE(o.systemOption, nullptr);
      // Cancelled, so nothing is stored and the next step starts from the same options.
      f.ModalResult = ui::mrCancel;
    });
    // The keys work although the buttons are hidden: Ctrl+S opens the system options and Ctrl+M
    // the menu options, each behind the code.
    menu.pressKey('S', ui::ssCtrl);
    expectCode("SETUP7");
    expectOpened([](BackOfficeOpening& o, ui::TForm& f) {
      EXPECT_EQ(o.form, BackOfficeForm::menuOption);
      ASSERT_NE(o.menuOption, nullptr);
      f.ModalResult = ui::mrCancel;
    });
    menu.pressKey('M', ui::ssCtrl);
    EXPECT_EQ(opened.size(), 3u);
    // No code set: no text could pass, so the menu says where the code is
    // set and asks for none.
    clientSettings().setupAccessCode.clear();
    for (const auto& open : std::vector<std::function<void()>>{[&] { menu.pressKey('M', ui::ssCtrl); },
                                                               [&] { menu.pressKey('S', ui::ssCtrl); },
                                                               [&] { ASSERT_TRUE(menu.receiptButton.click()); }}) {
      // Only the box is queued, no code dialog, for each of the three ways in.
      expectBox("setupAccessCode");
      open();
    }
    // Still the three forms opened while a code was set.
    EXPECT_EQ(opened.size(), 3u);
  });
}

TEST_F(BackOffice, TheSaveBoxKeepsOnlyAFlagAndFillsTheCodeInNextTime) {
  auto form = login("ADMIN", "OPEN");
  ASSERT_TRUE(form);
  inMenu(*form, [this](TMainSetupForm& menu) {
    // Typed in lower case on purpose, so the text filled in next time shows where it came from.
    expectCode("setup7", true);
    expectOpened();
    ASSERT_TRUE(menu.receiptButton.click());
    {
      // The inner braces end this cursor before the button is clicked again.
      dbCursor<ReceiptSetting> local;
      ASSERT_GT(local.selectAll(), 0u);
      EXPECT_TRUE(local.current()->savePassword);
    }
    responder().expectForm("TLoginForm").answer([](ui::TForm& f) {
      auto& d = dynamic_cast<TLoginForm&>(f);
      EXPECT_TRUE(d.savePassword.Checked());
      // The field holds the setting's own "SETUP7", not the "setup7" typed before: the terminal
      // stored a flag, and the code is read from the client settings.
      EXPECT_EQ(d.password.Text(), "SETUP7");
      ASSERT_TRUE(d.login.click());
    });
    expectOpened();
    ASSERT_TRUE(menu.receiptButton.click());
  });
}

// ---- menu options -----------------------------------------------------------------

TEST_F(BackOffice, MenuOptionsKeptOnThisTerminalLeaveTheServerAndRuleTheNextStart) {
  auto form = login("ADMIN", "OPEN");
  ASSERT_TRUE(form);
  inMenu(*form, [this](TMainSetupForm& menu) {
    expectCode("SETUP7");
    expectOpened([](BackOfficeOpening& o, ui::TForm&) {
      EXPECT_FALSE(o.useLocal);
      o.menuOption->report = false;
      o.menuOption->payment = false;
      // This flag decides where the OK goes: true keeps the switches in this terminal's database,
      // false sends them to the server.
      o.useLocal = true;
    });
    menu.pressKey('M', ui::ssCtrl);
    // At once, without closing the menu.
    EXPECT_FALSE(menu.paymentButton.Enabled);
  });
  // The server still has both switches on, so other terminals are unaffected.
  EXPECT_TRUE(serverMenu().report);
  EXPECT_TRUE(serverMenu().payment);
  logout(form);

  form = login("ADMIN", "OPEN");
  ASSERT_TRUE(form);
  // After a fresh start the terminal's own record wins over the server's switches.
  EXPECT_FALSE(currentMenuOption.report);
  EXPECT_FALSE(currentMenuOption.payment);
  // Back to the shop's switches: this terminal's record goes, the server
  // gets all 35 bytes and answers the last switch as sent.
  inMenu(*form, [this](TMainSetupForm& menu) {
    expectCode("SETUP7");
    expectOpened([](BackOfficeOpening& o, ui::TForm&) {
      EXPECT_TRUE(o.useLocal);
      EXPECT_FALSE(o.menuOption->report);
      // Back to the shop's record. Only payment is turned on again; report stays off as this
      // terminal had it, and the whole record is sent.
      o.useLocal = false;
      o.menuOption->payment = true;
    });
    menu.pressKey('M', ui::ssCtrl);
  });
  const MenuOption stored = serverMenu();
  // False although nobody turned it off on the server directly: it came along with the terminal's
  // copy.
  EXPECT_FALSE(stored.report);
  EXPECT_TRUE(stored.payment);
  dbCursor<MenuOption> local;
  // The local record must be gone, or it would keep overruling the server at the next start.
  EXPECT_EQ(local.selectAll(), 0u);
}

TEST_F(BackOffice, MenuOptionsRefusedByTheServerSayCannotChange) {
  // The third mask lacks bit 10, the right to change the shop's settings. The menu still opens the
  // form, and it is the server that refuses the update.
  ASSERT_GT(admin.addEmployee("CLERK", "1", kAll, kAll, kAll & ~(1 << 10), kAll), 0);
  auto form = login("CLERK", "1");
  ASSERT_TRUE(form);
  inMenu(*form, [this](TMainSetupForm& menu) {
    expectCode("SETUP7");
    expectOpened([](BackOfficeOpening& o, ui::TForm&) { o.menuOption->report = false; });
    expectBox("不能更改.");
    menu.pressKey('M', ui::ssCtrl);
  });
  EXPECT_TRUE(serverMenu().report);
}

// ---- system options -------------------------------------------------------------------

std::string smallJpeg() {
  ui::TBitmap b;
  b.setSize(8, 6);
  // The steps keep each value within its byte: x * 30 reaches 210 and y * 40 reaches 200, so
  // neither spills into its neighbour or into the opaque top byte.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) b.setPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(x * 30 << 8 | y * 40));
  return ui::encodeJpeg(b);
}

TEST_F(BackOffice, SystemOptionsWithoutTheShopSettingsRightAreRefusedAndTheTerminalKeepsItsFlags) {
  ASSERT_GT(admin.addEmployee("CLERK", "1", kAll, kAll, kAll & ~(1 << 10), kAll), 0);
  auto form = login("CLERK", "1");
  ASSERT_TRUE(form);
  inMenu(*form, [this](TMainSetupForm& menu) {
    expectCode("SETUP7");
    expectOpened([](BackOfficeOpening& o, ui::TForm&) {
      EXPECT_FALSE(o.useSOS);
      // The two flags belong to this terminal, useAdvanceSetting to the shop. One OK carries both
      // kinds, and the server's refusal has to stop both.
      o.useSOS = o.useSOL = true;
      o.systemOption->useAdvanceSetting = false;
    });
    expectBox("不能更改.");
    menu.pressKey('S', ui::ssCtrl);
  });
  dbCursor<ReceiptSetting> local;
  // The flags are read from the terminal's own database, where they must still be off after the
  // refused save.
  ASSERT_GT(local.selectAll(), 0u);
  EXPECT_FALSE(local.current()->useSOS);
  EXPECT_FALSE(local.current()->useSOL);
}

TEST_F(BackOffice, SystemOptionsAreStoredWithTheirPictureAndTheTerminalsFlagsFollow) {
  const std::string picture = smallJpeg();
  // Guards the comparison below: an empty or failed encoding would make it say little.
  ASSERT_GT(picture.size(), 100u);
  auto form = login("ADMIN", "OPEN");
  ASSERT_TRUE(form);
  inMenu(*form, [&](TMainSetupForm& menu) {
    expectCode("SETUP7");
    expectOpened([&](BackOfficeOpening& o, ui::TForm&) {
      // A fresh shop has no picture, so the one read back later can only be the one stored here.
      EXPECT_TRUE(o.picture.empty());
      EXPECT_STREQ(o.systemOption->id, "");
      o.systemOption->useAdvanceSetting = false;
      o.systemOption->tel = o.keep("02-1234");
      o.picture = picture;
      // The new picture is passed together with this mark that it changed.
      o.pictureChanged = true;
      o.useSOS = o.useSOL = true;
    });
    menu.pressKey('S', ui::ssCtrl);
    // The client's own copy follows at once, while the menu is still open.
    EXPECT_STREQ(currentSystemOption->tel, "02-1234");
    // Read back through the menu: the same picture comes with it.
    expectCode("SETUP7");
    expectOpened([&](BackOfficeOpening& o, ui::TForm& f) {
      // Compared byte for byte: the JPEG comes back as it was sent, not encoded again.
      EXPECT_EQ(o.picture, picture);
      EXPECT_TRUE(o.useSOS);
      EXPECT_FALSE(o.systemOption->useAdvanceSetting);
      f.ModalResult = ui::mrCancel;
    });
    menu.pressKey('S', ui::ssCtrl);
  });
  dbCursor<ReceiptSetting> local;
  ASSERT_GT(local.selectAll(), 0u);
  // With the server's consent the same OK also wrote the terminal's flags, unlike in the refused
  // case above.
  EXPECT_TRUE(local.current()->useSOS);
  EXPECT_TRUE(local.current()->useSOL);
}

// ---- lists opened from the menu ------------------------------------------------------------

TEST_F(BackOffice, AChangedFloorPlanReloadsTheSeatMapWhenTheMenuCloses) {
  auto form = login("ADMIN", "OPEN");
  ASSERT_TRUE(form);
  // Kept so that the end of the test can show the seat was not called 新座 from the start.
  const std::string before = form->grid.cell(0, 0);
  inMenu(*form, [&](TMainSetupForm& menu) {
    expectOpened([&](BackOfficeOpening& o, ui::TForm&) {
      EXPECT_EQ(o.form, BackOfficeForm::floorPlan);
      // One record serves both requests: as it is for the REMOVE, then with only its name filled
      // in for the INSERT.
      Desk d;
      EXPECT_EQ(ask(REMOVE,
                    [&](WWWconnection& c) {
                      putString(c, "Desk");
                      putValue<std::int32_t>(c, 0);
                      writeRecord(d, c);
                    }),
                STATUS_DONE);
      d.name = "新座";
      EXPECT_EQ(ask(INSERT,
                    [&](WWWconnection& c) {
                      putString(c, "Desk");
                      writeRecord(d, c);
                    }),
                STATUS_DONE);
    });
    ASSERT_TRUE(menu.floorButton.click());
    // Noted while the menu is open; the seat map is reloaded when the menu closes, which is why
    // the grid is read after inMenu().
    EXPECT_TRUE(menu.floorPlanChanged);
  });
  EXPECT_NE(before, "新座");
  EXPECT_EQ(form->grid.cell(0, 0), "新座");
}

TEST_F(BackOffice, WithoutBranchesTheBranchBoundListsAskForThemFirst) {
  // Done before the login, so the menu fills its branch list from a server that has none. The list
  // of oids is read in full first, since each REMOVE uses the same connection.
  for (std::int32_t oid : branchList()) {
    ASSERT_EQ(ask(REMOVE,
                  [oid](WWWconnection& c) {
                    putString(c, "Branch");
                    putValue<std::int32_t>(c, oid);
                  }),
              STATUS_DONE);
  }
  auto form = login("ADMIN", "OPEN");
  ASSERT_TRUE(form);
  inMenu(*form, [this](TMainSetupForm& menu) {
    ASSERT_TRUE(menu.branch.Items.empty());
    for (ui::TButton* b : {&menu.expenseButton, &menu.cashButton, &menu.floorButton, &menu.branchReportButton}) {
      expectBox("請先進入 [進階管理] 設定分店.");
      // The click itself succeeds, as the buttons stay enabled; the box takes the place of the
      // form.
      EXPECT_TRUE(b->click()) << b->Name;
    }
    EXPECT_TRUE(opened.empty());
  });
}

TEST_F(BackOffice, ListsGetTheRightsAndTheOwnBranchLockedAfterAll) {
  const std::int32_t second = admin.addBranch("B2", "二店");
  ASSERT_GT(second, 0);
  // The second mask holds the rights to add, the third to change and the fourth to delete. Bit 2
  // of the second lets expenses be added, and the 0 in the third lets nothing be changed.
  ASSERT_GT(admin.addEmployee("CLERK", "1", kAll, 1 << 2, 0, (1 << 3) | (1 << 0), second), 0);
  auto form = login("CLERK", "1");
  ASSERT_TRUE(form);
  inMenu(*form, [this](TMainSetupForm& menu) {
    expectOpened();
    ASSERT_TRUE(menu.expenseButton.click());
    expectOpened();
    ASSERT_TRUE(menu.branchReportButton.click());
    expectOpened();
    // F3 opens the sales records, the third opening read below.
    menu.pressKey(ui::vk::F3);
  });
  ASSERT_EQ(opened.size(), 3u);
  const BackOfficeOpening& expenses = opened[0];
  EXPECT_EQ(expenses.form, BackOfficeForm::expenses);
  EXPECT_TRUE(expenses.canInsert);
  EXPECT_FALSE(expenses.canUpdate);
  EXPECT_TRUE(expenses.canDelete);
  ASSERT_EQ(expenses.branches.names.size(), 3u);
  EXPECT_EQ(expenses.branches.names[0], "所有");
  EXPECT_EQ(expenses.branches.names[2], "二店");
  // The names are 所有, the first branch and 二店, so the clerk's branch is entry 2. The branch report
  // leaves 所有 out, which moves the same branch to entry 1.
  EXPECT_EQ(expenses.branches.index, 2);
  EXPECT_TRUE(expenses.branches.locked);
  const BackOfficeOpening& report = opened[1];
  EXPECT_EQ(report.branches.names.size(), 2u) << "no 所有 in the branch report";
  EXPECT_EQ(report.branches.index, 1);
  EXPECT_TRUE(report.branches.locked);
  EXPECT_FALSE(report.costShown);
  const BackOfficeOpening& sales = opened[2];
  EXPECT_EQ(sales.form, BackOfficeForm::salesRecords);
  EXPECT_TRUE(sales.canDelete);
  EXPECT_TRUE(sales.copyShown);
}

TEST_F(BackOffice, GoodsInAndTransfersOpenFromTheMenuKeysAsFromTheAdvancedPage) {
  ASSERT_GT(admin.addBranch("B2", "二店"), 0);
  const std::int32_t third = admin.addBranch("B3", "三店");
  ASSERT_GT(third, 0);
  // Bit 1 does not mean the same list in both masks: in the second it allows adding transfers, in
  // the fourth deleting goods-in notes. The checks at the end show the two lists with opposite
  // rights.
  ASSERT_GT(admin.addEmployee("CLERK", "1", kAll, 1 << 1, 0, 1 << 1, third), 0);
  auto form = login("CLERK", "1");
  ASSERT_TRUE(form);
  inMenu(*form, [this](TMainSetupForm& menu) {
    EXPECT_EQ(menu.Caption, "管理選單 (V.604)");
    EXPECT_TRUE(menu.poButton.Visible);
    EXPECT_TRUE(menu.shiftButton.Visible);
    // No returns list is offered: no button stands there doing nothing.
    EXPECT_FALSE(menu.srButton.Visible);
    expectOpened([](BackOfficeOpening& o, ui::TForm&) {
      EXPECT_EQ(o.form, BackOfficeForm::goodsReceived);
      // The product list is narrowed to goods with kept stock only while one of these lists is
      // open; the check after the transfers shows it set back.
      EXPECT_TRUE(productListForm->keptStockOnly);
    });
    menu.pressKey(ui::vk::F4);
    expectOpened([](BackOfficeOpening& o, ui::TForm&) { EXPECT_EQ(o.form, BackOfficeForm::shifts); });
    ASSERT_TRUE(menu.shiftButton.click());
    EXPECT_FALSE(productListForm->keptStockOnly);
  });
  ASSERT_EQ(opened.size(), 2u);
  for (const BackOfficeOpening& o : opened) {
    // 所有 and three branches make the clerk's third branch entry 3.
    EXPECT_EQ(o.branches.index, 3);
    EXPECT_TRUE(o.branches.locked);
  }
  EXPECT_FALSE(opened[0].canInsert);
  EXPECT_TRUE(opened[0].canDelete);
  EXPECT_TRUE(opened[1].canInsert);
  EXPECT_FALSE(opened[1].canDelete);
}

// ---- the advanced settings page ------------------------------------------------------------

class SettingPage : public BackOffice {
 protected:
  // The page opened from the menu, driven by `driver`, closed with Esc.
  void inPage(TMainForm& form, const std::function<void(TSettingForm&)>& driver) {
    // Two modal forms are nested: Escape closes the page first, then inMenu() sends its own Escape
    // to the menu below it.
    inMenu(form, [this, driver](TMainSetupForm& menu) {
      responder().expectForm("TSettingForm").answer([driver](ui::TForm& f) {
        auto& page = dynamic_cast<TSettingForm&>(f);
        driver(page);
        page.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.advanceButton.click());
    });
  }
};

TEST_F(SettingPage, CustomersNeedTheirRightAndTheirSwitch) {
  // The first mask lacks bit 7, the customers' right; the other rights are all there.
  ASSERT_GT(admin.addEmployee("CLERK", "1", kAll & ~(1 << 7), kAll, kAll, kAll), 0);
  auto form = login("CLERK", "1");
  ASSERT_TRUE(form);
  inPage(*form, [](TSettingForm& page) {
    // The switch is on, so the disabled button can only come from the missing right.
    EXPECT_TRUE(currentMenuOption.customer);
    EXPECT_FALSE(page.customerButton.Enabled);
    EXPECT_TRUE(page.supplierButton.Enabled);
    EXPECT_TRUE(page.reportButton.Enabled);
  });
  // With the right, a switch turned off still takes the button away.
  currentMenuOption.supplier = false;
  // Set in the client's memory after the login, and the page follows it at its next opening.
  currentMenuOption.report = false;
  inPage(*form, [](TSettingForm& page) {
    EXPECT_FALSE(page.supplierButton.Enabled);
    EXPECT_FALSE(page.reportButton.Enabled);
  });
}

TEST_F(SettingPage, TransfersWantTwoBranchesAndLockTheClerksOwn) {
  // One branch: transfers are refused, goods-in opens.
  auto form = login("ADMIN", "OPEN");
  ASSERT_TRUE(form);
  inPage(*form, [this](TSettingForm& page) {
    // A transfer needs a source and a different destination, so a single branch is not enough.
    expectBox("請先進入 [進階管理] 設定分店.");
    ASSERT_TRUE(page.shiftButton.click());
    EXPECT_TRUE(opened.empty());
  });
  // The first session has to end before the clerk's begins, and the branches added in between are
  // then read by a new start.
  logout(form);

  ASSERT_GT(admin.addBranch("B2", "二店"), 0);
  const std::int32_t third = admin.addBranch("B3", "三店");
  ASSERT_GT(third, 0);
  // Only bit 1 of the second mask is set, so transfers may be added but not changed or deleted.
  ASSERT_GT(admin.addEmployee("CLERK", "1", kAll, 1 << 1, 0, 0, third), 0);
  form = login("CLERK", "1");
  ASSERT_TRUE(form);
  inPage(*form, [this](TSettingForm& page) {
    expectOpened([](BackOfficeOpening& o, ui::TForm&) {
      EXPECT_EQ(o.form, BackOfficeForm::shifts);
      EXPECT_TRUE(productListForm->keptStockOnly);
      // While it serves the transfers, the product list is for choosing only: its action panel is
      // hidden.
      EXPECT_FALSE(productListForm->actionPanel.Visible);
    });
    ASSERT_TRUE(page.shiftButton.click());
    EXPECT_FALSE(productListForm->keptStockOnly);
  });
  ASSERT_EQ(opened.size(), 1u);
  // The first branch's name is the server's own and is compared with itself; the test fixes the
  // other three names, their order and their number.
  EXPECT_EQ(opened[0].branches.names, (std::vector<std::string>{"所有", opened[0].branches.names[1], "二店", "三店"}));
  EXPECT_EQ(opened[0].branches.index, 3);
  EXPECT_TRUE(opened[0].branches.locked);
  EXPECT_TRUE(opened[0].canInsert);
  EXPECT_FALSE(opened[0].canDelete);
  logout(form);

  // Head office: goods-in starts at the first entry and may change it.
  form = login("ADMIN", "OPEN");
  ASSERT_TRUE(form);
  inPage(*form, [this](TSettingForm& page) {
    expectOpened();
    ASSERT_TRUE(page.poButton.click());
  });
  // `opened` gathers over all logins of a test, so this opening follows the clerk's.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].form, BackOfficeForm::goodsReceived);
  EXPECT_EQ(opened[1].branches.index, 0);
  // ADMIN belongs to no branch, so the list starts at 所有 and the choice stays free.
  EXPECT_FALSE(opened[1].branches.locked);
  EXPECT_EQ(opened[1].branches.names.size(), 4u);
}

TEST_F(SettingPage, ALabelSheetWithoutColumnsIsNotStored) {
  auto form = login("ADMIN", "OPEN");
  ASSERT_TRUE(form);
  std::int16_t cols = 0;
  {
    dbCursor<BarcodeSetup> sheet;
    ASSERT_GT(sheet.selectAll(), 0u);
    // Read before the page is used, as the value the sheet must still have at the end.
    cols = sheet.current()->col;
  }
  inPage(*form, [this](TSettingForm& page) {
    expectOpened([](BackOfficeOpening& o, ui::TForm&) {
      ASSERT_NE(o.barcodeSetup, nullptr);
      // The form closes with OK, so it is the menu's side that has to turn a sheet of 0 columns
      // away; the 9 rows come with it.
      o.barcodeSetup->col = 0;
      o.barcodeSetup->row = 9;
    });
    ASSERT_TRUE(page.barcodeButton.click());
  });
  const std::int8_t labelSheet = 0;
  // Assignment binds tighter than the comma, so the query first takes the text "type=" and then
  // labelSheet is added as its value.
  dbQuery q;
  q = "type=", labelSheet;
  dbCursor<BarcodeSetup> sheet;
  ASSERT_GT(sheet.select(q), 0u);
  EXPECT_EQ(sheet.current()->col, cols);
}

}  // namespace
