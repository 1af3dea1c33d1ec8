// The order screen's tender, keypad, save, checkout and cancel: the keys
// and taps of the payment tab turned into the order core's operations.
#include <algorithm>
#include <charconv>

#include "client/dialogs/number_pads.h"
#include "client/invoice/business_number.h"
#include "client/orders/core/link_exchange.h"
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

namespace {

constexpr std::int32_t mayTurnOffReceipt = 1 << 16;  // update right: no receipt for this checkout

orders::Money amountOf(const std::string& text) {
  try {
    return orders::Money::parse(text);
  } catch (const orders::MoneyTextError&) {
    return orders::Money();
  }
}

}  // namespace

// ---- the boxes into the core ------------------------------------------------------------------

void TSOForm::takeAmounts() { orders::takeAmounts(figureBoxes(), order()); }

orders::TenderBox TSOForm::tenderBoxOf(const TObject* box) const {
  if (box == &receive2 || box == &receiveLabel2) return orders::TenderBox::receive2;
  if (box == &receive3 || box == &receiveLabel3) return orders::TenderBox::receive3;
  if (box == &ex2) return orders::TenderBox::ex2;
  if (box == &ex3) return orders::TenderBox::ex3;
  return orders::TenderBox::receive;
}

TEdit& TSOForm::tenderEdit(orders::TenderBox box) {
  switch (box) {
    case orders::TenderBox::receive2: return receive2;
    case orders::TenderBox::receive3: return receive3;
    case orders::TenderBox::ex2: return ex2;
    case orders::TenderBox::ex3: return ex3;
    case orders::TenderBox::receive: break;
  }
  return receive;
}

void TSOForm::openCashDrawer() { ::openCashDrawer(drawerPort); }

// ---- tender ------------------------------------------------------------------------------------

void TSOForm::receiveKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  takeHeader();
  const orders::TenderStep step = core().enterTender(tenderBoxOf(sender), receive2.Visible);
  showFigures();
  if (order().exPanelShown) {
    discount.Visible = clearButton.Visible = Label11.Visible = false;
    exPanel.Visible = true;
  }
  TButton& done = saveButton.Visible ? saveButton : savePrintButton;
  if (Visible && done.CanFocus()) done.SetFocus();
  if (step.enough && clientSettings().focusFeeRateAfterTender && Visible && feeRate.CanFocus()) {
    feeRate.SetFocus();
    feeRate.SelectAll();
  }
  if (step.page >= 0) {
    PageControl1.Visible = true;
    PageControl1.setActivePageIndex(step.page);
  }
  if (step.next) {
    TEdit& next = tenderEdit(*step.next);
    if (Visible && next.CanFocus()) next.SetFocus();
    next.SelectAll();
    if (*step.next != orders::TenderBox::receive) keypadTarget = &next;
  }
}

bool TSOForm::customerPasswordAccepted() {
  const orders::Order& o = order();
  if (o.customer == 0 || link == nullptr) return true;
  // The password never comes to the till: the server compares it (and
  // slows down guesses). A customer without one passes unasked.
  auto matches = [&](const std::string& password) {
    const std::string condition = "id=" + quotedLiteral(o.customerId) + " and password=" + quotedLiteral(password);
    putString(*link, "Customer");
    putString(*link, condition.c_str());
    putValue<std::int32_t>(*link, 0);
    if (!orders::exchange(*link, LISTRECORD)) return false;
    try {
      return getValue<std::int32_t>(*link) > 0;
    } catch (const LinkError&) {
      return false;
    }
  };
  if (matches(std::string())) return true;
  TNumPadPForm pad(this);
  pad.Caption = "請輸入密碼";
  pad.startEmpty = true;
  pad.num.setText("");
  pad.num.PasswordChar = '*';
  pad.dPanel.Visible = false;
  if (pad.ShowModal() != mrOk) return false;
  if (!matches(pad.num.Text())) {
    showMessageBox("密碼錯誤.", this);
    return false;
  }
  return true;
}

