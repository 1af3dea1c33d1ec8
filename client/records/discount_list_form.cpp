/*
 * Lists promotions with a filter by name, product or state, and opens the dialog that adds,
 * changes or copies one. A load sends the table name and one condition, then fills the grid with
 * the whole result, not page by page. Changing and copying share the step that fetches the
 * selected record; after a save the dialog's texts are written into the grid without a reload. The
 * list can also serve as a picker, in which case adding, changing and copying are switched off.
 */
#include "client/records/discount_list_form.h"

#include <cstdlib>
#include <functional>

#include "client/catalogue/discount_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/forms/list_form.h"
#include "client/forms/record_form_base.h"
#include "client/orders/core/discounts.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "schema/employee.h"
#include "link/message/message.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// These values are compared with the state box's item index, so they must keep the order of
// status.Items.
enum State { anyState = 0, active = 1, stopped = 2 };

}  // namespace

TDiscountListForm::TDiscountListForm(TComponent* owner) : TListFormBase(owner) {
  using Self = TDiscountListForm;
  Name = "DiscountListForm";
  Caption = "優惠列表";
  table = "Discount";
  helpPage = "/client_help/discount.htm";
  WindowState = TWindowState::wsMaximized;
  setClientSize(1000, 640);
  grid.Options |= goColSizing;
  messages = {"無法加入.", "無法更改.", "", "'?", "", "'"};
  fetchRefused = "無法更改.";
  updateRefused = "無法更改.";
  retryRefusedUpdate = false;
  noSelection = "請先選擇資料.";
  kit::label(idLabel, filterPanel, "優惠名稱", 8, 14);
  kit::place(name, filterPanel, 72, 10, 180, 28).CharCase = TEditCharCase::ecUpperCase;
  kit::label(productLabel, filterPanel, "貨品名稱", 264, 14);
  kit::place(productName, filterPanel, 328, 10, 180, 28).CharCase = TEditCharCase::ecUpperCase;
  kit::label(statusLabel, filterPanel, "狀態", 520, 14);
  kit::place(status, filterPanel, 556, 10, 90, 28).Style = TComboBoxStyle::csDropDownList;
  status.Items = {"所有", "可用", "停用"};
  status.setItemIndex(anyState);
  kit::place(searchButton, filterPanel, 656, 8, 70, 32).Caption = "尋找";
  kit::label(totalRecord, filterPanel, "", 740, 14);
  // Built from the label's caption, so it has to follow the kit::label call that sets it. The
  // messages list above leaves both prefixes blank for this.
  messages.deletePrefix = "刪除" + idLabel.Caption + "'";
  messages.refusedPrefix = "無法刪除" + idLabel.Caption + "'";
  columns({{"ID", 1},
           {idLabel.Caption.c_str(), 300},
           {"貨品類別", 200},
           {"金額", 100},
           {"數量", 100},
           {"Cat", 0},
           {"貨品", 100}});
  // Amount and quantity sort by value; the texts stay as the server wrote them.
  sortColumnsByValue(3, 4);
  // The action itself remains in use through F3 and Enter in the grid.
  updateButton.Visible = false;
  kit::bindAction(updateAction, "檢視 F3", "F3", std::bind_front(&Self::updateActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  // After the list's own keys (its close key ends at 426).
  kit::Row(actionPanel, 432, 8, 40).add(printButton, 100).add(copyButton, 100);
  printButton.setAction(&printAction);
  copyButton.Caption = "複製加入";
  copyButton.Hint = "加入資料";
  copyButton.OnClick = std::bind_front(&Self::copyButtonClick, this);
  searchButton.OnClick = std::bind_front(&Self::searchButtonClick, this);
  status.OnChange = std::bind_front(&Self::searchButtonClick, this);
  name.OnKeyPress = std::bind_front(&Self::nameKeyPress, this);
  productName.OnKeyPress = std::bind_front(&Self::nameKeyPress, this);
  grid.OnKeyPress = std::bind_front(&Self::gridKeyPress, this);
  // 金額 to 貨品 stand right-aligned.
  grid.DefaultDrawing = false;
  grid.OnDrawCell = [this](TObject*, int col, int row, TRect rect, TGridDrawState) {
    drawListCell(grid, col, row, rect, 2);
  };
  OnShow = std::bind_front(&Self::FormShow, this);
}

// Just one filter is used, not a combination: with a name typed and "停用" chosen, active promotions
// of that name are listed too. With "所有" the filter stays empty and dealListCondition receives it
// as such.
std::string TDiscountListForm::condition() const {
  // The first that applies: a typed name or product overrides the state.
  std::string filter;
  if (const std::string text = trimmedText(name.Text()); !text.empty()) {
    filter = likeCondition("name", text);
  } else if (const std::string product = trimmedText(productName.Text()); !product.empty()) {
    // A promotion holds several items, so it matches as soon as one of them has a product of that
    // name.
    filter = "exists i:(" + likeCondition("items[i].product.name", product) + ")";
  } else if (status.ItemIndex() == active) {
    filter = "stop=false";
  } else if (status.ItemIndex() == stopped) {
    filter = "stop=true";
  }
  return orders::dealListCondition(filter);
}

void TDiscountListForm::loadDiscounts() {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  // The table name and then the condition make up the request; both must be written before
  // exchange sends it.
  putString(con, table.c_str());
  putString(con, condition().c_str());
  // Every matching promotion comes at once: the count, then rows of the
  // object id and six texts up to an empty text.
  const std::int32_t count = exchange(LISTRECORD);
  // A negative count means the request failed, so no rows are read from the link and the grid is
  // emptied down to its heading.
  const std::vector<std::vector<std::string>> rows =
      count >= 0 ? receiveTextRows(con, 7) : std::vector<std::vector<std::string>>{};
  totalRecord.Caption = "總數: " + std::to_string(count >= 0 ? count : 0);
  clearMarks();
  grid.setRowCount(1 + static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size() && c < 7; ++c)
      grid.Cells[static_cast<int>(c)][static_cast<int>(r) + 1] = rows[r][c];
  // The heading is fixed only when there is a data row below it, after the row count has been set.
  if (!rows.empty()) grid.setFixedRows(1);
  grid.setRow(rows.empty() ? 0 : 1);
}

void TDiscountListForm::FormShow(TObject*) {
  restoreColumnWidths();
  loadDiscounts();
}

void TDiscountListForm::searchButtonClick(TObject*) { loadDiscounts(); }

// Loads first and empties the box afterwards, because condition() reads it. The next search by
// button or state is then no longer overridden by the old text.
void TDiscountListForm::nameKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  loadDiscounts();
  if (sender == &productName) productName.setText("");
  else name.setText("");
}

void TDiscountListForm::gridKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  if (pickerMode()) {
    // Enter closes the picker only with a row selected; otherwise the key is swallowed and the
    // list stays open.
    if (!selectedRows().empty()) ModalResult = mrOk;
    return;
  }
  updateActionExecute(this);
}

