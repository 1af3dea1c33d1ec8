// The night-market screen's paper: its receipts, held-order slips, labels
// and kitchen tickets are the order core's (the printing room behind
// orders::OrderPrinting, under FaceRules::nightMarket()); this face hands
// over what it shows and has one switch for both print columns.
//
// Who prints: F10 and the reprint button (TSOForm's handlers), the
// checkout (the core's checkout prints the receipt, then the labels and
// kitchen tickets, through orders::orderPrinting() with this screen's
// receiptScreen()), and the shell's two held-order passes (printKind 1 and
// 2, then F10's handler).
#include "client/orders/core/kitchen_tickets.h"
#include "client/orders/night/sos_form.h"

using namespace ui;

namespace {
constexpr const char* allOff = "單貼全不印";
constexpr const char* allOn = "單貼全印";
}  // namespace

void TSOSForm::bindPrinting() {
  // The captions are set when the screen shows (FaceRules::onePrintSwitch).
  noPrintButton.OnClick = std::bind_front(&TSOSForm::noPrintButtonClick, this);
}

orders::ReceiptScreen TSOSForm::receiptScreen() {
  orders::ReceiptScreen s = TSOForm::receiptScreen();
  // The receipts print the amounts as the boxes show them.
  s.shown.total = totalAmount.Text();
  s.shown.received = {receive.Text(), receive2.Text(), receive3.Text()};
  s.shown.change = change.Text();
  s.shown.unpaid = ar.Text();
  return s;
}

void TSOSForm::noPrintButtonClick(TObject*) {
  // The caption is the switch's only state: every line, with a product or
  // not, takes the same mark in both columns.
  const bool off = noPrintButton.Caption == allOff;
  orders::markAllLines(order(), false, off ? 'N' : 'Y');
  orders::markAllLines(order(), true, off ? 'N' : 'Y');
  noPrintButton.Caption = off ? allOn : allOff;
  showLines();
}
