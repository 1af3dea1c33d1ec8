#pragma once
// The client's one session: who is logged in (the employee and rights),
// the shop, its branches and options, the link to the server with its
// reconnect and offline state, the terminal's number and devices, and the
// terminal's local database. The login fills it (the main window's
// start-up), the main window keeps it and shows it, and every form reads
// it here, never through the main window: `clientSession()`, and the names
// below it that forms have always read the session's fields by.
#include <cstdint>
#include <string>
#include <vector>

#include "client/session/kept_record.h"
#include "engine/ostix.h"
#include "link/message/www_connection.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/menu_option.h"
#include "schema/system_option.h"

class TLForm;
namespace ui {
class TComponent;
}
class TProductListForm;
class TReceiptFRForm;
class TReceiptForm;

// The session's link as the window that keeps it (the main window) holds
// it: the connection and what goes with it. Null in the session while no
// such window is open.
class SessionLink {
 public:
  // The link to the server; its socket is null while there is none.
  WWWconnection connection;
  // The till works on the backup server while the main one is away.
  bool offlineMode = false;
  // This terminal's number, sent with every login.
  std::int32_t terminalNumber = 0;
  // The customer-facing display, while the terminal has one.
  TReceiptFRForm* customerDisplay = nullptr;

  // Logs in again on a new connection (the link was lost).
  virtual void reconnectLink() = 0;
  // The branch names in the order of branchOids, as the window's branch
  // box shows them, and the entry of the logged-in branch (-1: none).
  virtual const std::vector<std::string>& branchNames() const = 0;
  virtual int branchIndex() const = 0;
  // The window the session's messages show over; its language file
  // translates them.
  virtual TLForm& sessionWindow() = 0;

 protected:
  ~SessionLink() = default;
};

struct ClientSession {
  // The build's edition: 2 is the chain retail consignment edition (its
  // forms show what only consignment shops use); this build is 0, and a
  // test of the other edition's forms sets it.
  int editionCode = 0;
  // The folder the client started in; every file the client looks for in
  // its program folder is this folder, "/" and the file's name.
  std::string clientStartDirectory;
  // "<ip>:<port>" of the server the session uses (set by the login, used
  // by every reconnect).
  std::string serverAddress;
  KeptRecord<Employee> currentEmployee;
  std::int32_t currentEmployeeOid = 0;
  std::string currentEmployeeName;
  // The shop's name as the server gives it at login.
  std::string shopName;
  // The company name on top of printouts; the installation's setting.
  std::string companyTitle;
  // Object ids of the branches, in the order of the main window's branch
  // list.
  std::vector<std::int32_t> branchOids;
  // The employee's branch, or the first branch for an employee of all
  // branches; empty when none was read.
  KeptRecord<Branch> currentBranch;
  std::int32_t currentBranchWBranch = 0;
  KeptRecord<SystemOption> currentSystemOption;
  MenuOption currentMenuOption;
  // The shop's floor record (service charge, fee-free period, menu font),
  // as the seat map last read it; the defaults until then.
  KeptRecord<FloorPlan> currentFloorPlan;
  // The one product picker all forms share, and the branch's receipt
  // layout (both made by start-up, freed when the session ends).
  TProductListForm* productListForm = nullptr;
  TReceiptForm* receiptForm = nullptr;
  // The link, while the window that keeps it is open.
  SessionLink* link = nullptr;
};

ClientSession& clientSession();

// The session's fields by the names the forms read them.
extern int& editionCode;
extern std::string& clientStartDirectory;
extern std::string& serverAddress;
extern KeptRecord<Employee>& currentEmployee;
extern std::int32_t& currentEmployeeOid;
extern std::string& currentEmployeeName;
extern std::string& shopName;
extern std::string& companyTitle;
extern std::vector<std::int32_t>& branchOids;
extern KeptRecord<Branch>& currentBranch;
// The branch the logged-in employee belongs to; 0 for an employee of every
// branch (whose currentBranch is only the first branch, never a choice).
std::int32_t ownBranchOid();
extern std::int32_t& currentBranchWBranch;
extern KeptRecord<SystemOption>& currentSystemOption;
extern MenuOption& currentMenuOption;
extern KeptRecord<FloorPlan>& currentFloorPlan;
extern TProductListForm*& productListForm;
extern TReceiptForm*& receiptForm;

// The session's link (null while no window keeps one), its branch names
// (empty then) and the window its messages show over (null then).
inline SessionLink* sessionLink() { return clientSession().link; }
std::vector<std::string> sessionBranchNames();
ui::TComponent* sessionWindow();

// A date text of ten characters, year, separator, month, separator, day
// ("2024-03-05", "2024/03/05"): the stamp of 00:00:00 local time of that
// day; -1 (no date) for a text of another length, parts that are no
// numbers or a month or day out of range.
std::int32_t parseDateText(const std::string& text);

// The terminal's own database, "ZorvantaClient.jov" in the start folder.
ostixDatabase& localDatabase();

// Work a room does once a session has logged in to its server, before the
// cashier starts (a sale a previous run left unanswered is settled here).
using SessionStartTask = void (*)();
void registerSessionStartTask(SessionStartTask task);
void runSessionStartTasks();
