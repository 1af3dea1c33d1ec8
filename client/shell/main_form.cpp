/*
 * Builds the client's main window, logs the terminal in and brings the session up and down.
 * Showing the form opens the local database, runs the login loop and then loads rights, branch,
 * lists, options and seats in an order where later steps use what earlier ones left behind.
 * Requests share the one connection: values are put, a command sends them, and the reply must be
 * read in the order it was written; LinkError marks one that breaks off. Closing ends the session
 * and frees its forms, and destroying the form also closes the local database. The offlineMode
 * flag, set for the backup server, keeps some buttons hidden.
 */
#include "client/shell/main_form.h"

#include <sodium.h>

#include <filesystem>
#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/records/employee_list_form.h"
#include "client/setup/receipt_form.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/session/local_migrations.h"
#include "client/shell/main_setup_form.h"
#include "client/dialogs/receipt_fr_form.h"
#include "client/session/session.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "engine/socket.h"
#include "schema/client/local_tables.h"
#include "schema/defaults.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

constexpr std::int32_t protocolVersion = clientProtocolVersion;

}  // namespace

// The size test has to come first for another reason as well: sodium_memcmp reads a.size() bytes
// from both strings and would run past the end of a shorter b.
bool sameSecret(const std::string& a, const std::string& b) {
  // Lengths are compared openly; the bytes in constant time.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

TMainForm* mainForm = nullptr;

TMainForm::TMainForm(TComponent* owner) : TLForm(owner) {
  // A handler that fails while building a request leaves nothing of it in
  // the link: the next request goes out clean.
  watchUnsentRequests(connection);
  // A static local is initialised once per process, so a main form made later does not register
  // the cleanup a second time.
  static const bool dropsRegistered = [] {
    Application().addExceptionCleanup(dropUnsentRequests);
    return true;
  }();
  (void)dropsRegistered;
  Name = "MainForm";
  Caption = "Ostix管理系統 (客戶端 2017";
  setClientSize(1024, 740);
  WindowState = TWindowState::wsMaximized;
  kit::dock(buttonPanel, TAlign::alTop, 64);
  for (TButton* b : buttons()) b->setParent(&buttonPanel);
  soButton.Caption = "銷售記錄";
  saleReportButton.Caption = "簡報";
  poButton.Caption = "入貨";
  expenseButton.Caption = "支出";
  bookButton.Caption = "排隊叫號";
  employeeWorkButton.Caption = "上下班";
  reprintButton.Caption = "重印";
  invoiceButton.Caption = "發票";
  openDrawerButton.Caption = "開收銀機";
  miniButton.Caption = "放大";
  reconnectButton.Caption = "重連";
  reprintButton.Visible = false;
  invoiceButton.Visible = false;
  miniButton.Visible = false;
  reconnectButton.OnClick = std::bind_front(&TMainForm::reconnectButtonClick, this);
  soButton.OnClick = std::bind_front(&TMainForm::soButtonClick, this);
  saleReportButton.OnClick = std::bind_front(&TMainForm::saleReportButtonClick, this);
  poButton.OnClick = std::bind_front(&TMainForm::poButtonClick, this);
  expenseButton.OnClick = std::bind_front(&TMainForm::expenseButtonClick, this);
  bookButton.OnClick = std::bind_front(&TMainForm::bookButtonClick, this);
  employeeWorkButton.OnClick = std::bind_front(&TMainForm::employeeWorkButtonClick, this);
  reprintButton.OnClick = std::bind_front(&TMainForm::reprintButtonClick, this);
  invoiceButton.OnClick = std::bind_front(&TMainForm::invoiceButtonClick, this);
  openDrawerButton.OnClick = std::bind_front(&TMainForm::openDrawerButtonClick, this);
  miniButton.OnClick = std::bind_front(&TMainForm::miniButtonClick, this);
  // The order-number box and the pending held-order count, right of the
  // buttons.
  Label1.setParent(&buttonPanel);
  Label1.Caption = "銷售單:";
  Label1.OnClick = std::bind_front(&TMainForm::Label1Click, this);
  soID.setParent(&buttonPanel);
  soID.OnKeyPress = std::bind_front(&TMainForm::soIDKeyPress, this);
  outBuyPanel.setParent(&buttonPanel);
  outBuyPanel.Caption = "0";
  outBuyPanel.ParentFont = false;
  outBuyPanel.Font.Color = clYellow;
  outBuyPanel.Font.Style = fsBold;
  outBuyPanel.Font.Height = -37;
  outBuyPanel.Visible = false;
  outBuyPanel.OnClick = std::bind_front(&TMainForm::outBuyPanelClick, this);
  kit::bindAction(settingAction, "設定 F11", "F11", std::bind_front(&TMainForm::settingActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TMainForm::helpActionExecute, this));
  kit::bindAction(exitAction, "退出 F12", "F12", std::bind_front(&TMainForm::exitActionExecute, this));
  settingButton.setAction(&settingAction);
  settingButton.Caption = "設定";
  helpButton.setAction(&helpAction);
  exitButton.setAction(&exitAction);
  // Help and exit wait for the start to get far enough: FormShow enables exit once the local
  // database is open, and loadOptions enables help.
  helpAction.setEnabled(false);
  exitAction.setEnabled(false);
  kit::place(branch, 0, 0, 160, 24).Visible = false;
  kit::dock(StatusBar1, TAlign::alBottom, 24);
  StatusBar1.Panels.resize(2);
  StatusBar1.Panels[0].Width = 600;
  // Goods-in above the floor buttons, right of the seat map; shown while
  // either is.
  kit::dock(Panel1, TAlign::alRight, 88);
  kit::place(poButton, Panel1, 4, 4, 80, 56);
  kit::place(floorPanel, Panel1, 0, 64, 88, 120);
  kit::place(upButton, floorPanel, 4, 4, 80, 52).Caption = "上";
  kit::place(downButton, floorPanel, 4, 60, 80, 52).Caption = "下";
  kit::place(floor, floorPanel, 4, 4, 80, 24);
  floor.Visible = false;
  upButton.OnClick = std::bind_front(&TMainForm::upButtonClick, this);
  downButton.OnClick = std::bind_front(&TMainForm::downButtonClick, this);
  floorPanel.Visible = false;
  Panel1.Visible = false;
  kit::dock(kit::surfaceGrid(grid), TAlign::alClient);
  grid.Color = clGray;
  grid.ParentFont = false;
  grid.Font.Name = "細明體";
  grid.Font.Charset = kBig5Charset;
  grid.Font.Style = fsBold;
  grid.Font.Height = -37;
  grid.DefaultDrawing = false;
  grid.OnDrawCell = std::bind_front(&TMainForm::gridDrawCell, this);
  grid.OnClick = std::bind_front(&TMainForm::gridClick, this);
  // A single cell also stands for having no floor plan: showBackground looks for exactly this size
  // before it puts the picture in place of the grid.
  grid.setColCount(1);
  grid.setRowCount(1);
  kit::dock(Image1, TAlign::alClient);
  Image1.Visible = false;
  Image1.Stretch = true;
  Image1.OnClick = std::bind_front(&TMainForm::gridClick, this);
  Timer1.setEnabled(false);
  Timer1.setInterval(30000);
  Timer1.OnTimer = std::bind_front(&TMainForm::Timer1Timer, this);
  OnShow = std::bind_front(&TMainForm::FormShow, this);
  // A window manager's work area or a changed screen resizes the window
  // after the floor was loaded: the seats follow, none is cut off.
  OnResize = [this](TObject*) { fitSeatCells(); };
  OnClose = std::bind_front(&TMainForm::FormClose, this);
  OnDestroy = std::bind_front(&TMainForm::FormDestroy, this);
  layoutButtons();
  loadLanguageFile();

  char cwd[4096];
  clientStartDirectory = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  scratchGrid = std::make_unique<TStringGrid>(this, "scratchGrid");
  scratchGrid->Visible = false;
  Caption += "." + std::to_string(protocolVersion) + ")";
  // Kept without the shop's name, so loadBranch can build the caption anew after another login and
  // the name is not appended twice.
  baseCaption_ = Caption;
  mainMenu = std::make_unique<TMainSetupForm>(this);
  mainMenu->branchesChanged = [this] { loadBranchList(); };
  mainForm = this;
  clientSession().link = this;
  mainServerReachable = false;
  firstTickDone = false;
  offlineMode = false;
  customerDisplay = nullptr;
}

TMainForm::~TMainForm() {
  // Runs the destroy handler while this class's members still exist. By the time the base class
  // destructor runs they are gone, and FormDestroy works on several of them.
  DoDestroy();
  if (mainForm == this) mainForm = nullptr;
  if (clientSession().link == this) clientSession().link = nullptr;
}

void TMainForm::dropSocket() { connection.socket.reset(); }

std::vector<TButton*> TMainForm::buttons() {
  return {&soButton,      &saleReportButton, &expenseButton,    &bookButton,      &employeeWorkButton,
          &reprintButton, &invoiceButton,    &openDrawerButton, &reconnectButton, &miniButton,
          &settingButton, &helpButton,       &exitButton};
}

void TMainForm::layoutButtons() {
  // The buttons the employee has, side by side without gaps.
  kit::Row row(buttonPanel, 4, 4, 56, 4);
  // Hidden buttons take up no room, so this has to run again whenever visibility changes. FormShow
  // calls it last, when rights, options and the invoice record have all had their say.
  for (TButton* b : buttons())
    if (b->Visible) row.add(*b, 76);
  row.skip(8).add(Label1, 56).add(soID, 100).add(outBuyPanel, 64);
}

bool TMainForm::sendLogin() {
  // Puts version, terminal, id and password, in that order. The id and password are the ones
  // loginLoop stored in the form, which lets reconnectButtonClick log in again without asking.
  // True means only that the request was sent; the caller still has to receive the reply and read
  // the status.
  putValue(connection, protocolVersion);
  putValue(connection, terminalNumber);
  putString(connection, loginId.c_str());
  putString(connection, loginPassword.c_str());
  return sendCommand(connection, LOGIN);
}

void TMainForm::updateOrSay(bool say) {
  const std::string updater =
      clientSettings().updater.empty() ? clientStartDirectory + "/JovUpdate" : clientSettings().updater;
  if (fileExists(updater) && startProgram(updater)) return;
  if (say) showMessageBox(getString("VersionERROR", "版本錯誤, 請更新版本."), this);
}

std::int32_t TMainForm::select(const char* name, std::int32_t key) {
  // Asks for one record by name and id and reads only the status. After STATUS_DONE the record is
  // still in the link, and the caller must read it before the next request. A failed send or a
  // reply without a status counts as STATUS_REFUSED.
  putString(connection, name);
  putValue(connection, key);
  if (!sendCommand(connection, SELECT)) return STATUS_REFUSED;
  receiveMessage(connection);
  try {
    return getValue<std::int32_t>(connection);
  } catch (const LinkError&) {
    return STATUS_REFUSED;
  }
}

bool TMainForm::openLocalDatabase() {
  ostixDatabase& db = localDatabase();
  if (db.isOpen()) return false;
  if (!db.open("ZorvantaClient")) {
    showMessageBox(getString("DBERROR1", "資料庫開啟錯誤."), this);
    return false;
  }
  // This process is itself attached by now, so a count of 1 is the normal case and 2 means that
  // another one has the database open.
  if (db.getAttachedProcessCount() >= 2) {
    db.close();
    showMessageBox(getString("DBERROR2", "資料庫不能同時開啟."), this);
    return false;
  }
  // The print preview keeps its paper in the terminal's database.
  setPrintPreviewSetupStore(databasePrintPreviewSetupStore());
  return true;
}

void TMainForm::endStartup() {
  startupAborted = true;
  loginForm_.reset();
  Close();
}

void TMainForm::enterOfflineMode() {
  // The flag does more than hide buttons now: applyPermissions and loadOptions consult it later in
  // the start, so the employee's rights and the system options do not bring the setting and
  // goods-in buttons back.
  offlineMode = true;
  for (TButton* b : {&settingButton, &expenseButton, &poButton, &employeeWorkButton, &bookButton}) b->Visible = false;
  layoutButtons();
}

void TMainForm::leaveOfflineMode() {
  offlineMode = false;
  settingButton.Visible = true;
  layoutButtons();
}

bool TMainForm::loginLoop(TEmployeeLoginForm& dialog) {
  // Goes round until a server accepts the login, which gives true. False comes from a cancelled
  // dialog, the maintenance login or a version conflict, and makes FormShow end the start. In
  // offline mode the dialog is skipped, so the id and password just typed go to the backup server
  // without being asked for again.
  for (;;) {
    localDatabase().commit();
    if (!offlineMode && dialog.ShowModal() != mrOk) return false;
    if (dialog.usingBackup.Visible && dialog.usingBackup.Checked()) dialog.ip = "127.0.0.1";
    serverAddress = dialog.ip + ":" + std::to_string(dialog.port);
    connection.reset();
    connection.socket = socket_t::connectTo(serverAddress.c_str(), socket_t::tcpDomain, 1, 5);
    if (!connection.socket || !connection.socket->isOk()) {
      dropSocket();
      if (offlineMode) {
        // The backup server does not answer either: back to the dialog, so
        // the cashier can choose another server or give up.
        leaveOfflineMode();
        showMessageBox(getString("ConnectERROR1", "無法連線"), this);
      } else if (dialog.useBackupServer && !(dialog.usingBackup.Visible && dialog.usingBackup.Checked()) &&
                 askYesNo(getString("ConnectERROR", "無法連線, 是否連線到後備伺服器, 作離線開單作用?"), this)) {
        // Reached only if the terminal has a backup server, it was not the one just tried, and the
        // cashier agrees. The next round then connects to this machine.
        enterOfflineMode();
        dialog.ip = "127.0.0.1";
      } else {
        showMessageBox(getString("ConnectERROR1", "無法連線"), this);
      }
      continue;
    }
    loginId = dialog.id.Text();
    loginPassword = dialog.password.Text();
    const ClientSettings& settings = clientSettings();
    // Both settings must be filled in, otherwise an unset id or password would match an empty box.
    if (!settings.maintenanceId.empty() && !settings.maintenancePassword.empty() &&
        sameSecret(loginId, settings.maintenanceId) && sameSecret(loginPassword, settings.maintenancePassword)) {
      // Maintenance opens the local screens only; the server hears nothing.
      dropSocket();
      // This frees the object that dialog refers to, so nothing after it may touch dialog.
      // Returning false then ends the start once the list is closed.
      loginForm_.reset();
      TEmployeeListForm list(this);
      list.connection = &connection;
      list.ShowModal();
      return false;
    }
    terminalNumber = dialog.terminalNumber;
    if (!sendLogin()) {
      dropSocket();
      showMessageBox(getString("ConnectERROR1", "無法連線"), this);
      continue;
    }
    receiveMessage(connection);
    std::int32_t status = STATUS_REFUSED;
    try {
      status = getValue<std::int32_t>(connection);
      // A status of 0 or more is the employee's oid, and the record and the shop's name follow it.
      // The record is read just to get past it to the name; currentEmployee is filled from a
      // separate request further down.
      if (status >= 0) {
        Employee skipped;
        readRecord(skipped, connection);
        shopName = ::getString(connection);
      }
    } catch (const LinkError&) {
      // A reply that breaks off after a good status must not pass as a login.
      status = STATUS_REFUSED;
    }
    // Another password cannot cure a version mismatch, so this case is taken before the general
    // refusal: it turns to the updater and does not go back to the dialog.
    if (status == STATUS_CONFLICT) {
      dropSocket();
      updateOrSay(true);
      return false;
    }
    if (status < 0) {
      dropSocket();
      showMessageBox(getString("FailLogin", "無法登入"), this);
      dialog.password.setText("");
      continue;
    }
    // Done only after the login is accepted. With the flag set any earlier, a wrong password would
    // lead to a round without the dialog.
    if (dialog.usingBackup.Visible && dialog.usingBackup.Checked()) enterOfflineMode();
    currentEmployeeOid = status;
    if (select("Employee", currentEmployeeOid) == STATUS_REFUSED) {
      showMessageBox(getString("FailLogin", "無法登入."), this);
      continue;
    }
    currentEmployee.read(connection);
    return true;
  }
}

void TMainForm::applyPermissions() {
  const Employee& e = currentEmployee.record;
  TMainSetupForm& m = *mainMenu;
  m.saleAction.setEnabled(hasRight(e.permission, 1));
  m.poAction.setEnabled(hasRight(e.permission, 2));
  m.shiftAction.setEnabled(hasRight(e.permission, 3));
  m.expenseAction.setEnabled(hasRight(e.permission, 4));
  m.cashAction.setEnabled(hasRight(e.permission, 5));
  m.productAction.setEnabled(hasRight(e.permission, 6));
  m.settingAction.setEnabled(hasRight(e.permission, 9));
  m.srAction.setEnabled(hasRight(e.permission, 10));
  m.employeeButton.Enabled = hasRight(e.permission, 11);
  m.branchReportButton.Enabled = hasRight(e.permission, 15);
  m.csButton.Enabled = hasRight(e.permission, 16);
  m.floorButton.Enabled = hasRight(e.updatePermission, 10);
  m.sysmteOptionAction.setEnabled(true);
  m.helpAction.setEnabled(true);
  saleReportButton.Visible = hasRight(e.permission, 13);
  settingButton.Visible = hasRight(e.permission, 18) && !offlineMode;
  soButton.Visible = hasRight(e.permission, 1);
}

void TMainForm::loadBranch() {
  currentEmployeeName = currentEmployee->name;
  mainMenu->regName.Caption = shopName;
  Caption = baseCaption_ + getString("CompanyName", " 註冊公司:") + shopName;
  mainMenu->connection = &connection;
  currentBranch.clear();
  currentBranchWBranch = 0;
  std::string branchName = getString("BranchAll", "所有");
  const std::int32_t own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
  // With no branch of the employee's own, or one that cannot be fetched, currentBranch stays
  // cleared and the status bar says 所有. For an own of 0 loadBranchList later takes the first
  // branch of the list.
  if (own != 0 && select("Branch", own) == STATUS_DONE) {
    currentBranch.read(connection);
    currentBranchWBranch = currentBranch->wBranch;
    branchName = currentBranch->name;
  }
  StatusBar1.Panels[0].Text = getString("Employee", "員工: ") + currentEmployeeName +
                              getString("Branch", "   分店: ") + branchName;
  newMessageNotice = true;
}

void TMainForm::storeBarcodeSetups() {
  // Sees to it that a label setup of type 0 and one of type 1 are stored locally. One that exists
  // is left alone, so the terminal's own changes survive; a missing one is copied from the server
  // or, failing that, made from the defaults.
  for (std::int8_t type : {std::int8_t{0}, std::int8_t{1}}) {
    dbQuery q;
    q = "type=", type;
    dbCursor<BarcodeSetup> stored;
    if (stored.select(q) > 0) continue;
    if (select("BarcodeSetup", 0) == STATUS_DONE) {
      KeptRecord<BarcodeSetup> setup;
      setup.read(connection);
      if (type == 1) {
        setup->type = 1;
        setup->space3 = 3.0f;
      }
      insert(setup.record);
    } else {
      // The label designer's own defaults, numbered with the local record's id.
      BarcodeSetup fresh;
      fillInitialBarcodeSetup(fresh);
      // The local id is known only after the insert, so the record is stored first and then opened
      // for update to receive its type and that id.
      dbReference<BarcodeSetup> ref = insert(fresh);
      dbCursor<BarcodeSetup> made(dbCursorForUpdate);
      BarcodeSetup* r = made.at(ref);
      r->type = type;
      if (type == 1) r->space3 = 3.0f;
      r->oid = static_cast<std::int32_t>(ref.getOid());
      made.update();
    }
  }
}

// Fills two lists that are one apart: names starts with the extra entry for all, oids does not, so
// the name at index i belongs to oids[i - 1]. Three rows give four names and three oids.
void TMainForm::loadCodeList(const char* list, std::vector<std::string>& names, std::vector<std::int32_t>& oids) {
  names.assign(1, getString("All", "所有"));
  oids.clear();
  putString(connection, list);
  if (!sendCommand(connection, LISTRECORD) || !receiveMessage(connection)) return;
  try {
    std::int32_t n = getValue<std::int32_t>(connection);
    for (std::int32_t i = 0; i < n; ++i) {
      oids.push_back(getValue<std::int32_t>(connection));
      ::getString(connection);
      names.emplace_back(::getString(connection));
    }
  } catch (const LinkError&) {
    // A reply cut short leaves the rows read so far.
  }
}

// The main window's and the setup form's lists get no entry for all, so their index fits
// branchOids directly; only the picker's list is shifted by one.
void TMainForm::loadBranchList() {
  branchOids.clear();
  branch.Items.clear();
  mainMenu->branch.Items.clear();
  productListForm->branchList.Items.assign(1, getString("All", "所有"));
  int selected = 0;
  const std::int32_t own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
  putString(connection, "Branch");
  if (sendCommand(connection, LISTRECORD) && receiveMessage(connection)) {
    try {
      std::int32_t n = getValue<std::int32_t>(connection);
      for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t oid = getValue<std::int32_t>(connection);
        ::getString(connection);
        std::string name = ::getString(connection);
        ::getString(connection);
        if (oid == own) selected = static_cast<int>(branchOids.size());
        branchOids.push_back(oid);
        branch.Items.push_back(name);
        mainMenu->branch.Items.push_back(name);
        productListForm->branchList.Items.push_back(name);
      }
    } catch (const LinkError&) {
    }
  }
  // An employee bound to no branch works with the first one listed, and loadReceiptLayout takes
  // the receipt setup from that record.
  if (own == 0 && !branchOids.empty() && select("Branch", branchOids.front()) == STATUS_DONE) {
    currentBranch.read(connection);
    currentBranchWBranch = currentBranch->wBranch;
  }
  if (!branchOids.empty()) branch.setItemIndex(selected);
}

