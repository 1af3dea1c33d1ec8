// The night-market screen's payments, fees, discounts, offers and touch
// grids as its cashier works them: a real ZorvantaServer process on a
// loopback port, the till logged in through its main window, the screen
// headless with every pad and question answered by the responder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/number_pads.h"
#include "client/orders/night/sos_form.h"
#include "client/orders/tests/order_screen_test.h"
#include "schema/promotion.h"
#include "schema/category_code.h"
#include "server/protocol/records/sales_orders.h"

namespace {

class NightScreen : public OrderScreenTest {
 protected:
  void seed() override {
    food = addCategory("小吃");
    drinks = addCategory("飲料");
    ASSERT_GT(drinks, 0);
    onlyPaymentMethods({paymentMethod("現金", true), paymentMethod("信用卡", false, 0.03f),
                        paymentMethod("禮券", false)});
  }
  void SetUp() override {
    OrderScreenTest::SetUp();
    if (HasFatalFailure()) return;
    addProduct("一百", "P100", 100, food);
    addProduct("二百", "P200", 200, food);
    addProduct("三十", "P30", 30, food);
    addProduct("四五", "P45", 45, food);
    addProduct("紅茶", "T30", 30, drinks);
    addProduct("奶茶", "M25", 25, drinks);
  }
  std::unique_ptr<TSOSForm> openNight() {
    auto f = std::make_unique<TSOSForm>(main.get());
    f->prepareOpening(main->branch.ItemIndex());
    EXPECT_TRUE(f->askEmployee());  // the logged-in employee's rights
    f->Show();
    return f;
  }
  static std::vector<std::string> prices(TSOSForm& f) {
    std::vector<std::string> out;
    for (int r = 1; r < f.grid.RowCount() && !f.grid.cell(0, r).empty(); ++r) out.push_back(f.grid.cell(4, r));
    return out;
  }
  // A text typed into a box of the screen and Enter pressed there.
  static void enter(TSOSForm& f, ui::TEdit& box, const std::string& text) {
    box.setText(text);
    char key = '\r';
    if (&box == &f.discountRate) f.discountRateKeyPress(&box, key);
    else if (&box == &f.feeRate) f.feeRateKeyPress(&box, key);
    else box.OnKeyPress(&box, key);
  }
  // The night market's pad, answered by a discount key.
  void discountKey(const char* caption) {
    responder().expectForm("TNumPadSForm").answer([caption](ui::TForm& form) {
      auto& pad = dynamic_cast<TNumPadSForm&>(form);
      EXPECT_FALSE(pad.Panel1.Visible);  // only the discount keys
      ASSERT_NE(pad.discountKey(caption), nullptr) << caption;
      ASSERT_TRUE(pad.discountKey(caption)->click());
    });
  }
  std::int32_t food = 0, drinks = 0;
};

TEST_F(NightScreen, DiscountKeysAndTypedRatesWorkFromListOrCurrentPrices) {
  auto f = openNight();
  scan(*f, "P100");
  scan(*f, "P45");
  ASSERT_TRUE(f->discountRate.Enabled);
  discountKey("九折");
  f->Label8Click(&f->Label8);
  EXPECT_EQ(f->discountRate.Text(), "0.90");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"90", "41"}));
  discountKey("原價");
  f->Label8Click(&f->Label8);
  EXPECT_EQ(f->discountRate.Text(), "0");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"100", "45"}));
  // "T": ten percent off the prices as they stand, twice over.
  enter(*f, f->discountRate, "T0.9");
  EXPECT_EQ(f->discountRate.Text(), "0.9");
  enter(*f, f->discountRate, "T0.9");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"81", "37"}));
  // Not a number: the prices stay.
  question("單價錯誤.", true);
  enter(*f, f->discountRate, "九折");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"81", "37"}));
}

TEST_F(NightScreen, AnAmountOffLeavesTheOrderExactlyThatMuchBelowTheSale) {
  auto f = openNight();
  scan(*f, "P30");
  scan(*f, "T30");
  scan(*f, "P45");
  enter(*f, f->discountRate, "100");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"2", "1", "2"}));
  EXPECT_EQ(f->saleAmount.Text(), "5.00");
}

