// The code-table lists and their record forms against a real ZorvantaServer
// process on a loopback port: the forms headless, driven by keys and
// clicks, dialogs answered through the responder; what was stored is read
// back with a raw administrator's link.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/orders/core/link_exchange.h"
#include "common/amount_format.h"
#include "client/records/code_table_lists.h"
#include "client/session/session.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/expense_category.h"
#include "schema/payment_method.h"
#include "schema/search_word.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// Drives the code-table list windows and their record forms headless, then checks both the grid
// and what the server has stored. Each test gets its own server process, administrator login and
// till folder. The list under test and the checks share one link, so what a reply carries has to
// be taken before the next request. Answers to forms and boxes are queued on the responder first,
// because a key press or click runs the whole dialog chain before it returns. Grid cells are
// addressed as column, then row, with the headings in row 0.
class CodeTableLists : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    ASSERT_TRUE(client_test::enterTillFolder(dir.path() + "/client", dir.path() + "/config"));
  }
  WWWconnection& link() { return admin.connection(); }
  // Returns the server's number for the request: a count, an oid or a status, depending on the
  // command. The rest of the reply waits on link().
  std::int32_t ask(std::int32_t command, const std::function<void(WWWconnection&)>& build) {
    return admin.request(command, build);
  }
  // A table's rows as the server lists them: the two texts of each.
  std::vector<std::pair<std::string, std::string>> listed(const char* table, int remarkType = -1) {
    std::vector<std::pair<std::string, std::string>> out;
    // The answer is the row count. A negative answer skips the loop and gives an empty vector,
    // just like a table without rows.
    const std::int32_t n = ask(LISTRECORD, [&](WWWconnection& c) {
      putString(c, table);
      // The type goes as a single byte, and only when asked for: with the default -1 nothing
      // follows the table name.
      if (remarkType >= 0) putValue<std::int8_t>(c, static_cast<std::int8_t>(remarkType));
    });
    for (std::int32_t i = 0; i < n; ++i) {
      // This int32 is not compared, but it has to be read to reach the two texts behind it.
      getValue<std::int32_t>(link());
      // Read in a statement of its own: C++ does not fix the order of two reads inside one
      // argument list, so the texts could swap.
      std::string first = ::getString(link());
      out.emplace_back(first, ::getString(link()));
    }
    return out;
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  template <class Form>
  void expectRecordForm(const char* className, std::function<void(Form&)> driver) {
    list_test::expectRecordForm(responder(), className, driver);
  }
  template <class List>
  void open(List& list) {
    list.connection = &link();
    list.Show();
    list.loadList();
  }
  // The search starts below the headings and gives -1 when no cell equals the text.
  int rowOf(const ui::TStringGrid& grid, int col, const std::string& text) {
    for (int r = 1; r < grid.RowCount(); ++r) {
      if (grid.cell(col, r) == text) return r;
    }
    return -1;
  }

  // Members are built in this order and destroyed in reverse: admin needs the port of a started
  // server, and goes away before the server does.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
};

TEST_F(CodeTableLists, TheServerNumbersCategoriesAndARefusedNameComesBackAsTyped) {
  TExpenseCategoryListForm list(nullptr);
  open(list);
  ASSERT_EQ(list.grid.RowCount(), 1);
  for (const char* name : {"租金", "雜費"}) {
    expectRecordForm<TExpenseCategoryForm>("TExpenseCategoryForm", [name](TExpenseCategoryForm& f) {
      EXPECT_FALSE(f.id.Enabled) << "the server gives the code";
      f.name_.setText(name);
      f.cash.setChecked(true);
      f.pressKey(ui::vk::F2);
    });
    list.pressKey(ui::vk::F2);
  }
  EXPECT_EQ(listed("ExpenseCategory"), (std::vector<std::pair<std::string, std::string>>{{"101", "租金"}, {"102", "雜費"}}));
  ASSERT_EQ(list.grid.RowCount(), 3);
  EXPECT_EQ(list.grid.cell(1, 2), "102");

  // The same name again: refused, and the form comes back with the entries.
  int shown = 0;
  // Three answers are queued in the order they will be used: the form, the refusal box, and the
  // form again. One F2 on the list runs through all of them, so shown ends at 2.
  expectRecordForm<TExpenseCategoryForm>("TExpenseCategoryForm", [&shown](TExpenseCategoryForm& f) {
    ++shown;
    f.name_.setText("租金");
    f.pressKey(ui::vk::F2);
  });
  expectBox("編號已存在.");
  expectRecordForm<TExpenseCategoryForm>("TExpenseCategoryForm", [&shown](TExpenseCategoryForm& f) {
    ++shown;
    EXPECT_EQ(f.name_.Text(), "租金");
    EXPECT_TRUE(f.cash.Enabled);
    f.pressKey(ui::vk::Escape);
  });
  list.pressKey(ui::vk::F2);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(listed("ExpenseCategory").size(), 2u);

  // An empty name is never sent.
  expectRecordForm<TExpenseCategoryForm>("TExpenseCategoryForm", [this](TExpenseCategoryForm& f) {
    // Blanks alone count as empty. The box is queued inside the driver because it appears during
    // the form's own F2. ModalResult staying mrNone means the form is still open and needs the
    // Escape below.
    f.name_.setText("  ");
    expectBox("請輸入名稱");
    f.pressKey(ui::vk::F2);
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    EXPECT_TRUE(f.name_.Focused());
    f.pressKey(ui::vk::Escape);
  });
  list.pressKey(ui::vk::F2);
  EXPECT_EQ(listed("ExpenseCategory").size(), 2u);
}

