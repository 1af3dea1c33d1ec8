/*
 * Runs paged lists of dated records and the entry forms that go with them. A list turns its
 * pickers, boxes and search text into request parameters and conditions, and reads the reply cell
 * by cell. It hands a record form its decimals, branches and categories, which the form needs
 * before a stored record is put into it. After a save the list either reloads or copies the form's
 * values into the grid. The choice boxes run parallel to vectors of object ids, and the list's
 * boxes are shifted by one for the leading "所有".
 */
#include "client/records/dated_list_form.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "client/dialogs/number_pads.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/money.h"
#include "client/forms/list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/employee.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

// On empty text or a comma, value is left untouched. Once strtod has run it is overwritten even if
// the result is false: "12x" returns false with 12 in value.
bool floatText(const std::string& text, double& value) {
  const std::string t = trimmedText(text);
  if (t.empty() || t.find(',') != std::string::npos) return false;
  // strtod reports overflow through errno but never clears it, so an older error would make a good
  // number fail.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  // The whole text must be consumed, and isfinite turns away the words "inf" and "nan", which
  // strtod accepts.
  return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(value);
}

namespace {

// Goes through text with four decimals so that float noise is rounded off: 12.1 held as a float is
// 12.1000003..., which prints as "12.1000". Text that Money cannot parse becomes the invalid
// amount instead of an exception.
orders::Money moneyOf(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  try {
    return orders::Money::parse(text);
  } catch (const orders::MoneyTextError&) {
    return orders::Money::invalid();
  }
}

}  // namespace

// ---- the record form ----

TDatedRecordForm::TDatedRecordForm(TComponent* owner) : TRecordFormBase(owner) {
  setClientSize(460, 330);
  branch.Style = TComboBoxStyle::csDropDownList;
  category.Style = TComboBoxStyle::csDropDownList;
  categoryLabel.Visible = false;
  category.Visible = false;
  transDate.Kind = TDateTimeKind::dtkDate;
  transDate.setDateTime(Now());
  employee.ReadOnly = true;
  employee.Color = clSilver;
  employee.CharCase = TEditCharCase::ecUpperCase;
  // Zero fails all three amount rules, so a form that called amountLine is not accepted until an
  // amount is entered.
  amount.setText("0");
  using Self = TDatedRecordForm;
  branch.OnKeyPress = std::bind_front(&Self::branchKeyPress, this);
  category.OnKeyPress = std::bind_front(&Self::branchKeyPress, this);
  Label1.OnClick = std::bind_front(&Self::Label1Click, this);
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  printButton.setAction(&printAction);
  kit::Row(buttonPanel, 40, 8, 44).add(saveButton, 120).add(cancelButton, 120).add(printButton, 120);
}

void TDatedRecordForm::requireBranch() {
  check(branch, "請選擇分店.", [this] { return branch.ItemIndex() >= 0; });
}

void TDatedRecordForm::requireCategory(const std::string& list) {
  // A new shop has no category yet: nothing to choose, and the form says
  // where to make one.
  check(category, "請選擇類別. 請先按 [" + list + "] 鈕設定" + list + ".", [this] { return !category.Items.empty(); });
  // Reached with a filled list in which nothing is chosen, where ItemIndex is -1.
  check(category, "請選擇類別.", [this] { return category.ItemIndex() >= 0; });
}

void TDatedRecordForm::categoryLine(int top) {
  categoryLabel.Visible = true;
  category.Visible = true;
  field(categoryLabel, "支出類別:", category, top, 200);
}

