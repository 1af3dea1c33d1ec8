#pragma once
// Staff (who are also the users), their clock records, the log of changes
// to clock records and messages between staff.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct Branch;

// An employee and user: login id and password, rights as bit sets, home
// branch and the terminal the login is bound to.
struct Employee {
  const char* id = "";  // login id
  const char* name = "";
  const char* password = "";
  std::int32_t permission = 0;  // use rights, bit n = item n of the staff form's list
  std::int32_t oid = 0;
  std::int8_t version = 0;
  const char* remark = "";
  std::int32_t insertPermission = 0;
  std::int32_t updatePermission = 0;
  std::int32_t deletePermission = 0;
  const char* email = "";
  const char* telephone = "";
  dbReference<Branch> branch;
  dbDateTime messageDate;  // staff messages up to here have been seen
  std::int32_t hdsn = 0;   // volume serial of the one terminal allowed, 0 for any
  bool productCost = false;
  std::int32_t eoPermission = 0;  // order-note rights
  bool toOnly = false;            // may only save held orders
  bool isQuit = false;            // has left the business
  bool morningLeave = false;      // clocks out after midnight
  bool webLogin = false;
  bool quickSave = false;

  static dbTableDescriptor dbDescriptor;
};

// One attendance: clock-in, and clock-out once it happened.
struct EmployeeWork {
  dbReference<Employee> employee;
  dbDateTime enterTime;
  dbDateTime leaveTime;
  std::int32_t lateEnter = 0;
  std::int32_t earlyLeave = 0;
  std::int8_t period = 0;

  static dbTableDescriptor dbDescriptor;
};

// One change a user made to a clock record.
struct EmployeeWorkUpdate {
  dbDateTime transDate;
  dbReference<Employee> employee;        // whose clock record changed
  dbReference<Employee> employeeUpdate;  // who changed it
  const char* remark = "";

  static dbTableDescriptor dbDescriptor;
};

// A message between employees; a null `to` addresses everyone.
struct EmpMsg {
  dbDateTime transDate;
  dbReference<Employee> from;
  dbReference<Employee> to;
  const char* message = "";
  std::int8_t version = 0;
  std::int32_t oid = 0;

  static dbTableDescriptor dbDescriptor;
};
