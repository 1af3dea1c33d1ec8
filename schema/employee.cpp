/*
 * Describes the four employee tables to the database engine and holds the rules for writing an
 * Employee. Insert and update first check that the login id is free and only then replace the
 * record's password with the text to store, so a refused record keeps its password as sent. Both
 * pass the password through passwordToStore, which is what keeps clear text out of the table on
 * these paths. Removal depends only on whether the employee is still referenced; the other three
 * tables have no rules here.
 */
#include "schema/employee.h"

#include "engine/query.h"
#include "schema/password.h"
#include "schema/record.h"
#include "schema/record_checks.h"

namespace {

// The oid is hashed for lookups such as the one in storedPassword; the login id carries no index,
// although loginIdIsFree searches by it.
dbFieldDescriptor* employeeFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Employee, id, 0)),
      describeStringField(DB_FIELD(Employee, name, 0)),
      describeStringField(DB_FIELD(Employee, password, 0)),
      describeInt4Field(DB_FIELD(Employee, permission, 0)),
      describeInt4Field(DB_FIELD(Employee, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(Employee, version, 0)),
      describeStringField(DB_FIELD(Employee, remark, 0)),
      describeInt4Field(DB_FIELD(Employee, insertPermission, 0)),
      describeInt4Field(DB_FIELD(Employee, updatePermission, 0)),
      describeInt4Field(DB_FIELD(Employee, deletePermission, 0)),
      describeStringField(DB_FIELD(Employee, email, 0)),
      describeStringField(DB_FIELD(Employee, telephone, 0)),
      describeRefField(DB_FIELD(Employee, branch, 0), "Branch"),
      describeDateTimeField(DB_FIELD(Employee, messageDate, 0)),
      describeInt4Field(DB_FIELD(Employee, hdsn, 0)),
      describeBoolField(DB_FIELD(Employee, productCost, 0)),
      describeInt4Field(DB_FIELD(Employee, eoPermission, 0)),
      describeBoolField(DB_FIELD(Employee, toOnly, 0)),
      describeBoolField(DB_FIELD(Employee, isQuit, 0)),
      describeBoolField(DB_FIELD(Employee, morningLeave, 0)),
      describeBoolField(DB_FIELD(Employee, webLogin, 0)),
      describeBoolField(DB_FIELD(Employee, quickSave, 0)),
  });
}

// These rows have no oid or version field, so they cannot be selected by "oid=" as employees and
// messages can.
dbFieldDescriptor* employeeWorkFields() {
  return dbChainFields({
      describeRefField(DB_FIELD(EmployeeWork, employee, 0), "Employee"),
      describeDateTimeField(DB_FIELD(EmployeeWork, enterTime, 0)),
      describeDateTimeField(DB_FIELD(EmployeeWork, leaveTime, 0)),
      describeInt4Field(DB_FIELD(EmployeeWork, lateEnter, 0)),
      describeInt4Field(DB_FIELD(EmployeeWork, earlyLeave, 0)),
      describeInt1Field(DB_FIELD(EmployeeWork, period, 0)),
  });
}

dbFieldDescriptor* employeeWorkUpdateFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(EmployeeWorkUpdate, transDate, 0)),
      describeRefField(DB_FIELD(EmployeeWorkUpdate, employee, 0), "Employee"),
      describeRefField(DB_FIELD(EmployeeWorkUpdate, employeeUpdate, 0), "Employee"),
      describeStringField(DB_FIELD(EmployeeWorkUpdate, remark, 0)),
  });
}

// The date is INDEXED, which serves ranges and ordering by time, while the oid is HASHED for exact
// matches.
dbFieldDescriptor* empMsgFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(EmpMsg, transDate, dbFieldDescriptor::INDEXED)),
      describeRefField(DB_FIELD(EmpMsg, from, 0), "Employee"),
      describeRefField(DB_FIELD(EmpMsg, to, 0), "Employee"),
      describeStringField(DB_FIELD(EmpMsg, message, 0)),
      describeInt1Field(DB_FIELD(EmpMsg, version, 0)),
      describeInt4Field(DB_FIELD(EmpMsg, oid, dbFieldDescriptor::HASHED)),
  });
}

}  // namespace

dbTableDescriptor Employee::dbDescriptor("Employee", nullptr, sizeof(Employee), employeeFields);
dbTableDescriptor EmployeeWork::dbDescriptor("EmployeeWork", nullptr, sizeof(EmployeeWork), employeeWorkFields);
dbTableDescriptor EmployeeWorkUpdate::dbDescriptor("EmployeeWorkUpdate", nullptr, sizeof(EmployeeWorkUpdate),
                                                   employeeWorkUpdateFields);
dbTableDescriptor EmpMsg::dbDescriptor("EmpMsg", nullptr, sizeof(EmpMsg), empMsgFields);

// ---- rules ---------------------------------------------------------------------------------

namespace {

// The null test must come first, as the second test reads the character.
bool isEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

// What is stored for a password: a hash as it is, any other text hashed.
const char* passwordToStore(const char* password) {
  // Null is treated as an empty text, so an employee inserted without a password gets the hash of
  // the empty text, whereas Customer::onInsert leaves an empty password empty.
  if (password == nullptr) password = "";
  // Without this test, a stored hash carried over by an update would be hashed a second time and
  // the old password would no longer match.
  if (isPasswordHash(password)) return password;
  return ruleText(hashPassword(password).c_str());
}

// The password the employee has now ("" when not stored).
const char* storedPassword(std::int32_t oid) {
  dbCursor<Employee> stored;
  dbQuery byOid;
  byOid = "oid=", oid;
  // With no stored record the result is empty, which onUpdate then hashes like any empty text.
  if (stored.select(byOid) == 0) return "";
  return ruleText(stored.current()->password);
}

// No employee but `own` (0: none) has the record's login id.
bool loginIdIsFree(const Employee& rec, oid_t own) {
  // An empty id is not exempt, so two employees cannot both have one.
  dbQuery sameId;
  sameId = "id=", rec.id;
  return noOtherRecord(Employee::dbDescriptor, sameId, own);
}

}  // namespace

bool Employee::onInsert(Employee& rec) {
  if (!loginIdIsFree(rec, 0)) return false;
  rec.password = passwordToStore(rec.password);
  return true;
}

// An empty password is replaced by the stored one, whose hash passes through unchanged; a stored
// clear text is hashed on the way. Any other text sent becomes the new password.
bool Employee::onUpdate(Employee& rec) {
  // Passing the record's own oid lets an employee keep its login id; with 0, as on insert, the
  // record would collide with its own stored copy.
  if (!loginIdIsFree(rec, rec.oid)) return false;
  // Clients receive an empty text for the password: sent back, it keeps the
  // stored one.
  rec.password = passwordToStore(isEmptyText(rec.password) ? storedPassword(rec.oid) : rec.password);
  return true;
}

// Refuses while isReferenced finds a reference to the employee; unlike Customer::onRemove, it
// removes no dependent records itself.
bool Employee::onRemove(Employee& rec) { return !isReferenced(Employee::dbDescriptor, rec.oid); }
