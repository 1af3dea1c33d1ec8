/*
 * Shows the back-office menu as a grid of buttons and opens the form behind each one. Most
 * handlers fill a BackOfficeOpening with the link, the employee's rights and the branch choice,
 * then hand it to openBackOfficeForm; the product list, purchases, transfers and advanced settings
 * go through forms of their own. What can be pressed is decided in two stages: the rights enable
 * actions and buttons at login, then FormShow takes away what the menu switches turn off. The two
 * option handlers also talk to the server, reading a record, letting a form edit it and sending it
 * back. Several handlers change session-wide state such as currentSystemOption, currentMenuOption
 * and the shared product picker.
 */
#include "client/shell/main_setup_form.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/dialogs/access_code_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "client/shell/setting_form.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/label_layout.h"
#include "schema/menu_option.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

// Ignores case and accepts the code anywhere in the typed text: with code "ab1", both "AB1" and
// "xab1" match, while "ab" does not.
bool accessCodeMatches(const std::string& typed, const std::string& code) {
  // Needed because find() locates an empty string at position 0, so without this test an unset
  // code would match whatever was typed.
  if (code.empty()) return false;
  std::string upper = typed;
  std::string wanted = code;
  for (std::string* s : {&upper, &wanted}) {
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char gives for non-ASCII bytes on platforms where char is signed.
    std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return std::toupper(c); });
  }
  return upper.find(wanted) != std::string::npos;
}

namespace {

// A LISTRECORD of [oid][text][text name] rows into an object-id list and
// the names after "所有".
void rebuildCodeList(WWWconnection& con, const char* list, TComboBox& box, std::vector<std::int32_t>& oids) {
  // After a complete read the box holds one row more than oids, since "所有" has no id: row i
  // belongs to oids[i - 1]. With ids 7 and 9 read, row 2 stands for id 9.
  oids.clear();
  box.Items.assign(1, "所有");
  // The list's name is the request's content, so it is written before the exchange. If the
  // exchange fails, the box is left with "所有" alone and oids empty.
  putString(con, list);
  if (orders::exchange(con, LISTRECORD)) {
    try {
      const std::int32_t n = getValue<std::int32_t>(con);
      for (std::int32_t i = 0; i < n; ++i) {
        // The three fields of a row are read in the order they arrive. The middle text is not used
        // here, but it has to be taken off the link or the next read would get it in place of the
        // name.
        oids.push_back(getValue<std::int32_t>(con));
        ::getString(con);
        box.Items.emplace_back(::getString(con));
      }
    } catch (const LinkError&) {
      // A reply cut short leaves the rows read so far.
    }
  }
  // Goes back to "所有" because an earlier selection may point to another row, or to none, in the
  // rebuilt list.
  box.setItemIndex(0);
}

// The terminal's receipt settings, changed in place and stored; nothing
// when the terminal has none.
void changeReceiptSetting(const std::function<void(ReceiptSetting&)>& change) {
  // Updates the row the cursor stands on after selectAll and does not commit; the callers do that
  // through localDatabase().commit().
  dbCursor<ReceiptSetting> c(dbCursorForUpdate);
  if (c.selectAll() == 0) return;
  change(*c.current());
  c.update();
}

}  // namespace

