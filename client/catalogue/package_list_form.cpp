/*
 * Lists set meals by category or name and runs insert, view, copy and delete on them. A request
 * starts with the table name and, for an existing set meal, its id, which the grid keeps in column
 * 0; the dialog then adds or reads the record on the same connection. After an insert the page is
 * loaded again, while an update or a copy patches the grid from the dialog. Categories can change
 * inside the dialog even when it is cancelled, so its list is taken over afterwards.
 */
#include "client/catalogue/package_list_form.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "client/catalogue/package_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/forms/record_form_base.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "link/message/message.h"
#include "ui/form_kit.h"

using namespace ui;

TPackageListForm::TPackageListForm(TComponent* owner) : TPagedListForm(owner) {
  using Self = TPackageListForm;
  Name = "PackageListForm";
  Caption = "套裝列表";
  table = "Package";
  helpPage = "/client_help/setting.htm";
  setClientSize(1000, 640);
  kit::dock(filterPanel, TAlign::alTop, 48);
  kit::dock(actionPanel, TAlign::alBottom, 56);
  kit::dock(grid, TAlign::alClient);
  kit::label(categoryLabel, filterPanel, "套裝類別:", 8, 14);
  kit::place(category, filterPanel, 80, 10, 180, 28).Style = TComboBoxStyle::csDropDownList;
  kit::label(nameLabel, filterPanel, "套裝名稱", 280, 14);
  kit::place(name, filterPanel, 350, 10, 220, 28);
  kit::place(searchButton, filterPanel, 580, 8, 80, 32);
  // Index 0 stands for no filter and has no id, so the category at index i has its id in
  // categoryOids[i - 1].
  category.Items.assign(1, "所有");
  category.setItemIndex(0);
  category.OnChange = [this](TObject*) { searchButtonClick(this); };
  name.OnKeyPress = std::bind_front(&Self::nameKeyPress, this);
  columns({{"ID", 1}, {"套裝名稱", 500}, {"數量", 100}, {"總金額", 100}, {"編號", 100}, {"底色", 40}});
  // Numbers sort by value and keep their texts (column 5 is a colour).
  sortColumnsByValue(2, 5);
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  // A set meal is viewed by F3, a double click or Enter: no button.
  updateAction.setCaption("檢視 F3");
  updateButton.Visible = false;
  printButton.setAction(&printAction);
  kit::Row(actionPanel, 8, 8, 40)
      .add(insertButton, 100)
      .add(deleteButton, 100)
      .add(copyButton, 100)
      .add(printButton, 100)
      .add(closeButton, 100);
  copyButton.Caption = "複製加入";
  // gridDrawCell paints the whole cell itself, background and text, so the grid's own drawing is
  // switched off.
  grid.DefaultDrawing = false;
  grid.OnDrawCell = std::bind_front(&Self::gridDrawCell, this);
  copyButton.OnClick = std::bind_front(&Self::copyButtonClick, this);
  grid.OnKeyPress = std::bind_front(&Self::gridKeyPress, this);
  OnShow = std::bind_front(&Self::FormShow, this);
}

void TPackageListForm::loadCategories() {
  category.Items.assign(1, "所有");
  categoryOids.clear();
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "PackageCategory");
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) {
    con.sendLength = 0;
    showMessageBox(connectionMessage, this);
    return;
  }
  try {
    const std::int32_t n = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < n; ++i) {
      categoryOids.push_back(getValue<std::int32_t>(con));
      category.Items.push_back(::getString(con));
    }
  } catch (const LinkError&) {
    // The id is stored before its name is read, so a reply that breaks off between them leaves one
    // id too many. With "所有" and one name in the drop-down and two ids stored, the resize keeps
    // one id.
    categoryOids.resize(category.Items.size() - 1);
  }
}

void TPackageListForm::FormShow(TObject*) {
  loadCategories();
  category.setItemIndex(0);
  searchButtonClick(this);
}

void TPackageListForm::nameKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  // The page is loaded while the name is still in the edit, since conditions reads it there;
  // clearing it first would lose the filter.
  loadPage();
  name.setText("");
}

// A typed name takes precedence, and the category is then ignored. The name is matched as a whole
// only while the form is not showing and exactName_ is set; otherwise likeCondition builds the
// condition.
std::vector<std::string> TPackageListForm::conditions() const {
  const std::string text = trimmedText(name.Text());
  if (!text.empty()) {
    if (Showing() || !exactName_) return {likeCondition("name", text)};
    return {"name=" + quotedText(text)};
  }
  if (category.ItemIndex() > 0) return {"category.name=" + quotedText(category.Text())};
  return {};
}

