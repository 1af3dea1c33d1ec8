// The expense journals against a real ZorvantaServer process on a loopback
// port: the lists and their record forms headless, driven by keys, the
// main window's entry run on a list never shown, dialogs answered through
// the responder; what was stored is read back with a raw administrator's
// link. The terminal's clock is fixed on 15 March 2026, 12:00 (Taiwan time).
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "client/records/cash_list_form.h"
#include "client/records/expense_list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "common/db_date_time.h"
#include "platform/clock.h"
#include "schema/advanced_category.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/expense_category.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// One stored expense as the server lists it.
struct Listed {
  // In seconds on the same scale as dbDateTime and std::time, so tests compare it with both. The
  // other fields are text as the server sends it, with amounts such as "45.00".
  std::int32_t stamp = 0;
  std::string branch, category, description, employee, amount;
};

// Holds two branches with known till amounts and three expense categories, of which only the first
// carries the cash flag, so a change in a till can be traced to one entry. Both vectors of oids
// follow the order of insertion: oids[0] is 旺角 with 1000, oids[1] is 銅鑼灣 with 500. The lists put
// "所有" at index 0 of their boxes while the record forms do not, so the same branch or category
// sits one index higher in a list than in a form.
class Expenses : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    ASSERT_TRUE(client_test::enterTillFolder(dir.path() + "/client", dir.path() + "/config"));
    // The lists take their default date range from this clock, so it must be fixed before a test
    // constructs one.
    platform::clock::setFixed(dbDateTime::fromDate(2026, 3, 15, 12).stamp);
    currentEmployeeOid = admin.employee();
    currentEmployeeName = "ADMIN";
    for (const auto& [name, cash] : std::vector<std::pair<const char*, double>>{{"旺角", 1000}, {"銅鑼灣", 500}}) {
      Branch b;
      b.id = "";
      b.name = name;
      b.cash = cash;
      oids.push_back(admin.insert("Branch", b));
      ASSERT_GT(oids.back(), 0);
      choice.names.push_back(name);
    }
    for (const auto& [name, cash] : std::vector<std::pair<const char*, bool>>{{"雜費", true}, {"月租", false}, {"it's 茶", false}}) {
      ExpenseCategory c;
      c.name = name;
      c.cash = cash;
      categories.push_back(admin.insert("ExpenseCategory", c));
      ASSERT_GT(categories.back(), 0) << name;
    }
    // The main window's branch list, as the session read it.
    branchOids = oids;
    clerk = admin.addEmployee("CLERK", "1234", 0, 1 << 2, 0, 0);
    ASSERT_GT(clerk, 0);
    // Fills the main window's enterExpense hook, which TearDown empties again because the hook
    // table outlives the fixture.
    registerExpenseForms();
  }
  void TearDown() override {
    tillForms().enterExpense = {};
    branchOids.clear();
    currentEmployeeOid = 0;
    currentEmployeeName.clear();
    HeadlessTest::TearDown();
  }
  // Asks the server each time, so it shows the till as stored now and not a value kept by a list.
  double cashOf(std::int32_t branch) { return list_test::storedRecord<Branch>(admin, "Branch", branch).cash; }
  // Every stored expense (any date), newest first.
  std::vector<Listed> listed() {
    std::vector<Listed> rows;
    // The range from 0 to INT32_MAX with an empty filter takes in every date. The reply's status
    // is the number of rows that follow.
    const std::int32_t n = admin.request(LISTRECORD, [](WWWconnection& c) {
      putString(c, "Expense");
      putValue<std::int32_t>(c, 0);
      putValue<std::int32_t>(c, INT32_MAX);
      putString(c, "");
      putValue<std::int32_t>(c, 0);
    });
    WWWconnection& con = admin.connection();
    // The reply is a plain sequence of values, so what is not needed must still be read: this
    // double before the rows, and the first string of each row. Skipping either would shift all
    // later fields.
    getValue<double>(con);
    for (std::int32_t i = 0; i < n; ++i) {
      Listed l;
      getString(con);
      l.stamp = getValue<std::int32_t>(con);
      l.branch = getString(con);
      l.category = getString(con);
      l.description = getString(con);
      l.employee = getString(con);
      l.amount = getString(con);
      rows.push_back(l);
    }
    return rows;
  }
  // Serves both kinds of list. The connection and the branches go in before Show, because showing
  // the list already loads it.
  template <class List>
  void open(List& list) {
    list.connection = &admin.connection();
    list.setBranches(choice, oids);
    list.Show();
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  template <class Form>
  void expectForm(const char* name, std::function<void(Form&)> driver) {
    list_test::expectRecordForm<Form>(responder(), name, std::move(driver));
  }
  // The entry names the clerk although the connection belongs to the administrator, so a row
  // stored under "CLERK" proves that the employee comes from the entry and not from the login.
  ExpenseEntry entry(bool canUpdate) {
    ExpenseEntry e;
    e.connection = &admin.connection();
    e.employee = clerk;
    e.employeeName = "CLERK";
    e.branches = choice;
    e.canUpdate = canUpdate;
    return e;
  }

  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  std::vector<std::int32_t> oids, categories;
  std::int32_t clerk = 0;
  // Starts with the "所有" entry alone, and SetUp appends the branch names behind it. Each test gets
  // a new fixture, so a test may change the index without affecting the next.
  BranchChoice choice{{"所有"}, 0, false};
};