TMainSetupForm::TMainSetupForm(TComponent* owner) : TLForm(owner) {
  Name = "MainSetupForm";
  // The version in brackets after the title, as the server's window
  // writes it ("V.604"); the text before ".604)" had lost its bracket.
  Caption = "管理選單 (V.604)";
  WindowState = TWindowState::wsMaximized;
  setClientSize(1024, 700);
  kit::label(regName, "", 16, 12);
  regName.Font.setSize(14);
  // Never seen by the user: the box serves as the store of branch names, which needBranches,
  // branchChoice and the settings page take from branch.Items.
  kit::place(branch, 700, 10, 200, 24).Visible = false;
  kit::place(centerPanel, 32, 60, 960, 600);
  using Self = TMainSetupForm;
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&Self::helpActionExecute, this));
  kit::bindAction(exitAction, "退出 Esc", "Esc", std::bind_front(&Self::exitActionExecute, this));
  kit::bindAction(saleAction, "銷售記錄 F3", "F3", std::bind_front(&Self::saleActionExecute, this));
  kit::bindAction(poAction, "入貨管理 F4", "F4", std::bind_front(&Self::poActionExecute, this));
  kit::bindAction(shiftAction, "調貨管理 F5", "F5", std::bind_front(&Self::shiftActionExecute, this));
  kit::bindAction(expenseAction, "支出管理 F6", "F6", std::bind_front(&Self::expenseActionExecute, this));
  kit::bindAction(cashAction, "現金管理 F7", "F7", std::bind_front(&Self::cashActionExecute, this));
  kit::bindAction(productAction, "貨品管理 F8", "F8", std::bind_front(&Self::productActionExecute, this));
  kit::bindAction(settingAction, "進階設定", nullptr, std::bind_front(&Self::settingActionExecute, this));
  kit::bindAction(srAction, "退貨管理 F11", "F11", {});
  kit::bindAction(sysmteOptionAction, "系統選項", "Ctrl+S", std::bind_front(&Self::sysmteOptionActionExecute, this));
  kit::bindAction(menuOptionAction, "選單設定", "Ctrl+M", std::bind_front(&Self::menuOptionActionExecute, this));
  // A row has either an action, which brings its own caption and handler from the bindings above,
  // or a caption and click method of its own. The order of the rows is the order on screen.
  struct Key {
    TButton* button;
    TAction* action;
    const char* caption;
    void (Self::*click)(TObject*);
  };
  const Key keys[] = {
      {&soButton, &saleAction, nullptr, nullptr},
      {&productButton, &productAction, nullptr, nullptr},
      {&expenseButton, &expenseAction, nullptr, nullptr},
      {&cashButton, &cashAction, nullptr, nullptr},
      {&poButton, &poAction, nullptr, nullptr},
      {&shiftButton, &shiftAction, nullptr, nullptr},
      {&packageButton, nullptr, "套餐管理", &Self::packageButtonClick},
      {&productCategoryButton, nullptr, "貨品類別", &Self::productCategoryButtonClick},
      {&productBrandButton, nullptr, "套餐類類型", &Self::productBrandButtonClick},
      {&soCategoryButton, nullptr, "銷售類別", &Self::soCategoryButtonClick},
      {&paymentButton, nullptr, "付款方式", &Self::paymentButtonClick},
      {&expenseCategoryButton, nullptr, "支出類別", &Self::expenseCategoryButtonClick},
      {&employeeButton, nullptr, "員工管理", &Self::employeeButtonClick},
      {&empMsgButton, nullptr, "員工信息", &Self::empMsgButtonClick},
      {&branchButton, nullptr, "分店管理", &Self::branchButtonClick},
      {&branchReportButton, nullptr, "分行報表", &Self::branchReportButtonClick},
      {&floorButton, nullptr, "座位管理 ", &Self::floorButtonClick},
      {&receiptButton, nullptr, "收據和收銀機設定", &Self::receiptButtonClick},
      {&advanceButton, &settingAction, nullptr, nullptr},
      {&closeButton, &exitAction, nullptr, nullptr},
      {&barcodeButton, &sysmteOptionAction, nullptr, nullptr},
      {&csButton, &menuOptionAction, nullptr, nullptr},
      {&srButton, &srAction, nullptr, nullptr},
  };
  int i = 0;
  // Five buttons to a row, counted from 0. Number 7 (productCategoryButton) gets column 7 % 5 = 2
  // and row 7 / 5 = 1, so left 8 + 2 * 190 = 388 and top 8 + 96 = 104. Buttons hidden below still
  // use up their place.
  for (const Key& k : keys) {
    kit::place(*k.button, centerPanel, 8 + (i % 5) * 190, 8 + (i / 5) * 96, 180, 80);
    if (k.action != nullptr) k.button->setAction(k.action);
    else k.button->Caption = k.caption;
    if (k.click != nullptr) k.button->OnClick = std::bind_front(k.click, this);
    ++i;
  }
  barcodeButton.Visible = false;
  csButton.Visible = false;
  // No returns list is offered: its key keeps the right's place but no
  // button stands there opening nothing.
  srButton.Visible = false;
  // The main window enables the others by the employee's rights at login.
  for (TAction* a : ActionList1.actions()) {
    // Exit stays enabled so the menu can be left whatever the rights. The menu option action stays
    // enabled too: its button is hidden, but Ctrl+M is bound to it and its handler asks for the
    // access code.
    if (a != &exitAction && a != &menuOptionAction) a->setEnabled(false);
  }
  OnShow = std::bind_front(&Self::FormShow, this);
  OnResize = std::bind_front(&Self::FormResize, this);
  loadLanguageFile();
}

