/*
 * Shows the employees in a grid, opens a dialog to add, change or copy one, and offers the list to
 * the back-office menu. The id and branch boxes become a text condition that goes out with the
 * read, and the rows that come back fill the grid. The list builds the dialog and lends it its
 * branch items, so both boxes count alike: item 0 stands for no branch and item n for branchOids[n
 * - 1]. The rights travel as five integer bit sets, which the dialog unfolds into check lists and
 * folds up again on saving.
 */
#include "client/records/employee_list_form.h"

#include <algorithm>

#include <climits>
#include <cstdlib>
#include <functional>

#include "client/forms/back_office_forms.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* helpPageOf = "/client_help/setting.htm";

// A check list of a rights table, every item checked (a new employee has
// every right).
template <std::size_t N>
void fillRights(TCheckListBox& list, const EmployeeRight (&rights)[N]) {
  // The table's order becomes the item order and with it the bit order of the saved set, so a
  // right put in the middle of a table would shift the meaning of sets already stored.
  list.Items.clear();
  for (const EmployeeRight& r : rights) list.Items.push_back(r.caption);
  for (std::size_t i = 0; i < N; ++i) list.setChecked(static_cast<int>(i), true);
}

// The set is rebuilt whole from the checked items: item n is bit n.
std::int32_t rightsOf(const TCheckListBox& list) {
  // Items 0 and 2 checked give 1 + 4 = 5. Starting from 0 means that a bit without a checked item
  // here is cleared by the save, whatever the stored set held.
  std::int32_t set = 0;
  for (int i = 0; i < static_cast<int>(list.Items.size()) && i < 19; ++i) {
    if (list.Checked(i)) set |= rightMask(i);
  }
  return set;
}

