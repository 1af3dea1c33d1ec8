/*
 * Fills, reads back and lays out the controls of an order screen, which callers hand in so that
 * different screens can share the routines. Code lists and employees come from the server: texts
 * are put on the link, a request is exchanged, and the reply is read field by field in the order
 * it was sent. showFigures and showLines write the order into boxes and grid, and takeAmounts
 * brings the editable figures back. Column widths and panel heights live in the local database,
 * where applying and storing must be given the same panelColumn.
 */
#include "client/orders/face_common.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "client/dialogs/number_pads.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/void_delete.h"
#include "client/dialogs/receipt_fr_form.h"
#include "client/forms/till_forms.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "common/lang_form.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/system_option.h"
#include "schema/terminal_setup.h"
#include "link/records/setup_orders.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

namespace orders {

namespace {

// ColWidth rows of the order screens' line grid; cols 255 and 254 (-1 and
// -2 as a signed byte) keep the category board's and the panel's heights.
constexpr std::int8_t lineGridLayout = 13;
constexpr std::int8_t categoryHeightCol = -1;
constexpr std::int8_t panelHeightCol = -2;
// Height taken as the stored one when the local database has no row for a board;
// storeLineGridLayout then compares with it and may write it back.
constexpr int defaultPanelHeight = 100;

// Columns whose saved widths never apply: the hidden mark, price, barcode
// and option-id columns.
constexpr int hiddenColumns[] = {6, 7, 8, 10, 12};

// Only a TLForm can look a key up in the language texts; on another form the built-in text is
// shown as it stands.
std::string translated(ui::TForm& form, const char* key, const char* text) {
  if (auto* l = dynamic_cast<TLForm*>(&form)) return l->getString(key, text);
  return text;
}

}  // namespace

// Asks for a whole list by its name. The reply is a count, then for each row an object id, a text
// not needed here, and the name. A failed exchange gives an empty list, the same as a list without
// rows.
std::vector<ListedCode> listCodes(WWWconnection& link, const char* list) {
  std::vector<ListedCode> rows;
  putString(link, list);
  if (!exchange(link, LISTRECORD)) return rows;
  try {
    const std::int32_t n = getValue<std::int32_t>(link);
    for (std::int32_t i = 0; i < n; ++i) {
      ListedCode row;
      row.oid = getValue<std::int32_t>(link);
      // Read only to move past it: leaving it out would make this text the name and shift the
      // fields after it.
      getString(link);
      row.name = getString(link);
      rows.push_back(std::move(row));
    }
  } catch (const LinkError&) {
    // Half a list is dropped whole, so callers never offer choices from a reply that broke off.
    rows.clear();
  }
  return rows;
}

// Gives the three boxes the same entries in the same order as `ids`, so a box's item index is also
// the index of its object id. A preset of 0 means none.
void fillPaymentBoxes(WWWconnection* link, const std::array<ui::TComboBox*, 3>& boxes,
                      std::vector<std::int32_t>& ids, const std::array<std::int32_t, 3>& preset) {
  // The first box stands for all three: once it has entries nothing is loaded again, which also
  // keeps `ids` from growing twice.
  if (!boxes[0]->Items.empty() || link == nullptr) return;
  const std::vector<ListedCode> rows = listCodes(*link, "PaymentMethod");
  const int n = static_cast<int>(rows.size());
  // Without presets the boxes start on the first, second and third method, falling back to the
  // first where the list is too short: two methods give 0, 1, 0.
  int chosen[3] = {0, n > 1 ? 1 : 0, n > 2 ? 2 : 0};
  for (int i = 0; i < n; ++i) {
    for (ui::TComboBox* box : boxes) box->Items.push_back(rows[i].name);
    ids.push_back(rows[i].oid);
    for (int k = 0; k < 3; ++k)
      if (preset[k] != 0 && preset[k] == rows[i].oid) chosen[k] = i;
  }
  if (n == 0) return;
  for (int k = 0; k < 3; ++k) boxes[k]->setItemIndex(chosen[k]);
}

// Returns a row index, 0 when nothing matches. Under seatOverFirst, index 0 counts as not chosen
// yet, so a later name that begins the seat can replace even a preset found in row 0; a preset
// found further down still wins. Otherwise the preset comes first, then the first seat match.
int chooseSoCategory(const std::vector<ListedCode>& rows, std::int32_t preset, const std::string& seat,
                     SeatCategoryRule rule) {
  auto beginsSeat = [&](const std::string& name) {
    // A prefix test: "A" begins seat "A12". An empty name would begin every seat, so it is ruled
    // out first.
    return !name.empty() && seat.compare(0, name.size(), name) == 0;
  };
  const int n = static_cast<int>(rows.size());
  if (rule == SeatCategoryRule::seatOverFirst) {
    int chosen = 0;
    for (int i = 0; i < n; ++i) {
      if (preset != 0 && rows[i].oid == preset) chosen = i;
      // With rows "A" and "A1" and seat "A12", row 0 matches but leaves `chosen` at 0, so row 1 is
      // taken; the other rule would stay with row 0.
      if (chosen == 0 && beginsSeat(rows[i].name)) chosen = i;
    }
    return chosen;
  }
  int byPreset = -1, bySeat = -1;
  for (int i = 0; i < n; ++i) {
    if (preset != 0 && rows[i].oid == preset) byPreset = i;
    if (bySeat < 0 && beginsSeat(rows[i].name)) bySeat = i;
  }
  return byPreset >= 0 ? byPreset : bySeat >= 0 ? bySeat : 0;
}

// Combo box, button row and `ids` are filled from the same rows, so one index selects the same
// category in all three. An empty list returns before an item is chosen, and a later call asks the
// server again.
void fillSoCategories(WWWconnection* link, ui::TComboBox& box, ui::TStringGrid& buttons,
                      std::vector<std::int32_t>& ids, std::int32_t preset, const std::string& seat,
                      SeatCategoryRule rule) {
  if (!box.Items.empty() || link == nullptr) return;
  const std::vector<ListedCode> rows = listCodes(*link, "SOCategory");
  const int n = static_cast<int>(rows.size());
  for (const ListedCode& row : rows) {
    box.Items.push_back(row.name);
    ids.push_back(row.oid);
  }
  if (n == 0) return;
  const int chosen = chooseSoCategory(rows, preset, seat, rule);
  box.setItemIndex(chosen);
  buttons.setColCount(n);
  for (int i = 0; i < n; ++i) {
    buttons.ColWidths[static_cast<std::size_t>(i)] = 100;
    buttons.Cells[i][0] = rows[static_cast<std::size_t>(i)].name;
  }
  buttons.setCol(chosen);
}

void applyLineGridLayout(ui::TStringGrid& grid, ui::TControl& categoryBoard, ui::TControl& panel,
                         std::int8_t panelColumn) {
  if (localDatabase().isOpen()) {
    dbCursor<ColWidth> rows;
    dbQuery q;
    q = "type=13";
    if (rows.select(q) > 0) {
      do {
        const ColWidth* r = rows.current();
        // The negative columns are heights and must be told apart before the grid branch, whose
        // range test drops columns the grid does not have.
        if (r->col == categoryHeightCol) categoryBoard.Height = r->width;
        else if (r->col == panelColumn) panel.Height = r->width;
        else if (r->col >= 0 && r->col < grid.ColCount()) grid.ColWidths[static_cast<std::size_t>(r->col)] = r->width;
      } while (rows.next());
    }
  }
  // Runs after the saved widths, and also without a local database, so that a stored width cannot
  // bring a hidden column back.
  for (int c : hiddenColumns)
    if (c < grid.ColCount()) grid.ColWidths[static_cast<std::size_t>(c)] = 0;
}

// Replaces the stored layout in one commit: the old heights are read, the old rows removed, then
// the widths and both heights inserted anew. Widths are stored without asking; only changed
// heights raise the question.
void storeLineGridLayout(ui::TForm& form, const ui::TStringGrid& grid, const ui::TControl& categoryBoard,
                         const ui::TControl& panel, bool askFirst, std::int8_t panelColumn) {
  if (!localDatabase().isOpen()) return;
  int storedCategory = defaultPanelHeight, storedPanel = defaultPanelHeight;
  dbCursor<ColWidth> rows(dbCursorForUpdate);
  dbQuery q;
  q = "type=13";
  if (rows.select(q) > 0) {
    do {
      if (rows.current()->col == categoryHeightCol) storedCategory = rows.current()->width;
      if (rows.current()->col == panelColumn) storedPanel = rows.current()->width;
    } while (rows.next());
    // The old heights must be read by now, since they are written again when the cashier declines.
    // Without the removal each save would add a second set of rows.
    rows.removeAllSelected();
  }
  auto store = [](std::int8_t col, int width) {
    ColWidth row;
    row.type = lineGridLayout;
    row.col = col;
    row.width = static_cast<std::int16_t>(width);
    insert(row);
  };
  for (int c = 0; c < grid.ColCount(); ++c) store(static_cast<std::int8_t>(c), grid.ColWidths[static_cast<std::size_t>(c)]);
  // With askFirst and a board dragged from 100 to 140, "no" writes 100 again. With unchanged
  // heights `keep` stays false, but the stored values equal the current ones.
  bool keep = !askFirst;
  if (!keep && (categoryBoard.Height != storedCategory || panel.Height != storedPanel))
    keep = ::askYesNo("介面位置改了, 是否儲存?", &form);
  store(categoryHeightCol, keep ? categoryBoard.Height : storedCategory);
  store(panelColumn, keep ? panel.Height : storedPanel);
  localDatabase().commit();
}

void applyOrderRights(const OrderRights& rights, bool storedOrder, ui::TControl& discountRate,
                      ui::TControl& removeProductButton, ui::TAction& checkout) {
  discountRate.Enabled = rights.mayDiscount();
  removeProductButton.Visible = rights.mayRemoveLines();
  // Only ever narrows: a checkout already disabled stays so, and an order not yet stored is not
  // held to the right to settle stored ones.
  if (checkout.Enabled() && storedOrder) checkout.setEnabled(rights.maySettleStored());
}

// Sets the rights to the logged-in employee's first, so they hold when no question is needed.
// Otherwise it asks until exactly one employee has the typed id, then takes that employee's name
// and rights. False when the dialog is cancelled or there is no link; the order's employee is then
// unchanged.
bool askServingEmployee(ui::TForm& owner, WWWconnection* link, bool completed, Order& order, OrderRights& rights,
                        ui::TEdit& employeeBox) {
  rights.remove = currentEmployee->deletePermission;
  rights.update = currentEmployee->updatePermission;
  if (!currentSystemOption->needInputEmployee || completed) return true;
  const std::unique_ptr<EmployeePrompt> dialog = employeePrompt(&owner, false);
  for (;;) {
    std::string typedId, noPassword;
    if (!dialog->ask(typedId, noPassword)) return false;
    if (link == nullptr) return false;
    // The typed id is a value of the condition, never a part of it.
    const std::string condition = "id=" + quotedLiteral(typedId);
    putString(*link, "Employee");
    putString(*link, condition.c_str());
    std::int32_t n = 0, oid = 0;
    std::string employeeName;
    if (exchange(*link, LISTRECORD)) {
      try {
        n = getValue<std::int32_t>(*link);
        // The row is read only for a single match; with none or several there is nobody to take,
        // and the question is asked again.
        if (n == 1) {
          oid = getValue<std::int32_t>(*link);
          ::getString(*link);  // id
          ::getString(*link);  // branch name
          employeeName = ::getString(*link);
        }
      } catch (const LinkError&) {
        n = 0;  // a reply cut short finds nobody
      }
    }
    if (n != 1) {
      showMessageBox(translated(owner, "NoEmployeeId", "找不到員工編號."), &owner);
      continue;
    }
    order.employee = oid;
    order.employeeName = employeeName;
    employeeBox.setText(employeeName);
    // Without the asked employee's record the logged-in one's rights stay.
    putString(*link, "Employee");
    putValue<std::int32_t>(*link, oid);
    try {
      if (exchange(*link, SELECT) && getValue<std::int32_t>(*link) == STATUS_DONE) {
        Employee asked;
        readRecord(asked, *link);
        rights.remove = asked.deletePermission;
        rights.update = asked.updatePermission;
      }
    } catch (const LinkError&) {
    }
    return true;
  }
}

// Empties lines, customer, amounts and remarks in place. The object id, version and seat ticket
// are not touched, so this alone does not make a stored order a new one; reopenAsNewOrder sets the
// id to 0 for that.
void clearForNewOrder(Order& o) {
  o.lines.clear();
  o.id.clear();
  o.heldOrderIds.clear();
  const Money zero;
  o.other = o.payable = o.ar = o.couponUse = o.couponDiscount = o.ex2 = o.ex3 = o.markDiscount = o.couponLeft =
      o.couponBuy = o.couponValue = o.discountRate = o.pay = o.change = o.totalFee = o.receive = o.balance =
          o.markLeft = o.markUse = zero;
  o.customer = 0;
  o.customerId.clear();
  o.customerName.clear();
  o.tel.clear();
  o.customerRemark.clear();
  o.customerPassword.clear();
  o.remark.clear();
  o.uid.clear();
  o.lastPackageNo = 0;
}

void showOnCustomerDisplay(OrderCore& core, const ReceiptScreen& screen, ui::TStringGrid& lineGrid) {
  SessionLink* session = sessionLink();
  if (session == nullptr || session->customerDisplay == nullptr || !localDatabase().isOpen()) return;
  TReceiptFRForm& display = *session->customerDisplay;
  dbCursor<ReceiptSetting> setting;
  // The setting's row is dereferenced below, so a table without rows must end here.
  if (setting.selectAll() == 0) return;
  ReceiptSwitches switches;
  switches.combinePrint = currentSystemOption->combinePrint;
  switches.resetInvoice = currentSystemOption->resetInvoice;
  switches.noPrintZero = currentSystemOption->noPrintZero;
  switches.useNewSetting = setting.current()->useNewSetting;
  const ReceiptValues v = core.receiptValues(screen, switches, ValuesFor::customerDisplay);
  for (const auto& [name, text] : v.values) {
    try {
      display.label(name).Caption = text;
    } catch (const std::out_of_range&) {
      // a value the display has no field for
    }
  }
  display.grid.setRowCount(static_cast<int>(v.lines.size()) + 1);
  // Wide names are set only for lines that have one, so those of the previous contents have to go
  // first.
  display.grid.clearWideCells();
  for (std::size_t i = 0; i < v.lines.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    for (int c = 0; c < TReceiptFRForm::kColumns; ++c) display.grid.Cells[c][row] = v.lines[i].cells[static_cast<std::size_t>(c)];
    if (!v.lines[i].wideName.empty()) display.grid.setWideCell(TReceiptFRForm::colWideName, row, v.lines[i].wideName);
  }
  const Order& o = core.order;
  const int d = core.settings().decimals;
  for (std::size_t i = 0; i < o.lines.size() && static_cast<int>(i) + 1 < lineGrid.RowCount(); ++i)
    if (o.lines[i].product != 0) lineGrid.Cells[8][static_cast<int>(i) + 1] = formatMoney(o.lines[i].listPrice, false, d);
  display.startDisplayTimer(1);
}

bool askPersonCount(ui::TForm& owner, ui::TEdit& box, Order& order, bool nightPad) {
  std::unique_ptr<TDiscountPadForm> pad;
  if (nightPad) pad = std::make_unique<TNumPadSForm>(&owner);
  else pad = std::make_unique<TNumPadPForm>(&owner);
  pad->dPanel.Visible = false;
  pad->num.setText(box.Text());
  if (pad->ShowModal() != ui::mrOk) return false;
  const std::string typed = pad->num.Text();
  // The fallback -1 lets one range test refuse both unreadable text and bad numbers: "12a", an
  // empty box and "128" are turned down, "0" and "127" pass.
  const std::int32_t n = wholeNumberOr(typed, -1);
  if (n < 0 || n > 127) {
    showMessageBox(translated(owner, "PersonCountError", "人數必須是 0 至 127 的整數."), &owner);
    return false;
  }
  // The number is written back rather than the typed text, so "007" shows as 7. Box and order
  // change only after the check.
  box.setText(std::to_string(n));
  order.personCount = n;
  return true;
}

void showOrderWeight(ui::TLabel& label, const Order& o, int d) {
  // An order without a weight leaves the label as it was, both text and visibility.
  if (!o.weight) return;
  label.Caption = "重量: " + formatNumber(*o.weight, d);
  label.Visible = true;
}

// A null box is a figure this screen does not show, and is passed over. Totals use the face's
// totalsForm, while totalFee follows lineForm.
void showFigures(const FigureBoxes& b, const Order& o, int d, const FaceRules& face) {
  const MoneyForm form = face.totalsForm;
  auto put = [d, form](ui::TEdit* box, Money v) {
    if (box != nullptr) box->setText(formatIn(v, form, d));
  };
  put(b.totalAmount, o.totalAmount);
  put(b.saleAmount, o.saleAmount);
  if (b.totalQuantity != nullptr) b.totalQuantity->setText(std::to_string(o.totalQuantity));
  put(b.orgAmount, o.orgAmount);
  if (b.average != nullptr) b.average->setText(o.average ? formatIn(*o.average, form, d) : "NA");
  if (b.totalFee != nullptr) b.totalFee->setText(formatIn(o.totalFee, face.lineForm, d));
  put(b.other, o.other);
  put(b.payable, o.payable);
  put(b.change, o.change);
  put(b.receive, o.receive);
  put(b.receive2, o.receive2);
  put(b.receive3, o.receive3);
  put(b.ex2, o.ex2);
  put(b.ex3, o.ex3);
  put(b.ar, o.ar);
  put(b.couponUse, o.couponUse);
  put(b.couponDiscount, o.couponDiscount);
  put(b.markDiscount, o.markDiscount);
  put(b.markUse, o.markUse);
  put(b.couponBuy, o.couponBuy);
  put(b.couponValue, o.couponValue);
  put(b.pay, o.pay);
  put(b.balance, o.balance);
  put(b.markLeft, o.markLeft);
  put(b.couponLeft, o.couponLeft);
  put(b.discountAmount, o.discountAmount);
}

// The way back from showFigures, for part of its boxes only: totals such as totalAmount, payable
// and change are not read from the screen.
void takeAmounts(const FigureBoxes& b, Order& o) {
  auto take = [](const ui::TEdit* box, Money& into) {
    if (box == nullptr) return;
    try {
      // Parsing throws before the assignment, so a half-typed amount cannot disturb the order's
      // figure.
      into = Money::parse(box->Text());
    } catch (const MoneyTextError&) {
      // Not an amount (yet): the figure stays as the order has it.
    }
  };
  take(b.receive, o.receive);
  take(b.receive2, o.receive2);
  take(b.receive3, o.receive3);
  take(b.ex2, o.ex2);
  take(b.ex3, o.ex3);
  take(b.ar, o.ar);
  take(b.couponUse, o.couponUse);
  take(b.couponDiscount, o.couponDiscount);
  take(b.markDiscount, o.markDiscount);
  take(b.markUse, o.markUse);
  take(b.couponBuy, o.couponBuy);
  take(b.couponValue, o.couponValue);
  take(b.pay, o.pay);
  take(b.balance, o.balance);
  take(b.markLeft, o.markLeft);
  take(b.couponLeft, o.couponLeft);
  if (b.personCount != nullptr) {
    // Unlike the amounts, an unreadable count does not keep the old value: an empty box stores -1.
    // No upper limit is checked here, as askPersonCount does.
    o.personCount = wholeNumberOr(b.personCount->Text(), -1);
  }
}

void showLines(ui::TStringGrid& grid, const Order& o, int d, MoneyForm form) {
  // One row per line; an order without lines keeps one empty row.
  grid.setRowCount(std::max<int>(static_cast<int>(o.lines.size()), 1) + 1);
  // Blanks every cell first, because a free line writes only its number and columns past the 16th
  // are never filled below.
  for (int r = 1; r < grid.RowCount(); ++r)
    for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][r] = "";
  int r = 1;
  for (const OrderLine& l : o.lines) {
    if (l.product == 0) {  // a free line waiting for its product
      grid.Cells[1][r] = std::to_string(r);
      ++r;
      continue;
    }
    const auto cells = lineCells(l, d, form);
    // lineCells gives 16 texts; a grid with fewer columns takes the first ones.
    for (int c = 0; c < 16 && c < grid.ColCount(); ++c) grid.Cells[c][r] = cells[static_cast<std::size_t>(c)];
    ++r;
  }
}

}  // namespace orders