void TMainSetupForm::FormShow(TObject*) {
  // Cleared at each run of this handler; floorButtonClick sets it again when the floor plan form
  // ends with OK.
  floorPlanChanged = false;
  advanceButton.Visible = currentSystemOption->useAdvanceSetting;
  const MenuOption& m = currentMenuOption;
  // The switches only take away what the rights gave.
  const std::pair<TButton*, bool> switches[] = {
      {&productCategoryButton, m.productCategory}, {&productBrandButton, m.productBrand},
      {&expenseCategoryButton, m.expenseCategory}, {&soCategoryButton, m.soCategory},
      {&productButton, m.product},                 {&packageButton, m.package},
      {&expenseButton, m.expense},                 {&soButton, m.so},
      {&floorButton, m.floor},                     {&paymentButton, m.payment},
      {&employeeButton, m.employee},               {&branchButton, m.branch},
      {&branchReportButton, m.branchReport},       {&cashButton, m.cash},
      {&receiptButton, m.receipt},
  };
  for (const auto& [button, on] : switches) {
    if (button->Enabled && !on) button->Enabled = false;
  }
  // Only staff of all branches manage the branches.
  if (branchButton.Enabled && currentEmployee->branch.getOid() != 0) branchButton.Enabled = false;
  // Unlike the buttons in the table, this one follows its switch in both directions, without
  // looking at what it was before.
  empMsgButton.Enabled = m.empMsg;
  // The switch counts only while the action is enabled, so it cannot open the advanced settings to
  // someone whose rights left the action off.
  if (settingAction.Enabled()) advanceButton.Enabled = m.advance;
}

void TMainSetupForm::FormResize(TObject*) {
  // Centres the panel: a client width of 1024 gives (1024 - 960) / 2 = 32. In a window narrower
  // than the panel the result would be negative, and 0 keeps the panel's left edge in view; the
  // next line does the same for the height.
  centerPanel.Left = std::max(0, (ClientWidth() - centerPanel.Width) / 2);
  centerPanel.Top = std::max(0, (ClientHeight() - centerPanel.Height) / 2);
}

void TMainSetupForm::helpActionExecute(TObject*) {
  openDocumentIfExists(clientStartDirectory + "/client_help/index.htm");
}

void TMainSetupForm::exitActionExecute(TObject*) { ModalResult = mrOk; }

BackOfficeOpening TMainSetupForm::opening(BackOfficeForm form) { return openingOf(form, this, connection); }

// For forms that need nothing beyond the link and owner set by opening(). The form's result is
// dropped, so a caller that must react to OK has to call openBackOfficeForm itself.
void TMainSetupForm::openPlain(BackOfficeForm form) {
  BackOfficeOpening o = opening(form);
  openBackOfficeForm(o);
}

// Guards the handlers that make no sense without a branch. It tells the user why before returning
// false, so callers just return.
bool TMainSetupForm::needBranches() {
  if (!branch.Items.empty()) return true;
  showMessageBox(getString("NeedBranch", "請先進入 [進階管理] 設定分店."), this);
  return false;
}

// True only when the dialog ends with OK and accessCodeMatches accepts the text; a missing code, a
// cancel or a wrong code gives false. With saveBox the dialog also offers to fill in the code next
// time, a choice kept in the terminal's ReceiptSetting.
bool TMainSetupForm::askAccessCode(bool saveBox) {
  const std::string& code = clientSettings().setupAccessCode;
  // Without a code of the installation no typed text could ever pass:
  // say where it is set rather than answer every try as wrong.
  if (code.empty()) {
    showMessageBox(getString("NoAccessCode", "這台收銀機沒有安裝指令: 請在 client.ini 的 [Client] 設定 setupAccessCode."),
                   this);
    return false;
  }
  TLoginForm dialog(this);
  dialog.Label2.Caption = getString("EnterCode", "請輸入指令:");
  if (saveBox) {
    dialog.savePassword.Visible = true;
    dbCursor<ReceiptSetting> local;
    if (local.selectAll() > 0 && local.current()->savePassword && !code.empty()) {
      dialog.password.setText(code);
      dialog.savePassword.setChecked(true);
    }
  }
  if (dialog.ShowModal() != mrOk) return false;
  if (!accessCodeMatches(dialog.password.Text(), code)) {
    showMessageBox(getString("WrongCode", "指令錯誤."), this);
    return false;
  }
  if (saveBox) {
    // Only whether to fill the code in next time is kept, never the code.
    const bool keep = dialog.savePassword.Checked();
    // Reached only after a correct code, so a cancelled or wrong try leaves the earlier choice
    // alone. On a terminal without a ReceiptSetting row nothing is stored.
    changeReceiptSetting([keep](ReceiptSetting& r) { r.savePassword = keep; });
    localDatabase().commit();
  }
  return true;
}

