#pragma once
// The expense journals, two dated lists. TExpenseListForm ("支出列表")
// over "Expense": what a branch spends, by branch, category (by name) and
// description, with "總額: " of every match; an expense of a cash category
// is paid from the till (the server moves the branch's cash). Its add
// routine also runs on a list never shown, for the main window's "支出"
// button: the recording employee is `entryEmployee`, and the user is told
// "支出己成功加入." there. TAExpenseListForm ("支出列表") over "AExpense":
// management's second book under its own categories (by object id), never
// touching the cash. TExpenseForm ("支出資料") and TAExpenseForm
// ("進階支出資料") edit one record.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/records/dated_list_form.h"

struct Expense;
struct AExpense;

class TExpenseForm : public TDatedRecordForm {
  UI_CLASS(TExpenseForm, TDatedRecordForm)
  explicit TExpenseForm(ui::TComponent* owner);

  // An empty category box: the categories from the server, the first chosen.
  void FormShow(ui::TObject* sender);
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  void formToRecord(Expense& r);
  void recordToForm(const Expense& r);
};

// What both journals share: the category filter of their code table
// (filled when shown), "總額: " read before the rows and printed as the
// second title, the range from the first of the month.
class TJournalListForm : public TDatedListForm {
  UI_CLASS(TJournalListForm, TDatedListForm)
  TJournalListForm(ui::TComponent* owner, const char* categoryTable, const char* categoryCaption);

  ui::TLabel categoryLabel{this, "categoryLabel"}, totalLabel{this, "totalLabel"};
  ui::TComboBox category{this, "category"};

  void FormShow(ui::TObject* sender);

 protected:
  void readBeforeRows(WWWconnection& con) override;
  std::string printTitle() const override { return totalLabel.Caption; }
  // A new entry on top counts in the total beside the rows at once.
  void recordInserted() override;

 private:
  const char* categoryTable_;
  double shownTotal_ = 0;
};

class TExpenseListForm : public TJournalListForm {
  UI_CLASS(TExpenseListForm, TJournalListForm)
  explicit TExpenseListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  std::vector<std::string> faceConditions() const override;
  std::vector<std::string> rowOf(TDatedRecordForm& form, std::int32_t oid, bool changed) override;
  void recordInserted() override;
};

class TAExpenseForm : public TDatedRecordForm {
  UI_CLASS(TAExpenseForm, TDatedRecordForm)
  explicit TAExpenseForm(ui::TComponent* owner);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  void formToRecord(AExpense& r);
  void recordToForm(const AExpense& r);
};

class TAExpenseListForm : public TJournalListForm {
  UI_CLASS(TAExpenseListForm, TJournalListForm)
  explicit TAExpenseListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  std::vector<std::string> faceConditions() const override;
  std::vector<std::string> rowOf(TDatedRecordForm& form, std::int32_t oid, bool changed) override;
};

// Offers both lists to the menus and the expense entry to the main window.
void registerExpenseForms();
