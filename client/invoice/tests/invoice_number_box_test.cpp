// The invoice dialog's number box at checkout, whatever the cashier types:
// a real ZorvantaServer process on a loopback port with two branches, the
// till logged in through its main window (through a relay that counts the
// logins) as an employee of every branch and of one, the main, alternate
// and night-market screens reached by a tap on a seat, the paper roll on a
// pseudo-terminal printer. A text that is no invoice number the roll can
// give is refused in the dialog, which stays open; nothing is issued,
// recorded or stored for it, the session stays, and no invoice number is
// ever on two sales.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/invoice/invoice_form.h"
#include "client/invoice/invoice_issue.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/tests/pty_port.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/night/sos_form.h"
#include "client/orders/order_screens.h"
#include "client/orders/tests/seat_orders_test.h"
#include "client/session/client_settings.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "testing/link_relay.h"

namespace {

using namespace seat_orders_test;

enum class Screen { main, alternate, night };

const char* nameOf(Screen s) {
  switch (s) {
    case Screen::main: return "TSOForm";
    case Screen::alternate: return "TSOLForm";
    case Screen::night: return "TSOSForm";
  }
  return "";
}

class InvoiceNumberBox : public SeatOrders {
 protected:
  void SetUp() override {
    SeatOrders::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GT(admin.addBranch("B2", "北店"), 0);
    ASSERT_GT(admin.addEmployee("CLERK", "5678", -1, -1, -1, -1, branch), 0);
    relay = std::make_unique<LinkRelay>(server.port());
    relay->setRule([this](std::int32_t code, const std::string&) {
      if (code == LOGIN) ++logins;
      return LinkRelay::Action::pass;
    });
    ASSERT_TRUE(com3.ok());
    for (int n = 1; n <= 8; ++n) clientSettings().serialPorts[n] = dir.path() + "/no-device-" + std::to_string(n);
    clientSettings().serialPorts[3] = com3.device();
    registerInvoiceIssue();
  }
  void TearDown() override {
    orders::registerInvoiceIssuer(nullptr);
    clientSettings().serialPorts.clear();
    SeatOrders::TearDown();
    relay.reset();
  }

  // The till's roll: invoices asked for at checkout, track AB from `next`.
  void roll(std::int32_t next) {
    dbCursor<InvoicePort> rows(dbCursorForUpdate);
    rows.removeAll();
    InvoicePort r;
    r.needInvoice = true;
    r.port = 0;  // the first port there is: COM3
    r.init = "AB";
    r.count = next;
    storeInvoicePort(r);
    localDatabase().commit();
  }
  std::int32_t rollNext() {
    dbCursor<InvoicePort> rows;
    const std::int32_t n = rows.selectAll() > 0 ? rows.current()->count : -1;
    localDatabase().commit();
    return n;
  }
  // The terminal opens this screen at a seat.
  void useScreen(Screen s) {
    if (s == Screen::alternate) registerAlternateOrderScreen();
    dbCursor<ReceiptSetting> c(dbCursorForUpdate);
    ASSERT_GT(c.selectAll(), 0);
    c.current()->useSOS = s == Screen::night;
    c.current()->useSOL = s == Screen::alternate;
    c.update();
    localDatabase().commit();
  }
  void logInThroughRelay(const char* id, const char* password) {
    main.reset();
    logIn(id, password, relay->port());
    logins = 0;  // the session's own login is the one it may have
  }

  // The pad of the screen's payment, answered with 1000 in cash, and the
  // change notice after it.
  void expectTender(Screen s) {
    if (s == Screen::night) {
      responder().expectForm("TNumPadSForm").answer([](ui::TForm& f) {
        dynamic_cast<TNumPadSForm&>(f).num.setText("1000");
        f.ModalResult = ui::mrOk;
      });
    } else {
      SeatOrders::expectTender();
    }
  }
  // The box emptied with Backspace and the text typed, as a cashier does.
  static void retype(ui::TEdit& box, const std::string& text) {
    ASSERT_TRUE(box.click());
    box.pressKey(ui::vk::End);
    while (!box.Text().empty()) box.pressKey(ui::vk::Back);
    box.type(text);
  }
  // The number box is upper case: what the cashier sees and the message names.
  static std::string upper(std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  }