// Prefers the list's own product picker over the shared one and reloads it with priceBranch reset
// to 0. The result is null when neither exists.
TProductListForm* TDiscountListForm::freshPicker() {
  TProductListForm* picker = productList != nullptr ? productList : productListForm;
  if (picker != nullptr) {
    picker->priceBranch = 0;
    picker->loadPage();
  }
  return picker;
}

std::unique_ptr<TRecordFormBase> TDiscountListForm::makeRecordForm(bool forInsert) {
  // An add gets a freshly loaded picker, while a fetched record uses the picker as it stands and
  // saves that load.
  auto dialog = std::make_unique<TDiscountForm>(this, forInsert ? freshPicker()
                                                                : (productList != nullptr ? productList : productListForm));
  dialog->connection = connection;
  if (forInsert) dialog->employee.setText(currentEmployee->name);
  return dialog;
}

void TDiscountListForm::insertActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  // Set again on each add because copyButtonClick uses a different text for the same message.
  messages.insertRefused = "無法加入.";
  insertThrough(makeRecordForm(true));
}

// Fetches the first selected row's record and hands back its grid row through row, which is set
// only once a usable selection is found. A null result means nothing was selected or the fetch was
// refused; sayRefusal decides whether the latter is announced.
std::unique_ptr<TRecordFormBase> TDiscountListForm::fetchedSelection(int& row, bool sayRefusal) {
  const std::vector<int> rows = selectedRows();
  if (rows.empty() || grid.cell(0, rows.front()).empty()) {
    showMessageBox(noSelection, this);
    return nullptr;
  }
  row = rows.front();
  std::unique_ptr<TRecordFormBase> form = fetchedForm(std::atoi(grid.cell(0, row).c_str()));
  if (!form) {
    if (sayRefusal) showMessageBox(fetchRefused, this);
    return nullptr;
  }
  // The cast relies on makeRecordForm building a TDiscountForm, so an override returning another
  // type would break it.
  auto& dialog = static_cast<TDiscountForm&>(*form);
  dialog.product.setText(grid.cell(6, row));
  // Stored as the logged-in employee's.
  dialog.employeeOid = 0;
  return form;
}

