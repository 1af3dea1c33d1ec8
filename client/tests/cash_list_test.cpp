// The cash book against a real ZorvantaServer process on a loopback port:
// the list and its entry form headless, driven by keys, dialogs answered
// through the responder; balances and entries read back with a raw
// administrator's link. The terminal's clock is fixed on 10 March 2026,
// 12:00 (Taiwan time).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/records/cash_list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "common/db_date_time.h"
#include "platform/clock.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// Drives the cash book list and its entry form headless against a real server, and follows how
// entries move the cash of their branches. The terminal's clock is fixed while the server keeps
// the real one, so entries dated by the terminal fall on a known day and entries dated by the
// server do not. Set-up fills two parallel lists, the branch oids and the names offered for
// choice, and the latter has an extra first entry for all branches. Tests add entries through the
// administrator's link, open the list, queue the expected dialogs and then press the key that
// raises them.
class CashList : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    ASSERT_TRUE(client_test::enterTillFolder(dir.path() + "/client", dir.path() + "/config"));
    platform::clock::setFixed(dbDateTime::fromDate(2026, 3, 10, 12).stamp);
    // The forms take the current employee from these globals, not from the connection. They
    // outlive a test, so TearDown clears them.
    currentEmployeeOid = admin.employee();
    currentEmployeeName = "ADMIN";
    for (const auto& [name, cash] : std::vector<std::pair<const char*, double>>{{"旺角", 1000}, {"銅鑼灣", 234.5}, {"荃灣", 0}}) {
      Branch b;
      b.id = "";
      b.name = name;
      b.cash = cash;
      const std::int32_t oid = admin.insert("Branch", b);
      ASSERT_GT(oid, 0) << name;
      oids.push_back(oid);
      // The names follow 所有, so a branch at position n in oids stands at n + 1 in the list's box.
      choice.names.push_back(name);
    }
  }
  void TearDown() override {
    currentEmployeeOid = 0;
    currentEmployeeName.clear();
    HeadlessTest::TearDown();
  }
  // An entry stored by the administrator (who may date it).
  std::int32_t addEntry(std::int32_t branch, const dbDateTime& when, const std::string& text, float amount) {
    Cash c;
    c.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    c.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
    c.transDate = when;
    c.description = text.c_str();
    c.amount = amount;
    return admin.insert("Cash", c);
  }
  // The branch's cash as the server holds it now, independent of the captions in the list.
  double cashOf(std::int32_t branch) { return list_test::storedRecord<Branch>(admin, "Branch", branch).cash; }
  // The branches are handed over before Show so that the first load already runs with the right
  // choice, including a locked one.
  void open(TCashListForm& list, WWWconnection& con) {
    list.connection = &con;
    list.setBranches(choice, oids);
    list.Show();
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  void expectForm(std::function<void(TCashForm&)> driver) {
    list_test::expectRecordForm<TCashForm>(responder(), "TCashForm", std::move(driver));
  }
  // Collects one column from top to bottom without the header row; the row order is whatever the
  // list displays.
  std::vector<std::string> column(const TCashListForm& list, int col) {
    std::vector<std::string> cells;
    for (int r = 1; r < list.grid.RowCount(); ++r) cells.push_back(list.grid.cell(col, r));
    return cells;
  }
  static dbDateTime at(int day, int hour, int minute = 0) { return dbDateTime::fromDate(2026, 3, day, hour, minute); }

  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  std::vector<std::int32_t> oids;
  // Index 0 means all branches, not locked. A test that needs a bound employee changes this before
  // it opens the list.
  BranchChoice choice{{"所有"}, 0, false};
};

