// Tender, validation and checkout of the order core against the real
// server program: rates from the shop's payment methods, the checks every
// stored order passes, the offline invoice number, and sales whose answer
// was lost settled without storing them twice.
#include <gtest/gtest.h>

#include "client/orders/core/tests/order_shop.h"
#include "client/orders/core/tests/order_test_support.h"
#include "testing/link_relay.h"
#include "testing/shop_server.h"

namespace {

using orders::formatMoney;
using orders::Money;
using orders::SaveOutcome;
using orders::TenderBox;
using orders_test::ask;
using orders_test::LinkSession;
using orders_test::line;
using orders_test::money;
using orders_test::Till;

// Two decimals, except that zero reads "0"; the expected texts below rely on that.
std::string shown(Money m) { return formatMoney(m, false, 2); }

// The screen's part of a checkout, scripted.
struct ScriptedFace : orders::CheckoutFace {
  // Answers discountOffered; true makes validation ask the cashier whether to go on.
  bool offered = false;
  // False plays a cashier who gives up at the tender, which ends the checkout as refused.
  bool tendered = true;
  // Counts the tenders that needed the pad, including those given up, so a test can tell how far a
  // checkout got.
  int pads = 0;
  orders::InvoiceNumbers numbers;
  bool hasNumbers = false;
  std::int32_t storedNumber = -1;
  std::vector<Money> lastAmounts;
  bool discountOffered() override { return offered; }
  // One fixed number passes, so the tests do not depend on the real check digit rule.
  bool businessNumberValid(const std::string& uid) override { return uid == "12345675"; }
  bool tender(bool padNeeded) override {
    if (padNeeded) ++pads;
    return tendered;
  }
  bool invoiceNumbers(orders::InvoiceNumbers& n) override {
    n = numbers;
    return hasNumbers;
  }
  void storeInvoiceNumbers(const orders::InvoiceNumbers& n) override { storedNumber = n.number; }
  void noteLastAmount(Money total) override { lastAmounts.push_back(total); }
};

// Each call is counted before it may throw, so a failed print still shows as tried. The
// exception's text is what the cashier's message ends with.
struct CountingPrinting : orders::OrderPrinting {
  int receipts = 0, tickets = 0;
  bool ticketsFail = false, receiptsFail = false;
  void printReceipt(orders::OrderCore&, const orders::ReceiptScreen&) override {
    ++receipts;
    if (receiptsFail) throw std::runtime_error("paper out");
  }
  void printTickets(orders::OrderCore&, const orders::ReceiptScreen&) override {
    ++tickets;
    if (ticketsFail) throw std::runtime_error("printer offline");
  }
};

class CheckoutTest : public orders_test::OrderShop {
 protected:
  // Stores a payment method through the admin link and returns the server's answer, which the
  // tests use as the method's object id in an order's payments.
  std::int32_t addPayment(const char* name, bool cash, float rate) {
    PaymentMethod m;
    m.name = name;
    m.cash = cash;
    m.rate = rate;
    return ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "PaymentMethod");
      writeRecord(m, c);
    });
  }
  // An order of the shop of one line at `amount`, tender under way.
  void payable(Till& till, const char* amount) {
    // Totals come first, while receiving is still enabled; then it is switched off, as enterTender
    // does around its own computeTotals, so the amount a test enters counts as the cashier's. A
    // failed ASSERT here leaves just this helper, not the calling test.
    startOrder(till.order());
    till.order().lines = {line(tea, 1, amount, amount)};
    ASSERT_TRUE(till.core.computeTotals());
    till.order().receiveEnabled = false;
  }
  // The branch's next order number.
  std::int32_t nextNumber() {
    // Asking does not use the number up: with nothing stored in between, the same number comes
    // back. The tests compare it before and after to count the orders stored.
    return ask(admin(), SELECT, [&](WWWconnection& c) {
      putString(c, "SO_NextID");
      putValue<std::int32_t>(c, branch);
    });
  }
};

// ---- tender ------------------------------------------------------------------------------------