// Sets the unchecked state as well as the checked one, because the constructor has ticked the
// whole list and those ticks would otherwise stay on a stored employee.
void showRights(TCheckListBox& list, std::int32_t set) {
  for (int i = 0; i < static_cast<int>(list.Items.size()); ++i) list.setChecked(i, hasRight(set, i));
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

// ---- the employee form ----

TEmployeeForm::TEmployeeForm(TComponent* owner) : TRecordFormBase(owner) {
  Name = "EmployeeForm";
  Caption = "員工資料";
  setClientSize(960, 620);
  field(idLabel, "登入編號:", id, 16, 160);
  field(passwordLabel, "登入密碼:", password, 50, 160);
  field(nameLabel, "員工名稱:", name_, 84, 240);
  field(emailLabel, "電郵:", email, 118, 240);
  field(telephoneLabel, "聯絡電話:", telephone, 152, 160);
  field(branchLabel, "分店:", branch, 186, 200);
  field(hdsnLabel, "硬碟編號:", hdsn, 220, 160);
  kit::label(hdsnNote, "註: 硬碟編號是員工可以登入的硬碟編號, 0 代表任何電腦可以登入.", 24, 254);
  field(remarkLabel, "備註:", remark, 280, 240);
  kit::place(remark, 160, 280, 240, 80);
  int y = 370;
  for (TCheckBox* box : {&productCost, &toOnly, &isQuit, &morningLeave, &webLogin, &quickSave}) {
    // y is a counter here rather than a position: (y - 370) / 30 is the box number, its parity the
    // column, and the integer division by 60 the row. The third box has y = 430, so column 0 and
    // row 1: left 24, top 400.
    kit::place(*box, 24 + ((y - 370) / 30 % 2) * 180, 370 + (y - 370) / 60 * 30, 170, 24);
    y += 30;
  }
  productCost.Caption = "查看貨品成本";
  toOnly.Caption = "只能儲存暫存單";
  isQuit.Caption = "已離職";
  morningLeave.Caption = "早上下班";
  webLogin.Caption = "Web登入";
  quickSave.Caption = "快速結帳";
  const std::pair<TLabel*, const char*> heads[] = {
      {&useLabel, "使用"}, {&insertLabel, "加入"}, {&updateLabel, "更改"}, {&deleteLabel, "刪除/注消"}, {&eoLabel, "貨單"}};
  TCheckListBox* lists[] = {&permission, &insertPermission, &updatePermission, &deletePermission, &eoPermission};
  for (int i = 0; i < 5; ++i) {
    kit::label(*heads[i].first, heads[i].second, 420 + i * 108, 16);
    kit::place(*lists[i], 420 + i * 108, 40, 104, 500);
  }
  fillRights(permission, useRights);
  fillRights(insertPermission, insertRights);
  fillRights(updatePermission, updateRights);
  fillRights(deletePermission, deleteRights);
  fillRights(eoPermission, orderNoteRights);
  // A list is as wide as its longest right (and its box) needs, the next
  // one beside it: no right is cut.
  int left = 420;
  for (int i = 0; i < 5; ++i) {
    int widest = 0;
    for (const std::string& item : lists[i]->Items) widest = std::max(widest, measureText(lists[i]->Font, item).cx);
    // The 32 leaves space for the check box beside the text, and 104 is the least width. A widest
    // caption of 90 gives 122, so the next list starts at 420 + 122 + 4 = 546.
    const int width = std::max(104, widest + 32);
    heads[i].first->Left = left;
    lists[i]->Left = left;
    lists[i]->Width = width;
    left += width + 4;
  }
  if (left + 4 > ClientWidth()) setClientSize(left + 4, ClientHeight());
  productCost.setChecked(true);
  hdsn.setText("0");
  for (TEdit* box : {&id, &password, &hdsn}) box->CharCase = TEditCharCase::ecUpperCase;
  password.PasswordChar = '*';
  branch.Style = TComboBoxStyle::csDropDownList;
  require(id, "請輸入編號");
  require(name_, "請輸入名稱");
  // The rule reads passwordRequired when it is checked, not now, so the list can still set the
  // flag after the dialog is built.
  rule(password, "請輸入密碼", [this](const std::string& text) { return !passwordRequired || !text.empty(); });
  // The terminal number is a decimal int32, refused like any number box.
  wholeNumber(hdsn, INT32_MIN, INT32_MAX);
  helpPage = helpPageOf;
  ActiveControl = &id;
  OnShow = std::bind_front(&TEmployeeForm::FormShow, this);
}

void TEmployeeForm::FormShow(TObject*) {
  const ClientSettings& s = clientSettings();
  // Hiding changes the view alone: formToRecord still reads these boxes, so a stored employee
  // keeps rights that aren't shown, and a new one is saved with the ticks the constructor set.
  eoLabel.Visible = s.showOrderNoteRights;
  eoPermission.Visible = s.showOrderNoteRights;
  toOnly.Visible = s.showHeldOnlyRight;
}

void TEmployeeForm::formToRecord(Employee& r) {
  startFill();
  r.id = keep(upper(id.Text()));
  r.password = keep(upper(password.Text()));
  r.name = keep(name_.Text());
  r.remark = keep(remark.Text());
  r.email = keep(email.Text());
  r.telephone = keep(telephone.Text());
  r.hdsn = static_cast<std::int32_t>(numberIn(hdsn));
  r.permission = rightsOf(permission);
  r.insertPermission = rightsOf(insertPermission);
  r.updatePermission = rightsOf(updatePermission);
  r.deletePermission = rightsOf(deletePermission);
  r.eoPermission = rightsOf(eoPermission);
  r.productCost = productCost.Checked();
  r.toOnly = toOnly.Checked();
  r.isQuit = isQuit.Checked();
  r.morningLeave = morningLeave.Checked();
  r.webLogin = webLogin.Checked();
  r.quickSave = quickSave.Checked();
  r.version = version;
  // Comes from branchOid and not from the branch box, so branchOid must be brought up to date
  // before this runs.
  r.branch = dbReference<Branch>(static_cast<oid_t>(branchOid));
}

void TEmployeeForm::recordToForm(const Employee& r) {
  id.setText(r.id);
  password.setText(r.password);
  name_.setText(r.name);
  remark.setText(r.remark);
  email.setText(r.email);
  telephone.setText(r.telephone);
  hdsn.setText(std::to_string(r.hdsn));
  showRights(permission, r.permission);
  showRights(insertPermission, r.insertPermission);
  showRights(updatePermission, r.updatePermission);
  showRights(deletePermission, r.deletePermission);
  showRights(eoPermission, r.eoPermission);
  productCost.setChecked(r.productCost);
  toOnly.setChecked(r.toOnly);
  isQuit.setChecked(r.isQuit);
  morningLeave.setChecked(r.morningLeave);
  webLogin.setChecked(r.webLogin);
  quickSave.setChecked(r.quickSave);
  version = r.version;
  branchOid = static_cast<std::int32_t>(r.branch.getOid());
  // The box shows the employee's own branch: saved as shown, the employee
  // stays bound to it.
  if (itemOfBranch) branch.setItemIndex(itemOfBranch(branchOid));
}

void TEmployeeForm::putRecord(WWWconnection& con) {
  Employee r;
  formToRecord(r);
  // A typed password goes to the server in clear (it stores its hash); an
  // empty box sends nothing and the stored password stays.
  writeRecordWithSecrets(r, con);
}

void TEmployeeForm::getRecord(WWWconnection& con) {
  Employee r;
  readRecord(r, con);
  recordToForm(r);
}

// ---- the list ----

TEmployeeListForm::TEmployeeListForm(TComponent* owner) : TCodeTableListForm(owner) {
  Name = "EmployeeListForm";
  Caption = "員工資料列表";
  table = "Employee";
  helpPage = helpPageOf;
  setClientSize(620, 520);
  columns({{"ID", 1}, {"編號", 100}, {"分店", 100}, {"名稱", 300}});
  grid.setFixedCols(0);
  messages = {"編號已存在.", "版本錯誤, 這資料已被其他用戶更改了.", "刪除資料編號 '", "' 嗎?", "無法刪除編號 '", "'"};
  deleteCell = 1;
  refusedCell = 1;
  filterPanel.Visible = true;
  kit::label(idLabel, filterPanel, "員工編號", 8, 12);
  kit::place(id, filterPanel, 76, 8, 120, 28);
  kit::place(searchButton, filterPanel, 200, 6, 60, 32).Caption = "尋找";
  kit::label(branchLabel, filterPanel, "分店:", 280, 12);
  kit::place(branch, filterPanel, 320, 8, 160, 28);
  id.CharCase = TEditCharCase::ecUpperCase;
  branch.Style = TComboBoxStyle::csDropDownList;
  using Self = TEmployeeListForm;
  kit::bindAction(copyAction, "複製加入", nullptr, std::bind_front(&Self::copyActionExecute, this));
  copyAction.setHint("加入資料");
  copyButton.setAction(&copyAction);
  kit::place(copyButton, actionPanel, 8 + 4 * 106, 8, 100, 40);
  id.OnKeyPress = std::bind_front(&Self::idKeyPress, this);
  // "尋找" runs the same search as Enter.
  searchButton.OnClick = [this](TObject*) { loadEmployees(); };
  branch.OnChange = [this](TObject*) { loadEmployees(); };
  OnShow = std::bind_front(&Self::FormShow, this);
}

// Item 1 gives branchOids[0]. Item 0, the -1 of a box with no choice and an item past the list all
// give 0, which the callers take as no branch.
std::int32_t TEmployeeListForm::branchOfItem(int item) const {
  if (item < 1 || item > static_cast<int>(branchOids.size())) return 0;
  return branchOids[static_cast<std::size_t>(item - 1)];
}

// With branch oid 7 chosen and A01 typed, an open branch box gives a condition on the id alone, a
// locked one gives branch=7 and the id. FormShow locks the box just when an item above 0 is
// chosen, so the " and " has a left side. With neither set, the filter is empty.
std::string TEmployeeListForm::filterText() const {
  std::string filter;
  if (branch.ItemIndex() > 0) filter = "branch=" + std::to_string(branchOfItem(branch.ItemIndex()));
  const std::string typed = id.Text();
  if (!typed.empty()) {
    // A typed id is looked for in every branch, unless the user is bound
    // to one.
    if (branch.Enabled) filter = "id=" + quotedText(typed);
    else filter += " and id=" + quotedText(typed);
  }
  return filter;
}

void TEmployeeListForm::putParameters(WWWconnection& con) { putString(con, filterText().c_str()); }

void TEmployeeListForm::loadEmployees() {
  if (connection == nullptr) return;
  const auto read = readList(3);
  if (!read) return;
  const auto& rows = *read;
  // The header row is released first because the count may drop to 1, the header alone; it is
  // fixed again further down when a row follows it. Three matches make four rows.
  grid.setFixedRows(0);
  grid.setRowCount(1 + static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < 4; ++c) grid.Cells[c][static_cast<int>(r) + 1] = rows[r][static_cast<std::size_t>(c)];
  }
  if (rows.empty()) return;
  grid.setFixedRows(1);
  grid.setRow(1);
  // A lone match is the choice; the modal loop ignores it while opening.
  if (pickerMode() && rows.size() == 1) ModalResult = mrOk;
}

