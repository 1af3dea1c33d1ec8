/*
 * Lists the surname table for upkeep or picking, and gives other name-and-code lists their shared
 * base. A record form carries a table name into writeNameRecord and readNameRecord, where byTable
 * picks the matching schema type. The surname list has two faces, chosen by pickerMode(): one row
 * per record, or names side by side that build up a text. The connection, the rights and the
 * hidden action panel must be set before ShowModal, since the rows are loaded when the form is
 * shown.
 */
#include "client/records/surname_list_form.h"

#include <functional>

#include "common/grid_import.h"
#include "common/jov_excel.h"
#include "client/forms/list_form.h"
#include "client/forms/back_office_forms.h"
#include "common/dialogs.h"
#include "schema/address_book.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* helpPageOf = "/client_help/other.htm";
// The ColWidth type of the surname list.
constexpr std::int8_t surnameWidths = 12;

// R is the schema type chosen by byTable. The requires test is settled at compile time, so court
// is set just for types that have such a member.
template <class R>
void writeAs(WWWconnection& con, const NameRecord& n) {
  R r;
  r.name = n.name.c_str();
  r.id = n.id.c_str();
  r.version = n.version;
  if constexpr (requires { r.court; }) r.court = dbReference<AddressCourt>(static_cast<oid_t>(n.court));
  writeRecord(r, con);
}

template <class R>
NameRecord readAs(WWWconnection& con) {
  R r;
  readRecord(r, con);
  NameRecord n{r.name, r.id, r.version, 0};
  if constexpr (requires { r.court; }) n.court = static_cast<std::int32_t>(r.court.getOid());
  return n;
}

// Turns a table name into a type. The null pointer is only a tag from which the generic lambda
// deduces R, so it must not be dereferenced. The comma runs f first and then yields true; an
// unknown name returns false without calling f. A new table needs its line here to be read or
// written.
template <class F>
bool byTable(const std::string& table, F&& f) {
  if (table == "Surname") return f(static_cast<Surname*>(nullptr)), true;
  if (table == "AddressCourt") return f(static_cast<AddressCourt*>(nullptr)), true;
  if (table == "AddressBuilding") return f(static_cast<AddressBuilding*>(nullptr)), true;
  if (table == "AddressBlock") return f(static_cast<AddressBlock*>(nullptr)), true;
  if (table == "AddressFloor") return f(static_cast<AddressFloor*>(nullptr)), true;
  if (table == "AddressRoom") return f(static_cast<AddressRoom*>(nullptr)), true;
  return false;
}

}  // namespace

bool writeNameRecord(WWWconnection& con, const std::string& table, const NameRecord& r) {
  return byTable(table, [&]<class R>(R*) { writeAs<R>(con, r); });
}

// For an unknown table nothing is read from the connection and the record comes back empty, with
// version and court 0.
NameRecord readNameRecord(WWWconnection& con, const std::string& table) {
  NameRecord n;
  byTable(table, [&]<class R>(R*) { n = readAs<R>(con); });
  return n;
}

// ---- the name-and-code form ----

TSurnameForm::TSurnameForm(TComponent* owner) : TRecordFormBase(owner) {
  Name = "SurnameForm";
  Caption = "輸入表格";
  setClientSize(420, 200);
  field(nameLabel, "名稱:", name_, 24, 200);
  field(idLabel, "代嗎:", id, 64, 140);
  id.CharCase = TEditCharCase::ecUpperCase;
  kit::bindAction(saveAction, "儲存 F4", "F4", {});
  require(name_, "請輸名稱.");
  helpPage = helpPageOf;
  ActiveControl = &name_;
  // Enter moves on: the name to the code, the code to the buttons.
  name_.OnKeyPress = [this](TObject*, char& key) {
    if (key != '\r') return;
    // A key of 0 swallows the Enter, so the edit box does not handle it as well.
    key = 0;
    id.SetFocus();
  };
  id.OnKeyPress = [this](TObject*, char& key) {
    if (key != '\r') return;
    key = 0;
    // afterCode is looked up at the key press, so it may be redirected after construction.
    afterCode->SetFocus();
  };
}

NameRecord TSurnameForm::formToRecord() const { return {name_.Text(), id.Text(), version, 0}; }

void TSurnameForm::recordToForm(const NameRecord& r) {
  name_.setText(r.name);
  id.setText(r.id);
  version = r.version;
}

void TSurnameForm::putRecord(WWWconnection& con) { writeNameRecord(con, table, formToRecord()); }

void TSurnameForm::getRecord(WWWconnection& con) { recordToForm(readNameRecord(con, table)); }

// ---- what the name lists share ----