TEST_F(CheckoutTest, TenderCarriesTheRestIntoTheNextBoxAndConvertsCurrencies) {
  LinkSession session(port, "ADMIN", "OPEN");
  const std::int32_t dollars = addPayment("港幣", false, 7.8f);
  const std::int32_t unset = addPayment("禮券", false, 0.0f);  // a rate never set counts as 1
  ASSERT_GT(dollars, 0);
  ASSERT_GT(unset, 0);
  {
    // All rates 1: 60 of 100 in the first box, the second gets 40, no change.
    Till till(session);
    payable(till, "100");
    till.order().payments = {payment, unset, unset};
    till.order().receive = money("60");
    // First pass: 60 is short of 100, so box 2 gets 100 - 60 = 40. Second pass: 60 + 40 covers the
    // bill, and step.next still names box 2, where the rest was put.
    const orders::TenderStep step = till.core.enterTender(TenderBox::receive, true);
    EXPECT_EQ(shown(till.order().receive2), "40.00");
    EXPECT_EQ(shown(till.order().change), "0");
    EXPECT_TRUE(step.enough);
    EXPECT_EQ(step.next, TenderBox::receive2);
    // The currency panel opens when a rate differs from 1. The method stored with rate 0 counts as
    // 1, so it stays closed.
    EXPECT_FALSE(till.order().exPanelShown);
  }
  {
    // A second method at 7.8: (500 - 110) / 7.8 = 50, worth 390.
    Till till(session);
    payable(till, "500");
    till.order().payments = {payment, dollars, unset};
    till.order().receive = money("110");
    till.core.enterTender(TenderBox::receive, true);
    EXPECT_EQ(shown(till.order().receive2), "50.00");
    // The rate travels as a float, and 7.8 has no exact float. The small amount enterTender adds
    // before rounding keeps the converted 50 from showing as a cent less than 390.
    EXPECT_EQ(shown(till.order().ex2), "390.00");
    EXPECT_TRUE(till.order().exPanelShown);
    EXPECT_EQ(shown(till.order().change), "0");
  }
  {
    // The third box still short without a currency: the rest on account.
    Till till(session);
    payable(till, "100");
    till.order().payments = {payment, unset, unset};
    till.order().receive = money("50");
    till.order().receive2 = money("20");
    till.order().receive3 = money("10");
    // 50 + 20 + 10 = 80 of 100. Box 3 is the last one and the currency panel is closed, so the
    // missing 20 goes to `ar` and enterTender returns at once with `enough` still false.
    const orders::TenderStep step = till.core.enterTender(TenderBox::receive3, true);
    EXPECT_EQ(shown(till.order().ar), "20.00");
    EXPECT_EQ(step.page, 4);
    EXPECT_FALSE(step.enough);
  }
}

