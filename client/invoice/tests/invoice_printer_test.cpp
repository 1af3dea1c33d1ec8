// The serial invoice printer and the invoice settings form, headless on a
// local database of their own. Each COM port of the terminal is mapped to a
// pseudo-terminal (or to nothing); the test reads what the printer would
// have received from the master side and the port's settings from the
// slave side.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/invoice/esc_printer.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/invoice_port_form.h"
#include "client/invoice/printer_service.h"
#include "client/invoice/tests/invoice_till.h"
#include "client/invoice/tests/pty_port.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/lang_form.h"
#include "engine/datetime.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using Lines = std::vector<std::string>;

// ---- the printer's pages, without a port ------------------------------------------------------

class PrinterPages : public ::testing::Test {
 protected:
  // One printer per test, filled through the helpers below. PrepareData turns what it holds into
  // `bodyLines`, the page text that these tests check without opening a port.
  TInvoicePrinter printer;
  const Lines header = {"公司", "分店"};

  // Each item costs 10, so the expected total is 10 times `n`. The names I1, I2 and so on differ
  // from the header and page lines, so indexOf can't mistake an item for one of those.
  void items(int n, bool twoLines) {
    auto* list = new TInvoiceLineItemList;
    for (int i = 0; i < n; ++i) {
      auto* item = new TInvoiceLineItem;
      item->name = "I" + std::to_string(i + 1);
      item->detail = "1 X1";
      item->price = 10 * kCurrencyUnit;
      list->Add(item);
    }
    printer.AddLineItems(list);
    printer.twoLines = twoLines;
    printer.AddHeader(header);
  }
  // The first call gives the printer its list and later calls append to it, so a test's items
  // print in the order of its calls.
  void item(const std::string& name, Currency price, const std::string& detail = {}) {
    if (printer.lineItems == nullptr) printer.AddLineItems(new TInvoiceLineItemList);
    auto* i = new TInvoiceLineItem;
    i->name = name;
    i->price = price;
    i->detail = detail;
    printer.lineItems->Add(i);
  }
  // Where a line stands in the body; -1 when it is not there.
  int indexOf(const std::string& line) const {
    // Gives the first match, so for a header that is repeated on page two this is its place on
    // page one.
    for (std::size_t i = 0; i < printer.bodyLines.size(); ++i)
      if (printer.bodyLines[i] == line) return static_cast<int>(i);
    return -1;
  }
};

// A page holds 17 item lines, or 16 when each item takes two. With 18 one-line items the first
// page is 2 header lines, 17 items, the page line and the form feed; the second is 2 header lines,
// 1 item and the total, 25 entries in all.
TEST_F(PrinterPages, BreakAfterSeventeenOneLineItemsOrEightTwoLineItems) {
  const struct {
    int items;
    bool twoLines;
    int bodySize;    // header, item lines, page lines and headers again, total
    // Counted from 0: after 2 header lines and 17 items the page line is at index 19, and after 16
    // item lines at 18.
    int pageLineAt;  // -1: one page
  } cases[] = {
      {17, false, 2 + 17 + 1, -1},
      {18, false, 2 + 17 + 1 + 1 + 2 + 1 + 1, 2 + 17},
      {8, true, 2 + 16 + 1, -1},
      {9, true, 2 + 16 + 1 + 1 + 2 + 2 + 1, 2 + 16},
      {0, false, 2 + 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.items) + (c.twoLines ? " two-line" : " one-line"));
    TInvoicePrinter fresh;
    // The same printer serves every case, and the expected sizes count one case's header and
    // items, so it is emptied before the next fill.
    printer.Clear();
    items(c.items, c.twoLines);
    printer.PrepareData();
    const Lines& body = printer.bodyLines;
    ASSERT_EQ(static_cast<int>(body.size()), c.bodySize);
    EXPECT_EQ(body[0], "公司");
    // indexOf gives -1 for a missing line, which is also the table's value for one page, so this
    // check covers both kinds of case.
    EXPECT_EQ(indexOf("第1/2頁"), c.pageLineAt);
    if (c.pageLineAt >= 0) {
      EXPECT_EQ(body[c.pageLineAt + 1], "\x0c");
      EXPECT_EQ(body[c.pageLineAt + 2], "公司");
      EXPECT_EQ(body[c.pageLineAt + 3], "分店");
    } else {
      EXPECT_EQ(indexOf("\x0c"), -1);
    }
    EXPECT_EQ(body.back(), "合計:$" + std::to_string(10 * c.items) + "元");
  }
}