TEST_F(CashList, OpensOnTodayForTheBoundBranchOrForAll) {
  // The four entries sit on both sides of the day's limits: 23:59 the day before and 00:00 the day
  // after must stay out, 00:00 and 23:59 of the day itself must be in.
  ASSERT_GT(addEntry(oids[0], at(9, 23, 59), "昨天", 10), 0);
  ASSERT_GT(addEntry(oids[0], at(10, 0), "今天開始", 20), 0);
  ASSERT_GT(addEntry(oids[1], at(10, 23, 59), "今天完結", 30), 0);
  ASSERT_GT(addEntry(oids[1], at(11, 0), "明天", 40), 0);
  {
    TCashListForm list(nullptr);
    open(list, admin.connection());
    EXPECT_EQ(fromTDateTime(list.fromDate.DateTime()), at(10, 0));
    // The range ends at the last second of the day, which is why the entry at 23:59 is still
    // found.
    EXPECT_EQ(fromTDateTime(list.toDate.DateTime()).stamp, dbDateTime::fromDate(2026, 3, 10, 23, 59, 59).stamp);
    EXPECT_TRUE(list.branch.Enabled);
    EXPECT_EQ(list.branch.ItemIndex(), 0);
    EXPECT_EQ(list.totalRecord.Caption, "總數: 2");
    const std::vector<std::string> texts = column(list, 3);
    // Compared as a set, so the test does not depend on the order of the rows.
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()), (std::set<std::string>{"今天開始", "今天完結"}));
    EXPECT_EQ(list.grid.cell(1, 1), "2026/03/10") << "the stamp shown as its date";
    // Every entry moved its branch's cash: 1,234.50 + 100 on hand.
    EXPECT_EQ(list.totalOut.Caption, "50.00");
    // The balance counts all four entries, also those outside the day: 1234.50 + 10 + 20 + 30 +
    // 40. The listed ones make 20 + 30 = 50, and 1334.50 - 50 gives the 1284.50 below.
    EXPECT_EQ(list.balance.Caption, "1,334.50");
    EXPECT_EQ(list.totalIn.Caption, "1,284.50");
    EXPECT_FALSE(list.updateButton.Visible);
  }
  // An employee bound to 銅鑼灣: the box is locked on it and only that
  // branch's balance shows; its rows alone are listed.
  choice.index = 2;
  choice.locked = true;
  TCashListForm list(nullptr);
  open(list, admin.connection());
  EXPECT_FALSE(list.branch.Enabled);
  // Index 2 in the box is the second branch, because entry 0 stands for all.
  EXPECT_EQ(list.chosenBranch(), oids[1]);
  EXPECT_EQ(list.filterText(), "and branch=" + std::to_string(oids[1]));
  EXPECT_EQ(column(list, 3), std::vector<std::string>{"今天完結"});
  // 234.50 plus both entries of this branch, 30 and 40, although tomorrow's 40 is not listed.
  EXPECT_EQ(list.balance.Caption, "304.50");
  EXPECT_EQ(list.totalOut.Caption, "30.00");

  // Another branch's row cannot be deleted by that employee.
  list.branch.setItemIndex(0);
  // The lock stops the user, not a change from code. The search reloads with all branches, which
  // puts a row of 旺角 within reach of the bound employee.
  list.searchButtonClick(&list);
  ASSERT_EQ(list.dataRowCount(), 2);
  for (int r = 1; r <= 2; ++r) {
    if (list.grid.cell(2, r) == "旺角") list.grid.setRow(r);
  }
  // The refusal is the one box queued: no question whether to delete comes before it.
  expectBox("沒有權限刪除.");
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.dataRowCount(), 2);
}