// One Enter in a tender box opens the drawer once, however many boxes the
// rest is carried through; on the set-meal screen a short payment leaves it
// shut while the save button shows.
TEST_F(CheckoutTest, OneTenderEnterOpensTheDrawerOnceAndAShortOneAsTheFaceSays) {
  LinkSession session(port, "ADMIN", "OPEN");
  struct Case {
    const char* what;
    bool setMeal;
    bool receive2Visible;
    bool saveShown;
    const char* received;
    int kicks;
  } cases[] = {
      {"carried into box 2, paid there", false, true, false, "60", 1},
      {"carried into box 2 on the set-meal screen", true, true, true, "60", 1},
      {"short, no second box", false, false, true, "60", 1},
      {"short on the set-meal screen, save showing", true, false, true, "60", 0},
      {"short on the set-meal screen, no save button", true, false, false, "60", 1},
      {"paid in full on the set-meal screen", true, false, true, "100", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orders::OrderSettings settings;
    // The set-meal face is the one whose short payments leave the drawer to the save button. That
    // rule needs the button to be showing, which is why the fifth case still opens it.
    if (c.setMeal) settings.face = orders::FaceRules::setMeal();
    Till till(session, settings);
    payable(till, "100");
    till.order().payments = {payment, payment, payment};
    till.order().receive = money(c.received);
    // With 60 of 100 and a second box, the first pass is short and the next is paid. On the
    // default face the first pass opens the drawer and the second finds it opened; on the set-meal
    // face with save showing, only the paid pass opens it. Both count 1.
    till.core.enterTender(TenderBox::receive, c.receive2Visible, c.saveShown);
    EXPECT_EQ(till.pole.drawerOpens, c.kicks);
  }
}

// With 50 on account, payable is 100 and 130 is received: the 30 over lowers the account to 20 and
// no change is due. With 20 on account, payable is 130 and 160 is received: 20 of the 30 clears
// the account and 10 is handed back.
TEST_F(CheckoutTest, AnOverpaymentComesOffTheAccountFirst) {
  LinkSession session(port, "ADMIN", "OPEN");
  struct Case {
    const char* ar;
    const char* ar2;
    const char* change;
  } cases[] = {{"50", "20.00", "0"}, {"20", "0", "10.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ar);
    Till till(session);
    startOrder(till.order());
    till.order().lines = {line(tea, 1, "150", "150")};
    till.order().ar = money(c.ar);
    ASSERT_TRUE(till.core.computeTotals());
    till.order().receiveEnabled = false;
    // Payable is 150 less the account; 30 more is handed over.
    till.order().receive = till.order().payable + money("30");
    till.core.enterTender(TenderBox::receive, true);
    EXPECT_EQ(shown(till.order().ar), c.ar2);
    EXPECT_EQ(shown(till.order().change), c.change);
    // What leaves `other` is added to `payable`, so their sum stays the bill's 150 in both cases:
    // 20 + 130 and 0 + 150.
    EXPECT_EQ(shown(till.order().other + till.order().payable), "150.00");
    // The pole display shows the change the cashier hands over.
    ASSERT_FALSE(till.pole.lines.empty());
    EXPECT_EQ(std::get<2>(till.pole.lines.back()), 4);
  }
}

// ---- validation --------------------------------------------------------------------------------

TEST_F(CheckoutTest, ValidationRefusesWhatCannotBeStored) {
  LinkSession session(port, "ADMIN", "OPEN");
  // Not cash, but at rate 1, so the one rule it can break is the one on change.
  const std::int32_t card = addPayment("信用卡", false, 1.0f);
  // Cash, so that its rate alone is at fault. 0.25 is exact as a float.
  const std::int32_t yen = addPayment("日圓", true, 0.25f);
  struct Case {
    const char* name;
    // Spoils one thing in an order that would otherwise pass, so a refusal must come with exactly
    // one message.
    std::function<void(orders::Order&)> change;
    const char* message;  // "" passes
  } cases[] = {
      {"127 guests", [](orders::Order& o) { o.personCount = 127; }, ""},
      {"128 guests", [](orders::Order& o) { o.personCount = 128; }, "入數必須0-127."},
      {"no guests", [](orders::Order& o) { o.personCount = 0; }, ""},
      {"a count that is no number", [](orders::Order& o) { o.personCount = -1; }, "入數必須0-127."},
      {"no payment", [](orders::Order& o) { o.payments[0] = 0; }, "未選擇付款方式, 請到進階管理設定付款方式."},
      {"no category", [](orders::Order& o) { o.soCategory = 0; }, "未選擇銷售類別, 請到進階管理設定銷售類別."},
      {"0.00 on account is nothing", [](orders::Order& o) { o.ar = money("0.00"); }, ""},
      {"on account without a customer", [](orders::Order& o) { o.ar = money("5"); },
       "必須選擇客戶才能輸入賒帳金額."},
      {"change on a card", [card](orders::Order& o) { o.payments[0] = card; o.receive = money("50"); },
       "收取一必需是現金才能找贖."},
      {"no change on a card", [card](orders::Order& o) { o.payments[0] = card; }, ""},
      {"a first payment in another currency", [yen](orders::Order& o) { o.payments[0] = yen; },
       "收取一匯流必須是 1."},
      {"paying a balance with goods", [](orders::Order& o) { o.pay = money("10"); o.balance = money("20"); },
       "如果是客戶支付賒帳, 不能有銷售貨品."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new till for each case, so messages of an earlier case cannot be counted.
    Till till(session);
    startOrder(till.order());
    till.order().lines = {line(tea, 1, "19.99", "19.99")};
    c.change(till.order());
    // A case that sets an amount received has to keep it. With 50 received for 19.99 change would
    // be due, which the card case needs; the card case without an amount passes.
    if (!till.order().receive.isZero()) till.order().receiveEnabled = false;
    ScriptedFace face;
    const bool passed = till.core.validateOrder(face);
    if (*c.message == '\0') {
      EXPECT_TRUE(passed) << ::testing::PrintToString(till.prompts.messages);
    } else {
      EXPECT_FALSE(passed);
      // ASSERT, because reading messages[0] on an empty list would be undefined.
      ASSERT_EQ(till.prompts.messages.size(), 1u);
      EXPECT_EQ(till.prompts.messages[0], c.message);
    }
  }
}

// An empty row between lines is closed up; the line after it stays and is
// counted.
TEST_F(CheckoutTest, ValidationClosesUpAnEmptyRowAndKeepsTheLinesAfterIt) {
  LinkSession session(port, "ADMIN", "OPEN");
  Till till(session);
  startOrder(till.order());
  orders::OrderLine empty;
  empty.product = 0;
  // The free row stands before the last product on purpose: if validation ended the order there,
  // the two teas would be lost from the lines and from the total.
  till.order().lines = {line(tea, 1, "19.99"), line(cake, 1, "0.1"), empty, line(tea, 2, "19.99")};
  ScriptedFace face;
  ASSERT_TRUE(till.core.validateOrder(face));
  ASSERT_EQ(till.order().lines.size(), 3u);
  EXPECT_EQ(till.order().lines[2].product, tea);
  EXPECT_EQ(till.order().lines[2].quantity, 2);
  // 19.99 + 0.1 + 2 * 19.99 = 60.07, so the line behind the empty row is counted.
  EXPECT_EQ(shown(till.order().totalAmount), "60.07");
  // A deal still on offer is a question; No keeps the order open.
  face.offered = true;
  // No answer is scripted yet, and the question then counts as No.
  EXPECT_FALSE(till.core.validateOrder(face));
  till.prompts.answers = {true};
  EXPECT_TRUE(till.core.validateOrder(face));
}

// ---- checkout ----------------------------------------------------------------------------------

TEST_F(CheckoutTest, MinimumSpendBuyersNumberAndAnUnsettledOrderAfterARefusal) {
  LinkSession session(port, "ADMIN", "OPEN");
  orders::OrderSettings settings;
  // The minimum is per guest: 100 for each of 3 guests makes 300, so 299 is refused and 300 goes
  // on to the next check.
  settings.minSale = money("100");
  CountingPrinting printing;
  orders::registerOrderPrinting(&printing);
  {
    Till till(session, settings);
    startOrder(till.order());
    till.order().personCount = 3;
    till.order().lines = {line(tea, 1, "299", "299")};
    ASSERT_TRUE(till.core.computeTotals());
    ScriptedFace face;
    EXPECT_EQ(till.core.checkout(face), SaveOutcome::refused);
    ASSERT_EQ(till.prompts.messages.size(), 1u);
    EXPECT_EQ(till.prompts.messages[0], "最低消費: 300.00");
    // Changing the price is not enough by itself; computeTotals has to run again before checkout
    // compares the total with the minimum.
    till.order().lines[0].price = money("300");
    ASSERT_TRUE(till.core.computeTotals());
    // A buyer's number of 8 with a wrong check digit stops it.
    till.order().uid = "12345678";
    EXPECT_EQ(till.core.checkout(face), SaveOutcome::refused);
    EXPECT_EQ(till.prompts.messages.back(), "統一編號錯誤.");
    // 3 characters are cleared, 4 are kept unchecked.
    till.order().uid = "123";
    till.order().lines[0].product = 999999;  // a product the server refuses
    // The order now passes the till's own checks and is tendered, and the refusal comes from the
    // server. The buyer's number was already cleared by then.
    EXPECT_EQ(till.core.checkout(face), SaveOutcome::refused);
    EXPECT_EQ(till.order().uid, "");
    // A refused checkout leaves the order unsettled (a later save is no settlement).
    EXPECT_FALSE(till.order().completed);
    // Receipts are printed for a stored order, and none was stored here.
    EXPECT_EQ(printing.receipts, 0);
    till.order().uid = "1234";
    till.order().lines[0].product = tea;
    face.tendered = false;  // the cashier gives up at the tender pad
    EXPECT_EQ(till.core.checkout(face), SaveOutcome::refused);
    EXPECT_EQ(till.order().uid, "1234");
    // The pad was reached twice, by the order the server refused and by the tender given up. The
    // minimum spend and the buyer's number stopped their checkouts before it.
    EXPECT_EQ(face.pads, 2);  // the refused one was tendered too
  }
  // The registration points at the local `printing`, so it is taken back before that object goes.
  orders::registerOrderPrinting(nullptr);
}

// Two teas at 19.99 make 39.98, and 50 is received, so the cashier is told to hand back 10.02. The
// failing ticket printer adds its message before that one and changes nothing about the sale.
TEST_F(CheckoutTest, ASettledOrderPrintsOnceShowsTheChangeAndKeepsTheLastAmount) {
  LinkSession session(port, "ADMIN", "OPEN");
  CountingPrinting printing;
  printing.ticketsFail = true;  // a ticket printer that fails does not undo the sale
  orders::registerOrderPrinting(&printing);
  Till till(session);
  startOrder(till.order());
  till.order().lines = {line(tea, 2, "19.99", "19.99")};
  ASSERT_TRUE(till.core.computeTotals());
  till.order().receiveEnabled = false;
  till.order().receive = money("50");
  till.core.enterTender(TenderBox::receive, true);
  ScriptedFace face;
  ASSERT_EQ(till.core.checkout(face), SaveOutcome::stored) << ::testing::PrintToString(till.prompts.messages);
  // Checkout negates the object id of an order it settled, so a negative id stands for settled and
  // stored.
  EXPECT_LT(till.order().orderOid, 0);
  EXPECT_TRUE(till.order().completed);
  EXPECT_EQ(printing.receipts, 1);
  EXPECT_EQ(printing.tickets, 1);
  ASSERT_EQ(till.prompts.messages.size(), 2u);
  EXPECT_EQ(till.prompts.messages[0], "廚房單列印錯誤: printer offline");
  EXPECT_EQ(till.prompts.messages[1], "總額: $39.98\n收取: $50\n請找錢 $10.02");
  ASSERT_EQ(face.lastAmounts.size(), 1u);
  // The amount noted is the bill's total, not the 50 received.
  EXPECT_EQ(shown(face.lastAmounts[0]), "39.98");
  // The answer arrived, so no row is left for a later start to settle.
  EXPECT_TRUE(session.pendingSales().all().empty());
  orders::registerOrderPrinting(nullptr);
}

TEST_F(CheckoutTest, AReceiptPrinterThatFailsAfterTheSaleIsStoredIsToldAndTheSaleStaysStored) {
  LinkSession session(port, "ADMIN", "OPEN");
  const struct {
    bool ticketsFail;
    std::vector<std::string> messages;
  } cases[] = {
      {false, {"收據列印錯誤: paper out"}},
      {true, {"收據列印錯誤: paper out", "廚房單列印錯誤: printer offline"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticketsFail ? "tickets fail too" : "receipt only");
    CountingPrinting printing;
    printing.receiptsFail = true;
    printing.ticketsFail = c.ticketsFail;
    orders::registerOrderPrinting(&printing);
    Till till(session);
    startOrder(till.order());
    till.order().lines = {line(tea, 1, "40", "40")};
    ASSERT_TRUE(till.core.computeTotals());
    ScriptedFace face;
    // Starts as refused, so the check below passes only if checkout really returned stored.
    SaveOutcome outcome = SaveOutcome::refused;
    // Once the server has the sale, an exception from a printer must not leave checkout: the
    // caller would take a stored sale for a failed one and might send it again.
    ASSERT_NO_THROW(outcome = till.core.checkout(face));
    EXPECT_EQ(outcome, SaveOutcome::stored);
    EXPECT_LT(till.order().orderOid, 0);
    EXPECT_TRUE(till.order().completed);
    // The receipt failed first, and the tickets were still tried.
    EXPECT_EQ(printing.tickets, 1);  // the kitchen still gets its tickets
    EXPECT_EQ(till.prompts.messages, c.messages);
    EXPECT_EQ(face.lastAmounts.size(), 1u);
    EXPECT_TRUE(session.pendingSales().all().empty());
    // The sale reads back from the server with its line.
    Till again(session);
    // Checkout left the id negative; the server knows the order by the positive one.
    ASSERT_TRUE(again.core.openOrder(-till.order().orderOid));
    ASSERT_EQ(again.order().lines.size(), 1u);
    EXPECT_EQ(again.order().lines[0].product, tea);
    orders::registerOrderPrinting(nullptr);
  }
}

// The first order stores AB 123 as used. A check of the same number then asks whether to skip: No
// refuses it, Yes moves on to 124 and counts one number as used up.
TEST_F(CheckoutTest, AUsedOfflineInvoiceNumberIsSkippedAfterYes) {
  LinkSession session(port, "ADMIN", "OPEN");
  // A settled order that used AB 123.
  {
    Till till(session);
    startOrder(till.order());
    till.order().lines = {line(tea, 1, "19.99", "19.99")};
    till.order().init = "AB";
    till.order().count = 123;
    ASSERT_TRUE(till.core.computeTotals());
    // Set by hand because saveOrder is called directly, without the checkout that would settle the
    // order.
    till.order().completed = true;
    ASSERT_TRUE(till.core.saveOrder(true));
  }
  Till till(session);
  orders::InvoiceNumbers n{true, "AB", 123, 0};
  till.prompts.answers = {false};
  EXPECT_FALSE(till.core.checkInvoiceNumber(n));
  ASSERT_EQ(till.prompts.questions.size(), 1u);
  // The number is shown filled up to eight digits: 123 reads 00000123.
  EXPECT_EQ(till.prompts.questions[0], "AB00000123電子發票編號已經使用, 不能再用, 跳下一號嗎?");
  till.prompts.answers = {true};
  // The same `n` is passed again. Ending at 124 with one skipped shows that the No before left it
  // at 123.
  EXPECT_TRUE(till.core.checkInvoiceNumber(n));
  EXPECT_EQ(n.number, 124);
  EXPECT_EQ(n.used, 1);
}

// ---- a sale whose answer was lost ----------------------------------------------------------------

// The server's journal cannot be written (its folder replaced by a file):
// the sale is refused with the server's reason, not taken for in doubt, and
// stored once the folder is back.
TEST_F(CheckoutTest, ASaleTheJournalCannotTakeIsRefusedWithTheReasonNotLeftInDoubt) {
  LinkSession session(port, "ADMIN", "OPEN");
  // The stock is an independent witness: it falls by the quantity sold when a sale is stored, and
  // by twice that if it were stored twice.
  const std::int32_t stock = testing_support::branchStock(admin(), tea, branch);
  std::filesystem::remove_all(folder + "/log");
  // With a plain file in the folder's place, the server can neither open its journal nor create
  // the folder again.
  std::ofstream(folder + "/log") << "not a folder";
  Till till(session);
  startOrder(till.order());
  till.order().lines = {line(tea, 2, "19.99", "19.99")};
  ASSERT_TRUE(till.core.computeTotals());
  till.order().completed = true;
  EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::refused);
  EXPECT_EQ(till.prompts.messages, std::vector<std::string>{journalRefusedText});
  // A refusal is a definite answer. A row kept here would have the till ask later about a sale the
  // server never took.
  EXPECT_TRUE(session.pendingSales().all().empty()) << "not in doubt";
  // Still 0, so the order counts as new and the second storeOrder below inserts it rather than
  // updating.
  EXPECT_EQ(till.order().orderOid, 0);
  EXPECT_EQ(testing_support::branchStock(admin(), tea, branch), stock);

  std::filesystem::remove(folder + "/log");
  std::filesystem::create_directory(folder + "/log");
  EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::stored) << ::testing::PrintToString(till.prompts.messages);
  // Positive, unlike after checkout: storeOrder alone does not negate the id.
  EXPECT_GT(till.order().orderOid, 0);
  EXPECT_EQ(testing_support::branchStock(admin(), tea, branch), stock - 2);
}

// The tests here follow one pattern: a cut is armed, storeOrder comes back in doubt, and a second
// call finds out what the server holds before it sends anything. Order number and stock then show
// that each sale was stored once.
class LostAnswers : public CheckoutTest {
 protected:
  // A till whose link goes through a relay that can lose the order's
  // INSERT or its answer.
  void SetUp() override {
    // The shop has to run first: the relay is given the server's port, and the session in turn the
    // relay's.
    CheckoutTest::SetUp();
    relay = std::make_unique<testing_support::LinkRelay>(port);
    session = std::make_unique<LinkSession>(relay->port(), "ADMIN", "OPEN");
    ASSERT_GT(session->employee(), 0);
  }
  // The next order's INSERT (its request or its answer) goes astray.
  void loseNextOrder(testing_support::LinkRelay::Action action) {
    // The length 3 keeps the zero byte that ends the record name, which a string built from the
    // literal alone would drop. With it, a longer name such as SOItem does not match.
    relay->cutNext(INSERT, std::string("SO\0", 3), action);
  }
  // Marks the order settled itself, since the tests call storeOrder without a checkout. Two teas
  // are sold, so one stored sale lowers the stock by 2.
  void sell(Till& till) {
    startOrder(till.order());
    till.order().lines = {line(tea, 2, "19.99", "19.99")};
    ASSERT_TRUE(till.core.computeTotals());
    till.order().completed = true;
  }
  std::int32_t teaStock() { return testing_support::branchStock(admin(), tea, branch); }
  // Declared before the session, so it is destroyed after it and the session never outlives the
  // relay it talks through.
  std::unique_ptr<testing_support::LinkRelay> relay;
  std::unique_ptr<LinkSession> session;
};

// The server stored the sale but the till did not hear of it. The second storeOrder must find that
// order and take over its id and number; a second insert would show as number + 2 and as four teas
// gone.
TEST_F(LostAnswers, AStoredSaleWhoseAnswerWasLostIsAdoptedNotStoredAgain) {
  const std::int32_t number = nextNumber();
  const std::int32_t stock = teaStock();
  loseNextOrder(testing_support::LinkRelay::Action::loseReply);
  Till till(*session);
  sell(till);
  EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::inDoubt);
  EXPECT_EQ(relay->cuts(), 1);
  // The id stays 0 because the till does not know it yet; pendingKey ties the order on the screen
  // to its pending row until the doubt is settled.
  EXPECT_EQ(till.order().orderOid, 0);
  EXPECT_NE(till.order().pendingKey, 0);
  ASSERT_EQ(session->pendingSales().all().size(), 1u);
  // Marked as sent: from now on the sale may be on the server, so it must be looked for before it
  // is sent again.
  EXPECT_TRUE(session->pendingSales().all()[0].sent);
  // The server has it; asking again adopts it.
  EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::stored) << ::testing::PrintToString(till.prompts.messages);
  EXPECT_GT(till.order().orderOid, 0);
  EXPECT_EQ(till.order().id, "S" + std::to_string(number));
  EXPECT_EQ(nextNumber(), number + 1);
  EXPECT_EQ(teaStock(), stock - 2);
  EXPECT_TRUE(session->pendingSales().all().empty());
}

