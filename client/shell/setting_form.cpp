/*
 * Builds a page of back-office buttons and turns a click into a BackOfficeOpening, which carries
 * the connection, the rights and the branch choice to openBackOfficeForm. The constructor lays the
 * buttons out from one table, and FormShow then disables those that the employee's rights or the
 * shop's menu switches rule out. Plain buttons go through open(), while the others fill in the
 * opening first. Stock, transfers and goods-in also narrow the shared product picker for as long
 * as their form is open. The opener must set connection and branchNames before a click, because
 * the handlers read them at that moment.
 */
#include "client/shell/setting_form.h"

#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/session/session.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/label_layout.h"
#include "ui/form_kit.h"

using namespace ui;

TSettingForm::TSettingForm(TComponent* owner) : TForm(owner) {
  Name = "SettingForm";
  Caption = "進階設定";
  Position = TPosition::poScreenCenter;
  setClientSize(980, 560);
  kit::place(centerPanel, 8, 8, 964, 480);
  using Self = TSettingForm;
  struct Key {
    TButton* button;
    const char* caption;
    std::function<void(TObject*)> click;
  };
  // Makes a handler that opens a form with nothing added to what opening() gives. The form is
  // captured by value because the handler outlives the constructor.
  auto plain = [this](BackOfficeForm f) { return [this, f](TObject*) { open(f); }; };
  // An entry's position here decides its place on the panel, so inserting one shifts those after
  // it.
  const Key keys[] = {
      {&stockButton, "庫存調整", std::bind_front(&Self::stockButtonClick, this)},
      {&reportButton, "報表", plain(BackOfficeForm::report)},
      {&customerCategoryButton, "客戶類別", plain(BackOfficeForm::customerCategories)},
      {&barcodeButton, "條碼設定", std::bind_front(&Self::barcodeButtonClick, this)},
      {&aExpenseCatButton, "進階支出類別", plain(BackOfficeForm::aExpenseCategories)},
      {&aExpenseButton, "進階支出管理", std::bind_front(&Self::aExpenseButtonClick, this)},
      {&discountButton, "優惠設定", plain(BackOfficeForm::discounts)},
      {&surnameButton, "姓氏設定", plain(BackOfficeForm::surnames)},
      {&addressButton, "地址設定", plain(BackOfficeForm::addresses)},
      {&markUseButton, "積分使用設定", plain(BackOfficeForm::markUse)},
      {&couponBuyButton, "儲值購買設定", plain(BackOfficeForm::couponBuy)},
      {&shiftButton, "調貨管理", std::bind_front(&Self::shiftButtonClick, this)},
      {&outMsgButton, "外賣等候設定", plain(BackOfficeForm::outMsg)},
      {&poButton, "入貨管理", std::bind_front(&Self::poButtonClick, this)},
      {&purchaseButton, "採購管理", std::bind_front(&Self::purchaseButtonClick, this)},
      {&customerButton, "客戶管理", std::bind_front(&Self::customerButtonClick, this)},
      {&supplierButton, "供應商管理", std::bind_front(&Self::supplierButtonClick, this)},
      {&XiButton2, "尋找字串設定", plain(BackOfficeForm::searchWords)},
      {&priceCodeButton, "價錢代碼", plain(BackOfficeForm::priceCode)},
  };
  int i = 0;
  for (const Key& k : keys) {
    // Six columns 158 apart and rows 96 apart: poButton has index 13, so column 1 and row 2 put it
    // at 166, 200. The nineteenth button starts a fourth row that ends at 376, inside the panel's
    // 480.
    kit::place(*k.button, centerPanel, 8 + (i % 6) * 158, 8 + (i / 6) * 96, 150, 80).Caption = k.caption;
    k.button->OnClick = k.click;
    ++i;
  }
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&Self::helpActionExecute, this));
  kit::bindAction(exitAction, "退出 Esc", "Esc", std::bind_front(&Self::exitActionExecute, this));
  kit::Row(*this, 8, 496, 56).add(helpButton, 150).add(exitButton, 150);
  helpButton.setAction(&helpAction);
  exitButton.setAction(&exitAction);
  OnShow = std::bind_front(&Self::FormShow, this);
}

void TSettingForm::FormShow(TObject*) {
  const Employee& e = currentEmployee.record;
  // These two are set on or off from the rights at each show. This has to come before the switches
  // below, or a right would turn back on what the shop has switched off.
  customerButton.Enabled = hasRight(e.permission, 7);
  supplierButton.Enabled = hasRight(e.permission, 8);
  const MenuOption& m = currentMenuOption;
  const std::pair<TButton*, bool> switches[] = {
      {&stockButton, m.stock},         {&reportButton, m.report},       {&customerCategoryButton, m.customerCategory},
      {&barcodeButton, m.barcode},     {&aExpenseCatButton, m.aExpenseCat}, {&aExpenseButton, m.aExpense},
      {&discountButton, m.discount},   {&surnameButton, m.surname},     {&addressButton, m.address},
      {&markUseButton, m.markUse},     {&couponBuyButton, m.couponBuy}, {&shiftButton, m.shift},
      {&outMsgButton, m.outMsg},       {&poButton, m.po},               {&purchaseButton, m.purchase},
      {&customerButton, m.customer},   {&supplierButton, m.supplier},
  };
  for (const auto& [button, on] : switches) {
    // A switch only takes away: one that is on leaves the button as it was, so a button the opener
    // disabled by rights stays disabled.
    if (!on) button->Enabled = false;
  }
}

void TSettingForm::helpActionExecute(TObject*) {
  openDocumentIfExists(clientStartDirectory + "/client_help/setting.htm");
}

void TSettingForm::exitActionExecute(TObject*) { ModalResult = mrCancel; }

