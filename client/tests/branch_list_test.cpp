// The branch list and form against a real ZorvantaServer process on a
// loopback port: the forms headless, driven by keys, dialogs answered
// through the responder; what was stored is read back with a raw
// administrator's link.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/orders/core/link_exchange.h"
#include "client/records/branch_list_form.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "schema/branch.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// Runs the branch list and its record form headless against a freshly started server, then checks
// what was stored through a second route, the administrator's own link. Set-up inserts three
// branches and keeps their oids in insertion order, so the tests can compare grid rows, combo box
// choices and stored references with them. The expected forms and message boxes are queued on the
// responder before the key press that opens them, because the press runs the whole dialog before
// it returns. The list and the read-back helper share one connection, so each reply has to be read
// completely before the next request.
class BranchList : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    ASSERT_TRUE(client_test::enterTillFolder(dir.path() + "/client", dir.path() + "/config"));
    // The amounts add up to 1000.5 + 200 + 0 = 1200.5, which the total caption is checked against;
    // 旺角 has a half so that rounding shows.
    for (const auto& [name, cash] : std::vector<std::pair<const char*, double>>{{"旺角", 1000.5}, {"銅鑼灣", 200}, {"荃灣", 0}}) {
      Branch b;
      b.id = "";
      b.name = name;
      b.cash = cash;
      const std::int32_t oid = admin.insert("Branch", b);
      ASSERT_GT(oid, 0) << name;
      oids.push_back(oid);
    }
  }
  // Fetches one branch straight from the server by its oid, so a check does not rest on what the
  // grid displays. A refused request is reported but does not stop the test, and the fields
  // compared afterwards are then meaningless.
  Branch stored(std::int32_t oid) {
    Branch b;
    EXPECT_EQ(admin.request(SELECT,
                            [oid](WWWconnection& c) {
                              putString(c, "Branch");
                              putValue(c, oid);
                            }),
              STATUS_DONE);
    // The record follows the status on the same link and must be read off before anything else is
    // asked there.
    readRecord(b, admin.connection());
    return b;
  }
  // The connection has to be set first, since showing and loading both come after it and the load
  // needs a link.
  void open(TBranchListForm& list) {
    list.connection = &admin.connection();
    list.Show();
    list.loadBranches();
  }
  // Looks a branch up by the name in column 2, starting below the header row. Returns -1 when the
  // name is not listed, which the delete test uses as proof that the row is gone.
  int rowOf(const TBranchListForm& list, const std::string& name) {
    for (int r = 1; r < list.grid.RowCount(); ++r) {
      if (list.grid.cell(2, r) == name) return r;
    }
    return -1;
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  void expectForm(std::function<void(TBranchForm&)> driver) {
    list_test::expectRecordForm<TBranchForm>(responder(), "TBranchForm", std::move(driver));
  }

  // The server is declared before the link because the link's initialiser asks it for its port;
  // destruction runs the other way, so the link closes first.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  std::vector<std::int32_t> oids;
};

TEST_F(BranchList, ShowsEveryBranchsCashAndTheTotalWithTwoDecimals) {
  TBranchListForm list(nullptr);
  open(list);
  // The new shop's own branch (no cash) and the three above.
  ASSERT_EQ(list.dataRowCount(), 4);
  EXPECT_EQ(list.totalAmount.Caption, "總現金: 1,200.50");
  const int row = rowOf(list, "旺角");
  ASSERT_GT(row, 0);
  // Column 0 holds the oid as text, which other tests convert back to read the stored record.
  EXPECT_EQ(list.grid.cell(0, row), std::to_string(oids[0]));
  EXPECT_EQ(list.grid.cell(3, row), "1,000.50");
  EXPECT_FALSE(list.updateButton.Visible) << "changes run from F3 and a double click only";
}