// To the till this looks the same as a lost answer, but the server has nothing. The retry looks,
// finds no order and sends the sale again, which then gets the number it would have had at first.
TEST_F(LostAnswers, ASaleWhoseRequestWasLostIsSentOnceMore) {
  const std::int32_t number = nextNumber();
  const std::int32_t stock = teaStock();
  loseNextOrder(testing_support::LinkRelay::Action::loseRequest);
  Till till(*session);
  sell(till);
  EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::inDoubt);
  // No link at all: still in doubt, nothing sent.
  session->canReconnect = false;
  EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::inDoubt);
  session->canReconnect = true;
  EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::stored) << ::testing::PrintToString(till.prompts.messages);
  EXPECT_EQ(till.order().id, "S" + std::to_string(number));
  EXPECT_EQ(nextNumber(), number + 1);
  EXPECT_EQ(teaStock(), stock - 2);
  EXPECT_TRUE(session->pendingSales().all().empty());
}

// While the sale is in doubt its number is taken by an order that is not the same sale. The till
// must not adopt that order just because the number fits; it stores its own under number + 1, so
// the next free one is number + 2.
TEST_F(LostAnswers, ALostSaleWhoseNumberAnotherTillTookGetsTheNextNumber) {
  const std::int32_t number = nextNumber();
  loseNextOrder(testing_support::LinkRelay::Action::loseRequest);
  Till till(*session);
  sell(till);
  EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::inDoubt);
  {
    // Another till (another employee's order) stores that number meanwhile.
    LinkSession direct(port, "ADMIN", "OPEN");
    Till other(direct);
    startOrder(other.order());
    // Makes the order differ from the lost sale in its employee as well as in its line.
    other.order().employee = 0;
    other.order().id = std::to_string(number);
    other.order().lines = {line(cake, 1, "0.1")};
    ASSERT_TRUE(other.core.computeTotals());
    ASSERT_TRUE(other.core.saveOrder(false)) << ::testing::PrintToString(other.prompts.messages);
  }
  EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::stored) << ::testing::PrintToString(till.prompts.messages);
  EXPECT_EQ(till.order().id, "S" + std::to_string(number + 1));
  EXPECT_EQ(nextNumber(), number + 2);
}