void TEmployeeListForm::FormShow(TObject*) {
  if (branchNames.empty()) branchNames = sessionBranchNames();
  branch.Items.assign(1, "所有");
  branch.Items.insert(branch.Items.end(), branchNames.begin(), branchNames.end());
  const std::int32_t own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
  int item = 0;
  // Names and oids are matched by position. The second bound stops where the names run out: with
  // three oids and two names there are three items, and the last i tried is 1.
  for (std::size_t i = 0; i < branchOids.size() && i + 1 < branch.Items.size(); ++i) {
    if (own != 0 && branchOids[i] == own) item = static_cast<int>(i) + 1;
  }
  branch.setItemIndex(item);
  // An employee of one branch sees and keeps that branch only.
  branch.Enabled = item == 0;
  // Comes last because filterText reads the chosen item and whether the box is enabled.
  loadEmployees();
}

void TEmployeeListForm::idKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Clears the key so that Enter isn't handled further; the text is then selected, so the next id
  // typed replaces it.
  key = 0;
  loadEmployees();
  id.SelectAll();
}

std::unique_ptr<TEmployeeForm> TEmployeeListForm::employeeForm(int item) {
  auto form = std::make_unique<TEmployeeForm>(this);
  form->branch.Items = branch.Items;
  form->branch.setItemIndex(item);
  form->branch.Enabled = branch.Enabled;
  form->itemOfBranch = [this](std::int32_t oid) {
    for (std::size_t i = 0; oid != 0 && i < branchOids.size() && i + 1 < branch.Items.size(); ++i)
      if (branchOids[i] == oid) return static_cast<int>(i) + 1;
    return 0;
  };
  // The record takes the branch of the item chosen when it is saved.
  form->saveAction.OnExecute = [f = form.get(), this](TObject* sender) {
    // f is a plain pointer, which holds as long as the handler does: the action is a member of the
    // same form. The item has to be turned into an oid before the save runs.
    f->branchOid = branchOfItem(f->branch.ItemIndex());
    f->saveActionExecute(sender);
  };
  return form;
}

