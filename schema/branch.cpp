#include "schema/branch.h"

#include "engine/query.h"
#include "schema/record.h"
#include "schema/record_checks.h"

namespace {

dbFieldDescriptor* branchFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Branch, name, 0)),
      describeStringField(DB_FIELD(Branch, id, 0)),
      describeInt4Field(DB_FIELD(Branch, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(Branch, version, 0)),
      describeInt4Field(DB_FIELD(Branch, poId, 0)),
      describeStringField(DB_FIELD(Branch, po, 0)),
      describeInt4Field(DB_FIELD(Branch, soId, 0)),
      describeStringField(DB_FIELD(Branch, so, 0)),
      describeInt4Field(DB_FIELD(Branch, shiftId, 0)),
      describeStringField(DB_FIELD(Branch, shift, 0)),
      describeReal8Field(DB_FIELD(Branch, cash, 0)),
      describeRefField(DB_FIELD(Branch, soSetup, 0), "ReceiptSetup"),
      describeBoolField(DB_FIELD(Branch, warehouse, 0)),
      describeInt4Field(DB_FIELD(Branch, wBranch, 0)),
      describeInt4Field(DB_FIELD(Branch, srId, 0)),
      describeStringField(DB_FIELD(Branch, sr, 0)),
      describeRefField(DB_FIELD(Branch, srSetup, 0), "ReceiptSetup"),
      describeInt4Field(DB_FIELD(Branch, srBranch, 0)),
  });
}

// The counts went from int2 to int4 in two steps: 601 adds the int4
// "bound4", "quantity4", "monthSale4" beside the int2 counts, 602 drops the
// int2 ones, 603 adds int4 counts under the old names, 604 drops the "4"
// fields. The members the program works on are the ones each step carries
// forward.
dbFieldDescriptor* branchInfoFields() {
  switch (schemaLayout()) {
    case 601:
      return dbChainFields({
          describeRefField(DB_FIELD(BranchInfo, branch, 0), "Branch"),
          describeInt2Field(DB_FIELD_AS(BranchInfo, bound601, "bound", 0)),
          describeInt2Field(DB_FIELD_AS(BranchInfo, quantity601, "quantity", 0)),
          describeReal4Field(DB_FIELD(BranchInfo, price, 0)),
          describeInt2Field(DB_FIELD_AS(BranchInfo, monthSale601, "monthSale", 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD_AS(BranchInfo, bound, "bound4", 0)), "bound"),
          dbCarryFrom(describeInt4Field(DB_FIELD_AS(BranchInfo, quantity, "quantity4", 0)), "quantity"),
          dbCarryFrom(describeInt4Field(DB_FIELD_AS(BranchInfo, monthSale, "monthSale4", 0)), "monthSale"),
      });
    case 602:
      return dbChainFields({
          describeRefField(DB_FIELD(BranchInfo, branch, 0), "Branch"),
          describeReal4Field(DB_FIELD(BranchInfo, price, 0)),
          describeInt4Field(DB_FIELD_AS(BranchInfo, bound, "bound4", 0)),
          describeInt4Field(DB_FIELD_AS(BranchInfo, quantity, "quantity4", 0)),
          describeInt4Field(DB_FIELD_AS(BranchInfo, monthSale, "monthSale4", 0)),
      });
    case 603:
      return dbChainFields({
          describeRefField(DB_FIELD(BranchInfo, branch, 0), "Branch"),
          describeReal4Field(DB_FIELD(BranchInfo, price, 0)),
          describeInt4Field(DB_FIELD_AS(BranchInfo, bound603, "bound4", 0)),
          describeInt4Field(DB_FIELD_AS(BranchInfo, quantity603, "quantity4", 0)),
          describeInt4Field(DB_FIELD_AS(BranchInfo, monthSale603, "monthSale4", 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD(BranchInfo, bound, 0)), "bound4"),
          dbCarryFrom(describeInt4Field(DB_FIELD(BranchInfo, quantity, 0)), "quantity4"),
          dbCarryFrom(describeInt4Field(DB_FIELD(BranchInfo, monthSale, 0)), "monthSale4"),
      });
    default:
      return dbChainFields({
          describeRefField(DB_FIELD(BranchInfo, branch, 0), "Branch"),
          describeReal4Field(DB_FIELD(BranchInfo, price, 0)),
          describeInt4Field(DB_FIELD(BranchInfo, bound, 0)),
          describeInt4Field(DB_FIELD(BranchInfo, quantity, 0)),
          describeInt4Field(DB_FIELD(BranchInfo, monthSale, 0)),
      });
  }
}

}  // namespace

dbTableDescriptor Branch::dbDescriptor("Branch", nullptr, sizeof(Branch), branchFields);
dbTableDescriptor BranchInfo::dbDescriptor("BranchInfo", nullptr, sizeof(BranchInfo), branchInfoFields, nullptr,
                                         /*unstoredMembers=*/6);

// ---- rules ---------------------------------------------------------------------------------

bool Branch::onInsert(Branch& rec) {
  dbQuery sameName;
  sameName = "name=", rec.name;
  if (!noOtherRecord(Branch::dbDescriptor, sameName)) return false;
  // Numbered from the largest number, not from the first id in text order,
  // which after "999" would hand out "1000" again and again.
  if (rec.id == nullptr || *rec.id == '\0') rec.id = nextCodeId(Branch::dbDescriptor, CodeOrder::largestNumber);
  return true;
}

bool Branch::onUpdate(Branch& rec) {
  dbQuery sameName;
  sameName = "name=", rec.name;
  return noOtherRecord(Branch::dbDescriptor, sameName, rec.oid);
}

bool Branch::onRemove(Branch& rec) {
  if (isReferenced(Branch::dbDescriptor, rec.oid)) return false;
  // The warehouse and the returns branch are object ids kept as plain
  // numbers; a removed branch's id would later name another record.
  dbQuery namedByBranch;
  namedByBranch = "wBranch=", rec.oid, " or srBranch=", rec.oid;
  return noOtherRecord(Branch::dbDescriptor, namedByBranch, rec.oid);
}
