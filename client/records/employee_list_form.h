#pragma once
// The staff ("員工資料列表"): a whole-table list of the employees by branch
// and login id, with add, change, copy ("複製加入") and delete through
// TEmployeeForm ("員工資料"), and the employee picker of the sales,
// goods-in, report and message screens (a search that finds exactly one
// employee closes it while it is open). An employee bound to a home branch
// sees and manages that branch only. Saving one's own record puts the new
// rights into the running client at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/forms/list_form_base.h"
#include "client/forms/record_form_base.h"
#include "ui/stdctrls.h"

struct Employee;

class TEmployeeForm : public TRecordFormBase {
  UI_CLASS(TEmployeeForm, TRecordFormBase)
  explicit TEmployeeForm(ui::TComponent* owner);

  ui::TLabel idLabel{this, "idLabel"}, passwordLabel{this, "passwordLabel"}, nameLabel{this, "nameLabel"},
      remarkLabel{this, "remarkLabel"}, emailLabel{this, "emailLabel"}, telephoneLabel{this, "telephoneLabel"},
      branchLabel{this, "branchLabel"}, hdsnLabel{this, "hdsnLabel"}, hdsnNote{this, "hdsnNote"};
  ui::TEdit id{this, "id"}, password{this, "password"}, name_{this, "name"}, email{this, "email"},
      telephone{this, "telephone"}, hdsn{this, "hdsn"};
  ui::TMemo remark{this, "remark"};
  ui::TComboBox branch{this, "branch"};
  ui::TLabel useLabel{this, "useLabel"}, insertLabel{this, "insertLabel"}, updateLabel{this, "updateLabel"},
      deleteLabel{this, "deleteLabel"}, eoLabel{this, "eoLabel"};
  ui::TCheckListBox permission{this, "permission"}, insertPermission{this, "insertPermission"},
      updatePermission{this, "updatePermission"}, deletePermission{this, "deletePermission"},
      eoPermission{this, "eoPermission"};
  ui::TCheckBox productCost{this, "productCost"}, toOnly{this, "toOnly"}, isQuit{this, "isQuit"},
      morningLeave{this, "morningLeave"}, webLogin{this, "webLogin"}, quickSave{this, "quickSave"};

  // A copy: the client never has the password to copy, so one must be typed.
  bool passwordRequired = false;

  // Everything but the branch (the list sets it) and the object id. The
  // password box is empty for a stored employee: sent empty, the server
  // keeps the stored password.
  void formToRecord(Employee& r);
  void recordToForm(const Employee& r);
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return name_.Text(); }
  void FormShow(ui::TObject* sender);

  // The home branch the list chose (0: none), set before putRecord.
  std::int32_t branchOid = 0;
  // The item of the branch box that shows a branch (0, "所有": none); a
  // stored employee's branch is chosen by it when the record is shown.
  std::function<int(std::int32_t branchOid)> itemOfBranch;
};

class TEmployeeListForm : public TCodeTableListForm {
  UI_CLASS(TEmployeeListForm, TCodeTableListForm)
  explicit TEmployeeListForm(ui::TComponent* owner);

  ui::TLabel idLabel{this, "idLabel"}, branchLabel{this, "branchLabel"};
  ui::TEdit id{this, "id"};
  ui::TComboBox branch{this, "branch"};
  ui::TButton searchButton{this, "searchButton"}, copyButton{this, "copyButton"};
  ui::TAction copyAction{this, "copyAction", &ActionList1};
  // The branch names in the order of `branchOids` (empty: the main
  // window's branch list).
  std::vector<std::string> branchNames;

  // Filters, reads every match, and in a picker open on screen takes a lone
  // match at once.
  void loadEmployees();
  void reload() override { loadEmployees(); }
  std::string filterText() const;
  void FormShow(ui::TObject* sender);
  void copyActionExecute(ui::TObject* sender);
  void idKeyPress(ui::TObject* sender, char& key);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  void putParameters(WWWconnection& con) override;
  void recordUpdated(int row, TRecordFormBase& form) override;

 private:
  // The branch the item stands for (0: "所有").
  std::int32_t branchOfItem(int item) const;
  std::unique_ptr<TEmployeeForm> employeeForm(int item);
  bool copying_ = false;
};

// Offers the staff list to the back-office menu.
void registerEmployeeForms();
