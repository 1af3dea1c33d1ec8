#pragma once
// Categories of the advanced expense entries (AExpenseCategory) and the
// set-meal categories (PackageCategory), which limit when set meals are
// sold. PackageCategory is registered here once; the set meals' `category`
// references the same table.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct AExpenseCategory {
  const char* name = "";  // unique
  const char* id = "";    // code; numbered by the insert rule when empty
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};

struct PackageCategory {
  const char* name = "";  // required and unique
  dbDateTime startTime;   // daily selling window (hours and minutes)
  dbDateTime endTime;
  // Not stored and not sent: the remove and update commands put the object
  // id of the record they work on here before the rules run, as the table
  // has no `oid` field.
  std::int32_t ownOid = 0;
  std::int32_t id = 0;   // category number, given by the terminal
  std::int8_t week = 0;  // selling days: bit 0 Sunday ... bit 6 Saturday

  static dbTableDescriptor dbDescriptor;
};
