// The night market's own payment steps beside the order screen's: the
// first payment method's surcharge on every line, the handling fee, the
// customer form and the delete question. The amounts are the
// order core's (payment_fees.cpp); the tender, pads and discounts are the
// order screen's, under this face's rules.
#include <functional>

#include "client/orders/night/sos_form.h"
#include "client/records/customer_list_form.h"
#include "common/amount_format.h"
#include "common/dialogs.h"

using namespace ui;

void TSOSForm::bindPayments() {
  payment.OnChange = payment2.OnChange = payment3.OnChange = std::bind_front(&TSOSForm::paymentChange, this);
  feeRate.OnKeyPress = std::bind_front(&TSOSForm::feeRateKeyPress, this);
  showCustomerButton.OnClick = std::bind_front(&TSOSForm::showCustomerButtonClick, this);
}

void TSOSForm::paymentChange(TObject* sender) {
  if (sender == &payment) {
    takeHeader();
    const int i = payment.ItemIndex();
    const std::int32_t method = i >= 0 && i < static_cast<int>(paymentIds.size()) ? paymentIds[i] : 0;
    if (const std::optional<orders::Rate> fee = core().applyMethodSurcharge(method))
      feeRate.setText(fee->isZero() ? "0" : orders::formatNumber(order().feeRate, core().settings().decimals));
    showLines();
  }
  TSOForm::paymentChange(sender);
}

void TSOSForm::feeRateKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  // The rate is read before anything moves: a text that is no number
  // changes nothing.
  orders::Rate percent;
  try {
    percent = orders::Money::parse(feeRate.Text());
  } catch (const orders::MoneyTextError&) {
    showMessageBox("手續費率錯誤.", this);
    return;
  }
  takeHeader();
  core().addHandlingFee(percent);
  showFigures();
}

void TSOSForm::showCustomerButtonClick(TObject*) {
  if (order().customer == 0 || link == nullptr) return;
  // No right is asked here: the server refuses a change without it.
  openCustomer(this, link, order().customer, true);
}