TNameListForm::TNameListForm(TComponent* owner) : TCodeTableListForm(owner) {
  WindowState = TWindowState::wsMaximized;
  Position = TPosition::poScreenCenter;
  messages = {"無法加入.", "這記錄已有其他使用者更改了, 不能更改.", "刪除'", "'嗎?", "無法刪除", ""};
  deleteCell = 1;
  refusedCell = -1;
  // A record that cannot be fetched is left alone; a refused change ends.
  fetchRefused.clear();
  retryRefusedUpdate = false;
  helpPage = helpPageOf;
  using Self = TNameListForm;
  kit::bindAction(printAction, "列印 F11", "F11", std::bind_front(&Self::printActionExecute, this));
  printAction.setHint("列印資料");
  printButton.setAction(&printAction);
  helpButton.setAction(&helpAction);
  kit::Row(actionPanel, 8 + 4 * 106, 8, 40).add(printButton, 100).add(helpButton, 100).add(importButton, 80);
  importButton.Caption = "匯入";
  importButton.OnClick = std::bind_front(&Self::importButtonClick, this);
  kit::dock(namePanel, TAlign::alTop, 48);
  namePanel.Visible = false;
  clearButton.Caption = "清除";
  clearButton.Hint = "更改資料";
  doneButton.Caption = "完成";
  clearButton.OnClick = std::bind_front(&Self::clearButtonClick, this);
  doneButton.OnClick = std::bind_front(&Self::doneButtonClick, this);
  // The widths are stored by "關閉 Esc" alone, not by the window's close box.
  OnClose = {};
  closeAction.OnExecute = [this](TObject*) {
    saveColumnWidths();
    ModalResult = mrCancel;
  };
}

void TNameListForm::drawCell(TStringGrid& g, int col, int row, const TRect& rect) {
  TColor fill = g.Color;
  if (!pickerMode()) {
    const TGridRect s = g.Selection();
    if (row < g.FixedRows()) fill = g.FixedColor;
    else if (row >= s.Top && row <= s.Bottom) fill = clHighlight;
  }
  drawChooserCell(g, fill, col, row, rect, -1);
}

void TNameListForm::changeOnDoubleClick(TStringGrid& g) {
  // In the picker, and without the right to change, a double click does nothing.
  if (pickerMode() || !updateAction.Enabled() || g.Row() < g.FixedRows()) return;
  updateActionExecute(this);
}

void TNameListForm::printActionExecute(TObject*) {
  if (pickerMode()) return;
  printGridPreview(this, *actionGrid, "", Caption, "", -1, 130);
}

void TNameListForm::clearButtonClick(TObject*) { clearBoxes(); }

void TNameListForm::doneButtonClick(TObject*) { ModalResult = mrOk; }

// An imported row goes out as a new record, with version 0 and no estate. A list whose rows need
// more overrides this.
void TNameListForm::putImported(WWWconnection& con, const std::string& code, const std::string& name) {
  writeNameRecord(con, table, {name, code, 0, 0});
}

void TNameListForm::importButtonClick(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const std::string path = askWorkbookToImport(OpenDialog1);
  if (path.empty()) return;
  int count = 0;
  Screen().setCursor(TCursor::crHourGlass);
  try {
    TJovExcel sheet(path);  // a file that cannot be read is said, with its name
    sheet.setVisible(false);
    for (int row = 2;; ++row) {
      const std::string code = sheet.getCellText(1, row);
      if (code.empty()) break;
      putString(*connection, table.c_str());
      putImported(*connection, code, sheet.getCellText(2, row));
      ++count;
      if (exchange(INSERT) < STATUS_DONE) showMessageBox(messages.insertRefused, this);
    }
  } catch (const std::runtime_error& e) {
    // The cursor is put back here too, because this return skips the reset at the end.
    Screen().setCursor(TCursor::crDefault);
    showMessageBox(e.what(), this);
    return;
  }
  reload();
  Screen().setCursor(TCursor::crDefault);
  showMessageBox(std::to_string(count) + "資料已成功由" + path + "輸入.", this);
}

// ---- the surname list ----

TSurnameListForm::TSurnameListForm(TComponent* owner) : TNameListForm(owner) {
  Name = "SurnameListForm";
  Caption = "姓氏列表";
  table = "Surname";
  columns({{"ID", 1}, {"姓氏代碼", 100}, {"姓氏名稱", 200}});
  // Cells are picked one at a time (the picker's names lie side by side).
  grid.Options &= ~goRowSelect;
  widthType = surnameWidths;
  seedWidths = true;
  restoreColumnWidths();
  kit::label(chineseLabel, namePanel, "名稱:", 8, 14);
  kit::place(chinese, namePanel, 60, 8, 300, 30);
  chinese.CharCase = TEditCharCase::ecUpperCase;
  kit::place(clearButton, namePanel, 372, 6, 80, 34);
  kit::place(doneButton, namePanel, 458, 6, 80, 34);
  using Self = TSurnameListForm;
  grid.OnSelectCell = std::bind_front(&Self::gridSelectCell, this);
  grid.OnDrawCell = [this](TObject*, int col, int row, TRect rect, TGridDrawState) { drawCell(grid, col, row, rect); };
  grid.OnDblClick = [this](TObject*) { changeOnDoubleClick(grid); };
  OnShow = std::bind_front(&Self::FormShow, this);
  OnResize = std::bind_front(&Self::FormResize, this);
}

