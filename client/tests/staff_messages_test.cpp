// Staff messages and forced logout against a real ZorvantaServer process
// on a loopback port, with two logged-in connections: the list of the
// user's messages, the online list, replies, the seen mark and forcing
// another user out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "client/records/staff_message_forms.h"
#include "client/session/session.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "common/db_date_time.h"
#include "schema/employee.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// Each test gets its own server process and its own admin connection, both built as members before
// SetUp runs. The forms under test run inside the test process and take the user from the
// currentEmployee globals, while the server knows the user by the connection, so a test that
// changes one has to change the other to match.
class StaffMessages : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    ASSERT_TRUE(client_test::enterTillFolder(dir.path() + "/client", dir.path() + "/config"));
    bobOid = admin.addEmployee("BOB", "B1", 1, 0, 0, 0);
    ASSERT_GT(admin.addEmployee("CARL", "C1", 1, 0, 0, 0), 0);
    ASSERT_GT(bobOid, 0);
    currentEmployeeOid = admin.employee();
    currentEmployeeName = "Adminstrator";
    currentEmployee.clear();
    // The one right the user starts with; the forced logout test takes it away and gives it back.
    currentEmployee.record.permission = rightMask(useForceLogout);
    // The server dates messages and the seen marks to the second: what is
    // sent from here on is newer than the logins.
    nextSecond();
  }
  // Polls until the whole second changes, so it costs up to about a second. Called at 12:00:05.3
  // it returns just after 12:00:06.0, and a stamp made after that cannot equal one made before the
  // call.
  static void nextSecond() {
    const std::time_t start = std::time(nullptr);
    while (std::time(nullptr) == start) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // These globals outlive the fixture, so a user left in them would carry over into the next test.
  void TearDown() override {
    currentEmployeeOid = 0;
    currentEmployeeName.clear();
    currentEmployee.clear();
    HeadlessTest::TearDown();
  }
  // A message sent from a till: its session's employee is the sender.
  static std::int32_t send(ShopTill& till, const char* text, std::int32_t to = 0) {
    EmpMsg m;
    m.message = text;
    m.transDate = dbDateTime::current();
    // With the default 0 the reference names no employee, which is how a message to everybody is
    // sent; the list shows its receiver as "所有".
    m.to = dbReference<Employee>(static_cast<oid_t>(to));
    return till.insert("EmpMsg", m);
  }
  // The answer is the request's status itself, with no record to read after it. In these tests 1
  // means a message not yet seen, 0 nothing new, and -2 a session that was forced out.
  static std::int32_t check(ShopTill& till, std::int32_t who) {
    return till.request(SELECT, [who](WWWconnection& c) {
      putString(c, "EmpMsgCheck");
      putValue(c, who);
    });
  }
  // Starts at row 1 because row 0 is the heading. The rows come in grid order, so callers sort
  // before comparing where the order is not the point.
  std::vector<std::string> column(const ui::TStringGrid& g, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.cell(col, r));
    return out;
  }
  // Compares the whole cell, and the list shows just the first line of a message: the three-line
  // one is found by "回你". Gives -1 when no row matches, so a result above 0 means the message is
  // listed.
  int rowOf(const TEmpMsgListForm& list, const std::string& text) {
    for (int r = 1; r < list.grid.RowCount(); ++r) {
      if (list.grid.cell(4, r) == text) return r;
    }
    return -1;
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  void open(TEmpMsgListForm& list, ShopTill* as = nullptr) {
    // The screens' clock is the test's: the dates searched are the server's.
    const std::int64_t now = std::time(nullptr);
    // One day (86400 seconds) to each side of now keeps the messages inside the range even when
    // the test runs across midnight.
    list.fromDate.setDateTime(toTDateTime(dbDateTime::fromTime(now - 86400)));
    list.toDate.setDateTime(toTDateTime(dbDateTime::fromTime(now + 86400)));
    // Has to be set before Show, which already reads the list through it.
    list.connection = &(as != nullptr ? *as : admin).connection();
    list.Show();
  }

  // Must stay above admin, whose initializer asks it for the port. Destruction runs the other way,
  // so the connection goes before the server does.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  std::int32_t bobOid = 0;
  testing_support::TempDir dir;
};

// Of the four messages three concern the admin: one to everybody, one to him and one he sent.
// Carl's message to Bob must stay out, hence the total of 3.
TEST_F(StaffMessages, TheListHoldsTheUsersMessagesAndTheOnlineGridOthersOnly) {
  ShopTill bob(server.port(), "BOB", "B1");
  ShopTill carl(server.port(), "CARL", "C1");
  ASSERT_GT(send(bob, "大家好"), 0);
  ASSERT_GT(send(bob, "給你", admin.employee()), 0);
  ASSERT_GT(send(admin, "回你\n第二行\n第三行", bobOid), 0);
  ASSERT_GT(send(carl, "只給BOB", bobOid), 0);
  TEmpMsgListForm list(nullptr);
  open(list);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 3");
  std::vector<std::string> texts = column(list.grid, 4);
  std::vector<std::string> want{"回你", "大家好", "給你"};
  std::sort(texts.begin(), texts.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(texts, want);
  EXPECT_EQ(list.grid.cell(3, rowOf(list, "大家好")), "所有");
  std::vector<std::string> online = column(list.onlineGrid, 1);
  std::sort(online.begin(), online.end());
  EXPECT_EQ(online, (std::vector<std::string>{"BOB", "CARL"})) << "never the user";

  // Drops the message to everybody and leaves the one he sent and the one he received: 3 - 1 = 2.
  list.ownMsg.click();
  EXPECT_EQ(list.totalRecord.Caption, "總數: 2");
  EXPECT_EQ(rowOf(list, "大家好"), -1);

  // One's own three-line message: every line in the form, which may change it.
  list.grid.setRow(rowOf(list, "回你"));
  // The answer is registered before the key press, because the form is modal and the press does
  // not return until the answer has closed it.
  responder().expectForm("TEmpMsgForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TEmpMsgForm&>(f);
    EXPECT_EQ(form.message.Text(), "回你\n第二行\n第三行");
    EXPECT_TRUE(form.saveButton.Visible);
    EXPECT_EQ(form.to.Text(), "BOB");
    f.ModalResult = ui::mrCancel;
  });
  list.pressKey(ui::vk::F3);
}

