// The takings deposit against a real ZorvantaServer process: sales of known
// amounts stored through the administrator's raw link (one voided), the
// form opened as the sales brief opens it, headless, answered through the
// responder. Taiwan time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/number_pads.h"
#include "client/records/sale_in_form.h"
#include "client/session/session.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "common/db_date_time.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/payment_method.h"
#include "schema/sales_order.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "link/records/sales_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// Checks how a shift's deposit is counted, stored, deleted and refused by the takings form, with
// sale times built by this helper in March 2026. SetUp starts a server, opens the local database
// and stores six sales around the midnight after the 10th, so that each expected total can be
// added up from them. A test first queues answers with expectForm and expectBox, then calls
// openSaleInForm, which runs the queued driver while the form is open and returns its modal
// result. Boxes raised inside the form must be queued before the click or key that raises them.
dbDateTime at(int day, int hour, int minute, int second = 0) {
  return dbDateTime::fromDate(2026, 3, day, hour, minute, second);
}

TEST(DepositWindow, EndsAtTheLastSecondOfTheToMinute) {
  setenv("TZ", "CST-8", 1);
  tzset();
  struct Case {
    const char* to;
    int hour, minute, second;
  };
  // The end minute counts in full: "12:30" gives 12:30:59 and "00:00" gives 00:00:59. Both lie
  // before the 22:00 start on the same day, so a window that ends before it begins is accepted
  // too.
  for (const Case& c : {Case{"23:59", 23, 59, 59}, Case{"12:30", 12, 30, 59}, Case{"00:00", 0, 0, 59}}) {
    dbDateTime from, to;
    ASSERT_TRUE(depositWindow(ui::EncodeDate(2026, 3, 10), "22:00", ui::EncodeDate(2026, 3, 10), c.to, from, to));
    EXPECT_EQ(from.stamp, at(10, 22, 0).stamp);
    EXPECT_EQ(to.stamp, at(10, c.hour, c.minute, c.second).stamp) << c.to;
  }
  dbDateTime from, to;
  // A time without its colon is refused through the return value.
  EXPECT_FALSE(depositWindow(ui::EncodeDate(2026, 3, 10), "22:00", ui::EncodeDate(2026, 3, 10), "2359", from, to));
}

class Deposit : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    ASSERT_TRUE(client_test::enterTillFolder(dir.path() + "/client", dir.path() + "/config"));
    // The number pad keeps the terminal's choices in the local database.
    ASSERT_TRUE(localDatabase().open("ZorvantaClient", (dir.path() + "/client/ZorvantaClient.jov").c_str()));
    branch = admin.addBranch("B1", "旺角");
    ASSERT_GT(branch, 0);
    other = admin.addEmployee("MARY", "1234", 1, 0, 0, 0);
    ASSERT_GT(other, 0);
    // The reply to LISTRECORD is the number of records, so a category is added just when the
    // server lists none; the payment method below follows the same rule.
    if (admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "SOCategory"); }) <= 0) {
      SOCategory dineIn;
      dineIn.name = "堂食";
      ASSERT_GT(admin.insert("SOCategory", dineIn), 0);
    }
    if (admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "PaymentMethod"); }) <= 0) {
      PaymentMethod cash;
      cash.name = "現金";
      ASSERT_GT(admin.insert("PaymentMethod", cash), 0);
    }
    // The administrator's sales (service charge only, no lines).
    sale(at(10, 22, 30), 100, admin.employee());
    // The oid is kept for the REMOVE below; the 50 must then be absent from the totals.
    const std::int32_t voided = sale(at(10, 23, 10), 50, admin.employee());
    ASSERT_EQ(admin.request(REMOVE,
                            [voided](WWWconnection& c) {
                              putString(c, "SO");
                              putValue(c, voided);
                            }),
              STATUS_DONE);
    // From 22:00, an end at 23:59 takes 100 + 30 = 130, and an end at 01:59 on the 11th takes 100
    // + 30 + 7 + 20 = 157. The 1000 belongs to another employee and must not be counted.
    sale(at(10, 23, 59, 30), 30, admin.employee());
    sale(at(11, 0, 0, 30), 7, admin.employee());
    sale(at(11, 1, 30), 20, admin.employee());
    sale(at(10, 23, 0), 1000, other);
  }
  void TearDown() override {
    // The local database is shared by the whole process, so it is closed here, before this test's
    // folder goes and the next test opens its own.
    localDatabase().commit();
    localDatabase().close();
    HeadlessTest::TearDown();
  }
  std::int32_t sale(const dbDateTime& when, float fee, std::int32_t employee) {
    SO so;
    so.id = ++number;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.employee = dbReference<Employee>(static_cast<oid_t>(employee));
    so.transDate = when;
    so.totalFee = fee;
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, 0);
    });
    // gtest's ASSERT macros need a function returning void, so a failed insert is reported with
    // EXPECT and the oid is still returned.
    EXPECT_GT(oid, 0) << fee;
    return oid;
  }
  DepositRequest request(int toDay, const char* toTime) {
    DepositRequest r;
    // The request borrows the fixture's connection, which outlives the forms opened with it.
    r.connection = &admin.connection();
    r.period = 2;
    r.branch = branch;
    r.branchName = "旺角";
    r.employee = admin.employee();
    r.employeeName = "ADMIN";
    r.fromDate = ui::EncodeDate(2026, 3, 10);
    r.fromTime = "22:00";
    r.toDate = ui::EncodeDate(2026, 3, toDay);
    r.toTime = toTime;
    return r;
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  void expectForm(std::function<void(TSaleInForm&)> driver) {
    list_test::expectRecordForm<TSaleInForm>(responder(), "TSaleInForm", std::move(driver));
  }

  // The order of these members matters: admin is built from the server's port, and destruction in
  // reverse order ends the till before the server.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  std::int32_t branch = 0, other = 0;
  std::int32_t number = 0;
};