// The rule is kept in amountRule_ as well as in the check, because amountValue must later read the
// text the same way the check did.
void TDatedRecordForm::amountLine(int top, AmountRule how) {
  amountRule_ = how;
  field(Label1, "金額:", amount, top, 160);
  // how is captured by value since the check can run after amountLine has returned. "1,200" passes
  // only under positiveGrouped, as floatText refuses commas.
  rule(amount, "金額錯誤.", [how](const std::string& text) {
    double value = 0;
    if (how == AmountRule::positiveGrouped) {
      try {
        value = parseAmount(text);
      } catch (const EConvertError&) {
        return false;
      }
    } else if (!floatText(text, value)) {
      return false;
    }
    // Only nonZero lets a negative through: -5 is accepted there and refused by the two other
    // rules. An empty grouped amount reads as 0 and is refused here.
    return how == AmountRule::nonZero ? value != 0 : value > 0;
  });
}

// Items and ids share the same index here, unlike in the list form, whose box starts with "所有". No
// choice, or an item without an id, gives 0.
std::int32_t TDatedRecordForm::chosenBranch() const {
  const int i = branch.ItemIndex();
  if (i < 0 || static_cast<std::size_t>(i) >= branchIds.size()) return 0;
  return branchIds[static_cast<std::size_t>(i)];
}

// An id that is not in branchIds clears the choice, so branchIds and the box must be filled first.
// With duplicate ids the last one wins.
void TDatedRecordForm::chooseBranch(std::int32_t oid) {
  int chosen = -1;
  for (std::size_t i = 0; i < branchIds.size(); ++i) {
    if (branchIds[i] == oid) chosen = static_cast<int>(i);
  }
  branch.setItemIndex(chosen);
}

std::int32_t TDatedRecordForm::chosenCategory() const {
  const int i = category.ItemIndex();
  if (i < 0 || static_cast<std::size_t>(i) >= categoryIds.size()) return 0;
  return categoryIds[static_cast<std::size_t>(i)];
}

// Works like chooseBranch: categoryIds must already be loaded, and an unknown id leaves the box
// without a choice.
void TDatedRecordForm::chooseCategory(std::int32_t oid) {
  int chosen = -1;
  for (std::size_t i = 0; i < categoryIds.size(); ++i) {
    if (categoryIds[i] == oid) chosen = static_cast<int>(i);
  }
  category.setItemIndex(chosen);
}

namespace {

// A code table's (object id, name) pairs as the server lists them.
std::vector<std::pair<std::int32_t, std::string>> codeTable(WWWconnection* con, const char* table) {
  std::vector<std::pair<std::int32_t, std::string>> rows;
  if (con == nullptr) return rows;
  // The table name is part of the request, so it has to be written before exchange sends the
  // message.
  putString(*con, table);
  if (!orders::exchange(*con, LISTRECORD)) return rows;
  // Rows read completely before a link error are kept and returned. A row whose name cannot be
  // read is not added, so ids and names stay paired.
  try {
    const std::int32_t n = getValue<std::int32_t>(*con);
    for (std::int32_t i = 0; i < n; ++i) {
      // An entry is an id followed by two texts. The first text is read just to move past it;
      // skipping that read would put the code in the name's place.
      const std::int32_t oid = getValue<std::int32_t>(*con);
      ::getString(*con);
      rows.emplace_back(oid, ::getString(*con));
    }
  } catch (const LinkError&) {
  }
  return rows;
}

}  // namespace

// Box and ids are cleared and refilled together so that index i means the same category in both.
// Without a connection, or when the request is refused, both end up empty.
void TDatedRecordForm::loadCategories(const char* table) {
  category.Items.clear();
  categoryIds.clear();
  for (auto& [oid, name] : codeTable(connection, table)) {
    categoryIds.push_back(oid);
    category.Items.push_back(std::move(name));
  }
  category.setItemIndex(-1);
}

void TDatedRecordForm::Label1Click(TObject*) { typeOnPad(this, amount); }

void TDatedRecordForm::branchKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // The key is consumed here, so the box does not handle Enter as well as the Tab that replaces
  // it.
  key = 0;
  pressKey(vk::Tab);
}

void TDatedRecordForm::printActionExecute(TObject*) { printFormControls(*this); }

