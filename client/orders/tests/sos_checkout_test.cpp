// The night-market screen's end of a sale as its cashier works it: the
// checks, "結帳" with the payment pad, the order stored once, the paper
// invoice on a pseudo-terminal printer, the held-order button and "儲存
// F2", against a real ZorvantaServer process on a loopback port (a relay
// in between for the lost answer).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/dialogs/number_pads.h"
#include "client/invoice/invoice_form.h"
#include "client/invoice/invoice_issue.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/tests/pty_port.h"
#include "client/orders/night/sos_form.h"
#include "client/orders/tests/order_screen_test.h"
#include "client/session/client_settings.h"
#include "client/forms/till_forms.h"
#include "schema/held_order.h"
#include "link/records/sales_orders.h"
#include "testing/link_relay.h"

namespace {

struct CountingPrinting : orders::OrderPrinting {
  int receipts = 0, tickets = 0;
  std::vector<std::string> numbers;  // the order number each receipt printed
  void printReceipt(orders::OrderCore& core, const orders::ReceiptScreen&) override {
    ++receipts;
    numbers.push_back(core.order.id);
  }
  void printTickets(orders::OrderCore&, const orders::ReceiptScreen&) override { ++tickets; }
};

class NightCheckout : public OrderScreenTest {
 protected:
  void seed() override {
    onlyPaymentMethods({paymentMethod("現金", true), paymentMethod("信用卡", false)});
    food = addCategory("小吃");
    ASSERT_GT(food, 0);
  }
  void SetUp() override {
    if (relayed()) {
      relay = std::make_unique<testing_support::LinkRelay>(server.port());
      redirect = relay->port();
    }
    OrderScreenTest::SetUp();
    if (HasFatalFailure()) return;
    tea = addProduct("紅茶", "T30", 30, food);
    scarce = addProduct("限量餅", "S30", 30, food, {}, "", {}, 1);
    ASSERT_GT(scarce, 0);
    orders::registerOrderPrinting(&printing);
    // The invoice printer on COM3, a pseudo-terminal; no other port.
    ASSERT_TRUE(com3.ok());
    for (int n = 1; n <= 8; ++n) clientSettings().serialPorts[n] = dir.file("no-device-" + std::to_string(n));
    clientSettings().serialPorts[3] = com3.device();
    InvoicePort roll;
    roll.needInvoice = true;
    roll.port = 0;
    roll.init = "AB";
    roll.count = 1000;
    storeInvoicePort(roll);
    localDatabase().commit();
  }
  void TearDown() override {
    OrderScreenTest::TearDown();
    relay.reset();
  }
  virtual bool relayed() const { return false; }

  std::unique_ptr<TSOSForm> openNight() {
    auto f = std::make_unique<TSOSForm>(main.get());
    f->prepareOpening(main->branch.ItemIndex());
    EXPECT_TRUE(f->askEmployee());
    f->Show();
    return f;
  }
  // The payment pad of "結帳", answered with an amount in the first method.
  void expectPad(const std::string& amount) {
    responder().expectForm("TNumPadSForm").answer([amount](ui::TForm& form) {
      auto& pad = dynamic_cast<TNumPadSForm&>(form);
      EXPECT_EQ(pad.grid.cell(0, 0), "現金");
      pad.num.setText(amount);
      form.ModalResult = ui::mrOk;
    });
  }
  void expectInvoiceDialog(int choice) {
    responder().expectForm("TInvoiceForm").answer([choice](ui::TForm& form) { form.ModalResult = choice; });
  }
  std::int32_t stockOf(std::int32_t product) {
    return testing_support::branchStock(admin->connection(), product, branchOids.front());
  }
  // The stored order of that object id (none: not stored).
  std::unique_ptr<SO> storedOrder(std::int32_t oid) {
    if (admin->request(SELECT, [oid](WWWconnection& c) {
          putString(c, "SO");
          putValue<std::int32_t>(c, oid);
        }) == STATUS_REFUSED)
      return nullptr;
    auto so = std::make_unique<SO>();
    readRecord(*so, admin->connection());
    return so;
  }
  // The number of stored orders of the branch.
  std::int32_t nextNumber() {
    return admin->request(SELECT, [](WWWconnection& c) {
      putString(c, "SO_NextID");
      putValue<std::int32_t>(c, branchOids.front());
    });
  }
  std::int32_t rollNext() {
    dbCursor<InvoicePort> rows;
    const InvoicePort* row = firstInvoicePort(rows);
    return row != nullptr ? row->count : -1;
  }
  // A held order of the branch stored by another till: its object id.
  std::int32_t addHeldOrder() {
    TO t;
    t.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
    t.transDate = dbDateTime::current();
    if (admin->request(INSERT, [&](WWWconnection& c) {
          putString(c, "TO");
          writeRecord(t, c);
          putValue<std::int32_t>(c, 0);
        }) == STATUS_REFUSED)
      return 0;
    for (std::int32_t oid = 1; oid < 10000; ++oid) {
      if (seenHeld.count(oid) != 0) continue;
      if (admin->request(SELECT, [oid](WWWconnection& c) {
            putString(c, "TO");
            putValue<std::int32_t>(c, oid);
          }) == STATUS_DONE) {
        seenHeld.insert(oid);
        return oid;
      }
    }
    return 0;
  }
  bool heldStored(std::int32_t oid) {
    return admin->request(SELECT, [oid](WWWconnection& c) {
             putString(c, "TO");
             putValue<std::int32_t>(c, oid);
           }) == STATUS_DONE;
  }