// The search cannot rely on numbers near the branch's next one. With 70001 next, 7 lies far below
// it and 70100 some way above, and both sales must still be found and adopted.
TEST_F(LostAnswers, ALostSaleIsFoundByItsIdentityUnderAShownNumberFarBelowTheBranchsNext) {
  // Another till stored a number far ahead: the branch's next is 70001.
  {
    LinkSession direct(port, "ADMIN", "OPEN");
    Till other(direct);
    startOrder(other.order());
    other.order().employee = 0;
    other.order().id = "70000";
    other.order().lines = {line(cake, 1, "0.1")};
    ASSERT_TRUE(other.core.computeTotals());
    ASSERT_TRUE(other.core.saveOrder(false)) << ::testing::PrintToString(other.prompts.messages);
  }
  ASSERT_EQ(nextNumber(), 70001);
  const std::int32_t stock = teaStock();
  for (const char* shown : {"7", "70100"}) {
    SCOPED_TRACE(shown);
    loseNextOrder(testing_support::LinkRelay::Action::loseReply);
    Till till(*session);
    sell(till);
    // A number shown on the screen is kept as it is, with the S put before it when the order is
    // stored.
    till.order().id = shown;
    EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::inDoubt);
    EXPECT_EQ(till.core.storeOrder(true), SaveOutcome::stored) << ::testing::PrintToString(till.prompts.messages);
    EXPECT_EQ(till.order().id, std::string("S") + shown);
    // One message over both calls: the retry that settles the sale adds none.
    EXPECT_TRUE(till.prompts.messages.size() == 1u) << ::testing::PrintToString(till.prompts.messages);
  }
  // Follows the highest number stored, 70100; the sale stored as 7 does not pull it back.
  EXPECT_EQ(nextNumber(), 70101);
  EXPECT_EQ(teaStock(), stock - 4);  // two sales, each once
  EXPECT_TRUE(session->pendingSales().all().empty());
}

