#pragma once
// One customer ("客戶表格"): category, number, contact data, four address
// lines, remark, the stored-value password (typed on the pad in password
// mode; it arrives empty, and an empty one sent keeps the stored one), the
// black-list mark and the card numbers. It shows the points, stored value
// and unpaid amount with their histories ("詳表": the customer's sales
// with a running balance column) and the product history ("銷售報表");
// other screens run those histories on a form they never show.
#include <cstdint>
#include <string>
#include <vector>

#include "client/forms/record_form_base.h"
#include "engine/datetime.h"
#include "link/message/report_codes.h"
#include "ui/grids.h"

struct Customer;

class TCustomerForm : public TRecordFormBase {
  UI_CLASS(TCustomerForm, TRecordFormBase)
  explicit TCustomerForm(ui::TComponent* owner);

  ui::TLabel categoryLabel{this, "categoryLabel"}, idLabel{this, "idLabel"}, nameLabel{this, "nameLabel"},
      personLabel{this, "personLabel"}, telephoneLabel{this, "telephoneLabel"}, faxLabel{this, "faxLabel"},
      emailLabel{this, "emailLabel"}, addressLabel{this, "addressLabel"}, remarkLabel{this, "remarkLabel"},
      lastUpdateLabel{this, "lastUpdateLabel"}, employeeLabel{this, "employeeLabel"},
      couponLeftLabel{this, "couponLeftLabel"}, markLeftLabel{this, "markLeftLabel"},
      balanceLabel{this, "balanceLabel"}, passwordLabel{this, "passwordLabel"};
  ui::TComboBox category{this, "category"};
  ui::TEdit id{this, "id"}, name_{this, "name"}, person{this, "person"}, telephone{this, "telephone"},
      fax{this, "fax"}, email{this, "email"}, address1{this, "address1"}, address2{this, "address2"},
      address3{this, "address3"}, address4{this, "address4"}, lastUpdate{this, "lastUpdate"},
      employee{this, "employee"}, couponLeft{this, "couponLeft"}, markLeft{this, "markLeft"},
      balance{this, "balance"}, password{this, "password"};
  ui::TMemo remark{this, "remark"};
  ui::TCheckBox blackList{this, "blackList"};
  ui::TStringGrid grid{this, "grid"};
  ui::TButton nameButton{this, "nameButton"}, XiButton1{this, "XiButton1"}, addButton{this, "addButton"},
      couponLeftButton{this, "couponLeftButton"}, markLeftButton{this, "markLeftButton"},
      balanceButton{this, "balanceButton"}, insertButton{this, "insertButton"}, deleteButton{this, "deleteButton"},
      printButton{this, "printButton"}, saleReportButton{this, "saleReportButton"}, msgButton{this, "msgButton"},
      importButton{this, "importButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // The customer shown (0: a new one); the histories ask for it.
  std::int32_t& customerOid = recordOid;
  // The object id of each item of `category` (the list hands them in).
  std::vector<std::int32_t> categoryIds;
  // The shop's decimals of amounts for the histories' balances (-1: two).
  int decimals = -1;

  // The card numbers of the grid (row 1 on).
  std::vector<std::string> cards() const;
  void setCards(const std::vector<std::string>& numbers);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return name_.Text(); }
  // The record the boxes hold (texts kept in the form's buffer; category,
  // points, balances and cards left as they are).
  void formToRecord(Customer& r);
  void recordToForm(const Customer& r);

  void insertButtonClick(ui::TObject* sender);
  void deleteButtonClick(ui::TObject* sender);
  // "使用儲值密碼:": the number pad in password mode.
  void passwordLabelClick(ui::TObject* sender);
  void nameButtonClick(ui::TObject* sender);
  void XiButton1Click(ui::TObject* sender);
  void addButtonClick(ui::TObject* sender);
  // Remark lines 1 to 5 into name and address lines 1 to 4.
  void importButtonClick(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  // The histories, with the amount box's text as the current value.
  void markLeftButtonClick(ui::TObject* sender);
  void balanceButtonClick(ui::TObject* sender);
  void couponLeftButtonClick(ui::TObject* sender);
  void saleReportButtonClick(ui::TObject* sender);
  // "傳送短信": a message typed in goes to the customer's telephone.
  void msgButtonClick(ui::TObject* sender);

 private:
  void history(ReportCodeText report, const std::string& what, const ui::TEdit& current,
               const std::vector<std::string>& captions);
};

// The product history of the form's customer over a period (nothing while
// the form has no customer): each product with price, quantity, amount,
// cost and profit and a totals row; cost and profit read "NA" without the
// cost right.
void showCustomerProductHistory(TCustomerForm& form, const std::string& customerName, const dbDateTime& from,
                                const dbDateTime& to);
