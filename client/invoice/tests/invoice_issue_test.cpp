// The invoice issue at checkout: the outside programs' files as tables of
// cases, and the issue itself against a real ZorvantaServer (the number
// checked and recorded with "SOInvoice"), the till's settings row in its own
// local database, the dialog answered headless, the clock fixed on 10 March
// 2026 (period 11504), the outside programs scripts that record their start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/invoice/invoice_form.h"
#include "client/invoice/invoice_issue.h"
#include "client/invoice/paper_roll.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/invoice_programs.h"
#include "client/invoice/invoice_record.h"
#include "client/orders/core/link_exchange.h"
#include "client/shell/main_form.h"
#include "client/invoice/tests/invoice_till.h"
#include "client/invoice/tests/pty_port.h"
#include "client/tests/product_shop.h"
#include "common/dialogs.h"
#include "platform/clock.h"
#include "schema/sales_order.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "engine/socket.h"
#include "testing/http_stand_in.h"
#include "testing/link_relay.h"
#include "testing/shop_server.h"

namespace invoice_test {
namespace {

// Binary mode keeps the \r\n pairs that lines() splits at. A file that does not exist reads as an
// empty string, so a missing file shows up as a failed comparison.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A final \r\n adds no empty entry: "a\r\nb" and "a\r\nb\r\n" both give two. That lets the tests
// count back from end() to the last real line. Empty lines in between are kept, so the indexes
// match the lines of the file.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    out.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return out;
}

InvoiceDataSale saleOf(std::vector<InvoiceDataSale::Line> items) {
  InvoiceDataSale s;
  s.track = "AB";
  s.number = "123";
  s.transDate = dbDateTime::fromDate(2024, 5, 15, 9, 30, 5);
  s.lines = std::move(items);
  return s;
}

TEST(InvoiceFiles, TheBlankInvoiceAndStartFiles) {
  // The range ends arrive unpadded and leave with eight digits, 120 as 00000120, while the track
  // and the period pass through unchanged.
  EXPECT_EQ(blankInvoiceLines("12345678", "87654321", "11304", "AB", "120", "149"),
            (std::vector<std::string>{"Blank_invoice", "12345678", "87654321", "11304", "AB", "00000120", "00000149"}));
  testing_support::TempDir dir;
  // The file must begin with a track of two letters and eight digits; anything after them is
  // ignored. One digit short, as in CD1234567, or an empty file leaves both outputs as they were.
  struct Case {
    const char* content;
    bool taken;
  } cases[] = {{"CD12345678\r\nrest", true}, {"CD1234567", false}, {"CD12345678 9", true}, {"", false}};
  for (const Case& c : cases) {
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before readStartNumber opens the file.
    std::ofstream(dir.file("start.txt"), std::ios::binary) << c.content;
    std::string track = "AB", number = "5";
    EXPECT_EQ(readStartNumber(dir.file("start.txt"), track, number), c.taken) << c.content;
    EXPECT_EQ(track + number, c.taken ? "CD12345678" : "AB5") << c.content;
  }
  // The exchange line: four members in order, texts escaped.
  EXPECT_EQ(jsonExchangeLine("1234", "99\"1", "A12"),
            "{\"version\":\"1\",\"visa\":\"1234\",\"heartNo\":\"99\\\"1\",\"invoiceNo\":\"A12\"}");
}

TEST(InvoiceFiles, TaxedLinesAndTheAmountsWithTax) {
  // The zone is fixed so that local times do not depend on the machine. POSIX counts the sign
  // westward, so CST-8 lies eight hours ahead of UTC; tzset makes the change take effect.
  setenv("TZ", "CST-8", 1);
  tzset();
  InvoiceDataSale sale = saleOf({{"可樂", "2", "30", "60", "1"}, {"蛋糕", "1", "25.5", "25.5", "2"}});
  sale.amountWithTax = "105";
  sale.couponBuy = "100";
  InvoiceDataSettings s;
  s.sellerName = "小店";
  s.sellerId = "12345678";
  s.businessId = "87654321";
  s.needTax = true;
  const std::vector<std::string> l = invoiceDataLines(sale, s);
  // The fixed indexes below need this many lines, so the test stops here rather than read past the
  // end.
  ASSERT_GE(l.size(), 21u);
  // The number is padded to eight digits. 15 May 2024 becomes 1130515, from 2024 - 1911 = 113, and
  // May belongs to the period ending in June, 11306.
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 5),
            (std::vector<std::string>{"小店", "AB00000123", "1130515", "093005", "11306"}));
  // Lines 7-13 of the file (the head line is not among these).
  EXPECT_EQ(std::vector<std::string>(l.begin() + 5, l.begin() + 12),
            (std::vector<std::string>{"100", "0", "0", "1", "0.05", "5", "105"}));
  EXPECT_EQ(l[13], "12345678") << "the seller's number without a code";
  EXPECT_EQ(l[18], "可樂;30;2;TX");
  // A price with a fraction is written with two decimals, 25.5 as 25.50, while the whole 30 above
  // stays as it is.
  EXPECT_EQ(l[19], "蛋糕;25.50;1;TX");
  EXPECT_EQ(l[20], "購買儲值 ;100;1;TX");
  // The alternate layout: whole-number prices, no stored-value lines.
  s.alternate = true;
  const std::vector<std::string> a = invoiceDataLines(sale, s);
  // The same 25.5 loses its fraction here and becomes 25, not 26.
  EXPECT_EQ(a[19], "蛋糕;25;1;TX");
  // Eighteen lines come before the items, so 18 + 2 = 20; the stored-value line that was number 21
  // is gone.
  EXPECT_EQ(a.size(), 20u);
}

