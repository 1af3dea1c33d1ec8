// The main window's buttons around the seat map: the order-number box, the
// cash drawer, the sales brief, goods-in, expenses, the sales records, the
// invoice reprint and invoice number, clock in and out, the queue tickets,
// the floors, the window size and the pending held-order panel.
//
// The employee check asks who acts (id and password in the login dialog);
// it never logs anybody in. The typed texts go into the condition as
// quoted literals (quotes doubled), so they cannot change it; the server
// checks the password against its hash and throttles wrong ones.
#include <sodium.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "client/forms/list_form_base.h"
#include "client/catalogue/product_list_form.h"
#include "client/dialogs/number_pads.h"
#include "client/invoice/invoice_programs.h"
#include "client/orders/core/boards.h"
#include "client/orders/core/link_exchange.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/shell/main_setup_form.h"
#include "client/session/session.h"
#include "client/setup/floor_load.h"
#include "client/forms/till_forms.h"
#include "common/amount_format.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "common/typed_number.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "platform/big5.h"

using namespace ui;

namespace {

// The main window's seat map as the pending-order taker walks it.
class MainWindowSeats final : public orders::SeatGrid {
 public:
  explicit MainWindowSeats(TMainForm& main) : main_(main) {}
  int colCount() const override { return main_.grid.ColCount(); }
  int rowCount() const override { return main_.grid.RowCount(); }
  std::string seatName(int col, int row) const override { return main_.grid.cell(col, row); }
  bool hasFloors() const override { return main_.floorPanel.Visible; }
  int floorCount() const override { return static_cast<int>(main_.floor.Items.size()); }
  int floor() const override { return std::max(0, main_.floor.ItemIndex()); }
  void showFloor(int index) override {
    // floorChange is called directly, so the new floor's plan is loaded before the taker goes on
    // to read sizes and seat names.
    main_.floor.setItemIndex(index);
    main_.floorChange(&main_.floor);
  }
  std::optional<std::int32_t> ticketAt(int col, int row, std::optional<int> floorIndex) const override {
    return localSeatTicket(col, row, floorIndex);
  }

 private:
  TMainForm& main_;
};

}  // namespace

