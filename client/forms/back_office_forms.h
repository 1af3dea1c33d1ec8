#pragma once
// What the back-office menus (TMainSetupForm and its second page
// TSettingForm) need of the list and setup forms of the other rooms. Each
// room registers an opener for the forms it offers; the menus fill a
// BackOfficeOpening (connection, the rights the employee has for that form,
// the branch choice, the records a setup screen edits) and call it. The
// shell never includes a room's form header, so menus and rooms are built
// and tested apart; a form no room offers yet opens nothing.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class WWWconnection;
struct BarcodeSetup;
struct MenuOption;
struct SystemOption;

namespace ui {
class TComponent;
}

enum class BackOfficeForm {
  // The main menu.
  salesRecords,      // TSOListForm
  expenses,          // TExpenseListForm
  cash,              // TCashListForm
  packages,          // TPackageListForm
  productCategories, // TProductCategoryListForm
  productBrands,     // TProductBrandListForm (set-meal types)
  branches,          // TBranchListForm
  employees,         // TEmployeeListForm
  expenseCategories, // TExpenseCategoryListForm
  soCategories,      // TSOCategoryListForm
  paymentMethods,    // TPaymentMethodListForm
  staffMessages,     // TEmpMsgListForm
  floorPlan,         // TFloorPlanForm (designer)
  branchReport,      // TBranchReportForm
  receiptSetting,    // TReceiptSettingForm
  systemOption,      // TSystemOptionForm
  menuOption,        // TMenuOptionForm
  // The advanced settings page.
  stock,             // TStockListForm
  report,            // TReportForm
  customerCategories,// TCustomerCategoryListForm
  barcodeDesigner,   // TBarcodeNetForm
  aExpenseCategories,// TAExpenseCategoryListForm
  aExpenses,         // TAExpenseListForm
  discounts,         // TDiscountListForm
  surnames,          // TSurnameListForm
  addresses,         // TAddressListForm
  markUse,           // TMarkUseListForm
  couponBuy,         // TCouponBuyListForm
  shifts,            // TShiftListForm
  outMsg,            // TOutMsgListForm
  goodsReceived,     // TPOListForm
  purchases,         // TPurchaseListForm
  customers,         // TCustomerListForm
  suppliers,         // TSupplierListForm
  searchWords,       // TSearchWordListForm
  priceCode,         // TPriceCodeForm (the shop's one record)
  count
};

// A list form's branch box: the names in its order (its own first entry,
// "所有", included when it has one), the entry chosen, and whether the
// choice is locked.
struct BranchChoice {
  std::vector<std::string> names;
  int index = 0;
  bool locked = false;
};

// A list form's branch box over the shop's branch names (in the main
// window's order, entry i belonging to branchOids[i]), with the list's own
// "所有" in front when `withAll`: the employee's own branch chosen (and
// locked when `lock`) when it is among them, else the first entry.
BranchChoice branchChoice(const std::vector<std::string>& branchNames, bool withAll, bool lock);

struct BackOfficeOpening {
  BackOfficeForm form = BackOfficeForm::count;
  ui::TComponent* owner = nullptr;
  WWWconnection* connection = nullptr;
  // The list's own actions, by the employee's rights.
  bool canInsert = true;
  bool canUpdate = true;
  bool canDelete = true;
  // Extra controls some forms show only by a right: the sales list's copy
  // button, a list's export button, the branch report's sales brief and
  // goods-received (cost) buttons.
  bool copyShown = true;
  bool exportShown = true;
  bool profitShown = true;
  bool costShown = true;
  // The branch box, for the forms that have one.
  bool hasBranches = false;
  BranchChoice branches;

  // System options: the menu's copy of the shop's options, the picture as
  // JPEG bytes (empty: none) and this terminal's two local switches. On OK
  // the form has written its values back and says whether the picture
  // changed.
  SystemOption* systemOption = nullptr;
  std::string picture;
  bool pictureChanged = false;
  // The service password the form asked for a change of the SMS account
  // (in capitals; empty when the account did not change): the server wants
  // it after the picture.
  std::string servicePassword;
  bool useSOS = false;
  bool useSOL = false;
  // Menu options: the switches shown and edited; `useLocal` keeps them on
  // this terminal only.
  MenuOption* menuOption = nullptr;
  bool useLocal = false;
  // The label designer: the terminal's label sheet, edited in place (null
  // when the terminal has none).
  BarcodeSetup* barcodeSetup = nullptr;

  // A text a form writes into one of the records above: kept here, so it
  // outlives the form (the caller stores the records after it is freed).
  const char* keep(std::string text) { return texts.emplace_back(std::move(text)).c_str(); }
  std::deque<std::string> texts;
};

// An opening of `form` by `owner` over `connection`, every action allowed.
inline BackOfficeOpening openingOf(BackOfficeForm form, ui::TComponent* owner, WWWconnection* connection) {
  BackOfficeOpening o;
  o.form = form;
  o.owner = owner;
  o.connection = connection;
  return o;
}

// Shows the form modally and frees it: its modal result.
using BackOfficeOpener = std::function<int(BackOfficeOpening&)>;

// A room offers a form (an empty opener takes it back).
void registerBackOfficeForm(BackOfficeForm form, BackOfficeOpener opener);
// The form's modal result; 0 (mrNone) when no room offers the form.
int openBackOfficeForm(BackOfficeOpening& opening);
