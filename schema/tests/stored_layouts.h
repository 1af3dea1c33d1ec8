#pragma once
// The stored layout every table must have in each record layout (604 and
// the older 603, 602, 601), checked by the layout test programs against the
// table rows of a real file. Each family adds the layouts of its tables in
// a file of its own, at program start:
//
//   static const schema_test::StoredLayouts branchLayouts({
//       {"Branch", 601, 604, "oid int4, id string, name string, ..."},
//   });
//
// A table whose layout changed has one entry per range of layouts.
#include <initializer_list>
#include <vector>

namespace schema_test {

struct StoredLayout {
  const char* table;
  int firstLayout;     // the layouts [firstLayout, lastLayout] store
  int lastLayout;
  const char* fields;  // as storedFieldsText (schema_test_support.h) writes them
};

struct StoredLayouts {
  StoredLayouts(std::initializer_list<StoredLayout> layouts);
};

// Every layout added so far.
const std::vector<StoredLayout>& storedLayouts();

}  // namespace schema_test
