// The label pads of the order faces: a tap on a label types the value of
// the box beside it on a pad; the core takes it. One copy for TSOForm (and
// its set-meal face) and TSOLForm.
#include "client/orders/sales_screen.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/dialogs/number_pads.h"
#include "client/invoice/business_number.h"
#include "client/orders/face_panels.h"
#include "client/records/customer_form.h"
#include "client/records/customer_list_form.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "schema/floor_plan.h"

namespace orders {


namespace {

// The tender pad with only its number keys, started at `start`; the number
// typed, none when cancelled.
// `night`: the night market's pad, with its discount keys when `discountKeys`.
std::optional<std::string> typedAmount(ui::TComponent* owner, const std::string& start, bool night = false,
                                       bool discountKeys = false) {
  std::unique_ptr<TDiscountPadForm> pad;
  if (night) pad = std::make_unique<TNumPadSForm>(owner);
  else pad = std::make_unique<TNumPadPForm>(owner);
  pad->dPanel.Visible = night && discountKeys;
  pad->num.setText(start);
  if (pad->ShowModal() != ui::mrOk) return std::nullopt;
  return pad->num.Text();
}

// The pad in text mode (started empty); none when cancelled.
std::optional<std::string> typedText(ui::TComponent* owner) {
  TNumPadPForm pad(owner);
  pad.dPanel.Visible = false;
  pad.startEmpty = true;
  pad.num.setText("");
  if (pad.ShowModal() != ui::mrOk) return std::nullopt;
  return pad.num.Text();
}

bool wholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

void paymentBoxChanged(TSalesScreen& f, ui::TObject* sender) {
  if (sender == &f.payment) {
    f.receive.setText("0");
    if (f.totalFee.Enabled) f.totalFee.setText("0");
    f.recomputeTotals();
    f.PageControl1.setActivePageIndex(1);
    if (f.Visible && f.receive.CanFocus()) f.receive.SetFocus();
    f.receive.SelectAll();
    return;
  }
  ui::TEdit& box = sender == &f.payment2 ? f.receive2 : f.receive3;
  if (f.Visible && box.CanFocus()) box.SetFocus();
  box.SelectAll();
}

void payByStoredValueOn(TSalesScreen& f) {
  f.takeHeader();
  f.core().payFromStoredValue();
  f.showFigures();
}

void customerHistoryOf(TSalesScreen& f, bool storedValue) {
  if (f.order().customer == 0 || f.link == nullptr) return;
  // The customer form, never shown, runs the history from the value this
  // screen holds now, so the newest row matches the box tapped.
  TCustomerForm form(&f);
  form.connection = f.link;
  form.customerOid = f.order().customer;
  form.decimals = f.core().settings().decimals;
  form.name_.setText(f.customer.Text());
  if (storedValue) {
    form.couponLeft.setText(f.couponLeft.Text());
    form.couponLeftButtonClick(&form);
  } else {
    form.markLeft.setText(f.markLeft.Text());
    form.markLeftButtonClick(&form);
  }
}

void openOrderCustomer(TSalesScreen& f) {
  if (f.order().customer == 0 || f.link == nullptr) return;
  // The server checks the change right again when the form saves.
  openCustomer(&f, f.link, f.order().customer, (f.orderRights().update & 8) != 0);
}

void addOrderCustomer(TSalesScreen& f) {
  if (f.link == nullptr) return;
  const std::int32_t added = addCustomer(&f, f.link);
  if (added == 0) return;
  f.takeHeader();
  f.core().showCustomer(added);
  f.showCustomerBoxes();
  f.recomputeTotals();
}

void otherPaymentPad(TSalesScreen& f, ui::TObject* label) {
  ui::TEdit& box = label == &f.couponDiscountLabel ? f.couponDiscount
                   : label == &f.markDiscountLabel ? f.markDiscount
                                                   : f.pay;
  const std::optional<std::string> typed = typedAmount(&f, "0", f.face().nightPads, true);
  if (!typed) return;
  box.setText(*typed);
  enterOtherPayment(f);
}

void discountAmountPad(TSalesScreen& f) {
  const std::optional<std::string> typed = typedAmount(&f, f.discountAmount.Text());
  if (!typed) return;
  f.takeHeader();
  f.order().discountAmount = amountOrZero(*typed);
  f.discountAmount.setText(*typed);
  f.recomputeTotals();
}

void customerNumberPad(TSalesScreen& f) {
  const std::optional<std::string> typed = typedText(&f);
  if (!typed) return;
  f.customerId.setText(*typed);
  f.order().customerId = *typed;
  char enter = '\r';
  f.customerKeyPress(&f.customerId, enter);
}

void orderNumberPad(TSalesScreen& f) {
  if (!f.id.Enabled) return;
  const std::optional<std::string> typed = typedText(&f);
  if (!typed) return;
  // The number goes to the server as a whole number: anything else is
  // refused here, with the box kept.
  if (!typed->empty() && !wholeNumber(*typed)) {
    showMessageBox(f.getString("IdNotNumber", "單號必須是整數."), &f);
    return;
  }
  f.id.setText(*typed);
  f.order().id = *typed;
}

void businessNumberPad(TSalesScreen& f) {
  const std::optional<std::string> typed = typedText(&f);
  if (!typed) return;
  if (!typed->empty() && !isValidBusinessNumber(*typed)) {
    showMessageBox(f.getString("UIDERROR", "統一編號錯誤."), &f);
    return;
  }
  f.uid.setText(*typed);
  f.order().uid = *typed;
  f.refreshCustomerDisplay();
}

void barcodePad(TSalesScreen& f) {
  const FaceRules& rules = f.face();
  if (rules.barcodePadShowsOptions) {
    f.showOptionGrid(true);
    f.PageControl1.setActivePageIndex(7);
  }
  std::string code;
  if (rules.barcodeTextPad) {
    const std::optional<std::string> typed = typedText(&f);
    if (!typed) return;
    code = *typed;
  } else {
    TNumPadTForm pad(&f);
    pad.num.setText("");
    if (pad.ShowModal() != ui::mrOk) return;
    code = pad.num.Text();
  }
  // Three characters name a table's held order.
  if (rules.barcodePadTableCodes && code.size() == 3) code = "T" + code;
  f.barcode.setText(code);
  char enter = '\r';
  f.barcodeKeyPress(&f.barcode, enter);
}

void serviceFeePad(TSalesScreen& f) {
  if (!currentFloorPlan->changeServiceCharge) return;
  const std::optional<std::string> typed = typedAmount(&f, f.totalFee.Text());
  if (!typed) return;
  f.takeHeader();
  f.order().totalFee = amountOrZero(*typed);
  f.order().totalFeeEnabled = false;
  f.totalFee.Enabled = false;
  f.totalFee.setText(*typed);
  f.recomputeTotals();
}

void actualAmountPad(TSalesScreen& f) {
  f.takeHeader();
  const std::optional<std::string> typed = typedAmount(&f, f.totalAmount.Text(), f.face().nightPads);
  if (!typed) return;
  const Money adjustment = f.core().reshapeToAmount(amountOrZero(*typed));
  f.showLines();
  f.showFigures();
  if (!adjustment.isZero() && currentEmployee->productCost)
    f.stockLeft.Caption = "利潤: " + formatMoney(adjustment, f.face().profitForm == MoneyForm::compact,
                                                 f.core().settings().decimals);
}


}  // namespace orders
