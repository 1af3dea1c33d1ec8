/*
 * Lists the branches with their cash and total, and edits one branch in a form of its own.
 * loadBranches fills the grid, and makeRecordForm builds the branch choices from those grid rows,
 * so the list must be loaded before a form is made. The form turns a record into boxes and back,
 * while the receipt layouts are fetched later, when it is shown. Combo boxes hold names alone;
 * parallel vectors of object ids, in the same order, turn a chosen item into the id that is
 * stored.
 */
#include "client/records/branch_list_form.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <functional>

#include "client/orders/core/link_exchange.h"
#include "client/forms/list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "schema/branch.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* helpPageOf = "/client_help/setting.htm";

// Item i of a list whose item 0 is "none": 0, else the object id beside it.
std::int32_t oidOfItem(const TComboBox& box, const std::vector<std::int32_t>& oids) {
  // With ids {7, 9}, item 2 gives oids[1] = 9. Item 0, no selection (-1) and an item past the end
  // all give 0.
  const int i = box.ItemIndex();
  if (i < 1 || static_cast<std::size_t>(i) > oids.size()) return 0;
  return oids[static_cast<std::size_t>(i) - 1];
}

// The item of an object id in such a list (item 0 when none matches).
int itemOfOid(std::int32_t oid, const std::vector<std::int32_t>& oids) {
  // The reverse of oidOfItem: with ids {7, 9}, id 9 is found at index 1 and gives item 2. Id 0
  // means none, so it is not searched for.
  for (std::size_t i = 0; i < oids.size(); ++i) {
    if (oid != 0 && oids[i] == oid) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace

// ---- the branch form ----

TBranchForm::TBranchForm(TComponent* owner) : TRecordFormBase(owner) {
  Name = "BranchForm";
  Caption = "分店資料";
  setClientSize(460, 560);
  field(idLabel, "分店編號:", id, 12, 160);
  field(nameLabel, "分店名稱:", name_, 46, 240);
  field(poLabel, "入貨字串:", po, 80, 120);
  field(poIdLabel, "入貨編號:", poId, 80, 120);
  field(soLabel, "銷售字串:", so, 114, 120);
  field(soIdLabel, "銷售編號:", soId, 114, 120);
  field(shiftLabel, "調貨字串:", shift, 148, 120);
  field(shiftIdLabel, "調貨編號:", shiftId, 148, 120);
  field(srLabel, "退貨字串:", sr, 182, 120);
  field(srIdLabel, "退貨編號:", srId, 182, 120);
  field(cashLabel, "現金:", cash, 216, 160);
  field(soSetupLabel, "銷售格式:", soSetup, 250, 240);
  field(srSetupLabel, "退貨單格式:", srSetup, 284, 240);
  kit::place(warehouse, 160, 318, 200, 28).Caption = "貨倉";
  field(wBranchLabel, "所屬倉庫:", wBranch, 352, 240);
  field(srBranchLabel, "退貨分店:", srBranch, 386, 240);
  // The prefixes are kept as loaded: their boxes never show.
  for (TControl* c : std::initializer_list<TControl*>{&poLabel, &po, &soLabel, &so, &shiftLabel, &shift, &srLabel, &sr}) {
    c->Visible = false;
  }
  for (TEdit* n : {&poId, &soId, &shiftId, &srId}) {
    // A starting value for a new branch; recordToForm replaces it for a stored one.
    n->setText("10000");
    // A number that is not a whole one (or beyond what the record
    // carries) is refused before anything is sent.
    wholeNumber(*n, INT32_MIN, INT32_MAX);
  }
  cash.setText("0");
  // Cash is shown but cannot be edited here.
  cash.Enabled = false;
  id.CharCase = TEditCharCase::ecUpperCase;
  // Drop-down lists take no typed text, so a choice is an item index that can be looked up in the
  // id vectors.
  for (TComboBox* box : {&soSetup, &srSetup, &wBranch, &srBranch}) box->Style = TComboBoxStyle::csDropDownList;
  // Item 0 of both branch lists means no branch and is stored as 0. The ids in branchOids
  // therefore start at item 1.
  wBranch.Items = {"沒有"};
  wBranch.setItemIndex(0);
  srBranch.Items = {"不能退貨"};
  srBranch.setItemIndex(0);
  require(name_, "請輸入名稱");
  helpPage = helpPageOf;
  ActiveControl = &id;
  OnShow = std::bind_front(&TBranchForm::FormShow, this);
}

void TBranchForm::FormShow(TObject*) {
  // Names and ids are emptied together, since an item index is used directly as an index into the
  // ids. Unlike the branch lists, these have no "none" item.
  soSetup.Items.clear();
  srSetup.Items.clear();
  soSetupOids_.clear();
  srSetupOids_.clear();
  if (connection == nullptr) return;
  putString(*connection, "ReceiptSetup");
  if (!orders::exchange(*connection, LISTRECORD)) return;
  try {
    const std::int32_t n = getValue<std::int32_t>(*connection);
    for (std::int32_t i = 0; i < n; ++i) {
      // An entry is an id and two texts. The first text is not used but has to be read to reach
      // the second, the layout name.
      const std::int32_t oid = getValue<std::int32_t>(*connection);
      ::getString(*connection);
      const std::string layout = ::getString(*connection);
      // Added after the whole entry is read, so a reply that breaks off cannot leave a name
      // without its id.
      soSetup.Items.push_back(layout);
      srSetup.Items.push_back(layout);
      soSetupOids_.push_back(oid);
      srSetupOids_.push_back(oid);
    }
  } catch (const LinkError&) {
  }
  // Picks the record's layout, or the first if its id is not listed: with ids {4, 6, 8}, 6 selects
  // item 1 and 5 selects item 0. A new branch, whose id is still 0, normally gets the first. An
  // empty list is left without a selection.
  auto choose = [](TComboBox& box, const std::vector<std::int32_t>& oids, std::int32_t oid) {
    if (oids.empty()) return;
    int chosen = 0;
    for (std::size_t i = 0; i < oids.size(); ++i) {
      if (oids[i] == oid) chosen = static_cast<int>(i);
    }
    box.setItemIndex(chosen);
  };
  choose(soSetup, soSetupOids_, soSetupOid_);
  choose(srSetup, srSetupOids_, srSetupOid_);
}

void TBranchForm::formToRecord(Branch& r) {
  // Starts the form's text buffer afresh before the first keep; the record's texts stay in it
  // until it is filled again.
  startFill();
  r.id = keep(id.Text());
  r.name = keep(name_.Text());
  r.po = keep(po.Text());
  r.so = keep(so.Text());
  r.shift = keep(shift.Text());
  r.sr = keep(sr.Text());
  // The range set by wholeNumber in the constructor is that of a 32-bit integer, so a number that
  // passed that check fits the cast.
  r.poId = static_cast<std::int32_t>(numberIn(poId));
  r.soId = static_cast<std::int32_t>(numberIn(soId));
  r.shiftId = static_cast<std::int32_t>(numberIn(shiftId));
  r.srId = static_cast<std::int32_t>(numberIn(srId));
  // The server keeps the stored balance; the shown one goes back as read.
  try {
    r.cash = parseAmount(cash.Text());
  } catch (const EConvertError&) {
    r.cash = 0.0;
  }
  r.version = version;
  r.warehouse = warehouse.Checked();
  // From here on `so` is the item index and hides the edit box of the same name, and `sr` does
  // likewise below; the texts of both boxes are read above. Without a valid selection the layout
  // reference is left as the new record had it.
  const int so = soSetup.ItemIndex();
  if (so >= 0 && static_cast<std::size_t>(so) < soSetupOids_.size()) {
    r.soSetup = dbReference<ReceiptSetup>(static_cast<oid_t>(soSetupOids_[static_cast<std::size_t>(so)]));
  }
  const int sr = srSetup.ItemIndex();
  if (sr >= 0 && static_cast<std::size_t>(sr) < srSetupOids_.size()) {
    r.srSetup = dbReference<ReceiptSetup>(static_cast<oid_t>(srSetupOids_[static_cast<std::size_t>(sr)]));
  }
  r.wBranch = oidOfItem(wBranch, branchOids);
  r.srBranch = oidOfItem(srBranch, branchOids);
}

void TBranchForm::recordToForm(const Branch& r) {
  id.setText(r.id);
  name_.setText(r.name);
  po.setText(r.po);
  so.setText(r.so);
  shift.setText(r.shift);
  sr.setText(r.sr);
  poId.setText(std::to_string(r.poId));
  soId.setText(std::to_string(r.soId));
  shiftId.setText(std::to_string(r.shiftId));
  srId.setText(std::to_string(r.srId));
  // Uses the form's `decimals`, so that has to be set before a record is shown.
  cash.setText(formatDecimals(r.cash, decimals));
  version = r.version;
  warehouse.setChecked(r.warehouse);
  // The layout lists are not filled yet when a record is read ahead of showing the form. The ids
  // wait here until FormShow can select them.
  soSetupOid_ = static_cast<std::int32_t>(r.soSetup.getOid());
  srSetupOid_ = static_cast<std::int32_t>(r.srSetup.getOid());
  // These look up the ids in branchOids, so makeRecordForm fills the lists before a record is
  // read. A branch that is not listed falls back to item 0.
  wBranch.setItemIndex(itemOfOid(r.wBranch, branchOids));
  srBranch.setItemIndex(itemOfOid(r.srBranch, branchOids));
}

void TBranchForm::putRecord(WWWconnection& con) {
  Branch r;
  formToRecord(r);
  writeRecord(r, con);
}

void TBranchForm::getRecord(WWWconnection& con) {
  Branch r;
  readRecord(r, con);
  recordToForm(r);
}

// ---- the list ----

TBranchListForm::TBranchListForm(TComponent* owner) : TListFormBase(owner) {
  Name = "BranchListForm";
  Caption = "分店列表";
  table = "Branch";
  helpPage = helpPageOf;
  messages = {"編號已存在.", "版本錯誤, 這資料已被其他用戶更改了.", "刪除資料 '", "' 嗎?", "無法刪除 '", "'"};
  // Column 2 is the name, so the messages quote a branch by name and not by its code.
  deleteCell = 2;
  refusedCell = 2;
  filterPanel.Visible = false;
  setClientSize(560, 520);
  grid.setFixedCols(0);
  columns({{"ID", 1}, {"編號", 100}, {"名稱", 300}, {"現金", 100}});
  // Changes run from F3 and a double click; the button stays hidden.
  updateButton.Visible = false;
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TBranchListForm::printActionExecute, this));
  printButton.setAction(&printAction);
  printButton.Hint = "列印資料";
  kit::label(totalAmount, actionPanel, "總現金: 0", 8, 18);
  kit::Row(actionPanel, 130, 8, 40).add(insertButton, 90).add(deleteButton, 90).add(closeButton, 90).add(printButton,
                                                                                                          90);
  grid.OnDrawCell = [this](TObject*, int col, int row, TRect rect, TGridDrawState) { drawCell(col, row, rect); };
}