std::unique_ptr<TRecordFormBase> TEmployeeListForm::makeRecordForm(bool forInsert) {
  // A new employee starts on the branch the list is filtered by. For a stored one, item 0 is just
  // a start, replaced when recordToForm shows the record's branch.
  if (forInsert) return employeeForm(branch.ItemIndex());
  auto form = employeeForm(0);
  form->passwordRequired = copying_;
  return form;
}

void TEmployeeListForm::copyActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) {
    showMessageBox("沒有選擇資料.", this);
    return;
  }
  // The flag is up just while the dialog is fetched, where makeRecordForm reads it to demand a
  // password; a later ordinary change must find it down. With several rows selected, the first is
  // copied.
  copying_ = true;
  std::unique_ptr<TRecordFormBase> form = fetchedForm(std::atoi(grid.cell(0, rows.front()).c_str()));
  copying_ = false;
  if (!form) {
    showMessageBox("不能複製.", this);
    return;
  }
  insertThrough(std::move(form));
}

void TEmployeeListForm::recordUpdated(int row, TRecordFormBase& f) {
  auto& form = static_cast<TEmployeeForm&>(f);
  grid.Cells[1][row] = form.id.Text();
  grid.Cells[2][row] = form.branch.Text();
  grid.Cells[3][row] = form.name_.Text();
  if (form.recordOid != currentEmployeeOid) return;
  // One's own rights take effect at once.
  Employee saved;
  // Goes through a temporary record so that just the fields below are copied; the session's other
  // fields, such as name and branch, stay as they were.
  form.formToRecord(saved);
  Employee& own = currentEmployee.record;
  own.permission = saved.permission;
  own.insertPermission = saved.insertPermission;
  own.updatePermission = saved.updatePermission;
  own.deletePermission = saved.deletePermission;
  own.eoPermission = saved.eoPermission;
  own.productCost = saved.productCost;
  own.quickSave = saved.quickSave;
  own.toOnly = saved.toOnly;
}

void registerEmployeeForms() {
  registerBackOfficeForm(BackOfficeForm::employees, [](BackOfficeOpening& o) {
    TEmployeeListForm list(o.owner);
    list.insertAction.setEnabled(o.canInsert);
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    // Set before ShowModal, because loadEmployees returns at once without a connection and the
    // list would open empty.
    list.connection = o.connection;
    return static_cast<int>(list.ShowModal());
  });
}
