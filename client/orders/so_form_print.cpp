// The order screen's receipts and its customer display: what the screen
// shows beside the order goes to the order core's receipt builders, the
// documents come from the printing room (orders::OrderPrinting), the display
// is the main window's template form.
#include "client/dialogs/receipt_fr_form.h"
#include "client/orders/so_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/system_option.h"
#include "schema/terminal_setup.h"

using namespace ui;

orders::ReceiptScreen TSOForm::receiptScreen() {
  orders::ReceiptScreen s;
  s.paymentNames = {payment.Text(), payment2.Text(), payment3.Text()};
  s.soCategoryName = soCategory.Text();
  s.receiptType = receipt.ItemIndex();
  // The branch chosen now (the shop's branch list at the box's index).
  const int b = branch.ItemIndex();
  s.branch = b >= 0 && b < static_cast<int>(branchIds.size()) ? branchIds[static_cast<std::size_t>(b)] : branchId;
  s.printKind = printKind;
  s.singleCopy = singleCopyReceipt;
  s.noReceiptPrint = noReceiptPrint;
  // The night market's pad chooses a receipt without lines for itself.
  s.noProductPrint = noProductPrint || skipProductPrint;
  s.saved = ModalResult == so_result::saved;
  if (mark.Visible) s.markText = mark.Text();
  s.firstPaymentIsFirst = payment.ItemIndex() <= 0;
  s.copyMark = getString("COPY", "副");
  return s;
}

void TSOForm::printActionExecute(TObject*) {
  if (noReceiptPrint) return;
  orders::OrderPrinting* printing = orders::orderPrinting();
  if (printing == nullptr) return;
  takeHeader();
  printing->printReceipt(core(), receiptScreen());
  // The template receipt may raise a line's regular price.
  showLines();
}

void TSOForm::refreshCustomerDisplay() {
  if (face().customerLookup) orders::showOnCustomerDisplay(core(), receiptScreen(), grid);
}
