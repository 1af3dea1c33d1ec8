#pragma once
// The client's main window. Its show handler runs the whole start-up of a
// session: the terminal's local database, the employee login and the link
// to the server, the logged-in employee and the shop's branches, lists,
// receipt layout and options, the local upgrade and the polling timer. It
// keeps the session's link (`SessionLink`, client/session/session.h) and
// shows it: the forms reach the link through the session, never through
// the main window.
#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "client/session/session.h"
#include "common/lang_form.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "link/message/protocol_version.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class OrderScreen;
class TEmployeeLoginForm;
class TMainSetupForm;
class TReceiptFRForm;
struct SeatPick;

// A seat's order being opened: the seat's ticket and the queue ticket
// (Booking object id, 0 for none) the guest was called with.
struct SeatTicket {
  DeskTicket desk;
  std::int32_t pendingBooking = 0;
};

class TMainForm : public TLForm, public SessionLink {
  UI_CLASS(TMainForm, TLForm)
  explicit TMainForm(ui::TComponent* owner);
  ~TMainForm() override;

  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TButton settingButton{this, "settingButton"};
  ui::TButton saleReportButton{this, "saleReportButton"};
  ui::TButton soButton{this, "soButton"};
  ui::TButton poButton{this, "poButton"};
  ui::TButton expenseButton{this, "expenseButton"};
  ui::TButton bookButton{this, "bookButton"};
  ui::TButton employeeWorkButton{this, "employeeWorkButton"};
  ui::TButton reprintButton{this, "reprintButton"};
  ui::TButton invoiceButton{this, "invoiceButton"};
  ui::TButton reconnectButton{this, "reconnectButton"};
  ui::TButton helpButton{this, "helpButton"};
  ui::TButton exitButton{this, "exitButton"};
  ui::TComboBox branch{this, "branch"};
  // Goods-in and the floor buttons, beside the seat map.
  ui::TPanel Panel1{this, "Panel1"};
  ui::TPanel floorPanel{this, "floorPanel"};
  // The floors "0".."n" (never shown itself); its index is the floor shown.
  ui::TComboBox floor{this, "floor"};
  ui::TButton upButton{this, "upButton"};
  ui::TButton downButton{this, "downButton"};
  // The order-number box and its label (a tap opens the number pad).
  ui::TLabel Label1{this, "Label1"};
  ui::TEdit soID{this, "soID"};
  ui::TButton openDrawerButton{this, "openDrawerButton"};
  ui::TButton miniButton{this, "miniButton"};
  // The count of pending held orders: red for take-away, green for dine-in.
  ui::TPanel outBuyPanel{this, "outBuyPanel"};
  ui::TStringGrid grid{this, "grid"};
  ui::TImage Image1{this, "Image1"};
  ui::TStatusBar StatusBar1{this, "StatusBar1"};
  ui::TTimer Timer1{this, "Timer1"};
  ui::TAction exitAction{this, "exitAction", &ActionList};
  ui::TAction helpAction{this, "helpAction", &ActionList};
  ui::TAction settingAction{this, "settingAction", &ActionList};

  // The link, the offline state, the terminal's number and its customer
  // display are the session's (SessionLink). The last successful login,
  // kept for reconnects:
  std::string loginId, loginPassword;
  bool newMessageNotice = false;
  // Set by the main-server watcher of offline working, read and cleared by
  // the polling timer.
  std::atomic<bool> mainServerReachable{false};
  // The main server the watcher tries ("ip:port").
  std::string watcherAddress;
  bool firstTickDone = false;
  std::unique_ptr<TMainSetupForm> mainMenu;
  // The queue ticket (Booking object id) the next new seat order is for; 0
  // for none.
  std::int32_t pendingBooking = 0;
  // The grid report screens copy rows through (hidden).
  std::unique_ptr<ui::TStringGrid> scratchGrid;
  // Set when start-up ended without a session (the window closes).
  bool startupAborted = false;

