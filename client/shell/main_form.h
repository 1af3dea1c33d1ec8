#pragma once
// The client's main window. Its show handler runs the whole start-up of a
// session: the terminal's local database, the employee login and the link
// to the server, the logged-in employee and the shop's branches, lists,
// receipt layout and options, the local upgrade and the polling timer. It
// owns the one connection to the server; other forms get a pointer to it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/lang_form.h"
#include "schema/floor_plan.h"
#include "server/protocol/link/www_connection.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class OrderScreen;
class TEmployeeLoginForm;
class TMainSetupForm;

// A seat's order being opened: the seat's ticket and the queue ticket
// (Booking object id, 0 for none) the guest was called with.
struct SeatTicket {
  DeskTicket desk;
  std::int32_t pendingBooking = 0;
};

class TMainForm : public TLForm {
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
  ui::TStringGrid grid{this, "grid"};
  ui::TImage Image1{this, "Image1"};
  ui::TStatusBar StatusBar1{this, "StatusBar1"};
  ui::TTimer Timer1{this, "Timer1"};
  ui::TAction exitAction{this, "exitAction", &ActionList};
  ui::TAction helpAction{this, "helpAction", &ActionList};
  ui::TAction settingAction{this, "settingAction", &ActionList};

  // The session's link to the server; its socket is null while there is
  // none.
  WWWconnection connection;
  bool offlineMode = false;
  // The last successful login, kept for reconnects.
  std::string loginId, loginPassword;
  std::int32_t terminalNumber = 0;
  bool newMessageNotice = false;
  bool mainServerReachable = false;
  bool firstTickDone = false;
  std::unique_ptr<TMainSetupForm> mainMenu;
  ui::TForm* customerDisplay = nullptr;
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
  // The seat map of the selected floor and its open tickets.
  void loadFloorPlan();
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

  // The modal loop of an opened order screen; the held-order request.
  std::int32_t runOrderScreen(TMainSetupForm& menu, OrderScreen& screen);
  bool holdOrder(OrderScreen& screen);

  std::string baseCaption_;
  std::unique_ptr<TEmployeeLoginForm> loginForm_;
};

// Session password comparison: the same time whatever the texts hold.
bool sameSecret(const std::string& a, const std::string& b);