// Reads the text by the rule amountLine stored, or by nonZero if it was never called. The result
// is narrowed to float, so large amounts lose their last digits.
float TDatedRecordForm::amountValue() const {
  double value = 0;
  if (amountRule_ != AmountRule::positiveGrouped) {
    // The return value is not looked at because the check has already judged the text; empty text
    // leaves value at 0.
    floatText(amount.Text(), value);
    return static_cast<float>(value);
  }
  try {
    value = parseAmount(amount.Text());
  } catch (const EConvertError&) {
    value = 0;
  }
  return static_cast<float>(value);
}

// Needs decimals, boundBranch and branchIds to be in place already, which
// TDatedListForm::offerBranches sees to. Otherwise the amount is formatted with the default
// decimals and the branch is not found in the box.
void TDatedRecordForm::showStored(const dbDateTime& date, const char* text, float value, std::int8_t storedVersion,
                                  std::int32_t branchOid, std::int32_t employeeOfRecord) {
  transDate.setDateTime(toTDateTime(date));
  description.setText(text != nullptr ? text : "");
  amount.setText(orders::formatNumber(moneyOf(value), decimals));
  version = storedVersion;
  chooseBranch(branchOid);
  // A bound employee only looks at another branch's record.
  if (boundBranch != 0 && branchOid != boundBranch) saveButton.Visible = false;
  std::string name;
  // The name stays blank when the lookup fails, so an earlier record's name is not left standing.
  employee.setText(storedEmployeeName(employeeOfRecord, name) ? name : "");
}

// ---- the list ----

TDatedListForm::TDatedListForm(TComponent* owner) : TPagedListForm(owner) {
  filterAfterServerCondition = true;
  messages = {"無法加入.", "這記錄已有其他使用者更改了, 不能更改.", "刪除資料 '", "' 嗎?", "無法刪除 '", "'"};
  multiRefusedPrefix = "無法刪除 '";
  noUpdateSelection = "請先選擇資料.";
  fetchRefused = "無法更改.";
  entryEmployee = currentEmployeeOid;
  entryEmployeeName = currentEmployeeName;
  setClientSize(900, 600);
  kit::dock(filterPanel, TAlign::alTop, 80);
  for (TDateTimePicker* d : {&fromDate, &toDate}) d->Kind = TDateTimeKind::dtkDate;
  // The pickers show dates; the times of day stay as set here.
  fromDate.setDateTime(Date());
  toDate.setDateTime(Date() + EncodeTime(23, 59, 59));
  branch.Style = TComboBoxStyle::csDropDownList;
  // Item 0 stands for all branches and has no entry in branchIds. setBranches replaces this
  // starting list.
  branch.Items = {"所有"};
  branch.setItemIndex(0);
  kit::label(fromDateLabel, filterPanel, "日期由", 8, 12);
  kit::place(fromDate, filterPanel, 56, 8, 120, 28);
  kit::label(toDateLabel, filterPanel, "至", 184, 12);
  kit::place(toDate, filterPanel, 204, 8, 120, 28);
  kit::label(branchLabel, filterPanel, "分店:", 336, 12);
  kit::place(branch, filterPanel, 380, 8, 140, 28);
  kit::label(descriptionLabel, filterPanel, "備註:", 8, 48);
  kit::place(description, filterPanel, 56, 44, 268, 28);
  kit::place(searchButton, filterPanel, 336, 42, 70, 32);
  using Self = TDatedListForm;
  searchButton.OnClick = std::bind_front(&Self::searchButtonClick, this);
  branch.OnChange = std::bind_front(&Self::searchButtonClick, this);
  description.OnKeyPress = std::bind_front(&Self::idKeyPress, this);
  // Changes run from F3 and a double click; the button stays hidden.
  updateButton.Visible = false;
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  printButton.setAction(&printAction);
  kit::Row(actionPanel, 8, 8, 40).add(insertButton, 90).add(deleteButton, 90).add(printButton, 90).add(closeButton,
                                                                                                      90);
  grid.SortSettings.Show = true;
  // The two sort handlers work as a pair: gridCanSort strips the money column's formatting before
  // the sort and gridClickSort puts it back afterwards.
  grid.OnCanSort = std::bind_front(&Self::gridCanSort, this);
  grid.OnClickSort = std::bind_front(&Self::gridClickSort, this);
  grid.OnDrawCell = [this](TObject*, int col, int row, TRect rect, TGridDrawState) { drawCell(col, row, rect); };
  OnShow = std::bind_front(&Self::FormShow, this);
}

