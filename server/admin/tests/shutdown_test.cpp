// The server window's byte count, its traffic report, its close and its
// text-message sender, against a real database in a shop folder and an HTTP
// stand-in on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "common/dialogs.h"
#include "engine/cursor.h"
#include "engine/sent_bytes.h"
#include "engine/socket.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "server/admin/host_info.h"
#include "server/admin/server_form.h"
#include "server/admin/sms_form.h"
#include "server/admin/tests/admin_test_support.h"
#include "testing/http_stand_in.h"

namespace {

using namespace ui;
using admin_test::writeFile;
using testing_support::HttpStandIn;

// Each test runs a real TServerForm on the fixture's folder. The server.ini is written before the
// form is shown, bookedDays and setSmsAccount use theDatabase and so belong between Show and
// Close, and openShop serves to look at the files once the form has closed them.
class ShutdownTest : public admin_test::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    // The byte count is one for the whole process, so whatever an earlier test left in it is
    // dropped here.
    socket_t::takeBytesWritten();
  }
  // The extra text lands in the [Server] section, so it must be key=value lines, each with its own
  // line end.
  void settings(const std::string& extra) {
    writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\n" + extra);
  }
  // The amounts of the SendOutStat records, oldest first.
  std::vector<double> bookedDays() {
    std::vector<double> amounts;
    dbCursor<SendOutStat> days;
    for (SendOutStat* d = days.selectAll() ? days.current() : nullptr; d; d = days.next())
      amounts.push_back(d->amount);
    // The amounts are already copied out, so the transaction the cursor read in can end before the
    // caller goes on booking.
    theDatabase.commit();
    return amounts;
  }
  // A failed ASSERT leaves only this helper; the calling test still runs on.
  void openShop(ostixDatabase& db) {
    db.directory = folder;
    ASSERT_TRUE(db.open(databaseName.c_str(), databaseFile().c_str()));
  }
  // Changes the first SystemOption record and commits it. A form that is already shown keeps the
  // smsForm it has; the new account counts from the next form's start.
  void setSmsAccount(const char* id, const char* password) {
    dbCursor<SystemOption> options(dbCursorForUpdate);
    ASSERT_NE(options.selectAll(), 0u);
    options.current()->id = id;
    options.current()->password = password;
    options.update();
    theDatabase.commit();
  }
};

TEST_F(ShutdownTest, DailyBookingAddsTheDaysBytesAndNothingWhenNoneWereSent) {
  HttpStandIn service;
  // The endpoint is set, so only the address, which differs from localIpList(), keeps
  // reportsTraffic false.
  settings("trafficEndpoint=" + service.endpoint() + "\r\nhostingAddress=10.255.255.1\r\n");
  TServerForm form(nullptr);
  form.Show();
  socket_t::takeBytesWritten();

  form.recordTraffic(false);
  EXPECT_TRUE(bookedDays().empty()) << "nothing sent: no record";
  addBytesWritten(1048576);
  form.recordTraffic(false);
  EXPECT_EQ(bookedDays(), std::vector<double>{1048576});
  addBytesWritten(2048);
  form.recordTraffic(false);
  // The second booking is added to the day's record instead of making a new one: 1048576 + 2048 =
  // 1050624.
  EXPECT_EQ(bookedDays(), std::vector<double>{1050624});
  // The booking before has taken the count down to zero, so this one must leave the record as it
  // is.
  form.recordTraffic(false);
  EXPECT_EQ(bookedDays(), std::vector<double>{1050624});
  EXPECT_TRUE(service.requests().empty()) << "another machine's address: never reported";
  form.Close();
}

// Writers on 16 threads while the window's thread books over and over: no
// byte is lost or counted twice.
TEST_F(ShutdownTest, BookingsWhileManyThreadsSendAddUpExactly) {
  settings("");
  TServerForm form(nullptr);
  form.Show();
  // Port 0 lets the system pick a free port; getsockname then tells which one to connect to.
  auto listener = socket_t::createTcpListener("127.0.0.1:0", 32);
  ASSERT_TRUE(listener->isOk());
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(listener->handle(), reinterpret_cast<sockaddr*>(&a), &len);
  const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  constexpr int threads = 16, messages = 10000, size = 100;
  std::vector<std::unique_ptr<socket_t>> accepted(threads), connected(threads);
  for (int i = 0; i < threads; ++i) {
    // Accepting runs beside the connect, one pair at a time, so accepted[i] is the other end of
    // connected[i].
    auto in = std::async(std::launch::async, [&] { return listener->accept(); });
    connected[i] = socket_t::connectTo(address.c_str(), socket_t::tcpDomain, 5, 1);
    accepted[i] = in.get();
    ASSERT_TRUE(connected[i]->isOk() && accepted[i] != nullptr);
  }
  // From here on only the workers' messages may count, or the exact total below would not hold.
  socket_t::takeBytesWritten();
  std::atomic<int> running{threads};
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      // Each worker writes 10000 * 100 = 1000000 bytes, more than the socket buffers may hold, so
      // the other end is read at the same time; otherwise write could block for good.
      std::thread drain([&, i] {
        char buf[65536];
        std::size_t got = 0;
        while (got < std::size_t(messages) * size) {
          int n = accepted[i]->read(buf, 1, sizeof buf, 60);
          if (n <= 0) break;
          got += std::size_t(n);
        }
      });
      const std::string message(size, 'x');
      for (int k = 0; k < messages; ++k) connected[i]->write(message.data(), message.size());
      drain.join();
      --running;
    });
  }
  while (running > 0) form.recordTraffic(false);
  for (std::thread& t : workers) t.join();
  // The last booking in the loop may have run before the last writes, so one more after the joins
  // collects what was still uncounted.
  form.recordTraffic(false);
  double total = 0;
  for (double day : bookedDays()) total += day;
  // 16 threads * 10000 messages * 100 bytes. The sum runs over all records, so it holds even when
  // the bookings fall on two days, and a double keeps whole numbers of this size exact.
  EXPECT_EQ(total, 16000000.0);
  form.Close();
}

