/*
 * Carries code-table records between edit boxes and the server link. Each putRecord fills a record
 * through fillCode, adds the table's own columns and writes it. Each getRecord reads a record and
 * hands it to showCode, which also keeps the version that the next putRecord sends back. The list
 * forms name their server table and supply the matching record form through makeRecordForm.
 */
#include "client/catalogue/code_tables.h"

#include <climits>

#include "client/session/session.h"
#include "schema/category_code.h"
#include "schema/search_word.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

}  // namespace

std::u16string unitsOf(const dbArray<signed char>& bytes) {
  std::u16string out;
  // Testing i + 1 means a pair is read only when both bytes exist: three bytes give one unit, and
  // an empty array gives none.
  for (std::size_t i = 0; i + 1 < bytes.length(); i += 2) {
    // Going through unsigned char stops a byte of 0x80 or more from sign-extending over the other
    // half. Bytes 2D 4E give 0x4E2D.
    out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return out;
}

void storeUnits(dbArray<signed char>& bytes, const std::u16string& units) {
  std::string raw;
  for (char16_t u : units) {
    raw += static_cast<char>(u & 0xFF);
    raw += static_cast<char>(u >> 8);
  }
  // The size is passed along because the bytes may hold zeros: "A" is stored as 41 00.
  bytes.assign(reinterpret_cast<const signed char*>(raw.data()), raw.size());
}

TCodeRecordForm::TCodeRecordForm(TComponent* owner, const std::string& nameCaption, const std::string& idCaption)
    : TRecordFormBase(owner) {
  field(nameLabel, nameCaption, name_, 24);
  field(idLabel, idCaption, id, 64, 140);
  id.CharCase = TEditCharCase::ecUpperCase;
  // Only the name is required here, since a server-numbered insert leaves the code box empty. A
  // form whose code must be typed adds its own rule.
  require(name_, "請輸入名稱");
  helpPage = "/help/setting.htm";
  ActiveControl = &name_;
}

// ---- set-meal types ----

TProductBrandForm::TProductBrandForm(TComponent* owner) : TCodeRecordForm(owner, "套餐類型名稱:", "套餐類型編號:") {
  Name = "ProductBrandForm";
  Caption = "套餐類型資料";
  field(minLabel, "最少選擇數量:", minQty, 104, 80);
  field(maxLabel, "最多選擇數量:", maxQty, 144, 80);
  minQty.setText("1");
  maxQty.setText("1");
  // The record carries each quantity in one signed byte.
  wholeNumber(minQty, SCHAR_MIN, SCHAR_MAX);
  wholeNumber(maxQty, SCHAR_MIN, SCHAR_MAX);
  helpPage = "/client_help/setting.htm";
}

void TProductBrandForm::putRecord(WWWconnection& con) {
  ProductBrand r;
  fillCode(r);
  // The casts keep the value only within -128 to 127, the range given to wholeNumber in the
  // constructor; 200 would turn into -56.
  r.minQty = static_cast<std::int8_t>(numberIn(minQty));
  r.maxQty = static_cast<std::int8_t>(numberIn(maxQty));
  writeRecord(r, con);
}

void TProductBrandForm::getRecord(WWWconnection& con) {
  ProductBrand r;
  readRecord(r, con);
  showCode(r);
  minQty.setText(std::to_string(r.minQty));
  maxQty.setText(std::to_string(r.maxQty));
}

TProductBrandListForm::TProductBrandListForm(TComponent* owner) : TCodeTableListForm(owner) {
  Name = "ProductBrandListForm";
  Caption = "套餐類型列表";
  table = "ProductBrand";
  helpPage = "/client_help/setting.htm";
}

std::unique_ptr<TRecordFormBase> TProductBrandListForm::makeRecordForm(bool forInsert) {
  // The disabled code box of an insert makes fillCode send an empty code.
  return serverNumbered<TProductBrandForm>(this, forInsert);
}

// ---- option groups ----

TOptionCategoryForm::TOptionCategoryForm(TComponent* owner) : TCodeRecordForm(owner, "群組名稱:", "群組編號:") {
  Name = "OptionCategoryForm";
  Caption = "群組資料";
  require(id, "請輸入群組編號");
}

void TOptionCategoryForm::putRecord(WWWconnection& con) {
  OptionCategory r;
  fillCode(r);
  writeRecord(r, con);
}

void TOptionCategoryForm::getRecord(WWWconnection& con) {
  OptionCategory r;
  readRecord(r, con);
  showCode(r);
}

TOptionCategoryListForm::TOptionCategoryListForm(TComponent* owner) : TCodeTableListForm(owner, "群組") {
  Name = "OptionCategoryListForm";
  Caption = "群組類別列表";
  table = "OptionCategory";
  helpPage = "/help/setting.htm";
  // The group's code names a refused delete.
  refusedCell = 1;
  updateButton.Visible = false;
}

std::unique_ptr<TRecordFormBase> TOptionCategoryListForm::makeRecordForm(bool) {
  // The insert flag is ignored: users type group codes themselves, so the box stays enabled and
  // the form requires it.
  return std::make_unique<TOptionCategoryForm>(this);
}

// ---- sales categories ----

TSOCategoryForm::TSOCategoryForm(TComponent* owner) : TCodeRecordForm(owner, "類別名稱:", "類別編號:") {
  Name = "SOCategoryForm";
  Caption = "銷售類別資料";
  field(minuteLabel, "制單分鐘:", minute, 104, 80);
  field(uniNameLabel, "廚房單名:", uniName, 144);
  kit::place(serviceCharge, 160, 184, 200, 24).Caption = "需要服務費";
  kit::place(printBar, 160, 212, 200, 24).Caption = "需要出貼紙";
  // Starting values for a new record; getRecord overwrites both boxes for an existing one.
  serviceCharge.setChecked(true);
  printBar.setChecked(true);
  minute.setText("0");
  wholeNumber(minute, INT32_MIN, INT32_MAX);
}

void TSOCategoryForm::putRecord(WWWconnection& con) {
  SOCategory r;
  fillCode(r);
  r.serviceCharge = serviceCharge.Checked();
  r.printBar = printBar.Checked();
  r.minute = static_cast<std::int32_t>(numberIn(minute));
  // With the box hidden, uniName keeps its default-constructed value.
  if (uniName.Visible) storeUnits(r.uniName, uniName.Text());
  writeRecord(r, con);
}

void TSOCategoryForm::getRecord(WWWconnection& con) {
  SOCategory r;
  readRecord(r, con);
  showCode(r);
  minute.setText(std::to_string(r.minute));
  serviceCharge.setChecked(r.serviceCharge);
  printBar.setChecked(r.printBar);
  uniName.setText(unitsOf(r.uniName));
}