// boundBranch is worked out last because chosenBranch reads both branchIds and the item just set.
// An unlocked choice leaves it 0, which lifts the branch restrictions.
void TDatedListForm::setBranches(const BranchChoice& choice, const std::vector<std::int32_t>& oids) {
  branch.Items = choice.names;
  if (branch.Items.empty()) branch.Items = {"所有"};
  branchIds = oids;
  branch.setItemIndex(choice.index);
  branch.Enabled = !choice.locked;
  boundBranch = choice.locked ? chosenBranch() : 0;
}

// Item i maps to branchIds[i - 1]: with ids {11, 15}, item 2 gives 15. Item 0, no choice and an
// item beyond the ids give 0.
std::int32_t TDatedListForm::chosenBranch() const {
  const int i = branch.ItemIndex();
  if (i < 1 || static_cast<std::size_t>(i) > branchIds.size()) return 0;
  return branchIds[static_cast<std::size_t>(i) - 1];
}

void TDatedListForm::FormShow(TObject*) {
  restoreColumnWidths();
  loadPage();
}

// The server reads these values by position, so their order and 32-bit width are fixed: optional
// branch id, start stamp, end stamp.
void TDatedListForm::putParameters(WWWconnection& con) {
  if (sendsBranchId) putValue<std::int32_t>(con, chosenBranch());
  putValue<std::int32_t>(con, fromTDateTime(fromDate.DateTime()).stamp);
  putValue<std::int32_t>(con, fromTDateTime(toDate.DateTime()).stamp);
}

std::vector<std::string> TDatedListForm::conditions() const {
  std::vector<std::string> all;
  // Branch id 0 means all branches, so no condition is added for it. Sending "branch=0" would ask
  // for a branch with that id instead.
  if (const std::int32_t b = chosenBranch(); b != 0) all.push_back("branch=" + std::to_string(b));
  for (std::string& c : faceConditions()) all.push_back(std::move(c));
  const std::string text = trimmedText(description.Text());
  if (!text.empty()) all.push_back(likeCondition("description", text));
  return all;
}

// A call must take exactly one value off the link, of the type the server wrote for that column,
// or the cells after it are read from the wrong place.
std::string TDatedListForm::readCell(WWWconnection& con, int col) {
  if (col == 1) return formatDateSlashed(dbDateTime::fromTime(getValue<std::int32_t>(con)));
  return ::getString(con);
}

void TDatedListForm::idKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  // The typed text counts for this load only, on the page shown.
  loadPage();
  // Emptied after the load and not before, because conditions() takes the search text straight
  // from this box.
  description.setText("");
}

void TDatedListForm::updateActionExecute(TObject* sender) {
  if (!updateAction.Enabled()) return;
  TPagedListForm::updateActionExecute(sender);
}

