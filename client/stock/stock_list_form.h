#pragma once
// Stock adjustments ("庫存調整列表"): a dated list over "Stock" (a year back,
// valid or voided; by branch and product number), a new adjustment of one
// product in one branch by a signed whole quantity ("庫存調整"), a stored
// one shown read-only (openStock, also for the product report), voiding,
// and "庫存歸零", which zeroes the stock of one branch or of every branch
// as a batch of adjustments. The server moves the stock and refuses what
// would go below zero (unless the shop allows it) or what the employee may
// not do.
#include <cstdint>
#include <string>
#include <vector>

#include "client/forms/record_form_base.h"
#include "client/stock/document_list_form.h"

struct Stock;

class TStockForm : public TRecordFormBase {
  UI_CLASS(TStockForm, TRecordFormBase)
  explicit TStockForm(ui::TComponent* owner);

  ui::TLabel transDateLabel{this, "transDateLabel"}, employeeLabel{this, "employeeLabel"},
      branchLabel{this, "branchLabel"}, productIdLabel{this, "productIdLabel"},
      productNameLabel{this, "productNameLabel"}, quantityLabel{this, "quantityLabel"},
      hintLabel{this, "hintLabel"}, remarkLabel{this, "remarkLabel"};
  ui::TDateTimePicker transDate{this, "transDate"};
  ui::TEdit employee{this, "employee"};
  ui::TComboBox branch{this, "branch"};
  ui::TEdit productId{this, "productId"}, productName{this, "productName"};
  ui::TButton selectProductButton{this, "selectProductButton"};
  ui::TEdit quantity{this, "quantity"}, remark{this, "remark"};
  ui::TButton XiButton1{this, "XiButton1"}, XiButton2{this, "XiButton2"};
  ui::TButton printButton{this, "printButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // The chosen product (0: none) and the product list it is chosen from
  // (null: the session's).
  std::int32_t productOid = 0;
  TProductListForm* productList = nullptr;

  // Date, product, quantity and remark into a Stock (texts kept here).
  void formToRecord(Stock& r);
  // A stored adjustment: date, quantity, remark, its employee's name and
  // its product's number and name (asked of the server).
  void recordToForm(const Stock& r);

  void selectProductButtonClick(ui::TObject* sender);
  // "備註設定": the preset remarks kept; "選擇": one taken.
  void XiButton1Click(ui::TObject* sender);
  void XiButton2Click(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void FormShow(ui::TObject* sender);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return productId.Text(); }
  std::string name() const override { return productName.Text(); }

 private:
  // The quantity the form last proposed itself; a quantity the user typed
  // instead stays when a product is picked.
  std::string proposedQuantity_ = "-1";
};

class TStockListForm : public TDocumentListForm {
  UI_CLASS(TStockListForm, TDocumentListForm)
  explicit TStockListForm(ui::TComponent* owner);

  ui::TButton zeroButton{this, "zeroButton"};

  void insertActionExecute(ui::TObject* sender) override;
  void updateActionExecute(ui::TObject* sender) override;
  // Shows a stored adjustment read-only.
  void openStock(std::int32_t oid);
  void zeroButtonClick(ui::TObject* sender);

 protected:
  std::vector<std::string> faceConditions() const override;
  std::string voidQuestion(int row) const override { return "注銷 '" + grid.cell(4, row) + "'?"; }
  std::string voidRefusal(int row) const override { return "無法注銷 '" + grid.cell(4, row) + "'"; }
};

// Offers the adjustment list to the back-office menu.
void registerStockAdjustmentForms();
