/*
 * Keeps two journals of money spent, each a dated list with its own dialog, on a shared list class
 * that adds a category filter and a total. The total arrives ahead of the rows and is afterwards
 * raised by hand when a new record goes on top. A list prepares its dialog in makeRecordForm with
 * the branches and the employee; the dialog then turns its boxes into a record and writes it, or
 * reads one and fills them. The till reaches the add dialog through a plain expense list that it
 * doesn't show.
 */
#include "client/records/expense_list_form.h"

#include <functional>

#include "client/forms/list_form_base.h"
#include "client/orders/core/money.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/cash.h"
#include "link/message/message.h"
#include "link/records/stock_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// The first day of this month at 00:00:00.
TDateTime monthStart() {
  int y = 0, m = 0, d = 0;
  DecodeDate(Date(), y, m, d);
  return EncodeDate(y, m, 1);
}

std::string dateText(const TDatedRecordForm& form) {
  return formatDateSlashed(fromTDateTime(form.transDate.DateTime()));
}

}  // namespace

// ---- what both journals share ----

TJournalListForm::TJournalListForm(TComponent* owner, const char* categoryTable, const char* categoryCaption)
    : TDatedListForm(owner), categoryTable_(categoryTable) {
  // Fits the plain expense list. A derived constructor runs after this one and can set another
  // column, as the advanced list does with 5.
  moneyColumn = 6;
  compactMoney = true;
  newRowOnTop = changeInPlace = true;
  fromDate.setDateTime(monthStart());
  categoryBox = &category;
  kit::label(categoryLabel, filterPanel, categoryCaption, 536, 12);
  kit::place(category, filterPanel, 610, 8, 160, 28);
  category.Style = TComboBoxStyle::csDropDownList;
  category.Items = {"所有"};
  category.setItemIndex(0);
  // Assigned after the first item is chosen, so that choice can't start a search while the form is
  // being built.
  category.OnChange = std::bind_front(&TJournalListForm::searchButtonClick, this);
  branchLabel.Caption = "分行";
  kit::label(totalLabel, filterPanel, "總額: 0", 560, 52);
  OnShow = std::bind_front(&TJournalListForm::FormShow, this);
}

void TJournalListForm::FormShow(TObject* sender) {
  // The category box is filled before the inherited handler runs, so a condition built from then
  // on finds the real categories.
  loadCategoryBox(categoryTable_);
  TDatedListForm::FormShow(sender);
}

void TJournalListForm::readBeforeRows(WWWconnection& con) {
  // The total stands before the rows in the reply and has to be taken off the connection here;
  // otherwise the reading of the rows would begin in the wrong place.
  shownTotal_ = getValue<double>(con);
  totalLabel.Caption = "總額: " + money(shownTotal_, false);
}

void TJournalListForm::recordInserted() {
  auto* form = dynamic_cast<TDatedRecordForm*>(insertedForm);
  const bool onTop = newRowOnTop && form != nullptr && filterTakes(*form);
  // The amount is noted before the inherited call, so the dialog isn't needed after it. A record
  // outside the filter leaves the total alone: with 1200 shown, a new 50 that the filter takes
  // makes 1250.
  const double amount = onTop ? form->amountValue() : 0;
  TDatedListForm::recordInserted();
  if (!onTop) return;
  shownTotal_ += amount;
  totalLabel.Caption = "總額: " + money(shownTotal_, false);
}

// ---- expenses ----

TExpenseForm::TExpenseForm(TComponent* owner) : TDatedRecordForm(owner) {
  Name = "ExpenseForm";
  Caption = "支出資料";
  setClientSize(460, 360);
  field(branchLabel, "分店:", branch, 12, 200);
  categoryLine(46);
  field(dateLabel, "日期:", transDate, 80, 160);
  field(descriptionLabel, "備註:", description, 114, 260);
  amountLine(148, AmountRule::positive);
  field(employeeLabel, "最近更改員工:", employee, 182, 160);
  requireBranch();
  requireCategory("支出類別");
  // The date is set only by an add with the change right.
  transDate.Enabled = false;
  helpPage = "/client_help/expense.htm";
  ActiveControl = &description;
  OnShow = std::bind_front(&TExpenseForm::FormShow, this);
}

void TExpenseForm::FormShow(TObject*) {
  // A stored record has already filled the box through recordToForm, and stopping here keeps its
  // category. For a new record the box is empty, so the list is loaded and its first entry
  // proposed.
  if (!category.Items.empty()) return;
  loadCategories("ExpenseCategory");
  if (!categoryIds.empty()) category.setItemIndex(0);
}

