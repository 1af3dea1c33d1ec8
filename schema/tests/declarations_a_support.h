#pragma once
// What the declaration tests of branches, staff, customers, suppliers,
// cash, label layouts, short lists, products, categories, receipt layouts
// and expense categories share with the helper programs built for the
// older record layouts.
#include <memory>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/descriptor.h"

namespace decl_a {

// Stand-in tables for names that a registered table refers to but no unit
// of this program registers (families linked elsewhere), so that a
// database opens. Keep them alive while it is open.
std::vector<std::unique_ptr<dbTableDescriptor>> standInsForMissingTables();

// A table as the open database stores it, top-level fields in stored order:
// "name:kind" with kinds bool int1 int2 int4 real4 real8 string date
// ref(T) refs(T) bytes, "#" after a hashed field, "^" after one whose tree
// index is on it (a date's is on its stamp). Needs a transaction.
std::string storedLayout(dbDatabase& db, const dbTableDescriptor& table);

// One step of the server builds on one file: the first build (601) creates
// products, their stock, price-break and bill-of-materials lines and a
// purchase order; every later build finds the counts the previous one left,
// checks the stored layouts of the tables whose counts moved, and leaves
// counts of its own. Returns what went wrong, or "".
std::string runLayoutStep(const std::string& folder, const std::string& file);

}  // namespace decl_a