TEST_F(CashList, ANewEntryProposesTheWholeBalanceOutAndMovesTheBranchCash) {
  TCashListForm list(nullptr);
  open(list, admin.connection());
  ASSERT_EQ(list.balance.Caption, "1,234.50");
  int shown = 0;
  expectForm([&](TCashForm& f) {
    ++shown;
    // The cash of the entry's branch (the first, 1,000), never every
    // branch's together, which would leave the first below zero.
    EXPECT_EQ(f.amount.Text(), "-1000.00");
    // The entry form's box has no 所有, so here an index matches the position in oids directly.
    EXPECT_EQ(f.branch.Items, (std::vector<std::string>{"旺角", "銅鑼灣", "荃灣"}));
    EXPECT_EQ(f.branch.ItemIndex(), 0) << "the first branch under 所有";
    EXPECT_TRUE(f.branch.Enabled);
    EXPECT_TRUE(f.transDate.Enabled) << "the administrator may date it";
    EXPECT_EQ(f.employee.Text(), "ADMIN");
    EXPECT_EQ(f.description.Text(), "收取現金");
    // Zero, a thousands separator, letters and an empty text all get the same message and leave
    // the form open. The box is queued anew in each round because an expectation answers one
    // dialog.
    for (const char* bad : {"0", "1,000", "abc", ""}) {
      f.amount.setText(bad);
      expectBox("金額錯誤.");
      f.pressKey(ui::vk::F2);
      EXPECT_EQ(f.ModalResult, ui::mrNone) << bad;
    }
    f.amount.setText("-500");
    f.pressKey(ui::vk::F2);
    EXPECT_EQ(f.ModalResult, ui::mrOk);
  });
  list.pressKey(ui::vk::F2);
  EXPECT_EQ(shown, 1);
  EXPECT_DOUBLE_EQ(cashOf(oids[0]), 500);
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.grid.cell(6, 1), "-500.00");
  // 1234.50 - 500; the caption covers all branches, while the stored 500 above is the first branch
  // alone.
  EXPECT_EQ(list.balance.Caption, "734.50");

  // Changed to another branch: the amount leaves the first and reaches it.
  list.grid.setRow(1);
  expectForm([](TCashForm& f) {
    EXPECT_EQ(f.amount.Text(), "-500.00");
    EXPECT_EQ(f.branch.ItemIndex(), 0);
    EXPECT_EQ(f.employee.Text(), "Adminstrator") << "the stored employee's name";
    f.branch.setItemIndex(1);
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  // The change takes the old amount back from the first branch, 500 + 500 = 1000, and applies it
  // to the second, 234.50 - 500 = -265.50. A branch may thus go below zero.
  EXPECT_DOUBLE_EQ(cashOf(oids[0]), 1000);
  EXPECT_DOUBLE_EQ(cashOf(oids[1]), -265.5);

  list.grid.setRow(1);
  expectBox("刪除資料 '收取現金' 嗎?");
  list.pressKey(ui::vk::F4);
  // Deleting undoes the entry: -265.50 + 500 is the opening 234.50 again.
  EXPECT_DOUBLE_EQ(cashOf(oids[1]), 234.5);
  EXPECT_EQ(list.dataRowCount(), 0);
  EXPECT_EQ(list.balance.Caption, "1,234.50");
}

TEST_F(CashList, TheDescriptionSearchCountsForOneLoadAndPagesNeverOverlap) {
  // 80 entries "it's n" and 20 others, a minute apart (pages of 25).
  for (int i = 0; i < 100; ++i) {
    // Each fifth entry is one of the others, which gives 20 of 100. The apostrophe in the
    // remaining 80 is there to test the quoting of the search text.
    const std::string text = i % 5 == 4 ? "其他 " + std::to_string(i) : "it's " + std::to_string(i);
    // The last entry is 99 minutes after 08:00, at 09:39, so all of them fall within the day the
    // list opens on.
    ASSERT_GT(addEntry(oids[i % 3], at(10, 8, 0).plus(dbDateTime::fromTime(i * 60)), text, 1), 0);
  }
  TCashListForm list(nullptr);
  open(list, admin.connection());
  std::set<std::string> seen;
  auto collect = [&] {
    // Inserting an id that is already in the set reports false, so a row repeated on a later page
    // fails here with its id.
    for (const std::string& id : column(list, 0)) EXPECT_TRUE(seen.insert(id).second) << "shown twice: " << id;
  };
  collect();
  list.pressKey(ui::vk::Next);
  collect();
  list.pressKey(ui::vk::Next);
  collect();
  EXPECT_EQ(list.pageOffset, 50);

  list.description.setText("it's");
  // The apostrophe is doubled, as SQL requires within a quoted string; a single one would end the
  // literal early.
  EXPECT_NE(list.filterText().find("description like '%it''s%'"), std::string::npos) << list.filterText();
  list.description.SetFocus();
  list.description.type("\r");
  // Of the 80 matches, rows 51 to 75 are displayed, hence a full page of 25. The field is emptied
  // by the load, so the text does not carry over to the next one.
  EXPECT_EQ(list.pageOffset, 50) << "Enter keeps the page";
  EXPECT_EQ(list.totalRecord.Caption, "總數: 80");
  EXPECT_EQ(list.description.Text(), "");
  ASSERT_EQ(list.dataRowCount(), 25);
  for (const std::string& text : column(list, 3)) EXPECT_EQ(text.rfind("it's", 0), 0u) << text;

  // The filtered page was not collected, since its ids may have been seen before. This last page,
  // rows 76 to 100, completes the 100 different ids.
  list.pressKey(ui::vk::Next);
  EXPECT_EQ(list.pageOffset, 75);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 100") << "the next page runs without the text";
  collect();
  EXPECT_EQ(seen.size(), 100u);

  // Adding and deleting on the second page stay there.
  list.searchButtonClick(&list);
  list.pressKey(ui::vk::Next);
  ASSERT_EQ(list.pageOffset, 25);
  expectForm([](TCashForm& f) {
    f.amount.setText("10");
    f.pressKey(ui::vk::F2);
  });
  // The new entry is dated on the fixed day and so raises the total to 101, while the offset must
  // stay at 25.
  list.pressKey(ui::vk::F2);
  EXPECT_EQ(list.pageOffset, 25);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 101");
  list.grid.setRow(3);
  // Read before the deletion, because the question quotes the description and the row will hold
  // another entry afterwards.
  const std::string text = list.grid.cell(3, 3);
  expectBox("刪除資料 '" + text + "' 嗎?");
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.pageOffset, 25);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 100");
  // Offset 25 with 25 rows to a page reads as 26 to 50.
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 26-50");
}

