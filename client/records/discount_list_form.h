#pragma once
// The promotions ("優惠列表"): every Discount the filter selects (a name or a
// product name typed, else the state chosen), by name descending, kept
// through the discount dialog TDiscountForm with its items: add, change,
// copy ("複製加入"), delete and a titled print. Not paged. The sales screens
// read the active promotions through the order core with the same
// condition (orders::dealListCondition).
#include <cstdint>
#include <memory>
#include <string>

#include "client/forms/list_form_base.h"

class TDiscountForm;
class TProductListForm;

class TDiscountListForm : public TListFormBase {
  UI_CLASS(TDiscountListForm, TListFormBase)
  explicit TDiscountListForm(ui::TComponent* owner);

  ui::TLabel idLabel{this, "idLabel"}, productLabel{this, "productLabel"}, statusLabel{this, "statusLabel"},
      totalRecord{this, "totalRecord"};
  ui::TEdit name{this, "name"};
  ui::TEdit productName{this, "productName"};
  // "所有", "可用", "停用".
  ui::TComboBox status{this, "status"};
  ui::TButton searchButton{this, "searchButton"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton copyButton{this, "copyButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // The product list the dialog picks products in (null: the session's).
  TProductListForm* productList = nullptr;

  // The condition the boxes make (the order clause included).
  std::string condition() const;
  void loadDiscounts();
  void reload() override { loadDiscounts(); }
  void FormShow(ui::TObject* sender);
  void searchButtonClick(ui::TObject* sender);
  // Enter in the name or product box: a search, then the box is emptied.
  void nameKeyPress(ui::TObject* sender, char& key);
  void gridKeyPress(ui::TObject* sender, char& key);
  void insertActionExecute(ui::TObject* sender) override;
  void updateActionExecute(ui::TObject* sender) override;
  void copyButtonClick(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  // The new promotion as the first row, without a reload.
  void recordInserted() override;
  void recordUpdated(int row, TRecordFormBase& form) override;

 private:
  // The row's cells 1-4 and 6 from the dialog's boxes.
  void showDialogRow(int row, const TDiscountForm& dialog);
  // The selected promotion fetched into a dialog (its product box from the
  // row); null after "請先選擇資料." or, when asked, the refusal.
  std::unique_ptr<TRecordFormBase> fetchedSelection(int& row, bool sayRefusal);
  // The product picker on every branch, its page read again.
  TProductListForm* freshPicker();
};

// Offers the promotions to the back-office menu.
void registerDiscountForms();
