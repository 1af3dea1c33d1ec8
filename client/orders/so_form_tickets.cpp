// The order screen's print switches, its reprint and its size reset: the
// marks are the order core's (kitchen_tickets.h), the paper comes from the
// printing room (orders::OrderPrinting).
#include "client/orders/core/kitchen_tickets.h"
#include "client/orders/face_touch.h"
#include "client/orders/so_form.h"

using namespace ui;

void TSOForm::noPrintButtonClick(TObject*) {
  // The caption says what the press does: a language file may word the
  // starting caption apart from the switch's own texts.
  const bool off = noPrintButton.Caption == getString("NoPrintReceipt", "單不印");
  orders::markAllLines(order(), false, off ? 'N' : 'Y');
  noPrintButton.Caption = off ? getString("PrintReceipt", "單全印") : getString("NoPrintReceipt", "單不印");
  showLines();
}

void TSOForm::noPrintButton2Click(TObject*) {
  const bool off = noPrintButton2.Caption == getString("NoPrintBar", "貼不印");
  orders::markAllLines(order(), true, off ? 'N' : 'Y');
  noPrintButton2.Caption = off ? getString("PrintBar", "貼全印") : getString("NoPrintBar", "貼不印");
  showLines();
}

void TSOForm::rePrintButtonClick(TObject*) {
  takeHeader();
  if (askYesNo(getString("RePrintReceipt", "重印收據碼?"))) printActionExecute(nullptr);
  if (!orders::anyLineMarked(order())) return;
  if (!askYesNo(getString("RePrintBar", "重印單貼碼?"))) return;
  orders::OrderPrinting* printing = orders::orderPrinting();
  if (printing == nullptr) return;
  try {
    printing->printTickets(core(), receiptScreen());
  } catch (const std::exception& e) {
    showMessage(getString("TicketPrintError", "廚房單列印錯誤: ") + e.what());
  }
}

void TSOForm::resetActionExecute(TObject*) {
  orders::resetLineLayout(*this);
}