void TExpenseForm::formToRecord(Expense& r) {
  startFill();
  r.transDate = fromTDateTime(transDate.DateTime());
  r.description = keep(description.Text());
  r.amount = amountValue();
  r.version = version;
  r.category = dbReference<ExpenseCategory>(static_cast<oid_t>(chosenCategory()));
  r.branch = dbReference<Branch>(static_cast<oid_t>(chosenBranch()));
  r.employee = dbReference<Employee>(static_cast<oid_t>(employeeOid));
}

void TExpenseForm::recordToForm(const Expense& r) {
  showStored(r.transDate, r.description, r.amount, r.version, static_cast<std::int32_t>(r.branch.getOid()),
             static_cast<std::int32_t>(r.employee.getOid()));
  // Every category offered again; one no longer listed leaves none chosen.
  loadCategories("ExpenseCategory");
  chooseCategory(static_cast<std::int32_t>(r.category.getOid()));
}

void TExpenseForm::putRecord(WWWconnection& con) {
  Expense r;
  formToRecord(r);
  // Without the change right a new expense carries no date: the server
  // stores the time it arrives.
  if (recordOid == 0 && !transDate.Enabled) r.transDate.stamp = 0;
  writeRecord(r, con);
}

void TExpenseForm::getRecord(WWWconnection& con) {
  Expense r;
  readRecord(r, con);
  recordToForm(r);
}

TExpenseListForm::TExpenseListForm(TComponent* owner) : TJournalListForm(owner, "ExpenseCategory", "支出類別:") {
  Name = "ExpenseListForm";
  Caption = "支出列表";
  table = "Expense";
  helpPage = "/client_help/expense.htm";
  columns({{"ID", 1}, {"日期", 80}, {"分店", 50}, {"類別", 190}, {"備註", 200}, {"員工", 100}, {"金額", 80}});
  lastLeftColumn = 5;
  deleteCell = refusedCell = 3;
}

std::vector<std::string> TExpenseListForm::faceConditions() const {
  const int i = category.ItemIndex();
  // Item 0 is "所有" and -1 is no choice, so neither adds a condition. The comparison is by category
  // name, where the advanced list compares the object id.
  if (i < 1) return {};
  return {"category.name=" + quotedText(category.Items[static_cast<std::size_t>(i)])};
}

std::unique_ptr<TRecordFormBase> TExpenseListForm::makeRecordForm(bool forInsert) {
  auto form = std::make_unique<TExpenseForm>(this);
  offerBranches(*form, forInsert);
  if (!forInsert) {
    form->employeeOid = currentEmployeeOid;
    return form;
  }
  form->employeeOid = entryEmployee;
  form->employee.setText(entryEmployeeName);
  // The update right decides whether the date can be edited; putRecord reads this same state to
  // choose between the date shown and none.
  form->transDate.Enabled = updateAction.Enabled();
  return form;
}

std::vector<std::string> TExpenseListForm::rowOf(TDatedRecordForm& form, std::int32_t oid, bool changed) {
  // The cells follow the order of columns() in the constructor. After a change the name comes from
  // the session, since the box holds the employee of the stored record.
  return {std::to_string(oid), dateText(form), form.branch.Text(), form.category.Text(), form.description.Text(),
          changed ? currentEmployeeName : form.employee.Text(), money(form.amountValue(), false)};
}

void TExpenseListForm::recordInserted() {
  // The main window's entry: the list never shows, so it says so itself.
  if (!Showing() && insertedForm != nullptr) {
    if (auto* form = dynamic_cast<TDatedRecordForm*>(insertedForm)) {
      showMessageBox(form->amount.Text() + "支出己成功加入.", this);
    }
  }
  TJournalListForm::recordInserted();
}

// ---- advanced expenses ----

TAExpenseForm::TAExpenseForm(TComponent* owner) : TDatedRecordForm(owner) {
  Name = "AExpenseForm";
  Caption = "進階支出資料";
  setClientSize(460, 360);
  categoryLine(12);
  field(branchLabel, "分店:", branch, 46, 200);
  field(dateLabel, "日期:", transDate, 80, 160);
  field(descriptionLabel, "備註:", description, 114, 260);
  amountLine(148, AmountRule::positiveGrouped);
  field(employeeLabel, "最近更改員工:", employee, 182, 160);
  requireCategory("進階支出類別");
  requireBranch();
  // No pad behind the amount and no Enter handling in the lists here.
  Label1.OnClick = {};
  branch.OnKeyPress = {};
  category.OnKeyPress = {};
  helpPage = "/client_help/setting.htm";
  ActiveControl = &description;
}