// A line is 16 bytes of name, a blank, the price right-aligned in 6 and a T, 24 in all. The
// Chinese characters count as two bytes each, so 可樂 takes 4 and is followed by 12 blanks of
// padding.
TEST_F(PrinterPages, ItemLinesAreTwentyFourColumns) {
  item("可樂", 35 * kCurrencyUnit);
  item("ABCDEFGHIJKLMNOPQRS", 1600 * kCurrencyUnit);  // cut at 16
  item("A可樂可樂可樂可樂", 5 * kCurrencyUnit);          // the 8th character would be split: a blank
  // Multiplied before it is divided, so the integer stays exact: 125 * 10000 / 10 is 125000 units,
  // which is 12.5.
  item("找零", 125 * kCurrencyUnit / 10);                // 12.5
  item("退", -100000 * kCurrencyUnit);                   // 7 bytes: no alignment blanks
  item("最貴", 999999 * kCurrencyUnit);
  printer.PrepareData();
  const Lines& body = printer.bodyLines;
  // No header was added, so the body is the six items and the total.
  ASSERT_EQ(body.size(), 7u);
  EXPECT_EQ(body[0], "可樂" + std::string(12, ' ') + " " + std::string(4, ' ') + "35T");
  EXPECT_EQ(body[0].size(), 24u);
  EXPECT_EQ(body[1], "ABCDEFGHIJKLMNOP   1600T");
  EXPECT_EQ(body[2], "A可樂可樂可樂可 " + std::string(" ") + "     5T");
  EXPECT_EQ(body[2].size(), 24u);
  EXPECT_EQ(body[3], "找零" + std::string(12, ' ') + "   12.5T");
  // The sign makes this price 7 bytes, one more than its column, so nothing pads it and this line
  // comes to 25 bytes.
  EXPECT_EQ(body[4], "退" + std::string(14, ' ') + " -100000T");
  EXPECT_EQ(body[5], "最貴" + std::string(12, ' ') + " 999999T");
  // 35 + 1600 + 5 + 12.5 - 100000 + 999999 = 901651.5. The total isn't bound by the six-column
  // limit of an item's price.
  EXPECT_EQ(body[6], "合計:$901651.5元");
}

// The first line is the name alone, with all 24 columns to itself. The second is detail, blank,
// price and T pushed to the right edge: "35 X2 70T" is 9 bytes, so 15 blanks go before it.
TEST_F(PrinterPages, TwoLineItemsPutDetailAndPriceOnTheSecondLine) {
  printer.twoLines = true;
  item("可樂", 70 * kCurrencyUnit, "35 X2");
  item("一二三四五六七八九十一二三", 5 * kCurrencyUnit, "5 X1");  // 26 bytes, cut at 24
  printer.PrepareData();
  const Lines& body = printer.bodyLines;
  ASSERT_EQ(body.size(), 5u);
  EXPECT_EQ(body[0], "可樂");
  EXPECT_EQ(body[1], std::string(15, ' ') + "35 X2 70T");
  EXPECT_EQ(body[1].size(), 24u);
  EXPECT_EQ(body[2], "一二三四五六七八九十一二");
  EXPECT_EQ(body[3], std::string(17, ' ') + "5 X1 5T");
}

// 999999 is the largest price an item may have, and one more throws. The message names the item as
// it would print, cut to 16 bytes.
TEST_F(PrinterPages, APriceAboveTheColumnStopsTheJob) {
  item("可樂", 35 * kCurrencyUnit);
  item("ABCDEFGHIJKLMNOPQRS", 1000000 * kCurrencyUnit);
  try {
    printer.PrepareData();
    FAIL() << "no error";
  } catch (const EInvoicePrintError& e) {
    EXPECT_EQ(std::string(e.what()), "錯誤 ABCDEFGHIJKLMNOP 價格大於999999");
  }
  // The body still holds the first item's line: PrepareData adds lines as it goes and leaves them
  // there when it throws.
  EXPECT_EQ(printer.bodyLines.size(), 1u);
}

