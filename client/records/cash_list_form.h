#pragma once
// The cash book ("現金列表"): money paid into a till or taken out of it, a
// dated list over "Cash" with the sum of the entries shown, the branch's
// cash on hand (all branches' under "所有") and the difference, and each
// row's day of cash takings from the server. TCashForm ("現金資料") adds or
// changes one entry; a new one proposes to take the whole balance out.
#include <memory>
#include <string>

#include "client/records/dated_list_form.h"

struct Cash;

class TCashForm : public TDatedRecordForm {
  UI_CLASS(TCashForm, TDatedRecordForm)
  explicit TCashForm(ui::TComponent* owner);

  ui::TLabel hint{this, "hint"};

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  // The record the boxes hold (the description kept in the form's buffer).
  void formToRecord(Cash& r);
  void recordToForm(const Cash& r);
};

class TCashListForm : public TDatedListForm {
  UI_CLASS(TCashListForm, TDatedListForm)
  explicit TCashListForm(ui::TComponent* owner);

  ui::TLabel totalInLabel{this, "totalInLabel"}, totalOutLabel{this, "totalOutLabel"},
      balanceLabel{this, "balanceLabel"};
  ui::TLabel totalIn{this, "totalIn"}, totalOut{this, "totalOut"}, balance{this, "balance"};

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  // The sum of the entries and the cash on hand follow the rows.
  void pageLoaded() override;

 private:
  // The cash one branch holds as the server keeps it (the branch list's
  // text); empty when it cannot be read.
  std::string branchCash(std::int32_t branch);
};

// Offers the cash book to the back-office menu.
void registerCashForms();
