/*
 * Fills, checks and saves one set meal with its lines, and keeps the categories it can belong to.
 * A record read from the connection reaches the edits through recordToForm; the way back is
 * formToRecord inside putRecord, which callers run after the dialog closed with mrOk. Saving
 * therefore does its checking first: it cuts the lines, converts the numbers and computes the
 * totals before it lets the dialog close. The category drop-down and categoryOids are parallel
 * lists, so entries are added and removed in both at the same index.
 */
#include "client/catalogue/package_form.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "client/catalogue/product_list_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/advanced_category.h"
#include "schema/employee.h"
#include "schema/set_meal.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

const char* const weekdays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};

// Today with the time of day a "HH:MM" text gives; the current time when
// the text is not of that form.
dbDateTime timeOfDay(const std::string& text) {
  dbDateTime t = dbDateTime::current();
  t.setTimeOfDay(trimmedText(text).c_str());
  return t;
}

}  // namespace

// ---- the set-meal category dialog ---------------------------------------------------------

TPackageCategoryForm::TPackageCategoryForm(TComponent* owner) : TRecordFormBase(owner) {
  Name = "PackageCategoryForm";
  Caption = "套餐類別資料";
  helpPage = "/help/setting.htm";
  setClientSize(460, 420);
  field(nameLabel, "套餐類別名稱:", name_, 16);
  field(startTimeLabel, "開始時間:", startTime, 50, 100);
  field(endTimeLabel, "結束時間:", endTime, 84, 100);
  field(idLabel, "套餐類別編號:", id, 118, 100);
  field(weekLabel, "星期:", week, 152, 160);
  week.Height = 170;
  startTime.setText("00:00");
  endTime.setText("23:59");
  id.setText("0");
  // Weekday d is both the index in the list and the bit number in the record, so the order of the
  // weekday names must stay Sunday first.
  for (int d = 0; d < 7; ++d) {
    week.Items.push_back(weekdays[d]);
    week.setChecked(d, true);
  }
  require(name_, "請輸入名稱");
  wholeNumber(id, INT32_MIN, INT32_MAX);
}

void TPackageCategoryForm::formToRecord(PackageCategory& r) {
  startFill();
  r.name = keep(trimmedText(name_.Text()));
  r.startTime = timeOfDay(startTime.Text());
  r.endTime = timeOfDay(endTime.Text());
  r.id = static_cast<std::int32_t>(numberIn(id));
  // One bit for each ticked day: Monday and Wednesday give 2 | 8 = 10. All seven give 127, which
  // still fits the signed 8-bit value.
  int bits = 0;
  for (int d = 0; d < 7; ++d) {
    if (week.Checked(d)) bits |= 1 << d;
  }
  r.week = static_cast<std::int8_t>(bits);
}

void TPackageCategoryForm::recordToForm(const PackageCategory& r) {
  name_.setText(r.name);
  startTime.setText(formatTimeHm(r.startTime));
  endTime.setText(formatTimeHm(r.endTime));
  id.setText(std::to_string(r.id));
  for (int d = 0; d < 7; ++d) week.setChecked(d, (r.week & (1 << d)) != 0);
}

void TPackageCategoryForm::putRecord(WWWconnection& con) {
  PackageCategory r;
  formToRecord(r);
  writeRecord(r, con);
}

void TPackageCategoryForm::getRecord(WWWconnection& con) {
  PackageCategory r;
  readRecord(r, con);
  recordToForm(r);
}

// ---- the set-meal dialog ----------------------------------------------------------------