TEST_F(Expenses, BothListsRunFromTheFirstOfTheMonthToTheEndOfToday) {
  TExpenseListForm expenses(nullptr);
  TAExpenseListForm advanced(nullptr);
  for (TDatedListForm* list : {static_cast<TDatedListForm*>(&expenses), static_cast<TDatedListForm*>(&advanced)}) {
    EXPECT_EQ(fromTDateTime(list->fromDate.DateTime()).stamp, dbDateTime::fromDate(2026, 3, 1).stamp);
    // The range ends at the last second of the day, so an entry made later today still falls
    // inside it.
    EXPECT_EQ(fromTDateTime(list->toDate.DateTime()).stamp, dbDateTime::fromDate(2026, 3, 15, 23, 59, 59).stamp);
  }
}

TEST_F(Expenses, TheMainWindowEntryRecordsTheCheckedEmployeeAndDatesByTheChangeRight) {
  ASSERT_TRUE(tillForms().enterExpense);
  expectForm<TExpenseForm>("TExpenseForm", [this](TExpenseForm& f) {
    EXPECT_FALSE(f.transDate.Enabled) << "no change right: no date";
    EXPECT_EQ(f.employee.Text(), "CLERK");
    EXPECT_EQ(f.category.Items, (std::vector<std::string>{"雜費", "月租", "it's 茶"}));
    EXPECT_EQ(f.branch.ItemIndex(), 0);
    f.category.setItemIndex(1);
    f.amount.setText("120");
    // Queued just before the save that raises it; the driver runs while the dialog is open, so
    // boxes can be added to the queue from here.
    expectBox("120支出己成功加入.");
    f.pressKey(ui::vk::F2);
  });
  ExpenseEntry first = entry(false);
  // The server is a separate process and does not see the fixed clock. Its stamp is therefore
  // compared with the real time around the call, with one second of slack at each end.
  const std::int64_t before = std::time(nullptr);
  tillForms().enterExpense(nullptr, first);
  const std::int64_t after = std::time(nullptr);
  std::vector<Listed> rows = listed();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_GE(rows[0].stamp, before - 1) << "stored when it arrived";
  EXPECT_LE(rows[0].stamp, after + 1);
  EXPECT_EQ(rows[0].employee, "CLERK");
  EXPECT_EQ(rows[0].category, "月租");
  EXPECT_EQ(rows[0].branch, "旺角");

  expectForm<TExpenseForm>("TExpenseForm", [this](TExpenseForm& f) {
    EXPECT_TRUE(f.transDate.Enabled);
    f.transDate.setDateTime(ui::EncodeDate(2026, 3, 10) + ui::EncodeTime(9, 30, 0));
    f.category.setItemIndex(1);
    f.amount.setText("120");
    expectBox("120支出己成功加入.");
    f.pressKey(ui::vk::F2);
  });
  ExpenseEntry second = entry(true);
  tillForms().enterExpense(nullptr, second);
  rows = listed();
  ASSERT_EQ(rows.size(), 2u);
  // Rows come newest first, so the entry dated 10 March stands behind the first one, which carries
  // its arrival time.
  EXPECT_EQ(rows[1].stamp, dbDateTime::fromDate(2026, 3, 10, 9, 30).stamp) << "the chosen date kept";
}

