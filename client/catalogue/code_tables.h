#pragma once
// The catalogue's code tables on the list and record-form bases: set-meal
// types (ProductBrand), option groups (OptionCategory) and the sales
// category's record form (SOCategory; its list belongs to the sales
// records).
#include <memory>
#include <string>

#include "client/forms/list_form_base.h"
#include "client/forms/record_form_base.h"
#include "engine/array.h"
#include "ui/wide_edit.h"

// The UTF-16 code units of a wide name stored as bytes, low byte first (an
// odd last byte is left out), and back.
std::u16string unitsOf(const dbArray<signed char>& bytes);
void storeUnits(dbArray<signed char>& bytes, const std::u16string& units);

// ---- record forms ----

// A code and a name: the two boxes every code-table record form has.
class TCodeRecordForm : public TRecordFormBase {
  UI_CLASS(TCodeRecordForm, TRecordFormBase)
  TCodeRecordForm(ui::TComponent* owner, const std::string& nameCaption, const std::string& idCaption);

  ui::TLabel nameLabel{this, "nameLabel"};
  ui::TEdit name_{this, "name"};
  ui::TLabel idLabel{this, "idLabel"};
  ui::TEdit id{this, "id"};

  std::string code() const override { return id.Text(); }
  std::string name() const override { return name_.Text(); }

 protected:
  // The code, name and version every code-table record has. A disabled
  // code box sends an empty code: the server numbers the record.
  template <class R>
  void fillCode(R& r) {
    startFill();
    r.id = keep(id.Enabled ? id.Text() : std::string());
    r.name = keep(name_.Text());
    r.version = version;
  }
  template <class R>
  void showCode(const R& r) {
    id.setText(r.id);
    name_.setText(r.name);
    version = r.version;
  }
};

class TProductBrandForm : public TCodeRecordForm {
  UI_CLASS(TProductBrandForm, TCodeRecordForm)
  explicit TProductBrandForm(ui::TComponent* owner);

  ui::TLabel minLabel{this, "minLabel"};
  ui::TEdit minQty{this, "minQty"};
  ui::TLabel maxLabel{this, "maxLabel"};
  ui::TEdit maxQty{this, "maxQty"};

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

class TOptionCategoryForm : public TCodeRecordForm {
  UI_CLASS(TOptionCategoryForm, TCodeRecordForm)
  explicit TOptionCategoryForm(ui::TComponent* owner);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

class TSOCategoryForm : public TCodeRecordForm {
  UI_CLASS(TSOCategoryForm, TCodeRecordForm)
  explicit TSOCategoryForm(ui::TComponent* owner);

  ui::TLabel minuteLabel{this, "minuteLabel"};
  ui::TEdit minute{this, "minute"};
  ui::TLabel uniNameLabel{this, "uniNameLabel"};
  // The kitchen ticket's name, wide: characters Big5 may not hold.
  ui::TWideEdit uniName{this, "uniName"};
  ui::TCheckBox serviceCharge{this, "serviceCharge"};
  ui::TCheckBox printBar{this, "printBar"};

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

// ---- lists ----

// A record form for a code-table list whose new records the server numbers:
// the code box is disabled for an insert.
template <class Form>
std::unique_ptr<Form> serverNumbered(ui::TComponent* owner, bool forInsert) {
  auto form = std::make_unique<Form>(owner);
  form->id.Enabled = !forInsert;
  return form;
}

class TProductBrandListForm : public TCodeTableListForm {
  UI_CLASS(TProductBrandListForm, TCodeTableListForm)
  explicit TProductBrandListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

class TOptionCategoryListForm : public TCodeTableListForm {
  UI_CLASS(TOptionCategoryListForm, TCodeTableListForm)
  explicit TOptionCategoryListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
};

// Offers the code tables, the price code and the set-meal list to the
// back-office menu (code_table_openers.cpp).
void registerCodeTableForms();