TPackageForm::TPackageForm(TComponent* owner, TProductListForm* list) : TItemGridForm(owner, list) {
  using Self = TPackageForm;
  Name = "PackageForm";
  Caption = "套餐單";
  helpPage = "/client_help/setting.htm";
  setClientSize(900, 620);
  kit::label(nameLabel, "套餐名稱:", 16, 16);
  kit::label(idLabel, "套餐編號:", 380, 16);
  kit::place(id, 460, 12, 100, 28);
  id.setText("0");
  kit::label(categoryLabel, "套餐類別:", 16, 52);
  kit::place(category, 96, 48, 200, 28).Style = TComboBoxStyle::csDropDownList;
  kit::place(addCat, 300, 48, 36, 28).Caption = "加";
  kit::place(editCat, 340, 48, 36, 28).Caption = "改";
  kit::place(deleteCat, 380, 48, 36, 28).Caption = "刪";
  kit::label(employeeLabel, "負責員工:", 580, 16);
  kit::place(employee, 660, 12, 200, 28);
  kit::place(grid, 16, 88, 868, 400);
  // Other methods address these columns by number: putRecord reads 0, 3, 4 and 7, productTaken
  // writes 6 and 7, and loadItems fills 0 to 7 in this order. A column moved here has to move
  // there too.
  itemColumns({{"ID", 1},
               {"貨品編號", 80},
               {"貨品名稱", 280},
               {"數量", 50},
               {"單價", 80},
               {"金額", 80},
               {"套餐選項", 80},
               {"樓面隱藏", 80}});
  greyColumns = {2, 5, 6, 7};
  leftColumns = {0, 1, 2, 6};
  priceEnterColumn = 4;
  takenMovesDown = true;
  kit::label(stockLeft, "貨品庫存量: ", 16, 496);
  kit::label(totalQuantity, "總數: 0", 560, 496);
  kit::label(totalAmount, "總額: 0", 700, 496);
  kit::Row(buttonPanel, 360, 8, 44).add(addItemButton, 150).add(upOption, 70).add(nextOption, 70).add(helpButton, 90);
  insertItemAction.setCaption("選擇貨品 Ctrl+A");
  addItemButton.Caption = "選擇貨品 Ctrl+A";
  upOption.Caption = "移上";
  nextOption.Caption = "移下";
  helpButton.setAction(&helpAction);
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&Self::saveActionExecute, this));
  grid.OnMouseDown = std::bind_front(&Self::gridMouseDown, this);
  upOption.OnClick = std::bind_front(&Self::upOptionClick, this);
  nextOption.OnClick = std::bind_front(&Self::nextOptionClick, this);
  addCat.OnClick = std::bind_front(&Self::addCatClick, this);
  editCat.OnClick = std::bind_front(&Self::editCatClick, this);
  deleteCat.OnClick = std::bind_front(&Self::deleteCatClick, this);
  OnShow = std::bind_front(&Self::FormShow, this);
}

void TPackageForm::loadCategories() {
  category.Items.clear();
  categoryOids.clear();
  categoriesLoaded = true;
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "PackageCategory");
  if (!orders::exchange(con, LISTRECORD)) return;
  try {
    const std::int32_t n = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t oid = getValue<std::int32_t>(con);
      // The id joins its list only after the name was read, so a reply that breaks off inside an
      // entry leaves neither half of it. The resize below holds both lists to the same length.
      category.Items.push_back(::getString(con));
      categoryOids.push_back(oid);
    }
  } catch (const LinkError&) {
    category.Items.resize(categoryOids.size());
  }
}

void TPackageForm::FormShow(TObject*) {
  // preselectOid has to be set before the dialog is shown, because it is looked up here, once the
  // categories are there. With categoryOids 7 and 9, a preselectOid of 9 selects index 1, an
  // unknown one index 0, and an empty list gives -1.
  if (category.Items.empty()) loadCategories();
  const auto at = std::ranges::find(categoryOids, preselectOid);
  category.setItemIndex(at != categoryOids.end() ? static_cast<int>(at - categoryOids.begin())
                                                 : (category.Items.empty() ? -1 : 0));
  grid.setRow(1);
  grid.setCol(1);
  currentRow = 1;
}

// ---- the record -------------------------------------------------------------------------

void TPackageForm::formToRecord(Package& r) {
  startFill();
  r.name = keep(name_.Text());
  const int at = category.ItemIndex();
  r.category = dbReference<PackageCategory>(
      at >= 0 && at < static_cast<int>(categoryOids.size()) ? static_cast<oid_t>(categoryOids[at]) : 0);
  r.version = version;
  // saveActionExecute has already tried this conversion, so a bad number is reported in the dialog
  // and does not interrupt putRecord while it fills the connection.
  r.id = parseIntText(trimmedText(id.Text()));
}

void TPackageForm::recordToForm(const Package& r) {
  // Only the id of the category is kept here, since the drop-down may not be filled yet; FormShow
  // turns it into a selection.
  preselectOid = static_cast<std::int32_t>(r.category.getOid());
  name_.setText(r.name);
  id.setText(std::to_string(r.id));
  version = r.version;
  showEmployee(static_cast<std::int32_t>(r.employee.getOid()));
}