TEST_F(BranchList, ANewBranchIsNumberedHasNoReturnsBranchAndADuplicateNameComesBack) {
  TBranchListForm list(nullptr);
  open(list);
  expectForm([](TBranchForm& f) {
    EXPECT_EQ(f.wBranch.Items, (std::vector<std::string>{"沒有", "OSTIX", "旺角", "銅鑼灣", "荃灣"}));
    EXPECT_EQ(f.srBranch.Items, std::vector<std::string>{"不能退貨"}) << "a new branch starts without one";
    EXPECT_EQ(f.poId.Text(), "10000");
    EXPECT_FALSE(f.cash.Enabled);
    f.name_.setText("沙田");
    // Entry 0 is 沒有 and entry 1 the shop's own branch, so index 3 is 銅鑼灣, stored below as oids[1].
    f.wBranch.setItemIndex(3);
    f.warehouse.setChecked(true);
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F2);
  ASSERT_EQ(list.dataRowCount(), 5);
  const int row = rowOf(list, "沙田");
  ASSERT_GT(row, 0);
  const Branch b = stored(std::atoi(list.grid.cell(0, row).c_str()));
  EXPECT_STREQ(b.name, "沙田");
  EXPECT_EQ(b.wBranch, oids[1]);
  EXPECT_EQ(b.srBranch, 0);
  EXPECT_TRUE(b.warehouse);
  EXPECT_EQ(b.soId, 10000);

  // A second branch of an existing name: refused, the form again as typed.
  int shown = 0;
  expectForm([&shown](TBranchForm& f) {
    ++shown;
    f.name_.setText("荃灣");
    f.pressKey(ui::vk::F2);
  });
  // The three answers are used in turn: the form with the duplicate name, the refusal, then the
  // form again with that name still typed. One F2 on the list therefore shows the form twice.
  expectBox("編號已存在.");
  expectForm([&shown](TBranchForm& f) {
    ++shown;
    EXPECT_EQ(f.name_.Text(), "荃灣");
    f.pressKey(ui::vk::Escape);
  });
  list.pressKey(ui::vk::F2);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(list.dataRowCount(), 5);
}

TEST_F(BranchList, ABadNumberOrAnEmptyNameIsNeverSent) {
  TBranchListForm list(nullptr);
  open(list);
  expectForm([this](TBranchForm& f) {
    f.name_.setText("沙田");
    // A trailing letter, a fraction and a number too large for 32 bits are each refused with the
    // text quoted in the message, and the focus goes to the faulty field.
    for (const char* bad : {"12a", "1.5", "99999999999"}) {
      f.soId.setText(bad);
      expectBox(std::string("'") + bad + "' 不是有效的整數.");
      f.pressKey(ui::vk::F2);
      EXPECT_EQ(f.ModalResult, ui::mrNone) << bad;
      EXPECT_TRUE(f.soId.Focused());
    }
    // The number must be valid again, otherwise its message would come up instead of the one for
    // the name. Three blanks count as an empty name.
    f.soId.setText("10000");
    f.name_.setText("   ");
    expectBox("請輸入名稱");
    f.pressKey(ui::vk::F2);
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    f.pressKey(ui::vk::Escape);
  });
  list.pressKey(ui::vk::F2);
  EXPECT_EQ(list.dataRowCount(), 4);
}

TEST_F(BranchList, AChangeMayNameTheBranchItselfAndNeverMovesItsCash) {
  TBranchListForm list(nullptr);
  // With no decimals 1000.5 is displayed as 1001. Saving the form must not write that rounded
  // figure back, hence the exact comparison with 1000.5 further down.
  list.decimals = 0;
  open(list);
  const int row = rowOf(list, "旺角");
  ASSERT_GT(row, 0);
  list.grid.setRow(row);
  expectForm([](TBranchForm& f) {
    EXPECT_EQ(f.srBranch.Items, (std::vector<std::string>{"不能退貨", "OSTIX", "旺角", "銅鑼灣", "荃灣"}));
    EXPECT_EQ(f.srBranch.ItemIndex(), 0);
    EXPECT_EQ(f.cash.Text(), "1001") << "shown rounded to the shop's decimals";
    f.name_.setText("旺角總店");
    // Both boxes have one fixed entry and then OSTIX, so index 2 is 旺角 in each: the branch refers
    // to itself twice.
    f.wBranch.setItemIndex(2);
    f.srBranch.setItemIndex(2);
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  const Branch b = stored(oids[0]);
  EXPECT_STREQ(b.name, "旺角總店");
  EXPECT_EQ(b.wBranch, oids[0]);
  EXPECT_EQ(b.srBranch, oids[0]);
  EXPECT_DOUBLE_EQ(b.cash, 1000.5) << "the stored balance stays exact";
  EXPECT_GT(rowOf(list, "旺角總店"), 0) << "the list shows what is stored";

  // Shown again, the branch's own choices come back.
  list.grid.setRow(rowOf(list, "旺角總店"));
  expectForm([](TBranchForm& f) {
    EXPECT_EQ(f.wBranch.ItemIndex(), 2);
    EXPECT_EQ(f.srBranch.ItemIndex(), 2);
    f.pressKey(ui::vk::Escape);
  });
  list.pressKey(ui::vk::F3);
}

TEST_F(BranchList, DeleteAsksByNameAndABranchInUseStays) {
  // A clerk of 銅鑼灣: the branch cannot go.
  ASSERT_GT(admin.addEmployee("CLERK", "1234", 1, 0, 0, 0, oids[1]), 0);
  TBranchListForm list(nullptr);
  open(list);
  list.grid.setRow(rowOf(list, "銅鑼灣"));
  expectBox("刪除資料 '銅鑼灣' 嗎?");
  // The question is answered with yes by the queued default, and only then does the server's
  // refusal appear.
  expectBox("無法刪除 '銅鑼灣'");
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.dataRowCount(), 4);

  list.grid.setRow(rowOf(list, "旺角"));
  expectBox("刪除資料 '旺角' 嗎?", ui::mrNo);
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.dataRowCount(), 4);
  expectBox("刪除資料 '旺角' 嗎?");
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.dataRowCount(), 3);
  EXPECT_EQ(rowOf(list, "旺角"), -1);
  // 1200.50 less the 1000.50 of the deleted branch.
  EXPECT_EQ(list.totalAmount.Caption, "總現金: 200.00");
}

}  // namespace