TEST_F(ShutdownTest, OnlyTheHostingMachineReportsWithinItsTimeLimit) {
  HttpStandIn service("ok");
  // The hosting address is this machine's own localIpList(), the exact match that makes
  // reportsTraffic true.
  settings("trafficEndpoint=" + service.endpoint() + "\r\ntrafficUser=meter\r\ntrafficPassword=pa:ss\r\n" +
           "hostingAddress=" + localIpList() + "\r\n");
  TServerForm form(nullptr);
  form.Show();
  form.clientPort = 9100;
  socket_t::takeBytesWritten();
  addBytesWritten(1048576);
  form.recordTraffic(false);
  ASSERT_TRUE(service.waitForRequests(1));
  const auto request = service.requests().at(0);
  EXPECT_EQ(request.line, "GET /?page=insertTraffic&port=9100&amount=1048576 HTTP/1.1");
  // Basic authentication splits at the first colon, so a password may hold one itself.
  EXPECT_EQ(request.header("Authorization"), "Basic bWV0ZXI6cGE6c3M=");  // meter:pa:ss
  EXPECT_EQ(request.header("Accept"), "text/html, */*");
  EXPECT_EQ(bookedDays(), std::vector<double>{1048576});
  // The record holds exactly 1048576, so the report's request was sent after the count was taken
  // and waits for the next booking.
  EXPECT_GT(socket_t::bytesWritten(), 0.0) << "the report's own bytes count too";
  form.Close();

  // A service that never answers: the report gives up and the booking stands.
  HttpStandIn dead("", false);
  settings("trafficEndpoint=" + dead.endpoint() + "\r\nhostingAddress=" + localIpList() + "\r\n");
  TServerForm again(nullptr);
  again.Show();
  const double before = bookedDays().at(0);  // the first report's bytes were booked at its close
  EXPECT_GT(before, 1048576);
  socket_t::takeBytesWritten();
  addBytesWritten(500);
  again.recordTraffic(false);
  EXPECT_TRUE(dead.waitForRequests(1));
  EXPECT_EQ(bookedDays(), std::vector<double>{before + 500});
  socket_t::takeBytesWritten();  // no second wait at the close
  again.Close();
}

TEST_F(ShutdownTest, CloseBooksTheCountDisablesEveryActionAndFreesTheSmsForm) {
  HttpStandIn sms;
  settings("smsEndpoint=" + sms.endpoint() + "\r\n");
  {
    TServerForm form(nullptr);
    form.Show();
    EXPECT_EQ(form.smsForm, nullptr) << "no SMS account";
    setSmsAccount("shop", "");
    form.Close();
  }
  {
    TServerForm form(nullptr);
    form.Show();
    EXPECT_EQ(form.smsForm, nullptr) << "an account needs both texts";
    setSmsAccount("shop", "secret");
    form.Close();
  }
  TServerForm form(nullptr);
  form.Show();
  ASSERT_NE(form.smsForm, nullptr);
  EXPECT_FALSE(form.smsForm->Visible);
  EXPECT_EQ(form.smsForm->password.PasswordChar, '*');
  socket_t::takeBytesWritten();
  addBytesWritten(4096);
  // F12 must do the whole close: book the 4096 bytes, close the database, hide the window, disable
  // the actions, stop the backup timer and free the SMS form.
  form.pressKey(vk::F12);
  EXPECT_FALSE(theDatabase.isOpen());
  EXPECT_FALSE(form.Visible);
  for (TAction* action : form.ActionList1.actions()) EXPECT_FALSE(action->Enabled()) << action->Name;
  EXPECT_FALSE(form.backupTimer.Enabled());
  EXPECT_EQ(form.smsForm, nullptr);

  // theDatabase is closed by now, so the result is read from the files through a database object
  // of its own. One record of exactly 4096 also shows that the two closes before, with nothing
  // sent, booked nothing.
  ostixDatabase db;
  openShop(db);
  dbCursor<SendOutStat> days;
  ASSERT_EQ(days.selectAll(), 1u);
  EXPECT_EQ(days.current()->amount, 4096);
  db.commit();
  db.close();
}

