/*
 * Maps page names to handlers for requests that need little or no work. The table pairs each name
 * with a function; several names share zeroPage or silentPage, which ignore the request itself.
 * The two real pages write the HTML head first and then append their body. minorPages hands out a
 * view of the table, which has static storage and so outlives the call.
 */
#include "server/web/minor_pages.h"

#include <cstring>

#include "engine/ostix.h"
#include "schema/branch.h"
#include "link/message/www_connection.h"
#include "server/web/reply.h"

namespace {

// Pages whose apps are gone: "0" without a head, or nothing at all.
bool zeroPage(WWWconnection& con) {
  con.appendBytes("0", 1);
  return true;
}

bool silentPage(WWWconnection&) { return true; }

const PageEntry pages[] = {
    {"getVersion", getVersionPage},
    {"branchList", branchListPage},
    {"barcode9", zeroPage},
    {"barcode14", zeroPage},
    {"brandPage", zeroPage},
    {"modelPage", zeroPage},
    {"invoiceAppPage", silentPage},
    {"invoiceStatusPage", silentPage},
    {"customerSearch", silentPage},
    {"customerOrderSearch", silentPage},
    {"orderSearch", silentPage},
    {"orderInsert", silentPage},
    {"repairSearch", silentPage},
    {"customerInsert", silentPage},
};

}  // namespace

bool getVersionPage(WWWconnection& con) {
  writeHtmlHead(con);
  con.appendBytes("1", 1);
  return true;
}

bool branchListPage(WWWconnection& con) {
  writeHtmlHead(con);
  ostixCursor<Branch> branches;
  dbQuery byId("order by id");
  for (bool on = branches.select(byId) > 0 && branches.first(); on; on = branches.next()) {
    const char* name = branches.current()->name;
    // The ";" follows each name, the last included: branches A and B give "A;B;", and no branches
    // give an empty body.
    con.appendBytes(name, std::strlen(name)).appendBytes(";", 1);
  }
  return true;
}

std::span<const PageEntry> minorPages() { return pages; }
