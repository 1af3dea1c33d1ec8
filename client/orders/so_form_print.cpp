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
  s.noProductPrint = noProductPrint;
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
  if (!face().customerLookup || mainForm == nullptr || mainForm->customerDisplay == nullptr || !localDatabase().isOpen()) return;
  TReceiptFRForm& display = *mainForm->customerDisplay;
  dbCursor<ReceiptSetting> setting;
  if (setting.selectAll() == 0) return;
  orders::ReceiptSwitches switches;
  switches.combinePrint = currentSystemOption->combinePrint;
  switches.resetInvoice = currentSystemOption->resetInvoice;
  switches.noPrintZero = currentSystemOption->noPrintZero;
  switches.useNewSetting = setting.current()->useNewSetting;
  const orders::ReceiptValues v = core().receiptValues(receiptScreen(), switches, orders::ValuesFor::customerDisplay);
  for (const auto& [name, text] : v.values) {
    try {
      display.label(name).Caption = text;
    } catch (const std::out_of_range&) {
      // a value the display has no field for
    }
  }
  display.grid.setRowCount(static_cast<int>(v.lines.size()) + 1);
  display.grid.clearWideCells();
  for (std::size_t i = 0; i < v.lines.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    for (int c = 0; c < TReceiptFRForm::kColumns; ++c) display.grid.Cells[c][row] = v.lines[i].cells[c];
    if (!v.lines[i].wideName.empty()) display.grid.setWideCell(TReceiptFRForm::colWideName, row, v.lines[i].wideName);
  }
  // A line priced above its regular price now shows that price as its
  // regular one.
  const int d = core().settings().decimals;
  for (std::size_t i = 0; i < order().lines.size() && static_cast<int>(i) + 1 < grid.RowCount(); ++i)
    if (order().lines[i].product != 0)
      grid.Cells[8][static_cast<int>(i) + 1] = orders::formatMoney(order().lines[i].listPrice, false, d);
  display.startDisplayTimer(1);
}
