#include "schema/cash.h"

namespace {

dbFieldDescriptor* cashFields() {
  return dbChainFields({
      describeRefField(DB_FIELD(Cash, branch, 0), "Branch"),
      describeRefField(DB_FIELD(Cash, employee, 0), "Employee"),
      describeDateTimeField(DB_FIELD(Cash, transDate, 0)),
      describeStringField(DB_FIELD(Cash, description, 0)),
      describeReal4Field(DB_FIELD(Cash, amount, 0)),
      describeInt1Field(DB_FIELD(Cash, version, 0)),
      describeInt4Field(DB_FIELD(Cash, oid, dbFieldDescriptor::HASHED)),
  });
}

dbFieldDescriptor* expenseFields() {
  return dbChainFields({
      describeRefField(DB_FIELD(Expense, branch, 0), "Branch"),
      describeRefField(DB_FIELD(Expense, category, 0), "ExpenseCategory"),
      describeRefField(DB_FIELD(Expense, employee, 0), "Employee"),
      describeDateTimeField(DB_FIELD(Expense, transDate, 0)),
      describeStringField(DB_FIELD(Expense, description, 0)),
      describeReal4Field(DB_FIELD(Expense, amount, 0)),
      describeInt1Field(DB_FIELD(Expense, version, 0)),
      describeInt4Field(DB_FIELD(Expense, oid, dbFieldDescriptor::HASHED)),
  });
}

// `branch` stands third in the record but is stored last.
dbFieldDescriptor* aExpenseFields() {
  return dbChainFields({
      describeRefField(DB_FIELD(AExpense, category, 0), "AExpenseCategory"),
      describeRefField(DB_FIELD(AExpense, employee, 0), "Employee"),
      describeDateTimeField(DB_FIELD(AExpense, transDate, 0)),
      describeStringField(DB_FIELD(AExpense, description, 0)),
      describeReal4Field(DB_FIELD(AExpense, amount, 0)),
      describeInt1Field(DB_FIELD(AExpense, version, 0)),
      describeInt4Field(DB_FIELD(AExpense, oid, dbFieldDescriptor::HASHED)),
      describeRefField(DB_FIELD(AExpense, branch, 0), "Branch"),
  });
}

}  // namespace

dbTableDescriptor AExpense::dbDescriptor("AExpense", nullptr, sizeof(AExpense), aExpenseFields);
dbTableDescriptor Cash::dbDescriptor("Cash", nullptr, sizeof(Cash), cashFields);
dbTableDescriptor Expense::dbDescriptor("Expense", nullptr, sizeof(Expense), expenseFields);