namespace {

// The sales list's answer when an unsettled order was chosen for a seat
// change.
constexpr int salesListChangeSeat = 7;
// Permission bits: use bit 0 the cash drawer; insert bit 2 expenses;
// update bit 0 sales.
constexpr int drawerRight = 0, expenseInsertRight = 2, expenseUpdateRight = 0;

// With an error_code, exists does not throw: a path that cannot be examined counts as missing.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// A whole number written as one ("12", "-3"); false for anything else.
bool wholeNumber(const std::string& text, std::int32_t& value) {
  try {
    value = parseIntText(text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace

// ---- the employee check ------------------------------------------------------------

TMainForm::EmployeeCheck TMainForm::checkEmployee() {
  // Callers tell apart two outcomes. With answered false the dialog was given up, and they stop
  // without a word; with answered true and found other than 1 there was no single match, and they
  // show a message. The oid and names count only when found is 1.
  EmployeeCheck check;
  TEmployeeLoginForm dialog(this);
  dialog.serverButton.Visible = false;
  if (dialog.ShowModal() != mrOk) return check;
  check.answered = true;
  std::string condition = "id=" + quotedText(dialog.id.Text()) + " and password=" + quotedText(dialog.password.Text());
  dialog.password.setText("");
  putString(connection, "Employee");
  putString(connection, condition.c_str());
  // The wipe comes before the exchange and so relies on putString having taken its own copy.
  // sodium_memzero is used because the compiler may drop a plain memset on a string that is about
  // to die.
  sodium_memzero(condition.data(), condition.size());
  if (!orders::exchange(connection, LISTRECORD)) return check;
  try {
    check.found = getValue<std::int32_t>(connection);
    // The reply opens with the number of matches; the fields are read only for exactly one match,
    // and in the order the server sends them.
    if (check.found == 1) {
      check.oid = getValue<std::int32_t>(connection);
      check.id = ::getString(connection);
      check.branchName = ::getString(connection);
      check.name = ::getString(connection);
    }
  } catch (const LinkError&) {
    // The oid may already be filled when the reply breaks off, so found goes back to 0 and callers
    // ignore the rest.
    check.found = 0;
  }
  return check;
}

bool TMainForm::readEmployee(std::int32_t oid, Employee& employee) {
  // select reads only the status, so the record is still waiting in the link and must be taken out
  // here. After false the employee may be half filled and is not to be used.
  if (select("Employee", oid) != STATUS_DONE) return false;
  try {
    readRecord(employee, connection);
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

// ---- the order-number box ----------------------------------------------------------

void TMainForm::soIDKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  std::int32_t number = 0;
  // Text that is no whole number stays in the box for correction; once a request was tried the box
  // is emptied, found or not.
  if (!wholeNumber(soID.Text(), number)) return;
  putString(connection, "Desk");
  putValue<std::int32_t>(connection, number);
  putValue<std::int32_t>(connection, requestBranch());
  if (orders::exchange(connection, SELECT)) {
    try {
      if (getValue<std::int32_t>(connection) == STATUS_DONE) {
        DeskTicket ticket;
        readRecord(ticket, connection);
        openSeat(ticket.col, ticket.row);
      }
    } catch (const LinkError&) {
      // A reply cut short opens nothing.
    }
  }
  soID.setText("");
}

void TMainForm::Label1Click(TObject*) {
  TNumPadPForm pad(this);
  pad.startEmpty = true;
  pad.num.setText("");
  pad.dPanel.Visible = false;
  if (pad.ShowModal() != mrOk) return;
  soID.setText(pad.num.Text());
  // The handler takes the key by reference and zeroes it, so the made-up Enter has to be a
  // variable. The pad's number then goes through the same look-up as one typed on the keyboard.
  char enter = '\r';
  soIDKeyPress(&soID, enter);
}

// ---- the cash drawer ---------------------------------------------------------------

void TMainForm::openDrawerButtonClick(TObject*) {
  if (currentSystemOption->needLoginOpenDrawer) {
    // The loop asks again only when the employee was found but the record could not be read.
    // Giving up, a wrong password or a missing right ends the click, and only the right itself
    // leads on to the drawer.
    for (;;) {
      const EmployeeCheck who = checkEmployee();
      if (!who.answered) return;
      if (who.found != 1) {
        showMessageBox(getString("NoEmployee", "找不到員工編號或密碼錯誤."), this);
        return;
      }
      Employee e;
      if (!readEmployee(who.oid, e)) continue;
      if (!hasRight(e.permission, drawerRight)) {
        showMessageBox(getString("NoDrawer", "員工沒有權限開收銀機."), this);
        return;
      }
      break;
    }
  }
  dbCursor<ReceiptSetting> receipt;
  if (receipt.selectAll() == 0 || !tillForms().openCashDrawer) return;
  tillForms().openCashDrawer(receipt.current()->cashier_port, receipt.current()->cashPrinter);
}

// ---- reports, goods-in, expenses, sales records -------------------------------------

void TMainForm::saleReportButtonClick(TObject*) {
  if (!tillForms().showSalesBrief) return;
  SalesBrief brief;
  brief.connection = &connection;
  brief.branch = requestBranch();
  // branchOids and branch.Items run in parallel, so one index serves both; testing both sizes
  // keeps the loop inside the shorter one.
  for (std::size_t i = 0; i < branchOids.size() && i < branch.Items.size(); ++i) {
    if (branchOids[i] == brief.branch) brief.branchName = branch.Items[i];
  }
  // A ratio of 3 gives mode 3 and a ratio of 0 gives mode 1; showInvoice overrides either with -1.
  brief.mode = currentFloorPlan->ratio > 0 ? currentFloorPlan->ratio : 1;
  if (currentFloorPlan->showInvoice) brief.mode = -1;
  tillForms().showSalesBrief(this, brief);
}

void TMainForm::poButtonClick(TObject*) {
  if (!tillForms().takeGoodsIn) return;
  GoodsIn goods;
  goods.connection = &connection;
  goods.employee = currentEmployeeOid;
  goods.employeeName = currentEmployeeName;
  if (currentSystemOption->poLogin) {
    const EmployeeCheck who = checkEmployee();
    if (!who.answered) return;
    if (who.found != 1) {
      showMessageBox(getString("NoEmployee", "找不到員工編號或密碼錯誤."), this);
      return;
    }
    goods.employee = who.oid;
    goods.employeeName = who.name;
  }
  goods.branches = branchChoice(branch.Items, false, true);
  // While goods come in the picker lists only products that keep stock.
  if (productListForm != nullptr) productListForm->keptStockOnly = true;
  tillForms().takeGoodsIn(this, goods);
  // The picker is one shared form, so the filter must be lifted again or later users would miss
  // products that keep no stock.
  if (productListForm != nullptr) productListForm->keptStockOnly = false;
}

void TMainForm::expenseButtonClick(TObject*) {
  const EmployeeCheck who = checkEmployee();
  if (!who.answered) return;
  if (who.found != 1) {
    showMessageBox(getString("NoEmployeeId", "找不到員工編號或密碼錯誤."), this);
    return;
  }
  // The check gives only an identity. The permission bits need a second request, for the whole
  // employee record.
  Employee e;
  if (!readEmployee(who.oid, e)) {
    showMessageBox(getString("NoEmployee", "找不到員工."), this);
    return;
  }
  if (!hasRight(e.insertPermission, expenseInsertRight)) {
    showMessageBox(getString("NoExpensePermission", "員工沒有權限加入支出."), this);
    return;
  }
  if (!tillForms().enterExpense) return;
  ExpenseEntry entry;
  entry.connection = &connection;
  entry.employee = who.oid;
  entry.employeeName = who.name;
  entry.branches = branchChoice(branch.Items, true, true);
  Employee again;
  entry.canUpdate = readEmployee(who.oid, again) && hasRight(again.updatePermission, expenseUpdateRight);
  tillForms().enterExpense(this, entry);
}

void TMainForm::soButtonClick(TObject*) {
  if (!tillForms().showSalesRecords) return;
  SalesRecordChoice choice;
  choice.connection = &connection;
  choice.branches = branchChoice(branch.Items, true, true);
  if (tillForms().showSalesRecords(this, choice) != salesListChangeSeat || choice.order == 0) return;
  SeatPick pick;
  pick.connection = &connection;
  pick.seatName = choice.seatText;
  pick.branch = requestBranch();
  pick.floor = selectedFloor();
  pick.caption = "換座";
  if (!pickSeat(pick)) return;
  DeskTicket moved;
  moved.so = dbReference<SO>(static_cast<oid_t>(choice.order));
  try {
    moved.amount = static_cast<float>(parseAmount(choice.amountText));
  } catch (const EConvertError&) {
    moved.amount = 0.0f;
  }
  moved.floor = pick.pickedFloor;
  // The server gets these values by position: order, ticket record, column, row and floor as
  // 16-bit numbers, then the seat's name. A changed order or width would shift all that follows.
  putString(connection, "DeskTicketSeat");
  putValue<std::int32_t>(connection, choice.order);
  writeRecord(moved, connection);
  putValue<std::int16_t>(connection, static_cast<std::int16_t>(pick.col));
  putValue<std::int16_t>(connection, static_cast<std::int16_t>(pick.row));
  putValue<std::int16_t>(connection, pick.pickedFloor);
  putString(connection, pick.pickedName.c_str());
  // Refused is the starting value, so a failed exchange and a reply cut short both end in the
  // message and not in a refresh.
  std::int32_t status = STATUS_REFUSED;
  if (orders::exchange(connection, UPDATE)) {
    try {
      status = getValue<std::int32_t>(connection);
    } catch (const LinkError&) {
    }
  }
  if (status == STATUS_DONE) {
    refreshSeats();
  } else {
    showMessageBox(getString("NoChange", "無法換座"), this);
  }
}

// ---- invoices -----------------------------------------------------------------------

void TMainForm::reprintButtonClick(TObject*) {
  const std::string folder = invoiceProgramFolder();
  const std::string last = folder + "/dataN.txt";
  const std::string noFile = getString("NoFile", "找不到檔案: ");
  if (!fileExists(last)) {
    showMessageBox(noFile + last, this);
    return;
  }
  // The invoice program prints data.txt: when the last invoice cannot be
  // put there, it would print an older one.
  const std::string target = folder + "/data.txt";
  std::error_code ec;
  // data.txt may be left from an earlier print, and without overwrite_existing copy_file would
  // report an error for it. Errors arrive in ec, not as exceptions.
  std::filesystem::copy_file(last, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    showMessageBox(getString("NoCopy", "無法複製檔案: ") + target, this);
    return;
  }
  const std::string program = invoicePrinterProgramPath();
  if (fileExists(program)) {
    startProgram(program);
  } else {
    showMessageBox(noFile + program, this);
  }
}

void TMainForm::invoiceButtonClick(TObject*) {
  if (!tillForms().enterInvoiceNumber) return;
  InvoiceNumberEntry entry;
  entry.message = "請輸入最新的發票編號:";
  entry.yesCaption = "儲存";
  entry.noCaption = "取銷";
  if (!tillForms().enterInvoiceNumber(this, entry)) return;
  dbCursor<InvoicePort> port(dbCursorForUpdate);
  if (port.selectAll() == 0) return;
  int count = 0;
  std::string refusal;
  if (!readTypedInteger(entry.count, count, refusal, this)) {
    // Nothing half stored: the track and the number go together.
    showMessageBox(refusal, this);
    return;
  }
  port.current()->init = entry.init.c_str();
  port.current()->count = count;
  port.update();
  localDatabase().commit();
}

// ---- clock in and out, queue tickets -------------------------------------------------

void TMainForm::employeeWorkButtonClick(TObject*) {
  const EmployeeCheck who = checkEmployee();
  if (!who.answered) return;
  if (who.found != 1) {
    showMessageBox(getString("NoEmployee", "找不到員工."), this);
    return;
  }
  // The request names the employee but no direction, so whether this is a start or an end of work
  // is left to the server. Its text is shown alone on success and behind the client's own words on
  // a refusal.
  putString(connection, "EmployeeWork");
  putValue<std::int32_t>(connection, who.oid);
  std::int32_t status = STATUS_REFUSED;
  std::string text;
  if (orders::exchange(connection, UPDATE)) {
    try {
      status = getValue<std::int32_t>(connection);
      text = ::getString(connection);
    } catch (const LinkError&) {
    }
  }
  if (status == STATUS_DONE) {
    showMessageBox(text, this);
  } else {
    showMessageBox(getString("NoWork", "無法下班.") + text, this);
  }
}

void TMainForm::bookButtonClick(TObject*) {
  // Cleared first, so that with no chooser set an earlier booking does not linger.
  pendingBooking = 0;
  if (!tillForms().chooseBooking) return;
  pendingBooking = tillForms().chooseBooking(this, &connection);
}

// ---- floors and the window size ---------------------------------------------------

void TMainForm::upButtonClick(TObject*) {
  // Goes one floor up and stops at the last. The pressed button shows the floor reached and the
  // other falls back to its bare word: with floors A and B and A selected, the captions become 上B
  // and 下. At the top the index stays, but the plan is loaded again.
  const int k = floor.ItemIndex();
  if (k + 1 < static_cast<int>(floor.Items.size())) floor.setItemIndex(k + 1);
  upButton.Caption = "上" + floor.Text();
  downButton.Caption = "下";
  floorChange(&floor);
}

void TMainForm::downButtonClick(TObject*) {
  const int k = floor.ItemIndex();
  if (k > 0) floor.setItemIndex(k - 1);
  upButton.Caption = "上";
  downButton.Caption = "下" + floor.Text();
  floorChange(&floor);
}

void TMainForm::floorChange(TObject*) { loadFloorPlan(); }

void TMainForm::miniButtonClick(TObject*) {
  // The caption is the state and names what the next click does. The constructor sets 放大, so the
  // first click gives 1024 by 768; a caption that is not exactly 縮小 leads to the enlarging branch.
  if (miniButton.Caption == "縮小") {
    Width = 80;
    Height = 150;
    miniButton.Caption = "放大";
  } else {
    Width = 1024;
    Height = 768;
    miniButton.Caption = "縮小";
  }
}

// ---- pending held orders ------------------------------------------------------------

void TMainForm::takePendingOrders() {
  // Each round fetches the counts, sets the panel and runs the taker. A round that took something
  // is followed by another, so the panel shows the count after the taking; a round that took
  // nothing ends the loop.
  for (bool taken = true; taken;) {
    taken = false;
    putString(connection, "TOCount");
    putValue<std::int32_t>(connection, requestBranch());
    if (!orders::exchange(connection, LISTRECORD)) {
      outBuyPanel.Visible = false;
      return;
    }
    // The server counts the dine-in held orders first, then the others
    // (take-away): take-away shows in red before dine-in in green.
    try {
      const std::int32_t dineIn = getValue<std::int32_t>(connection);
      const std::int32_t takeAway = getValue<std::int32_t>(connection);
      outBuyPanel.Visible = takeAway > 0 || dineIn > 0;
      // The counts are not added up: 3 dine-in and 2 take-away show as a red 2, and 3 dine-in
      // alone as a green 3.
      outBuyPanel.Color = takeAway > 0 ? clRed : clGreen;
      outBuyPanel.Caption = std::to_string(takeAway > 0 ? takeAway : dineIn);
    } catch (const LinkError&) {
      outBuyPanel.Visible = false;
    }
    if (!outBuyPanel.Visible) return;

    dbCursor<ReceiptSetting> receipt;
    if (!localDatabase().isOpen() || receipt.selectAll() == 0 || !receipt.current()->createMobileOrder) return;
    const auto& make = tillForms().makePendingOrderTaker;
    if (!make) return;
    // Declared before the screen and so destroyed after it, because the screen works through the
    // pointer to it in taking.
    MainWindowSeats seats(*this);
    PendingOrderTaking taking;
    taking.connection = &connection;
    taking.seats = &seats;
    taking.employee = currentEmployeeOid;
    taking.branches.names = branch.Items;
    const std::int32_t own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
    int index = 0;
    for (std::size_t i = 0; i < branchOids.size(); ++i) {
      // An employee bound to a branch found in the list gets that branch, locked; own is 0 for one
      // bound to none.
      if (own != 0 && branchOids[i] == own) {
        index = static_cast<int>(i);
        taking.branches.locked = true;
      }
    }
    if (!taking.branches.locked && branch.ItemIndex() >= 1) index = branch.ItemIndex() - 1;
    taking.branches.index = index;
    if (index >= 0 && index < static_cast<int>(branchOids.size())) taking.branch = branchOids[static_cast<std::size_t>(index)];

    std::unique_ptr<PendingOrderTaker> screen = make(this, taking);
    // After each taking the held orders are removed from the server, so they are not offered
    // again, and a new screen is made for the next one. A maker that returns null ends this loop
    // just as a false answer does.
    while (screen && screen->takePendingOrder()) {
      taken = true;
      for (std::int32_t held : screen->heldOrderIds()) {
        putString(connection, "TO");
        putValue<std::int32_t>(connection, held);
        orders::exchange(connection, REMOVE);  // the reply is not looked at
      }
      screen->heldOrderIds().clear();
      screen = make(this, taking);
      refreshSeats();
    }
  }
}

void TMainForm::outBuyPanelClick(TObject*) {
  if (outBuyPanel.Caption == "0") return;
  // The colour set by takePendingOrders is the record of which kind the panel counts, so it picks
  // the word to look for in seat names; another colour does nothing.
  const char* word = outBuyPanel.Color == clRed ? "外賣" : outBuyPanel.Color == clGreen ? "堂食" : nullptr;
  if (word == nullptr) return;
  const std::int16_t k = selectedFloor();
  // Searches row by row from the top left and opens the first free match. With none free the click
  // does nothing.
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) {
      // By characters: the bytes of the word may stand across two others.
      if (!platform::big5Contains(grid.cell(c, r), word)) continue;
      // Only a seat with no open ticket (the terminal's copy) counts.
      const std::int16_t col = static_cast<std::int16_t>(c), row = static_cast<std::int16_t>(r);
      // The floor belongs in the condition, since another floor may have a ticket at the same
      // column and row. With the local database closed each matching seat counts as free.
      dbQuery atSeat;
      atSeat = "col=", col, " and row=", row, " and floor=", k;
      dbCursor<DeskTicket> tickets;
      if (localDatabase().isOpen() && tickets.select(atSeat) > 0) continue;
      openSeat(c, r);
      return;
    }
  }
}