TEST(InvoiceFiles, UntaxedBlocksNumberTheFeeAndTheAllowanceAfterTheLines) {
  InvoiceDataSettings s;
  s.needTax = false;
  InvoiceDataSale sale = saleOf({{"A", "1", "10", "10", "1"}, {"B", "2", "5", "10", "2"}, {"C", "1", "1", "1", "3"}});
  sale.totalAmount = "21";
  sale.totalFee = "2";
  std::vector<std::string> l = invoiceDataLines(sale, s);
  EXPECT_EQ(l.back(), "4") << "fee block after three lines";
  // A block is five lines: name, quantity, price, amount and number. The three sale lines take 1
  // to 3, so the fee gets 4.
  EXPECT_EQ(std::vector<std::string>(l.end() - 5, l.end()), (std::vector<std::string>{"服務費", "1", "2", "2", "4"}));
  sale.totalFee = "0";
  sale.discountAmount = "3";
  l = invoiceDataLines(sale, s);
  // Without a fee the allowance still gets 5: number 4 is not reused, as in the XML file. Its
  // price and amount are negative.
  EXPECT_EQ(std::vector<std::string>(l.end() - 5, l.end()), (std::vector<std::string>{"折讓", "1", "-3", "-3", "5"}));

  // The hand-over: data.txt the "Y" file, dataN.txt the "N" file, no dataT.txt.
  testing_support::TempDir dir;
  // An old file is put in place first, to show that the hand-over replaces its content.
  std::ofstream(dir.file("data.txt")) << "old";
  EXPECT_EQ(writeInvoiceDataFiles(dir.path(), sale, s), "");
  const std::vector<std::string> y = lines(read(dir.file("data.txt"))), n = lines(read(dir.file("dataN.txt")));
  ASSERT_FALSE(y.empty());
  EXPECT_EQ(y.front(), "Y");
  EXPECT_EQ(n.front(), "N");
  // Apart from the first line, "Y" or "N", the two files must be the same.
  EXPECT_EQ(std::vector<std::string>(y.begin() + 1, y.end()), std::vector<std::string>(n.begin() + 1, n.end()));
  EXPECT_FALSE(std::filesystem::exists(dir.file("dataT.txt")));
}

// ---- the issue against a server --------------------------------------------------------

class Issue : public InvoiceTill {
 protected:
  // Prepares the till, the clock, the hand-over folder and a sale that is ready to be invoiced.
  // The order matters: the base class sets up the local database first, and the server must be
  // ready before a test talks to it.
  void SetUp() override {
    InvoiceTill::SetUp();
    setenv("TZ", "CST-8", 1);
    tzset();
    // 2026 - 1911 = 115, and March belongs to the pair of months ending in April, hence the 11504
    // in the settings below.
    platform::clock::setFixed(dbDateTime::fromDate(2026, 3, 10, 12).stamp);
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    // The employee is shared by the whole process, and a right left over from another test would
    // change whether the dialog offers a way out.
    currentEmployee.clear();
    programs = dir.file("Bravik");
    std::filesystem::create_directories(programs);
    clientSettings().invoicePrinterFolder = programs;
    clientSettings().eInvoiceOutbox = dir.file("out");
    clientStartDirectory = dir.path();
    sale.payable = "105";
    sale.totalAmount = "105";
    sale.id = "A00012";
    sale.transDate = dbDateTime::current();
    // Two at 52.5 make 105, the same as the payable and total amounts.
    sale.lines.push_back({0, "1", "可樂", "2", "52.5", "105"});
  }
  // Settings and employee outlive the fixture, so both are reset for whichever test runs next.
  void TearDown() override {
    currentEmployee.clear();
    clientSettings() = ClientSettings();
    InvoiceTill::TearDown();
  }
  // A stored sale (invoice track and number as given): its object id.
  std::int32_t stored(const char* init = "", std::int32_t count = 0) {
    SO so;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch()));
    so.init = init;
    so.count = count;
    so.transDate = dbDateTime::fromTime(0);  // the server's now: its 60-day check counts it
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, 0);
    });
    EXPECT_GT(oid, 0);
    return oid;
  }
  // The answer to the request is the number of branches; the first object id is then read from the
  // connection. With no branch the result is 0.
  std::int32_t branch() {
    const std::int32_t n = admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
    return n > 0 ? getValue<std::int32_t>(admin.connection()) : 0;
  }
  // The stored sale (and its number as printed).
  void storedSale(std::int32_t oid, SO& so, std::string* number = nullptr) {
    EXPECT_NE(admin.request(SELECT,
                            [oid](WWWconnection& c) {
                              putString(c, "SO");
                              putValue(c, oid);
                            }),
              STATUS_REFUSED);
    // The reply holds the record first and the printed number after it, so the reads must keep
    // this order.
    readRecord(so, admin.connection());
    if (number != nullptr) *number = getString(admin.connection());
  }
  // The stored sale's track and number.
  std::string recorded(std::int32_t oid) {
    // Track and number are joined: "0" means that no invoice was recorded, and "AB-123" a
    // hand-written one.
    SO so;
    storedSale(oid, so);
    return std::string(so.init) + std::to_string(so.count);
  }
  // The change is applied after the defaults, so a test can override them. A safe count of 0 keeps
  // the low-stock question out of tests that do not ask for it.
  void settings(const std::function<void(InvoicePort&)>& change) {
    InvoicePort p;
    p.edUniNo = "12345678";
    p.businessID = "87654321";
    p.safeCount = 0;
    change(p);
    storeInvoicePort(p);
    localDatabase().commit();
  }
  // E-invoices with tax from the offline stock AB 100-149 (the XML file,
  // or the outside program's files).
  static void offlineStock(InvoicePort& p, bool xml) {
    p.useElecInvoice = true;
    p.needTax = true;
    p.offline = true;
    p.createXML = xml;
    p.init = "AB";
    p.InvoiceBeginNo = 100;
    p.InvoiceEndNo = 149;
  }
  // The text fields of the record are pointers, so they are copied into strings before the commit.
  // Read the track through the two parameters and use the returned copy for its numbers and flags.
  InvoicePort storedSettings(std::string& track, std::string& pendingTrack) {
    dbCursor<InvoicePort> cursor;
    InvoicePort copy = *firstInvoicePort(cursor);
    track = copy.init;
    pendingTrack = copy.newInvoiceTrack;
    localDatabase().commit();
    return copy;
  }
  // An empty text matches any box, because find("") succeeds at position 0. Tests use that when
  // only the appearance of a box matters.
  void expectBox(const std::string& text, int answer = ui::mrOk) {
    responder().expectForm("TYesNoForm").answer([text, answer](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = answer;
    });
  }
  void expectDialog(std::function<void(TInvoiceForm&)> driver) {
    responder().expectForm("TInvoiceForm").answer([driver](ui::TForm& f) { driver(dynamic_cast<TInvoiceForm&>(f)); });
  }
  // An outside program of the hand-over folder that notes each start.
  void programCountingItsStarts(const std::string& name) {
    const std::string script = programs + "/" + name;
    // The script appends, so a second start adds a second line and can be counted.
    std::ofstream(script) << "#!/bin/sh\necho started >> \"" << programs << "/starts.log\"\n";
    ::chmod(script.c_str(), 0755);
  }
  // The starts noted so far (once the first is there).
  std::string startsLogged() {
    // The program runs on its own after the issue has returned, so the log may come late. The wait
    // is at most 100 times 50 ms, five seconds, and covers the first start only.
    for (int i = 0; i < 100 && !std::filesystem::exists(programs + "/starts.log"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read(programs + "/starts.log");
  }
  // Runs the issue over the admin link, with no way to reconnect. Answers for the expected forms
  // must be queued before the call.
  void run() {
    InvoiceIssue issue(nullptr, admin.connection(), sale, false);
    issue.run();
  }

  // The order of the members matters: admin takes its port from server, so server has to be
  // declared first; it is also destroyed after admin.
  testing_support::ShopServer server{ZORVANTA_SERVER_604};
  testing_support::ShopTill admin{server.port(), "ADMIN", "OPEN"};
  std::string programs;
  InvoiceSale sale;
};

// No dialog answer is queued, because neither sale may open one: the first already has a track and
// the second has nothing to pay.
TEST_F(Issue, ASaleWithATrackOrNothingToPayGetsNoDialog) {
  settings([](InvoicePort& p) { p.needInvoice = true; });
  sale.orderOid = stored();
  sale.init = "AB";
  run();
  sale.init.clear();
  sale.payable = "0";
  run();
  EXPECT_EQ(recorded(sale.orderOid), "0") << "nothing recorded";
}

TEST_F(Issue, APendingRangeOfThisPeriodIsTakenIntoUse) {
  settings([](InvoicePort& p) {
    offlineStock(p, true);
    // The stock ends at 149, so a next number of 150 means that it is used up and the pending
    // range has to step in.
    p.count = 150;
    p.period = "11504";
    p.newInvoiceTrack = "CD";
    p.newInvoiceBeginNo = "200";
    p.newInvoiceEndNo = "249";
    p.newRemainder = "50";
    p.newPeriod = "11504";
  });
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) {
    EXPECT_EQ(d.YesButton.Caption, "捐贈");
    EXPECT_TRUE(d.toolButton.Visible);
    // The number of an e-invoice comes from the stock, so the cashier cannot edit it.
    EXPECT_FALSE(d.count.Enabled);
    d.ModalResult = ui::mrYes;
  });
  run();
  EXPECT_EQ(sale.init, "CD");
  EXPECT_EQ(sale.count, "200");
  EXPECT_EQ(recorded(sale.orderOid), "CD200");
  std::string track, pending;
  const InvoicePort p = storedSettings(track, pending);
  EXPECT_EQ(track, "CD");
  // Number 200 was issued, so the pending range is now the current one and continues at 201.
  EXPECT_EQ(p.count, 201);
  EXPECT_TRUE(p.newUsed);
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/PAGE_A00012.xml")));
}