TEST_F(ShutdownTest, CloseMakesTheExitBackupWhenTheShopAsksForOne) {
  settings("");
  TServerForm form(nullptr);
  form.Show();
  {
    // The cursor lives in a block of its own so that it is gone before Close shuts the database
    // under it.
    dbCursor<BackupRecord> row(dbCursorForUpdate);
    ASSERT_EQ(row.selectAll(), 1u);
    row.current()->everytime = true;
    row.update();
    theDatabase.commit();
  }
  form.Close();
  EXPECT_FALSE(theDatabase.isOpen());
  std::vector<std::string> exitArchives;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().ends_with("T.jbf")) exitArchives.push_back(e.path().filename().string());
  EXPECT_EQ(exitArchives.size(), 1u) << "one archive of the exit slot";
}

TEST_F(ShutdownTest, CloseAfterARefusedStartDoesNothing) {
  // The version gate accepts only the build's own number, the one before it, or a missing file;
  // 999 is none of these, so the start is refused with a message. The answer to that dialog must
  // be set up before Show, which waits for it.
  writeFile(file("version.cfg"), "999\r\n");
  responder().expectForm("TYesNoForm").answer(mrOk);
  TServerForm form(nullptr);
  addBytesWritten(10);
  form.Show();
  EXPECT_TRUE(form.startAborted);
  for (TAction* action : form.ActionList1.actions()) EXPECT_TRUE(action->Enabled());
  // The count still stands at 10, so no booking took it, just as the actions above were not
  // disabled.
  EXPECT_EQ(socket_t::bytesWritten(), 10.0) << "nothing booked";
}

// ---- text messages -----------------------------------------------------------------------

TEST_F(ShutdownTest, SmsGoesAsOneEncodedFormAndAFailureIsReported) {
  HttpStandIn sms("0");
  TJovSMSForm form(nullptr);
  form.endpoint = sms.endpoint();
  std::vector<std::string> logged;
  form.logLine = [&](const std::string& line) { logged.push_back(line); };
  form.id.setText("shop");
  form.password.setText("p&w=1");
  // Visibility decides how a failure is told: a hidden form logs a line and returns false, a
  // visible one opens a dialog that waits for an answer.
  form.Visible = false;
  EXPECT_TRUE(form.sendMessage("0912345678", "訂位", "A&B=1"));
  ASSERT_TRUE(sms.waitForRequests(1));
  const auto request = sms.requests().at(0);
  EXPECT_EQ(request.line, "POST /?page=insertSMS HTTP/1.1");
  EXPECT_EQ(request.header("Content-Type"), "text/html");
  // The & and = inside the values are escaped, or "p&w=1" would split into two fields; the title
  // goes as the percent-encoded bytes of its UTF-8 text.
  EXPECT_EQ(request.body,
            "mobile=0912345678&id=shop&password=p%26w%3D1&title=%E8%A8%82%E4%BD%8D&body=A%26B%3D1&imgurl=");
  EXPECT_TRUE(logged.empty());

  // Refused while hidden: false and one line, without the account.
  sms.setReply("1");
  EXPECT_FALSE(form.sendMessage("0912345678", "t", "c"));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(sms.endpoint()), std::string::npos);
  EXPECT_EQ(logged[0].find("p&w"), std::string::npos);
  EXPECT_EQ(logged[0].find("shop"), std::string::npos);

  // On screen the message is shown.
  form.Show();
  responder().expectForm("TYesNoForm").answer([](TForm& f) {
    EXPECT_EQ(static_cast<TYesNoForm&>(f).msg.Caption, "無法SEND SMS");
    f.ModalResult = mrOk;
  });
  EXPECT_FALSE(form.sendButtonClick(&form.sendButton));
}

TEST_F(ShutdownTest, TwoPagesSendingAtOnceNeverMixTheirFields) {
  HttpStandIn sms("0");
  TJovSMSForm form(nullptr);
  form.endpoint = sms.endpoint();
  form.id.setText("shop");
  form.password.setText("pw");
  form.Visible = false;
  // The id and password come from the one shared form, while number, title and text are arguments;
  // a body that mixed "111" with "second" would show the two calls sharing state.
  auto one = std::async(std::launch::async, [&] { return form.sendMessage("111", "one", "first"); });
  auto two = std::async(std::launch::async, [&] { return form.sendMessage("222", "two", "second"); });
  EXPECT_TRUE(one.get());
  EXPECT_TRUE(two.get());
  ASSERT_TRUE(sms.waitForRequests(2));
  std::vector<std::string> bodies;
  for (const auto& r : sms.requests()) bodies.push_back(r.body);
  // Either request may arrive first, so the bodies are sorted before they are compared.
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"mobile=111&id=shop&password=pw&title=one&body=first&imgurl=",
                                              "mobile=222&id=shop&password=pw&title=two&body=second&imgurl="}));
}

}  // namespace