TEST_F(StaffMessages, AReplyToAMessageToAllGoesToItsSenderAndOpeningMarksTheMessagesSeen) {
  ShopTill bob(server.port(), "BOB", "B1");
  // SetUp waited before Bob logged in; this wait puts his message in a later second than his own
  // login as well.
  nextSecond();
  ASSERT_GT(send(bob, "大家好"), 0);
  EXPECT_EQ(check(admin, admin.employee()), 1);
  TEmpMsgListForm list(nullptr);
  open(list);
  // No single message was opened in between: reading the list is enough to move the seen mark, and
  // the count falls from 1 to 0.
  EXPECT_EQ(check(admin, admin.employee()), 0) << "seen when the list was read";

  list.grid.setRow(rowOf(list, "大家好"));
  responder().expectForm("TEmpMsgForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TEmpMsgForm&>(f);
    EXPECT_FALSE(form.saveButton.Visible);
    EXPECT_FALSE(form.chooseButton.Visible);
    form.replyButton.click();
  });
  // Answers the second form, which the reply button opens while the first is still being answered.
  // The two expectations are used in the order they are registered. The original went to
  // everybody, yet the receiver filled in is its sender.
  responder().expectForm("TEmpMsgForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TEmpMsgForm&>(f);
    EXPECT_EQ(form.to.Text(), "BOB");
    EXPECT_EQ(form.from.Text(), "Adminstrator");
    EXPECT_EQ(form.message.Text(), "\r\n------------------------------\r\n回覆 BOB 以下的信息:\r\n大家好");
    EXPECT_EQ(form.message.SelStart(), 0);
    form.pressKey(ui::vk::F2);
  });
  list.grid.dblClickCell(4, rowOf(list, "大家好"));
  // Column 0 holds the object id as text. atoi gives 0 for anything that is not a number, which
  // the next check catches.
  const std::int32_t reply = std::atoi(list.grid.cell(0, 1).c_str());
  ASSERT_GT(reply, 0);
  EXPECT_EQ(list.grid.cell(3, 1), "BOB");
  ASSERT_EQ(admin.request(SELECT,
                          [reply](WWWconnection& c) {
                            putString(c, "EmpMsg");
                            putValue(c, reply);
                          }),
            STATUS_DONE);
  EmpMsg m;
  // Takes the record that the SELECT above left waiting on this connection, so no other request
  // may come between the two.
  readRecord(m, admin.connection());
  EXPECT_EQ(static_cast<std::int32_t>(m.to.getOid()), bobOid);

  // A newer message counts again.
  nextSecond();
  ASSERT_GT(send(bob, "再見", admin.employee()), 0);
  EXPECT_EQ(check(admin, admin.employee()), 1);
}

TEST_F(StaffMessages, ForcedLogoutNeedsTheRightAndAnotherUsersMessageCannotBeDeleted) {
  // A manager with every right, 強制退出系統 (bit 17) included.
  const std::int32_t bossOid = admin.addEmployee("BOSS", "P", 0x7FFFF, 0x7FF, 0x1FFFF, 0x1FFF);
  ASSERT_GT(bossOid, 0);
  ShopTill boss(server.port(), "BOSS", "P");
  ShopTill bob(server.port(), "BOB", "B1");
  // The list below is opened on the boss's connection, so the client's idea of the user has to be
  // the boss too. The online grid then leaves out the boss and shows the admin.
  currentEmployeeOid = bossOid;
  ASSERT_GT(send(bob, "別刪", bossOid), 0);
  TEmpMsgListForm list(nullptr);
  open(list, &boss);
  std::vector<std::string> online = column(list.onlineGrid, 1);
  std::sort(online.begin(), online.end());
  ASSERT_EQ(online, (std::vector<std::string>{"Adminstrator", "BOB"}));
  // The order of the online rows is not assumed: there are exactly two, so if row 1 is not Bob,
  // row 2 is.
  const int bobRow = list.onlineGrid.cell(1, 1) == "BOB" ? 1 : 2;

  list.grid.setRow(rowOf(list, "別刪"));
  expectBox("刪除給予 'BOSS' 的信息嗎?");
  // The question is confirmed first, then the refusal follows; the message must still be listed
  // afterwards.
  expectBox("無法刪除給予 'BOSS' 的信息");
  list.pressKey(ui::vk::F4);
  EXPECT_GT(rowOf(list, "別刪"), 0);

  list.onlineGrid.setRow(bobRow);
  // Without the right there is a single box and no question, and Bob's session still answers 0
  // below, so nothing reached it.
  currentEmployee.record.permission = 0;
  expectBox("沒有這功能權限.");
  list.forceLogoutItem.click();
  EXPECT_EQ(check(bob, bobOid), 0);

  currentEmployee.record.permission = rightMask(useForceLogout);
  expectBox("強制人員 'BOB' 退出系統?");
  expectBox("成功強制人員退出系統");
  list.forceLogoutItem.click();
  // Asked over Bob's own connection, which is where a forced logout shows.
  EXPECT_EQ(check(bob, bobOid), -2);
  EXPECT_EQ(column(list.onlineGrid, 1), (std::vector<std::string>{"Adminstrator"})) << "reloaded without him";
}

}  // namespace