void TMainForm::loadPicker() {
  const Employee& e = currentEmployee.record;
  TProductListForm& picker = *productListForm;
  picker.insertAction.setEnabled(hasRight(e.insertPermission, 4));
  picker.updateAction.setEnabled(hasRight(e.updatePermission, 2));
  picker.deleteAction.setEnabled(hasRight(e.deletePermission, 5));
  picker.connection = &connection;
  std::vector<std::string> names;
  loadCodeList("ProductCategory", names, picker.categoryOids);
  picker.category.Items = names;
  loadCodeList("ProductBrand", names, picker.brandOids);
  picker.brand.Items = names;
  picker.branchList.setItemIndex(0);
  picker.category.setItemIndex(0);
  picker.brand.setItemIndex(0);
  picker.pageOffset = 0;
  picker.loadPage();
}

void TMainForm::loadReceiptLayout() {
  // Held by a plain pointer until FormClose or FormDestroy deletes it. Has to run after
  // loadBranchList, which may still replace currentBranch.
  receiptForm = new TReceiptForm(this);
  receiptForm->setupOid = static_cast<std::int32_t>(currentBranch->soSetup.getOid());
  if (select("ReceiptSetup", receiptForm->setupOid) == STATUS_DONE) receiptForm->loadLayout(connection);
}