TEST_F(Deposit, AShiftEndingAt2359CountsItsLastMinuteAndNotTheNextDay) {
  expectForm([](TSaleInForm& f) {
    EXPECT_EQ(f.amount.Text(), "130") << "22:30 and 23:59:30; the void sale and 00:00:30 left out";
    EXPECT_TRUE(f.transDate1.Checked());
    EXPECT_EQ(f.transDate1.Caption, "2026/03/10");
    EXPECT_FALSE(f.transDate2.Visible);
    EXPECT_TRUE(f.late.Checked());
    f.pressKey(ui::vk::Escape);
  });
  EXPECT_EQ(openSaleInForm(nullptr, request(10, "23:59")), ui::mrCancel);
}

TEST_F(Deposit, OnePerShiftAndDayUntilTheLatestIsDeleted) {
  expectForm([this](TSaleInForm& f) {
    EXPECT_EQ(f.amount.Text(), "157");
    EXPECT_TRUE(f.transDate1.Checked());
    EXPECT_TRUE(f.transDate2.Visible) << "a window over midnight offers both days";
    EXPECT_EQ(f.transDate2.Caption, "2026/03/11");
    expectBox("成功入數.");
    f.pressKey(ui::vk::F2);
  });
  EXPECT_EQ(openSaleInForm(nullptr, request(11, "01:59")), ui::mrOk);

  // The same shift and day again: F2 is refused while the first deposit stands. No to the delete
  // question leaves it there; the default answer removes it, the amount is counted anew and F2
  // then succeeds.
  expectForm([this](TSaleInForm& f) {
    expectBox("不能入數.");
    f.pressKey(ui::vk::F2);
    EXPECT_EQ(f.ModalResult, ui::mrNone) << "the form stays open";
    expectBox("是否刪除上次記錄?", ui::mrNo);
    ASSERT_TRUE(f.deleteButton.click());
    expectBox("是否刪除上次記錄?");
    expectBox("成功刪除.");
    ASSERT_TRUE(f.deleteButton.click());
    EXPECT_EQ(f.amount.Text(), "157") << "counted again";
    expectBox("成功入數.");
    f.pressKey(ui::vk::F2);
  });
  EXPECT_EQ(openSaleInForm(nullptr, request(11, "01:59")), ui::mrOk);

  // The second day as the business day is another deposit.
  expectForm([this](TSaleInForm& f) {
    // The deposit just stored belongs to the 10th, so choosing the 11th needs no deletion first.
    f.transDate2.setChecked(true);
    expectBox("成功入數.");
    f.pressKey(ui::vk::F2);
  });
  EXPECT_EQ(openSaleInForm(nullptr, request(11, "01:59")), ui::mrOk);
}

TEST_F(Deposit, TheAmountFromThePadMustNotBeNegative) {
  expectForm([this](TSaleInForm& f) {
    // The pad opens from inside the form, so its answer is queued before the click. It starts from
    // the counted 130 and hands -5 back as typed; the sign is tested at F2, which leaves the form
    // open.
    responder().expectForm("TNumPadPForm").answer([](ui::TForm& pad) {
      auto& p = dynamic_cast<TNumPadPForm&>(pad);
      EXPECT_FALSE(p.dPanel.Visible);
      EXPECT_EQ(p.num.Text(), "130");
      p.num.setText("-5");
      p.ModalResult = ui::mrOk;
    });
    ASSERT_TRUE(f.Label1.click());
    EXPECT_EQ(f.amount.Text(), "-5");
    expectBox("金額錯誤.");
    f.pressKey(ui::vk::F2);
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    f.pressKey(ui::vk::Escape);
  });
  openSaleInForm(nullptr, request(10, "23:59"));
}

TEST_F(Deposit, TheSalesBriefMustNameShiftBranchAndEmployee) {
  // Each request lacks one thing and gets a box and mrNone, unlike the mrCancel of a form opened
  // and closed. Shift 0 passes, so "no shift" is -1, while no branch or employee is 0.
  DepositRequest r = request(10, "23:59");
  r.period = -1;
  expectBox("請按早午晚班.");
  EXPECT_EQ(openSaleInForm(nullptr, r), ui::mrNone);
  r.period = 0;
  r.branch = 0;
  expectBox("請選擇分店.");
  EXPECT_EQ(openSaleInForm(nullptr, r), ui::mrNone);
  r.branch = branch;
  r.employee = 0;
  expectBox("請選擇員工.");
  EXPECT_EQ(openSaleInForm(nullptr, r), ui::mrNone);
}

}  // namespace
