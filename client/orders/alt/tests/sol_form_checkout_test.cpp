// The alternate order screen's receipts and checkout as a till runs them:
// the receipt shop of the order screens (a real ZorvantaServer process,
// headless printers, jobs read with their texts' positions in millimetres)
// with TSOLForm in front, every pad and message answered by the responder.
#include <memory>
#include <string>
#include <vector>

#include "client/dialogs/number_pads.h"
#include "client/invoice/invoice_issue.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/tests/pty_port.h"
#include "client/orders/order_screens.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/alt/tests/sol_till.h"
#include "client/orders/order_screen.h"
#include "client/orders/tests/offline_invoices.h"
#include "client/orders/tests/receipt_shop.h"
#include "schema/floor_plan.h"
#include "schema/payment_method.h"
#include "link/records/sales_orders.h"
#include "testing/link_relay.h"

namespace {

using namespace receipt_test;

// Every test here follows one pattern: queue the answers, press the key, then check that the
// responder has nothing pending. The queue must be filled first, because the dialogs open inside
// the key press or click. An empty pending list afterwards proves that each expected pad or notice
// really appeared.
class AltCheckout : public ReceiptShop {
 protected:
  // Three payment methods, the first cash.
  void seed() override {
    // The base seeds first, so its own method stays at index 0 of the payment list and the two
    // added here take indexes 1 and 2.
    ReceiptShop::seed();
    addPaymentMethods({"信用卡", "禮券"});
  }
  void TearDown() override {
    // The floor plan outlives a single test. Resetting the minimum here covers a test that raised
    // it and left early through a failed ASSERT, before its own reset ran.
    currentFloorPlan->minSale = 0;
    ReceiptShop::TearDown();
  }