// Second try for an exact name that found nothing while the form is hidden: the page is loaded
// again with the looser condition. exactName_ is false during that load, so an empty second result
// returns at once instead of loading for ever, and it is set again for the next search.
void TPackageListForm::pageLoaded() {
  if (dataRowCount() > 0 || Showing() || !exactName_) return;
  exactName_ = false;
  loadPage();
  exactName_ = true;
}

void TPackageListForm::printActionExecute(TObject*) {
  if (dataRowCount() == 0) {
    showMessageBox("No record.", this);
    return;
  }
  printWithStoredTitle(1, {5});
}

// ---- the set meals through the dialog ---------------------------------------------------

std::unique_ptr<TPackageForm> TPackageListForm::newDialog() {
  TProductListForm* picker = productList != nullptr ? productList : productListForm;
  if (picker != nullptr) {
    picker->priceBranch = 0;
    picker->loadPage();
  }
  auto dialog = std::make_unique<TPackageForm>(this, picker);
  dialog->connection = connection;
  dialog->employee.setText(currentEmployee->name);
  const int at = category.ItemIndex();
  // The filter's category is offered for the new set meal: index 2 gives categoryOids[1]. With
  // "所有" chosen preselectOid stays 0, and the dialog falls back to its first category.
  if (at > 0 && at <= static_cast<int>(categoryOids.size())) dialog->preselectOid = categoryOids[at - 1];
  return dialog;
}

bool TPackageListForm::readPackage(TPackageForm& dialog, std::int32_t oid) {
  WWWconnection& con = *connection;
  putString(con, "Package");
  putValue(con, oid);
  if (exchange(SELECT) != STATUS_DONE) return false;
  try {
    // The set meal's reply has to be read before loadItems sends its own request over the same
    // connection.
    dialog.getRecord(con);
  } catch (const LinkError&) {
    return false;
  }
  dialog.loadItems(oid);
  return true;
}

// An oid of 0 means a new set meal: no id is sent and an accepted request returns the new one. For
// an existing set meal the result is a status to compare with STATUS_DONE.
std::int32_t TPackageListForm::sendPackage(TPackageForm& dialog, std::int32_t oid) {
  WWWconnection& con = *connection;
  putString(con, "Package");
  if (oid != 0) putValue(con, oid);
  dialog.putRecord(con);
  return exchange(oid != 0 ? UPDATE : INSERT);
}

void TPackageListForm::rebuildCategories(const TPackageForm& dialog) {
  // A dialog that never read the categories has nothing to say about them.
  if (!dialog.categoriesLoaded) return;
  const int at = category.ItemIndex();
  category.Items.assign(1, "所有");
  category.Items.insert(category.Items.end(), dialog.category.Items.begin(), dialog.category.Items.end());
  categoryOids = dialog.categoryOids;
  // The position is kept, not the category: if index 4 was chosen and only four entries remain,
  // index 3 is selected.
  category.setItemIndex(std::clamp(at, 0, static_cast<int>(category.Items.size()) - 1));
}

// Gives the first selected row, or 0 when there is none; 0 is free for this because row 0 holds
// the captions. The message is already shown here, so callers just return.
int TPackageListForm::chosenRow() {
  const std::vector<int> rows = selectedRows();
  if (rows.empty() || grid.cell(0, rows.front()).empty()) {
    showMessageBox("請先選擇資料.", this);
    return 0;
  }
  return rows.front();
}

bool TPackageListForm::insertThroughDialog(TPackageForm& dialog, std::int32_t& oid) {
  // The same dialog is shown again after a refusal, so what was typed is not lost, until the
  // insert succeeds or the user gives up. oid is a set meal's id only when the result is true.
  while (dialog.ShowModal() == mrOk) {
    oid = sendPackage(dialog, 0);
    if (oid >= STATUS_DONE) return true;
    showMessageBox("無法加入.", this);
  }
  return false;
}

// Fills columns 1 to 4 only; the id and the colour are left to the caller. The sums are current
// because the dialog closes with mrOk only after computeTotals succeeded.
void TPackageListForm::showDialogRow(int row, const TPackageForm& dialog) {
  grid.Cells[1][row] = dialog.name_.Text();
  grid.Cells[2][row] = formatAmount(static_cast<double>(dialog.quantitySum), true);
  grid.Cells[3][row] = formatAmount(dialog.amountSum, true);
  grid.Cells[4][row] = trimmedText(dialog.id.Text());
}

