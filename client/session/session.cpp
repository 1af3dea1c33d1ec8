/*
 * Holds the client's single session object and lets forms reach its fields through references
 * bound to it. The link helpers fall back to an empty list or null while no window keeps a link.
 * Beside them are a strict date parser, the local database object and the start tasks, which run
 * in the order they were registered.
 */
#include "client/session/session.h"

#include "common/lang_form.h"
#include "link/records/setup_orders.h"

namespace {
ClientSession theSession;
}  // namespace

ClientSession& clientSession() { return theSession; }

// These names are aliases, not copies: assigning through one changes theSession itself.
int& editionCode = theSession.editionCode;
std::string& clientStartDirectory = theSession.clientStartDirectory;
std::string& serverAddress = theSession.serverAddress;
KeptRecord<Employee>& currentEmployee = theSession.currentEmployee;
std::int32_t& currentEmployeeOid = theSession.currentEmployeeOid;
std::string& currentEmployeeName = theSession.currentEmployeeName;
std::string& shopName = theSession.shopName;
std::string& companyTitle = theSession.companyTitle;
std::vector<std::int32_t>& branchOids = theSession.branchOids;
KeptRecord<Branch>& currentBranch = theSession.currentBranch;
std::int32_t& currentBranchWBranch = theSession.currentBranchWBranch;
KeptRecord<SystemOption>& currentSystemOption = theSession.currentSystemOption;
MenuOption& currentMenuOption = theSession.currentMenuOption;
KeptRecord<FloorPlan>& currentFloorPlan = theSession.currentFloorPlan;
TProductListForm*& productListForm = theSession.productListForm;
TReceiptForm*& receiptForm = theSession.receiptForm;

std::vector<std::string> sessionBranchNames() {
  const SessionLink* link = sessionLink();
  return link != nullptr ? link->branchNames() : std::vector<std::string>{};
}

ui::TComponent* sessionWindow() {
  SessionLink* link = sessionLink();
  return link != nullptr ? &link->sessionWindow() : nullptr;
}

std::int32_t ownBranchOid() { return static_cast<std::int32_t>(currentEmployee->branch.getOid()); }

std::int32_t parseDateText(const std::string& text) {
  if (text.size() != 10) return -1;
  auto part = [&text](std::size_t from, std::size_t length) {
    int value = 0;
    for (std::size_t i = from; i < from + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  // Positions 4 and 7 are skipped unchecked, so any separator passes. A part with a non-digit
  // becomes -1, which the range test below rejects.
  const int year = part(0, 4), month = part(5, 2), day = part(8, 2);
  // No carrying over: 2024-02-30 is no date, not 1 March.
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The table lets 29 February through for every year; the month comparison after fromDate sorts
  // out the common years.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > days[month - 1]) return -1;
  const dbDateTime date = dbDateTime::fromDate(year, month, day);
  if (date.month() != month) return -1;  // 29 February of a common year
  return date.getStamp();
}

ostixDatabase& localDatabase() {
  // Made on the first call and shared by later ones; this function does not open it.
  static ostixDatabase db;
  return db;
}

namespace {
std::vector<SessionStartTask>& sessionStartTasks() {
  // Made on first use, so a registration during another file's static initialisation still finds a
  // live list.
  static std::vector<SessionStartTask> tasks;
  return tasks;
}
}  // namespace

void registerSessionStartTask(SessionStartTask task) {
  // A function registered twice keeps one entry and runs once per pass.
  for (SessionStartTask t : sessionStartTasks())
    if (t == task) return;
  sessionStartTasks().push_back(task);
}

void runSessionStartTasks() {
  for (SessionStartTask task : sessionStartTasks()) task();
}