void TMainSetupForm::saleActionExecute(TObject*) {
  BackOfficeOpening o = opening(BackOfficeForm::salesRecords);
  const Employee& e = currentEmployee.record;
  // One right governs both deleting and the copy function.
  o.canDelete = o.copyShown = hasRight(e.deletePermission, 0);
  o.hasBranches = true;
  o.branches = branchChoice(branch.Items, true, true);
  openBackOfficeForm(o);
}

void TMainSetupForm::expenseActionExecute(TObject*) {
  if (!needBranches()) return;
  BackOfficeOpening o = opening(BackOfficeForm::expenses);
  const Employee& e = currentEmployee.record;
  o.canInsert = hasRight(e.insertPermission, 2);
  o.canUpdate = hasRight(e.updatePermission, 0);
  o.canDelete = hasRight(e.deletePermission, 3);
  o.hasBranches = true;
  o.branches = branchChoice(branch.Items, true, true);
  openBackOfficeForm(o);
}

void TMainSetupForm::cashActionExecute(TObject*) {
  if (!needBranches()) return;
  BackOfficeOpening o = opening(BackOfficeForm::cash);
  const Employee& e = currentEmployee.record;
  // The positions are specific to each permission list: cash is 3 for insert, 1 for update and 4
  // for delete, where expenses use 2, 0 and 3. A position cannot be carried over from one list to
  // another.
  o.canInsert = hasRight(e.insertPermission, 3);
  o.canUpdate = hasRight(e.updatePermission, 1);
  o.canDelete = hasRight(e.deletePermission, 4);
  o.hasBranches = true;
  o.branches = branchChoice(branch.Items, true, true);
  openBackOfficeForm(o);
}

void TMainSetupForm::productActionExecute(TObject*) {
  // The product list is one shared form, also used as the picker, so it is shown rather than
  // created here; until it exists the action does nothing.
  if (productListForm == nullptr) return;
  const BranchChoice choice = branchChoice(branch.Items, true, true);
  productListForm->showAsList(choice.index, choice.locked);
}

void TMainSetupForm::settingActionExecute(TObject*) {
  TSettingForm page(this);
  page.connection = connection;
  page.branchNames = branch.Items;
  // The picker is shared, so this change outlasts the settings page: nothing in this handler shows
  // the panel again.
  if (productListForm != nullptr) productListForm->actionPanel.Visible = false;
  const Employee& e = currentEmployee.record;
  page.poButton.Enabled = hasRight(e.permission, 2);
  page.shiftButton.Enabled = hasRight(e.permission, 3);
  page.customerButton.Enabled = hasRight(e.permission, 7);
  page.supplierButton.Enabled = hasRight(e.permission, 8);
  page.purchaseButton.Enabled = hasRight(e.permission, 14);
  page.reportButton.Enabled = hasRight(e.permission, 12);
  page.ShowModal();
}

// The settings page is never shown here; it is built only to run its purchase handler, and needs
// its link and branch names first. The direct call does not consult page.poButton.Enabled, so the
// right rests on poAction being enabled.
void TMainSetupForm::poActionExecute(TObject*) {
  TSettingForm page(this);
  page.connection = connection;
  page.branchNames = branch.Items;
  page.poButtonClick(nullptr);
}

void TMainSetupForm::shiftActionExecute(TObject*) {
  TSettingForm page(this);
  page.connection = connection;
  page.branchNames = branch.Items;
  page.shiftButtonClick(nullptr);
}

