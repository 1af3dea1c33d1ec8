/*
 * Brings the order screen into its starting state: terminal settings and columns first, then the
 * controls that fit a new, stored or completed order. The routines are free functions that work on
 * the face passed in, and most share state only through its controls, its Order and the current
 * system, floor-plan and employee records. Visibility is passed on through the controls
 * themselves, so a routine that reads a control depends on what ran before it. The order's
 * completed flag steers several of them, and startNewOrder resets it, so a routine called after
 * that sees an open order.
 */
#include "client/orders/face_startup.h"

#include "client/orders/sales_screen.h"

#include <algorithm>

#include "client/orders/core/link_exchange.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "client/devices/till_devices.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "ui/form_kit.h"

namespace orders {

// With the local database closed, the defaults come back and the receipt box is left alone.
// Besides the returned ports and invoice flag, this sets the shared drawerPrinterIndex and the
// selection of the caller's receipt box.
TerminalDevices readTerminalDevices(ui::TComboBox& receipt) {
  TerminalDevices t;
  if (!localDatabase().isOpen()) return t;
  dbCursor<ReceiptSetting> settings;
  const bool hasSetting = settings.selectAll() > 0;
  if (hasSetting) {
    t.drawerPort = settings.current()->cashier_port;
    t.polePort = settings.current()->display_port;
    // The drawer on a USB receipt printer opens on the terminal's receipt
    // printer.
    drawerPrinterIndex = settings.current()->cashPrinter;
  }
  dbCursor<POSReceiptSetup> pos;
  dbQuery typeZero;
  typeZero = "type=0";
  // The order of these two selections matters: a ReceiptSetting row has the last word, so index 1
  // survives only when the terminal has no such row.
  if (pos.select(typeZero) > 0 && pos.current()->used) receipt.setItemIndex(1);
  if (hasSetting) receipt.setItemIndex(settings.current()->receiptType);
  dbCursor<InvoicePort> invoice;
  // The row is read only after selectAll has found one; with no row, needInvoice becomes false.
  t.needInvoice = invoice.selectAll() > 0 && invoice.current()->needInvoice;
  return t;
}

OrderSettings terminalOrderSettings() {
  const ReceiptSetting* receiptRow = nullptr;
  // Declared outside the if because receiptRow points at this cursor's current row, which must
  // still exist when OrderSettings::from reads it. A null row stands for a closed database or an
  // empty table.
  dbCursor<ReceiptSetting> receiptSettings;
  if (localDatabase().isOpen() && receiptSettings.selectAll() > 0) receiptRow = receiptSettings.current();
  return OrderSettings::from(currentSystemOption.record, currentFloorPlan.record, receiptRow);
}

// Widths and header texts are matched by position, so a column added or moved must change in both
// tables and in the loop's bound of 16. A width of 0 keeps a column's data in the grid without
// showing it, as for "Cat" in column 6.
void setUpLineGrid(TSalesScreen& f) {
  const ui::kit::GridColumn columns[] = {{"ID", 1}, {"", 45}, {"", 165}, {"", 30}, {"", 55}, {"", 55},
                                         {"", 0},   {"", 0},  {"", 0},   {"", 0},  {"", 0},  {"", 80},
                                         {"", 0},   {"", 30}, {"", 30},  {"", 0}};
  ui::kit::setColumns(f.grid, columns);
  static const char* const headerKeys[16][2] = {
      {"", "ID"},
      {"LabelItem", "項目"},
      {"LabelName", "貨品名稱"},
      {"LabelQty", "數量"},
      {"LabelPrice", "單價"},
      {"LabelAmount", "金額"},
      {"LabelCat", "Cat"},
      {"LabelRPrice", "實價"},
      {"LabelOPrice", "原價"},
      {"LabelDiscountRate", "折扣率"},
      {"LabelBarcode", "貨品條碼"},
      {"LabelOptionName", "選項"},
      {"LabelOption", "Option"},
      {"LabelReceipt", "單"},
      {"LabelBar", "貼"},
      {"LabelPackage", "套"}};
  // Column 0 reads "ID" whatever the language file says.
  f.grid.Cells[0][0] = "ID";
  for (int c = 1; c < 16; ++c) f.grid.Cells[c][0] = f.getString(headerKeys[c][0], headerKeys[c][1]);
  // One header row and one blank line: row 1 is emptied so that no earlier text passes for an
  // order line.
  f.grid.setRowCount(2);
  for (int c = 0; c < f.grid.ColCount(); ++c) f.grid.Cells[c][1] = "";
  f.dgrid.setColCount(16);
}

void showEntryControls(TSalesScreen& f, bool entryOpen, bool storesOrders) {
  f.searchButton.Visible = f.barcodeLabel.Visible = f.barcode.Visible = f.changeLabel.Visible = f.change.Visible =
      entryOpen;
  // Here and for the branch box the state can only be taken away: a button already hidden or a box
  // already disabled stays so even when entry is open.
  if (f.addItemButton.Visible) f.addItemButton.Visible = entryOpen;
  if (storesOrders) {
    // The caption depends on whether the print button was visible on arrival, so it must be chosen
    // before the next statement overwrites that.
    f.cancelButton.Caption = f.printButton.Visible ? f.getString("Exit", "退出") : f.getString("Cancel", "取消");
    f.printButton.Visible = currentSystemOption->printButton;
  }
  if (f.branch.Enabled) f.branch.Enabled = entryOpen;
  f.payment.Enabled = entryOpen;
}

// The selection rests in column 6, which setUpLineGrid gives no width, so no visible cell starts
// out selected. currentRow is set along with the grid's row to keep the two in step.
void selectFirstLine(TSalesScreen& f, bool entryOpen) {
  f.grid.setCol(6);
  f.grid.setRow(1);
  if (entryOpen) f.grid.Options |= ui::goEditing;
  else f.grid.Options &= ~ui::goEditing;
  f.grid.EditorMode = false;
  f.currentRow = 1;
}

void startNewOrder(TSalesScreen& f, WWWconnection* link, std::int32_t branch) {
  if (currentSystemOption->updateSOID && link != nullptr) {
    putString(*link, "SO_NextID");
    putValue<std::int32_t>(*link, branch);
    // STATUS_REFUSED doubles as "no number": a failed exchange, a cut reply and a refusal from the
    // server all leave the id box untouched.
    std::int32_t next = STATUS_REFUSED;
    if (exchange(*link, SELECT)) {
      try {
        next = getValue<std::int32_t>(*link);
      } catch (const LinkError&) {
        next = STATUS_REFUSED;  // a cut reply leaves the number as it was
      }
    }
    if (next != STATUS_REFUSED) {
      f.id.setText(std::to_string(next));
      f.id.Enabled = true;
    }
  }
  if (currentEmployee->toOnly) {
    f.saveButton.Visible = f.savePrintButton.Visible = false;
    f.saleReportButton.Caption = "刪除";
    f.Label10.Visible = f.receipt.Visible = false;
    // The held-order tiles take a board of their own size: the board
    // leaves its dock and the pickers' panel widens to hold it.
    if (f.product.Align == ui::TAlign::alClient) {
      f.product.Align = ui::TAlign::alNone;
      // The panel is only ever widened: with the board at Left 10 it becomes at least 995 wide,
      // and a wider panel keeps its width.
      f.Panel1.Width = std::max(f.Panel1.Width, f.product.Left + 985);
    }
    f.product.setBounds(f.product.Left, f.product.Top, 985, 417);
    f.product.DefaultColWidth = 180;
    // The columns that already exist are set one by one beside the default. At 180 by 80, five
    // columns (900) and five rows (400) fit the 985 by 417 board, grid lines aside.
    for (int& w : f.product.ColWidths) w = 180;
    f.product.setDefaultRowHeight(80);
    f.preOrder.Visible = f.toButton.Visible = f.totalTitle.Visible = true;
    f.XiButton1.Visible = f.XiButton2.Visible = f.XiButton3.Visible = false;
    f.XiButton4.Visible = false;
  }
  Order& o = f.order();
  if (o.completed) {
    f.savePrintAction.setEnabled(true);
    f.deleteButton.Visible = f.breakButton.Visible = f.changeButton.Visible = f.mergeButton.Visible =
        f.splitButton.Visible = false;
    // Cleared last, after the buttons have been set from it; showPrintFlags and
    // showStoredOrderControls take their open-order branches from here on.
    o.completed = false;
  }
}

// Three cases are told apart: a completed order returns before its date is touched, a new one
// (orderOid below 1) gets today's date and the "off" captions, and a stored open one also gets
// today's date but the "on" captions and perhaps the complete button.
void showPrintFlags(TSalesScreen& f) {
  if (clientSettings().hideNameSearch) {
    f.nameLabel.Visible = f.name.Visible = false;
  } else if (f.face().alternateSwitches ? clientSettings().salesCountryLabel : clientSettings().salesByCountry) {
    f.Label18.Caption = "銷售國家";
  }
  const Order& o = f.order();
  // The captions say what the next press does; one switch for both columns
  // always starts at "all off".
  auto captions = [&f](bool turnsOff) {
    if (f.face().onePrintSwitch) {
      f.noPrintButton.Caption = "單貼全不印";
      // The one switch takes the place of both.
      f.noPrintButton2.Visible = false;
      // Stretches the switch to the right edge of the hidden one: with Lefts of 100 and 180 and a
      // second width of 70, it becomes 180 + 70 - 100 = 150 wide.
      f.noPrintButton.Width = f.noPrintButton2.Left + f.noPrintButton2.Width - f.noPrintButton.Left;
    } else if (turnsOff) {
      f.noPrintButton.Caption = f.getString("PrintReceiptNo", "單不印");
      f.noPrintButton2.Caption = f.getString("PrintBarNo", "貼不印");
    } else {
      f.noPrintButton.Caption = f.getString("PrintReceipt", "單全印");
      f.noPrintButton2.Caption = f.getString("PrintBar", "貼全印");
    }
  };
  if (o.completed) {
    captions(false);
    return;
  }
  f.transDate.setDateTime(ui::Now());
  if (currentSystemOption->hidePrint) f.noPrintButton.Visible = f.noPrintButton2.Visible = false;
  if (o.orderOid < 1) {
    captions(true);
    return;
  }
  captions(false);
  dbCursor<ReceiptSetting> settings;
  if (localDatabase().isOpen() && settings.selectAll() > 0 && settings.current()->completeOrder)
    f.completeOrderButton.Visible = true;
}

void showSeatButtons(TSalesScreen& f) {
  const Order& o = f.order();
  // Set before the early return, so the reset button follows timeUp for orders without a ticket as
  // well.
  f.resetTimeButton.Visible = o.timeUp;
  if (!o.completed || !o.hasTicket) return;
  f.holdSeatButton.Caption = f.getString("HoldSeatCancel", "取消佔位");
  for (ui::TButton* b : {&f.deleteButton, &f.breakButton, &f.changeButton, &f.mergeButton, &f.saveButton,
                         &f.savePrintButton})
    b->Visible = false;
}

// The counterpart of clearOrderScreen, which shows the discount list, its clear button and Label11
// again and hides exPanel. The split button is only ever hidden here, never brought back.
void showStoredOrderControls(TSalesScreen& f) {
  Order& o = f.order();
  f.mark.Visible = f.markLabel.Visible = true;
  // A settled order keeps its stored fee: the recomputation leaves it.
  if (o.completed) o.totalFeeEnabled = false;
  f.totalFee.Enabled = !o.completed;
  showSeatButtons(f);
  f.saleReportButton.Visible = false;
  f.toButton.Visible = f.discount.Visible = f.clearButton.Visible = f.Label11.Visible = false;
  f.exPanel.Visible = true;
  if (o.completed) f.breakButton.Visible = f.changeButton.Visible = f.mergeButton.Visible = false;
  if (!currentSystemOption->split || o.completed) f.splitButton.Visible = false;
}

// The font is stored as the raw bytes of a LogFont. A value too short to hold one, or one that
// fromBytes turns down, leaves the controls with the fonts they have.
void applyMenuFont(TSalesScreen& f) {
  if (currentFloorPlan->menuFont.length() < ui::LogFont::kSize) return;
  if (auto lf = ui::LogFont::fromBytes(currentFloorPlan->menuFont.base(), currentFloorPlan->menuFont.length())) {
    for (ui::TControl* c : std::initializer_list<ui::TControl*>{&f.Memo1, &f.category, &f.product, &f.option})
      c->Font.assign(*lf);
  }
}

// Copies each label's present visibility to its field, so it has to run after the labels have been
// shown or hidden. Some labels govern two fields, as receiveLabel2 does for payment2 and ex2.
void matchFieldsToLabels(TSalesScreen& f) {
  const std::pair<ui::TControl*, const ui::TControl*> pairs[] = {
      {&f.barcode, &f.barcodeLabel}, {&f.discountRate, &f.Label8},  {&f.uid, &f.Label34},
      {&f.orgAmount, &f.Label25},    {&f.totalQuantity, &f.Label4}, {&f.tid, &f.Label26},
      {&f.totalFee, &f.feeLabel},    {&f.saleAmount, &f.Label20},   {&f.totalAmount, &f.Label3},
      {&f.other, &f.Label17},        {&f.payment, &f.receiveLabel}, {&f.payment2, &f.receiveLabel2},
      {&f.ex2, &f.receiveLabel2},    {&f.payment3, &f.receiveLabel3}, {&f.ex3, &f.receiveLabel3},
      {&f.payable, &f.Label19},      {&f.remark, &f.Label5},        {&f.receipt, &f.Label10},
      {&f.branch, &f.Label13},       {&f.init, &f.Label33},         {&f.count, &f.Label33},
      {&f.employee, &f.Label12}};
  for (const auto& [field, label] : pairs) field->Visible = label->Visible;
}

// The Order is cleared before the boxes, and the totals are recomputed only once both are empty,
// so that no figure of the previous order enters them.
void clearOrderScreen(TSalesScreen& f) {
  clearForNewOrder(f.order());
  f.grid.setRowCount(2);
  for (int c = 0; c < 16; ++c) f.grid.Cells[c][1] = "";
  f.id.setText("");
  for (ui::TEdit* e : {&f.other, &f.payable, &f.ar, &f.couponUse, &f.couponDiscount, &f.ex2, &f.ex3, &f.markDiscount,
                       &f.couponLeft, &f.couponBuy, &f.couponValue, &f.discountRate, &f.pay, &f.change, &f.totalFee,
                       &f.receive, &f.balance, &f.markLeft, &f.markUse})
    e->setText("0");
  for (ui::TEdit* e : {&f.name, &f.customer, &f.tel, &f.customerId, &f.remark, &f.customerRemark, &f.uid})
    e->setText("");
  f.recomputeTotals();
  // The three tender boxes start on different methods where the list is long enough: with three
  // entries they take 0, 1 and 2; with two, 0, 1 and 0; an empty list gives -1, no selection.
  f.payment.setItemIndex(f.payment.Items.empty() ? -1 : 0);
  f.payment2.setItemIndex(f.payment2.Items.empty() ? -1 : (f.payment2.Items.size() > 1 ? 1 : 0));
  f.payment3.setItemIndex(f.payment3.Items.empty() ? -1 : (f.payment3.Items.size() >= 3 ? 2 : 0));
  f.discount.setRowCount(1);
  for (int c = 0; c < f.discount.ColCount(); ++c) f.discount.Cells[c][0] = "";
  f.toButton.Caption = f.getString("SHOWTO", "顯示暫存單");
  f.discount.Visible = f.clearButton.Visible = f.Label11.Visible = true;
  f.exPanel.Visible = false;
  f.remark.Font.Color = ui::clBlack;
  f.remark.Color = ui::clWhite;
}

// The reply is a run of names ended by an empty string. A missing link or failed exchange gives an
// empty list, while a reply cut midway gives the names read up to then, so a caller cannot tell a
// short list from a broken one.
std::vector<std::string> boardCategoryNames(WWWconnection* link, bool setMeals) {
  std::vector<std::string> names;
  if (link == nullptr) return names;
  putString(*link, setMeals ? "PackageCategoryShow" : "ProductCategoryShow");
  if (!exchange(*link, LISTRECORD)) return names;
  try {
    for (std::string n = ::getString(*link); !n.empty(); n = ::getString(*link)) names.push_back(std::move(n));
  } catch (const LinkError&) {
  }
  return names;
}

// The box keeps its text when the database is closed or holds no BusinessTime row. The same d must
// serve both the conversion from the stored amount and the formatting.
void showLastAmount(ui::TEdit& box, int d) {
  if (!localDatabase().isOpen()) return;
  dbCursor<BusinessTime> business;
  if (business.selectAll() > 0)
    box.setText(formatMoney(Money::fromWire(business.current()->lastAmount, d), false, d));
}


}  // namespace orders
