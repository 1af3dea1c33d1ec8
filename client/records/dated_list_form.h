#pragma once
// The dated lists: the cash book and the expense journals are paged lists
// of a date range. TDatedListForm adds to TPagedListForm what they share:
// the two date pickers (from 00:00:00 to 23:59:59) sent before the filter,
// the branch box ("所有" and the main window's branches), the description
// search (Enter loads the current page with it once, then empties the box),
// the raw stamp of column 1 shown as a date, the totals the server sends
// with each page, the money column that sorts as a number, the bound
// employee's branch rules and the printout. TDatedRecordForm is the record
// form they share: branch, date, description, amount (the number pad
// behind its label), the recording employee's name and "列印 F10".
// A dated list is a face: its table, columns, conditions, totals and form.
#include <cstdint>
#include <string>
#include <vector>

#include "client/forms/list_form_base.h"
#include "client/forms/record_form_base.h"
#include "engine/datetime.h"

struct BranchChoice;

// A number as the class library's float conversion reads it: blanks
// around it allowed, no thousands separators; false for anything else.
bool floatText(const std::string& text, double& value);

class TDatedRecordForm : public TRecordFormBase {
  UI_CLASS(TDatedRecordForm, TRecordFormBase)
  explicit TDatedRecordForm(ui::TComponent* owner);

  ui::TLabel branchLabel{this, "branchLabel"}, categoryLabel{this, "categoryLabel"}, dateLabel{this, "dateLabel"},
      employeeLabel{this, "employeeLabel"}, descriptionLabel{this, "descriptionLabel"}, Label1{this, "Label1"};
  ui::TComboBox branch{this, "branch"};
  // The journals' category (hidden on a form without one).
  ui::TComboBox category{this, "category"};
  ui::TDateTimePicker transDate{this, "transDate"};
  ui::TEdit employee{this, "employee"}, description{this, "description"}, amount{this, "amount"};
  ui::TButton printButton{this, "printButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // The shop's decimals of amounts (-1: two).
  int decimals = -1;
  // The object id of each item of `branch`.
  std::vector<std::int32_t> branchIds;
  // The logged-in employee's branch when bound to one (0: all branches):
  // a record of another branch is then only shown.
  std::int32_t boundBranch = 0;
  // Who the record is stored under.
  std::int32_t employeeOid = 0;
  // The object id of each item of `category`.
  std::vector<std::int32_t> categoryIds;

  // The branch chosen (0: none), and choosing one by object id (none when
  // it is not offered); the same for the category.
  std::int32_t chosenBranch() const;
  void chooseBranch(std::int32_t oid);
  std::int32_t chosenCategory() const;
  void chooseCategory(std::int32_t oid);
  // The categories of a code table as the server lists them (object id,
  // code, name), none chosen.
  void loadCategories(const char* table);
  // A click on "金額:": the number pad with the amount.
  void Label1Click(ui::TObject* sender);
  // Enter in a choice box moves on to the next control.
  void branchKeyPress(ui::TObject* sender, char& key);
  void printActionExecute(ui::TObject* sender);

  std::string code() const override { return {}; }
  std::string name() const override { return description.Text(); }

 protected:
  // How the amount is read: by the float conversion and not 0, or above
  // 0; or as an amount text (separators allowed, empty is 0) above 0.
  enum class AmountRule { nonZero, positive, positiveGrouped };
  // The line for the amount (the boxes above it are placed by the face)
  // and its check.
  void amountLine(int top, AmountRule rule);
  // The choice checks, in the face's order.
  void requireBranch();
  // The category must be chosen; an empty list says where its categories
  // are made (`list`, the menu button's caption).
  void requireCategory(const std::string& list);
  // The category line (shown only by the faces that call it).
  void categoryLine(int top);
  // What a stored record shows: date, description, amount at the decimals,
  // the version, its branch (a bound employee's other branch: save hidden)
  // and its employee's name (asked of the server).
  void showStored(const dbDateTime& date, const char* text, float value, std::int8_t storedVersion,
                  std::int32_t branchOid, std::int32_t employee);

 public:
  // The amount as typed (checked before).
  float amountValue() const;

 private:
  AmountRule amountRule_ = AmountRule::nonZero;
};

class TDatedListForm : public TPagedListForm {
  UI_CLASS(TDatedListForm, TPagedListForm)
  explicit TDatedListForm(ui::TComponent* owner);