void TMainForm::loadOptions() {
  helpAction.setEnabled(true);
  currentSystemOption.clear();
  if (select("SystemOption", 0) == STATUS_DONE) currentSystemOption.read(connection);
  // If the clock button is already hidden, as offline mode leaves it, none of the three is
  // touched, so the options cannot bring back what offline mode took away.
  if (employeeWorkButton.Visible) {
    poButton.Visible = currentSystemOption->poMain && !offlineMode;
    bookButton.Visible = currentSystemOption->booking;
    employeeWorkButton.Visible = currentSystemOption->employeeWork;
  }
  loginForm_.reset();
  currentMenuOption = MenuOption();
  if (select("MenuOption", 0) == STATUS_DONE) readRecord(currentMenuOption, connection);
  dbCursor<MenuOption> local;
  // The last source wins as a whole record, not field by field: first the defaults, then the
  // server's menu options, then the terminal's own.
  if (local.selectAll() > 0) currentMenuOption = *local.current();
}

void TMainForm::prepareLocalRecords() {
  storeMissingLocalRecords();
  runLocalMigrations(clientSettings());
  dbCursor<InvoicePort> invoice;
  if (invoice.selectAll() > 0) {
    reprintButton.Visible = invoice.current()->needTax;
    invoiceButton.Visible = invoice.current()->needInvoice;
  }
  storeMissingBusinessTime();
}

