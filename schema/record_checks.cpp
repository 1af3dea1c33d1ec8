#include "schema/record_checks.h"

#include <cstring>
#include <unordered_map>

#include "engine/database.h"
#include "engine/exception.h"
#include "engine/format.h"
#include "engine/query.h"

bool noOtherRecord(dbTableDescriptor& table, dbQuery& condition, oid_t own) {
  dbAnyCursor matches(table, dbCursorViewOnly, nullptr);
  if (matches.select(condition) == 0) return true;
  do {
    if (matches.currentId() != own) return false;
  } while (matches.gotoNext());
  return true;
}

namespace {

bool refersToTable(const dbFieldDescriptor* fd, const dbTableDescriptor& target) {
  if (fd->refTable != nullptr) return fd->refTable == &target;
  return fd->refTableName != nullptr && std::strcmp(fd->refTableName, target.name) == 0;
}

// Calls visit(field) for each field of a circular list (a record's, a
// structure's or an array element's), up to its first computed field.
template <class F>
bool anyField(const dbFieldDescriptor* first, F visit) {
  if (first == nullptr) return false;
  const dbFieldDescriptor* fd = first;
  do {
    if (fd->method != nullptr) break;
    if (visit(fd)) return true;
  } while ((fd = fd->next) != first);
  return false;
}

// Whether a field list holds, at any depth, a reference to the target.
bool mayRefer(const dbFieldDescriptor* fields, const dbTableDescriptor& target) {
  return anyField(fields, [&](const dbFieldDescriptor* fd) {
    switch (fd->type) {
      case dbFieldDescriptor::tpReference:
        return refersToTable(fd, target);
      case dbFieldDescriptor::tpStructure:
      case dbFieldDescriptor::tpArray:
        return mayRefer(fd->components, target);
      default:
        return false;
    }
  });
}

// Whether the stored fields of one record or array element refer to the
// record. Offsets of the fixed part, and of texts and arrays, count from
// `holder` (the record, or the array element that holds them); structure
// members lie in their holder's fixed part.
bool refers(const dbFieldDescriptor* fields, const char* holder, const dbTableDescriptor& target, oid_t oid) {
  return anyField(fields, [&](const dbFieldDescriptor* fd) {
    switch (fd->type) {
      case dbFieldDescriptor::tpReference: {
        if (!refersToTable(fd, target)) return false;
        oid_t ref;
        std::memcpy(&ref, holder + fd->storedOffset, sizeof ref);
        return ref == oid;
      }
      case dbFieldDescriptor::tpStructure:
        return mayRefer(fd->components, target) && refers(fd->components, holder, target, oid);
      case dbFieldDescriptor::tpArray: {
        if (!mayRefer(fd->components, target)) return false;
        dbStoredArray array;
        std::memcpy(&array, holder + fd->storedOffset, sizeof array);
        const char* element = holder + array.offset;
        for (std::uint32_t i = 0; i < array.count; i++, element += fd->components->storedSize) {
          if (refers(fd->components, element, target, oid)) return true;
        }
        return false;
      }
      default:
        return false;
    }
  });
}

}  // namespace

bool isReferenced(dbTableDescriptor& table, oid_t oid) {
  dbDatabase* db = table.getDatabase();
  dbCheck(db != nullptr);
  for (dbTableDescriptor* t = db->boundTables(); t != nullptr; t = t->nextInDatabase) {
    if (!mayRefer(t->topFields, table)) continue;
    dbAnyCursor scan(*t, dbCursorViewOnly, nullptr);
    if (scan.selectAll() == 0) continue;
    do {
      if (t == &table && scan.currentId() == oid) continue;
      const char* row = reinterpret_cast<const char*>(db->getRow(scan.currentId()));
      if (refers(t->topFields, row, table, oid)) return true;
    } while (scan.gotoNext());
  }
  return false;
}

dbQuery& oidQuery(const dbAnyCursor& cursor, std::int32_t oid) {
  struct Queries {
    std::int32_t key = 0;  // what every query of the thread is bound to
    std::unordered_map<const dbTableDescriptor*, dbQuery> byTable;
  };
  thread_local Queries queries;
  queries.key = oid;
  auto [it, made] = queries.byTable.try_emplace(cursor.getTable());
  if (made) it->second = "oid=", queries.key;
  return it->second;
}

bool selectByOid(dbAnyCursor& cursor, oid_t oid) {
  if (oid == 0) return false;
  return cursor.select(oidQuery(cursor, static_cast<std::int32_t>(oid))) != 0;
}
