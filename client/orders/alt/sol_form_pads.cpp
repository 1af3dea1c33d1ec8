// The alternate screen's payment, customer and discount labels: a tap
// types the value beside the label on a pad, through the routines every
// order face shares (client/orders/face_panels.h).
#include <functional>

#include "client/orders/alt/sol_form.h"
#include "client/orders/face_panels.h"

using namespace ui;

void TSOLForm::bindPads() {
  for (TComboBox* box : {&payment, &payment2, &payment3}) box->OnChange = std::bind_front(&TSOLForm::paymentChange, this);
  couponUseLabel.OnClick = std::bind_front(&TSOLForm::Label21Click, this);
  couponLeftLabel.OnClick = std::bind_front(&TSOLForm::Label22Click, this);
  markLeftLabel.OnClick = std::bind_front(&TSOLForm::Label14Click, this);
  showCustomerButton.OnClick = std::bind_front(&TSOLForm::showCustomerButtonClick, this);
  for (TLabel* label : {&payLabel, &couponDiscountLabel, &markDiscountLabel})
    label->OnClick = std::bind_front(&TSOLForm::payLabelClick, this);
  discountAmountLabel.OnClick = discountAmount.OnClick = std::bind_front(&TSOLForm::discountAmountClick, this);
  Label9.OnClick = std::bind_front(&TSOLForm::Label9Click, this);
  Label29.OnClick = std::bind_front(&TSOLForm::Label29Click, this);
  Label34.OnClick = std::bind_front(&TSOLForm::Label34Click, this);
  barcodeLabel.OnClick = std::bind_front(&TSOLForm::barcodeLabelClick, this);
  totalFee.OnClick = std::bind_front(&TSOLForm::totalFeeClick, this);
  feeLabel.OnClick = std::bind_front(&TSOLForm::feeLabelClick, this);
  XiButton6.OnClick = noChangeButton.OnClick = std::bind_front(&TSOLForm::noChangeButtonClick, this);
}

void TSOLForm::paymentChange(TObject* sender) { orders::paymentBoxChanged(*this, sender); }
void TSOLForm::Label21Click(TObject*) { orders::payByStoredValueOn(*this); }
void TSOLForm::Label22Click(TObject*) { orders::customerHistoryOf(*this, true); }
void TSOLForm::Label14Click(TObject*) { orders::customerHistoryOf(*this, false); }
void TSOLForm::showCustomerButtonClick(TObject*) { orders::openOrderCustomer(*this); }
void TSOLForm::payLabelClick(TObject* sender) { orders::otherPaymentPad(*this, sender); }
void TSOLForm::discountAmountClick(TObject*) { orders::discountAmountPad(*this); }
void TSOLForm::Label9Click(TObject*) { orders::customerNumberPad(*this); }
void TSOLForm::Label29Click(TObject*) { orders::orderNumberPad(*this); }
void TSOLForm::Label34Click(TObject*) { orders::businessNumberPad(*this); }
void TSOLForm::barcodeLabelClick(TObject*) { orders::barcodePad(*this); }
void TSOLForm::totalFeeClick(TObject*) { orders::serviceFeePad(*this); }

// Setting the box from code (opening, a sales category) clicks it too; the
// totals follow there anyway, so only the cashier's tick recomputes here.
void TSOLForm::feeLabelClick(TObject*) {
  if (Visible) recomputeTotals();
}

void TSOLForm::noChangeButtonClick(TObject*) { orders::actualAmountPad(*this); }