TEST_F(CodeTableLists, ACustomerCategoryInUseStaysAndIsNamedByItsCode) {
  CustomerCategory vip;
  vip.name = "貴賓";
  const std::int32_t category = admin.insert("CustomerCategory", vip);
  ASSERT_GT(category, 0);
  Customer c;
  c.name = "陳大文";
  c.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
  ASSERT_GT(ask(INSERT,
                [&](WWWconnection& con) {
                  putString(con, "Customer");
                  writeRecord(c, con);
                  // No cards follow the record, so their count is 0.
                  putValue<std::int32_t>(con, 0);
                }),
            0);
  TCustomerCategoryListForm list(nullptr);
  open(list);
  ASSERT_EQ(list.grid.RowCount(), 2);
  // The question gets expectBox's default answer, OK, so the delete is really tried; the refusal
  // then quotes code 101 instead of the name.
  expectBox("刪除資料 '貴賓' 嗎?");
  expectBox("無法刪除 '101");
  list.pressKey(ui::vk::F4);
  ASSERT_EQ(list.grid.RowCount(), 2);
  EXPECT_EQ(list.grid.cell(2, 1), "貴賓");
}

TEST_F(CodeTableLists, PaymentMethodsCheckTheRateAndKeepTheirCashAndCardFlags) {
  TPaymentMethodListForm list(nullptr);
  open(list);
  expectRecordForm<TPaymentMethodForm>("TPaymentMethodForm", [this](TPaymentMethodForm& f) {
    EXPECT_FALSE(f.octopus.Visible);
    EXPECT_FALSE(f.octopusPanel.Visible);
    f.name_.setText("美元");
    f.cash.setChecked(true);
    // A rate of zero is stopped in the form, which stays open with the focus on the rate, so the
    // same driver can correct it.
    f.rate.setText("0.00");
    expectBox("匯率錯誤");
    f.pressKey(ui::vk::F2);
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    EXPECT_TRUE(f.rate.Focused());
    f.rate.setText("1");
    f.pressKey(ui::vk::F2);
  });
  // Read before F2 and compared with plus one, so the test does not depend on how many payment
  // methods the server starts with.
  const int before = list.grid.RowCount();
  list.pressKey(ui::vk::F2);
  ASSERT_EQ(list.grid.RowCount(), before + 1);
  const int row = rowOf(list.grid, 2, "美元");
  ASSERT_GT(row, 0);

  // A change: the cash box is locked; the card flag stays off.
  list.grid.setRow(row);
  expectRecordForm<TPaymentMethodForm>("TPaymentMethodForm", [](TPaymentMethodForm& f) {
    EXPECT_TRUE(f.cash.Checked());
    EXPECT_FALSE(f.cash.Enabled);
    EXPECT_FALSE(f.octopus.Checked());
    EXPECT_FALSE(f.octopus.Enabled);
    EXPECT_FALSE(f.octopusPanel.Visible);
    EXPECT_EQ(f.rate.Text(), "1");
    f.name_.setText("美元現金");
    f.fee.setText("0.05");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  EXPECT_EQ(list.grid.cell(2, row), "美元現金");
  const std::int32_t oid = std::atoi(list.grid.cell(0, row).c_str());
  ASSERT_EQ(ask(SELECT,
                [&](WWWconnection& c) {
                  putString(c, "PaymentMethod");
                  putValue(c, oid);
                }),
            STATUS_DONE);
  PaymentMethod stored;
  // Takes the record from the reply to the SELECT above, so no other request may use the link in
  // between.
  readRecord(stored, link());
  EXPECT_TRUE(stored.cash);
  EXPECT_FALSE(stored.octopus);
  EXPECT_FLOAT_EQ(stored.fee, 0.05f);
  EXPECT_FLOAT_EQ(stored.rate, 1.0f);
  EXPECT_STREQ(stored.name, "美元現金");
}

TEST_F(CodeTableLists, TheTopUpPickerCreditsTheStepsValueOrTheAmountItself) {
  for (auto [price, value] : {std::pair{100.0f, 110.0f}, std::pair{200.0f, 230.0f}}) {
    CouponBuy step;
    step.price = price;
    step.value = value;
    ASSERT_GE(admin.insert("CouponBuy", step), STATUS_DONE);
  }
  TCouponBuyListForm list(nullptr);
  list.connection = &link();
  list.actionPanel.Visible = false;
  list.amountPanel.Visible = true;
  responder().expectForm("TCouponBuyListForm").answer([](ui::TForm& form) {
    auto& l = dynamic_cast<TCouponBuyListForm&>(form);
    ASSERT_EQ(l.grid.RowCount(), 3) << "read when shown";
    // 100 matches the first step and gives 110.00; 70 matches no step, so the value takes over the
    // typed text, without decimals.
    l.amount.setText("100");
    l.amount.pressKey(ui::vk::Return);
    EXPECT_EQ(l.value.Text(), "110.00");
    EXPECT_TRUE(l.value.Focused());
    l.amount.setText("70");
    l.amount.pressKey(ui::vk::Return);
    EXPECT_EQ(l.value.Text(), "70");
    // A click on a step fills both boxes; "儲存" answers them.
    l.grid.clickCell(1, 2);
    EXPECT_EQ(l.amount.Text(), l.grid.cell(1, 2));
    EXPECT_EQ(l.value.Text(), l.grid.cell(2, 2));
    l.amountSaveButton.click();
  });
  EXPECT_EQ(list.ShowModal(), ui::mrOk);
  EXPECT_EQ(parseAmount(list.value.Text()), 230.0);
}

TEST_F(CodeTableLists, TheRemarkListKeepsOneTypeOfRemarks) {
  SORemark other;
  other.name = "別的";
  other.type = 1;
  ASSERT_GE(admin.insert("SORemark", other), STATUS_DONE);
  TSORemarkListForm list(nullptr);
  // Must be set before open, whose loadList reads only the remarks of this type.
  list.remarkType = 0;
  open(list);
  EXPECT_EQ(list.grid.RowCount(), 1) << "a type-1 remark is not listed";
  expectRecordForm<TSORemarkForm>("TSORemarkForm", [](TSORemarkForm& f) {
    f.name_.setText("損壞");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F2);
  ASSERT_EQ(list.grid.RowCount(), 2);
  EXPECT_EQ(list.grid.cell(2, 1), "損壞");
  // The new remark is stored under type 0 with code 101, though a type-1 remark went in before it;
  // the type-1 list keeps its single row.
  EXPECT_EQ(listed("SORemark", 0), (std::vector<std::pair<std::string, std::string>>{{"101", "損壞"}}));
  EXPECT_EQ(listed("SORemark", 1).size(), 1u);
  // The picker hands back the row; the remark text is column 2.
  list.actionPanel.Visible = false;
  responder().expectForm("TSORemarkListForm").answer([](ui::TForm& form) {
    auto& l = dynamic_cast<TSORemarkListForm&>(form);
    l.grid.dblClickCell(1, 1);
  });
  EXPECT_EQ(list.ShowModal(), ui::mrOk);
  EXPECT_EQ(list.grid.cell(2, list.grid.Row()), "損壞");
}

TEST_F(CodeTableLists, WaitingMessagesAndPointStepsHaveNoCodeAndReadThemselvesWhenShown) {
  TOutMsgListForm messages(nullptr);
  messages.connection = &link();
  // Everything happens inside the list's driver, because the rows are read when the window is
  // shown and the Escape at the end is what lets ShowModal return.
  responder().expectForm("TOutMsgListForm").answer([this](ui::TForm& form) {
    auto& l = dynamic_cast<TOutMsgListForm&>(form);
    expectRecordForm<TOutMsgForm>("TOutMsgForm", [this](TOutMsgForm& f) {
      f.first.setText("abc");
      expectBox("'abc' 不是有效的整數.");
      f.pressKey(ui::vk::F2);
      EXPECT_EQ(f.ModalResult, ui::mrNone);
      f.first.setText("5");
      f.second.setText("請等候二十分鐘");
      f.pressKey(ui::vk::F2);
    });
    l.pressKey(ui::vk::F2);
    ASSERT_EQ(l.grid.RowCount(), 2);
    EXPECT_EQ(l.grid.cell(1, 1), "5");
    // Changed twice: the whole int32 version goes back each time.
    for (const char* text : {"請等候半小時", "請等候一小時"}) {
      // The second pass edits the row the first one left, so it succeeds only if the version sent
      // is the one stored by the first change.
      expectRecordForm<TOutMsgForm>("TOutMsgForm", [text](TOutMsgForm& f) {
        f.second.setText(text);
        f.pressKey(ui::vk::F2);
      });
      l.pressKey(ui::vk::F3);
    }
    EXPECT_EQ(l.grid.cell(2, 1), "請等候一小時");
    expectBox("刪除資料 '5' 嗎?");
    l.pressKey(ui::vk::F4);
    EXPECT_EQ(l.grid.RowCount(), 1);
    l.pressKey(ui::vk::Escape);
  });
  messages.ShowModal();
  EXPECT_TRUE(listed("OutMsg").empty());
}

}  // namespace