TEST_F(Issue, ANewPeriodHandsTheOldRangeToTheEditProgram) {
  programCountingItsStarts("Bravedit.exe");
  settings([](InvoicePort& p) {
    offlineStock(p, true);
    p.count = 120;
    // December 2025 is over on the fixed date. The old range is left at 120, so 120 to 149 are the
    // blank numbers that must be handed back.
    p.period = "11412";
    p.newInvoiceTrack = "EF";
    p.newInvoiceBeginNo = "300";
    p.newInvoiceEndNo = "349";
    p.newPeriod = "11504";
  });
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  run();
  EXPECT_EQ(lines(read(programs + "/Bravedit_data.txt")),
            (std::vector<std::string>{"Blank_invoice", "12345678", "87654321", "11412", "AB", "00000120", "00000149"}));
  EXPECT_EQ(startsLogged(), "started\n");
  // The sale gets the first number of the new range, not the 120 that was still free in the old
  // one.
  EXPECT_EQ(recorded(sale.orderOid), "EF300");
}

TEST_F(Issue, AHandWrittenNumberIsRecordedNegatedAndNoneAsksAgainOnARefusal) {
  settings([](InvoicePort& p) {
    p.needInvoice = true;
    p.init = "AB";
    p.count = 1;
  });
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) {
    d.count.setText("123");
    d.ModalResult = ui::mrOk;  // "手寫"
  });
  run();
  // The minus sign marks a number written by hand, and it is stored with the sale in the same
  // form.
  EXPECT_EQ(sale.count, "-123");
  EXPECT_EQ(recorded(sale.orderOid), "AB-123");

  // No invoice on a sale the server does not have: asked, No ends.
  sale.init.clear();
  // The server has no sale with this object id, so recording is refused although the link works.
  sale.orderOid = 999999;
  expectDialog([](TInvoiceForm& d) {
    EXPECT_TRUE(d.NoAction.Enabled());
    d.ModalResult = ui::mrCancel;
  });
  // Answering No here ends the issue; Yes would try the recording again.
  expectBox("無法轉送發票更改, 是否再試?", ui::mrCancel);
  run();
  EXPECT_EQ(sale.init, "");
  EXPECT_EQ(sale.count, "0");

  // The right that forbids "不用": the dialog offers no way out without an invoice.
  currentEmployee.record.insertPermission = 1024;
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) {
    EXPECT_FALSE(d.NoAction.Enabled());
    d.count.setText("7");
    d.ModalResult = ui::mrOk;
  });
  run();
  // The earlier refusals leave no trace on this new sale: the hand-written 7 is recorded on it,
  // negated.
  EXPECT_EQ(recorded(sale.orderOid), "AB-7");
}

TEST_F(Issue, ANumberOnAStoredSaleIsRefusedAndTheStockMovesOn) {
  // Another sale already holds AB123, the very number that the stock offers next. The server's
  // check has to find it there.
  stored("AB", 123);
  settings([](InvoicePort& p) {
    offlineStock(p, true);
    p.count = 123;
    p.period = "11504";
  });
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  expectBox("AB00000123電子發票編號已經使用, 不能再用.");
  // The forms are answered in the order they were queued: dialog, refusal, dialog again. By then
  // the stock has moved on to 124.
  expectDialog([](TInvoiceForm& d) {
    EXPECT_EQ(d.count.Text(), "124");
    d.ModalResult = ui::mrYes;
  });
  run();
  EXPECT_EQ(recorded(sale.orderOid), "AB124");
}

TEST_F(Issue, ALowOfflineStockAsksForNewNumbersAtTheSafeCount) {
  // What counts is how many numbers remain after this one: 149 - 139 = 10 reaches the safe count
  // of 10 and asks, while 149 - 138 = 11 does not.
  for (const int next : {139, 138}) {
    settings([next](InvoicePort& p) {
      offlineStock(p, true);
      p.count = next;
      p.safeCount = 10;
      p.period = "11504";
    });
    // The sale object is reused, and a sale that already has a track would get no dialog.
    sale.init.clear();
    sale.orderOid = stored();
    expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
    // Ten left asks (answered No: the stock goes on); eleven does not.
    if (next == 139) expectBox("電子發票編號只剩餘10個, 是否取新的嗎?", ui::mrCancel);
    run();
    // Refusing new numbers does not hold up the sale: the offered number is used in both rounds.
    EXPECT_EQ(recorded(sale.orderOid), "AB" + std::to_string(next));
  }
}

