/*
 * Builds the search panel for lists of purchasing documents and turns what is typed there into
 * filter conditions for the page to load. conditions() puts the branch first and then takes what
 * faceConditions() gathers from the boxes, the checkbox and the derived list. Requests share one
 * connection: the arguments are put in the order the command expects, the command is sent, and the
 * reply is read before anything else uses the connection. Rows changed by a request are patched in
 * the grid without a reload.
 */
#include "client/stock/document_list_form.h"

#include <algorithm>
#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "link/message/message.h"
#include "ui/date_time.h"
#include "ui/form_kit.h"

using namespace ui;

TDateTime yearBack(TDateTime today) {
  int y = 0, m = 0, d = 0;
  DecodeDate(today, y, m, d);
  // The year before a leap year has no 29 February, so the day is lowered before encoding:
  // 2024-02-29 gives 2023-02-28.
  if (m == 2 && d == 29) d = 28;
  return EncodeDate(y - 1, m, d);
}

TDocumentListForm::TDocumentListForm(TComponent* owner, const char* numberCaption) : TDatedListForm(owner) {
  using Self = TDocumentListForm;
  setClientSize(1000, 640);
  noUpdateSelection = "請先選擇資料.";
  fromDate.setDateTime(yearBack(Date()));
  kit::dock(filterPanel, TAlign::alTop, 150);
  description.Visible = descriptionLabel.Visible = false;
  struct Box {
    TLabel* label;
    const char* caption;
    TEdit* box;
    int left, top;
  };
  const Box boxes[] = {{&idLabel, numberCaption, &id, 8, 44},     {&supplierLabel, "供應商名稱", &supplier, 250, 44},
                       {&remarkLabel, "", &remark, 530, 44},      {&remark2Label, "備註:", &remark2, 8, 78},
                       {&nameLabel, "貨品名稱", &name, 250, 78},  {&barcodeLabel, "貨品條碼", &barcode, 530, 78},
                       {&productIdLabel, "貨品編號", &productId, 8, 112}};
  for (const Box& b : boxes) {
    kit::label(*b.label, filterPanel, b.caption, b.left, b.top + 4);
    kit::place(*b.box, filterPanel, b.left + 80, b.top, 150, 28);
    // The supplier box alone keeps the case as typed; the other boxes turn their input into
    // capitals, so their conditions carry upper-case text.
    if (b.box != &supplier) b.box->CharCase = TEditCharCase::ecUpperCase;
    b.box->OnKeyPress = std::bind_front(&Self::searchBoxKeyPress, this);
  }
  kit::place(cancel, filterPanel, 250, 112, 80, 28).Caption = "未注銷";
  cancel.setChecked(true);
  cancel.OnClick = std::bind_front(&Self::searchButtonClick, this);
  kit::bindAction(deleteAction, "注消 F4", "F4", std::bind_front(&Self::deleteActionExecute, this));
  grid.OnDblClick = [this](TObject*) {
    if (pickerMode()) gridDblClick(this);
    else openSelected();
  };
  // Before sorting, the quantity cells are rewritten as plain whole numbers so that the display
  // format does not disturb the order; OnClickSort puts the format back. A cell that does not
  // parse keeps its text in both handlers.
  grid.OnCanSort = [this](TObject* sender, int col, bool& doSort) {
    gridCanSort(sender, col, doSort);
    if (std::ranges::find(quantityColumns, col) == quantityColumns.end()) return;
    for (int r = 1; r <= dataRowCount(); ++r) {
      try {
        grid.Cells[col][r] = std::to_string(parseIntText(grid.cell(col, r)));
      } catch (const EConvertError&) {
      }
    }
  };
  grid.OnClickSort = [this](TObject* sender, int col) {
    gridClickSort(sender, col);
    if (std::ranges::find(quantityColumns, col) == quantityColumns.end()) return;
    for (int r = 1; r <= dataRowCount(); ++r) {
      try {
        grid.Cells[col][r] = money(parseIntText(grid.cell(col, r)), true);
      } catch (const EConvertError&) {
      }
    }
  };
}

// A missing connection, a failed exchange and an unreadable reply all give "1", so the caller gets
// a usable ratio text without handling errors.
std::string TDocumentListForm::latestRatio() {
  if (connection == nullptr) return "1";
  WWWconnection& con = *connection;
  putString(con, "PORatio");
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) return "1";
  try {
    return ::getString(con);
  } catch (const LinkError&) {
    return "1";
  }
}

void TDocumentListForm::putOnTop(const std::vector<std::string>& cells) {
  clearMarks();
  grid.InsertRows(1, 1);
  for (std::size_t c = 0; c < cells.size() && static_cast<int>(c) < grid.ColCount(); ++c) {
    grid.Cells[static_cast<int>(c)][1] = cells[c];
  }
  // The new row is in place by now, so a data row exists below the header even if the list was
  // empty; only then are the header fixed and row 1 selected.
  grid.setFixedRows(1);
  grid.setRow(1);
  // The counts beside the rows count the new one too.
  ++pageTotal;
  totalRecord.Caption = "總數: " + std::to_string(pageTotal);
  // pageOffset counts the rows before this page: with an offset of 20 and 11 rows the caption ends
  // in "21-31".
  displayRecord.Caption = "顯示: " + std::to_string(pageOffset + 1) + "-" + std::to_string(pageOffset + dataRowCount());
}