// An update has an id already, so the version decides. If the server's version is one ahead, the
// update arrived and the till takes it over; if it is unchanged, the update is sent again. Both
// ways end at version + 1, with the quantity going from 1 to 2 and then to 3.
TEST_F(LostAnswers, AnUpdateInDoubtIsSettledByTheStoredVersion) {
  Till till(*session);
  startOrder(till.order());
  till.order().lines = {line(tea, 1, "19.99", "19.99")};
  ASSERT_TRUE(till.core.computeTotals());
  ASSERT_EQ(till.core.storeOrder(false), SaveOutcome::stored);
  // Read after the first store, so the tea of the original order is not counted in the difference
  // below.
  const std::int32_t stock = teaStock();
  for (const auto action : {testing_support::LinkRelay::Action::loseReply,
                            testing_support::LinkRelay::Action::loseRequest}) {
    SCOPED_TRACE(action == testing_support::LinkRelay::Action::loseReply ? "answer lost" : "request lost");
    const std::int8_t version = till.order().orderVersion;
    relay->cutNext(UPDATE, std::string("SO\0", 3), action);
    till.order().lines[0].quantity += 1;
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_EQ(till.core.storeOrder(false), SaveOutcome::inDoubt);
    // While in doubt the till keeps the old version, since that is what the server's is compared
    // with.
    EXPECT_EQ(till.order().orderVersion, version);
    EXPECT_EQ(till.core.storeOrder(false), SaveOutcome::stored) << ::testing::PrintToString(till.prompts.messages);
    EXPECT_EQ(till.order().orderVersion, version + 1);
  }
  // Each change was stored once: two more teas.
  EXPECT_EQ(teaStock(), stock - 2);
  EXPECT_TRUE(session->pendingSales().all().empty());
}