TEST_F(Issue, APendingRangeOfAnEarlierPeriodIsAskedAboutThenGivenUp) {
  settings([](InvoicePort& p) {
    offlineStock(p, true);
    p.count = 150;
    p.period = "11504";
    p.newInvoiceTrack = "CD";
    p.newInvoiceBeginNo = "200";
    p.newInvoiceEndNo = "249";
    // The pending range belongs to the period ending in February 2026, so it cannot be used in
    // March.
    p.newPeriod = "11502";
  });
  sale.orderOid = stored();
  // Answering No does not settle the matter: the same question comes a second time and is then
  // answered Yes.
  expectBox("未用的發票是否已成功回傳?", ui::mrCancel);
  expectBox("未用的發票是否已成功回傳?");
  // The run again: the range of the earlier period is given up and a new
  // one asked for: the settings form tells why it has none (no service
  // here), and the stock is empty.
  expectBox("");
  expectBox("電子發票編號沒有新的發票可用, 請盡快申請才能使用.");
  run();
  std::string track, pending;
  const InvoicePort p = storedSettings(track, pending);
  EXPECT_EQ(track, "CD");
  // The range ended at 249, so a next number of 250 marks it as used up without deleting it.
  EXPECT_EQ(p.count, 250) << "the old range given up";
  EXPECT_EQ(recorded(sale.orderOid), "0");
}

TEST_F(Issue, AMissingInvoiceProgramEndsTheIssueWithoutRecording) {
  settings([](InvoicePort& p) {
    // Without the XML file the e-invoice goes through the outside program, and none has been put
    // in the folder.
    offlineStock(p, false);
    p.count = 130;
    p.period = "11504";
  });
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  expectBox("找不到檔案: " + programs + "/Bravik.exe");
  run();
  // The track is cleared again, so the sale counts as having no invoice.
  EXPECT_EQ(sale.init, "");
  EXPECT_EQ(recorded(sale.orderOid), "0");
}

TEST_F(Issue, TheInvoiceProgramSeesACompleteDataFileAtItsStart) {
  const std::string script = programs + "/Bravik.exe";
  // The script copies data.txt as the first thing it does. The copy therefore shows what the file
  // held when the program was started, and it is compared with the final file below.
  std::ofstream(script) << "#!/bin/sh\ncp \"" << programs << "/data.txt\" \"" << programs << "/seen.txt\"\n";
  ::chmod(script.c_str(), 0755);
  // The start file overrides the stock: the sale gets CD12345678 and not AB130.
  std::ofstream(programs + "/start.txt") << "CD12345678";
  settings([](InvoicePort& p) {
    offlineStock(p, false);
    p.count = 130;
    p.period = "11504";
  });
  sale.orderOid = stored();
  sale.visa = "4321";
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  run();
  EXPECT_EQ(recorded(sale.orderOid), "CD12345678");
  for (int i = 0; i < 100 && !std::filesystem::exists(programs + "/seen.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read(programs + "/seen.txt"), read(programs + "/data.txt"));
  // The file begins with the "Y" line and the seller's name, so the number is at index 2.
  EXPECT_EQ(lines(read(programs + "/data.txt"))[2], "CD12345678");
  EXPECT_EQ(read(programs + "/json.txt"),
            "{\"version\":\"1\",\"visa\":\"4321\",\"heartNo\":\"\",\"invoiceNo\":\"A00012\"}\r\n");
}

TEST_F(Issue, TheProgramOfTheSettingIsStartedAndTheScreensTextsNameTheFeeAllowanceAndAMissingProgram) {
  clientSettings().invoicePrinterProgram = "print-invoice";
  settings([](InvoicePort& p) {
    p.useElecInvoice = true;
    p.needInvoice = true;
    p.init = "AB";
    p.count = 5;
  });
  sale.totalFee = "10";
  sale.discountAmount = "3";
  // Only three keys get words of the screen's own; the others fall back to the default text that
  // the caller passes in.
  const auto texts = [](const char* key, const char* def) -> std::string {
    if (std::string(key) == "ServiceCharge") return "Service";
    if (std::string(key) == "discountAmount") return "Allowance";
    if (std::string(key) == "NoFile") return "Missing: ";
    return def;
  };
  // No tax: the files are written without the program; the texts name the
  // fee and the allowance.
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  {
    InvoiceIssue issue(nullptr, admin.connection(), sale, false);
    issue.texts = texts;
    issue.run();
  }
  const std::vector<std::string> l = lines(read(programs + "/dataN.txt"));
  ASSERT_GE(l.size(), 10u);
  // The last ten lines are two blocks of five. With a single sale line the fee is number 2 and the
  // allowance number 3.
  EXPECT_EQ(std::vector<std::string>(l.end() - 10, l.end()),
            (std::vector<std::string>{"Service", "1", "10", "10", "2", "Allowance", "1", "-3", "-3", "3"}));
  // With tax the program is needed: the setting's name, in the screen's words.
  settings([](InvoicePort& p) {
    offlineStock(p, false);
    p.count = 130;
    p.period = "11504";
  });
  sale.init.clear();
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  // The path ends in the name from the settings and not in Bravik.exe, which shows that the
  // setting is used.
  expectBox("Missing: " + programs + "/print-invoice");
  {
    InvoiceIssue issue(nullptr, admin.connection(), sale, false);
    issue.texts = texts;
    issue.run();
  }
  EXPECT_EQ(recorded(sale.orderOid), "0");
  // Once it is there, it is the one started.
  programCountingItsStarts("print-invoice");
  sale.init.clear();
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  run();
  // The failed attempt did not use up a number, so 130 is still the next one.
  EXPECT_EQ(recorded(sale.orderOid), "AB130");
  EXPECT_EQ(startsLogged(), "started\n");
}

TEST_F(Issue, ARangeGivenUpAtANewPeriodIsHandedBackOnceNotAtEveryCheckout) {
  programCountingItsStarts("Bravedit.exe");
  settings([](InvoicePort& p) {
    offlineStock(p, true);
    p.count = 120;
    // The range is from a past period and no pending range is set. Its numbers 120 to 149 are
    // handed back at the first checkout, and the second must find nothing more to hand back.
    p.period = "11412";
  });
  for (int checkout = 0; checkout < 2; ++checkout) {
    sale.orderOid = stored();
    // No new range can be had (the settings form tells why, then the stock
    // is empty): the sale goes without an invoice.
    expectBox("");
    expectBox("電子發票編號沒有新的發票可用, 請盡快申請才能使用.");
    run();
    EXPECT_EQ(recorded(sale.orderOid), "0");
  }
  // A wrong second start would be logged in the background, so it gets some time to appear before
  // the log is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(startsLogged(), "started\n");
}

TEST_F(Issue, ACancelledDonationOrCarrierCodeAsksAgainAndAnEnteredOneReachesTheProgram) {
  programCountingItsStarts("Bravik.exe");
  settings([](InvoicePort& p) {
    offlineStock(p, false);
    p.count = 130;
    p.period = "11504";
  });
  sale.orderOid = stored();
  // Queues an answer to the code box: a null text cancels it, and any other text is typed and
  // confirmed.
  const auto codeAsked = [this](const std::string& prompt, const char* typed) {
    responder().expectForm("TInputForm").answer([prompt, typed](ui::TForm& f) {
      auto& box = dynamic_cast<TInputForm&>(f);
      EXPECT_EQ(box.msg.Caption, prompt);
      if (typed == nullptr) {
        f.ModalResult = ui::mrCancel;
        return;
      }
      box.inputText.setText(typed);
      f.ModalResult = ui::mrOk;
    });
  };
  // "捐贈", cancelled; "載具", cancelled; "捐贈" with a code.
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrOk; });
  codeAsked("請輸入捐贈碼:", nullptr);
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrRetry; });
  codeAsked("請用掃描槍掃手機上的條碼:", nullptr);
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrOk; });
  codeAsked("請輸入捐贈碼:", "8585");
  // The object is created here instead of through run(), so that the donation and carrier codes
  // can be read afterwards.
  InvoiceIssue issue(nullptr, admin.connection(), sale, false);
  issue.run();
  EXPECT_EQ(issue.donation, "8585");
  EXPECT_EQ(issue.carrier, "");
  // The two cancelled rounds took nothing from the stock: the invoice still gets 130.
  EXPECT_EQ(recorded(sale.orderOid), "AB130");
  const std::vector<std::string> l = lines(read(programs + "/data.txt"));
  ASSERT_GE(l.size(), 19u);
  EXPECT_EQ(l[16], "") << "no carrier";
  EXPECT_EQ(l[17], "8585");
  EXPECT_EQ(startsLogged(), "started\n");
}