void TMainForm::showBackground() {
  const std::string picture = clientStartDirectory + "/background.bmp";
  // A loaded floor plan goes before the picture, which is why FormShow calls this after
  // loadFloorPlan. A picture that fails to load leaves the grid in view.
  if (!fileExists(picture) || grid.RowCount() != 1 || grid.ColCount() != 1) return;
  if (Image1.Picture.LoadFromFile(picture)) {
    Image1.Visible = true;
    grid.Visible = false;
  }
}

void TMainForm::FormShow(TObject*) {
  // The show handler can run again for the same form; an open socket or local database means the
  // start has already been under way.
  if (connection.socket) return;
  if (localDatabase().isOpen()) return;
  startupAborted = false;
  if (!openLocalDatabase()) {
    endStartup();
    return;
  }
  exitAction.setEnabled(true);
  loginForm_ = std::make_unique<TEmployeeLoginForm>(this);
  TEmployeeLoginForm& dialog = *loginForm_;
  dialog.Caption = Caption;
  dialog.tvButton.Visible = true;
  // The constructor leaves the timer off and a finished start turns it on, so a running timer
  // means that an earlier session came before this one. The backup box is then set to the opposite
  // of the saved choice, and the timer stops so that it does not tick during the login.
  if (Timer1.Enabled()) {
    dbCursor<EmployeeLogin> saved;
    if (saved.selectAll() > 0) dialog.usingBackup.setChecked(!saved.current()->usingBackup);
    Timer1.setEnabled(false);
  }
  if (!loginLoop(dialog)) {
    endStartup();
    return;
  }
  // The order from here on matters. The port must be read before loadOptions frees the dialog,
  // applyPermissions needs the employee that loginLoop fetched, and the product list form must
  // exist before loadBranchList and loadPicker fill it.
  offlineBookkeeping(dialog.port);
  applyPermissions();
  loadBranch();
  storeBarcodeSetups();
  productListForm = new TProductListForm(this);
  loadBranchList();
  loadPicker();
  loadReceiptLayout();
  loadOptions();
  loadFloorPlan();
  refreshSeats();
  prepareLocalRecords();
  localDatabase().commit();
  // The pending-order panel counts from the start, not from the first poll.
  takePendingOrders();
  runSessionStartTasks();
  Timer1.setInterval(5000);
  Timer1.setEnabled(true);
  showBackground();
  layoutButtons();
}