TEST_F(NightScreen, TheFirstMethodsFeeIsEveryLinesSurchargeAndAFreeMethodTakesThemOff) {
  auto f = openNight();
  scan(*f, "P100");
  scan(*f, "P200");
  f->payment.setItemIndex(1);  // 信用卡, fee 0.03
  f->paymentChange(&f->payment);
  EXPECT_EQ(f->feeRate.Text(), "3.00");
  EXPECT_EQ(f->grid.cell(7, 1), "3");
  EXPECT_EQ(f->grid.cell(7, 2), "6");
  EXPECT_EQ(f->receive.Text(), f->totalAmount.Text());
  // The handling fee is not added on top of line surcharges.
  enter(*f, f->feeRate, "5");
  EXPECT_EQ(f->totalAmount.Text(), "300.00");
  f->payment.setItemIndex(0);  // 現金, no fee
  f->paymentChange(&f->payment);
  EXPECT_EQ(f->feeRate.Text(), "0");
  EXPECT_EQ(f->grid.cell(7, 1), "0");
  EXPECT_EQ(f->grid.cell(7, 2), "0");
}

TEST_F(NightScreen, TheHandlingFeeIsARateOfWhatMethodsWithAFeeBringAndTheLastPaymentTakesIt) {
  auto f = openNight();
  scan(*f, "P100");
  scan(*f, "P200");
  f->payment.setItemIndex(1);   // 信用卡 (fee), chosen without its surcharge
  f->payment2.setItemIndex(0);  // 現金
  f->receive.setText("200");
  f->receive2.setText("100");
  enter(*f, f->feeRate, "5");
  EXPECT_EQ(f->totalFee.Text(), "10");
  EXPECT_EQ(f->totalAmount.Text(), "310.00");
  EXPECT_EQ(f->receive2.Text(), "110.00");
  // A rate that is no number changes nothing.
  f->receive2.setText("100");
  question("手續費率錯誤.", true);
  enter(*f, f->feeRate, "五");
  EXPECT_EQ(f->receive2.Text(), "100");
  EXPECT_EQ(f->totalAmount.Text(), "310.00");
}

TEST_F(NightScreen, ThePaymentPadOffersTheMethodsAndTheThirdStartsFromTheSecond) {
  auto f = openNight();
  scan(*f, "P100");
  responder().expectForm("TNumPadSForm").answer([](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadSForm&>(form);
    EXPECT_EQ(pad.grid.cell(0, 0), "現金");
    EXPECT_EQ(pad.grid.cell(1, 0), "信用卡");
    EXPECT_TRUE(pad.noProductPrint.Visible);
    EXPECT_EQ(pad.num.Text(), "100");
    pad.num.setText("60");
    pad.noProductPrint.setChecked(true);
    form.ModalResult = ui::mrOk;
  });
  f->receiveLabelClick(&f->receiveLabel);
  EXPECT_TRUE(f->skipProductPrint);
  EXPECT_EQ(f->receive.Text(), "60.00");
  EXPECT_EQ(f->receive2.Text(), "40.00");
  responder().expectForm("TNumPadSForm").answer([](ui::TForm& form) {
    EXPECT_EQ(dynamic_cast<TNumPadSForm&>(form).num.Text(), "40.00");
    form.ModalResult = ui::mrCancel;
  });
  f->receiveLabelClick(&f->receiveLabel3);
  // "C" on the first payment: the order's total, nothing typed after it.
  f->discountRateClick(&f->receive);
  f->Button1Click(&f->keyClear);
  EXPECT_EQ(f->receive.Text(), f->totalAmount.Text());
}

TEST_F(NightScreen, DeleteAsksAndTheSeatButtonsEndTheScreenOnlyWhileShown) {
  auto f = openNight();
  question("刪除此單嗎?", false);
  f->deleteButtonClick(&f->deleteButton);
  EXPECT_EQ(f->ModalResult, 0);
  question("刪除此單嗎?", true);
  f->deleteButtonClick(&f->deleteButton);
  EXPECT_EQ(f->ModalResult, so_result::deleted);
  f->ModalResult = 0;
  f->breakButton.Visible = f->changeButton.Visible = false;
  f->breakButtonClick(nullptr);
  f->changeButtonClick(nullptr);
  EXPECT_EQ(f->ModalResult, 0);
  f->breakButton.Visible = true;
  f->breakButtonClick(nullptr);
  EXPECT_EQ(f->ModalResult, so_result::hold);
  f->changeButton.Visible = true;
  f->changeButtonClick(nullptr);
  EXPECT_EQ(f->ModalResult, so_result::changeSeat);
}

}  // namespace
