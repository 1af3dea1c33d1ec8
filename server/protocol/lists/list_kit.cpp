/*
 * Reads a paged list's arguments and runs its query; a refused filter gives 0 and the cursor is
 * never asked to select.
 */
#include "server/protocol/lists/list_kit.h"

#include <atomic>
#include <string>

#include "link/message/www_connection.h"

std::atomic<std::int32_t> listPageSize{25};

DatedPage readDatedPage(WWWconnection& con) {
  // Each read takes the request's next argument, so the order here must match the client's.
  DatedPage p;
  p.from.stamp = getValue<std::int32_t>(con);
  p.to.stamp = getValue<std::int32_t>(con);
  p.filter = getString(con);
  p.start = getValue<std::int32_t>(con);
  return p;
}

FilteredPage readFilteredPage(WWWconnection& con) {
  FilteredPage p;
  p.filter = getString(con);
  p.start = getValue<std::int32_t>(con);
  return p;
}

std::int32_t selectListed(ostixAnyCursor& cursor, dbQuery& q, const ListFilter& filter) {
  if (filter.refused()) return 0;
  return static_cast<std::int32_t>(cursor.select(q));
}