  // With listMode set, the form is opened as the sales list opens it, which matters for the number
  // of template copies.
  std::unique_ptr<TSOLForm> openAlt(bool listMode = false) {
    return sol_test::showSolForm(sol_test::openSolForm(*main, listMode));
  }
  // The payment pad answered with this cash amount (or cancelled).
  void expectPad(const char* amount) {
    // The lambda keeps only the pointer and runs later, when the pad opens, so the amount has to
    // be a string literal or otherwise live until then. A null pointer means the pad is cancelled.
    responder().expectForm("TNumPadPForm").answer([amount](ui::TForm& f) {
      auto& pad = dynamic_cast<TNumPadPForm&>(f);
      if (amount == nullptr) {
        f.ModalResult = ui::mrCancel;
        return;
      }
      pad.num.setText(amount);
      ASSERT_TRUE(pad.YesButton.click());
    });
  }
  // The notice whose text holds `text`, answered.
  void expectNotice(const std::string& text) { question(text, true); }
  // The terminal issues offline e-invoice numbers, the next one `count`.
  static void offlineInvoices(const char* init, std::int32_t count) { order_screen_test::offlineInvoiceStock(init, count); }
  // Gives -1 when no row exists yet, so a missing row cannot be confused with a stored amount of
  // 0.
  static double lastAmountStored() {
    dbCursor<BusinessTime> c;
    return c.selectAll() > 0 ? c.current()->lastAmount : -1;
  }
  // The number the branch gives its next order.
  std::int32_t nextOrderNumber() {
    // Asking does not use the number up: two calls with no sale between them give the same value.
    // The tests rely on this to show that nothing, or exactly one sale, was stored.
    return admin->request(SELECT, [](WWWconnection& c) {
      putString(c, "SO_NextID");
      putValue<std::int32_t>(c, branchOids.front());
    });
  }
};

// ---- receipts ----------------------------------------------------------------------------------

TEST_F(AltCheckout, RollCopiesComeFromTheLayoutAndTheTemplateMarksItsLaterCopies) {
  // The layout asks for 3 copies while the terminal setting below asks for 1, so a result of 3 can
  // only have come from the layout.
  rollLayout(0, 3);
  setting([](ReceiptSetting& r) {
    r.printCount = 1;
    r.printOne = true;
  });
  auto f = openAlt(true);
  scan(*f, "4710001", 2);
  f->receipt.setItemIndex(1);
  // Three equal roll receipts whatever the terminal's count and the list's
  // single copy; none marked.
  ASSERT_EQ(printF10(*f), 3u);
  for (const ui::PrintJob& j : jobs()) {
    EXPECT_EQ(j.pages.at(0).texts(), jobs()[0].pages.at(0).texts());
    for (const std::string& t : j.pages.at(0).texts()) EXPECT_EQ(t.find("副"), std::string::npos) << t;
  }
  // One more for a sale whose first payment is not the list's first method.
  clientSettings().nonCashExtraCopy = true;
  // Index 2 is one of the added, non-cash methods: 3 layout copies plus 1 extra makes 4. Going
  // back to index 0 gives 3 again, so the extra copy depends on the payment chosen and not on the
  // switch alone.
  f->payment.setItemIndex(2);
  EXPECT_EQ(printF10(*f), 4u);
  f->payment.setItemIndex(0);
  EXPECT_EQ(printF10(*f), 3u);

  // The template: three copies, the second and third marked once.
  setting([](ReceiptSetting& r) {
    r.printCount = 3;
    r.printOne = false;
  });
  // The form was opened in list mode, so the flag has to be cleared before the template follows
  // the terminal's count of 3.
  f->singleCopyReceipt = false;
  f->receipt.setItemIndex(3);
  f->id.setText("12345");
  ASSERT_EQ(printF10(*f), 3u);
  auto texts = [&](std::size_t job) { return ::testing::PrintToString(jobs()[job].pages.at(0).texts()); };
  EXPECT_TRUE(hasText(jobs()[0].pages.at(0), "Invoice No.: 12345")) << texts(0);
  EXPECT_FALSE(hasText(jobs()[0].pages.at(0), "Invoice No.: 12345副")) << texts(0);
  // Looking for a doubled mark on both later copies catches a mark that is added to text already
  // marked, which would show first on the third copy.
  for (std::size_t k : {1u, 2u}) {
    EXPECT_TRUE(hasText(jobs()[k].pages.at(0), "Invoice No.: 12345副")) << texts(k);
    EXPECT_FALSE(hasText(jobs()[k].pages.at(0), "Invoice No.: 12345副副")) << texts(k);
  }
  // Opened from the sales list: one copy; no copies asked: none.
  f->singleCopyReceipt = true;
  // The terminal still asks for 3 copies here, so the flag wins over the count. With the flag
  // cleared and the count at 0, nothing is printed at all.
  EXPECT_EQ(printF10(*f), 1u);
  f->singleCopyReceipt = false;
  setting([](ReceiptSetting& r) { r.printCount = 0; });
  EXPECT_EQ(printF10(*f), 0u);
}

TEST_F(AltCheckout, AnUnsavedPageInvoiceAndTheReprintKey) {
  auto f = openAlt();
  scan(*f, "4710001");
  f->receipt.setItemIndex(0);  // "A4", the branch has no layout: the form's own
  ASSERT_EQ(printF10(*f), 1u);  // the default layout's one copy
  const ui::PrintedPage& page = jobs()[0].pages.at(0);
  bool numbered = false;
  // Searches inside each text, since the number may be printed together with a label.
  for (const std::string& t : page.texts()) numbered = numbered || t.find("T123456") != std::string::npos;
  EXPECT_TRUE(numbered) << ::testing::PrintToString(page.texts());
  // "重印": the receipt after its question; no ticket question without
  // marked lines.
  for (orders::OrderLine& l : f->order().lines) l.ticketMark = l.stickerMark = 'N';
  jobs().clear();
  question("重印收據碼?", true);
  ASSERT_TRUE(f->rePrintButton.click());
  // Shows that the reprint question was asked and answered; the job count alone would also pass if
  // the key printed without asking.
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(jobs().size(), 1u);
}

// Drives the form through the OrderScreen interface, as an opener does, and not through its own
// methods. Layouts 1 and 2 are both present, so a missing second job can only be due to the
// terminal's switch.
TEST_F(AltCheckout, TheHeldOrderPrintsGoToTheRollPrinterAsTheTerminalSwitchesSay) {
  rollLayout(1, 1, [](POSReceiptSetup& r) { r.isEnglish = true; });
  rollLayout(2, 1);
  setting([](ReceiptSetting& r) {
    r.printPreOrder = true;
    r.printPickOrder = false;
  });
  // The alternate screen has to be registered before makeOrderScreen can be asked for that kind.
  registerAlternateOrderScreen();
  std::unique_ptr<OrderScreen> screen = makeOrderScreen(OrderScreenKind::alternate, main.get());
  auto& f = dynamic_cast<TSOLForm&>(screen->form());
  // The branch list and its ids go in together, because the selected index is used for both. All
  // of this is set before Show.
  f.branch.Items = main->branch.Items;
  f.branchIds = branchOids;
  f.branch.setItemIndex(0);
  screen->setBranch(branchOids.front());
  screen->setConnection(&main->connection);
  f.Show();
  scan(f, "4710001");
  // A page receipt is chosen on purpose: the 70 mm paper checked below shows that held-order
  // prints use the roll whatever the receipt box says.
  f.receipt.setItemIndex(0);  // "A4"
  screen->setOrderNumber("T0042");
  jobs().clear();
  screen->print(1);
  screen->print(2);
  ASSERT_EQ(jobs().size(), 1u) << "the pick list is switched off";
  EXPECT_DOUBLE_EQ(jobs()[0].paperWidthMm, 70);
  const ui::PrintedPage& page = jobs()[0].pages.at(0);
  // The order barcode 10 mm below the item table, the time 15 mm below it.
  int barTop = -1;
  // Keeps the top of the last black rectangle drawn, in page pixels. The starting value of -1
  // marks a page without bars, which the next check rejects.
  for (const ui::CanvasOp& op : page.ops)
    if (op.kind == ui::CanvasOpKind::FillRect && op.brushColor == ui::clBlack) barTop = op.rect.Top;
  ASSERT_GE(barTop, 0);
  const Placed item = findText(page, "30");
  EXPECT_GT(ui::pagePixelsToMm(barTop), item.y);
  EXPECT_FALSE(hasText(page, "TOTAL: ")) << "an English held-order ticket has no totals";
  bool dated = false;
  // Compares in millimetres with half a millimetre of play: with the bars at 40 mm, a text between
  // 54.5 and 55.5 mm passes.
  for (const Placed& p : placed(page))
    if (std::abs(p.y - ui::pagePixelsToMm(barTop) - 15) < 0.5) dated = true;
  EXPECT_TRUE(dated) << ::testing::PrintToString(page.texts());
}

// ---- checkout ----------------------------------------------------------------------------------

TEST_F(AltCheckout, TheChecksBeforeTheSaveStopTheCheckoutWithTheirMessages) {
  // Minimum spend 100 a guest, 3 guests, 250 ordered.
  currentFloorPlan->minSale = 100;
  {
    auto f = openAlt();
    scan(*f, "4710001");
    // 5 x 50 gives 250, which is below 3 x 100 = 300. The line is changed directly in the order,
    // so recomputeTotals has to run before the form shows the new total.
    f->order().lines[0].quantity = 5;
    f->order().lines[0].price = orders::Money::parse("50");
    f->personCount.setText("3");
    f->order().personCount = 3;
    f->recomputeTotals();
    ASSERT_EQ(f->totalAmount.Text(), "250.00");
    // Read before the key press and compared afterwards, so a sale stored in spite of the notice
    // would show as a changed number.
    const std::int32_t next = nextOrderNumber();
    expectNotice("最低消費: 300");
    f->pressKey(ui::vk::F3);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(f->ModalResult, 0);
    EXPECT_EQ(nextOrderNumber(), next) << "nothing stored";
  }
  // Without this the minimum spend would still apply to the blocks below, which are after other
  // checks.
  currentFloorPlan->minSale = 0;
  {
    // Nothing is scanned, so the checkout has to stop at the empty order and never ask for money.
    auto f = openAlt();
    expectNotice("沒有銷售, 不能結帳.");
    f->pressKey(ui::vk::F3);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  }
  // The buyer's number: 3 characters dropped, 4 kept unchecked, 8 checked.
  for (const char* uid : {"123", "1234", "12345678"}) {
    SCOPED_TRACE(uid);
    auto f = openAlt();
    scan(*f, "4710001");
    f->uid.setText(uid);
    // The eight-digit number is refused before the pad opens, so only a notice is queued. The two
    // shorter ones get as far as the pad, and cancelling it leaves the order open without storing
    // anything.
    if (std::string(uid).size() == 8) {
      expectNotice("統一編號錯誤.");
    } else {
      expectPad(nullptr);  // the checkout reaches the pad; cancelled there
    }
    f->pressKey(ui::vk::F3);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(f->ModalResult, 0);
    EXPECT_EQ(f->order().orderOid, 0) << "the order stays open";
    // Three characters leave an empty number in the order. Four and eight stay as typed, the eight
    // even though it was refused, so the cashier can correct it.
    EXPECT_EQ(f->order().uid, std::string(uid).size() == 3 ? "" : uid);
    // A stopped checkout must hand the form back in a usable state, or the cashier could not try
    // again.
    EXPECT_TRUE(f->receive.Enabled);
  }
}

TEST_F(AltCheckout, ACheckoutStoresOnceShowsTheChangeAndKeepsTheLastAmount) {
  rollLayout(0, 1);
  auto f = openAlt();
  scan(*f, "4710001");
  scan(*f, "4710002");
  f->receipt.setItemIndex(1);
  ASSERT_EQ(f->totalAmount.Text(), "75.00");
  // Dropped here so that the count of one below covers only what the checkout prints.
  jobs().clear();
  // 500 tendered on a total of 75 leaves 425 change. The sale and the last amount must both hold
  // the 75 that was owed, not the 500 handed over.
  expectPad("500");
  expectNotice("請找錢 $425");
  f->pressKey(ui::vk::F3);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  ASSERT_EQ(f->ModalResult, sol_result::settled);
  // The form negates the object id once the order is settled, so it is turned back before the
  // server is asked for the record.
  const std::int32_t oid = -f->order().orderOid;
  ASSERT_GT(oid, 0) << "the openers read a settled order as negative";
  ASSERT_NE(admin->request(SELECT,
                           [oid](WWWconnection& c) {
                             putString(c, "SO");
                             putValue<std::int32_t>(c, oid);
                           }),
            STATUS_REFUSED);
  // The record follows the status on the same connection, so it is read only after the ASSERT has
  // ruled out a refusal.
  SO stored;
  readRecord(stored, admin->connection());
  EXPECT_TRUE(stored.completed);
  EXPECT_FLOAT_EQ(stored.receive1, 75.0f);
  EXPECT_EQ(jobs().size(), 1u) << "one receipt";
  EXPECT_FLOAT_EQ(static_cast<float>(lastAmountStored()), 75.0f);
  EXPECT_TRUE(f->printButton.Visible);
}

TEST_F(AltCheckout, ARefusedSaveShowsNoChangeAndLeavesTheOrderUnsettled) {
  // A product short of stock: the server refuses; no transfer is wanted.
  ASSERT_GT(addProduct("咖啡豆", "4710009", 300.0f, productCategory, {}, "", {}, 1), 0);
  // Taken before the checkout, because the refused sale must leave this value as it was, even when
  // no row exists and it is -1.
  const double before = lastAmountStored();
  auto f = openAlt();
  scan(*f, "4710009");
  // 2 x 300 = 600, which the 1000 tendered covers, so the refusal comes from the stock and not
  // from the payment.
  f->order().lines[0].quantity = 2;
  f->recomputeTotals();
  expectPad("1000");
  // The transfer is declined and no change notice is queued, since money must not be handed back
  // for a sale that was not stored.
  question("沒有足夠庫存, 現在由另一分店調入?", false);
  f->pressKey(ui::vk::F3);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(f->ModalResult, 0);
  EXPECT_EQ(f->order().orderOid, 0);
  EXPECT_FALSE(f->order().completed) << "F2 must not store it as paid";
  // The cashier has to be able to hold the order after the refusal.
  EXPECT_TRUE(f->saveButton.Enabled);
  EXPECT_DOUBLE_EQ(lastAmountStored(), before);
}

TEST_F(AltCheckout, AnOfflineInvoiceNumberTakenTwiceIsSkippedTwice) {
  // Two settled sales hold AB00000071 and AB00000072.
  for (std::int32_t n : {71, 72}) {
    SO so;
    // Gives the two sales the order numbers 971 and 972.
    so.id = 900 + n;
    so.completed = true;
    so.init = "AB";
    so.count = n;
    so.transDate = dbDateTime::fromTime(0);  // the server's clock stamps it
    so.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
    const std::int32_t oid = admin->request(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, 0);
    });
    ASSERT_GT(oid, 0);
    // The invoice number is sent as text of eight digits. The fixed six zeros give that only for
    // two-digit values: 71 becomes 00000071.
    ASSERT_EQ(admin->request(UPDATE,
                             [&](WWWconnection& c) {
                               putString(c, "SOInvoice");
                               putValue<std::int32_t>(c, oid);
                               putString(c, "AB");
                               putString(c, ("000000" + std::to_string(n)).c_str());
                             }),
              STATUS_DONE);
  }
  // The terminal's stock starts on the first number already taken, so the checkout runs into both
  // used numbers one after the other.
  offlineInvoices("AB", 71);
  auto f = openAlt();
  scan(*f, "4710001");
  // The amount equals the price, so no change notice is queued in this test.
  expectPad("30");
  question("AB00000071電子發票編號已經使用", true);
  question("AB00000072電子發票編號已經使用", true);
  f->pressKey(ui::vk::F3);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(f->ModalResult, sol_result::settled);
  dbCursor<InvoicePort> port;
  ASSERT_GT(port.selectAll(), 0);
  // Each refusal moves the stored number on by one: 71, then 72, then 73. A checkout that skipped
  // only once would stay on a number in use.
  EXPECT_EQ(port.current()->count, 73);
}

