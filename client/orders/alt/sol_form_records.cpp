// The alternate screen's totals, records, loading, save and cancel: each
// handler takes the boxes into the core's order, runs the core's routine
// and shows the order again.
#include <algorithm>
#include <charconv>
#include <exception>

#include "client/invoice/business_number.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/face_startup.h"
#include "client/shell/client_settings.h"
#include "client/shell/session.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/held_order.h"

using namespace ui;

// ---- the boxes and the order ----------------------------------------------------------------

void TSOLForm::takeHeader() {
  orders::Order& o = order();
  // The boxes overwrite the order's own values here, so any change made directly in the order must
  // be shown in its box before the next call, or the old text comes back.
  o.feeOn = feeLabel.Checked();
  const int b = branch.ItemIndex();
  // The list position picks the entry at the same position in branchIds. With nothing chosen (-1),
  // or a position past the end of that list, the form's own branchOid is used.
  o.branch = b >= 0 && b < static_cast<int>(branchIds.size()) ? branchIds[static_cast<std::size_t>(b)] : branchOid;
  o.remark = remark.Text();
  o.uid = uid.Text();
  o.seatNo = seatNo.Text();
  o.id = id.Text();
  o.init = init.Text();
  const std::string invoiceNumber = count.Text();
  std::int32_t n = 0;
  // The whole text must be a number that fits 32 bits. "123" gives 123, while "", "12a", " 12" or
  // a figure too large all give 0.
  auto [end, ec] = std::from_chars(invoiceNumber.data(), invoiceNumber.data() + invoiceNumber.size(), n);
  o.count = ec == std::errc() && end == invoiceNumber.data() + invoiceNumber.size() ? n : 0;
  o.transDate = fromTDateTime(transDate.DateTime());
  auto paymentOf = [&](const TComboBox& box) {
    const int i = box.ItemIndex();
    // A box with no choice, or one past the end of the list, counts as payment 0.
    return i >= 0 && i < static_cast<int>(paymentMethodIds.size()) ? paymentMethodIds[static_cast<std::size_t>(i)] : 0;
  };
  o.payments = {paymentOf(payment), paymentOf(payment2), paymentOf(payment3)};
  const int c = soCategory.ItemIndex();
  o.soCategory = c >= 0 && c < static_cast<int>(soCategoryIds.size()) ? soCategoryIds[static_cast<std::size_t>(c)] : 0;
  // The try block sits inside the loop, so a half-typed fee rate does not stop the mark from being
  // taken.
  for (auto [box, into] : {std::pair{&feeRate, &o.feeRate}, std::pair{&mark, &o.mark}}) {
    try {
      *into = orders::Money::parse(box->Text());
    } catch (const orders::MoneyTextError&) {
      // Not a number (yet): the order keeps its figure.
    }
  }
  o.receiveEnabled = receive.Enabled;
  o.totalFeeEnabled = totalFee.Enabled;
  orders::takeAmounts(figureBoxes(), o);
}

void TSOLForm::showHeader() {
  const orders::Order& o = order();
  const int d = core().settings().decimals;
  // Overwrites the boxes with the order's values. Text typed since the last takeHeader is lost,
  // which is why callers that must keep it take the header first.
  remark.setText(o.remark);
  uid.setText(o.uid);
  tid.setText(o.tid);
  // An order without a seat number leaves the box as it is, and the next takeHeader copies that
  // text into the order.
  if (!o.seatNo.empty()) seatNo.setText(o.seatNo);
  init.setText(o.init);
  count.setText(std::to_string(o.count));
  personCount.setText(std::to_string(o.personCount));
  employee.setText(o.employeeName);
  customerId.setText(o.customerId);
  customer.setText(o.customerName);
  tel.setText(o.tel);
  customerRemark.setText(o.customerRemark);
  feeRate.setText(orders::formatNumber(o.feeRate, d));
  mark.setText(orders::formatMoney(o.mark, false, d));
  discountRate.setText(orders::formatNumber(o.discountRate, d));
  feeLabel.setChecked(o.feeOn);
  totalFee.Enabled = o.totalFeeEnabled;
}

