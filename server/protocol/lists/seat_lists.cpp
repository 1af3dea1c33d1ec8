// The seat map's lists: the tickets at one table ("Desk"), every open table
// of a branch with its whole order ("DeskFill", what the seat map is painted
// from), the number of further floors ("FloorSize"), the floor settings with
// one floor's grid and tables ("FloorPlan"), and the shop's print templates
// ("FastReport"). None is paged: each sends all it finds.
//
//   "Desk"       int32 row, int32 col, int32 branch oid, int16 floor ->
//                int32 n, n x (DeskTicket, order number as text)
//   "DeskFill"   int32 branch oid -> int32 n, n x (DeskTicket, SO, int32 m,
//                m x (SItem, int32 k, k x int32 option oid))
//   "FloorSize"  -> int32 number of further floors
//   "FloorPlan"  int16 floor -> FloorPlan (with that floor's grid), int32 n,
//                n x Desk
//   "FastReport" -> six times int32 length and the file's bytes (0: none)
//
// The ticket and floor-plan records are shaped for the reply only; nothing
// is stored.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/cursor.h"
#include "engine/query.h"
#include "schema/branch.h"
#include "schema/floor_plan.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "link/message/message.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/record_commands.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_record.h"
#include "server/protocol/report_templates.h"
#include "server/protocol/server_files.h"

namespace {

void listTicketsAtTable(WWWconnection& con) {
  const std::int32_t row = getValue<std::int32_t>(con);
  const std::int32_t col = getValue<std::int32_t>(con);
  const dbReference<Branch> branch(static_cast<oid_t>(getValue<std::int32_t>(con)));
  const std::int16_t floor = getValue<std::int16_t>(con);
  // Another branch's tables, asked by an employee bound to a branch: none.
  if (!sessionHoldsBranch(con, static_cast<std::int32_t>(branch.getOid()))) {
    putValue<std::int32_t>(con, 0);
    return;
  }
  dbQuery q;
  q = "row=", row, " and col=", col, " and floor=", floor, " and so!=null and so.branch=", branch, " order by seat";
  dbCursor<DeskTicket> tickets;
  putValue<std::int32_t>(con, static_cast<std::int32_t>(tickets.select(q)));
  dbCursor<SO> orders;
  for (const DeskTicket* t = tickets.isEmpty() ? nullptr : tickets.first(); t != nullptr; t = tickets.next()) {
    writeRecord(*t, con);
    putString(con, std::to_string(orders.at(t->so)->id).c_str());
  }
}

// One open table: the ticket carries its order's running amount (negative
// once the order is completed), number, held-order barcode and start.
void writeOpenTable(WWWconnection& con, DeskTicket& ticket, const SO& order, dbCursor<SItem>& lines) {
  float amount = 0.0f;
  for (std::size_t i = 0; i < order.items.length(); i++) {
    const SItem* line = lines.at(order.items[i]);
    amount = amount + static_cast<float>(line->quantity) * line->price;
  }
  amount = amount + order.totalFee;
  ticket.amount = order.completed ? 0.0f - amount : amount;
  ticket.id = order.id;
  ticket.idStr = std::char_traits<char>::length(order.tid) > 2 ? order.tid : "";
  ticket.startDate = order.startDate;
  writeRecord(ticket, con);
  writeRecord(order, con);
  putValue<std::int32_t>(con, static_cast<std::int32_t>(order.items.length()));
  for (std::size_t i = 0; i < order.items.length(); i++) {
    const SItem* line = lines.at(order.items[i]);
    writeRecord(*line, con);
    putValue<std::int32_t>(con, static_cast<std::int32_t>(line->options.length()));
    for (std::size_t k = 0; k < line->options.length(); k++) {
      putValue<std::int32_t>(con, static_cast<std::int32_t>(line->options[k].getOid()));
    }
  }
}

void listOpenTables(WWWconnection& con) {
  const dbReference<Branch> branch(static_cast<oid_t>(getValue<std::int32_t>(con)));
  if (!sessionHoldsBranch(con, static_cast<std::int32_t>(branch.getOid()))) {
    putValue<std::int32_t>(con, 0);
    return;
  }
  dbQuery q;
  q = "so!=null and so.branch=", branch;
  dbCursor<DeskTicket> tickets;  // read-only: the shaped tickets are never stored
  putValue<std::int32_t>(con, static_cast<std::int32_t>(tickets.select(q)));
  dbCursor<SO> orders;
  dbCursor<SItem> lines;
  for (DeskTicket* t = tickets.isEmpty() ? nullptr : tickets.first(); t != nullptr; t = tickets.next()) {
    writeOpenTable(con, *t, *orders.at(t->so), lines);
  }
}

void countFloors(WWWconnection& con) {
  dbCursor<FloorSize> floors;
  putValue<std::int32_t>(con, static_cast<std::int32_t>(floors.selectAll()));
}

// Floor 0 is the floor plan's own grid; floor n the n-th further floor's. A
// floor the shop does not have gets the floor plan's grid.
void listFloor(WWWconnection& con) {
  const std::int16_t floor = getValue<std::int16_t>(con);
  dbCursor<FloorPlan> plans;  // read-only: the grid is put in for the reply only
  if (plans.selectAll() == 0) throw std::runtime_error("the shop has no floor plan record");
  FloorPlan* plan = plans.first();
  if (floor > 0) {
    dbCursor<FloorSize> floors;
    if (floors.selectAll() >= static_cast<std::uint32_t>(floor)) {
      const FloorSize* size = floors.first();
      for (std::int16_t i = 1; i < floor; i++) size = floors.next();
      plan->row = size->row;
      plan->col = size->col;
    }
  }
  writeRecord(*plan, con);
  dbQuery onFloor;
  onFloor = "floor=", floor;
  dbCursor<Desk> desks;
  putValue<std::int32_t>(con, static_cast<std::int32_t>(desks.select(onFloor)));
  for (const Desk* d = desks.isEmpty() ? nullptr : desks.first(); d != nullptr; d = desks.next()) {
    writeRecord(*d, con);
  }
}

// A template the folder does not hold goes as length 0; one that is there
// but cannot be read whole ends the request as an error.
void sendReportTemplates(WWWconnection& con) {
  const std::string folder = workingFolder(con);
  for (const char* name : reportTemplateFiles) {
    const std::string path = fileInFolder(folder, name);
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(path, ignored);
    if (!std::filesystem::exists(status)) {
      putValue<std::int32_t>(con, 0);
      continue;
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (!std::filesystem::is_regular_file(status) || size < 0 || size > std::numeric_limits<std::int32_t>::max()) {
      throw std::runtime_error("report template " + path + " cannot be read");
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), size)) throw std::runtime_error("report template " + path + " cannot be read");
    putValue<std::int32_t>(con, static_cast<std::int32_t>(size));
    putBytes(con, bytes.data(), bytes.size());
  }
}

}  // namespace

void registerSeatLists() {
  registerList("Desk", listTicketsAtTable);
  registerList("DeskFill", listOpenTables);
  registerList("FloorSize", countFloors);
  registerList("FloorPlan", listFloor);
  registerList("FastReport", sendReportTemplates);
}