// The till cannot tell a lost request from a lost answer. On a backup server it could not find a
// sale the main server holds, and sending it there might store it twice, so a row marked sent
// waits for the main server.
TEST_F(LostAnswers, ABackupServerNeverGetsASaleThatMayBeOnTheMainServer) {
  struct BackupSession : LinkSession {
    using LinkSession::LinkSession;
    // The link still leads to the same test server; this answer alone makes the order core treat
    // it as a backup.
    bool onBackupServer() const override { return true; }
  };
  loseNextOrder(testing_support::LinkRelay::Action::loseRequest);
  const std::int32_t number = nextNumber();
  {
    Till till(*session);
    sell(till);
    ASSERT_EQ(till.core.storeOrder(true), SaveOutcome::inDoubt);
  }
  // The row moves to a till on the backup server: it stays, unsent.
  BackupSession backup(relay->port(), "ADMIN", "OPEN");
  for (const orders::PendingSale& row : session->pendingSales().all()) backup.pendingSales().keep(row);
  Till offline(backup);
  // The return value counts the rows settled: 0, with the row kept and the branch's next number
  // unmoved.
  EXPECT_EQ(offline.core.settlePendingSales(), 0);
  EXPECT_EQ(backup.pendingSales().all().size(), 1u);
  EXPECT_EQ(nextNumber(), number);
  // A sale that never left the till may go there.
  orders::PendingSale unsent = backup.pendingSales().all()[0];
  // The same row with the mark taken off. It cannot be on the main server, so it is sent and then
  // removed from the list.
  unsent.sent = false;
  backup.pendingSales().change(unsent);
  EXPECT_EQ(offline.core.settlePendingSales(), 1);
  EXPECT_TRUE(backup.pendingSales().all().empty());
}

