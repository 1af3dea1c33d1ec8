// The order screen's tender, keypad, save, checkout and cancel: the keys
// and taps of the payment tab turned into the order core's operations.
#include <algorithm>
#include <charconv>

#include "client/dialogs/number_pads.h"
#include "client/invoice/business_number.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/face_entry.h"
#include "client/orders/face_tender.h"
#include "client/orders/so_form.h"
#include "client/setup/cash_drawer.h"
#include "client/shell/client_settings.h"
#include "client/shell/session.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "server/protocol/link/message.h"

using namespace ui;

// ---- the boxes into the core ------------------------------------------------------------------

void TSOForm::takeAmounts() { orders::takeAmounts(figureBoxes(), order()); }

orders::TenderBox TSOForm::tenderBoxOf(const TObject* box) { return orders::tenderBoxIn(*this, box); }

TEdit& TSOForm::tenderEdit(orders::TenderBox box) { return orders::tenderEditIn(*this, box); }

void TSOForm::openCashDrawer() { ::openCashDrawer(drawerPort); }

// ---- tender ------------------------------------------------------------------------------------

void TSOForm::receiveKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterTenderBox(*this, sender);
}

bool TSOForm::customerPasswordAccepted() { return orders::customerPasswordAccepted(*this); }

void TSOForm::receiveLabelClick(TObject* sender) { orders::openTenderPad(*this, sender); }

void TSOForm::paymentChange(TObject* sender) {
  if (sender == &payment) {
    receive.setText("0");
    if (totalFee.Enabled) totalFee.setText("0");
    recomputeTotals();
    PageControl1.setActivePageIndex(1);
    if (Visible && receive.CanFocus()) receive.SetFocus();
    receive.SelectAll();
    return;
  }
  TEdit& box = sender == &payment2 ? receive2 : receive3;
  if (Visible && box.CanFocus()) box.SetFocus();
  box.SelectAll();
}

void TSOForm::discountRateClick(TObject* sender) {
  keypadTarget = dynamic_cast<TEdit*>(sender);
  keypadFresh = true;
}

void TSOForm::Button1Click(TObject* sender) {
  const auto* key = dynamic_cast<const TButton*>(sender);
  if (key == nullptr) return;
  const std::string caption = key->Caption;
  if (caption == "CLEAR" || caption == "清除") {
    if (keypadTarget == &barcode) barcode.setText("");
    else if (keypadTarget == &receive) receive.setText(totalAmount.Text());
    else if (keypadTarget != nullptr) keypadTarget->setText("0");
    else if (currentRow > 0) removeLineClick(nullptr);
    return;
  }
  if (caption == "W95") {
    if (!barcode.Visible) return;
    barcode.setText("W95");
    char enter = '\r';
    barcodeKeyPress(&barcode, enter);
    if (Visible && barcode.CanFocus()) barcode.SetFocus();
    keypadTarget = &barcode;
    return;
  }
  if (caption == "ENTER" || caption == "輸入") {
    if (keypadTarget == nullptr) return;
    char enter = '\r';
    TEdit* target = keypadTarget;
    if (target == &receive || target == &receive2 || target == &receive3) {
      receiveKeyPress(target, enter);
    } else if (target == &barcode) {
      barcodeKeyPress(target, enter);
    } else if (target->OnKeyPress) {
      target->OnKeyPress(target, enter);
    }
    if (barcode.Visible) {
      if (Visible && barcode.CanFocus()) barcode.SetFocus();
      keypadTarget = &barcode;
    }
    keypadFresh = true;
    return;
  }
  if (keypadTarget != nullptr) {
    keypadTarget->setText(keypadFresh ? caption : keypadTarget->Text() + caption);
    keypadFresh = false;
    return;
  }
  // No box: the key edits the current cell of the line grid (never the
  // name or the amount, the price only with the price right).
  if (currentRow < 1 || currentRow >= grid.RowCount()) return;
  if (currentCol == 2 || currentCol == 5) return;
  if (currentCol == 4 && (currentEmployee->updatePermission & 128) == 0) return;
  std::string& cell = grid.Cells[currentCol][currentRow];
  cell = keypadFresh ? caption : cell + caption;
  keypadFresh = false;
}

// ---- save, checkout, cancel --------------------------------------------------------------------

bool TSOForm::discountOffered() { return discount.RowCount() > 0 && !discount.cell(0, 0).empty(); }

bool TSOForm::businessNumberValid(const std::string& text) { return isValidBusinessNumber(text); }

bool TSOForm::tender(bool padNeeded) {
  if (padNeeded) return orders::checkoutTender(*this, true);
  dbCursor<ReceiptSetting> setting;
  if (localDatabase().isOpen() && setting.selectAll() > 0) noReceiptPrint = setting.current()->noReceiptPrint;
  return true;
}

bool TSOForm::invoiceNumbers(orders::InvoiceNumbers& numbers) { return orders::readInvoiceNumbers(numbers); }

void TSOForm::storeInvoiceNumbers(const orders::InvoiceNumbers& numbers) { orders::keepInvoiceNumbers(numbers); }

void TSOForm::showSettled() {
  id.setText(order().id);
  printButton.Visible = true;
  printKind = 0;
}

void TSOForm::noteLastAmount(orders::Money total) { orders::keepLastAmount(total); }

void TSOForm::saveActionExecute(TObject*) {
  if (!saveButton.Visible) return;
  takeHeader();
  if (!core().validateOrder(*this)) {
    showLines();
    showFigures();
    return;
  }
  showLines();
  showFigures();
  if (seatNo.Text().find("電購") != std::string::npos && remark.Text().empty()) {
    TNumPadForm pad(this);
    pad.Caption = "請輸入電話";
    pad.num.setText("");
    if (pad.ShowModal() != mrOk) return;
    remark.setText(pad.num.Text());
    order().remark = remark.Text();
  }
  saveButton.Enabled = false;
  const orders::SaveOutcome saved = core().storeOrder(false);
  saveButton.Enabled = true;
  showLines();
  showFigures();
  if (saved != orders::SaveOutcome::stored) return;
  id.setText(order().id);
  printButton.Visible = printButton.Visible || currentSystemOption->savePrint;
  printKind = 0;
  ModalResult = so_result::saved;
  if (orders::OrderPrinting* printing = orders::orderPrinting()) {
    try {
      if (currentSystemOption->savePrint && !noReceiptPrint) printing->printReceipt(core(), receiptScreen());
      printing->printTickets(core(), receiptScreen());
    } catch (const std::exception&) {
      // The order is stored; the window closes with "saved" all the same.
    }
  }
}

void TSOForm::savePrintActionExecute(TObject*) {
  if (orders::checkoutOn(*this, *this)) ModalResult = so_result::settled;
}

void TSOForm::cancelActionExecute(TObject*) {
  const bool anyLine = std::any_of(order().lines.begin(), order().lines.end(),
                                   [](const orders::OrderLine& l) { return l.product != 0; });
  // An order in doubt stays until it is settled: closing would leave the
  // cashier without an answer.
  if (order().pendingKey != 0 && !::askYesNo(getString("CloseInDoubt", "銷售單未確認, 是否仍然關閉?"), this)) return;
  if (order().orderOid != 0 || !anyLine || !saveButton.Visible) {
    ModalResult = so_result::cancelled;
    return;
  }
  if (::askYesNo(getString("ClearRecord", "清除以上銷售資料?"), this)) clearOrder();
}