// ---- the invoice roll over a link that breaks --------------------------------------------------

// The alternate screen's till talks through a relay; its invoice printer is
// a pseudo-terminal on COM3.
class AltInvoice : public AltCheckout {
 protected:
  void SetUp() override {
    // The relay must be running and redirect must hold its port before the base set-up connects
    // the till, or the till would go straight to the server and no cut could reach it.
    relay = std::make_unique<testing_support::LinkRelay>(server.port());
    redirect = relay->port();
    AltCheckout::SetUp();
    // A failed ASSERT in the base set-up returns only from that function, so the rest must be
    // skipped here by hand.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(com3.ok());
    // All eight ports first point to paths that do not exist in the test's folder, so no real
    // serial device can be opened. Port 3 is then replaced by the pseudo-terminal, which is why
    // the loop comes first.
    for (int n = 1; n <= 8; ++n) clientSettings().serialPorts[n] = dir.path() + "/no-device-" + std::to_string(n);
    clientSettings().serialPorts[3] = com3.device();
    InvoicePort roll;
    roll.needInvoice = true;
    roll.port = 0;
    roll.init = "AB";
    // The roll starts at AB 700, the number the sale is later expected to carry.
    roll.count = 700;
    storeInvoicePort(roll);
    localDatabase().commit();
    registerInvoiceIssue();
  }
  void TearDown() override {
    // The issuer is registered for the whole process, so it is removed before anything else goes,
    // or a later test would still call it.
    orders::registerInvoiceIssuer(nullptr);
    clientSettings().serialPorts.clear();
    AltCheckout::TearDown();
    // Released last, because the till is still connected through it while the base tears down.
    relay.reset();
  }
  // Joins the letters and the plain number without padding, so AB and 700 give "AB700". A sale the
  // server does not know gives "none", and no record is read in that case.
  std::string invoiceOf(std::int32_t oid) {
    if (admin->request(SELECT, [oid](WWWconnection& c) {
          putString(c, "SO");
          putValue<std::int32_t>(c, oid);
        }) == STATUS_REFUSED)
      return "none";
    SO so;
    readRecord(so, admin->connection());
    return std::string(so.init) + std::to_string(so.count);
  }
  std::unique_ptr<testing_support::LinkRelay> relay;
  invoice_test::PtyPort com3;
};

