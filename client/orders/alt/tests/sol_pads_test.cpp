// The alternate order screen's payment, customer and discount labels and
// the set-meal screen's share of them, against a real ZorvantaServer: the
// actual amount with and without the fee, the buyer's number, the barcode
// pad, the fee pad, the discount box's rates and amounts, the tender in a
// second currency, points and stored value.
#include <memory>
#include <string>
#include <vector>

#include "client/orders/alt/tests/sol_board_test.h"
#include "client/orders/sot_form.h"
#include "client/orders/tests/board_seeds.h"
#include "client/records/code_table_lists.h"
#include "common/dialogs.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"

namespace {

class SOLPads : public SOLBoardTest {
 protected:
  // The payment pad in text mode: started empty, no discount keys.
  void expectTextPad(const std::string& text) {
    responder().expectForm("TNumPadPForm").answer([text](ui::TForm& form) {
      auto& pad = dynamic_cast<TNumPadPForm&>(form);
      EXPECT_EQ(pad.num.Text(), "");
      EXPECT_FALSE(pad.dPanel.Visible);
      pad.num.setText(text);
      form.ModalResult = ui::mrOk;
    });
  }
  static std::vector<std::string> prices(TSOLForm& f) {
    std::vector<std::string> out;
    for (const orders::OrderLine& l : f.order().lines)
      if (l.product != 0) out.push_back(orders::formatMoney(l.price, false, 2));
    return out;
  }
  static void enter(TSOLForm& f, ui::TEdit& box, const std::string& text) {
    box.setText(text);
    char key = '\r';
    box.OnKeyPress(&box, key);
  }
};

TEST_F(SOLPads, TheActualAmountTakesTheFeeOffOnlyWhileItAppliesAndShowsTheProfitToCostStaff) {
  ASSERT_GT(product({"禮盒", "G1", 60}), 0);
  ASSERT_GT(product({"茶包", "G2", 30}), 0);
  currentFloorPlan->hasServiceCharge = true;
  currentFloorPlan->serviceCharge = 10;
  const struct {
    bool fee;
    int quantity;
    const char* typed;
    std::vector<std::string> prices;
    const char* profit;  // "" when none is shown
    bool costStaff;
  } cases[] = {
      {true, 1, "110", {"68.00", "33.00"}, "利潤: 11.00", true},   // 110 with the fee of 9 on the list: goods 101
      {false, 1, "110", {"74.00", "36.00"}, "利潤: 20.00", true},  // unticked: goods 110
      {false, 1, "90", {"60.00", "30.00"}, "", true},              // the sale itself: list prices
      {false, 2, "185", {"61.00", "30.00"}, "利潤: 2.00", true},    // no line of one: remainder dropped
      {false, 1, "110", {"74.00", "36.00"}, "", false},             // no cost right: no profit shown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.fee ? " with fee" : ""));
    currentEmployee->productCost = c.costStaff;
    auto f = shown();
    scan(*f, "G1");
    scan(*f, "G2");
    for (orders::OrderLine& l : f->order().lines) l.quantity = c.quantity;
    f->feeLabel.setChecked(c.fee);
    f->showLines();
    f->recomputeTotals();
    f->stockLeft.Caption = "";
    expectPad(c.typed);
    f->noChangeButtonClick(&f->noChangeButton);
    EXPECT_EQ(prices(*f), c.prices);
    EXPECT_EQ(f->stockLeft.Caption, c.profit);
  }
}

TEST_F(SOLPads, TheBuyersNumberTheBarcodePadTheFeePadAndStoredValueOfNothing) {
  const std::int32_t table = product({"桌號品", "T123", 5});
  const std::int32_t four = product({"四碼品", "1234", 6});
  ASSERT_GT(table + four, 0);
  auto f = shown();
  // 統編: a valid number, then a wrong check digit (kept), then emptied.
  expectPad("04595257");
  f->Label34Click(nullptr);
  EXPECT_EQ(f->uid.Text(), "04595257");
  expectPad("04595258");
  expectMessage("統一編號錯誤.");
  f->Label34Click(nullptr);
  EXPECT_EQ(f->uid.Text(), "04595257");
  expectPad("");
  f->Label34Click(nullptr);
  EXPECT_EQ(f->uid.Text(), "");
  EXPECT_TRUE(responder().pending().empty());
  // The barcode pad: three characters are a table's code.
  expectTextPad("123");
  f->barcodeLabelClick(&f->barcodeLabel);
  EXPECT_EQ(f->grid.cell(0, 1), std::to_string(table));
  expectTextPad("1234");
  f->barcodeLabelClick(&f->barcodeLabel);
  EXPECT_EQ(f->grid.cell(0, 2), std::to_string(four));
  // The fee pad opens only where the shop lets the fee be typed.
  currentFloorPlan->changeServiceCharge = false;
  f->totalFeeClick(&f->totalFee);
  EXPECT_TRUE(responder().pending().empty());
  // Stored value on an order with nothing to pay.
  auto g = shown();
  g->Label21Click(&g->couponUseLabel);
  EXPECT_TRUE(g->order().couponUse.isZero());
}

TEST_F(SOLPads, RatesTakeTheListOrTheCurrentPriceAndAnAmountLeavesItsRemainderOnOneLineOnly) {
  ASSERT_GT(product({"甲", "A1", 10}), 0);
  ASSERT_GT(product({"乙", "A2", 10}), 0);
  ASSERT_GT(product({"丙", "A3", 10}), 0);
  ASSERT_GT(product({"禮盒", "G1", 100}), 0);
  currentSystemOption->orginalPriceDiscount = true;
  currentSystemOption->changeDiscount = true;
  auto f = shown();
  scan(*f, "G1");
  f->order().lines[0].price = orders::Money::parse("80");
  f->showLines();
  char key = '\r';
  f->discountRate.setText("0.9");
  f->discountRateKeyPress(&f->discountRate, key);
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"90.00"}));
  f->order().lines[0].price = orders::Money::parse("80");
  key = '\r';
  f->discountRate.setText("T0.9");
  f->discountRateKeyPress(&f->discountRate, key);
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"72.00"}));
  // "原價" on the discount pad: the list prices back.
  expectPad("100");
  f->Label8Click(&f->Label8);
  EXPECT_EQ(f->discountRate.Text(), "0");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"100.00"}));
  // 10 off three lines of 10: 3 from each, the one left from the first line only.
  auto g = shown();
  for (const char* code : {"A1", "A2", "A3"}) scan(*g, code);
  key = '\r';
  g->discountRate.setText("10");
  g->discountRateKeyPress(&g->discountRate, key);
  EXPECT_EQ(prices(*g), (std::vector<std::string>{"6.00", "7.00", "7.00"}));
  EXPECT_EQ(g->totalAmount.Text(), "20.00");
}