  std::int32_t food = 0, tea = 0, scarce = 0;
  std::set<std::int32_t> seenHeld;
  CountingPrinting printing;
  invoice_test::PtyPort com3;
  std::unique_ptr<testing_support::LinkRelay> relay;
};

TEST_F(NightCheckout, TheChecksRefuseInTheirOrderWithTheirOwnTexts) {
  auto f = openNight();
  scan(*f, "T30");
  // The checks as the checkout runs them: on the boxes as typed.
  const auto passes = [&] {
    f->takeHeader();
    return f->validateOrder();
  };
  const auto refused = [&](const char* text) {
    question(text, true);
    EXPECT_FALSE(passes()) << text;
  };
  for (const char* guests : {"128", "0", "二"}) {
    f->personCount.setText(guests);
    refused("入數必須1-127.");
  }
  f->personCount.setText("127");
  EXPECT_TRUE(passes());
  // Credit without a customer is refused before the guests are looked at.
  f->personCount.setText("0");
  f->ar.setText("10");
  refused("必須選擇客戶才能輸入賒帳金額.");
  f->ar.setText("0");
  f->personCount.setText("2");
  // Change only on a cash first payment.
  f->payment.setItemIndex(1);
  f->receive.setText("100");
  refused("收取一必需是現金才能找贖.");
  f->payment.setItemIndex(0);
  EXPECT_TRUE(passes());
  // Free rows between lines are closed up: rows 3 and 4 free, row 5 is
  // kept, counted and stored with the others.
  orders::OrderLine free;
  free.product = 0;
  f->order().lines.push_back(f->order().lines[0]);
  f->order().lines.push_back(free);
  f->order().lines.push_back(free);
  f->order().lines.push_back(f->order().lines[0]);
  EXPECT_TRUE(passes());
  ASSERT_EQ(f->order().lines.size(), 3u);
  EXPECT_EQ(f->order().lines[2].product, tea);
  EXPECT_EQ(orders::formatMoney(f->order().totalAmount, false, 2), "90.00");
  // Nothing sold and no points used: neither stored nor held.
  f->order().lines.clear();
  f->showLines();
  f->receive.setText("0");
  refused("沒有銷售, 不能儲存.");
  // Points used without a line pass that check.
  f->markLeft.setText("100");
  f->markUse.setText("10");
  EXPECT_TRUE(passes());
}

TEST_F(NightCheckout, TwoScansAndFiveHundredInCashAreStoredOnceInvoicedPrintedAndTheChangeShown) {
  const std::int32_t stock = stockOf(tea);
  const std::int32_t number = nextNumber();
  auto f = openNight();
  scan(*f, "T30");
  scan(*f, "T30");
  ASSERT_EQ(f->totalAmount.Text(), "60.00");
  expectPad("500");
  expectInvoiceDialog(ui::mrYes);
  question("總額: $60.00\n收取: $500\n請找錢 $440", true);
  f->savePrintActionExecute(nullptr);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->ModalResult, so_result::settled);
  ASSERT_LT(f->order().orderOid, 0);
  const std::unique_ptr<SO> so = storedOrder(-f->order().orderOid);
  ASSERT_TRUE(so);
  EXPECT_TRUE(so->completed);
  EXPECT_EQ(std::string(so->init) + std::to_string(so->count), "AB1000");
  EXPECT_EQ(nextNumber(), number + 1);
  EXPECT_EQ(stockOf(tea), stock - 2);
  EXPECT_FALSE(com3.received().empty());
  EXPECT_EQ(rollNext(), 1001);
  EXPECT_EQ(printing.receipts, 1);
  EXPECT_EQ(printing.tickets, 1);
}

