#pragma once
// What the session's employee needs to run a record command or a report.
//
// The client screens offer a function only to an employee holding its right;
// the server holds every peer to the same rights, from the one table in
// rights.cpp. A row names the command (INSERT, UPDATE, REMOVE, REPORT, and
// for the few guarded reads SELECT or LISTRECORD), the table, operation or
// report name as it arrives, the rights field and the bit (bit n = item n of
// the staff form's list for that field, schema/employee.h). A row with
// `RightSet::anyEmployee` says that any logged-in employee may run it (the
// login gate is its guard): the till's own work, where the till asks a
// supervisor on the spot. Several rows for one (command, name) are
// alternatives: a report that several screens send may be run by whoever may
// open one of them. A row with `alsoCosts` asks for Employee.productCost on
// top of its bit, one with `alsoUse` for a second use bit (a button that a
// screen shows only to holders of another right).
//
// The dispatchers (record_commands.cpp, server/reports) look the rows up once
// the name has an entry, after the journal and before the entry reads
// anything more, and refuse without the right: int32 -2 and "沒有這功能權限."
// (a refusal changes nothing), no reply at all for an operation that never
// answers, or one empty text for a report (as for a report it does not have).
// A name without a row needs nothing beyond the login.
//
// Declaring an entry's right: add its row to the table in rights.cpp, next
// to its siblings. A report's rows are not written there: they are made
// from its code's one definition (`rights`, link/message/report_codes.h).
// Every write entry and every built report must have one (tests check it).
#include <cstdint>
#include <string>
#include <string_view>

struct Employee;
class WWWconnection;

enum class RightSet : std::uint8_t {
  anyEmployee,  // logged in is enough
  use,          // Employee.permission
  insert,       // Employee.insertPermission
  update,       // Employee.updatePermission
  remove,       // Employee.deletePermission (delete or void)
  orderNote,    // Employee.eoPermission
  seeCosts,     // Employee.productCost (no bit)
};

// How a refusal is answered: most replies start with a status; an operation
// whose client reads no reply must get none; a report is answered as one it
// does not have (an empty list: one empty text).
enum class Refusal : std::uint8_t { status, silent, emptyText };

struct RightRule {
  std::int32_t command;  // SELECT, INSERT, UPDATE, REMOVE, LISTRECORD or REPORT
  const char* name;
  RightSet set;
  std::int8_t bit;  // ignored for anyEmployee and seeCosts
  Refusal refusal = Refusal::status;
  bool alsoCosts = false;  // Employee.productCost as well
  std::int8_t alsoUse = -1;  // a second bit of Employee.permission held as well (-1: none)
};

// The first row for (command, name), or null.
const RightRule* findRightRule(std::int32_t command, std::string_view name);

// Whether the employee holds what the row asks.
bool holdsRight(const Employee& employee, const RightRule& rule);

// Whether the employee may run the command on the name: no row, or one of
// its rows held.
bool mayRun(const Employee& employee, std::int32_t command, std::string_view name);

// For the dispatchers, inside the command's transaction: true when the
// session's employee may run the command on the name. When not, the refusal
// has been put in the reply (or nothing, for a silent one) and the caller
// returns without running the entry. An employee no longer stored is
// refused.
bool checkSessionRight(WWWconnection& con, std::int32_t command, std::string_view name);

// Whether the session's employee holds the bit of Employee.permission
// (use rights); false when nobody, or an employee no longer stored, is
// logged in.
bool sessionMayUse(const WWWconnection& con, int bit);

// Whether the session's employee may see what products cost
// (Employee.productCost); false when nobody, or an employee no longer
// stored, is logged in. Replies hide costs from the others as 0.
bool sessionSeesCosts(const WWWconnection& con);

struct Product;

// The one decision of every client-link reply that carries a cost field (a
// product's purchase, average or lowest cost): the value to a session whose
// employee holds the costs right, 0 to any other. Asked once per reply.
// (The reports have their own rule, Report::cost, which also shows costs
// to holders of the general reports' right.)
class SessionCosts {
 public:
  explicit SessionCosts(const WWWconnection& con) : shown_(sessionSeesCosts(con)) {}
  bool shown() const { return shown_; }
  template <class T>
  T operator()(T cost) const {
    return shown_ ? cost : T{};
  }
  // A product record as the session may see it: its costs 0 without the right.
  void mask(Product& product) const;

 private:
  bool shown_;
};

// The password that guards a change of the shop's service secrets (the SMS
// account): the server's `smsServicePassword` setting, "LUNARFOX" unless
// set. Set once at start, before serving.
void setServiceSecretPassword(std::string password);
const std::string& serviceSecretPassword();
