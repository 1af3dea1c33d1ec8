#pragma once
// What one session of the client knows, read at start-up and used by most
// forms: who is logged in, the shop, its branches and options, the
// terminal's local database and the connection to the server.
#include <cstdint>
#include <string>
#include <vector>

#include "client/session/kept_record.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/menu_option.h"
#include "schema/system_option.h"

class TMainForm;
class TProductListForm;
class TReceiptForm;

// The build's edition: 2 is the chain retail consignment edition (its
// forms show what only consignment shops use); this build is 0, and a
// test of the other edition's forms sets it.
extern int editionCode;
// The folder the client started in; every file the client looks for in its
// program folder is this folder, "/" and the file's name.
extern std::string clientStartDirectory;
// "<ip>:<port>" of the server the session uses (set by the login, used by
// every reconnect).
extern std::string serverAddress;
extern KeptRecord<Employee> currentEmployee;
extern std::int32_t currentEmployeeOid;
extern std::string currentEmployeeName;
// The shop's name as the server gives it at login.
extern std::string shopName;
// The company name on top of printouts; the installation's setting.
extern std::string companyTitle;
// Object ids of the branches, in the order of the main window's branch list.
extern std::vector<std::int32_t> branchOids;
// The employee's branch, or the first branch for an employee of all
// branches; empty when none was read.
extern KeptRecord<Branch> currentBranch;
// The branch the logged-in employee belongs to; 0 for an employee of every
// branch (whose currentBranch is only the first branch, never a choice).
std::int32_t ownBranchOid();
extern std::int32_t currentBranchWBranch;
extern KeptRecord<SystemOption> currentSystemOption;
extern MenuOption currentMenuOption;
// The shop's floor record (service charge, fee-free period, menu font), as
// the seat map last read it; the defaults until then.
extern KeptRecord<FloorPlan> currentFloorPlan;
// The one product picker all forms share, and the branch's receipt layout
// (both made by start-up, freed when the session ends).
extern TProductListForm* productListForm;
extern TReceiptForm* receiptForm;
// The main window (set by its constructor).
extern TMainForm* mainForm;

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