TEST_F(AltInvoice, TheRollPrintsItsPaymentLineAndARecordCutOnTheWayIsSentAgainOnANewLogin) {
  auto f = openAlt();
  scan(*f, "4710001");
  scan(*f, "4710002");
  // The length of 10 takes in the zero byte after the nine letters; without it the string would
  // end at the name. The update reaches the server and only its answer is lost, so the till has to
  // send again without giving the sale a second number.
  relay->cutNext(UPDATE, std::string("SOInvoice\0", 10), testing_support::LinkRelay::Action::loseReply);
  expectPad("500");
  responder().expectForm("TInvoiceForm").answer([](ui::TForm& d) { d.ModalResult = ui::mrYes; });
  expectNotice("請找錢 $425");
  f->pressKey(ui::vk::F3);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  ASSERT_EQ(f->ModalResult, sol_result::settled);
  EXPECT_EQ(relay->cuts(), 1);
  EXPECT_EQ(invoiceOf(-f->order().orderOid), "AB700");
  const std::string job = com3.received();
  // The roll shows the cash handed over, 500, and not the 75 owed.
  EXPECT_NE(job.find("現金:$500"), std::string::npos) << job;
  dbCursor<KeptInvoice> kept;
  // No kept row may remain, or the invoice already on the server would still be waiting at the
  // till.
  EXPECT_EQ(kept.selectAll(), 0u);
}