void TBranchListForm::drawCell(int col, int row, const TRect& rect) {
  TColor fill = grid.Color;
  // The header is tested first, so it keeps its own colour even if the selection were to start
  // there.
  if (row < grid.FixedRows()) fill = grid.FixedColor;
  else if (row == grid.Selection().Top) fill = clHighlight;
  drawChooserCell(grid, fill, col, row, rect, 2);
}

void TBranchListForm::loadBranches() {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "Branch");
  // Rows are gathered first and shown afterwards. If the request fails, the grid is cut to its
  // header and the total becomes zero.
  std::vector<std::array<std::string, 4>> rows;
  if (orders::exchange(con, LISTRECORD)) {
    try {
      const std::int32_t n = getValue<std::int32_t>(con);
      for (std::int32_t i = 0; i < n; ++i) {
        std::array<std::string, 4> row;
        // Four cells a row: the object id, then the code, name and cash as texts, in the order of
        // the columns.
        row[0] = std::to_string(getValue<std::int32_t>(con));
        for (std::size_t c = 1; c < 4; ++c) row[c] = ::getString(con);
        rows.push_back(std::move(row));
      }
    } catch (const LinkError&) {
      // A reply cut short shows the rows read so far.
    }
  }
  double total = 0.0;
  // Marks belong to the old rows, so they are cleared before the rows are replaced.
  clearMarks();
  grid.setRowCount(1 + static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < 4; ++c) grid.Cells[c][static_cast<int>(r) + 1] = rows[r][static_cast<std::size_t>(c)];
    // The total is added up from the cash texts of the reply. The try stands inside the loop so
    // that one unreadable amount does not lose the rest: "120.50", "-" and "80" give 200.50.
    try {
      total += parseAmount(rows[r][3]);
    } catch (const EConvertError&) {
      // A balance the server could not show as a number adds nothing.
    }
  }
  // Fixing the header and selecting the first branch both need a data row to exist.
  if (!rows.empty()) {
    grid.setFixedRows(1);
    grid.setRow(1);
  }
  totalAmount.Caption = "總現金: " + formatAmount(total, false, decimals);
}