// A hand-written invoice is recorded by its number negated; the one number
// that has no negative is refused in the dialog, which stays open.
TEST_F(NightCheckout, AHandWrittenNumberThatCannotBeNegatedIsRefusedAndTheNextIsRecorded) {
  auto f = openNight();
  scan(*f, "T30");
  expectPad("30");
  responder().expectForm("TInvoiceForm").answer([this](ui::TForm& form) {
    auto& dialog = dynamic_cast<TInvoiceForm&>(form);
    dialog.count.setText("-2147483648");
    question("'-2147483648' 不是有效的整數.", true);
    dialog.pressKey(ui::vk::F4);
    EXPECT_EQ(dialog.ModalResult, ui::mrNone);
    dialog.count.setText("1234");
    dialog.pressKey(ui::vk::F4);
  });
  f->savePrintActionExecute(nullptr);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(f->ModalResult, so_result::settled);
  ASSERT_LT(f->order().orderOid, 0);
  const std::unique_ptr<SO> so = storedOrder(-f->order().orderOid);
  ASSERT_TRUE(so);
  EXPECT_EQ(std::string(so->init) + std::to_string(so->count), "AB-1234");
  EXPECT_EQ(rollNext(), 1000);
}

TEST_F(NightCheckout, ShortStockShowsTheServersTextAndTheNextCheckoutSendsAgainWithoutThePad) {
  currentEmployee->insertPermission &= ~2;  // no transfers
  const std::int32_t number = nextNumber();
  auto f = openNight();
  scan(*f, "S30");
  scan(*f, "S30");
  expectPad("500");
  question("沒有足夠庫存", true);
  f->savePrintActionExecute(nullptr);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->ModalResult, 0);
  EXPECT_EQ(f->order().orderOid, 0);
  question("沒有足夠庫存", true);
  f->savePrintActionExecute(nullptr);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(nextNumber(), number);
  EXPECT_EQ(printing.receipts, 0);
  EXPECT_EQ(rollNext(), 1000);
}

TEST_F(NightCheckout, TheHeldOrderButtonDeletesTheLoadedOnesAndShowsTheBranchsOnTheBoard) {
  auto f = openNight();
  const std::vector<std::int32_t> held = {addHeldOrder(), addHeldOrder(), addHeldOrder()};
  for (std::int32_t oid : held) ASSERT_GT(oid, 0);
  f->order().heldOrderIds = held;
  f->toButton.Visible = true;
  f->toButton.Caption = "刪除暫存單";
  ASSERT_EQ(admin->request(REMOVE, [&](WWWconnection& c) {
    putString(c, "TO");
    putValue<std::int32_t>(c, held[1]);
  }), STATUS_DONE);  // gone meanwhile: the server refuses it
  question("刪除3個暫存單嗎?", true);
  question("無法刪除1個暫存單.", true);
  f->toButtonClick(&f->toButton);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_FALSE(heldStored(held[0]));
  EXPECT_FALSE(heldStored(held[2]));
  EXPECT_TRUE(f->order().heldOrderIds.empty());
  EXPECT_EQ(f->toButton.Caption, "顯示暫存單");
  for (std::int32_t oid : held) seenHeld.erase(oid);  // their ids may be given again
  // Seven held orders of the branch on a board of three columns.
  for (int i = 0; i < 7; ++i) ASSERT_GT(addHeldOrder(), 0);
  f->product.setColCount(3);
  f->toButtonClick(&f->toButton);
  ASSERT_EQ(f->product.RowCount(), 3);
  EXPECT_FALSE(f->product.cell(0, 2).empty());
  EXPECT_TRUE(f->product.cell(1, 2).empty());
  EXPECT_TRUE(f->product.cell(2, 2).empty());
}

