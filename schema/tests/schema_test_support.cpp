/*
 * Keeps a test's time zone, clock and database file under control, and reads tables back out of
 * the file as text or as raw bytes. Both readers start from the database's list of bound tables,
 * go from a table's descriptor to its stored row, and from there to the field list or the chain of
 * records. They hold raw pointers into the database while they work. Zone and clock belong to the
 * whole process, so the fixture sets both before a test and undoes both after it.
 */
#include "schema/tests/schema_test_support.h"

#include <cstring>

#include "engine/format.h"

namespace schema_test {

ZoneScope::ZoneScope(const char* zone) {
  const char* old = std::getenv("TZ");
  hadZone_ = old != nullptr;
  // Copied before setenv, which may overwrite or free the text getenv pointed to.
  if (hadZone_) oldZone_ = old;
  setenv("TZ", zone, 1);
  tzset();
}

ZoneScope::~ZoneScope() {
  if (hadZone_) {
    setenv("TZ", oldZone_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

void SchemaDatabaseTest::SetUp() {
  platform::clock::setFixed(fixedNow);
  db.directory = dir.path();
  ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
}

void SchemaDatabaseTest::TearDown() {
  // gtest calls TearDown even when SetUp failed, so the database may not have opened.
  if (db.isOpen()) db.close();
  platform::clock::useSystem();
}

namespace {

const dbTableRow* rowOf(dbDatabase& db, const char* table) {
  for (dbTableDescriptor* t = db.boundTables(); t != nullptr; t = t->nextInDatabase) {
    if (std::strcmp(t->name, table) == 0) return db.getTableRow(t->tableId);
  }
  return nullptr;
}

const char* typeName(int type) {
  static const char* const names[] = {"bool",  "int1",  "int2",   "int4", "int8",
                                      "real4", "real8", "string", "ref",  "array"};
  return type >= 0 && type <= 9 ? names[type] : type == 19 ? "struct" : type == 20 ? "raw" : "?";
}

}  // namespace

std::string storedFieldsText(dbDatabase& db, const char* table) {
  const dbTableRow* row = rowOf(db, table);
  if (row == nullptr) return "(not stored)";
  const dbStoredField* fields = dbStoredFields(row);
  const std::size_t n = row->fields.count;
  auto nameOf = [&](std::size_t i) { return std::string(dbStoredText(&fields[i], fields[i].name)); };
  auto find = [&](const std::string& name) -> const dbStoredField* {
    for (std::size_t i = 0; i < n; i++) {
      if (nameOf(i) == name) return &fields[i];
    }
    return nullptr;
  };
  std::string text;
  for (std::size_t i = 0; i < n; i++) {
    const std::string name = nameOf(i);
    if (name.find_first_of(".[") != std::string::npos) continue;  // a component
    std::string kind = typeName(fields[i].type);
    if (fields[i].type == 8) {
      kind += " " + std::string(dbStoredText(&fields[i], fields[i].tableName));
    } else if (fields[i].type == 9) {
      // An array's element kind is in a field of its own, named with "[]": for "items" it is
      // "items[]", and a reference there gives "refs PItem".
      const dbStoredField* element = find(name + "[]");
      if (element != nullptr && element->type == 8) {
        kind = "refs " + std::string(dbStoredText(element, element->tableName));
      } else if (element != nullptr && element->type == 1) {
        kind = "bytes";
      } else if (element != nullptr) {
        kind = std::string("array ") + typeName(element->type);
      }
    } else if (fields[i].type == 19 && find(name + ".stamp") != nullptr) {
      kind = "date";
    }
    if (!text.empty()) text += ", ";
    text += name + " " + kind;
  }
  return text;
}

DatabaseImage databaseImage(dbDatabase& db) {
  DatabaseImage image;
  for (dbTableDescriptor* t = db.boundTables(); t != nullptr; t = t->nextInDatabase) {
    auto& records = image[t->name];
    // An empty table still has its entry, with no records: firstRow is 0 and the loop ends at
    // once.
    for (oid_t r = db.getTableRow(t->tableId)->firstRow; r != 0; r = db.getRow(r)->next) {
      const dbRecord* rec = db.getRow(r);
      // The record header is cut off, so a changed link alone does not show.
      records.emplace_back(r, std::string(reinterpret_cast<const char*>(rec) + sizeof(dbRecord),
                                          rec->size - sizeof(dbRecord)));
    }
  }
  return image;
}

}  // namespace schema_test
