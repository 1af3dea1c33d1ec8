/*
 * Takes payment for an order on its face and keeps the few terminal figures that outlive a sale.
 * The payment pad is prepared from the order and the tender boxes; once accepted, its amount and
 * method go back into the box and an Enter key is passed to receiveKeyPress, so a pad amount takes
 * the same path as a typed one. The checkout's pad reports back through the first box's Enabled
 * flag: checkoutTender clears it, and openTenderPad sets it only after acceptance. The offline
 * invoice count and the last amount go into rows of the local database, each write with its own
 * commit.
 */
#include "client/orders/face_tender.h"

#include "client/orders/sales_screen.h"

#include <algorithm>

#include "client/dialogs/number_pads.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/void_delete.h"
#include "client/orders/face_entry.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"

namespace orders {
namespace {

constexpr std::int32_t mayTurnOffReceipt = 1 << 16;  // update right: no receipt for this checkout

// Text that Money::parse refuses counts as zero, so a stored value that can't be read is treated
// as none used.
Money amountOf(const std::string& text) {
  try {
    return Money::parse(text);
  } catch (const MoneyTextError&) {
    return Money();
  }
}

}  // namespace

bool customerPasswordAccepted(TSalesScreen& f) {
  const Order& o = f.order();
  if (o.customer == 0 || f.link == nullptr) return true;
  WWWconnection& link = *f.link;
  // The password never comes to the till: the server compares it (and
  // slows down guesses). A customer without one passes unasked.
  auto matches = [&](const std::string& password) {
    // The request is written as table, condition and number before the exchange; the reply starts
    // with a count, and above 0 means the password fits. A refused exchange or a LinkError counts
    // as no match.
    const std::string condition = "id=" + quotedLiteral(o.customerId) + " and password=" + quotedLiteral(password);
    putString(link, "Customer");
    putString(link, condition.c_str());
    putValue<std::int32_t>(link, 0);
    if (!exchange(link, LISTRECORD)) return false;
    try {
      return getValue<std::int32_t>(link) > 0;
    } catch (const LinkError&) {
      return false;
    }
  };
  // The empty password is tried first: a match means the customer has none, and no pad opens.
  if (matches(std::string())) return true;
  TNumPadPForm pad(&f);
  pad.Caption = "請輸入密碼";
  pad.startEmpty = true;
  pad.num.setText("");
  pad.num.PasswordChar = '*';
  pad.dPanel.Visible = false;
  if (pad.ShowModal() != ui::mrOk) return false;
  // The text is copied out before the box is emptied, because the comparison still needs it.
  std::string typed = pad.num.Text();
  pad.num.setText("");
  const bool accepted = matches(typed);
  std::fill(typed.begin(), typed.end(), '\0');
  if (!accepted) {
    showMessageBox("密碼錯誤.", &f);
    return false;
  }
  return true;
}

namespace {

// The payment methods on a pad's grid, row by row, the first chosen.
void fillMethodGrid(TDiscountPadForm& pad, const ui::TComboBox& method) {
  // Item i goes to column i % cols, row i / cols: with three columns, item 4 lands in column 1,
  // row 1. Old cells are blanked first, and methods beyond cols * rows don't appear.
  const int cols = pad.grid.ColCount(), rows = pad.grid.RowCount();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) pad.grid.Cells[c][r] = "";
  for (std::size_t i = 0; i < method.Items.size() && static_cast<int>(i) < cols * rows; ++i)
    pad.grid.Cells[static_cast<int>(i) % cols][static_cast<int>(i) / cols] = method.Items[i];
  pad.grid.setCol(0);
  pad.grid.setRow(0);
}

// The method chosen on a pad's grid into the payment box.
void takeChosenMethod(const TDiscountPadForm& pad, ui::TComboBox& method) {
  // The reverse of fillMethodGrid: row 1, column 1 of three columns gives 1 * 3 + 1 = 4. A blank
  // cell past the last method leaves the payment box unchanged.
  const int chosen = pad.grid.Row() * pad.grid.ColCount() + pad.grid.Col();
  if (chosen >= 0 && chosen < static_cast<int>(method.Items.size())) method.setItemIndex(chosen);
}

// The night market's pad: the methods and "不需要列印貨品" only; the first
// payment starts from its own amount, the others from the second's.
void openPlainTenderPad(TSalesScreen& f, TenderBox box, ui::TEdit& boxEdit, ui::TComboBox& method) {
  TNumPadSForm pad(&f);
  fillMethodGrid(pad, method);
  pad.num.setText(box == TenderBox::receive ? formatMoney(f.order().receive, true, f.core().settings().decimals)
                                            : f.receive2.Text());
  pad.noProductPrint.Visible = true;
  pad.noProductPrint.setChecked(currentSystemOption->noProductPrint);
  if (pad.ShowModal() != ui::mrOk) return;
  f.skipProductPrint = pad.noProductPrint.Checked();
  boxEdit.setText(pad.num.Text());
  takeChosenMethod(pad, method);
  char enter = '\r';
  f.receiveKeyPress(&boxEdit, enter);
  if (box == TenderBox::receive) f.receive.Enabled = true;
}

}  // namespace