  // The texts no invoice of the roll may carry (the roll's next is 1000
  // and later), each with what the dialog says.
  std::vector<std::pair<std::string, std::string>> refused(std::int32_t next) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* t : {"", " ", "abc", "12a", "0", "-5", "2147483648", "99999999999"})
      out.emplace_back(t, "'" + upper(t) + "' 不是有效的整數.");
    const std::string below = std::to_string(next - 1);
    out.emplace_back(below, "AB" + std::string(8 - below.size(), '0') + below + "電子發票編號已經使用, 不能再用.");
    return out;
  }
  // The dialog driven through every refused text on 列印 F3 and 手寫 F4
  // (the box keeps what was typed, nothing closes it), then `last` typed
  // and `key` pressed; `after` queues what the screen shows next.
  void expectRefusalsThen(std::int32_t next, const std::string& last, ui::Word key, std::function<void()> after) {
    responder().expectForm("TInvoiceForm").answer([this, next, last, key, after](ui::TForm& form) {
      auto& dialog = dynamic_cast<TInvoiceForm&>(form);
      EXPECT_EQ(dialog.init.Text(), "AB");
      EXPECT_EQ(dialog.count.Text(), std::to_string(next));
      for (ui::Word tried : {ui::vk::F3, ui::vk::F4}) {
        for (const auto& [typed, message] : refused(next)) {
          SCOPED_TRACE((tried == ui::vk::F3 ? "F3 '" : "F4 '") + typed + "'");
          retype(dialog.count, typed);
          EXPECT_EQ(dialog.count.Text(), upper(typed));
          expectBox(message);
          dialog.pressKey(tried);
          EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
          EXPECT_EQ(dialog.ModalResult, ui::mrNone);
          EXPECT_TRUE(dialog.Visible);
          EXPECT_EQ(rollNext(), next) << "nothing is stored while the dialog is open";
        }
      }
      retype(dialog.count, last);
      if (after) after();
      dialog.pressKey(key);
      EXPECT_NE(dialog.ModalResult, ui::mrNone) << ::testing::PrintToString(responder().messages());
    });
  }
  // One sale at a free seat of this screen with every refused text tried
  // first; answers the stored sale's object id.
  std::int32_t sellWithRefusals(Screen s, std::int16_t col, std::int32_t next, const std::string& last,
                                ui::Word key) {
    std::int32_t oid = 0;
    bool shown = false;
    const auto drive = [&](ui::TForm& screen) {
      shown = true;
      auto* barcode = dynamic_cast<ui::TEdit*>(screen.FindComponent("barcode"));
      ASSERT_NE(barcode, nullptr) << "the screen's barcode box";
      barcode->SetFocus();
      barcode->type("4710001");
      barcode->pressKey(ui::vk::Return);
      expectTender(s);
      expectRefusalsThen(next, last, key, [this] { expectChange(); });
      screen.pressKey(ui::vk::F3);
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
      std::int32_t stored = 0;
      // The night market's screen is an order screen too.
      if (auto* f = dynamic_cast<TSOForm*>(&screen)) stored = f->order().orderOid;
      if (auto* f = dynamic_cast<TSOLForm*>(&screen)) stored = f->order().orderOid;
      EXPECT_LT(stored, 0) << "the sale is stored";
      oid = -stored;
      if (screen.ModalResult == 0) screen.ModalResult = so_result::cancelled;
    };
    responder().expectForm(nameOf(s)).answer(drive);
    main->openSeat(col, 0);
    EXPECT_TRUE(shown) << ::testing::PrintToString(responder().messages());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    return oid;
  }
  // The stored sale's invoice track and number.
  std::pair<std::string, std::int32_t> invoiceOf(std::int32_t oid) {
    if (ask(SELECT, [oid](WWWconnection& c) {
          putString(c, "SO");
          putValue<std::int32_t>(c, oid);
        }) == STATUS_REFUSED)
      return {"none", 0};
    SO so;
    readRecord(so, link());
    return {std::string(so.init), so.count};
  }
  // How many of the server's sales carry the number, as the till asks it.
  std::int32_t uses(const std::string& track, std::int32_t number) {
    return ask(LISTRECORD, [&](WWWconnection& c) {
      putString(c, "SOInvoice");
      putString(c, track.c_str());
      putString(c, std::to_string(number).c_str());
    });
  }

  std::unique_ptr<LinkRelay> relay;
  std::atomic<int> logins{0};
  invoice_test::PtyPort com3;
};