// ---- recording over a link that breaks ---------------------------------------------

// The till's own link goes through a relay that may lose the record; a
// broken link is logged in again as the main window would.
class Recording : public Issue {
 protected:
  using Action = testing_support::LinkRelay::Action;
  // Only the till's link passes through the relay. The admin link goes straight to the server, so
  // recorded() and uses() see what really arrived even while the relay is cutting.
  void SetUp() override {
    Issue::SetUp();
    relay = std::make_unique<testing_support::LinkRelay>(server.port());
    ASSERT_TRUE(logIn());
  }
  void TearDown() override {
    // The relay forwards to the server, so it is stopped before the base class cleans up.
    relay.reset();
    Issue::TearDown();
  }
  bool logIn() {
    till.reset();
    till.socket = socket_t::connectTo(("127.0.0.1:" + std::to_string(relay->port())).c_str(),
                                      socket_t::tcpDomain, 1, 5);
    if (!till.socket || !till.socket->isOk()) return false;
    // The login request is written in a fixed order: protocol version, a zero, name and password.
    // The exchange then sends it.
    putValue<std::int32_t>(till, clientProtocolVersion);
    putValue<std::int32_t>(till, 0);
    putString(till, "ADMIN");
    putString(till, "OPEN");
    if (!orders::exchange(till, LOGIN)) return false;
    // Counts logins that got an answer, including refused ones. The tests compare this count
    // before and after an issue to see how often it reconnected.
    ++logins;
    try {
      // A negative value is a refusal, and a link that breaks before the value arrives counts as a
      // failed login too.
      return getValue<std::int32_t>(till) >= 0;
    } catch (const LinkError&) {
      return false;
    }
  }
  void issueOnTill() {
    InvoiceIssue issue(nullptr, till, sale, false);
    // This lets the issue replace a broken link by itself. logIn renews the same connection object
    // that the issue was given, so the issue can go on using it.
    issue.reconnect = [this] { return logIn(); };
    issue.run();
  }
  // Every record of an invoice on a sale is lost from now on (or not).
  void loseRecords(bool lose) {
    // The length of 10 takes in the zero byte after the nine letters, so the rule matches the
    // whole name and not just its beginning. A plain C string would lose that byte.
    if (lose) relay->cutEvery(UPDATE, std::string("SOInvoice\0", 10), Action::loseRequest);
    else relay->setRule({});
  }
  // How many settled sales carry the invoice (the server's own count).
  std::int32_t uses(const std::string& track, std::int32_t number) {
    // The answer itself is the count, so nothing more is read from the link.
    const std::int32_t n = admin.request(LISTRECORD, [&](WWWconnection& c) {
      putString(c, "SOInvoice");
      putString(c, track.c_str());
      putString(c, std::to_string(number).c_str());
    });
    return n;
  }
  std::int32_t storedNext() {
    std::string track, pending;
    return storedSettings(track, pending).count;
  }
  // A new stored sale on screen: its object id, number and branch.
  void newSale() {
    sale.init.clear();
    sale.orderOid = stored();
    SO so;
    // A kept invoice is matched with its sale by number as well as by object id, so the sale on
    // screen needs the number that the server holds.
    storedSale(sale.orderOid, so, &sale.id);
    sale.branch = static_cast<std::int32_t>(so.branch.getOid());
  }
  void offlineAt(std::int32_t next) {
    settings([next](InvoicePort& p) {
      offlineStock(p, true);
      p.count = next;
      p.period = "11504";
    });
  }

  std::unique_ptr<testing_support::LinkRelay> relay;
  WWWconnection till;
  int logins = 0;
};

// With the answer lost, the server already has the invoice and must accept the same record again
// for the same sale. With the request lost, it has nothing yet. Both must end with one recorded
// number after a single new login.
TEST_F(Recording, ARecordCutAfterTheIssueGoesThroughOnANewLogin) {
  for (const Action action : {Action::loseReply, Action::loseRequest}) {
    SCOPED_TRACE(action == Action::loseReply ? "answer lost" : "request lost");
    // The first round leaves its number on a stored sale, so the second starts elsewhere to avoid
    // being refused as a duplicate.
    offlineAt(action == Action::loseReply ? 130 : 140);
    newSale();
    relay->cutNext(UPDATE, std::string("SOInvoice\0", 10), action);
    const int before = logins;
    expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
    issueOnTill();
    const std::string number = action == Action::loseReply ? "130" : "140";
    EXPECT_EQ(recorded(sale.orderOid), "AB" + number);
    EXPECT_EQ(logins, before + 1);
    EXPECT_EQ(keptInvoiceCount(), 0);
    EXPECT_EQ(storedNext(), std::stoi(number) + 1);
  }
}