void TAExpenseForm::formToRecord(AExpense& r) {
  startFill();
  r.transDate = fromTDateTime(transDate.DateTime());
  r.description = keep(description.Text());
  r.amount = amountValue();
  r.version = version;
  r.category = dbReference<AExpenseCategory>(static_cast<oid_t>(chosenCategory()));
  r.branch = dbReference<Branch>(static_cast<oid_t>(chosenBranch()));
  r.employee = dbReference<Employee>(static_cast<oid_t>(employeeOid));
}

void TAExpenseForm::recordToForm(const AExpense& r) {
  showStored(r.transDate, r.description, r.amount, r.version, static_cast<std::int32_t>(r.branch.getOid()),
             static_cast<std::int32_t>(r.employee.getOid()));
  // Shown with separators, which the save reads back.
  amount.setText(orders::formatMoney(orders::Money::fromWire(r.amount, decimals < 0 ? 2 : decimals), false,
                                     decimals));
  // This form doesn't load the categories itself: offerCategories in the list's makeRecordForm has
  // to come before the record is read, or there is nothing to choose from.
  chooseCategory(static_cast<std::int32_t>(r.category.getOid()));
}

void TAExpenseForm::putRecord(WWWconnection& con) {
  AExpense r;
  formToRecord(r);
  writeRecord(r, con);
}

void TAExpenseForm::getRecord(WWWconnection& con) {
  AExpense r;
  readRecord(r, con);
  recordToForm(r);
}

TAExpenseListForm::TAExpenseListForm(TComponent* owner) : TJournalListForm(owner, "AExpenseCategory", "類別:") {
  Name = "AExpenseListForm";
  Caption = "支出列表";
  table = "AExpense";
  helpPage = "/client_help/setting.htm";
  columns({{"ID", 1}, {"日期", 80}, {"類別", 190}, {"備註", 300}, {"分店", 50}, {"金額", 80}});
  // This list has no employee column, so the amount moves from 6 to 5, and the branch stands at 4,
  // after the remark.
  moneyColumn = 5;
  lastLeftColumn = 4;
  branchColumn = 4;
  deleteCell = refusedCell = 3;
  // Every branch's records for whoever opens it; only a new record starts
  // on a bound employee's branch.
  formFollowsListBranch = false;
  boundGuardsRows = false;
}

std::vector<std::string> TAExpenseListForm::faceConditions() const {
  const std::int32_t c = chosenCategory();
  // 0 stands for no category chosen. Category 12 gives category=12.
  if (c == 0) return {};
  return {"category=" + std::to_string(c)};
}

std::unique_ptr<TRecordFormBase> TAExpenseListForm::makeRecordForm(bool forInsert) {
  auto form = std::make_unique<TAExpenseForm>(this);
  offerCategories(*form, forInsert);
  offerBranches(*form, forInsert);
  form->employeeOid = currentEmployeeOid;
  if (forInsert) form->employee.setText(currentEmployeeName);
  return form;
}

std::vector<std::string> TAExpenseListForm::rowOf(TDatedRecordForm& form, std::int32_t oid, bool changed) {
  // A new row shows the amount short, a changed one long.
  return {std::to_string(oid),     dateText(form),     form.category.Text(),
          form.description.Text(), form.branch.Text(), money(form.amountValue(), !changed)};
}

// ---- openers ----

void registerExpenseForms() {
  registerBackOfficeForm(BackOfficeForm::expenses, [](BackOfficeOpening& o) {
    TExpenseListForm list(o.owner);
    list.insertAction.setEnabled(o.canInsert);
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    list.connection = o.connection;
    if (o.hasBranches) list.setBranches(o.branches, branchOids);
    return static_cast<int>(list.ShowModal());
  });
  registerBackOfficeForm(BackOfficeForm::aExpenses, [](BackOfficeOpening& o) {
    TAExpenseListForm list(o.owner);
    list.connection = o.connection;
    if (o.hasBranches) list.setBranches(o.branches, branchOids);
    // The filter stays free; a new record starts on the employee's branch.
    const auto own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
    // Binds when the employee's branch is among the branches on offer; an oid of 0, no home
    // branch, binds nothing. It has to be settled before ShowModal.
    for (std::int32_t b : branchOids) {
      if (own != 0 && b == own) list.boundBranch = own;
    }
    return static_cast<int>(list.ShowModal());
  });
  tillForms().enterExpense = [](TComponent* owner, ExpenseEntry& entry) {
    TExpenseListForm list(owner);
    list.entryEmployee = entry.employee;
    list.entryEmployeeName = entry.employeeName;
    list.connection = entry.connection;
    list.setBranches(entry.branches, branchOids);
    // Set before the add is run, because makeRecordForm takes the right to edit the date from this
    // action. The list itself is a local object that serves this one add and is gone when the call
    // returns.
    list.updateAction.setEnabled(entry.canUpdate);
    list.insertActionExecute(&list);
  };
}
