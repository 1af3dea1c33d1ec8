// Table service and taking sales back on the order screen: the seat
// buttons, the hold-seat checkout, the split of a bill, the call number,
// the void and the delete. What is sent and decided is the order core's
// (client/orders/core/seats.h, void_delete.h); the dialogs are the order
// faces' shared routines (face_actions.h).
#include <functional>

#include "client/orders/face_actions.h"
#include "client/orders/face_startup.h"
#include "client/orders/so_form.h"

using namespace ui;

void TSOForm::bindSeats() {
  breakButton.OnClick = std::bind_front(&TSOForm::breakButtonClick, this);
  changeButton.OnClick = std::bind_front(&TSOForm::changeButtonClick, this);
  mergeButton.OnClick = std::bind_front(&TSOForm::mergeButtonClick, this);
  holdSeatButton.OnClick = std::bind_front(&TSOForm::holdSeatButtonClick, this);
  splitButton.OnClick = std::bind_front(&TSOForm::splitButtonClick, this);
  completeOrderButton.OnClick = std::bind_front(&TSOForm::completeOrderButtonClick, this);
  resetTimeButton.OnClick = std::bind_front(&TSOForm::resetTimeButtonClick, this);
  voidButton.OnClick = std::bind_front(&TSOForm::voidButtonClick, this);
  deleteButton.OnClick = std::bind_front(&TSOForm::deleteButtonClick, this);
  resetTimeButton.Visible = false;
}

void TSOForm::showSeatState() { orders::showSeatButtons(*this); }

// ---- the seat map decides --------------------------------------------------------------------

void TSOForm::breakButtonClick(TObject*) {
  if (breakButton.Visible) ModalResult = so_result::hold;
}

void TSOForm::changeButtonClick(TObject*) {
  if (changeButton.Visible) ModalResult = so_result::changeSeat;
}

void TSOForm::mergeButtonClick(TObject*) {
  if (mergeButton.Visible) ModalResult = so_result::merge;
}

// ---- hold seat, split, call number, clock, void, delete ----------------------------------------

void TSOForm::holdSeatButtonClick(TObject*) { orders::holdSeatCheckout(*this, *this); }

void TSOForm::splitButtonClick(TObject*) { orders::splitOrder(*this); }

void TSOForm::completeOrderButtonClick(TObject*) { orders::callOrderNumber(*this); }

void TSOForm::resetTimeButtonClick(TObject*) { orders::restartOrderTime(*this); }

void TSOForm::voidButtonClick(TObject*) { orders::voidInvoicedSale(*this); }

void TSOForm::deleteButtonClick(TObject*) {
  if (orders::approveOrderDelete(*this)) ModalResult = so_result::deleted;
}
