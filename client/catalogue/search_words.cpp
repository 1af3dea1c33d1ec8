/*
 * Keeps a table of short words and lets the user join them into one search text. A single list
 * form serves both uses, and its mode must be set before it is shown, because the show handler
 * loads and lays out the grid by it. As a list it edits words through the record form and inserts
 * rows from a workbook; as a board it adds touched words to a text box. The callbacks registered
 * at the end build the form, lend it the caller's connection and use its result once the modal
 * loop ends.
 */
#include "client/catalogue/search_words.h"

#include <exception>
#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/forms/back_office_forms.h"
#include "common/grid_import.h"
#include "common/dialogs.h"
#include "common/jov_excel.h"
#include "schema/search_word.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr int kBoardColumns = 10;

}  // namespace

// ---- record form ----

TSearchWordForm::TSearchWordForm(TComponent* owner) : TCodeRecordForm(owner, "尋找字串:", "尋找字串編號:") {
  Name = "SearchWordForm";
  Caption = "尋找字串資料";
}

void TSearchWordForm::putRecord(WWWconnection& con) {
  SearchWord r;
  fillCode(r);
  writeRecord(r, con);
}

void TSearchWordForm::getRecord(WWWconnection& con) {
  SearchWord r;
  readRecord(r, con);
  showCode(r);
}

// ---- list and composer ----

TSearchWordListForm::TSearchWordListForm(TComponent* owner) : TCodeTableListForm(owner) {
  Name = "SearchWordListForm";
  Caption = "尋找字串列表";
  table = "SearchWord";
  helpPage = "/help/setting.htm";
  // A refused delete names the word's code.
  refusedCell = 1;
  // Changes are reached by F3 or a double click.
  updateButton.Visible = false;
  using Self = TSearchWordListForm;
  // In the hidden change key's place, clear of the list's own keys.
  kit::place(importButton, actionPanel, updateButton.Left, 8, 100, 40).Caption = "匯入";
  importButton.OnClick = std::bind_front(&Self::importButtonClick, this);

  kit::dock(namePanel, TAlign::alBottom, 56);
  kit::label(nameLabel, namePanel, "名稱:", 8, 18);
  kit::Row(namePanel, 60, 8, 40).add(chinese, 200).add(XiButton1, 80).add(XiButton2, 80);
  chinese.CharCase = TEditCharCase::ecUpperCase;
  XiButton1.Caption = "清除";
  XiButton2.Caption = "完成";
  XiButton1.OnClick = std::bind_front(&Self::XiButton1Click, this);
  XiButton2.OnClick = std::bind_front(&Self::XiButton2Click, this);
  OpenDialog1.Filter = kWorkbookOpenFilter;
  SaveDialog2.Filter = "Excel File|*.xls";
  OpenDialog1.DefaultExt = ".xls";

  grid.OnSelectCell = std::bind_front(&Self::gridSelectCell, this);
  // The base restores column widths on show; the mode's layout follows.
  OnShow = [this, shown = OnShow](TObject* sender) {
    // `shown` is the handler that stood in OnShow before this assignment, captured first so that
    // it can still be called.
    if (shown) shown(sender);
    FormShow(sender);
  };
}

std::unique_ptr<TRecordFormBase> TSearchWordListForm::makeRecordForm(bool) {
  return std::make_unique<TSearchWordForm>(this);
}

// The grid is refilled for the current mode. For the board, a missing connection or a failed read
// leaves the cells as they were.
void TSearchWordListForm::loadList() {
  if (!composerMode()) {
    grid.Options |= goRowSelect;
    TCodeTableListForm::loadList();
    return;
  }
  if (connection == nullptr) return;
  const auto read = readList();
  if (!read) return;
  const std::vector<std::vector<std::string>>& rows = *read;
  const int count = static_cast<int>(rows.size());
  grid.Options &= ~goRowSelect;
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  grid.setColCount(kBoardColumns);
  // The division rounds down and one row is added: 23 words give 3 rows, 20 also give 3 with the
  // last one empty, and no words still give 1.
  grid.setRowCount(count / kBoardColumns + 1);
  for (int c = 0; c < kBoardColumns; ++c) grid.ColWidths[static_cast<std::size_t>(c)] = 100;
  // Words run left to right, then down: word 13, counted from 0, lands in column 3 of row 1.
  for (int i = 0; i < grid.RowCount() * kBoardColumns; ++i) {
    // Only the name goes on the board; the cells after the last are empty.
    grid.Cells[i % kBoardColumns][i / kBoardColumns] = i < count ? rows[static_cast<std::size_t>(i)][2] : "";
  }
}