TEST_F(PrinterPages, TotalsLines) {
  item("可樂", 70 * kCurrencyUnit);
  printer.receivedText = "100";
  printer.changeText = "30";
  printer.paymentText = "現金";
  printer.PrepareData();
  // The last four lines are total, received, change and payment. The payment line repeats the
  // received amount, not the total.
  const Lines tail(printer.bodyLines.end() - 4, printer.bodyLines.end());
  EXPECT_EQ(tail, (Lines{"合計:$70元", "收取:$100元", "找零:$30元", "現金:$100元"}));
  printer.receivedText.clear();
  printer.changeText.clear();
  printer.PrepareData();
  // Empty received and change texts drop their lines, but the payment line stays with no amount in
  // it. The second PrepareData builds the body anew; had it appended, there would be more than
  // three lines.
  EXPECT_EQ(printer.bodyLines, (Lines{printer.bodyLines[0], "合計:$70元", "現金:$元"}));
}

TEST(InvoiceLineItems, ListCursorAndPriceText) {
  TInvoiceLineItemList list;
  TInvoiceLineItem a, b;
  a.price = 1600 * kCurrencyUnit;
  // Amounts are whole numbers of 1/10000, so 125000 reads as 12.5 and a single unit as 0.0001.
  b.price = 125000;
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&b), 1);
  EXPECT_EQ(list.CurrentItem(), &a);
  list.Next();
  EXPECT_EQ(list.CurrentItem()->GetPriceString(), "12.5");
  // Add answered indexes from 0, but Last answers 2 for a list of two, one past the highest index.
  EXPECT_EQ(list.Last(), 2);
  EXPECT_TRUE(list.IsLast());
  list.First();
  EXPECT_EQ(list.CurrentItem()->GetPriceString(), "1600");
  list.SetItems(0, &b);
  EXPECT_EQ(list.GetItems(0), &b);
  EXPECT_EQ(currencyText(-50 * kCurrencyUnit), "-50");
  EXPECT_EQ(currencyText(1), "0.0001");
}

// ---- the printer on its port, through the settings form ---------------------------------------

class InvoicePrinting : public invoice_test::InvoiceTill {
 protected:
  // Every port number from 1 to 8 gets a path that leads to no device, then 3 and 6 are pointed at
  // pseudo-terminals, so looking up these ports doesn't reach a real serial device of the machine.
  void SetUp() override {
    InvoiceTill::SetUp();
    ASSERT_TRUE(com3.ok());
    ASSERT_TRUE(com6.ok());
    // Only COM3 is there; COM6 is there too, but beyond the ports looked at.
    for (int n = 1; n <= 8; ++n) clientSettings().serialPorts[n] = dir.file("no-device-" + std::to_string(n));
    clientSettings().serialPorts[3] = com3.device();
    clientSettings().serialPorts[6] = com6.device();
  }
  // A hidden form filled as the checkout fills it.
  void fill(TInvoicePortForm& f) {
    // The grid is indexed by column, then row, and row 0 is its heading. Two rows therefore mean
    // one item, with its name in column 0 and its price in column 1.
    f.edCompName.setText("好吃店");
    f.edRegionName.setText("台北店");
    f.edUniNo.setText("12345676");
    f.edAddress.setText("台北市");
    f.edPhone.setText("02-1234");
    f.edDateTime.setText("2024-05-20 09:00:00");
    f.grid.setRowCount(2);
    f.grid.Cells[0][1] = "可樂";
    f.grid.Cells[1][1] = "70";
  }
  static std::string crlf(const Lines& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
  }
  // Puts one known row in the local database before a form is opened. The numbers differ from each
  // other, so a test can tell which field kept its stored value.
  void storeRow(std::int8_t port, const char* period = "") {
    InvoicePort row;
    row.port = port;
    row.init = "AB";
    row.count = 123;
    row.edUniNo = "12345676";
    row.representID = "";
    row.businessID = "";
    row.period = period;
    row.safeCount = 7;
    row.InvoiceBeginNo = 100;
    row.InvoiceEndNo = 149;
    row.useElecInvoice = true;
    row.offline = true;
    storeInvoicePort(row);
    localDatabase().commit();
  }
  // Call it once the form is destroyed, which is when its values are written. It also checks that
  // exactly one row is left.
  InvoicePort stored() {
    dbCursor<InvoicePort> rows;
    EXPECT_EQ(rows.selectAll(), 1u);
    InvoicePort r = *rows.current();
    // The tests read these by index: 0 is the track, 1 the seller's number, 2 the period, 3
    // `representID`.
    texts.assign({r.init, r.edUniNo, r.period, r.representID});
    return r;
  }
  std::vector<std::string> texts;  // stored() texts, copied before the transaction ends