TEST_F(Recording, ALinkThatStaysDownKeepsTheInvoiceTellsOnceAndTheNextSaleRecordsIt) {
  offlineAt(130);
  newSale();
  const std::int32_t first = sale.orderOid;
  loseRecords(true);
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  // One message, and the cashier sells on.
  expectBox("AB00000130 發票已開立, 但無法轉送到銷售單, 連線恢復後會自動轉送.");
  issueOnTill();
  // The link was cut once for each allowed try, so the issue gave up after its limit and did not
  // go on for ever.
  EXPECT_EQ(relay->cuts(), InvoiceIssue::recordTries);
  // The invoice exists on paper or in its file, so the sale on screen shows it although the server
  // does not have it yet.
  EXPECT_EQ(sale.init + sale.count, "AB130");
  EXPECT_EQ(recorded(first), "0");
  EXPECT_EQ(storedNext(), 131) << "the number is never offered again";
  EXPECT_EQ(keptInvoiceCount(), 1);

  // The link is back: the next sale's issue records the kept one first.
  loseRecords(false);
  // The last try left the link broken, so the till logs in before the next sale.
  ASSERT_TRUE(logIn());
  newSale();
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  issueOnTill();
  EXPECT_EQ(recorded(first), "AB130");
  EXPECT_EQ(recorded(sale.orderOid), "AB131");
  EXPECT_EQ(keptInvoiceCount(), 0);
  // Sending a kept record later must not put the number on a second sale, so the server's own
  // count is checked for both.
  EXPECT_EQ(uses("AB", 130), 1);
  EXPECT_EQ(uses("AB", 131), 1);
}

TEST_F(Recording, AKeptInvoiceWhoseSaleIsGoneOrAnotherIsToldAndDropped) {
  // A sale the server no longer has, and one whose object id now holds
  // another sale: nothing is recorded onto either.
  InvoiceRecord gone{999999, "", 0, "AB", "77"};
  // This object id exists, but the sale number beside it is a different one, as after an id has
  // been reused.
  InvoiceRecord other{stored(), "S-NOT-THIS", 0, "AB", "78"};
  keepIssuedInvoice(gone);
  keepIssuedInvoice(other);
  std::vector<std::string> told;
  EXPECT_EQ(settleKeptInvoices(
                till, [](const char*, const char* d) { return std::string(d); },
                [&told](const std::string& t) { told.push_back(t); }),
            0);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[0].find("AB00000077"), std::string::npos) << told[0];
  // The message names the sale number too, when there is one, and the invoice number is padded to
  // eight digits.
  EXPECT_NE(told[1].find("S-NOT-THIS AB00000078"), std::string::npos) << told[1];
  EXPECT_EQ(recorded(other.orderOid), "0");
  EXPECT_EQ(keptInvoiceCount(), 0);

  // At the checkout: the server's answer, the number used all the same.
  offlineAt(130);
  sale.orderOid = 999999;
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  // The server's answer is final, unlike a broken link: trying later could not help, so the
  // invoice is not kept.
  expectBox("找不到銷售單: AB00000130");
  issueOnTill();
  // The invoice had already been issued, so its number counts as used although no sale carries it.
  EXPECT_EQ(storedNext(), 131);
  EXPECT_EQ(keptInvoiceCount(), 0);
}

TEST_F(Recording, NoInvoiceOverABrokenLinkAsksAndAYesLogsInAgain) {
  settings([](InvoicePort& p) {
    p.needInvoice = true;
    p.init = "AB";
    p.count = 1;
  });
  newSale();
  relay->cutNext(UPDATE, std::string("SOInvoice\0", 10), Action::loseRequest);
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrCancel; });
  // Only the first record is cut, so the Yes, together with the new login, gets the second one
  // through.
  expectBox("無法轉送發票更改, 是否再試?", ui::mrOk);
  const int before = logins;
  issueOnTill();
  EXPECT_EQ(logins, before + 1);
  EXPECT_EQ(keptInvoiceCount(), 0) << "no invoice is nothing to keep";
}

TEST_F(Recording, ANumberCheckOverABrokenLinkAsksAgainOnANewLoginAndNeverLoops) {
  struct Case {
    const char* name;
    bool linkStaysDown;
    std::int32_t next;
  } cases[] = {{"cut once", false, 130}, {"down for the check", true, 140}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    offlineAt(c.next);
    newSale();
    // This cuts the question whether the number is in use, not the record. If that question cannot
    // be answered, the issue goes on with the offered number instead of holding up the sale.
    if (c.linkStaysDown) relay->cutEvery(LISTRECORD, std::string("SOInvoice\0", 10), Action::loseRequest);
    else relay->cutNext(LISTRECORD, std::string("SOInvoice\0", 10), Action::loseRequest);
    expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
    issueOnTill();
    relay->setRule({});
    EXPECT_EQ(recorded(sale.orderOid), "AB" + std::to_string(c.next));
    EXPECT_EQ(storedNext(), c.next + 1);
  }
}

// The till stops dead between the issue and its record (killed while the
// record is on its way); started again, it never offers the number again
// and the number reaches its sale.
TEST_F(Recording, AKilledTillNeverIssuesTheNumberTwiceAndRecordsItWhenStartedAgain) {
  offlineAt(130);
  newSale();
  const std::int32_t first = sale.orderOid;
  localDatabase().commit();
  // The database is closed before the fork so that parent and child do not share one open copy.
  // The child opens the file itself, and the parent opens it again once the child is dead.
  localDatabase().close();
  std::atomic<pid_t> child{0};
  std::atomic<int> killed{0};
  relay->setRule([&](std::int32_t code, const std::string& request) {
    // The pid is known only after the fork. Until then it is 0, and kill with 0 would signal the
    // whole process group, this test included.
    if (code == UPDATE && request.rfind(std::string("SOInvoice\0", 10), 0) == 0 && child.load() > 0) {
      ::kill(child.load(), SIGKILL);
      ++killed;
      return Action::loseRequest;
    }
    return Action::pass;
  });
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // Threads do not survive a fork, so the relay and its rule keep running in the parent. The child
  // reaches them through its new login, as a separate till would.
  if (pid == 0) {
    // The till: its own run of the program on the terminal's database.
    if (!localDatabase().open("ZorvantaClient", dir.file("ZorvantaClient.jov").c_str()) || !logIn()) ::_exit(3);
    expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
    issueOnTill();
    ::_exit(4);  // never reached: the record kills it
  }
  child = pid;
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The child must die by the signal. An exit code of 3 means that it could not open the database
  // or log in, and 4 that it finished the issue without being killed.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(killed.load(), 1);
  // This clears the rule that kills, so the restarted till can record again.
  loseRecords(false);
  EXPECT_EQ(recorded(first), "0") << "the record never arrived";

  // Started again on the same database.
  ASSERT_TRUE(localDatabase().open("ZorvantaClient", dir.file("ZorvantaClient.jov").c_str()));
  // The next number and the kept invoice were both in the database before the record was sent.
  // That order is what stops a killed till from issuing 130 twice.
  EXPECT_EQ(storedNext(), 131);
  EXPECT_EQ(keptInvoiceCount(), 1);
  ASSERT_TRUE(logIn());
  newSale();
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  // The issue for the second sale first settles the kept invoice, so 130 reaches its sale and the
  // new one gets 131.
  issueOnTill();
  EXPECT_EQ(recorded(first), "AB130");
  EXPECT_EQ(recorded(sale.orderOid), "AB131");
  EXPECT_EQ(uses("AB", 130), 1);
  EXPECT_EQ(uses("AB", 131), 1);
  EXPECT_EQ(keptInvoiceCount(), 0);
}

