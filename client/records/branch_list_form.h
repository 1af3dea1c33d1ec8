#pragma once
// The branches ("分店列表"): a whole-table list over "Branch" with each
// branch's cash and the total cash, kept through TBranchForm ("分店資料").
// The same list is the branch picker (action panel hidden): the sales
// brief fills it with loadBranches, the order screens fill it themselves.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/forms/list_form_base.h"
#include "client/forms/record_form_base.h"

struct Branch;

class TBranchForm : public TRecordFormBase {
  UI_CLASS(TBranchForm, TRecordFormBase)
  explicit TBranchForm(ui::TComponent* owner);

  ui::TLabel idLabel{this, "idLabel"}, nameLabel{this, "nameLabel"}, poLabel{this, "poLabel"},
      poIdLabel{this, "poIdLabel"}, soLabel{this, "soLabel"}, soIdLabel{this, "soIdLabel"},
      shiftLabel{this, "shiftLabel"}, shiftIdLabel{this, "shiftIdLabel"}, srLabel{this, "srLabel"},
      srIdLabel{this, "srIdLabel"}, cashLabel{this, "cashLabel"}, soSetupLabel{this, "soSetupLabel"},
      srSetupLabel{this, "srSetupLabel"}, wBranchLabel{this, "wBranchLabel"}, srBranchLabel{this, "srBranchLabel"};
  ui::TEdit id{this, "id"}, name_{this, "name"}, po{this, "po"}, poId{this, "poId"}, so{this, "so"},
      soId{this, "soId"}, shift{this, "shift"}, shiftId{this, "shiftId"}, sr{this, "sr"}, srId{this, "srId"},
      cash{this, "cash"};
  ui::TComboBox soSetup{this, "soSetup"}, srSetup{this, "srSetup"}, wBranch{this, "wBranch"},
      srBranch{this, "srBranch"};
  ui::TCheckBox warehouse{this, "warehouse"};

  // The shop's decimals of amounts for the cash box (-1: two).
  int decimals = -1;
  // The branches the two branch lists offer after their item 0, in grid
  // order (object id and name).
  std::vector<std::int32_t> branchOids;

  // Empties both layout lists and reads the layouts again; the record's
  // layouts are chosen, else the first.
  void FormShow(ui::TObject* sender);
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return name_.Text(); }
  // The record the boxes hold (texts kept in the form's buffer).
  void formToRecord(Branch& r);
  void recordToForm(const Branch& r);

 private:
  std::vector<std::int32_t> soSetupOids_, srSetupOids_;
  std::int32_t soSetupOid_ = 0, srSetupOid_ = 0;
};

class TBranchListForm : public TListFormBase {
  UI_CLASS(TBranchListForm, TListFormBase)
  explicit TBranchListForm(ui::TComponent* owner);

  ui::TLabel totalAmount{this, "totalAmount"};
  ui::TButton printButton{this, "printButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // The shop's decimals of amounts for the total (-1: two).
  int decimals = -1;

  // Every branch with its cash, and the total cash under the grid.
  void loadBranches();
  void reload() override { loadBranches(); }
  void printActionExecute(ui::TObject* sender);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  // A stored change: the list shows what is stored.
  void recordUpdated(int, TRecordFormBase&) override { loadBranches(); }

 private:
  void drawCell(int col, int row, const ui::TRect& rect);
};

// Offers the branch list to the back-office menu.
void registerBranchForms();