TEST_F(Expenses, ACashCategoryMovesTheTillAndANewRowCountsInTheTotalsWhenItsDateIsListed) {
  TExpenseListForm list(nullptr);
  open(list);
  EXPECT_EQ(list.category.Items, (std::vector<std::string>{"所有", "雜費", "月租", "it's 茶"}));
  auto add = [&](int category, const char* amount, ui::TDateTime date) {
    expectForm<TExpenseForm>("TExpenseForm", [=](TExpenseForm& f) {
      EXPECT_TRUE(f.transDate.Enabled);
      f.category.setItemIndex(category);
      f.transDate.setDateTime(date);
      f.amount.setText(amount);
      f.pressKey(ui::vk::F2);
    });
    list.pressKey(ui::vk::F2);
  };
  // Form index 0 is 雜費, the category with the cash flag, so the till goes from 1000 to 920. The
  // 14th lies within the listed range of 1 to 15 March, so the amount also counts in the totals.
  add(0, "80", ui::EncodeDate(2026, 3, 14));
  EXPECT_DOUBLE_EQ(cashOf(oids[0]), 920);
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.grid.rowTexts(1)[3], "雜費");
  EXPECT_EQ(list.grid.cell(6, 1), "80.00");
  // The entry counts beside the rows at once, and the next load agrees.
  EXPECT_EQ(list.totalLabel.Caption, "總額: 80.00");
  EXPECT_EQ(list.totalRecord.Caption, "總數: 1");
  list.searchButtonClick(&list);
  EXPECT_EQ(list.totalLabel.Caption, "總額: 80.00");
  EXPECT_EQ(list.totalRecord.Caption, "總數: 1");

  // The cash book of 旺角 shows the till lowered by 80.
  {
    TCashListForm cash(nullptr);
    cash.connection = &admin.connection();
    BranchChoice own = choice;
    // Index 1 selects 旺角, as index 0 is "所有".
    own.index = 1;
    cash.setBranches(own, oids);
    cash.Show();
    EXPECT_EQ(cash.balance.Caption, "920.00");
  }

  // Dated last month: on top all the same, out of the totals, gone at the
  // next load.
  add(1, "50", ui::EncodeDate(2026, 2, 10));
  // 10 February is before the range that starts on 1 March. The row is still shown right after the
  // save, so there are two rows, while the total stays at the 80.00 of the March entry until the
  // reload drops the extra row.
  ASSERT_EQ(list.dataRowCount(), 2);
  EXPECT_EQ(list.grid.cell(1, 1), "2026/02/10");
  EXPECT_EQ(list.totalLabel.Caption, "總額: 80.00");
  EXPECT_DOUBLE_EQ(cashOf(oids[0]), 920) << "no cash flag: the till stays";
  list.searchButtonClick(&list);
  EXPECT_EQ(list.dataRowCount(), 1);

  // Deleting asks by the category and gives the cash back.
  list.grid.setRow(1);
  // The default answer is OK, so the expense is deleted and its 80 goes back into the till: 920 +
  // 80 = 1000.
  expectBox("刪除資料 '雜費' 嗎?");
  list.pressKey(ui::vk::F4);
  EXPECT_DOUBLE_EQ(cashOf(oids[0]), 1000);
}