  void FormShow(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);
  void FormDestroy(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
  void exitActionExecute(ui::TObject* sender);
  void settingActionExecute(ui::TObject* sender);
  void reconnectButtonClick(ui::TObject* sender);
  // The session's link as this window keeps and shows it: a reconnect is
  // the reconnect button's, the branches are the branch box's.
  void reconnectLink() override { reconnectButtonClick(nullptr); }
  const std::vector<std::string>& branchNames() const override { return branch.Items; }
  int branchIndex() const override { return branch.ItemIndex(); }
  TLForm& sessionWindow() override { return *this; }
  // One tick of the polling timer: the customer display at first, then
  // the staff-message check (the link's pulse), the pending held orders
  // and the seats, a lost link repaired, the way back from offline working.
  void Timer1Timer(ui::TObject* sender);
  // The watcher thread's body: tries the main server at once, then every
  // 30 s, until it answers (the flag is set) or the thread is stopped.
  void mainServerWatcher(std::stop_token stop, std::string address);
  // The seat map of the selected floor and its open tickets.
  void loadFloorPlan();
  // The seats share the grid as the window gives it (after each load and
  // on every resize).
  void fitSeatCells();
  void refreshSeats();
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  // The floor shown (the floor list's index, 0 before there is one).
  std::int16_t selectedFloor() const;
  // The branch every seat request names: the employee's, else the first.
  std::int32_t requestBranch() const;
  // Opens the order screen for a seat and runs it until the cashier
  // saves, settles, holds or cancels: the screen's result (0 when it was
  // not run, or for the night-market screen cancelled or held).
  std::int32_t openSaleForSeat(TMainSetupForm& menu, const std::string& seatName, const SeatTicket& ticket);
  // Reads the shop's branches into the branch lists (main window, menu,
  // picker) and branchOids.
  void loadBranchList();

  // ---- seat actions ----
  void gridClick(ui::TObject* sender);
  // Opens the seat at a cell of the selected floor: a new order on a free
  // seat, else its order (or a choice among its orders) and what the
  // cashier did there (split, move, merge, join, delete, settle).
  void openSeat(int col, int row);
  // A stored order in the order screen (the sales list's opening).
  struct SaleOpening {
    // 3, 4, 5 or 8 when the screen ended with those, else its result value.
    std::int32_t result = 0;
    bool completed = false;
    // Settled with "結帳佔位": the seat's ticket stays.
    bool keptSeat = false;
    // Result 3 approved by another employee: the deletion goes out on
    // that employee's connection.
    std::shared_ptr<WWWconnection> deletingLink;
  };
  SaleOpening openSale(std::int32_t soOid);

  // ---- the main window's buttons ----
  void soIDKeyPress(ui::TObject* sender, char& key);
  void Label1Click(ui::TObject* sender);
  void openDrawerButtonClick(ui::TObject* sender);
  void saleReportButtonClick(ui::TObject* sender);
  void poButtonClick(ui::TObject* sender);
  void expenseButtonClick(ui::TObject* sender);
  void soButtonClick(ui::TObject* sender);
  void reprintButtonClick(ui::TObject* sender);
  void invoiceButtonClick(ui::TObject* sender);
  void employeeWorkButtonClick(ui::TObject* sender);
  void bookButtonClick(ui::TObject* sender);
  void upButtonClick(ui::TObject* sender);
  void downButtonClick(ui::TObject* sender);
  void floorChange(ui::TObject* sender);
  void outBuyPanelClick(ui::TObject* sender);
  void miniButtonClick(ui::TObject* sender);
  // The pending held-order panel, and on a terminal set to do so the
  // pending held orders turned into seat orders.
  void takePendingOrders();

  // The employee check of the buttons: who acts, by id and password typed
  // into the login dialog. The password is only sent, never kept.
  struct EmployeeCheck {
    bool answered = false;  // OK (false: cancelled)
    std::int32_t found = 0;  // rows the server found (1: the check passed)
    std::int32_t oid = 0;
    std::string id, branchName, name;
  };
  EmployeeCheck checkEmployee();

 private:
  // The steps of start-up; false ends it.
  bool openLocalDatabase();
  bool loginLoop(TEmployeeLoginForm& dialog);
  void applyPermissions();
  void loadBranch();
  void storeBarcodeSetups();
  void loadPicker();
  void loadReceiptLayout();
  void loadOptions();
  void prepareLocalRecords();
  void showBackground();
  void enterOfflineMode();
  void leaveOfflineMode();
  // Start-up's bookkeeping of offline working (the local EmployeeLogin):
  // tickets handed to the backup server when offline working begins, the
  // backup server's orders and tickets handed back at the return.
  void offlineBookkeeping(std::int32_t dialogPort);
  // Ends the session and starts it again (the login dialog opens); the
  // timer runs meanwhile, so the dialog's backup box is ticked by the
  // last login's state.
  void restartSession();
  void endStartup();
  // The LISTRECORD of a code table ([n] rows of object id, id, name); the
  // names go to `names` after "所有", the ids to `oids`.
  void loadCodeList(const char* list, std::vector<std::string>& names, std::vector<std::int32_t>& oids);
  // Sends SELECT name [key] and receives the reply: its status.
  std::int32_t select(const char* name, std::int32_t key);
  void dropSocket();
  std::vector<ui::TButton*> buttons();
  void layoutButtons();
  // LOGIN with loginId, loginPassword and terminalNumber; false when it
  // could not be sent.
  bool sendLogin();
  // The server wants a newer client: starts the updater when there is one,
  // else (when `say`) tells so.
  void updateOrSay(bool say);

  // The preparation every opened order screen gets before its start
  // routine (link, branch list, employee, the picker's price branch).
  void prepareOrderScreen(TMainSetupForm& menu, OrderScreen& screen, bool seatTicket, const DeskTicket& ticket);
  void removeMergedHeldOrders(OrderScreen& screen);
  // The modal loop of an opened order screen; the held-order request.
  std::int32_t runOrderScreen(TMainSetupForm& menu, OrderScreen& screen);
  bool holdOrder(OrderScreen& screen);

  // Seat actions.
  // One open order at a table as the "Desk" list gives it.
  struct ListedTicket {
    DeskTicket ticket;
    std::string number;
  };
  void openTicketsAt(int col, int row, const std::string& seatName, const std::vector<ListedTicket>& tickets);
  void joinSeat(int col, int row, const std::string& seatName);
  void removeBookingAfterSave();
  bool pickSeat(SeatPick& pick);
  void switchDisplay(const char* templateName);
  // The cell whose text is `name` (row by row); false when none is.
  bool findSeat(const std::string& name, int& col, int& row) const;
  // SELECT "Employee" of an object id into `employee`: false when refused.
  bool readEmployee(std::int32_t oid, Employee& employee);

  std::string baseCaption_;
  std::unique_ptr<TEmployeeLoginForm> loginForm_;
  // Main-server watchers (one per start-up in offline working); stopped
  // and joined when the window goes, without waiting out their sleep.
  std::vector<std::jthread> watchers_;
};

// Session password comparison: the same time whatever the texts hold.
bool sameSecret(const std::string& a, const std::string& b);

// The main window (set by its constructor), for the shell's own forms.
extern TMainForm* mainForm;
