// The order screen's tender, keypad, save, checkout and cancel: the keys
// and taps of the payment tab turned into the order core's operations.
#include <algorithm>
#include <charconv>

#include "client/dialogs/number_pads.h"
#include "client/invoice/business_number.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/face_entry.h"
#include "client/orders/face_panels.h"
#include "client/orders/face_tender.h"
#include "client/orders/so_form.h"
#include "client/devices/till_devices.h"
#include "client/shell/client_settings.h"
#include "client/shell/session.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"

using namespace ui;

// ---- the boxes into the core ------------------------------------------------------------------

void TSOForm::takeAmounts() { orders::takeAmounts(figureBoxes(), order()); }

orders::TenderBox TSOForm::tenderBoxOf(const TObject* box) { return orders::tenderBoxIn(*this, box); }

// Returns a reference, so there is no way to answer "no such box": the value passed must name a
// box this screen has.
TEdit& TSOForm::tenderEdit(orders::TenderBox box) { return orders::tenderEditIn(*this, box); }

// The leading :: is needed. Without it the name would find this member, which takes no argument,
// instead of the global function.
void TSOForm::openCashDrawer() { ::openCashDrawer(drawerPort); }

// ---- tender ------------------------------------------------------------------------------------

void TSOForm::receiveKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterTenderBox(*this, sender);
}

void TSOForm::receiveLabelClick(TObject* sender) { orders::openTenderPad(*this, sender); }

void TSOForm::paymentChange(TObject* sender) {
  orders::paymentBoxChanged(*this, sender);
}

// A sender that is not an edit box leaves the target null, and padEnter then reports false.
void TSOForm::discountRateClick(TObject* sender) {
  keypadTarget = dynamic_cast<TEdit*>(sender);
  keypadFresh = true;
}

// The caption is the key's value, so one handler can serve the whole pad. Changing a button's
// caption changes what it enters.
void TSOForm::Button1Click(TObject* sender) {
  if (const auto* key = dynamic_cast<const TButton*>(sender)) orders::pressPadKey(*this, key->Caption);
}

// Plays the pad's enter key as a keyboard Enter in the target box. True means only that there was
// a target, not that its entry was accepted.
bool TSOForm::padEnter(TEdit* target) {
  if (target == nullptr) return false;
  // The handlers take the key by reference and zero it, so it must be a variable.
  char enter = '\r';
  if (target == &receive || target == &receive2 || target == &receive3) receiveKeyPress(target, enter);
  else if (target == &barcode) barcodeKeyPress(target, enter);
  else if (target->OnKeyPress) target->OnKeyPress(target, enter);
  return true;
}

// ---- save, checkout, cancel --------------------------------------------------------------------

bool TSOForm::discountOffered() { return discount.RowCount() > 0 && !discount.cell(0, 0).empty(); }

bool TSOForm::businessNumberValid(const std::string& text) { return isValidBusinessNumber(text); }

// Without the pad nothing is asked and the answer is true; only the receipt setting is refreshed.
bool TSOForm::tender(bool padNeeded) {
  if (padNeeded) return orders::checkoutTender(*this, true);
  dbCursor<ReceiptSetting> setting;
  // With the local database closed or no setting row, noReceiptPrint keeps its earlier value.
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

// Lines and figures are redrawn even when the check fails, so the screen matches the order as the
// check left it.
bool TSOForm::validateOrder() {
  const bool valid = core().validateOrder(*this);
  showLines();
  showFigures();
  return valid;
}

// Every early return leaves ModalResult untouched. saveTakenOrder relies on that: it sets mrNone,
// calls this and compares the result with saved.
void TSOForm::saveActionExecute(TObject*) {
  if (!saveButton.Visible) return;
  // The boxes must reach the order before it is checked and stored.
  takeHeader();
  if (!validateOrder()) return;
  if (seatNo.Text().find("電購") != std::string::npos && remark.Text().empty()) {
    TNumPadForm pad(this);
    pad.Caption = "請輸入電話";
    pad.num.setText("");
    if (pad.ShowModal() != mrOk) return;
    remark.setText(pad.num.Text());
    // takeHeader has already run, so the remark typed on the pad must be put into the order by
    // hand or it would not be stored.
    order().remark = remark.Text();
  }
  // Disabled while the order is being stored, so a second tap cannot start another save. It is
  // enabled again before the outcome is examined, so a refused order can be retried.
  saveButton.Enabled = false;
  const orders::SaveOutcome saved = core().storeOrder(false);
  saveButton.Enabled = true;
  showLines();
  showFigures();
  if (saved != orders::SaveOutcome::stored) return;
  id.setText(order().id);
  printButton.Visible = printButton.Visible || currentSystemOption->savePrint;
  printKind = 0;
  // Must come before the printing: receiptScreen derives its saved flag from ModalResult.
  ModalResult = so_result::saved;
  // The order is stored; the window closes with "saved" whatever the
  // printers do.
  if (orders::OrderPrinting* printing = orders::orderPrinting()) {
    // The receipt needs savePrint on and noReceiptPrint off; the tickets below are requested
    // whatever these two say.
    if (currentSystemOption->savePrint && !noReceiptPrint) core().printStoredReceipt(*printing, receiptScreen());
    core().printStoredTickets(*printing, receiptScreen());
  }
}

void TSOForm::savePrintActionExecute(TObject*) {
  if (orders::checkoutOn(*this, *this)) ModalResult = so_result::settled;
}

void TSOForm::cancelActionExecute(TObject*) {
  // Lines with product 0 count as empty: an order holding only such lines closes without the
  // clearing question.
  const bool anyLine = std::any_of(order().lines.begin(), order().lines.end(),
                                   [](const orders::OrderLine& l) { return l.product != 0; });
  // An order in doubt stays until it is settled: closing would leave the
  // cashier without an answer.
  if (order().pendingKey != 0 && !::askYesNo(getString("CloseInDoubt", "銷售單未確認, 是否仍然關閉?"), this)) return;
  if (order().orderOid != 0 || !anyLine || !saveButton.Visible) {
    ModalResult = so_result::cancelled;
    return;
  }
  // Reached only with an unstored order that has products and can be saved. Yes clears it and
  // leaves the window open; no changes nothing.
  if (::askYesNo(getString("ClearRecord", "清除以上銷售資料?"), this)) clearOrder();
}