TEST_F(Expenses, ACategoryWithAQuoteFiltersByNameAndBadAmountsAreRefused) {
  Expense e;
  e.branch = dbReference<Branch>(static_cast<oid_t>(oids[1]));
  e.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
  e.transDate = dbDateTime::fromDate(2026, 3, 12, 10);
  e.description = "下午茶";
  e.amount = 30;
  // Stores three expenses that differ only in category, so a filter by category must leave exactly
  // one row and a total of 30.00 out of 90.
  for (std::int32_t c : categories) {
    e.category = dbReference<ExpenseCategory>(static_cast<oid_t>(c));
    ASSERT_GT(admin.insert("Expense", e), 0);
  }
  TExpenseListForm list(nullptr);
  open(list);
  EXPECT_EQ(list.dataRowCount(), 3);
  ASSERT_TRUE(list.category.select(3));
  // This list filters by the category's name, so the quote in it has to be doubled to stay inside
  // the SQL text. Choosing the entry reloads the list without a further search.
  EXPECT_NE(list.filterText().find("category.name='it''s 茶'"), std::string::npos) << list.filterText();
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.grid.cell(3, 1), "it's 茶");
  EXPECT_EQ(list.totalLabel.Caption, "總額: 30.00");

  expectForm<TExpenseForm>("TExpenseForm", [this](TExpenseForm& f) {
    f.category.setItemIndex(0);
    // Zero, a negative amount and a thousands separator are each refused with the same box.
    // ModalResult stays mrNone, so one dialog takes all three attempts and Escape then leaves it
    // without saving.
    for (const char* bad : {"0", "-5", "1,000"}) {
      f.amount.setText(bad);
      expectBox("金額錯誤.");
      f.pressKey(ui::vk::F2);
      EXPECT_EQ(f.ModalResult, ui::mrNone) << bad;
    }
    f.pressKey(ui::vk::Escape);
  });
  list.pressKey(ui::vk::F2);

  // A change rewrites the row in place under the employee who changed it.
  list.grid.setRow(1);
  expectForm<TExpenseForm>("TExpenseForm", [](TExpenseForm& f) {
    EXPECT_FALSE(f.transDate.Enabled) << "an expense's date is not changed";
    // The form's index is 2 where the list's filter used 3, as the form has no "所有" entry.
    EXPECT_EQ(f.category.ItemIndex(), 2);
    EXPECT_EQ(f.amount.Text(), "30.00");
    f.amount.setText("45");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  EXPECT_EQ(list.grid.cell(6, 1), "45.00");
  EXPECT_EQ(list.grid.cell(5, 1), "ADMIN");
  // The other two expenses must still be 30.00, which shows that the update reached only the
  // selected record.
  for (const Listed& l : listed()) EXPECT_EQ(l.amount, l.category == "it's 茶" ? "45.00" : "30.00") << l.category;
}

TEST_F(Expenses, AdvancedExpensesKeepTheirOwnBookAndNeverTouchTheCash) {
  {
    // No categories yet: nothing to choose, the save asks for one.
    TAExpenseListForm list(nullptr);
    open(list);
    expectForm<TAExpenseForm>("TAExpenseForm", [this](TAExpenseForm& f) {
      EXPECT_TRUE(f.category.Items.empty());
      f.amount.setText("10");
      expectBox("請選擇類別.");
      f.pressKey(ui::vk::F2);
      EXPECT_EQ(f.ModalResult, ui::mrNone);
      f.pressKey(ui::vk::Escape);
    });
    list.pressKey(ui::vk::F2);
  }
  // Advanced categories are stored as their own class, apart from the ones SetUp created; that is
  // why the form above had nothing to offer.
  std::vector<std::int32_t> own;
  for (const char* name : {"顧問", "裝修"}) {
    AExpenseCategory c;
    c.name = name;
    own.push_back(admin.insert("AExpenseCategory", c));
    ASSERT_GT(own.back(), 0);
  }
  TAExpenseListForm list(nullptr);
  // Bound to 旺角 without a lock: the filter stays free.
  choice.index = 1;
  open(list);
  // Set on the list itself after it is shown: it fixes the branch of new records, while the filter
  // above them remains open to other branches.
  list.boundBranch = oids[0];
  EXPECT_TRUE(list.branch.Enabled);
  expectForm<TAExpenseForm>("TAExpenseForm", [](TAExpenseForm& f) {
    EXPECT_EQ(f.category.ItemIndex(), 0);
    EXPECT_EQ(f.branch.ItemIndex(), 0);
    EXPECT_FALSE(f.branch.Enabled) << "a new record starts on the bound branch";
    EXPECT_TRUE(f.transDate.Enabled);
    f.category.setItemIndex(1);
    f.description.setText("冷氣");
    // The advanced form accepts a thousands separator, which the ordinary expense form refuses.
    f.amount.setText("1,200");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F2);
  // The new record belongs to 旺角, whose till is still the 1000 it started with.
  EXPECT_DOUBLE_EQ(cashOf(oids[0]), 1000);
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.grid.rowTexts(1)[2], "裝修");
  EXPECT_EQ(list.grid.cell(5, 1), "1,200") << "a new row shows the short form";

  // Another branch's record: the filter switches to it and it is changed.
  AExpense a;
  a.category = dbReference<AExpenseCategory>(static_cast<oid_t>(own[0]));
  a.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
  a.branch = dbReference<Branch>(static_cast<oid_t>(oids[1]));
  a.transDate = dbDateTime::fromDate(2026, 3, 5, 10);
  a.description = "審計";
  a.amount = 300;
  ASSERT_GT(admin.insert("AExpense", a), 0);
  // List index 2 is 銅鑼灣 and category index 1 is 顧問, so only the record inserted above matches both
  // filters.
  ASSERT_TRUE(list.branch.select(2));
  ASSERT_TRUE(list.category.select(1));
  // Unlike the ordinary list, this one filters by the category's oid, so no quoting of names is
  // involved.
  EXPECT_NE(list.filterText().find("category=" + std::to_string(own[0])), std::string::npos) << list.filterText();
  ASSERT_EQ(list.dataRowCount(), 1);
  list.grid.setRow(1);
  expectForm<TAExpenseForm>("TAExpenseForm", [](TAExpenseForm& f) {
    // The record belongs to a branch other than the bound one, and the form still offers to save
    // it.
    EXPECT_TRUE(f.saveButton.Visible);
    EXPECT_EQ(f.amount.Text(), "300.00");
    EXPECT_EQ(f.branch.ItemIndex(), 1);
    f.amount.setText("1,200");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  EXPECT_EQ(list.grid.cell(5, 1), "1,200.00") << "a changed row shows the long form";
  EXPECT_DOUBLE_EQ(cashOf(oids[1]), 500);

  // The question names the description here, where the ordinary list names the category.
  expectBox("刪除資料 '審計' 嗎?");
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.dataRowCount(), 0);
}

}  // namespace