std::unique_ptr<TRecordFormBase> TBranchListForm::makeRecordForm(bool forInsert) {
  auto form = std::make_unique<TBranchForm>(this);
  // Passed on before any record is shown, as the cash box is formatted with it.
  form->decimals = decimals;
  // Both branch lists follow the grid's rows; a new branch starts without
  // a returns branch (one is chosen through a change).
  for (int r = 1; r < grid.RowCount(); ++r) {
    form->branchOids.push_back(std::atoi(grid.cell(0, r).c_str()));
    form->wBranch.Items.push_back(grid.cell(2, r));
    if (!forInsert) form->srBranch.Items.push_back(grid.cell(2, r));
  }
  form->wBranch.setItemIndex(0);
  form->srBranch.setItemIndex(0);
  return form;
}

void TBranchListForm::printActionExecute(TObject*) {
  if (pickerMode()) return;
  // With no data rows there is nothing to preview, so the user is told instead.
  if (dataRowCount() == 0) {
    showMessageBox("No record.", this);
    return;
  }
  // The total goes out as its caption text, so the paper shows the figure of the last load.
  printGridPreview(this, grid, shopName, Caption, totalAmount.Caption, 2, 130);
}

void registerBranchForms() {
  registerBackOfficeForm(BackOfficeForm::branches, [](BackOfficeOpening& o) {
    TBranchListForm list(o.owner);
    list.connection = o.connection;
    // The caller's rights switch the three actions before the list is shown.
    list.insertAction.setEnabled(o.canInsert);
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    // Filled before ShowModal, because nothing here loads the list when it is shown.
    list.loadBranches();
    return static_cast<int>(list.ShowModal());
  });
}