std::int32_t TDocumentListForm::statusAndText(std::int32_t command, std::string& text) {
  const std::int32_t status = requestStatus(*connection, command);
  try {
    text = ::getString(*connection);
  } catch (const LinkError&) {
    // No text could be read: a status below STATUS_DONE is then explained as a lost server, any
    // other status leaves the text empty.
    text = status < STATUS_DONE ? serverDisconnectedText : "";
  }
  return status;
}

std::string TDocumentListForm::branchNameOf(std::int32_t oid) const {
  // Item 0 of the branch box has no id of its own, so item i belongs to branchIds[i - 1]; both
  // bounds are tested because the two lists are separate.
  for (std::size_t i = 1; i < branch.Items.size() && i <= branchIds.size(); ++i) {
    if (branchIds[i - 1] == oid) return branch.Items[i];
  }
  // A list made only to show one document (a report's drill-down) names
  // the branch as the main window's branch list does.
  if (branch.Items.size() <= 1) {
    const std::vector<std::string> names = sessionBranchNames();
    for (std::size_t i = 0; i < names.size() && i < branchOids.size(); ++i) {
      if (branchOids[i] == oid) return names[i];
    }
  }
  return {};
}

TProductListForm* TDocumentListForm::products() const {
  return productList != nullptr ? productList : productListForm;
}

std::vector<std::string> TDocumentListForm::conditions() const {
  // The description box of the dated lists is not offered here.
  std::vector<std::string> all;
  if (const std::int32_t b = chosenBranch(); b != 0) all.push_back(branchCondition(b));
  for (std::string& c : faceConditions()) all.push_back(std::move(c));
  return all;
}

std::vector<std::string> TDocumentListForm::faceConditions() const {
  std::vector<std::string> c;
  if (const std::string typed = trimmedText(id.Text()); !typed.empty()) {
    // Only a whole number is a document number; any other text finds
    // nothing and never reaches the query as text.
    long number = 0;
    std::size_t used = 0;
    bool whole = false;
    try {
      number = std::stol(typed, &used);
      // stol stops at the first character that is no digit: "12A" gives 12 with 2 of 3 characters
      // used, so it is not whole. Text without a leading number, or one too large, throws and
      // leaves `whole` false.
      whole = used == typed.size();
    } catch (const std::exception&) {
    }
    c.push_back(whole ? "id=" + std::to_string(number) : std::string("id=-1"));
  }
  if (const std::string t = trimmedText(supplier.Text()); !t.empty()) c.push_back(likeCondition("supplier.name", t));
  if (const std::string t = trimmedText(remark.Text()); !t.empty()) c.push_back(likeCondition("remark", t));
  if (const std::string t = trimmedText(remark2.Text()); !t.empty()) c.push_back(likeCondition("remark2", t));
  // With linesField "pItems" the paths begin "pItems[i].product.". Each box gets its own "exists",
  // so a name and a barcode may be met by two different lines of the same document.
  const std::string line = linesField + "[i].product.";
  if (const std::string t = trimmedText(name.Text()); !t.empty()) {
    c.push_back("exists i:(" + likeCondition(line + "name", t) + ")");
  }
  if (const std::string t = trimmedText(barcode.Text()); !t.empty()) {
    c.push_back("exists i:(" + line + "barcode=" + quotedText(t) + ")");
  }
  if (const std::string t = trimmedText(productId.Text()); !t.empty()) {
    c.push_back("exists i:(" + line + "id=" + quotedText(t) + ")");
  }
  c.push_back(cancel.Checked() ? "cancel=false" : "cancel=true");
  for (std::string& more : moreConditions()) c.push_back(std::move(more));
  return c;
}

void TDocumentListForm::searchBoxKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  // The page is loaded while the box still holds its text, because faceConditions() reads the
  // boxes; emptying it first would drop the condition.
  loadPage();
  if (auto* box = dynamic_cast<TEdit*>(sender)) box->setText("");
}

int TDocumentListForm::selectedRow() const {
  const std::vector<int> rows = selectedRows();
  return rows.empty() ? -1 : rows.front();
}

void TDocumentListForm::deleteActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr || !deleteAction.Enabled()) return;
  const int row = selectedRow();
  if (row < 1) {
    showMessageBox("請先選擇資料.", this);
    return;
  }
  if (grid.cell(voidColumn, row) == "是") return;
  if (!askYesNo(voidQuestion(row), this)) return;
  WWWconnection& con = *connection;
  putString(con, table.c_str());
  // Column 0 holds the key the server needs, while the default question and refusal quote the
  // number in column 2. Table, key and employee must go out in this order before REMOVE.
  putValue(con, static_cast<std::int32_t>(std::atoi(grid.cell(0, row).c_str())));
  putValue(con, currentEmployeeOid);
  if (requestStatus(con, REMOVE) == STATUS_DONE) grid.Cells[voidColumn][row] = "是";
  else showMessageBox(voidRefusal(row), this);
}