  ui::TLabel fromDateLabel{this, "fromDateLabel"}, toDateLabel{this, "toDateLabel"}, branchLabel{this, "branchLabel"},
      descriptionLabel{this, "descriptionLabel"};
  ui::TDateTimePicker fromDate{this, "fromDate"}, toDate{this, "toDate"};
  ui::TComboBox branch{this, "branch"};
  ui::TEdit description{this, "description"};
  ui::TButton printButton{this, "printButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // The shop's decimals of amounts (-1: two).
  int decimals = -1;
  // Item i (from 1) of `branch` is the branch branchIds[i - 1].
  std::vector<std::int32_t> branchIds;
  // The logged-in employee's branch when bound to one (0: all branches).
  std::int32_t boundBranch = 0;
  // Who new records are stored under (the logged-in employee unless an
  // opener says otherwise).
  std::int32_t entryEmployee = 0;
  std::string entryEmployeeName;

  // The branch box from a menu's choice ("所有" first) and the session's
  // branch object ids: locked means bound to the chosen branch.
  void setBranches(const BranchChoice& choice, const std::vector<std::int32_t>& oids);
  // The branch chosen in the list (0: "所有").
  std::int32_t chosenBranch() const;

  void FormShow(ui::TObject* sender);
  // Enter in the description: this page with the text, then the box empty.
  void idKeyPress(ui::TObject* sender, char& key);
  // Does nothing while the change action is disabled (a double click too).
  void updateActionExecute(ui::TObject* sender) override;
  // A bound employee deletes only rows of its own branch.
  void deleteActionExecute(ui::TObject* sender) override;
  void printActionExecute(ui::TObject* sender);
  void gridCanSort(ui::TObject* sender, int col, bool& doSort);
  void gridClickSort(ui::TObject* sender, int col);

 protected:
  // ---- the face ----
  // The branch id goes before the stamps (the cash book).
  bool sendsBranchId = false;
  // The column of the amount (sorted as a number, formatted short or long
  // after a sort), the last left-aligned one, the branch name's.
  int moneyColumn = 6;
  bool compactMoney = false;
  int lastLeftColumn = 4;
  // Columns up to lastLeftColumn drawn right-aligned all the same (a state
  // column such as "注銷"); printing is not affected.
  std::vector<int> rightDrawnColumns;
  int branchColumn = 2;
  // The add form's branch follows the list's choice (else the first
  // branch); a bound employee's rows of other branches are neither deleted
  // nor saved.
  bool formFollowsListBranch = true;
  bool boundGuardsRows = true;
  // A stored record takes the top row (no reload, totals kept) and a stored
  // change rewrites its row; else the page is loaded again.
  bool newRowOnTop = false;
  bool changeInPlace = false;
  // The row of a stored record built from its form (column 0 first);
  // `changed`: after a change (else after an add).
  virtual std::vector<std::string> rowOf(TDatedRecordForm&, std::int32_t, bool) { return {}; }
  void recordInserted() override;
  // Whether a record of this form falls within the list's dates and branch
  // (a new one counts in the totals only then).
  bool filterTakes(const TDatedRecordForm& form) const;
  void recordUpdated(int row, TRecordFormBase& form) override;
  // The printout's second title line.
  virtual std::string printTitle() const { return {}; }
  // The printout is titled by the shop's name, then the caption.
  bool shopNameTitle = false;
  // The face's conditions between the branch and the description.
  virtual std::vector<std::string> faceConditions() const { return {}; }
  // A record form's branch box from the list's branches: a bound employee's
  // branch chosen and locked, else the list's choice, or the first branch.
  void offerBranches(TDatedRecordForm& form, bool choose) const;
  // Money of the shop's texts.
  std::string money(double value, bool compact) const;
  // A category filter box: "所有" and the names of a code table, with the
  // object id of each (item i from 1 is categoryIds[i - 1]).
  ui::TComboBox* categoryBox = nullptr;
  std::vector<std::int32_t> categoryIds;
  void loadCategoryBox(const char* table);
  // The chosen filter category's object id (0: "所有").
  std::int32_t chosenCategory() const;
  // The list's categories into a record form's box (first chosen or none).
  void offerCategories(TDatedRecordForm& form, bool chooseFirst) const;

  void putParameters(WWWconnection& con) override;
  std::vector<std::string> conditions() const override;
  std::string readCell(WWWconnection& con, int col) override;

 private:
  void drawCell(int col, int row, const ui::TRect& rect);
};
