#include "schema/employee.h"

namespace {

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