TEST_F(NightCheckout, SaveStoresTheOrderUnsettledBeforeTheScreenEndsAndARefusalKeepsIt) {
  auto f = openNight();
  f->saveButton.Visible = true;
  scan(*f, "S30");
  scan(*f, "S30");
  currentEmployee->insertPermission &= ~2;
  question("沒有足夠庫存", true);
  f->saveActionExecute(nullptr);
  EXPECT_EQ(f->ModalResult, 0);
  f->order().lines[0].quantity = 1;
  f->recomputeTotals();
  f->showLines();
  f->saveActionExecute(nullptr);
  EXPECT_EQ(f->ModalResult, so_result::saved);
  const std::unique_ptr<SO> so = storedOrder(f->order().orderOid);
  ASSERT_TRUE(so);
  EXPECT_FALSE(so->completed);
}

TEST_F(NightCheckout, TheBriefButtonShowsTheBranchsBriefOrAsDeleteClearsTheKeypadsBox) {
  auto f = openNight();
  scan(*f, "T30");
  std::vector<std::int32_t> briefs;
  auto& hook = tillForms().showSalesBrief;
  const auto kept = hook;
  hook = [&](ui::TComponent*, const SalesBrief& brief) { briefs.push_back(brief.branch); };
  f->saleReportButtonClick(&f->saleReportButton);
  EXPECT_EQ(briefs, std::vector<std::int32_t>{branchOids.front()});
  // The hold-only layout's "刪除": the keypad's box cleared, else the line.
  f->saleReportButton.Caption = "刪除";
  f->discountRateClick(&f->receive);
  f->receive.setText("5");
  f->saleReportButtonClick(&f->saleReportButton);
  EXPECT_EQ(f->receive.Text(), f->totalAmount.Text());
  f->discountRateClick(&f->barcode);
  f->barcode.setText("123");
  f->saleReportButtonClick(&f->saleReportButton);
  EXPECT_EQ(f->barcode.Text(), "");
  f->discountRateClick(&f->pay);
  f->pay.setText("7");
  f->saleReportButtonClick(&f->saleReportButton);
  EXPECT_EQ(f->pay.Text(), "0");
  f->keypadTarget = nullptr;
  f->currentRow = 1;
  question("刪除貨品 '紅茶' 嗎?", true);
  f->saleReportButtonClick(&f->saleReportButton);
  EXPECT_TRUE(f->grid.cell(0, 1).empty());
  EXPECT_EQ(briefs.size(), 1u);
  hook = kept;
}

TEST_F(NightCheckout, AnOrderOpenedStoredIsSettledOnTheServerNotOnlyOnPaper) {
  std::int32_t oid = 0;
  {
    auto f = openNight();
    f->saveButton.Visible = true;
    scan(*f, "T30");
    f->saveActionExecute(nullptr);
    ASSERT_EQ(f->ModalResult, so_result::saved);
    oid = f->order().orderOid;
  }
  const std::int32_t number = nextNumber();
  auto f = std::make_unique<TSOSForm>(main.get());
  f->prepareOpening(main->branch.ItemIndex());
  ASSERT_TRUE(f->openStoredOrder(oid, false));
  EXPECT_TRUE(f->askEmployee());
  f->Show();
  expectPad("100");
  expectInvoiceDialog(ui::mrCancel);
  question("請找錢 $70", true);
  f->savePrintActionExecute(nullptr);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->ModalResult, so_result::settled);
  const std::unique_ptr<SO> so = storedOrder(oid);
  ASSERT_TRUE(so);
  EXPECT_TRUE(so->completed);
  EXPECT_EQ(nextNumber(), number);  // the same order, no second one
}

class LostNightCheckout : public NightCheckout {
 protected:
  bool relayed() const override { return true; }
};

