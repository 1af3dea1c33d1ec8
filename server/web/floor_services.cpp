// "deskList", "deskUse", "booking", "stocktake": the shop floor's devices.
// See device_services.h.
#include <cstring>
#include <string>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/product.h"
#include "schema/queue_ticket.h"
#include "schema/record.h"
#include "schema/stock.h"
#include "server/protocol/commands/staff_commands.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/web/catalogue_kit.h"
#include "server/web/device_services.h"
#include "server/web/reply.h"
#include "server/web/web_devices.h"

namespace {

// A missing parameter and an empty one both come back as "", so callers cannot tell them apart.
std::string parameter(WWWconnection& con, const char* name) {
  const char* value = con.get(name);
  return value != nullptr ? value : "";
}

void writeText(WWWconnection& con, const char* text) { con.appendBytes(text, std::strlen(text)); }

// Every seat (or taken seat) floor by floor, row by row, column by column.
template <class T, class Write>
void writePlaces(WWWconnection& con, Write&& write) {
  JsonWriter json;
  json.beginArray("Items");
  dbQuery byPlace("order by floor,row,col");
  dbCursor<T> places;
  for (T* p = places.select(byPlace) > 0 ? places.current() : nullptr; p != nullptr; p = places.next()) {
    json.beginObject()
        .text("floor", std::to_string(p->floor))
        .text("row", std::to_string(p->row))
        .text("col", std::to_string(p->col));
    // The callback adds its fields to the object still open here, after the three place fields; it
    // must leave that object open for the end() below.
    write(json, *p);
    json.end();
  }
  writeJsonReply(con, json);
}

// Null for text that is no whole number, for 0 or less, and when the cursor finds no record. On
// success the cursor stays on the record, and stocktakePage relies on that when it takes
// currentId() later.
template <class T>
T* recordOf(ostixCursor<T>& cursor, const std::string& oidText) {
  std::int32_t oid = 0;
  if (!strictInt(oidText.c_str(), oid) || oid <= 0) return nullptr;
  return cursor.at(dbReference<T>(static_cast<oid_t>(oid)));
}

}  // namespace

bool deskListPage(WWWconnection& con) {
  writePlaces<Desk>(con, [](JsonWriter& json, const Desk& d) { json.text("name", d.name); });
  return true;
}

bool deskUsePage(WWWconnection& con) {
  // A taken seat is told by its place alone, so nothing is added to floor, row and col.
  writePlaces<DeskTicket>(con, [](JsonWriter&, const DeskTicket&) {});
  return true;
}

bool bookingPage(WWWconnection& con) {
  // Comes before any output or database work, so the device check precedes both the reply head and
  // the new ticket.
  requireWebDevice(con);
  writeJsonHead(con);
  const std::string type = parameter(con, "type");
  const std::string name = platform::utf8ToBig5(parameter(con, "name"));
  const std::string remark = platform::utf8ToBig5(parameter(con, "remark"));
  RuleScope scope;
  theDatabase.beginExclusive();
  Booking ticket;
  ticket.name = name.c_str();
  ticket.remark = remark.c_str();
  // Only "2" and "4" are told apart, stored as 1 and 2; any other value, a missing one included,
  // is stored as 3.
  ticket.type = type == "2" ? 1 : type == "4" ? 2 : 3;
  if (insertRecord(theDatabase, ticket) == recordRefused) {
    writeText(con, "0");
    return true;
  }
  // The text the till prints on the same ticket.
  const std::string text = bookingTicketText(ticket.type, ticket.id);
  con.appendBytes(text.data(), text.size());
  return true;
}

bool stocktakePage(WWWconnection& con) {
  requireWebDevice(con);
  writeJsonHead(con);
  static const char failed[] = "{\"status\":\"FAIL\"}";
  const std::string branchText = parameter(con, "branch");
  const std::string productText = parameter(con, "product");
  const std::string quantityText = parameter(con, "quantity");
  // Checked before the exclusive hold is taken, so an incomplete request never makes other work
  // wait.
  if (branchText.empty() || productText.empty() || quantityText.empty()) {
    writeText(con, failed);
    return true;
  }
  RuleScope scope;
  // Held from before the product is read until the request ends: two stock
  // takes of one product never lose a change.
  theDatabase.beginExclusive();
  ostixCursor<Product> products;
  ostixCursor<Branch> branches;
  // The lookup both checks the product and places the cursor; `products` must not be moved before
  // the entry takes its reference.
  if (recordOf(products, productText) == nullptr) {
    writeText(con, failed);
    return true;
  }
  if (recordOf(branches, branchText) == nullptr) {
    writeText(con, "FAIL");
    return true;
  }
  std::int32_t quantity = 0;
  // Parsed before the entry is filled in, so a quantity that is no whole number ends the request
  // with nothing stored.
  if (!strictInt(quantityText.c_str(), quantity)) {
    writeText(con, failed);
    return true;
  }
  const std::string remarkText = parameter(con, "remark");
  // The fixed text is plain ASCII and needs no conversion; a remark that was sent goes from UTF-8
  // to Big5.
  const std::string remark = remarkText.empty() ? "APP STOCK TAKE" : platform::utf8ToBig5(remarkText);
  Stock entry;
  entry.transDate = dbDateTime::current();
  entry.product = dbReference<Product>(products.currentId());
  entry.branch = dbReference<Branch>(branches.currentId());
  {
    dbCursor<Employee> employees;
    // The request names no employee, so the entry is put down to the first one the table yields;
    // with an empty table the reference is left as constructed.
    if (employees.selectAll() > 0) entry.employee = dbReference<Employee>(employees.currentId());
  }
  entry.quantity = quantity;
  entry.cancel = false;
  entry.remark = remark.c_str();
  // The outcome is known only once insertRecord returns, so OK is never written for an entry that
  // was refused.
  writeText(con, insertRecord(theDatabase, entry) == recordRefused ? failed : "{\"status\":\"OK\"}");
  return true;
}