void TPackageForm::loadItems(std::int32_t packageOid) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "PackageItem");
  putValue(con, packageOid);
  std::vector<std::vector<std::string>> rows;
  if (orders::exchange(con, LISTRECORD)) {
    try {
      // The reply carries no count: an empty id text ends the lines. The rows are gathered first
      // and reach the grid only after the exchange is over.
      for (std::string oid = ::getString(con); !oid.empty(); oid = ::getString(con)) {
        std::vector<std::string> cells{oid};
        // Eight texts follow the id, which makes nine cells; without the last, eight remain for
        // columns 0 to 7.
        for (int c = 1; c < 9; ++c) cells.emplace_back(::getString(con));
        cells.pop_back();  // the product's sticker flag is not shown
        rows.push_back(std::move(cells));
      }
    } catch (const LinkError&) {
      // A reply cut short shows the lines read so far.
    }
  }
  // A set meal without lines, or a failed request, leaves the grid and the totals as they were.
  if (rows.empty()) return;
  grid.setRowCount(1 + static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) grid.Cells[static_cast<int>(c)][static_cast<int>(r) + 1] = rows[r][c];
  }
  grid.setFixedRows(1);
  computeTotals();
}

// The stored sums and the captions change only when every line converts; after a failure they
// still show the last good result. The list form copies these sums into its own row after a save,
// so they have to match the lines being sent.
bool TPackageForm::computeTotals() {
  long quantity = 0;
  double amount = 0;
  if (!recalcLines(quantity, amount)) return false;
  quantitySum = quantity;
  amountSum = amount;
  totalQuantity.Caption = "總數: " + formatAmount(static_cast<double>(quantity), true);
  totalAmount.Caption = "總額: " + formatAmount(amount, true);
  return true;
}

// Writes the set meal, then the number of lines, then that many lines from row 1 on. The count
// goes ahead because nothing else marks the end of the lines. The employee is set here, as
// formToRecord leaves that field alone.
void TPackageForm::putRecord(WWWconnection& con) {
  Package r;
  formToRecord(r);
  r.employee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
  writeRecord(r, con);
  const int n = lineCount();
  putValue<std::int32_t>(con, n);
  for (int row = 1; row <= n; ++row) {
    PackageItem item;
    item.product = dbReference<Product>(static_cast<oid_t>(std::atoi(grid.cell(0, row).c_str())));
    item.price = static_cast<float>(parseAmount(trimmedText(grid.cell(4, row))));
    item.quantity = static_cast<std::int32_t>(parseAmount(trimmedText(grid.cell(3, row))));
    // Only the exact text "是" hides the line; an empty cell counts as shown.
    item.hide = grid.cell(7, row) == "是";
    writeRecord(item, con);
  }
}

void TPackageForm::getRecord(WWWconnection& con) {
  Package r;
  readRecord(r, con);
  recordToForm(r);
}

// ---- handlers ---------------------------------------------------------------------------

void TPackageForm::saveActionExecute(TObject*) {
  if (grid.RowCount() <= 1) {
    showMessageBox("請先輸入貨品.", this);
    return;
  }
  if (category.ItemIndex() < 0) {
    showMessageBox("請選擇類別.", this);
    return;
  }
  if (trimmedText(name_.Text()).empty()) {
    showMessageBox("請先輸入名稱.", this);
    name_.SetFocus();
    return;
  }
  // The cut can take away every line, for instance when row 1 has no product, so the row count is
  // tested again after it.
  cutAtFirstEmptyRow();
  if (grid.RowCount() <= 1) {
    showMessageBox("請先輸入貨品.", this);
    return;
  }
  // The cell editor is closed before computeTotals reads the cells.
  grid.EditorMode = false;
  // Every number converts before anything is sent.
  try {
    // The result is dropped: the call is made only for the error it raises on a bad number.
    parseIntText(trimmedText(id.Text()));
  } catch (const EConvertError& e) {
    showMessageBox(e.what(), this);
    id.SetFocus();
    return;
  }
  if (computeTotals()) ModalResult = mrOk;
}

void TPackageForm::productTaken(int row, const TProductListForm& list, int listRow) {
  grid.Cells[6][row] = list.grid.cell(15, listRow);
  grid.Cells[7][row] = "否";
  // The first line's product lends its name to a set meal that has none yet; a name already typed
  // is kept.
  if (row == 1 && name_.Text().empty()) name_.setText(list.grid.cell(3, listRow));
}

void TPackageForm::gridMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
  TItemGridForm::gridMouseDown(sender, button, shift, x, y);
  int col = -1, row = -1;
  grid.MouseToCell(x, y, col, row);
  // A click toggles the hidden mark only on a line with a product and only in edit mode. Whatever
  // is not "是" turns into "是", an empty cell included.
  if (col != 7 || row < 1 || !editMode() || grid.cell(0, row).empty()) return;
  grid.Cells[7][row] = grid.cell(7, row) == "是" ? "否" : "是";
}