TEST_F(LostNightCheckout, ALostAnswerPrintsNothingAndTheNextCheckoutStoresNothingNew) {
  const std::int32_t stock = stockOf(tea);
  const std::int32_t number = nextNumber();
  auto f = openNight();
  scan(*f, "T30");
  scan(*f, "T30");
  relay->cutNext(INSERT, std::string("SO\0", 3), testing_support::LinkRelay::Action::loseReply);
  expectPad("500");
  question("未能確認銷售單是否已儲存", true);
  f->savePrintActionExecute(nullptr);
  EXPECT_EQ(f->ModalResult, 0);
  EXPECT_EQ(printing.receipts, 0);
  EXPECT_TRUE(com3.received().empty());
  // Again: no pad, the stored order taken as it is.
  expectInvoiceDialog(ui::mrCancel);
  question("請找錢 $440", true);
  f->savePrintActionExecute(nullptr);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->ModalResult, so_result::settled);
  EXPECT_EQ(nextNumber(), number + 1);
  EXPECT_EQ(stockOf(tea), stock - 2);
  EXPECT_EQ(printing.receipts, 1);
  const std::unique_ptr<SO> so = storedOrder(-f->order().orderOid);
  ASSERT_TRUE(so);
  EXPECT_EQ(std::string(so->init) + std::to_string(so->count), "0");
}

// The roll is printed but the link is lost for the invoice's record: the
// number is never offered again, the cashier is told once and sells on,
// and the till started again records the invoice on its sale.
TEST_F(LostNightCheckout, APrintedInvoiceWhoseRecordIsLostReachesItsSaleAtTheNextStart) {
  registerInvoiceIssue();  // the login settles what the till kept
  orders::registerInvoiceIssuer(nullptr);
  relay->cutEvery(UPDATE, std::string("SOInvoice\0", 10), testing_support::LinkRelay::Action::loseRequest);
  std::int32_t oid = 0;
  {
    auto f = openNight();
    scan(*f, "T30");
    scan(*f, "T30");
    expectPad("500");
    expectInvoiceDialog(ui::mrYes);
    question("AB00001000 發票已開立, 但無法轉送到銷售單, 連線恢復後會自動轉送.", true);
    question("請找錢 $440", true);
    f->savePrintActionExecute(nullptr);
    EXPECT_TRUE(responder().pending().empty());
    EXPECT_EQ(f->ModalResult, so_result::settled);
    oid = -f->order().orderOid;
  }
  ASSERT_GT(oid, 0);
  EXPECT_NE(com3.received().find("現金:$500"), std::string::npos);
  EXPECT_EQ(rollNext(), 1001);
  ASSERT_TRUE(storedOrder(oid));
  EXPECT_EQ(std::string(storedOrder(oid)->init), "");

  relay->setRule({});
  client_test::restartTill(responder(), main);
  ASSERT_FALSE(main->startupAborted);
  const std::unique_ptr<SO> so = storedOrder(oid);
  ASSERT_TRUE(so);
  EXPECT_EQ(std::string(so->init) + std::to_string(so->count), "AB1000");
  EXPECT_EQ(rollNext(), 1001);
}

// ---- a chain's order numbers -------------------------------------------------------------------

TEST_F(LostNightCheckout, ASaleIsSettledWhateverNumbersAnotherBranchUsedAndALostAnswerStoresItOnce) {
  // A busier branch of the chain already used this branch's next three.
  ASSERT_GT(admin->sellNextNumbersElsewhere(branchOids.front(), 3), 0);
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the answer lost" : "answered");
    printing.numbers.clear();
    const std::int32_t number = nextNumber();
    const std::int32_t stock = stockOf(tea);
    auto f = openNight();
    scan(*f, "T30");
    scan(*f, "T30");
    expectPad("500");
    if (lost) {
      relay->cutNext(INSERT, std::string("SO\0", 3), testing_support::LinkRelay::Action::loseReply);
      question("未能確認銷售單是否已儲存", true);
      f->pressKey(ui::vk::F3);
      EXPECT_EQ(f->ModalResult, 0);
      EXPECT_TRUE(printing.numbers.empty());
    }
    expectInvoiceDialog(ui::mrCancel);
    question("請找錢 $440", true);
    f->pressKey(ui::vk::F3);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    ASSERT_EQ(f->ModalResult, so_result::settled);
    const std::unique_ptr<SO> so = storedOrder(-f->order().orderOid);
    ASSERT_TRUE(so);
    EXPECT_TRUE(so->completed);
    EXPECT_EQ(so->id, number);
    ASSERT_EQ(printing.numbers.size(), 1u);
    EXPECT_EQ(orders::orderNumberOf(printing.numbers[0]), number);
    EXPECT_EQ(nextNumber(), number + 1);  // one sale, not two
    EXPECT_EQ(stockOf(tea), stock - 2);
  }
}

}  // namespace
