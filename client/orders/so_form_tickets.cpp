// The order screen's print switches, its reprint and its size reset: the
// marks are the order core's (kitchen_tickets.h), the paper comes from the
// printing room (orders::OrderPrinting).
#include "client/orders/core/kitchen_tickets.h"
#include "client/orders/so_form.h"

using namespace ui;

namespace {

// The line grid's standard widths (columns 0 to 14; 15 keeps its own).
constexpr int standardWidths[] = {1, 45, 165, 30, 50, 50, 0, 0, 0, 0, 0, 80, 0, 30, 30};
constexpr int standardCategoryHeight = 247, standardPanel3Height = 250;

}  // namespace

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
  if (!askYesNo(getString("ResetWidth", "重設高度和闊度嗎?"))) return;
  category.Height = standardCategoryHeight;
  Panel3.Height = standardPanel3Height;
  for (int c = 0; c < 15 && c < grid.ColCount(); ++c) grid.ColWidths[c] = standardWidths[c];
  realign();
}
