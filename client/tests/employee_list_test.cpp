// The staff list and form against a real ZorvantaServer process on a
// loopback port, headless: the rights sets, passwords, one's own rights,
// the picker, the branch binding and the copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/records/employee_list_form.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "schema/employee.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// Each test starts its own server, logs in an administrator and hands that one connection both to
// the list under test and to the raw requests that check what was stored. Dialogs and message
// boxes are answered by handlers queued on the responder, so every expectation is queued before
// the key or click that opens the window. The session globals (current employee, branch oids)
// outlive a test, so they are set at the start and cleared again at the end. A second login with a
// given id and password is how the tests see which password the server holds.
class EmployeeList : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    ASSERT_TRUE(client_test::enterTillFolder(dir.path() + "/client", dir.path() + "/config"));
    currentEmployeeOid = admin.employee();
    currentEmployee.clear();
    branchOids.clear();
  }
  void TearDown() override {
    currentEmployeeOid = 0;
    currentEmployee.clear();
    branchOids.clear();
    clientSettings().showHeldOnlyRight = false;
    HeadlessTest::TearDown();
  }
  // Reads one employee straight from the server, past the form and the grid. The record follows
  // the status on the connection the list also uses, so it is read at once, before another request
  // is sent. The status is checked with EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  Employee fetch(std::int32_t oid) {
    Employee e;
    EXPECT_EQ(admin.request(SELECT,
                            [oid](WWWconnection& c) {
                              putString(c, "Employee");
                              putValue(c, oid);
                            }),
              STATUS_DONE);
    readRecord(e, admin.connection());
    return e;
  }
  // Column 0 holds the oid as text and column 1 the id; row 0 is the header, so the search starts
  // at 1. An id that is not listed gives 0, which callers reject with a check for more than 0.
  std::int32_t oidOf(const TEmployeeListForm& list, const std::string& id) {
    for (int r = 1; r < list.grid.RowCount(); ++r) {
      if (list.grid.cell(1, r) == id) return std::atoi(list.grid.cell(0, r).c_str());
    }
    return 0;
  }
  int rowOf(const TEmployeeListForm& list, const std::string& id) {
    for (int r = 1; r < list.grid.RowCount(); ++r) {
      if (list.grid.cell(1, r) == id) return r;
    }
    return -1;
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  // Showing the list loads its rows, so the connection has to be set first; a test that needs
  // branch names sets them before calling this.
  void open(TEmployeeListForm& list) {
    list.connection = &admin.connection();
    list.Show();
  }

  // Members are built in this order and destroyed in reverse: the administrator's login needs the
  // server's port, and its connection is closed before the server goes away.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
};

TEST_F(EmployeeList, ANewEmployeeHasEveryRightAndItsPasswordIsTypedInCapitals) {
  TEmployeeListForm list(nullptr);
  open(list);
  responder().expectForm("TEmployeeForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TEmployeeForm&>(f);
    // Spaces alone count as no id. The save stops at the message box and ModalResult stays mrNone,
    // so the same dialog remains open and is filled in again below.
    form.id.setText("   ");
    form.pressKey(ui::vk::F2);
    EXPECT_EQ(form.ModalResult, ui::mrNone);
    form.id.setText("");
    form.id.type("amy");
    form.password.type("abc");
    form.name_.setText("艾美");
    form.pressKey(ui::vk::F2);
  });
  expectBox("請輸入編號");
  list.pressKey(ui::vk::F2);
  const std::int32_t oid = oidOf(list, "AMY");
  ASSERT_GT(oid, 0);
  const Employee e = fetch(oid);
  // A new employee starts with an unbroken run of set bits in each set: 0x7FFFF is bits 0 to 18,
  // 0x7FF bits 0 to 10, 0x1FFFF bits 0 to 16, 0x1FFF bits 0 to 12 and 0xFF bits 0 to 7.
  EXPECT_EQ(e.permission, 0x7FFFF);
  EXPECT_EQ(e.insertPermission, 0x7FF);
  EXPECT_EQ(e.updatePermission, 0x1FFFF);
  EXPECT_EQ(e.deletePermission, 0x1FFF);
  EXPECT_EQ(e.eoPermission, 0xFF);
  EXPECT_TRUE(e.productCost);
  EXPECT_STREQ(e.password, "") << "never sent back";
  EXPECT_GT(ShopTill(server.port(), "AMY", "ABC").employee(), 0);

  // A change with the password box left empty keeps the password.
  list.grid.setRow(rowOf(list, "AMY"));
  responder().expectForm("TEmployeeForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TEmployeeForm&>(f);
    EXPECT_EQ(form.password.Text(), "");
    form.name_.setText("艾美二");
    form.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  EXPECT_EQ(list.grid.cell(3, rowOf(list, "AMY")), "艾美二");
  EXPECT_GT(ShopTill(server.port(), "AMY", "ABC").employee(), 0);
  // A refused login gives a negative employee number. The lower-case form failing shows that the
  // password box made the capitals while typing, and that the server compares the case exactly.
  EXPECT_LT(ShopTill(server.port(), "AMY", "abc").employee(), 0);
}