void TPackageListForm::insertActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  std::unique_ptr<TPackageForm> dialog = newDialog();
  std::int32_t oid = 0;
  if (insertThroughDialog(*dialog, oid)) loadPage();
  rebuildCategories(*dialog);
}

void TPackageListForm::updateActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const int row = chosenRow();
  if (row == 0) return;
  const std::int32_t oid = std::atoi(grid.cell(0, row).c_str());
  // Built directly and not by newDialog: the employee and the category come from the record, and
  // the product list is not reloaded just to view a set meal.
  TPackageForm dialog(this, productList != nullptr ? productList : productListForm);
  dialog.connection = connection;
  if (!readPackage(dialog, oid)) {
    showMessageBox("無法更改.", this);
  } else if (dialog.ShowModal() == mrOk) {
    if (sendPackage(dialog, oid) != STATUS_DONE) {
      // The changes are dropped, and so is the dialog's word on the
      // categories.
      showMessageBox("無法更改.", this);
      return;
    }
    showDialogRow(row, dialog);
  }
  rebuildCategories(dialog);
}

void TPackageListForm::copyButtonClick(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const int row = chosenRow();
  if (row == 0) return;
  const std::int32_t source = std::atoi(grid.cell(0, row).c_str());
  const std::string sourceColour = grid.cell(5, row);
  std::unique_ptr<TPackageForm> dialog = newDialog();
  if (readPackage(*dialog, source)) {
    // The copy needs a name of its own: the dialog does not save while this is empty. The category
    // stays that of the source, because reading the record replaced the one newDialog had
    // preselected.
    dialog->name_.setText("");
    // Noted before the dialog is shown, since the user may replace or move the first line there.
    const std::string firstProduct = dialog->grid.cell(0, 1);
    std::int32_t oid = 0;
    if (insertThroughDialog(*dialog, oid)) {
      // The new set meal first, as far as the dialog knows it: its number
      // as typed and the colour of the source while its first line is the
      // same product (the next page load brings the server's values).
      grid.InsertRows(1, 1);
      grid.setFixedRows(1);
      grid.Cells[0][1] = std::to_string(oid);
      showDialogRow(1, *dialog);
      grid.Cells[5][1] = dialog->grid.cell(0, 1) == firstProduct ? sourceColour : "0";
    }
  } else {
    showMessageBox("無法加入.", this);
  }
  rebuildCategories(*dialog);
}

void TPackageListForm::deleteActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const int row = chosenRow();
  if (row == 0) return;
  const std::string caption = nameLabel.Caption;
  const std::string meal = grid.cell(1, row);
  if (!askYesNo("刪除" + caption + "'" + meal + "'?", this)) return;
  putString(*connection, "Package");
  putValue<std::int32_t>(*connection, std::atoi(grid.cell(0, row).c_str()));
  if (exchange(REMOVE) == STATUS_DONE) {
    // The marks go before the reload, as the rows may hold other set meals afterwards.
    clearMarks();
    loadPage();
  } else {
    showMessageBox("無法刪除" + caption + "'" + meal + "'", this);
  }
}

void TPackageListForm::gridKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  gridDblClick(this);
}

void TPackageListForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState state) {
  TCanvas& c = grid.Canvas;
  c.Font = grid.Font;
  // A row counts as selected through the draw state or through the grid's own row selection; the
  // caption row never does.
  const bool selected = row > 0 && ((state & gdSelected) != 0 || grid.RowSelect(row));
  std::string text = grid.cell(col, row);
  if (row == 0) {
    c.Brush.Color = grid.FixedColor;
  } else if (col == 5) {
    // The colour of the set meal's first product, shown and named.
    c.Brush.Color = static_cast<TColor>(std::atol(text.c_str()));
    text = "底色";
  } else {
    c.Brush.Color = selected ? clHighlight : grid.Color;
  }
  c.Font.Color = selected && col != 5 ? clWhite : clBlack;
  c.FillRect(rect);
  const int top = rect.Top + (rect.Height() - c.TextHeight("Wg")) / 2;
  if (col >= 2) c.TextRect(rect, rect.Right - 5 - c.TextWidth(text), top, text);
  else c.TextRect(rect, rect.Left + 1, top, text);
}
