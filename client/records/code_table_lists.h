#pragma once
// The code tables the sales and money screens choose from, each a whole-
// table list with its record form: advanced-expense and expense
// categories, sales categories, customer categories, payment methods,
// take-away waiting messages, remarks, points redemption and stored-value
// top-up steps. The lists are faces of TCodeTableListForm; the record forms
// of TCodeRecordForm (coded tables) or TRecordFormBase (the rest).
#include <cstdint>
#include <memory>
#include <string>

#include "client/catalogue/code_tables.h"
#include "client/forms/list_form_base.h"
#include "client/forms/record_form_base.h"

// ---- record forms ----

class TAExpenseCategoryForm : public TCodeRecordForm {
  UI_CLASS(TAExpenseCategoryForm, TCodeRecordForm)
  explicit TAExpenseCategoryForm(ui::TComponent* owner);
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

class TExpenseCategoryForm : public TCodeRecordForm {
  UI_CLASS(TExpenseCategoryForm, TCodeRecordForm)
  explicit TExpenseCategoryForm(ui::TComponent* owner);
  ui::TCheckBox cash{this, "cash"};
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

class TCustomerCategoryForm : public TCodeRecordForm {
  UI_CLASS(TCustomerCategoryForm, TCodeRecordForm)
  explicit TCustomerCategoryForm(ui::TComponent* owner);
  ui::TLabel rateLabel{this, "rateLabel"};
  ui::TEdit discountRate{this, "discountRate"};
  ui::TLabel rateHint{this, "rateHint"};
  int decimals = -1;
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

class TPaymentMethodForm : public TCodeRecordForm {
  UI_CLASS(TPaymentMethodForm, TCodeRecordForm)
  explicit TPaymentMethodForm(ui::TComponent* owner);
  ui::TCheckBox cash{this, "cash"};
  ui::TLabel feeLabel{this, "feeLabel"};
  ui::TEdit fee{this, "fee"};
  ui::TLabel rateLabel{this, "rateLabel"};
  ui::TEdit rate{this, "rate"};
  ui::TCheckBox octopus{this, "octopus"};
  ui::TButton octopusButton{this, "octopusButton"};
  ui::TPanel octopusPanel{this, "octopusPanel"};
  ui::TLabel octopusMaxLabel{this, "octopusMaxLabel"};
  ui::TEdit octopusMax{this, "octopusMax"};
  int decimals = -1;
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  // The card's button and limit show with the flag.
  void octopusClick(ui::TObject* sender);
  void octopusButtonClick(ui::TObject*) {}
};

class TSORemarkForm : public TCodeRecordForm {
  UI_CLASS(TSORemarkForm, TCodeRecordForm)
  explicit TSORemarkForm(ui::TComponent* owner);
  // The remark list a new remark joins; a changed one keeps its own.
  std::int8_t type = 0;
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

// Two boxes and no code: the waiting messages and the two tier tables.
class TPairRecordForm : public TRecordFormBase {
  UI_CLASS(TPairRecordForm, TRecordFormBase)
  TPairRecordForm(ui::TComponent* owner, const std::string& firstCaption, const std::string& secondCaption);
  ui::TLabel firstLabel{this, "firstLabel"};
  ui::TEdit first{this, "first"};
  ui::TLabel secondLabel{this, "secondLabel"};
  ui::TEdit second{this, "second"};
  std::string code() const override { return first.Text(); }
  std::string name() const override { return second.Text(); }
};

class TOutMsgForm : public TPairRecordForm {
  UI_CLASS(TOutMsgForm, TPairRecordForm)
  explicit TOutMsgForm(ui::TComponent* owner);
  // The waiting messages carry a whole int32 version.
  std::int32_t version32 = 0;
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

class TMarkUseForm : public TPairRecordForm {
  UI_CLASS(TMarkUseForm, TPairRecordForm)
  explicit TMarkUseForm(ui::TComponent* owner);
  int decimals = -1;
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

class TCouponBuyForm : public TPairRecordForm {
  UI_CLASS(TCouponBuyForm, TPairRecordForm)
  explicit TCouponBuyForm(ui::TComponent* owner);
  ui::TLabel example{this, "example"};
  int decimals = -1;
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

// ---- lists ----

// A code-table list whose face is its texts, columns and record form.
class TCodeListForm : public TCodeTableListForm {
  UI_CLASS(TCodeListForm, TCodeTableListForm)
  explicit TCodeListForm(ui::TComponent* owner);
  // The shop's decimals of amounts for the number boxes (-1: two).
  int decimals = -1;
  // Lists that read themselves when shown (the opener does not call
  // loadList).
  void loadOnShow();
};

class TAExpenseCategoryListForm : public TCodeListForm {
  UI_CLASS(TAExpenseCategoryListForm, TCodeListForm)
  explicit TAExpenseCategoryListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

class TExpenseCategoryListForm : public TCodeListForm {
  UI_CLASS(TExpenseCategoryListForm, TCodeListForm)
  explicit TExpenseCategoryListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

class TSOCategoryListForm : public TCodeListForm {
  UI_CLASS(TSOCategoryListForm, TCodeListForm)
  explicit TSOCategoryListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

class TCustomerCategoryListForm : public TCodeListForm {
  UI_CLASS(TCustomerCategoryListForm, TCodeListForm)
  explicit TCustomerCategoryListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

class TPaymentMethodListForm : public TCodeListForm {
  UI_CLASS(TPaymentMethodListForm, TCodeListForm)
  explicit TPaymentMethodListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

class TOutMsgListForm : public TCodeListForm {
  UI_CLASS(TOutMsgListForm, TCodeListForm)
  explicit TOutMsgListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

class TSORemarkListForm : public TCodeListForm {
  UI_CLASS(TSORemarkListForm, TCodeListForm)
  explicit TSORemarkListForm(ui::TComponent* owner);
  // Which remark list is kept (set before loadList).
  std::int8_t remarkType = 0;

 protected:
  void putParameters(WWWconnection& con) override;
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

class TMarkUseListForm : public TCodeListForm {
  UI_CLASS(TMarkUseListForm, TCodeListForm)
  explicit TMarkUseListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

// As a picker with `amountPanel` shown, it answers the top-up price paid
// and the value credited in `amount` and `value`.
class TCouponBuyListForm : public TCodeListForm {
  UI_CLASS(TCouponBuyListForm, TCodeListForm)
  explicit TCouponBuyListForm(ui::TComponent* owner);
  ui::TPanel amountPanel{this, "amountPanel"};
  ui::TLabel amountLabel{this, "amountLabel"};
  ui::TEdit amount{this, "amount"};
  ui::TLabel valueLabel{this, "valueLabel"};
  ui::TEdit value{this, "value"};
  ui::TButton amountSaveButton{this, "amountSaveButton"};

  void gridClick(ui::TObject* sender);
  // Enter: the value of the step whose price is the amount, else the
  // amount itself.
  void amountKeyPress(ui::TObject* sender, char& key);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

// Offers the code-table lists to the back-office menus.
void registerRecordCodeTables();