void TMainForm::FormClose(TObject*, TCloseAction&) {
  // A session whose link is lost still frees its forms (a restart makes
  // them anew).
  if (connection.socket) {
    // The result is not looked at and no reply is awaited, because the socket is dropped either
    // way.
    sendCommand(connection, ENDSESSION);
    dropSocket();
  }
  // The pointers are set to null because FormDestroy deletes the same forms again, and deleting
  // null does nothing.
  delete productListForm;
  productListForm = nullptr;
  delete receiptForm;
  receiptForm = nullptr;
  delete customerDisplay;
  customerDisplay = nullptr;
}

void TMainForm::FormDestroy(TObject*) {
  delete customerDisplay;
  customerDisplay = nullptr;
  delete productListForm;
  productListForm = nullptr;
  delete receiptForm;
  receiptForm = nullptr;
  loginForm_.reset();
  scratchGrid.reset();
  mainMenu.reset();
  if (localDatabase().isOpen()) {
    localDatabase().commit();
    // The preview's paper setup is kept in this database, so its store is taken away before the
    // database closes.
    setPrintPreviewSetupStore({});
    localDatabase().close();
  }
}

void TMainForm::helpActionExecute(TObject*) { openDocumentIfExists(clientStartDirectory + "/client_help/index.htm"); }