// Every screen, every refused text on both keys, as an employee of every
// branch and of one; then the numbers the sales carry, counted on the server.
TEST_F(InvoiceNumberBox, NoTypedTextIssuesANumberTwiceOrANumberZeroAndTheSessionStays) {
  std::map<std::int32_t, std::pair<std::string, std::int32_t>> expected;  // sale -> invoice
  std::int32_t next = 1000;
  std::int16_t col = 0;
  for (const auto& [id, password] : {std::pair{"ADMIN", "OPEN"}, std::pair{"CLERK", "5678"}}) {
    for (Screen s : {Screen::main, Screen::alternate, Screen::night}) {
      SCOPED_TRACE(std::string(id) + " at " + nameOf(s));
      logInThroughRelay(id, password);
      useScreen(s);
      if (next == 1000) roll(next);
      // Printed with the offered number, after every refusal.
      const std::int32_t printed = sellWithRefusals(s, static_cast<std::int16_t>(col++ % 3), next,
                                                    std::to_string(next), ui::vk::F3);
      ASSERT_GT(printed, 0);
      expected[printed] = {"AB", next};
      EXPECT_EQ(invoiceOf(printed), expected[printed]);
      EXPECT_EQ(rollNext(), next + 1);
      ++next;
      // Hand-written, a number of its own, after every refusal: the roll stays.
      const std::int32_t hand = 5000 + next;
      const std::int32_t written = sellWithRefusals(s, static_cast<std::int16_t>(col++ % 3), next,
                                                    std::to_string(hand), ui::vk::F4);
      ASSERT_GT(written, 0);
      expected[written] = {"AB", -hand};
      EXPECT_EQ(invoiceOf(written), expected[written]);
      EXPECT_EQ(rollNext(), next);
      EXPECT_EQ(logins.load(), 0) << "the session was never lost";
    }
  }
  // On the server: each invoice on its one sale, and none numbered 0.
  std::set<std::pair<std::string, std::int32_t>> seen;
  for (const auto& [oid, invoice] : expected) {
    EXPECT_EQ(invoiceOf(oid), invoice);
    EXPECT_NE(invoice.second, 0);
    EXPECT_TRUE(seen.insert(invoice).second) << invoice.first << invoice.second << " twice";
    EXPECT_EQ(uses(invoice.first, invoice.second), 1) << invoice.first << invoice.second;
  }
  EXPECT_EQ(uses("AB", 0), 0);
  EXPECT_EQ(uses("", 0), 0);
}

// The server's number check refuses a number that is no number with its
// text; the session goes on and its next request is answered.
TEST_F(InvoiceNumberBox, TheServerRefusesANumberItCannotLookUpAndTheSessionGoesOn) {
  for (const char* bad : {"", "abc", "12a", "2147483648", " 12"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ask(LISTRECORD,
                  [&](WWWconnection& c) {
                    putString(c, "SOInvoice");
                    putString(c, "AB");
                    putString(c, bad);
                  }),
              STATUS_REFUSED);
    EXPECT_EQ(std::string(getString(link())), std::string("'") + bad + "' 不是有效的發票編號.");
    EXPECT_EQ(uses("AB", 1000), 0) << "the next request on the same link";
  }
}

}  // namespace
