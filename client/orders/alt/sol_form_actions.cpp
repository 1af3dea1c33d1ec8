// The alternate screen's whole-order buttons: each is bound here and runs
// the order faces' shared routine (face_actions.h) over the order core, so
// the screen differs from the sales order screen only in its captions and
// keys. The stock-transfer offer of a refused save opens the same dialogs.
#include <functional>

#include "client/orders/alt/sol_form.h"
#include "client/orders/face_actions.h"
#include "client/orders/face_tender.h"

using namespace ui;

void TSOLForm::bindOrderActions() {
  deleteButton.OnClick = std::bind_front(&TSOLForm::deleteButtonClick, this);
  breakButton.OnClick = std::bind_front(&TSOLForm::breakButtonClick, this);
  changeButton.OnClick = std::bind_front(&TSOLForm::changeButtonClick, this);
  mergeButton.OnClick = std::bind_front(&TSOLForm::mergeButtonClick, this);
  holdSeatButton.OnClick = std::bind_front(&TSOLForm::holdSeatButtonClick, this);
  completeOrderButton.OnClick = std::bind_front(&TSOLForm::completeOrderButtonClick, this);
  resetTimeButton.OnClick = std::bind_front(&TSOLForm::resetTimeButtonClick, this);
  voidButton.OnClick = std::bind_front(&TSOLForm::voidButtonClick, this);
  noPrintButton.OnClick = std::bind_front(&TSOLForm::noPrintButtonClick, this);
  noPrintButton2.OnClick = std::bind_front(&TSOLForm::noPrintButton2Click, this);
  rePrintButton.OnClick = std::bind_front(&TSOLForm::rePrintButtonClick, this);
  octopusButton.OnClick = std::bind_front(&TSOLForm::octopusButtonClick, this);
  splitButton.OnClick = std::bind_front(&TSOLForm::splitButtonClick, this);
  printAction.OnExecute = std::bind_front(&TSOLForm::printActionExecute, this);
  savePrintAction.OnExecute = std::bind_front(&TSOLForm::savePrintActionExecute, this);
}

void TSOLForm::deleteButtonClick(TObject*) {
  if (orders::approveOrderDelete(*this)) ModalResult = sol_result::deleted;
}

void TSOLForm::breakButtonClick(TObject*) {
  if (breakButton.Visible) ModalResult = sol_result::hold;
}

void TSOLForm::changeButtonClick(TObject*) {
  if (changeButton.Visible) ModalResult = sol_result::changeSeat;
}

void TSOLForm::mergeButtonClick(TObject*) {
  if (mergeButton.Visible) ModalResult = sol_result::merge;
}

void TSOLForm::holdSeatButtonClick(TObject*) { orders::holdSeatCheckout(*this, *this); }

void TSOLForm::completeOrderButtonClick(TObject*) { orders::callOrderNumber(*this); }

void TSOLForm::resetTimeButtonClick(TObject*) { orders::restartOrderTime(*this); }

void TSOLForm::voidButtonClick(TObject*) { orders::voidInvoicedSale(*this); }

void TSOLForm::noPrintButtonClick(TObject*) { orders::switchPrintFlags(*this, false); }

void TSOLForm::noPrintButton2Click(TObject*) { orders::switchPrintFlags(*this, true); }

void TSOLForm::rePrintButtonClick(TObject*) { orders::reprintOrder(*this); }

// The card reader's button has no action on this screen.
void TSOLForm::octopusButtonClick(TObject*) {}

void TSOLForm::splitButtonClick(TObject*) { orders::splitOrder(*this); }

// ---- the stock-transfer offer (OrderPrompts) ----

std::int32_t TSOLForm::chooseTransferSource(const std::vector<orders::StockRow>& rows) {
  return orders::chooseTransferSourceIn(*this, link, rows);
}

void TSOLForm::insertQuickTransfer(std::int32_t fromBranch, std::int32_t toBranch, const std::string& barcode) {
  orders::quickTransferIn(*this, link, branch, fromBranch, toBranch, barcode);
}