// ---- the online number service ---------------------------------------------------------

class OnlineNumbers : public Recording {
 protected:
  void online(const testing_support::HttpStandIn& service, std::int32_t safe = 0) {
    settings([&](InvoicePort& p) {
      p.useElecInvoice = true;
      p.needTax = true;
      p.createXML = true;
      p.edUniNo = "04595257";
      p.safeCount = safe;
      // The record stores only a pointer to the address, and the row is written after this lambda
      // has returned. The text therefore lives in a member; a local string would be gone by then.
      urlText = service.endpoint() + "/range";
      p.url = urlText.c_str();
    });
  }
  std::string urlText;
};

TEST_F(OnlineNumbers, TheServiceNumberIsIssuedAndALowRemainderWarned) {
  testing_support::HttpStandIn service(
      R"({"RetCode":"1","Content":{"id":"5","InvoiceTrack":"XY","InvoiceBeginNo":"12300","InvoiceEndNo":"12349",)"
      R"("InvoiceCurrentNo":"12345","Remainder":"5"}})");
  // The service reports 5 numbers left, which is below the safe count of 10, so the warning
  // follows the dialog.
  online(service, 10);
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  expectBox("電子發票編號只剩餘5個, 沒有新的發票可用, 請盡快申請.");
  issueOnTill();
  // The service's current number, 12345, is the one used, not the beginning of its range.
  EXPECT_EQ(recorded(sale.orderOid), "XY12345");
  // One checkout asks the service once; the remainder comes with the same answer.
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(OnlineNumbers, ADeadServiceLetsEveryCashierOnWithoutAnEInvoice) {
  // A cashier who may not choose "不用": the dialog offers no way out.
  currentEmployee.record.insertPermission = 1024;
  // A failing call, an answer without a number and no answer at all must end the same way, though
  // the second shows a different message.
  struct Case {
    const char* name;
    const char* status;
    bool answers;
  } cases[] = {{"answers 500", "500 Internal Server Error", true},
               {"answers no number", "200 OK", true},
               {"never answers", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::HttpStandIn service(R"({"RetCode":"0","Content":{}})", c.answers);
    if (c.answers) service.setStatus(c.status);
    online(service);
    sale.init.clear();
    sale.orderOid = stored();
    const std::string why = std::string(c.status) == "200 OK" ? "電子發票編號沒有新的發票可用" : "無法取電子發票.";
    // One dialog and one message are queued for each try. With the empty list checked below, this
    // proves that the issue tries exactly this often and then lets the sale go on without an
    // invoice.
    for (int i = 0; i < InvoiceIssue::serviceTries; ++i) {
      expectDialog([](TInvoiceForm& d) {
        EXPECT_FALSE(d.NoAction.Enabled());
        d.ModalResult = ui::mrYes;
      });
      expectBox(why);
    }
    issueOnTill();
    EXPECT_TRUE(responder().pending().empty());
    EXPECT_EQ(sale.init, "");
    EXPECT_EQ(recorded(sale.orderOid), "0");
    EXPECT_EQ(service.requests().size(), static_cast<std::size_t>(InvoiceIssue::serviceTries));
  }
}

// ---- the paper roll on a pseudo-terminal printer ------------------------------------

class PaperRoll : public Issue {
 protected:
  void SetUp() override {
    Issue::SetUp();
    ASSERT_TRUE(com3.ok());
    // The ports are first pointed at files that do not exist, so the search for a printer cannot
    // touch a real device. Port 3 is set afterwards, because the loop would overwrite it.
    for (int n = 1; n <= 8; ++n) clientSettings().serialPorts[n] = dir.file("no-device-" + std::to_string(n));
    clientSettings().serialPorts[3] = com3.device();
  }
  void roll(std::int32_t next) {
    settings([next](InvoicePort& p) {
      p.needInvoice = true;
      p.port = 0;  // the first port there is: COM3
      p.init = "AB";
      p.count = next;
      p.edCompName = "好吃店";
    });
  }
  std::int32_t storedNext() {
    std::string track, pending;
    return storedSettings(track, pending).count;
  }
  PtyPort com3;
};

// Twenty items do not fit on one invoice. The sale records the first number, 1000, and the roll
// moves on by two to 1002.
TEST_F(PaperRoll, TwentyItemsOnOneLineTakeTwoNumbersAndTheCardIsMasked) {
  roll(1000);
  sale.lines.clear();
  for (int i = 1; i <= 20; ++i) sale.lines.push_back({0, std::to_string(i), "品" + std::to_string(i), "1", "5", "5"});
  // The remark holds the card number. Of its ten digits the print shows six stars and the last
  // four.
  sale.remark = "1234567890";
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
  run();
  EXPECT_EQ(recorded(sale.orderOid), "AB1000");
  EXPECT_EQ(storedNext(), 1002);
  const std::string job = com3.received();
  EXPECT_NE(job.find("信用卡:******7890"), std::string::npos);
  EXPECT_EQ(job.find("1234567890"), std::string::npos);
}

TEST_F(PaperRoll, PrintedByCategoryOneLineSumsAndTwoLinesNameEach) {
  const std::int32_t drinks = product_shop::addCategory(admin, "飲品");
  ASSERT_GT(drinks, 0);
  std::vector<std::int32_t> products;
  for (const char* name : {"可樂", "奶茶"}) {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    p.id = name;
    p.name = name;
    products.push_back(product_shop::addProduct(admin.connection(), p, product_shop::everyBranch({branch()}, 5, 10)));
    ASSERT_GT(products.back(), 0);
  }
  // Counts how often a text occurs in the printed job, so that one heading can be told from two.
  const auto count = [](const std::string& job, const std::string& text) {
    int n = 0;
    for (std::size_t at = job.find(text); at != std::string::npos; at = job.find(text, at + 1)) ++n;
    return n;
  };
  for (const bool twoLines : {false, true}) {
    settings([twoLines](InvoicePort& p) {
      p.needInvoice = true;
      p.port = 0;
      p.init = "AB";
      // The rounds use different numbers, because the first one stays on a stored sale.
      p.count = twoLines ? 600 : 500;
      p.printCategory = true;
      p.UseTwoLines = twoLines;
    });
    sale.init.clear();
    sale.lines = {{products[0], "1", "可樂", "1", "30", "30"}, {products[1], "2", "奶茶", "1", "25.5", "25.5"}};
    sale.orderOid = stored();
    expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
    run();
    const std::string job = com3.received();
    // Both products are in the same category: one line names it once with the sum, two lines name
    // it for each product. The product names must not appear at all.
    EXPECT_EQ(count(job, "飲品"), twoLines ? 2 : 1) << twoLines;
    EXPECT_EQ(count(job, "可樂"), 0);
    // 30 + 25.5 = 55.5, and the printed sum drops the fraction.
    if (!twoLines) EXPECT_NE(job.find("55T"), std::string::npos) << job;
  }
}

TEST_F(PaperRoll, TheRollNearItsEndIsWarnedAbout) {
  // The warning looks at the number that comes next: issuing 1243 makes it 1244, and the message
  // reports 244.
  for (const std::int32_t next : {1243, 1249}) {
    roll(next);
    sale.init.clear();
    sale.orderOid = stored();
    expectDialog([](TInvoiceForm& d) { d.ModalResult = ui::mrYes; });
    // 1244 warns; 1250 does not.
    if (next == 1243) expectBox("發票編號已經用到244, 請更換.");
    run();
    EXPECT_EQ(storedNext(), next + 1);
  }
}


// ---- the night market's own invoice on the roll --------------------------------------------

class NightRoll : public PaperRoll {
 protected:
  // A sale of `items` lines (each 5) stored, its invoice issued as the
  // cashier answers the dialog.
  // `thenShown`: what the screen shows after the dialog.
  void issue(int items, int choice = ui::mrYes, const std::function<void()>& thenShown = {}) {
    sale.lines.clear();
    for (int i = 1; i <= items; ++i) sale.lines.push_back({0, std::to_string(i), "品" + std::to_string(i), "1", "5", "5"});
    sale.init.clear();
    sale.orderOid = stored();
    expectDialog([choice](TInvoiceForm& d) { d.ModalResult = choice; });
    // These answers are queued after the dialog's because the responder takes them in the order
    // the forms appear.
    if (thenShown) thenShown();
    issueNightInvoice(nullptr, admin.connection(), sale);
  }
};

// A number covers 17 items: 17 need one, 18 and 34 need two, and 35 need three. A text for the
// whole meal prints as one line, so 40 items need one number. A fee counts as an item, so 17 with
// a fee make 18 and need two.
TEST_F(NightRoll, EachStartedSeventeenItemsTakeANumber) {
  struct Case {
    int items;
    const char* oneLine;
    const char* fee;
    std::int32_t used;
  } cases[] = {{17, "", "0", 1}, {18, "", "0", 2}, {34, "", "0", 2}, {35, "", "0", 3},
               {40, "餐費", "0", 1}, {17, "", "10", 2}};
  std::int32_t next = 2000;
  for (const Case& c : cases) {
    settings([&](InvoicePort& p) {
      p.needInvoice = true;
      p.port = 0;
      p.init = "AB";
      p.count = next;
      p.oneLine = c.oneLine;
    });
    sale.totalFee = c.fee;
    issue(c.items);
    EXPECT_EQ(recorded(sale.orderOid), "AB" + std::to_string(next)) << c.items;
    EXPECT_EQ(storedNext(), next + c.used) << c.items << " " << c.oneLine << " fee " << c.fee;
    // The next case continues where the roll stands, so no number is used twice.
    next = storedNext();
    // The printed job is read and dropped to empty the terminal for the next case.
    com3.received();
  }
}

TEST_F(NightRoll, TheRollWarnsNearItsEndAndTheCardShowsItsLastFour) {
  sale.remark = "ABCDE";
  for (const std::int32_t next : {1242, 1243, 1249}) {
    roll(next);
    // Next numbers 1243 and 1250 pass silently; 1244 warns.
    issue(1, ui::mrYes, [&] {
      if (next == 1243) expectBox("發票編號已經用到244, 請更換.");
    });
    EXPECT_EQ(storedNext(), next + 1);
  }
  // Five characters leave one star before the last four. Letters are masked in the same way as
  // digits.
  EXPECT_NE(com3.received().find("*BCDE"), std::string::npos);
}

TEST_F(NightRoll, HandwrittenIsKeptNegatedCancelledRecordsNoneAndTheRollStays) {
  roll(1000);
  sale.lines = {{0, "1", "品", "1", "5", "5"}};
  sale.orderOid = stored();
  expectDialog([](TInvoiceForm& d) {
    d.count.setText("1234");
    d.ModalResult = ui::mrOk;
  });
  issueNightInvoice(nullptr, admin.connection(), sale);
  EXPECT_EQ(recorded(sale.orderOid), "AB-1234");
  // A hand-written invoice uses no paper from the roll, so the next number stays where it was.
  EXPECT_EQ(storedNext(), 1000);
  issue(1, ui::mrCancel);
  EXPECT_EQ(sale.count, "0");
  EXPECT_EQ(recorded(sale.orderOid), "0");
  EXPECT_EQ(storedNext(), 1000);
  // Neither the hand-written nor the cancelled invoice sent a byte to the printer.
  EXPECT_TRUE(com3.received().empty());
}

TEST_F(NightRoll, WithoutAPrinterNothingIsPrintedTheRollStaysAndTheSaleKeepsNoInvoice) {
  roll(1000);
  // This removes the only port that had a device, so the search finds no printer.
  clientSettings().serialPorts[3] = dir.file("no-device-3");
  issue(3, ui::mrYes, [&] { responder().expectMessage("找不到可用COM PORT."); });
  EXPECT_EQ(sale.init, "");
  EXPECT_EQ(recorded(sale.orderOid), "0");
  // Nothing was printed, so the roll must still stand at the number it had before.
  EXPECT_EQ(storedNext(), 1000);
}

}  // namespace
}  // namespace invoice_test