void TSOLForm::showFigures() {
  const orders::Order& o = order();
  const int d = core().settings().decimals;
  orders::showFigures(figureBoxes(), o, d, core().settings().face);
  // The title repeats the text of the two total boxes instead of formatting the figures again, so
  // it is built after the shared routine has run.
  totalTitle.Caption = getString("TotalWeight", "總數量: ") + totalQuantity.Text() +
                       getString("TotalAmount", " 總金額: ") + totalAmount.Text();
  orders::showOrderWeight(weight, o, d);
}

void TSOLForm::showOrderScreen() {
  showHeader();
  showLines();
  showFigures();
}

bool TSOLForm::computeTotals() {
  // The core calculates from the order and not from the boxes, so they are taken first. Lines and
  // figures are shown again even when the result is false, but the header boxes are left alone.
  takeHeader();
  const bool ok = core().computeTotals();
  showLines();
  showFigures();
  return ok;
}

// ---- the customer display -------------------------------------------------------------------

orders::ReceiptScreen TSOLForm::receiptScreen() {
  orders::ReceiptScreen s;
  s.paymentNames = {payment.Text(), payment2.Text(), payment3.Text()};
  s.soCategoryName = soCategory.Text();
  s.receiptType = receipt.ItemIndex();
  s.branch = order().branch;
  s.printKind = printMode;
  s.singleCopy = listMode;
  s.noReceiptPrint = noReceiptPrint;
  s.noProductPrint = noProductPrint;
  // True only once ModalResult has been set, so the save handler sets it before it asks for this
  // record to print.
  s.saved = ModalResult == sol_result::saved;
  if (mark.Visible) s.markText = mark.Text();
  // No choice (-1) counts as the first payment, just like position 0.
  s.firstPaymentIsFirst = payment.ItemIndex() <= 0;
  s.copyMark = getString("COPY", "副");
  return s;
}

void TSOLForm::updateCustomerDisplay() { orders::showOnCustomerDisplay(core(), receiptScreen(), grid); }

void TSOLForm::printOrderReceipt() {
  orders::OrderPrinting* printing = orders::orderPrinting();
  // Leaves before takeHeader, so with receipts switched off or no printing available the order is
  // not touched.
  if (noReceiptPrint || printing == nullptr) return;
  takeHeader();
  printing->printReceipt(core(), receiptScreen());
  showLines();
}

// ---- validation, save, cancel ---------------------------------------------------------------

bool TSOLForm::validateOrder() {
  takeHeader();
  // Ends any cell editing in the grid before the core checks the order and the lines are drawn
  // again.
  grid.EditorMode = false;
  const bool ok = core().validateOrder(static_cast<orders::CheckoutFace&>(*this));
  showLines();
  showFigures();
  return ok;
}

bool TSOLForm::businessNumberValid(const std::string& text) { return isValidBusinessNumber(text); }

void TSOLForm::saveActionExecute(TObject*) {
  // The handler can run without a click on the button, so it checks for itself that saving is
  // offered. A failed validation ends here with the screen still open.
  if (!saveButton.Visible || !validateOrder()) return;
  saveButton.Enabled = false;
  // The core's save never loses an order or stores it twice: an order whose
  // answer did not come stays pending until the server said.
  const orders::SaveOutcome saved = core().storeOrder(false);
  saveButton.Enabled = true;
  showOrderScreen();
  // With any other outcome the screen stays open and ModalResult is unchanged. The order has
  // already been shown again, so the cashier sees its present state.
  if (saved != orders::SaveOutcome::stored) return;
  // showHeader does not fill the number box, so the number is put there separately.
  id.setText(order().id);
  ModalResult = sol_result::saved;
  // The order is stored; the screen closes with "saved" whatever the
  // printers do.
  if (orders::OrderPrinting* printing = orders::orderPrinting()) {
    if (currentSystemOption->savePrint) {
      printButton.Visible = true;
      if (!noReceiptPrint) core().printStoredReceipt(*printing, receiptScreen());
    }
    // Tickets do not depend on savePrint or noReceiptPrint in this handler; those two decide about
    // the receipt alone.
    core().printStoredTickets(*printing, receiptScreen());
  }
}