void TSearchWordListForm::layOutBoard() {
  if (!composerMode()) return;
  const int width = (grid.Width - 50) / kBoardColumns;
  if (width > 0) {
    for (int c = 0; c < grid.ColCount(); ++c) grid.ColWidths[static_cast<std::size_t>(c)] = width;
  }
  // A few rows fill the board; many keep a touchable height and scroll.
  const int rows = grid.RowCount();
  // Twenty rows are reached at 190 words (190 / 10 + 1). Below that the height is shared out: a
  // grid 615 high with 6 rows gets (615 - 15) / 6 = 100 for each.
  if (rows >= 20) grid.setDefaultRowHeight(40);
  else if (rows > 0 && grid.Height > 15) grid.setDefaultRowHeight((grid.Height - 15) / rows);
}

void TSearchWordListForm::FormShow(TObject*) {
  namePanel.Visible = !actionPanel.Visible;
  // Loading comes before the layout, which divides the height by the row count the load has just
  // set.
  loadList();
  layOutBoard();
  chinese.setText("");
}

void TSearchWordListForm::gridSelectCell(TObject*, int col, int row, bool&) {
  if (!composerMode()) return;
  const std::string word = grid.cell(col, row);
  if (word.empty()) return;
  // Touching A and then B leaves "A+B"; an empty box takes the word without the plus sign.
  chinese.setText(chinese.Text().empty() ? word : chinese.Text() + "+" + word);
  chinese.setSelStart(static_cast<int>(chinese.Text().size()));
}

void TSearchWordListForm::XiButton1Click(TObject*) { chinese.setText(""); }

void TSearchWordListForm::XiButton2Click(TObject*) { ModalResult = mrOk; }

void TSearchWordListForm::importButtonClick(TObject*) {
  if (composerMode() || connection == nullptr) return;
  if (!OpenDialog1.Execute()) return;
  const std::string path = OpenDialog1.FileName;
  int stored = 0;
  try {
    BusyCursor busy;
    TJovExcel excel(path);  // a file that cannot be read is said, with its name
    excel.setVisible(false);
    excel.selectSheet(1);
    // An empty code ends the import, so with codes in rows 2, 3 and 5 the fifth row is not read.
    for (int r = 2;; ++r) {
      const std::string id = excel.getCellText(1, r);
      if (id.empty()) break;
      const std::string name = excel.getCellText(2, r);
      SearchWord w;
      w.id = id.c_str();
      w.name = name.c_str();
      // The table name goes out ahead of the record, and one exchange follows for each row, so
      // every word is accepted or refused by itself.
      putString(*connection, table.c_str());
      writeRecord(w, *connection);
      // Only stored words are counted: a refused one is said and skipped.
      if (exchange(INSERT) < STATUS_DONE) showMessageBox("無法加入.", this);
      else ++stored;
    }
    loadList();
    excel.closeWorkbook();
    excel.quit();
  } catch (const std::runtime_error& e) {
    showMessageBox(e.what(), this);
    return;
  }
  showMessageBox(std::to_string(stored) + "資料已成功由" + path + "輸入.", this);
}

void registerSearchWordForms() {
  registerBackOfficeForm(BackOfficeForm::searchWords, [](BackOfficeOpening& o) {
    TSearchWordListForm list(o.owner);
    list.connection = o.connection;
    list.insertAction.setEnabled(o.canInsert);
    list.importButton.Enabled = o.canInsert;
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    // The list is read as it shows (once).
    return static_cast<int>(list.ShowModal());
  });
  // Hiding the action panel before ShowModal is what turns this form into the board. `text` is
  // written only when the user finishes; any other way out returns false and leaves the caller's
  // text alone. Finishing with nothing touched gives an empty text.
  productListScreens().composeSearchWords = [](TProductListForm& products, std::string& text) {
    TSearchWordListForm board(&products);
    board.connection = products.connection;
    board.actionPanel.Visible = false;
    if (board.ShowModal() != mrOk) return false;
    text = board.chinese.Text();
    return true;
  };
}