// Two rows wait, one already on the server and one that never reached it. A single settling must
// treat each by what the server holds: two numbers used and four teas gone, where sending both
// blindly would give three and six.
TEST_F(LostAnswers, PendingSalesLeftByAStoppedTillAreSettledOnceAtTheNextStart) {
  const std::int32_t number = nextNumber();
  const std::int32_t stock = teaStock();
  // Two sales: the first's answer lost, the second's request lost.
  {
    loseNextOrder(testing_support::LinkRelay::Action::loseReply);
    Till till(*session);
    sell(till);
    ASSERT_EQ(till.core.storeOrder(true), SaveOutcome::inDoubt);
  }
  // The first sale stays in doubt here, without the second storeOrder that restores the link in
  // the tests above, so the till logs in again before it can sell more.
  ASSERT_TRUE(session->logIn());
  {
    loseNextOrder(testing_support::LinkRelay::Action::loseRequest);
    Till till(*session);
    sell(till);
    ASSERT_EQ(till.core.storeOrder(true), SaveOutcome::inDoubt);
  }
  ASSERT_EQ(session->pendingSales().all().size(), 2u);
  // The next start: the first is found and adopted, the second sent.
  ASSERT_TRUE(session->logIn());
  // A new till with an empty order: settling works from the stored rows alone and needs no order
  // on the screen.
  Till start(*session);
  EXPECT_EQ(start.core.settlePendingSales(), 2) << ::testing::PrintToString(start.prompts.messages);
  EXPECT_TRUE(session->pendingSales().all().empty());
  EXPECT_EQ(nextNumber(), number + 2);
  EXPECT_EQ(teaStock(), stock - 4);
  // Settling again finds nothing to do.
  EXPECT_EQ(start.core.settlePendingSales(), 0);
  EXPECT_EQ(nextNumber(), number + 2);
}

}  // namespace