// ---- a chain's order numbers -------------------------------------------------------------------

class AltChainCheckout : public AltCheckout {
 protected:
  // The relay comes first for the same reason as in the invoice tests. The other branch's sales
  // are made after the base set-up, because they need the admin connection it opens.
  void SetUp() override {
    relay = std::make_unique<testing_support::LinkRelay>(server.port());
    redirect = relay->port();
    AltCheckout::SetUp();
    if (HasFatalFailure()) return;
    // A busier branch of the chain already used this branch's next three.
    ASSERT_GT(admin->sellNextNumbersElsewhere(branchOids.front(), 3), 0);
  }
  void TearDown() override {
    AltCheckout::TearDown();
    relay.reset();
  }
  std::unique_ptr<testing_support::LinkRelay> relay;
};

TEST_F(AltChainCheckout, ASaleIsSettledWhateverNumbersAnotherBranchUsedAndALostAnswerStoresItOnce) {
  rollLayout(0, 1);
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the answer lost" : "answered");
    // Read afresh in each round, after the other branch's sales, so it is the number this round's
    // sale must get.
    const std::int32_t number = nextOrderNumber();
    auto f = openAlt();
    scan(*f, "4710001");
    jobs().clear();
    // Queued once for both key presses of the lost round: the second press finds the sale in doubt
    // and must not ask for money again.
    expectPad("500");
    if (lost) {
      // The zero byte after SO keeps longer names that begin with the same letters, such as
      // SOInvoice, from matching.
      relay->cutNext(INSERT, std::string("SO\0", 3), testing_support::LinkRelay::Action::loseReply);
      expectNotice("未能確認銷售單是否已儲存");
      f->pressKey(ui::vk::F3);
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
      EXPECT_EQ(f->ModalResult, 0);
      // While it is unknown whether the sale was stored, the form stays open and no receipt may be
      // printed.
      EXPECT_TRUE(jobs().empty());
    }
    // F3 (again, in doubt: no pad, the stored sale adopted).
    expectNotice("請找錢");
    f->pressKey(ui::vk::F3);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    ASSERT_EQ(f->ModalResult, sol_result::settled);
    const std::int32_t oid = -f->order().orderOid;
    ASSERT_GT(oid, 0);
    ASSERT_NE(admin->request(SELECT,
                             [oid](WWWconnection& c) {
                               putString(c, "SO");
                               putValue<std::int32_t>(c, oid);
                             }),
              STATUS_REFUSED);
    SO stored;
    readRecord(stored, admin->connection());
    EXPECT_TRUE(stored.completed);
    EXPECT_EQ(stored.id, number);
    // The form's own number must agree with the stored one, also in the round where the sale was
    // found again and not stored anew.
    EXPECT_EQ(orders::orderNumberOf(f->order().id), number);  // what the receipt prints
    EXPECT_EQ(jobs().size(), 1u) << "one receipt";
    // A second insert on the repeated key press would have moved this on by two.
    EXPECT_EQ(nextOrderNumber(), number + 1);  // one sale, not two
  }
}

}  // namespace