// For a bound employee the first selected row's branch name is turned back into an id before the
// base class does the deleting. Rows of the grid carry the name but not the branch id.
void TDatedListForm::deleteActionExecute(TObject* sender) {
  if (pickerMode() || connection == nullptr) return;
  const std::vector<int> rows = selectedRows();
  if (boundGuardsRows && boundBranch != 0 && !rows.empty()) {
    const std::string& name = grid.cell(branchColumn, rows.front());
    // Starts after "所有" and stops at the shorter of the two lists, so branchIds[i - 1] is always
    // in range.
    for (int i = 1; i < static_cast<int>(branch.Items.size()) && static_cast<std::size_t>(i) <= branchIds.size(); ++i) {
      if (branch.Items[static_cast<std::size_t>(i)] != name) continue;
      if (branchIds[static_cast<std::size_t>(i) - 1] != boundBranch) {
        showMessageBox("沒有權限刪除.", this);
        return;
      }
      break;
    }
  }
  TPagedListForm::deleteActionExecute(sender);
}

// Drops the leading "所有", so list item 1 becomes form item 0 and the form's ids line up with its
// items directly. With choose false the box is left for showStored to set.
void TDatedListForm::offerBranches(TDatedRecordForm& form, bool choose) const {
  form.decimals = decimals;
  // Passing 0 when rows are not guarded keeps showStored from hiding the save button for another
  // branch's record.
  form.boundBranch = boundGuardsRows ? boundBranch : 0;
  form.branch.Items.clear();
  form.branchIds.clear();
  for (std::size_t i = 1; i < branch.Items.size() && i <= branchIds.size(); ++i) {
    form.branch.Items.push_back(branch.Items[i]);
    form.branchIds.push_back(branchIds[i - 1]);
  }
  if (!choose) return;
  // The order matters: being bound outranks the list's own choice, and the first branch is the
  // fallback when the list shows all.
  if (boundBranch != 0) {
    form.chooseBranch(boundBranch);
    form.branch.Enabled = false;
  } else if (formFollowsListBranch && chosenBranch() != 0) {
    form.chooseBranch(chosenBranch());
  } else if (!form.branchIds.empty()) {
    form.branch.setItemIndex(0);
  }
}

std::string TDatedListForm::money(double value, bool compact) const {
  return orders::formatMoney(moneyOf(value), compact, decimals);
}

void TDatedListForm::loadCategoryBox(const char* table) {
  // A list without a category filter leaves categoryBox null, and then nothing is requested from
  // the server.
  if (categoryBox == nullptr) return;
  categoryBox->Items.assign(1, "所有");
  categoryIds.clear();
  for (auto& [oid, name] : codeTable(connection, table)) {
    categoryIds.push_back(oid);
    categoryBox->Items.push_back(std::move(name));
  }
  categoryBox->setItemIndex(0);
}

// A missing box counts as "所有". Otherwise the same shift as for branches applies: item 1 is
// categoryIds[0].
std::int32_t TDatedListForm::chosenCategory() const {
  const int i = categoryBox != nullptr ? categoryBox->ItemIndex() : 0;
  if (i < 1 || static_cast<std::size_t>(i) > categoryIds.size()) return 0;
  return categoryIds[static_cast<std::size_t>(i) - 1];
}

// Reuses what loadCategoryBox fetched instead of asking the server again. Leaving out item 0 makes
// the form's index i match categoryIds[i].
void TDatedListForm::offerCategories(TDatedRecordForm& form, bool chooseFirst) const {
  form.category.Items.clear();
  form.categoryIds = categoryIds;
  if (categoryBox != nullptr) {
    for (std::size_t i = 1; i < categoryBox->Items.size(); ++i) form.category.Items.push_back(categoryBox->Items[i]);
  }
  form.category.setItemIndex(chooseFirst && !form.categoryIds.empty() ? 0 : -1);
}