// The same form serves adding and changing, hence the unnamed argument. It must be given the
// list's table, since putRecord and getRecord find the wire type by that name.
std::unique_ptr<TRecordFormBase> TSurnameListForm::makeRecordForm(bool) {
  auto form = std::make_unique<TSurnameForm>(this);
  form->table = table;
  return form;
}

void TSurnameListForm::loadList() {
  if (connection == nullptr) return;
  const auto read = readList();
  if (!read) return;
  const auto& rows = *read;
  // While the grid is rebuilt, gridSelectCell ignores selections, so filling or moving cells
  // cannot append a name to the text.
  loading_ = true;
  const int n = static_cast<int>(rows.size());
  if (!pickerMode()) {
    pickerLayout_ = false;
    grid.setRowCount(1 + n);
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < 3; ++c) grid.Cells[c][r + 1] = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    }
    if (n > 0) {
      grid.setFixedRows(1);
      grid.setRow(1);
    }
  } else {
    // Ten names to a row; the row after the last full one stays (partly) empty.
    pickerLayout_ = true;
    grid.setFixedRows(0);
    grid.setFixedCols(0);
    grid.setColCount(10);
    // 25 names give 25 / 10 + 1 = 3 rows; 30 give 4, the last one empty. No names still give 1
    // row, so sizePickerCells does not divide by zero.
    grid.setRowCount(n / 10 + 1);
    grid.ClearCells();
    for (int c = 0; c < 10; ++c) grid.ColWidths[c] = 100;
    // Fills across, then down: i = 23 lands in column 3 of row 2. Field 2 of a record's row is the
    // name.
    for (int i = 0; i < n; ++i) grid.Cells[i % 10][i / 10] = rows[static_cast<std::size_t>(i)][2];
  }
  loading_ = false;
}

void TSurnameListForm::sizePickerCells() {
  const int rows = grid.RowCount();
  // Fifty pixels are held back before the width is split in ten: a grid 1050 wide gets columns of
  // 100. With 3 rows and a height of 615, the rows become (615 - 15) / 3 = 200 high.
  for (int c = 0; c < grid.ColCount(); ++c) grid.ColWidths[c] = (grid.Width - 50) / 10;
  // A short list fills the grid; a long one scrolls in rows of 40.
  grid.setDefaultRowHeight(rows >= 20 ? 40 : (grid.Height - 15) / rows);
}

// The order matters: the name panel takes its space, realign settles the grid's size, the rows are
// loaded, and only then can the cells be sized from both the grid and its row count.
void TSurnameListForm::FormShow(TObject*) {
  namePanel.Visible = pickerMode();
  realign();
  loadList();
  if (pickerLayout_) sizePickerCells();
}

void TSurnameListForm::FormResize(TObject*) {
  if (pickerLayout_ && Showing()) sizePickerCells();
}

std::string TSurnameListForm::composed(const std::string& text, const std::string& pick) {
  const std::string t = trimmedText(text);
  // Steps two bytes at a time and tests just the first of each pair, as the second may be below
  // 0x80. Two double-byte characters followed by "AB" take keep from 0 to 2 to 4, where the A
  // stops it; "AB" is dropped and the pick follows the two characters. A lone high byte at the end
  // is dropped too.
  std::size_t keep = 0;
  while (keep + 1 < t.size() && static_cast<unsigned char>(t[keep]) >= 0x80) keep += 2;
  return t.substr(0, keep) + pick;
}

void TSurnameListForm::gridSelectCell(TObject*, int col, int row, bool&) {
  if (!pickerLayout_ || loading_) return;
  const std::string& pick = grid.cell(col, row);
  if (pick.empty()) return;
  chinese.setText(composed(chinese.Text(), pick));
  chinese.setSelStart(static_cast<int>(chinese.Text().size()));
}

void registerSurnameForms() {
  registerBackOfficeForm(BackOfficeForm::surnames, [](BackOfficeOpening& o) {
    TSurnameListForm list(o.owner);
    list.insertAction.setEnabled(o.canInsert);
    // changeOnDoubleClick reads updateAction, so this right also governs double clicks in the
    // grid.
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    list.connection = o.connection;
    return static_cast<int>(list.ShowModal());
  });
}

bool pickSurname(TComponent* owner, WWWconnection* connection, TEdit& box) {
  TSurnameListForm surnames(owner);
  surnames.connection = connection;
  // Hiding the action panel is what puts the list in picker mode, so it has to happen before
  // FormShow runs.
  surnames.actionPanel.Visible = false;
  surnames.chinese.setText(box.Text());
  if (surnames.ShowModal() != mrOk) return false;
  box.setText(surnames.chinese.Text());
  return true;
}
