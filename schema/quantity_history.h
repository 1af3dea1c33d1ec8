#pragma once
// The stored form of a count that was widened from int2 to int4 in two
// steps, shared by the line tables whose `quantity` went that way:
//   601  int2 "quantity" where the member stands, int4 "quantity4" last
//   602  the int2 field gone, "quantity4" last
//   603  an int4 "quantity" declared after "quantity4"
//   604  "quantity4" gone, the int4 "quantity" last
// The record holds the int4 count in `quantity` in every build, and the
// int2 count of 601 in a member of its own, `quantity601`. Each step keeps
// the count: 601 and 603 start a new field from the stored one it replaces
// (a carried field), and 603 stores both of its int4 fields from the one
// member, so they never disagree.
#include "schema/fields.h"

// The int2 count of 601, in its member place; only the 601 layout has it.
template <class Record>
dbFieldDescriptor* narrowQuantityField() {
  return describeInt2Field(DB_FIELD_AS(Record, quantity601, "quantity", 0));
}

// The int4 count as the end of the field list of the layout this program
// was built for.
template <class Record>
dbFieldDescriptor* widenedQuantityFields() {
  switch (schemaLayout()) {
    case 601:
      return dbCarryFrom(describeInt4Field(DB_FIELD_AS(Record, quantity, "quantity4", 0)), "quantity");
    case 602:
      return describeInt4Field(DB_FIELD_AS(Record, quantity, "quantity4", 0));
    case 603:
      return dbChainFields({
          describeInt4Field(DB_FIELD_AS(Record, quantity, "quantity4", 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD(Record, quantity, 0)), "quantity4"),
      });
    default:
      return describeInt4Field(DB_FIELD(Record, quantity, 0));
  }
}