void TPackageForm::swapRows(int a, int b) {
  for (int c = 0; c < grid.ColCount(); ++c) std::swap(grid.Cells[c][a], grid.Cells[c][b]);
  // b is where the moved line ends up, so the current row follows it and repeated clicks carry the
  // same line further. Callers must pass the line's old row first.
  currentRow = b;
  grid.setRow(b);
  grid.Invalidate();
}

void TPackageForm::upOptionClick(TObject*) {
  // Row 1 cannot move up, as row 0 holds the captions.
  if (!editMode() || currentRow < 2 || currentRow >= grid.RowCount()) return;
  swapRows(currentRow, currentRow - 1);
}

void TPackageForm::nextOptionClick(TObject*) {
  // A line moved below a row without a product would be cut off at the
  // save: it moves only past another line.
  if (!editMode() || currentRow < 1 || currentRow + 1 >= grid.RowCount()) return;
  if (grid.cell(0, currentRow).empty() || grid.cell(0, currentRow + 1).empty()) return;
  swapRows(currentRow, currentRow + 1);
}

// ---- set-meal categories ----------------------------------------------------------------

std::int32_t TPackageForm::categoryRequest(std::int32_t command, std::int32_t oid, TPackageCategoryForm* body) {
  if (connection == nullptr) return STATUS_REFUSED;
  WWWconnection& con = *connection;
  putString(con, "PackageCategory");
  if (command != INSERT) putValue(con, oid);
  if (body != nullptr) body->putRecord(con);
  return requestStatus(con, command);
}

void TPackageForm::addCatClick(TObject*) {
  TPackageCategoryForm dialog(this);
  if (dialog.ShowModal() != mrOk) return;
  // An accepted insert answers with the new category's id, and anything below STATUS_DONE is a
  // refusal. The id is stored as it came, so the drop-down needs no reload.
  const std::int32_t oid = categoryRequest(INSERT, 0, &dialog);
  if (oid < STATUS_DONE) {
    showMessageBox("無法加入", this);
    return;
  }
  category.Items.push_back(trimmedText(dialog.name_.Text()));
  categoryOids.push_back(oid);
  category.setItemIndex(static_cast<int>(category.Items.size()) - 1);
  category.SetFocus();
}

void TPackageForm::editCatClick(TObject*) {
  const int at = category.ItemIndex();
  if (at < 0 || at >= static_cast<int>(categoryOids.size())) {
    showMessageBox("請先選擇要更改的類別.", this);
    return;
  }
  const std::int32_t oid = categoryOids[at];
  TPackageCategoryForm dialog(this);
  // The select leaves the record in the connection, and getRecord has to read it before another
  // request uses the same connection. The dialog is thus filled with the server's values, not with
  // the name in the drop-down.
  if (categoryRequest(SELECT, oid, nullptr) != STATUS_DONE) return;
  try {
    dialog.getRecord(*connection);
  } catch (const LinkError&) {
    return;
  }
  if (dialog.ShowModal() != mrOk) return;
  if (categoryRequest(UPDATE, oid, &dialog) != STATUS_DONE) {
    showMessageBox("不能更改.", this);
    return;
  }
  category.Items[static_cast<std::size_t>(at)] = trimmedText(dialog.name_.Text());
  category.setItemIndex(at);
}

void TPackageForm::deleteCatClick(TObject*) {
  const int at = category.ItemIndex();
  if (at < 0 || at >= static_cast<int>(categoryOids.size())) {
    showMessageBox("請先選擇要刪除的類別.", this);
    return;
  }
  if (!askYesNo("刪除這個類別?", this)) return;
  // The lists change only after the server agreed, so a refused removal leaves the selection as it
  // was.
  if (categoryRequest(REMOVE, categoryOids[at], nullptr) != STATUS_DONE) {
    showMessageBox("不能刪除.", this);
    return;
  }
  const std::string gone = category.Items[static_cast<std::size_t>(at)];
  showMessageBox("報表類別'" + gone + "'己被刪除.", this);
  // Both lists lose the same index: with ids 7, 9 and 12, removing index 1 leaves 7 and 12.
  // Erasing from one alone would pair the later names with the wrong ids.
  category.Items.erase(category.Items.begin() + at);
  categoryOids.erase(categoryOids.begin() + at);
  category.setItemIndex(category.Items.empty() ? -1 : 0);
}
