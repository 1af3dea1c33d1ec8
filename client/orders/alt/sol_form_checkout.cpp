// The alternate screen's receipt and checkout keys: the receipt is the
// printing room's (orders::OrderPrinting) with what the screen shows, the
// checkout the order core's, its pad and terminal records the order faces'
// shared routines (face_tender.h).
#include "client/orders/alt/sol_form.h"
#include "client/orders/face_tender.h"

using namespace ui;

void TSOLForm::printActionExecute(TObject*) { printOrderReceipt(); }

void TSOLForm::savePrintActionExecute(TObject*) {
  if (orders::checkoutOn(*this, *this)) ModalResult = sol_result::settled;
}

// ---- CheckoutFace -----------------------------------------------------------------------------

bool TSOLForm::tender(bool padNeeded) { return orders::checkoutTender(*this, padNeeded); }

bool TSOLForm::invoiceNumbers(orders::InvoiceNumbers& numbers) { return orders::readInvoiceNumbers(numbers); }

void TSOLForm::storeInvoiceNumbers(const orders::InvoiceNumbers& numbers) { orders::keepInvoiceNumbers(numbers); }

void TSOLForm::showSettled() {
  id.setText(order().id);
  printButton.Visible = true;
  printMode = 0;
}

void TSOLForm::noteLastAmount(orders::Money total) { orders::keepLastAmount(total); }