void TSOLForm::cancelActionExecute(TObject*) {
  // An order in doubt stays until it is settled: closing would leave the
  // cashier without an answer.
  if (order().pendingKey != 0 && !::askYesNo(getString("CloseInDoubt", "銷售單未確認, 是否仍然關閉?"), this)) return;
  // Lines with product 0 do not count, so an order holding nothing else closes without a question.
  const bool anyLine = std::any_of(order().lines.begin(), order().lines.end(),
                                   [](const orders::OrderLine& l) { return l.product != 0; });
  // Closes at once for an order that already has an object id, for one without products, or when
  // saving is not offered. Otherwise a yes to the question empties the order and the screen stays
  // open, since ModalResult is not set.
  if (order().orderOid != 0 || !anyLine || !saveButton.Visible) {
    ModalResult = sol_result::cancelled;
    return;
  }
  if (::askYesNo(getString("ClearRecord", "清除以上銷售資料?"), this)) clearOrder();
}

void TSOLForm::clearOrder() {
  orders::clearOrderScreen(*this);
  categoryClick(nullptr);
  printMode = 0;
  // Comes last, so that the boxes show the emptied order and not the previous sale.
  showOrderScreen();
}

// ---- records --------------------------------------------------------------------------------

void TSOLForm::fillSO(SO& record) {
  // Takes the boxes first, so the record includes what was typed but not yet taken.
  takeHeader();
  core().fillSO(record);
}

void TSOLForm::fillTO(TO& record) {
  takeHeader();
  core().fillTO(record);
}

// What a stored order changes on the screen beyond its figures.
void TSOLForm::showStoredOrderFace() {
  orders::showStoredOrderControls(*this);
  // takeHeader reads this box back into the order, so a number left from an earlier order would
  // replace the loaded one.
  id.setText(order().id);
  showOrderScreen();
}

void TSOLForm::showOrder(const SO& record) {
  core().showOrder(record);
  showStoredOrderFace();
}

bool TSOLForm::loadOrderLines(std::int32_t soOid) {
  // On failure the lines and figures on the screen are not redrawn.
  if (!core().loadOrderLines(soOid)) return false;
  showLines();
  showFigures();
  // The heading row is fixed only when there is at least one row below it.
  if (grid.RowCount() > 1) grid.setFixedRows(1);
  return true;
}

bool TSOLForm::showHeldOrder(const TO& record) {
  // Keeps typed text by moving it into the order before the full redraw below, which happens even
  // if the core refuses the held order.
  takeHeader();
  const bool ok = core().showHeldOrder(record);
  showOrderScreen();
  return ok;
}

void TSOLForm::showCustomer(std::int32_t customerOid) {
  // Without this, the redraw after the customer is set would put older values over a remark just
  // typed.
  takeHeader();
  core().showCustomer(customerOid);
  showOrderScreen();
}

bool TSOLForm::openStoredOrder(std::int32_t soOid, bool completed) {
  // The core reads the order (its header through showOrder), then its lines.
  if (!core().openOrder(soOid)) return false;
  // Set after the core has read the order and before the controls are shown, so the flag is in
  // place when the shared routine receives the form.
  order().completed = completed;
  showStoredOrderFace();
  if (grid.RowCount() > 1) grid.setFixedRows(1);
  return true;
}

bool TSOLForm::askEmployee() {
  return orders::askServingEmployee(*this, link, order().completed, order(), rights, employee);
}