// Without newRowOnTop, or with a form of another type, the page is fetched again. Otherwise the
// row is built from the form and the server's reply, with no further request.
void TDatedListForm::recordInserted() {
  auto* form = dynamic_cast<TDatedRecordForm*>(insertedForm);
  if (!newRowOnTop || form == nullptr) {
    reload();
    return;
  }
  // On top whatever its date, and counted beside the rows at once.
  const std::vector<std::string> cells = rowOf(*form, insertedReply, false);
  // Marks go before the insert, which moves the existing rows down by one.
  clearMarks();
  grid.InsertRows(1, 1);
  for (std::size_t c = 0; c < cells.size() && static_cast<int>(c) < grid.ColCount(); ++c) {
    grid.Cells[static_cast<int>(c)][1] = cells[c];
  }
  grid.setFixedRows(1);
  grid.setRow(1);
  // The row stays visible even when it lies outside the filter; it is just left out of the total.
  if (!filterTakes(*form)) return;
  ++pageTotal;
  totalRecord.Caption = "總數: " + std::to_string(pageTotal);
  // With offset 20 and 11 data rows, the new one included, this shows "21-31".
  displayRecord.Caption = "顯示: " + std::to_string(pageOffset + 1) + "-" + std::to_string(pageOffset + dataRowCount());
}

bool TDatedListForm::filterTakes(const TDatedRecordForm& form) const {
  const double day = form.transDate.DateTime();
  // The cast drops the time of day from the start, so a record from any hour of the first day
  // counts. The end keeps its time: a record at 45000.5 passes a range of 45000.0 to 45000.99999.
  if (day < static_cast<double>(static_cast<std::int64_t>(fromDate.DateTime())) || day > toDate.DateTime()) return false;
  const std::int32_t b = chosenBranch();
  return b == 0 || form.chosenBranch() == b;
}

void TDatedListForm::recordUpdated(int row, TRecordFormBase& form) {
  auto* dated = dynamic_cast<TDatedRecordForm*>(&form);
  if (!changeInPlace || dated == nullptr) {
    reload();
    return;
  }
  const std::vector<std::string> cells = rowOf(*dated, std::atoi(grid.cell(0, row).c_str()), true);
  // Starts at 1 because column 0 holds the object id, which a change does not alter.
  for (std::size_t c = 1; c < cells.size() && static_cast<int>(c) < grid.ColCount(); ++c) {
    grid.Cells[static_cast<int>(c)][row] = cells[c];
  }
}

void TDatedListForm::printActionExecute(TObject*) {
  if (pickerMode()) return;
  if (dataRowCount() == 0) {
    showMessageBox("No record.", this);
    return;
  }
  if (shopNameTitle) printGridPreview(this, grid, shopName, Caption, "", lastLeftColumn, 130);
  else printGridPreview(this, grid, Caption, printTitle(), "", lastLeftColumn, 130);
}

// Compared as text, "1,200.00" would come before "300.00". Cells that do not parse as amounts keep
// their text.
void TDatedListForm::gridCanSort(TObject*, int col, bool&) {
  if (col != moneyColumn) return;
  // The amounts sort as numbers: plain decimals while the grid sorts.
  for (int r = 1; r <= dataRowCount(); ++r) {
    try {
      grid.Cells[col][r] = orders::formatNumber(moneyOf(parseAmount(grid.cell(col, r))), 4);
    } catch (const EConvertError&) {
    }
  }
}

// Must cover the same column as gridCanSort, or the plain four-decimal texts would stay on screen
// after a sort.
void TDatedListForm::gridClickSort(TObject*, int col) {
  if (col != moneyColumn) return;
  for (int r = 1; r <= dataRowCount(); ++r) {
    try {
      grid.Cells[col][r] = money(parseAmount(grid.cell(col, r)), compactMoney);
    } catch (const EConvertError&) {
    }
  }
}

// drawListCell right-aligns the columns after the one it is given, so passing col - 1 moves just
// this cell to the right: column 3 is drawn with 2 as the last left one.
void TDatedListForm::drawCell(int col, int row, const TRect& rect) {
  const bool right = std::find(rightDrawnColumns.begin(), rightDrawnColumns.end(), col) != rightDrawnColumns.end();
  drawListCell(grid, col, row, rect, right ? col - 1 : lastLeftColumn);
}