TEST_F(EmployeeList, AHiddenHeldOnlySwitchIsSavedBackAndOwnRightsTakeEffectAtOnce) {
  const std::int32_t tess = admin.addEmployee("TESS", "T1", 0x7FFFF, 0x7FF, 0x1FFFF, 0x1FFF);
  ASSERT_GT(tess, 0);
  {
    // The form does not show this switch here, so it is turned on through a raw update of the
    // whole record.
    Employee e = fetch(tess);
    e.toOnly = true;
    e.password = "";
    ASSERT_EQ(admin.request(UPDATE,
                            [&](WWWconnection& c) {
                              putString(c, "Employee");
                              putValue(c, tess);
                              writeRecord(e, c);
                            }),
              STATUS_DONE);
  }
  TEmployeeListForm list(nullptr);
  open(list);
  list.grid.setRow(rowOf(list, "TESS"));
  responder().expectForm("TEmployeeForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TEmployeeForm&>(f);
    // The form saves the whole record, so the invisible box must still be loaded with the stored
    // value; left unfilled, it would turn the switch off on the next save.
    EXPECT_FALSE(form.toOnly.Visible);
    EXPECT_TRUE(form.toOnly.Checked());
    form.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  EXPECT_TRUE(fetch(tess).toOnly);

  // One's own record without "店鋪設定" (update bit 10).
  currentEmployee.record.updatePermission = 0x1FFFF;
  list.grid.setRow(rowOf(list, "ADMIN"));
  responder().expectForm("TEmployeeForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TEmployeeForm&>(f);
    // The click toggles bit 10 from set to clear, taking 0x400 out of the mask. The session's copy
    // was filled by hand above, since a cleared one would pass the check for bit 10 without any
    // update.
    form.updatePermission.clickCheck(10);
    form.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  EXPECT_FALSE(hasRight(currentEmployee->updatePermission, 10));
  // The neighbouring bit shows that the session took over the new mask rather than losing all its
  // rights.
  EXPECT_TRUE(hasRight(currentEmployee->updatePermission, 9));
}

TEST_F(EmployeeList, ThePickerTakesALoneMatchOnlyWhileOpenAndABranchBindsTheSearch) {
  const std::int32_t b1 = admin.addBranch("B1", "東店");
  const std::int32_t b2 = admin.addBranch("B2", "西店");
  ASSERT_GT(admin.addEmployee("E1", "P", 0, 0, 0, 0, b1), 0);
  ASSERT_GT(admin.addEmployee("E2", "P", 0, 0, 0, 0, b2), 0);
  ASSERT_GT(admin.addEmployee("O'NE", "P", 0, 0, 0, 0, b2), 0);
  // These oids pair by position with the branch names given to the lists below, so both must keep
  // the same order.
  branchOids = {b1, b2};

  TEmployeeListForm picker(nullptr);
  picker.connection = &admin.connection();
  picker.branchNames = {"東店", "西店"};
  picker.actionPanel.Visible = false;
  picker.id.setText("E1");
  responder().expectForm("TEmployeeListForm").answer([](ui::TForm& f) {
    auto& l = dynamic_cast<TEmployeeListForm&>(f);
    EXPECT_EQ(l.dataRowCount(), 1) << "a first list of one still opens";
    l.id.setText("O'NE");
    // The handler sets no ModalResult itself: the mrOk expected from ShowModal comes from this
    // search finding exactly one employee.
    l.id.pressKey(ui::vk::Return);
  });
  ASSERT_EQ(picker.ShowModal(), ui::mrOk);
  EXPECT_EQ(picker.grid.cell(1, picker.grid.Row()), "O'NE");
  EXPECT_EQ(picker.filterText(), "id='O''NE'");

  // Bound to the west branch: its employees only, the choice locked, a
  // typed id searched within it.
  currentEmployee.record.branch = dbReference<Branch>(static_cast<oid_t>(b2));
  TEmployeeListForm bound(nullptr);
  bound.branchNames = {"東店", "西店"};
  open(bound);
  // Entry 0 stands ahead of the branches, so the second branch is at index 2. The two rows are E2
  // and O'NE; E1 and the administrator are outside that branch.
  EXPECT_EQ(bound.branch.ItemIndex(), 2);
  EXPECT_FALSE(bound.branch.Enabled);
  EXPECT_EQ(bound.dataRowCount(), 2);
  bound.id.setText("E1");
  bound.id.pressKey(ui::vk::Return);
  // E1 exists, but in the other branch, and the two conditions are joined with "and".
  EXPECT_EQ(bound.dataRowCount(), 0);
  EXPECT_EQ(bound.filterText(), "branch=" + std::to_string(b2) + " and id='E1'");
}

TEST_F(EmployeeList, ACopyNeedsAPasswordAndAnUnchangedIdIsRefused) {
  ASSERT_GT(admin.addEmployee("ZED", "Z1", 0x3, 0, 0, 0), 0);
  TEmployeeListForm list(nullptr);
  open(list);
  // The password box of a copy starts empty because the server does not send passwords out, so the
  // copy cannot inherit one.
  list.grid.setRow(rowOf(list, "ZED"));
  int shown = 0;
  responder().expectForm("TEmployeeForm").answer([&shown](ui::TForm& f) {
    auto& form = dynamic_cast<TEmployeeForm&>(f);
    ++shown;
    EXPECT_EQ(form.id.Text(), "ZED");
    EXPECT_EQ(form.password.Text(), "");
    form.pressKey(ui::vk::F2);
    EXPECT_EQ(form.ModalResult, ui::mrNone);
    form.password.type("NEW");
    form.pressKey(ui::vk::F2);
  });
  // The boxes come in this order: the first while the dialog is still open without a password, the
  // second after it has closed and the server has refused the id. The copy then opens a second
  // dialog with the entries kept, answered by the next handler.
  expectBox("請輸入密碼");
  expectBox("編號已存在.");
  responder().expectForm("TEmployeeForm").answer([&shown](ui::TForm& f) {
    auto& form = dynamic_cast<TEmployeeForm&>(f);
    ++shown;
    EXPECT_EQ(form.password.Text(), "NEW") << "kept after the refusal";
    // The copied mask 0x3 has bits 0 and 1 set, so box 1 is checked and box 2 is not.
    EXPECT_TRUE(form.permission.Checked(1));
    EXPECT_FALSE(form.permission.Checked(2));
    form.id.setText("ZED2");
    form.pressKey(ui::vk::F2);
  });
  list.copyButton.click();
  EXPECT_EQ(shown, 2);
  EXPECT_GT(rowOf(list, "ZED2"), 0);
  EXPECT_GT(ShopTill(server.port(), "ZED2", "NEW").employee(), 0);
}

}  // namespace
