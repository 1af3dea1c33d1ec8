// Every table given a stored layout here is stored exactly as it says for the
// record layout the program was built for. (The families declared in
// declarations_a/b keep their own tables of stored fields, checked through
// the four builds by their tests.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "schema/layout.h"
#include "schema/tests/schema_test_support.h"
#include "schema/tests/stored_layouts.h"

namespace schema_test {

std::vector<StoredLayout>& layoutList() {
  static std::vector<StoredLayout> list;
  return list;
}

StoredLayouts::StoredLayouts(std::initializer_list<StoredLayout> layouts) {
  layoutList().insert(layoutList().end(), layouts.begin(), layouts.end());
}

const std::vector<StoredLayout>& storedLayouts() { return layoutList(); }

namespace {

using StoredLayoutTest = SchemaDatabaseTest;

TEST_F(StoredLayoutTest, EveryTableIsStoredAsItsLayoutSays) {
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  for (dbTableDescriptor* t = db.boundTables(); t != nullptr; t = t->nextInDatabase) {
    const StoredLayout* expected = nullptr;
    bool listed = false;
    for (const StoredLayout& l : storedLayouts()) {
      if (std::strcmp(l.table, t->name) != 0) continue;
      listed = true;
      if (l.firstLayout <= schemaLayout() && schemaLayout() <= l.lastLayout) {
        EXPECT_EQ(expected, nullptr) << t->name << " has two layouts for " << schemaLayout();
        expected = &l;
      }
    }
    if (!listed) continue;
    if (expected == nullptr) {
      ADD_FAILURE() << t->name << " has no stored layout for " << schemaLayout() << "; it is stored as\n"
                    << storedFieldsText(db, t->name);
      continue;
    }
    EXPECT_EQ(storedFieldsText(db, t->name), expected->fields) << t->name << " in layout " << schemaLayout();
  }
  db.commit();
}

}  // namespace
}  // namespace schema_test
