#pragma once
// Product categories on the list and record-form bases: the category list
// (a code table), the category dialog with its points rows (sent with the
// category) and its options (kept on the server row by row while the
// dialog is open), and the option dialog.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "client/catalogue/code_tables.h"
#include "ui/grids.h"
#include "ui/wide_edit.h"

struct ProductCategoryOption;

// An option as a category's reply (SELECT "ProductCategory") lists it: its
// fields (texts kept in `texts`) and, in the place the table does not
// store, its object id, which is answered.
std::int32_t readListedOption(WWWconnection& con, ProductCategoryOption& r, std::deque<std::string>& texts);

class TProductCategoryOptionForm : public TRecordFormBase {
  UI_CLASS(TProductCategoryOptionForm, TRecordFormBase)
  explicit TProductCategoryOptionForm(ui::TComponent* owner);

  ui::TLabel nameLabel{this, "nameLabel"};
  ui::TEdit name_{this, "name"};
  ui::TLabel priceLabel{this, "priceLabel"};
  ui::TEdit price{this, "price"};
  ui::TLabel categoryLabel{this, "categoryLabel"};
  ui::TEdit category{this, "category"};
  ui::TRadioButton show{this, "show"};
  ui::TRadioButton noShow{this, "noShow"};
  ui::TLabel uniNameLabel{this, "uniNameLabel"};
  ui::TWideEdit uniName{this, "uniName"};

  // The option travels after the category's object id the list sends.
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return category.Text(); }
  std::string name() const override { return name_.Text(); }
  void recordToForm(const ProductCategoryOption& r);
  void formToRecord(ProductCategoryOption& r);
};

class TProductCategoryForm : public TCodeRecordForm {
  UI_CLASS(TProductCategoryForm, TCodeRecordForm)
  explicit TProductCategoryForm(ui::TComponent* owner);

  ui::TLabel initLabel{this, "initLabel"};
  ui::TEdit init{this, "init"};
  ui::TLabel countLabel{this, "countLabel"};
  ui::TEdit count{this, "count"};
  ui::TLabel startLabel{this, "startLabel"};
  ui::TEdit startTime{this, "startTime"};
  ui::TLabel endLabel{this, "endLabel"};
  ui::TEdit endTime{this, "endTime"};
  ui::TCheckBox needPO{this, "needPO"};
  ui::TCheckBox noDiscount{this, "noDiscount"};
  ui::TCheckBox hidden{this, "hidden"};
  ui::TCheckBox quickSelect{this, "quickSelect"};
  // Points: amount and points, kept in ascending order of amount.
  ui::TGroupBox pointsGroup{this, "pointsGroup"};
  ui::TStringGrid grid{this, "grid"};
  ui::TButton insertButton{this, "insertButton"};
  ui::TButton updateButton{this, "updateButton"};
  ui::TButton deleteButton{this, "deleteButton"};
  // Options: object id, name, charge, group, shown.
  ui::TGroupBox optionGroup{this, "optionGroup"};
  ui::TStringGrid ogrid{this, "ogrid"};
  ui::TButton XiButton1{this, "XiButton1"};
  ui::TButton XiButton3{this, "XiButton3"};
  ui::TButton XiButton2{this, "XiButton2"};
  ui::TButton upOption{this, "upOption"};
  ui::TButton nextOption{this, "nextOption"};
  ui::TButton importButton{this, "importButton"};
  ui::TButton copyButton{this, "copyButton"};
  ui::TButton XiButton4{this, "XiButton4"};

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;

  void insertButtonClick(ui::TObject* sender);
  void updateButtonClick(ui::TObject* sender);
  void deleteButtonClick(ui::TObject* sender);
  void XiButton1Click(ui::TObject* sender);
  void XiButton3Click(ui::TObject* sender);
  void XiButton2Click(ui::TObject* sender);
  void upOptionClick(ui::TObject* sender);
  void nextOptionClick(ui::TObject* sender);
  void importButtonClick(ui::TObject* sender);
  void copyButtonClick(ui::TObject* sender);
  void XiButton4Click(ui::TObject* sender);

 private:
  // False (after the message) while the category is not stored yet.
  bool stored();
  void showOption(int row, const std::string& oid, const ProductCategoryOption& r);
  void moveOption(const char* request, int from, int to);
  // Sends one option into this category and appends its row; false (after
  // "無法加入.") when refused.
  bool addOption(const ProductCategoryOption& option);
};

class TProductCategoryListForm : public TCodeTableListForm {
  UI_CLASS(TProductCategoryListForm, TCodeTableListForm)
  explicit TProductCategoryListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};
