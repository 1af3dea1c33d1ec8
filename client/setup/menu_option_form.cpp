/*
 * Shows the flags of a MenuOption record as check boxes and collects them again. One table ties
 * each flag's member pointer to its box name and caption, and the constructor, recordToForm and
 * formToRecord walk it by the same index. The registered opener fills the form, shows it modally
 * and writes back to the caller's record only on OK.
 */
#include "client/setup/menu_option_form.h"

#include "client/forms/back_office_forms.h"
#include "schema/menu_option.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// One row per box. A new flag needs a row in the table and a higher kFlags: a table shorter than
// kFlags would end in null member pointers, which recordToForm and formToRecord would use.
struct Flag {
  bool MenuOption::*field;
  const char* name;
  const char* caption;
};

// #f turns the field's name into the box's name, so renaming a field in MenuOption renames its box
// as well.
#define FLAG(f, caption) {&MenuOption::f, #f, caption}
// In record order.
const Flag kFlagTable[TMenuOptionForm::kFlags] = {
    FLAG(productCategory, "貨品類別"), FLAG(productBrand, "套餐類類型"),   FLAG(expenseCategory, "支出類別"),
    FLAG(soCategory, "銷售類別"),      FLAG(product, "貨品管理"),         FLAG(package, "套餐管理"),
    FLAG(expense, "支出管理"),         FLAG(so, "銷售記錄"),              FLAG(floor, "座位管理"),
    FLAG(payment, "付款方式"),         FLAG(employee, "員工管理"),        FLAG(branch, "分店管理"),
    FLAG(branchReport, "分行報表"),    FLAG(cash, "現金管理 "),           FLAG(empMsg, "員工信息"),
    FLAG(receipt, "收據和收銀機設定"), FLAG(advance, "進階設定"),         FLAG(po, "入貨管理"),
    FLAG(purchase, "採購管理"),        FLAG(barcode, "條碼設定"),         FLAG(markUse, "積分使用設定"),
    FLAG(shift, "調貨管理"),           FLAG(customer, "客戶管理"),        FLAG(customerCategory, "客戶類別"),
    FLAG(supplier, "供應商管理"),      FLAG(outMsg, "外賣等候設定"),      FLAG(stock, "庫存調整"),
    FLAG(discount, "優惠設定"),        FLAG(couponBuy, "儲值購買設定"),   FLAG(aExpenseCat, "進階支出類別"),
    FLAG(aExpense, "進階支出管理"),    FLAG(address, "地址設定"),         FLAG(surname, "姓氏設定"),
    FLAG(report, "報表")};
#undef FLAG

}  // namespace

TMenuOptionForm::TMenuOptionForm(TComponent* owner) : TForm(owner) {
  Name = "MenuOptionForm";
  Caption = "功能選項設定";
  setClientSize(460, 520);
  KeyPreview = true;
  kit::place(setupGroup, 8, 8, 216, 460).Caption = "設定";
  kit::place(advancedGroup, 232, 8, 216, 460).Caption = "進階設定";
  // On screen the branch report comes before the branch list.
  int setupRow = 0, advancedRow = 0;
  for (int k = 0; k < kFlags; ++k) {
    boxes_[k] = std::make_unique<TCheckBox>(this, kFlagTable[k].name);
    flags[k] = boxes_[k].get();
    flags[k]->Caption = kFlagTable[k].caption;
  }
  // These are indexes into the flag table, and those from 17 up fill the second group, so a row
  // inserted in the middle of the table moves boxes between the groups.
  const int setupOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11, 13, 14, 15, 16};
  for (int k : setupOrder) kit::place(*flags[k], setupGroup, 12, 20 + 24 * setupRow++, 190, 22);
  for (int k = 17; k < kFlags; ++k) kit::place(*flags[k], advancedGroup, 12, 20 + 24 * advancedRow++, 190, 22);
  kit::place(useLocal, 8, 474, 220, 22).Caption = "儲存和使用本機設定";
  kit::bindAction(saveAction, "儲存 F2", "F2", [this](TObject*) { ModalResult = mrOk; });
  kit::bindAction(cancelAction, "取消 Esc", "Esc", [this](TObject*) { ModalResult = mrCancel; });
  // Offered by the setup menu's other forms; nothing to do here.
  kit::bindAction(helpAction, "說明 F1", "F1", [](TObject*) {});
  kit::bindAction(printAction, "列印 F10", "F10", [](TObject*) {});
  kit::bindAction(jsonAction, "json", "Ctrl+J", [](TObject*) {});
}

void TMenuOptionForm::recordToForm(const MenuOption& record) {
  for (int k = 0; k < kFlags; ++k) flags[k]->setChecked(record.*kFlagTable[k].field);
}

void TMenuOptionForm::formToRecord(MenuOption& record) const {
  for (int k = 0; k < kFlags; ++k) record.*kFlagTable[k].field = flags[k]->Checked();
}

void registerMenuOptionForm() {
  registerBackOfficeForm(BackOfficeForm::menuOption, [](BackOfficeOpening& o) {
    TMenuOptionForm form(o.owner);
    if (o.menuOption) form.recordToForm(*o.menuOption);
    form.useLocal.setChecked(o.useLocal);
    const int result = form.ShowModal();
    if (result == mrOk) {
      // Reached only on OK: after a cancel the caller's record and useLocal keep their values. The
      // record may be null, and then just useLocal is exchanged.
      if (o.menuOption) form.formToRecord(*o.menuOption);
      o.useLocal = form.useLocal.Checked();
    }
    return result;
  });
}