// Reads the shop's options and picture, lets the form edit them and sends them back. Two switches,
// useSOS and useSOL, belong to the terminal and travel separately through the local
// ReceiptSetting.
void TMainSetupForm::sysmteOptionActionExecute(TObject*) {
  if (connection == nullptr || !askAccessCode(false)) return;
  BackOfficeOpening o = opening(BackOfficeForm::systemOption);
  {
    // The inner block ends this cursor before the form opens and before changeReceiptSetting
    // selects the same table for update.
    dbCursor<ReceiptSetting> local;
    if (local.selectAll() > 0) {
      o.useSOS = local.current()->useSOS;
      o.useSOL = local.current()->useSOL;
    }
  }
  WWWconnection& con = *connection;
  putString(con, "SystemOption");
  putValue<std::int32_t>(con, 0);
  if (!orders::exchange(con, SELECT)) return;
  try {
    // The reply is read strictly in order: status, option record, picture length, picture bytes.
    // With any other status no record is read.
    if (getValue<std::int32_t>(con) != STATUS_DONE) return;
    // The customer-id look-up is this client's own for the run: the reply
    // never carries it, so a fresh read would clear it.
    const bool useCustomerId = currentSystemOption->useCustomerId;
    currentSystemOption.read(con);
    currentSystemOption->useCustomerId = useCustomerId;
    // A length of 0 means no picture bytes follow.
    const std::int32_t n = getValue<std::int32_t>(con);
    if (n > 0) {
      o.picture.resize(static_cast<std::size_t>(n));
      getBytes(con, o.picture.data(), o.picture.size());
    }
  } catch (const LinkError&) {
    return;
  }
  // The form works on the session's own record through this pointer, not on a copy.
  o.systemOption = &currentSystemOption.record;
  if (openBackOfficeForm(o) != mrOk) return;
  // The form may have pointed texts at its own storage, which goes with it.
  currentSystemOption.keepTexts();
  // The service account goes as typed (the form asked for the service
  // password before it changed); left empty, the server keeps what it has.
  // The session never keeps it: terminals hold no service secret.
  SystemOption sent = currentSystemOption.record;
  currentSystemOption->id = "";
  currentSystemOption->password = "";
  putString(con, "SystemOption");
  putValue<std::int32_t>(con, 0);
  writeRecordWithSecrets(sent, con);
  // The flag tells the server whether a picture follows. An unchanged picture sends just 0; a new
  // one of 3 bytes sends 1, the length 3 and the bytes; a removed one sends 1 and length 0.
  putValue<std::uint8_t>(con, o.pictureChanged ? 1 : 0);
  if (o.pictureChanged) {
    putValue(con, static_cast<std::int32_t>(o.picture.size()));
    if (!o.picture.empty()) putBytes(con, o.picture.data(), o.picture.size());
  }
  if (!o.servicePassword.empty()) putString(con, o.servicePassword.c_str());
  // Starts as refused so that a failed exchange and a reply cut short end in the same message as a
  // refusal by the server.
  std::int32_t status = STATUS_REFUSED;
  if (orders::exchange(con, UPDATE)) {
    try {
      status = getValue<std::int32_t>(con);
    } catch (const LinkError&) {
    }
  }
  if (status != STATUS_DONE) {
    showMessageBox(getString("CannotChange", "不能更改."), this);
    return;
  }
  // The terminal's switches are stored only once the server has accepted the options, so a refused
  // save leaves them as they were.
  changeReceiptSetting([&o](ReceiptSetting& r) {
    r.useSOS = o.useSOS;
    r.useSOL = o.useSOL;
  });
  localDatabase().commit();
}

// Edits the menu switches either for the whole shop or for this terminal alone. A local MenuOption
// row means the terminal has its own set; the form's useLocal decides where the result goes.
void TMainSetupForm::menuOptionActionExecute(TObject*) {
  if (connection == nullptr || !askAccessCode(false)) return;
  WWWconnection& con = *connection;
  putString(con, "MenuOption");
  putValue<std::int32_t>(con, 0);
  if (!orders::exchange(con, SELECT)) return;
  // The shop's switches are only shown here: the session's own (this
  // terminal's row, when it has one) stay in force until a save.
  MenuOption shown;
  try {
    if (getValue<std::int32_t>(con) != STATUS_DONE) return;
    readRecord(shown, con);
  } catch (const LinkError&) {
    return;
  }
  BackOfficeOpening o = opening(BackOfficeForm::menuOption);
  {
    dbCursor<MenuOption> local;
    if (local.selectAll() > 0) {
      // A local row replaces the shop's switches as a whole; the two sets are not merged.
      shown = *local.current();
      o.useLocal = true;
    }
  }
  o.menuOption = &shown;
  if (openBackOfficeForm(o) != mrOk) return;
  currentMenuOption = shown;
  {
    // The old row goes in both cases. A local save inserts a fresh one below, and a shop-wide save
    // must leave none, or the next opening would show the old local switches over the shop's.
    dbCursor<MenuOption> local(dbCursorForUpdate);
    if (local.selectAll() > 0) local.removeAllSelected();
  }
  if (o.useLocal) {
    // This terminal only: the server's switches stay as they are.
    insert(currentMenuOption);
    localDatabase().commit();
  } else {
    localDatabase().commit();
    putString(con, "MenuOption");
    putValue<std::int32_t>(con, 0);
    writeRecord(currentMenuOption, con);
    std::int32_t status = STATUS_REFUSED;
    if (orders::exchange(con, UPDATE)) {
      try {
        status = getValue<std::int32_t>(con);
      } catch (const LinkError&) {
      }
    }
    if (status != STATUS_DONE) showMessageBox(getString("CannotChange", "不能更改."), this);
  }
  // Runs the show handler again so that the new switches take effect on the open menu at once.
  FormShow(this);
}