void TDiscountListForm::updateActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr || !updateAction.Enabled()) return;
  int row = 0;
  std::unique_ptr<TRecordFormBase> form = fetchedSelection(row, true);
  if (form) updateThrough(*form, form->recordOid, row);
}

void TDiscountListForm::copyButtonClick(TObject*) {
  if (pickerMode() || connection == nullptr || !updateAction.Enabled()) return;
  int row = 0;
  std::unique_ptr<TRecordFormBase> form = fetchedSelection(row, false);
  if (!form) return;
  // Clearing the id turns the fetched record into a new one, so this must come before
  // insertThrough.
  form->recordOid = 0;
  messages.insertRefused = "無法加入, 名稱不能相同.";
  insertThrough(std::move(form));
  // Put back so that the copy's hint about equal names does not appear for an ordinary add.
  messages.insertRefused = "無法加入.";
}

// Columns 0 and 5 are left alone: the first is the object id, the other the zero-width "Cat"
// column.
void TDiscountListForm::showDialogRow(int row, const TDiscountForm& dialog) {
  grid.Cells[1][row] = dialog.name_.Text();
  grid.Cells[2][row] = dialog.category.Text();
  grid.Cells[3][row] = dialog.amount.Text();
  grid.Cells[4][row] = dialog.quantity.Text();
  grid.Cells[6][row] = dialog.product.Text();
}

void TDiscountListForm::recordInserted() {
  // The new promotion first, as the dialog shows it (the next load brings
  // the server's texts).
  if (dataRowCount() == 0) {
    // An empty list has no row to insert before, so row 1 is created and its cells blanked in case
    // the grid still holds earlier text there.
    grid.setRowCount(2);
    for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][1] = "";
  } else {
    grid.InsertRows(1, 1);
  }
  grid.setFixedRows(1);
  // The reply to the insert is the new object id. Column 0 needs it, since a later change or copy
  // fetches the record by this cell.
  grid.Cells[0][1] = std::to_string(insertedReply);
  showDialogRow(1, static_cast<const TDiscountForm&>(*insertedForm));
}

void TDiscountListForm::recordUpdated(int row, TRecordFormBase& form) {
  showDialogRow(row, static_cast<const TDiscountForm&>(form));
}

void TDiscountListForm::printActionExecute(TObject*) {
  if (dataRowCount() == 0) {
    showMessageBox("No record.", this);
    return;
  }
  printWithStoredTitle(1);
}

void registerDiscountForms() {
  registerBackOfficeForm(BackOfficeForm::discounts, [](BackOfficeOpening& o) {
    TDiscountListForm list(o.owner);
    // The connection must be set before loadDiscounts, which returns at once without one. The list
    // lives on the stack until ShowModal returns, and its modal result goes back to the opener.
    list.connection = o.connection;
    list.loadDiscounts();
    return static_cast<int>(list.ShowModal());
  });
}