void TMainForm::exitActionExecute(TObject*) {
  if (askYesNo(getString("Exit", "離開系統?"), this)) Close();
}

void TMainForm::settingActionExecute(TObject*) {
  // F11 reaches the action without the button, so the employee's right and offline mode are tested
  // here too.
  if (!settingButton.Visible || offlineMode) return;
  mainMenu->ShowModal();
  localDatabase().commit();
  if (mainMenu->floorPlanChanged) loadFloorPlan();
  if (branch.Items.empty()) loadBranchList();
}

// A null sender stands for a call that is not a click, and failures then pass without a message.
// It logs in with the stored address, id and password and does not load the employee, branch or
// floor again.
void TMainForm::reconnectButtonClick(TObject* sender) {
  if (connection.socket) {
    sendCommand(connection, ENDSESSION);
    dropSocket();
  }
  connection.reset();
  connection.socket = socket_t::connectTo(serverAddress.c_str(), socket_t::tcpDomain, 5, 5);
  if (!connection.socket || !connection.socket->isOk()) {
    dropSocket();
    if (sender) showMessageBox(getString("FailConnect", "無法連線"), this);
    return;
  }
  if (!sendLogin()) {
    if (sender) showMessageBox(getString("FailConnect", "無法連線"), this);
    dropSocket();
    return;
  }
  receiveMessage(connection);
  std::int32_t status = STATUS_REFUSED;
  try {
    status = getValue<std::int32_t>(connection);
  } catch (const LinkError&) {
  }
  if (status == STATUS_CONFLICT) {
    updateOrSay(sender != nullptr);
    dropSocket();
    Close();
    return;
  }
  if (status < 0) {
    if (sender) showMessageBox(getString("WrongPassword", "密碼錯誤."), this);
    dropSocket();
    return;
  }
  // Polling is switched on only after an accepted login; the failure paths above leave the timer
  // as it was.
  Timer1.setEnabled(true);
  if (sender) showMessageBox(getString("Connected", "己成功連線"), this);
}