void TMainSetupForm::floorButtonClick(TObject*) {
  if (!needBranches()) return;
  BackOfficeOpening o = opening(BackOfficeForm::floorPlan);
  if (openBackOfficeForm(o) == mrOk) floorPlanChanged = true;
}

void TMainSetupForm::branchReportButtonClick(TObject*) {
  if (!needBranches()) return;
  BackOfficeOpening o = opening(BackOfficeForm::branchReport);
  const Employee& e = currentEmployee.record;
  o.profitShown = hasRight(e.permission, 13);
  // The cost column depends on a field of the employee's record, not on a position in the
  // permission list as the profit does.
  o.costShown = currentEmployee->productCost;
  o.hasBranches = true;
  o.branches = branchChoice(branch.Items, false, true);
  openBackOfficeForm(o);
}

void TMainSetupForm::empMsgButtonClick(TObject*) {
  BackOfficeOpening o = opening(BackOfficeForm::staffMessages);
  o.canDelete = hasRight(currentEmployee->deletePermission, 8);
  // Set before the form opens, so code that runs while it is open already finds the messages
  // marked as seen.
  messagesSeen = true;
  openBackOfficeForm(o);
  Color = clBtnFace;
}

void TMainSetupForm::packageButtonClick(TObject*) {
  // The opener readies the product picker and shows its page again after.
  openPlain(BackOfficeForm::packages);
}

void TMainSetupForm::receiptButtonClick(TObject*) {
  if (!askAccessCode(true)) return;
  openPlain(BackOfficeForm::receiptSetting);
}

void TMainSetupForm::productCategoryButtonClick(TObject*) {
  openPlain(BackOfficeForm::productCategories);
  // The form may have changed the categories, so the picker's filter is read again however the
  // form ended. It goes over the picker's own link, and is skipped while the picker has none.
  if (productListForm != nullptr && productListForm->connection != nullptr) {
    rebuildCodeList(*productListForm->connection, "ProductCategory", productListForm->category,
                    productListForm->categoryOids);
  }
}

void TMainSetupForm::productBrandButtonClick(TObject*) {
  openPlain(BackOfficeForm::productBrands);
  if (productListForm != nullptr && productListForm->connection != nullptr) {
    rebuildCodeList(*productListForm->connection, "ProductBrand", productListForm->brand,
                    productListForm->brandOids);
  }
}

void TMainSetupForm::branchButtonClick(TObject*) {
  openPlain(BackOfficeForm::branches);
  // The callback may be unset, hence the test. It runs before the picker's selection is reset, so
  // row 0 is chosen in the list as the callback leaves it.
  if (branchesChanged) branchesChanged();
  if (productListForm != nullptr) productListForm->branchList.setItemIndex(0);
}

// This handler and the three below do no check of their own: they rely on the button being enabled
// by the rights and not switched off in FormShow.
void TMainSetupForm::employeeButtonClick(TObject*) { openPlain(BackOfficeForm::employees); }
void TMainSetupForm::expenseCategoryButtonClick(TObject*) { openPlain(BackOfficeForm::expenseCategories); }
void TMainSetupForm::soCategoryButtonClick(TObject*) { openPlain(BackOfficeForm::soCategories); }
void TMainSetupForm::paymentButtonClick(TObject*) { openPlain(BackOfficeForm::paymentMethods); }
