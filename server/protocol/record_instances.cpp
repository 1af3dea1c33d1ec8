/*
 * Finds the one record a request names, by its `oid` field or its object id, and marks requests
 * that may carry secrets confidential.
 */
#include "server/protocol/record_instances.h"

#include "engine/database.h"
#include "engine/exception.h"
#include "engine/query.h"
#include "schema/record_checks.h"
#include "server/protocol/session.h"

namespace instance_detail {

dbDatabase& tableDatabase(dbTableDescriptor& table) {
  dbDatabase* db = table.getDatabase();
  dbCheck(db != nullptr);
  return *db;
}

bool selectByOid(dbAnyCursor& cursor, std::int32_t oid) { return cursor.select(oidQuery(cursor, oid)) != 0; }

bool selectByObjectId(dbAnyCursor& cursor, std::int32_t oid) {
  // seek looks only among the records selectAll chose, so an object id that belongs to another
  // table is not found.
  if (oid <= 0 || cursor.selectAll() == 0) return false;
  return cursor.seek(static_cast<oid_t>(oid)) >= 0;
}

void guardSecrets(WWWconnection& con, const WireOrder& order) {
  for (const WireField* f = order.fields; f != order.fields + order.count; ++f) {
    if ((f->flags & wireSecret) != 0) {
      markRequestConfidential(con);
      return;
    }
  }
}

}  // namespace instance_detail
