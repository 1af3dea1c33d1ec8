/*
 * Describes the stored fields of order lines, held-order lines and shift deposits, and decides
 * whether a deposit may be inserted. One template lists the fields of both line types, so a field
 * added there must exist in both structs. Each table descriptor is handed its field-list function,
 * and the deposit rule searches its own table through that descriptor.
 */
#include "schema/sales_line.h"

#include "engine/query.h"
#include "schema/branch.h"
#include "schema/quantity_history.h"
#include "schema/sales_order.h"

namespace {

// SItem and TItem are stored alike.
template <class Line>
dbFieldDescriptor* lineFields() {
  dbFieldDescriptor* fields = describeReal4Field(DB_FIELD(Line, price, 0));
  // Only layout 601 gets the narrow count, directly after price; the widened count fields are
  // chained last whatever the layout.
  if (schemaLayout() == 601) fields->chain(narrowQuantityField<Line>());
  fields->chain(dbChainFields({
      describeRefField(DB_FIELD(Line, product, 0), "Product"),
      describeReal8Field(DB_FIELD(Line, cost, 0)),
      describeReal4Field(DB_FIELD(Line, fee, 0)),
      describeStringField(DB_FIELD(Line, remark, 0)),
      describeRefArrayField(DB_FIELD(Line, options, 0), "ProductCategoryOption"),
      describeInt1Field(DB_FIELD(Line, package, 0)),
  }));
  return fields->chain(widenedQuantityFields<Line>());
}

dbFieldDescriptor* saleInFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(SaleIn, fromTime, 0)),
      describeDateTimeField(DB_FIELD(SaleIn, toTime, 0)),
      describeDateTimeField(DB_FIELD(SaleIn, transDate, 0)),
      describeRefField(DB_FIELD(SaleIn, branch, 0), "Branch"),
      describeInt1Field(DB_FIELD(SaleIn, period, 0)),
      describeReal4Field(DB_FIELD(SaleIn, amount, 0)),
      describeRefField(DB_FIELD(SaleIn, employee, 0), "Employee"),
  });
}

}  // namespace

dbTableDescriptor SItem::dbDescriptor("SItem", nullptr, sizeof(SItem), lineFields<SItem>);
dbTableDescriptor TItem::dbDescriptor("TItem", nullptr, sizeof(TItem), lineFields<TItem>);
dbTableDescriptor SaleIn::dbDescriptor("SaleIn", nullptr, sizeof(SaleIn), saleInFields);

bool SaleIn::onInsert(const SaleIn& deposit) {
  // A null branch is refused too, since object id 0 finds no record.
  if (!storedRecordExists(Branch::dbDescriptor, deposit.branch.getOid())) return false;
  dbQuery same;
  // Window and amount are not compared, so a second deposit for the shift is refused even with
  // another amount.
  same = "transDate.stamp=", deposit.transDate.stamp, " and period=", deposit.period, " and branch=", deposit.branch,
  " and employee=", deposit.employee;
  dbAnyCursor deposits(SaleIn::dbDescriptor, dbCursorViewOnly, nullptr);
  return deposits.select(same) == 0;
}