TEST_F(SOLPads, ASecondCurrencyShowsItsAmountAndHidesTheOffersAndAShortThirdBoxGoesOnAccount) {
  for (std::int32_t oid : listed("PaymentMethod")) ASSERT_EQ(remove("PaymentMethod", oid), STATUS_DONE);
  for (auto [name, rate] : {std::pair{"現金", 1.0f}, std::pair{"美金", 0.25f}}) {
    PaymentMethod m;
    m.name = name;
    m.cash = true;
    m.rate = rate;
    ASSERT_GT(admin->insert("PaymentMethod", m), 0);
  }
  ASSERT_GT(product({"禮盒", "G1", 100}), 0);
  auto f = shown();
  scan(*f, "G1");
  ASSERT_EQ(f->payment2.ItemIndex(), 1);
  f->receive2.setText("80");
  enter(*f, f->receive2, "80");
  EXPECT_EQ(f->order().ex2, orders::Money::parse("20"));
  EXPECT_TRUE(f->exPanel.Visible);
  EXPECT_FALSE(f->discount.Visible);
  EXPECT_FALSE(f->clearButton.Visible);

  // All in the shop's currency: the third box short goes on account.
  auto g = openForm();
  g->Show();
  g->payment2.setItemIndex(0);
  g->payment3.setItemIndex(0);
  scan(*g, "G1");
  g->receive.setText("10");
  g->receive2.setText("20");
  enter(*g, g->receive3, "30");
  EXPECT_EQ(g->order().ar, orders::Money::parse("40"));
  EXPECT_EQ(g->PageControl1.ActivePageIndex(), 4);
}

TEST_F(SOLPads, PointsWhoseDiscountIsCancelledKeepThePointsUsedAndGiveNoDiscount) {
  auto f = shown();
  f->order().markUse = orders::Money::parse("5");
  f->order().markDiscount = orders::Money::parse("3");
  f->showFigures();
  responder().expectForm("TMarkUseListForm").answer(ui::mrCancel);
  responder().expectForm("TInputForm").answer([](ui::TForm& form) {
    dynamic_cast<TInputForm&>(form).inputText.setText("30");
    form.ModalResult = ui::mrOk;
  });
  responder().expectForm("TInputForm").answer(ui::mrCancel);
  f->markUseButtonClick(&f->markUseButton);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->order().markUse, orders::Money::parse("5"));
  EXPECT_TRUE(f->order().markDiscount.isZero());
}

}  // namespace