void TSOForm::receiveLabelClick(TObject* sender) {
  const orders::TenderBox box = tenderBoxOf(sender);
  TEdit& boxEdit = tenderEdit(box);
  TComboBox& method = box == orders::TenderBox::receive2   ? payment2
                      : box == orders::TenderBox::receive3 ? payment3
                                                          : payment;
  PageControl1.setActivePageIndex(1);
  showOptionGrid(false);
  takeHeader();
  const int d = core().settings().decimals;
  TNumPadPForm pad(this);
  const int cols = pad.grid.ColCount(), rows = pad.grid.RowCount();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) pad.grid.Cells[c][r] = "";
  for (std::size_t i = 0; i < method.Items.size() && static_cast<int>(i) < cols * rows; ++i)
    pad.grid.Cells[static_cast<int>(i) % cols][static_cast<int>(i) / cols] = method.Items[i];
  pad.grid.setCol(0);
  pad.grid.setRow(0);
  pad.num.setText(boxEdit.Text());
  const orders::Order& o = order();
  const orders::Money total = o.totalAmount;
  if (o.couponLeft > orders::Money() && o.couponBuy.isZero()) {
    pad.couponPanel.Visible = true;
    const orders::Money use = std::min(o.couponLeft, total);
    pad.couponUse.setText(orders::formatMoney(use, false, d));
    pad.num.setText(orders::formatNumber(total - use, d));
  }
  pad.amountDue = total.toDouble();
  pad.noProductPrint.Visible = true;
  pad.noProductPrint.setChecked(currentSystemOption->noProductPrint);
  pad.noReceiptPrint.Visible = true;
  pad.noReceiptPrint.Enabled = (lineUpdatePermission & mayTurnOffReceipt) != 0;
  // A quick-save employee takes what the pad was prepared with.
  if (!currentEmployee->quickSave && pad.ShowModal() != mrOk) return;
  const orders::Money storedValue = amountOf(pad.couponUse.Text());
  if (pad.couponPanel.Visible && storedValue > orders::Money()) {
    if (!customerPasswordAccepted()) return;
    couponUse.setText(orders::formatMoney(storedValue, false, d));
    recomputeTotals();
  }
  noReceiptPrint = pad.noReceiptPrint.Checked();
  noProductPrint = pad.noProductPrint.Checked();
  boxEdit.setText(pad.num.Text());
  const int chosen = pad.grid.Row() * cols + pad.grid.Col();
  if (chosen >= 0 && chosen < static_cast<int>(method.Items.size())) method.setItemIndex(chosen);
  char enter = '\r';
  receiveKeyPress(&boxEdit, enter);
  if (box == orders::TenderBox::receive) receive.Enabled = true;
}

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
  if (padNeeded) {
    receive.Enabled = false;
    receiveLabelClick(&receiveLabel);
    if (!receive.Enabled) {
      receive.Enabled = true;
      return false;
    }
    takeHeader();
    return true;
  }
  dbCursor<ReceiptSetting> setting;
  if (localDatabase().isOpen() && setting.selectAll() > 0) noReceiptPrint = setting.current()->noReceiptPrint;
  return true;
}

bool TSOForm::invoiceNumbers(orders::InvoiceNumbers& numbers) {
  if (!localDatabase().isOpen()) return false;
  dbCursor<InvoicePort> port;
  if (port.selectAll() == 0) return false;
  numbers.offline = port.current()->offline;
  numbers.track = port.current()->init;
  numbers.number = port.current()->count;
  numbers.used = 0;
  return numbers.offline && !numbers.track.empty();
}

void TSOForm::storeInvoiceNumbers(const orders::InvoiceNumbers& numbers) {
  dbCursor<InvoicePort> port(dbCursorForUpdate);
  if (port.selectAll() == 0) return;
  port.current()->count = numbers.number;
  port.update();
  localDatabase().commit();
}

void TSOForm::showSettled() {
  id.setText(order().id);
  printButton.Visible = true;
  printKind = 0;
}

void TSOForm::noteLastAmount(orders::Money total) {
  if (!localDatabase().isOpen()) return;
  dbCursor<BusinessTime> business(dbCursorForUpdate);
  if (business.selectAll() == 0) return;
  business.current()->lastAmount = total.toWire();
  business.update();
  localDatabase().commit();
}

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
      printing->printTickets(order());
    } catch (const std::exception&) {
      // The order is stored; the window closes with "saved" all the same.
    }
  }
}

void TSOForm::savePrintActionExecute(TObject*) {
  if (!savePrintButton.Visible) return;
  takeHeader();
  saveButton.Enabled = false;
  const orders::SaveOutcome outcome = core().checkout(static_cast<orders::CheckoutFace&>(*this));
  saveButton.Enabled = true;
  showLines();
  showFigures();
  uid.setText(order().uid);
  if (outcome == orders::SaveOutcome::stored) ModalResult = so_result::settled;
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