TEST_F(CashList, WithoutTheChangeRightTheServerDatesANewEntryNow) {
  // Cash in (insert bit 3) and delete (bit 4), but no change right.
  ASSERT_GT(admin.addEmployee("CLERK", "1234", 0x7fffffff, 1 << 3, 0, 1 << 4), 0);
  ShopTill clerk{server.port(), "CLERK", "1234"};
  ASSERT_GT(clerk.employee(), 0);
  // The globals are switched to the clerk along with the connection, otherwise the form would name
  // the administrator.
  currentEmployeeOid = clerk.employee();
  currentEmployeeName = "CLERK";
  ASSERT_GT(addEntry(oids[0], at(10, 9), "開檔", 100), 0);
  TCashListForm list(nullptr);
  // Disabled before the list is shown; the entry form opened from it then keeps its date field
  // locked.
  list.updateAction.setEnabled(false);
  open(list, clerk.connection());
  expectForm([](TCashForm& f) {
    EXPECT_FALSE(f.transDate.Enabled);
    EXPECT_EQ(f.employee.Text(), "CLERK");
    // Code can set the locked field, so this puts in a date that the server has to replace with
    // its own.
    f.transDate.setDateTime(ui::EncodeDate(2026, 3, 1));
    f.amount.setText("25");
    f.pressKey(ui::vk::F2);
  });
  // Real time is taken just before and after the key, as the fixed clock applies to this process
  // and not to the server.
  const std::int64_t before = std::time(nullptr);
  list.pressKey(ui::vk::F2);
  const std::int64_t after = std::time(nullptr);
  // Stored now (the real clock of the server), not on the day sent.
  ASSERT_EQ(admin.request(LISTRECORD,
                          [](WWWconnection& c) {
                            putString(c, "Cash");
                            putValue<std::int32_t>(c, 0);
                            putValue<std::int32_t>(c, 0);
                            putValue<std::int32_t>(c, INT32_MAX);
                            // Narrows the reply to the new entry: the other one is described as
                            // 開檔. The expected result of 1 is the number of rows found.
                            putString(c, "and description like '%收取現金%'");
                            putValue<std::int32_t>(c, 0);
                          }),
            1);
  WWWconnection& con = admin.connection();
  // The fields come in a fixed order and can't be skipped without reading them; the unused strings
  // are read off to reach the stamp and then the employee's name.
  getString(con);
  const std::int32_t stamp = getValue<std::int32_t>(con);
  // A second of slack on either side allows for rounding between the two processes.
  EXPECT_GE(stamp, before - 1);
  EXPECT_LE(stamp, after + 1);
  getString(con);
  getString(con);
  EXPECT_STREQ(getString(con), "CLERK");
  // Neither F3 nor a double click opens a change without the right.
  ASSERT_EQ(list.dataRowCount(), 1);
  // The single row is 開檔. The list still covers 10 March 2026, and the new entry was stamped with
  // the real time, outside that day.
  list.grid.setRow(1);
  // No form is queued for these two, so a change form that opened would meet no expected answer.
  list.gridDblClick(&list);
  list.pressKey(ui::vk::F3);
}

}  // namespace