BackOfficeOpening TSettingForm::opening(BackOfficeForm form) { return openingOf(form, this, connection); }

void TSettingForm::open(BackOfficeForm form) {
  BackOfficeOpening o = opening(form);
  openBackOfficeForm(o);
}

// Shows the message itself when there are too few branches, so a caller only has to return on
// false.
bool TSettingForm::needBranches(std::size_t least) {
  if (branchNames.size() >= least) return true;
  showMessageBox("請先進入 [進階管理] 設定分店.", this);
  return false;
}

// The picker is shared with other screens, so the stock filter is set before the form opens and
// cleared after it. This relies on openBackOfficeForm returning only when the form has closed.
// Without a picker the form still opens.
void TSettingForm::openWithStockPicker(BackOfficeOpening& o, bool hideActions) {
  TProductListForm* picker = productListForm;
  if (picker != nullptr) {
    if (hideActions) picker->actionPanel.Visible = false;
    picker->keptStockOnly = true;
  }
  openBackOfficeForm(o);
  if (picker != nullptr) picker->keptStockOnly = false;
}

void TSettingForm::stockButtonClick(TObject*) {
  BackOfficeOpening o = opening(BackOfficeForm::stock);
  o.hasBranches = true;
  // The names go in as they are, without branchChoice, and the picker's action panel is left
  // alone.
  o.branches.names = branchNames;
  openWithStockPicker(o, false);
}

void TSettingForm::aExpenseButtonClick(TObject*) {
  BackOfficeOpening o = opening(BackOfficeForm::aExpenses);
  o.hasBranches = true;
  // The employee's own branch is chosen but not locked, and no least number of branches is asked
  // for.
  o.branches = branchChoice(branchNames, true, false);
  openBackOfficeForm(o);
}

// Transfers and goods-in: the branches they need, the employee's own
// branch chosen and locked, insert and delete by their bits.
void TSettingForm::openBranchBound(BackOfficeForm form, std::size_t least, int insertBit, int deleteBit) {
  // Tested before anything else, so a refusal leaves the picker untouched and opens nothing.
  if (!needBranches(least)) return;
  const Employee& e = currentEmployee.record;
  BackOfficeOpening o = opening(form);
  o.canInsert = hasRight(e.insertPermission, insertBit);
  o.canDelete = hasRight(e.deletePermission, deleteBit);
  o.hasBranches = true;
  o.branches = branchChoice(branchNames, true, true);
  openWithStockPicker(o, true);
}

// Transfers need at least two branches; their insert right is number 1 and their delete right
// number 2.
void TSettingForm::shiftButtonClick(TObject*) { openBranchBound(BackOfficeForm::shifts, 2, 1, 2); }

// One branch is enough here, and the right numbers are 0 for insert and 1 for delete, not those of
// transfers.
void TSettingForm::poButtonClick(TObject*) { openBranchBound(BackOfficeForm::goodsReceived, 1, 0, 1); }

void TSettingForm::purchaseButtonClick(TObject*) {
  const Employee& e = currentEmployee.record;
  BackOfficeOpening o = opening(BackOfficeForm::purchases);
  // The permission fields are numbered separately: purchases are 8 for insert and update but 10
  // for delete, so a number cannot be carried from one field to another.
  o.canInsert = hasRight(e.insertPermission, 8);
  o.canUpdate = hasRight(e.updatePermission, 8);
  o.canDelete = hasRight(e.deletePermission, 10);
  // "轉為入貨 F6" hands the branches on to the goods received note: the
  // employee's own chosen, never locked here.
  o.hasBranches = true;
  o.branches = branchChoice(branchNames, true, false);
  // The opener readies the product picker (kept stock only, no actions)
  // and shows its page again once the list closes.
  openBackOfficeForm(o);
}

void TSettingForm::customerButtonClick(TObject*) {
  const Employee& e = currentEmployee.record;
  BackOfficeOpening o = opening(BackOfficeForm::customers);
  o.canInsert = hasRight(e.insertPermission, 5);
  o.canUpdate = hasRight(e.updatePermission, 3);
  // One right decides both deleting and exporting customers, whereas the export of suppliers has a
  // right of its own, number 9 in permission.
  o.canDelete = o.exportShown = hasRight(e.deletePermission, 6);
  openBackOfficeForm(o);
}

void TSettingForm::supplierButtonClick(TObject*) {
  const Employee& e = currentEmployee.record;
  BackOfficeOpening o = opening(BackOfficeForm::suppliers);
  o.canInsert = hasRight(e.insertPermission, 6);
  o.canUpdate = hasRight(e.updatePermission, 4);
  o.canDelete = hasRight(e.deletePermission, 7);
  o.exportShown = hasRight(e.permission, 9);
  openBackOfficeForm(o);
}

void TSettingForm::barcodeButtonClick(TObject*) {
  // Kept outside the block because it is read after the cursor has gone; the block ends the
  // cursor's life before the commit.
  bool stored = false;
  {
    const std::int8_t labelSheet = 0;
    dbQuery q;
    q = "type=", labelSheet;
    // Opened for update because the same cursor writes the record back once the designer closes.
    dbCursor<BarcodeSetup> sheet(dbCursorForUpdate);
    stored = sheet.select(q) > 0;
    BackOfficeOpening o = opening(BackOfficeForm::barcodeDesigner);
    if (stored) o.barcodeSetup = sheet.current();
    openBackOfficeForm(o);
    // Both counts must be above zero for the sheet to be written: 3 columns with 0 rows skips the
    // update.
    if (stored && sheet.current()->col > 0 && sheet.current()->row > 0) sheet.update();
  }
  if (!stored) showMessageBox("行列數量錯誤, 不能更改.", this);
  // A refused sheet leaves the stored one as it was.
  localDatabase().commit();
}