  invoice_test::PtyPort com3, com6;
};

TEST_F(InvoicePrinting, OneInvoiceIsEscAtThenTheBodyAndAFormFeed) {
  {
    TInvoicePortForm f(nullptr);
    ASSERT_EQ(f.ListBox1.Items, (Lines{"COM3"}));
    EXPECT_EQ(f.ListBox1.ItemIndex(), 0);
    // Constructing the settings form also sets the global printer service, and destroying it
    // clears the pointer again, as the end of this test checks.
    EXPECT_NE(frmPrinter, nullptr);
    fill(f);
    // The buyer prints just as typed, leading blanks included, while a credit number of blanks
    // alone gets no line.
    f.edBuyer.setText("  王先生");
    f.edCreditNo.setText("   ");
    f.receivedText = "100";
    f.changeText = "30";
    f.paymentText = "現金";
    f.btnInitClick(nullptr);
    // ESC @ went out in an opening of its own: the port is free again.
    EXPECT_EQ(com3.received(), "\x1b@");
    EXPECT_TRUE(IsPortAvailable(3));
    f.btnPrintClick(nullptr);
    // ESC @ isn't sent again, because the init click has already prepared this job. `received`
    // hands out only what came since its last call, so each comparison covers one click.
    const std::string job = crlf({"好吃店", "台北店", "12345676", "台北市", "02-1234", "2024-05-20 09:00:00",
                                  "買受人:  王先生", "可樂" + std::string(17, ' ') + "70T", "合計:$70元",
                                  "收取:$100元", "找零:$30元", "現金:$100元"}) +
                            "\x0c";
    EXPECT_EQ(com3.received(), job);
    // A second print sends the same job: the items are not added again.
    f.btnPrintClick(nullptr);
    EXPECT_EQ(com3.received(), job);
    EXPECT_EQ(frmPrinter->invoicePrinter->lineItems->GetCount(), 1);

    // The port as the printer left it: 9600 8N1, no flow control.
    termios tio{};
    ASSERT_EQ(::tcgetattr(com3.slave(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B9600);
    EXPECT_EQ(::cfgetispeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // With CLOCAL set the modem control lines are ignored, so a printer cable without carrier
    // detect can't hold up the port.
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);

    frmPrinter->invoicePrinter->OpenDrawer();
    // The length is given because the command contains a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(com3.received(), std::string("\x1bp\x00\x0a\x0a", 5));
    // Status back is asked on the port as it is: closed.
    EXPECT_THROW(frmPrinter->invoicePrinter->AutoStatusBack(), platform::SerialPortError);
  }
  EXPECT_EQ(frmPrinter, nullptr);
}

TEST_F(InvoicePrinting, AmountsAreWholeNumbersAndTheLayoutFollowsTheForm) {
  // Two lines per item apply only to a hidden form: the last case ticks the box but shows the
  // form, and gets one line. Without a third column the detail is empty, so only its separating
  // blank stands before the price.
  const struct {
    bool shown, twoLines, threeColumns;
    std::string item;  // the first item's line(s)
  } cases[] = {
      {false, true, true, "可樂\r\n" + std::string(15, ' ') + "35 X2 70T\r\n"},
      {false, false, true, "可樂" + std::string(17, ' ') + "70T\r\n"},
      {false, true, false, "可樂\r\n" + std::string(20, ' ') + " 70T\r\n"},
      {true, true, true, "可樂" + std::string(17, ' ') + "70T\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shown ? "shown" : "hidden") + (c.twoLines ? " two" : " one") +
                 (c.threeColumns ? " 3 columns" : " 2 columns"));
    TInvoicePortForm f(nullptr);
    fill(f);
    f.UseTwoLines.setChecked(c.twoLines);
    if (c.threeColumns) {
      f.grid.setColCount(3);
      f.grid.Cells[2][1] = "35 X2";
    }
    f.grid.setRowCount(4);
    f.grid.Cells[0][2] = "大";
    // The thousands comma is accepted and the fraction is cut, not rounded: 1,234.9 becomes 1234.
    // With 70 and -50 that gives the 1254 expected below.
    f.grid.Cells[1][2] = "1,234.9";
    f.grid.Cells[0][3] = "折";
    f.grid.Cells[1][3] = "-50";
    if (c.shown) f.Show();
    f.btnPrintClick(nullptr);
    // No init click came first, so the print click sends ESC @ itself. The checks therefore search
    // the bytes instead of comparing the whole job.
    const std::string bytes = com3.received();
    EXPECT_NE(bytes.find("2024-05-20 09:00:00\r\n" + c.item), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("1234T\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("-50T\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("合計:$1254元"), std::string::npos);
    EXPECT_EQ(bytes.find("買受人"), std::string::npos);
    if (c.shown) f.Hide();
  }

  TInvoicePortForm bad(nullptr);
  fill(bad);
  bad.grid.Cells[1][1] = "abc";
  // Text that is no amount leaves the click as an exception, unlike a price that is too large,
  // which is shown in a message.
  EXPECT_THROW(bad.btnInitClick(nullptr), EConvertError);
}

TEST_F(InvoicePrinting, APriceTooLargeIsShownAndNothingButEscAtIsSent) {
  TInvoicePortForm f(nullptr);
  fill(f);
  f.grid.Cells[0][1] = "ABCDEFGHIJKLMNOPQRS";
  f.grid.Cells[1][1] = "1000000";
  responder().expectMessage("錯誤 ABCDEFGHIJKLMNOP 價格大於999999");
  f.btnPrintClick(nullptr);
  EXPECT_EQ(com3.received(), "\x1b@");
}

TEST_F(InvoicePrinting, PortsThatAreMissingHeldOrBeyondFiveAreNotListed) {
  std::vector<std::string> ports;
  GetPorts(ports);
  EXPECT_EQ(ports, (Lines{"COM3"}));
  EXPECT_FALSE(IsPortAvailable(0));
  EXPECT_TRUE(IsPortAvailable(6));  // there, but never asked for

  {
    // Another program holds COM3 in the terminal's exclusive mode.
    int ready[2], done[2];
    // `ready` tells the test that the child holds the port, and `done` tells the child to let go.
    // Without them the checks could run before the port is held.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // The child only opens, holds and releases the port. It leaves through _exit so that it
    // doesn't run the test program's own cleanup a second time.
    if (holder == 0) {
      const int fd = ::open(com3.device().c_str(), O_RDWR | O_NOCTTY);
      const char ok = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(done[0], &c, 1);
      ::ioctl(fd, TIOCNXCL);
      ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    EXPECT_FALSE(IsPortAvailable(3));
    ComPort port;
    port.Port = "COM3";
    EXPECT_THROW(port.Send("\x1b@"), platform::SerialPortError);
    (void)!::write(done[1], "x", 1);
    // The child clears the exclusive mode before it ends, so waiting for it here lets the next
    // block open COM3.
    int status = 0;
    ::waitpid(holder, &status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  }
  {
    // ... or under a lock.
    const int holder = ::open(com3.device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // flock belongs to the open file description, so a second open in this same process conflicts
    // with it and no child is needed.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_FALSE(IsPortAvailable(3));
    TInvoicePortForm f(nullptr);
    EXPECT_TRUE(f.ListBox1.Items.empty());
    ::close(holder);
  }
  EXPECT_TRUE(IsPortAvailable(3));

  // Now no port is left to list. Both buttons answer with the message, no job becomes ready and
  // nothing reaches the printer.
  clientSettings().serialPorts[3] = dir.file("no-device-3");
  TInvoicePortForm none(nullptr);
  EXPECT_EQ(none.Label1.Caption, "找不到COM埠");
  EXPECT_EQ(none.ListBox1.ItemIndex(), -1);
  responder().expectMessage("找不到可用COM PORT.");
  none.btnPrintClick(nullptr);
  responder().expectMessage("找不到可用COM PORT.");
  none.btnInitClick(nullptr);
  EXPECT_FALSE(none.printJobReady);
  EXPECT_EQ(com3.received(), "");
}

TEST_F(InvoicePrinting, APrinterThatTakesNoMoreBytesEndsTheWriteInItsTimeLimit) {
  // The terminal's buffer towards the printer is full: nothing reads it.
  // (Raw first, as the port will be: a change of mode frees room.)
  termios raw{};
  ASSERT_EQ(::tcgetattr(com3.slave(), &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(com3.slave(), TCSANOW, &raw), 0);
  // Non-blocking, so the filling writes below return when the buffer is full instead of hanging
  // the test. The flag belongs to this descriptor's own opening and doesn't carry over to the one
  // ComPort makes.
  ASSERT_EQ(::fcntl(com3.slave(), F_SETFL, ::fcntl(com3.slave(), F_GETFL) | O_NONBLOCK), 0);
  // The kernel moves written bytes on towards the reader a little later,
  // which frees room again: full is when a pause brings no more room.
  const std::string filler(4096, 'x');
  // Large blocks fill most of the buffer and single bytes the rest. The loop ends only after a
  // round in which nothing could be written, even after the pause.
  for (bool roomLeft = true; roomLeft;) {
    roomLeft = false;
    while (::write(com3.slave(), filler.data(), filler.size()) > 0) roomLeft = true;
    while (::write(com3.slave(), "x", 1) > 0) roomLeft = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (::write(com3.slave(), "x", 1) > 0) roomLeft = true;
  }
  ComPort port;
  port.Port = "COM3";
  try {
    port.Send("\x1b@");
    ADD_FAILURE() << "the write did not fail";
  } catch (const platform::SerialPortError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write COM3");
  }
  // A failed Send must close the port itself, or the job after it would find the port held.
  EXPECT_FALSE(port.Connected());
  // Closed again: the port is free for the next job.
  EXPECT_TRUE(IsPortAvailable(3));
}

TEST_F(InvoicePrinting, TheServicesTestPanelTalksToItsOwnPort) {
  clientSettings().serialPorts[2] = com6.device();  // the test port is COM2
  TfrmPrinter service(nullptr);
  EXPECT_EQ(service.Caption, "frmPrinter");
  EXPECT_EQ(service.ComPort1.Port, "COM2");
  service.Show();
  EXPECT_TRUE(service.btnCheckDrawer.click());
  EXPECT_TRUE(service.btnCheckDrawer.click());
  // The button alternates between two commands, ending in 0 on the first click and 1 on the
  // second. The explicit length keeps the zero byte.
  EXPECT_EQ(com6.received(), std::string("\x1bv\x00\x1bv\x01", 6));
  // What the printer answers arrives with the next operation.
  ASSERT_EQ(::write(com6.masterForTest(), "\x12", 1), 1);
  EXPECT_TRUE(service.btnStatus.click());
  EXPECT_EQ(com6.received(), "\x10\x04\x01");
  EXPECT_EQ(service.statusReply, "\x12");
  // The list of the panel names the printer's port by its index; the
  // printer's own port name stays.
  service.SetPortNum("COM3");
  // The list counts from 0 and the ports from 1, so index 2 selects COM3 and index 3 below selects
  // COM4.
  EXPECT_TRUE(service.cbPort.select(2));
  service.cbPort.Click();
  EXPECT_EQ(service.invoicePrinter->comPort->Port, "COM3");
  service.cbPort.setItemIndex(3);
  service.cbPort.Click();
  EXPECT_EQ(service.invoicePrinter->comPort->Port, "COM4");
  EXPECT_EQ(service.GetPortNum(), "COM3");
  EXPECT_EQ(TfrmPrinter::GetDevicePort(7), dpNone);
  service.Hide();
}

// ---- the settings form --------------------------------------------------------------------

TEST_F(InvoicePrinting, DefaultsRefuseClosingUntilEachBusinessNumberIsRightOrEmpty) {
  TInvoicePortForm f(nullptr);
  EXPECT_EQ(f.Caption, "發票設定");
  EXPECT_EQ(f.edUniNo.Text(), "87654321");
  EXPECT_EQ(f.InvoiceCount.Text(), "0");
  EXPECT_EQ(f.edDateTime.Text(), "2012-05-10 11:01:25");
  EXPECT_FALSE(f.offline.Visible);
  EXPECT_FALSE(f.needTaxPanel.Visible);
  EXPECT_EQ(f.grid.cell(0, 0), "貨品名稱");
  EXPECT_EQ(f.grid.FixedRows(), 1);
  f.Show();
  EXPECT_TRUE(f.wasShown);
  // Expects one refusal. The answer to the box is queued before the click because the box opens
  // inside it; the form must still be visible afterwards.
  auto refused = [&](const char* message) {
    responder().expectForm("TYesNoForm").answer([message](ui::TForm& box) {
      EXPECT_NE(box.transcriptText().find(message), std::string::npos) << message;
      box.ModalResult = ui::mrOk;
    });
    EXPECT_TRUE(f.closeButton.click());
    EXPECT_TRUE(f.Visible) << message;
  };
  // The three numbers are checked in this order and the first wrong one is reported, so each
  // correction brings up the next message. An empty seller's number passes.
  refused("開立統一編號錯誤.");
  f.edUniNo.setText("");
  refused("代表店統編錯誤.");
  f.representID.setText("12345676");
  refused("營業人統編錯誤.");
  f.businessID.setText("04595257");
  f.closeButton.click();
  EXPECT_FALSE(f.Visible);
}

TEST_F(InvoicePrinting, AShownFormStoresItsBoxesAndRefusesANumberThatIsNotWhole) {
  platform::clock::setFixed(dbDateTime::fromDate(2024, 3, 15, 10).getStamp());
  storeRow(0);
  {
    TInvoicePortForm f(nullptr);
    // 2024 is year 113 of the Republic of China calendar, and March falls in the March-April
    // invoice period, which is named by its even month: 11304.
    EXPECT_EQ(f.period, "11304");  // an empty stored period is today's
    EXPECT_EQ(f.InvoiceTrack.Text(), "AB");
    EXPECT_EQ(f.InvoiceCount.Text(), "123");
    EXPECT_TRUE(f.offline.Visible);
    EXPECT_TRUE(f.offline.Checked());
    f.needTax.setChecked(true);
    EXPECT_TRUE(f.needTaxPanel.Visible);
    f.Show();
    f.InvoiceTrack.SetFocus();
    // Selected first, so that typing replaces the stored AB instead of adding to it. The small
    // letters are stored as CD.
    f.InvoiceTrack.SelectAll();
    f.InvoiceTrack.type("cd");
    f.InvoiceCount.setText("200");
    f.safeCount.setText("x1");
    responder().expectForm("TYesNoForm").answer([](ui::TForm& box) {
      EXPECT_NE(box.transcriptText().find("請輸入整數."), std::string::npos);
      box.ModalResult = ui::mrOk;
    });
    f.closeButton.click();
    EXPECT_TRUE(f.Visible);
    // The refused box gets the focus with its text selected, both characters of x1, so the next
    // key typed replaces it.
    EXPECT_EQ(f.ActiveControl, &f.safeCount);
    EXPECT_EQ(f.safeCount.SelLength(), 2);
    // Unticking electronic invoices both hides the offline box and clears it, so no hidden tick is
    // stored.
    f.useElecInvoice.setChecked(false);
    EXPECT_FALSE(f.offline.Visible);
    EXPECT_FALSE(f.offline.Checked());
    // Destroyed with the bad box: that field keeps what was stored.
  }
  InvoicePort r = stored();
  EXPECT_EQ(texts[0], "CD");
  // The refused close doesn't hold back the other boxes: destroying the form stores the new number
  // 200, while `safeCount`, whose box was bad, stays at 7.
  EXPECT_EQ(r.count, 200);
  EXPECT_EQ(r.safeCount, 7);
  EXPECT_EQ(r.InvoiceBeginNo, 100);
  EXPECT_EQ(texts[2], "11304");
  EXPECT_FALSE(r.offline);
  EXPECT_FALSE(r.useElecInvoice);
  EXPECT_TRUE(r.needTax);
  EXPECT_EQ(r.port, 0);
  // The fixed clock is shared by the whole process and would otherwise carry over into later
  // tests.
  platform::clock::useSystem();
}

// A form that was never shown stores `currentTrack` and `nextNumber`, which the issuer moves on,
// and ignores the track and number boxes. Other boxes that hold a bad value leave the stored one
// in place.
TEST_F(InvoicePrinting, AHiddenFormStoresTheIssuersTrackAndNumber) {
  storeRow(3, "11306");  // a port beyond the list of one
  {
    TInvoicePortForm f(nullptr);
    EXPECT_EQ(f.ListBox1.ItemIndex(), -1);
    EXPECT_EQ(f.currentTrack, "AB");
    EXPECT_EQ(f.nextNumber, 123);
    f.InvoiceTrack.setText("ZZ");
    f.InvoiceCount.setText("999");
    f.InvoiceEndNo.setText("not a number");
    f.edUniNo.setText("87654321");  // a wrong seller number is never stored
    f.currentTrack = "AC";
    f.nextNumber = 124;
  }
  InvoicePort r = stored();
  EXPECT_EQ(texts[0], "AC");
  EXPECT_EQ(r.count, 124);
  EXPECT_EQ(r.InvoiceEndNo, 149);
  EXPECT_EQ(texts[1], "12345676");
  EXPECT_EQ(texts[2], "11306");
  // The stored port was index 3 in a list with one entry, so nothing was selected, and -1 is what
  // goes back.
  EXPECT_EQ(r.port, -1);

  // No row at all and the designed defaults: the wrong sample numbers stay out.
  dbCursor<InvoicePort>(dbCursorForUpdate).removeAll();
  localDatabase().commit();
  { TInvoicePortForm f(nullptr); }
  r = stored();
  // The designed number 87654321 fails the check, so it is stored as empty rather than as a
  // seller's number.
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(texts[3], "");
  EXPECT_EQ(r.port, 0);
}

TEST_F(InvoicePrinting, TwoRowsLoadTheFirstAndStoreOne) {
  insertTwoRows();
  {
    TInvoicePortForm f(nullptr);
    EXPECT_EQ(f.currentTrack, "AA");
  }
  // `stored` itself checks that one row is left; the line after it checks that this is the first
  // row's data.
  stored();
  EXPECT_EQ(texts[0], "AA");
}

TEST_F(InvoicePrinting, TheReceiptSettingsShowItAndCommit) {
  responder().expectForm("TInvoicePortForm").answer([](ui::TForm& form) {
    auto& f = dynamic_cast<TInvoicePortForm&>(form);
    // The designed numbers would make the form refuse to close, so all three are emptied first.
    f.edUniNo.setText("");
    f.representID.setText("");
    f.businessID.setText("");
    f.edCompName.setText("好吃店");
    f.closeButton.click();
  });
  showInvoiceSettings(nullptr);
  // Rolling back would undo a store that was still open, so finding the name afterwards shows that
  // the settings call committed it.
  localDatabase().rollback();
  dbCursor<InvoicePort> rows;
  ASSERT_EQ(rows.selectAll(), 1u);
  EXPECT_STREQ(rows.current()->edCompName, "好吃店");
}

}  // namespace