void openTenderPad(TSalesScreen& f, ui::TObject* sender) {
  const TenderBox box = tenderBoxIn(f, sender);
  ui::TEdit& boxEdit = tenderEditIn(f, box);
  ui::TComboBox& method = box == TenderBox::receive2 ? f.payment2 : box == TenderBox::receive3 ? f.payment3 : f.payment;
  f.PageControl1.setActivePageIndex(1);
  // The option grid gives way to the pages, unless the face keeps it.
  const bool keepOptions = f.face().keepOptionGrid && f.option.Visible;
  f.option.Visible = f.upOption.Visible = f.nextOption.Visible = keepOptions;
  f.PageControl1.Visible = !keepOptions;
  f.takeHeader();
  if (f.face().nightPads) {
    openPlainTenderPad(f, box, boxEdit, method);
    return;
  }
  const int d = f.core().settings().decimals;
  TNumPadPForm pad(&f);
  fillMethodGrid(pad, method);
  pad.num.setText(boxEdit.Text());
  const Order& o = f.order();
  const Money total = o.totalAmount;
  // Stored value is offered only while some is left and couponBuy is zero. With 300 left and a
  // total of 500, the pad proposes 300 from it and 200 to pay; with 800 left, 500 and 0.
  if (o.couponLeft > Money() && o.couponBuy.isZero()) {
    pad.couponPanel.Visible = true;
    const Money use = std::min(o.couponLeft, total);
    pad.couponUse.setText(formatMoney(use, false, d));
    pad.num.setText(formatNumber(total - use, d));
  }
  pad.amountDue = total.toDouble();
  pad.noProductPrint.Visible = true;
  pad.noProductPrint.setChecked(currentSystemOption->noProductPrint);
  pad.noReceiptPrint.Visible = true;
  pad.noReceiptPrint.Enabled = (f.lineUpdatePermission & mayTurnOffReceipt) != 0;
  // A quick-save employee takes what the pad was prepared with.
  if (!currentEmployee->quickSave && pad.ShowModal() != ui::mrOk) return;
  const Money storedValue = amountOf(pad.couponUse.Text());
  if (pad.couponPanel.Visible && storedValue > Money()) {
    // A refused password returns before any box is changed; the first box's flag isn't set either,
    // so checkoutTender sees a cancelled pad.
    if (!customerPasswordAccepted(f)) return;
    f.couponUse.setText(formatMoney(storedValue, false, d));
    // The totals take in the stored value before the tender amount is entered below.
    f.recomputeTotals();
  }
  f.noReceiptPrint = pad.noReceiptPrint.Checked();
  f.noProductPrint = pad.noProductPrint.Checked();
  boxEdit.setText(pad.num.Text());
  takeChosenMethod(pad, method);
  char enter = '\r';
  f.receiveKeyPress(&boxEdit, enter);
  if (box == TenderBox::receive) f.receive.Enabled = true;
}

bool checkoutTender(TSalesScreen& f, bool padNeeded) {
  if (!padNeeded) return true;
  // The pad reads the boxes into the order again: the buyer's number the
  // checkout dropped stays dropped.
  f.uid.setText(f.order().uid);
  // The pad enables the first box again when the cashier accepts.
  f.receive.Enabled = false;
  openTenderPad(f, &f.receiveLabel);
  // Still shut means the pad was cancelled or the password refused; the box is opened again so
  // that the cashier can go on using it.
  if (!f.receive.Enabled) {
    f.receive.Enabled = true;
    return false;
  }
  // The pad wrote to the boxes, so they are read into the order once more before the checkout
  // continues.
  f.takeHeader();
  return true;
}

bool checkoutOn(TSalesScreen& f, CheckoutFace& checkout) {
  if (!f.savePrintButton.Visible) return false;
  f.takeHeader();
  f.saveButton.Enabled = false;
  // The save key opens again and the face is refreshed whatever the outcome; only a stored order
  // returns true.
  const SaveOutcome outcome = f.core().checkout(checkout);
  f.saveButton.Enabled = true;
  f.showLines();
  f.showFigures();
  f.uid.setText(f.order().uid);
  return outcome == SaveOutcome::stored;
}

bool readInvoiceNumbers(InvoiceNumbers& numbers) {
  if (!localDatabase().isOpen()) return false;
  dbCursor<InvoicePort> port;
  if (port.selectAll() == 0) return false;
  numbers.offline = port.current()->offline;
  numbers.track = port.current()->init;
  numbers.number = port.current()->count;
  numbers.used = 0;
  // The numbers are filled in even when this is false; with no open database or no row they stay
  // untouched.
  return numbers.offline && !numbers.track.empty();
}

void keepInvoiceNumbers(const InvoiceNumbers& numbers) {
  dbCursor<InvoicePort> port(dbCursorForUpdate);
  if (port.selectAll() == 0) return;
  // Only the count is written back; the row's track and offline switch stay as they are.
  port.current()->count = numbers.number;
  port.update();
  localDatabase().commit();
}

void keepLastAmount(Money total) {
  // Without an open database or a BusinessTime row, the amount is silently not kept.
  if (!localDatabase().isOpen()) return;
  dbCursor<BusinessTime> business(dbCursorForUpdate);
  if (business.selectAll() == 0) return;
  business.current()->lastAmount = total.toWire();
  business.update();
  localDatabase().commit();
}


}  // namespace orders
