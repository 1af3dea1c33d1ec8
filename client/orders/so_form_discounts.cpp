// The order screen's discounts: the whole-order discount box and its keys,
// the actual amount, the deals offered and applied, the amount off, the
// hand-typed fee, points, stored value and the other payments. Each handler
// hands the figures to the order core and shows what it left.
#include <algorithm>
#include <charconv>

#include "client/dialogs/number_pads.h"
#include "client/dialogs/touch_tiles.h"
#include "client/orders/face_panels.h"
#include "client/orders/so_form.h"
#include "client/records/code_table_lists.h"
#include "client/records/customer_form.h"
#include "client/shell/session.h"
#include "common/dialogs.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"

using namespace ui;

// The two buttons are placed level with markUse and couponBuy, so those boxes need their final Top
// before this runs. The tops are read once, and moving a box later leaves its button behind. The
// handlers are bound to this screen's address.
void TSOForm::bindDiscounts() {
  kit::place(markUseButton, customerSheet, 220, markUse.Top, 70, 24).Caption = "使用積分";
  kit::place(couponBuyButton, customerSheet, 220, couponBuy.Top, 70, 24).Caption = "購買儲值";
  discountRate.OnKeyPress = std::bind_front(&TSOForm::discountRateKeyPress, this);
  Label8.OnClick = std::bind_front(&TSOForm::Label8Click, this);
  // Both buttons lead to the same actual-amount pad, because the handler ignores which one was
  // tapped.
  noChangeButton.OnClick = realAmountButton.OnClick = std::bind_front(&TSOForm::noChangeButtonClick, this);
  discount.OnClick = std::bind_front(&TSOForm::discountClick, this);
  clearButton.OnClick = std::bind_front(&TSOForm::clearButtonClick, this);
  discountAmountLabel.OnClick = discountAmount.OnClick = std::bind_front(&TSOForm::discountAmountClick, this);
  totalFee.OnClick = std::bind_front(&TSOForm::totalFeeClick, this);
  feeLabel.OnClick = std::bind_front(&TSOForm::feeLabelClick, this);
  markUseButton.OnClick = std::bind_front(&TSOForm::markUseButtonClick, this);
  couponBuyButton.OnClick = std::bind_front(&TSOForm::couponBuyButtonClick, this);
  // One Enter handler serves the five boxes. The keypad depends on this binding too: padEnter
  // reaches these boxes through their OnKeyPress, so a box left out here would ignore the pad's
  // enter key.
  for (TEdit* box : {&pay, &markDiscount, &couponUse, &ar, &couponDiscount})
    box->OnKeyPress = std::bind_front(&TSOForm::arKeyPress, this);
  arLabel.OnClick = std::bind_front(&TSOForm::Label15Click, this);
  couponUseLabel.OnClick = std::bind_front(&TSOForm::Label21Click, this);
  // These three labels share a handler that passes the sender on, since the pad must know which
  // amount was tapped. The labels for ar and couponUse have handlers of their own.
  for (TLabel* label : {&payLabel, &couponDiscountLabel, &markDiscountLabel})
    label->OnClick = std::bind_front(&TSOForm::payLabelClick, this);
  couponLeftLabel.OnClick = std::bind_front(&TSOForm::Label22Click, this);
  markLeftLabel.OnClick = std::bind_front(&TSOForm::Label14Click, this);
}

// The list is replaced as a whole, so deals from an earlier load do not linger.
void TSOForm::loadDeals() {
  deals = orders::activeDeals(link);
}

// ---- the whole-order discount ------------------------------------------------------------------

void TSOForm::discountRateKeyPress(TObject*, char& key) {
  // Other keys pass through unchanged and are simply typed. Enter is zeroed through the reference
  // before the entry runs, so the caller no longer sees it.
  if (key != '\r') return;
  key = 0;
  orders::enterDiscountRate(*this);
}

// enterDiscountRate receives only the screen, not a rate, so the box must be filled first. A rate
// set from code then takes the same path as one typed and entered.
void TSOForm::applyDiscountRate(orders::Rate rate) {
  discountRate.setText(orders::formatNumber(rate, 2));
  orders::enterDiscountRate(*this);
}

void TSOForm::Label8Click(TObject*) {
  orders::discountRatePad(*this);
}

void TSOForm::noChangeButtonClick(TObject*) {
  orders::actualAmountPad(*this);
}

// ---- deals -------------------------------------------------------------------------------------

void TSOForm::findDiscounts() {
  orders::listDeals(*this);
}

void TSOForm::discountClick(TObject*) {
  orders::openChosenDeal(*this);
}

// Only the item's name is passed, so the deal itself has to come from the screen's state: one must
// already be open there.
void TSOForm::applyDealItem(const std::string& itemName) {
  orders::applyOpenDeal(*this, itemName);
}

bool TSOForm::takeDealItem(const std::string& productName) {
  return orders::takeDealItemOn(*this, productName);
}

void TSOForm::clearButtonClick(TObject*) {
  orders::clearDeals(*this);
}

// ---- amount off, the fee -----------------------------------------------------------------------

void TSOForm::discountAmountClick(TObject*) {
  orders::discountAmountPad(*this);
}

void TSOForm::totalFeeClick(TObject*) {
  orders::serviceFeePad(*this);
}

// Setting the box from code (opening, a sales category) clicks it too; the
// totals follow there anyway, so only the cashier's tick recomputes here.
void TSOForm::feeLabelClick(TObject*) {
  if (Visible) recomputeTotals();
}

// ---- points, stored value, other payments ------------------------------------------------------

void TSOForm::markUseButtonClick(TObject*) {
  orders::chooseMarkUse(*this);
}

void TSOForm::couponBuyButtonClick(TObject*) {
  orders::chooseStoredValueBuy(*this);
}

void TSOForm::arKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterOtherPayment(*this);
}

void TSOForm::Label15Click(TObject*) {
  orders::chargeRestOn(*this);
}

void TSOForm::Label21Click(TObject*) {
  orders::payByStoredValueOn(*this);
}

void TSOForm::Label22Click(TObject*) { customerHistory(true); }

void TSOForm::Label14Click(TObject*) { customerHistory(false); }

// True asks for the stored-value history (a tap on couponLeftLabel), false for the points history
// (markLeftLabel).
void TSOForm::customerHistory(bool storedValue) {
  orders::customerHistoryOf(*this, storedValue);
}

void TSOForm::payLabelClick(TObject* sender) {
  orders::otherPaymentPad(*this, sender);
}
