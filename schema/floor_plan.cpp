/*
 * Describes the floor tables to the engine and seats new orders at a table. openDeskTicket first
 * settles the ticket's branch from its order, then calls nextDeskSeat, which searches the stored
 * tickets at the same place. The ticket is changed in memory only and storing it is left to the
 * caller, while the order's mark is written here.
 */
#include "schema/floor_plan.h"

#include <algorithm>

#include "engine/query.h"
#include "schema/sales_order.h"

namespace {

dbFieldDescriptor* floorPlanFields() {
  return dbChainFields({
      describeInt2Field(DB_FIELD(FloorPlan, row, 0)),
      describeInt2Field(DB_FIELD(FloorPlan, col, 0)),
      describeBoolField(DB_FIELD(FloorPlan, hasServiceCharge, 0)),
      describeReal4Field(DB_FIELD(FloorPlan, serviceCharge, 0)),
      describeInt1Field(DB_FIELD(FloorPlan, ratio, 0)),
      describeInt2Field(DB_FIELD(FloorPlan, minuteLimit, 0)),
      describeInt2Field(DB_FIELD(FloorPlan, minuteWarning, 0)),
      describeBoolField(DB_FIELD(FloorPlan, changeServiceCharge, 0)),
      describeBoolField(DB_FIELD(FloorPlan, showInvoice, 0)),
      describeInt1Field(DB_FIELD(FloorPlan, serviceChargeMethod, 0)),
      describeBoolField(DB_FIELD(FloorPlan, serviceChargeOutNo, 0)),
      describeByteArrayField(DB_FIELD(FloorPlan, menuFont, 0)),
      describeBoolField(DB_FIELD(FloorPlan, showQuantity, 0)),
      describeDateTimeField(DB_FIELD(FloorPlan, feeFrom, 0)),
      describeDateTimeField(DB_FIELD(FloorPlan, feeTo, 0)),
      describeByteArrayField(DB_FIELD(FloorPlan, tableNoFont, 0)),
      describeReal4Field(DB_FIELD(FloorPlan, minSale, 0)),
  });
}

dbFieldDescriptor* floorSizeFields() {
  return dbChainFields({
      describeInt2Field(DB_FIELD(FloorSize, row, 0)),
      describeInt2Field(DB_FIELD(FloorSize, col, 0)),
  });
}

dbFieldDescriptor* deskFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Desk, name, 0)),
      describeInt2Field(DB_FIELD(Desk, row, 0)),
      describeInt2Field(DB_FIELD(Desk, col, 0)),
      describeInt2Field(DB_FIELD(Desk, floor, 0)),
  });
}

dbFieldDescriptor* deskTicketFields() {
  return dbChainFields({
      describeInt2Field(DB_FIELD(DeskTicket, col, 0)),
      describeInt2Field(DB_FIELD(DeskTicket, row, 0)),
      describeRefField(DB_FIELD(DeskTicket, so, 0), "SO"),
      describeInt1Field(DB_FIELD(DeskTicket, seat, 0)),
      describeReal4Field(DB_FIELD(DeskTicket, amount, 0)),
      describeDateTimeField(DB_FIELD(DeskTicket, startDate, 0)),
      describeRefField(DB_FIELD(DeskTicket, branch, 0), "Branch"),
      describeInt4Field(DB_FIELD(DeskTicket, id, 0)),
      describeBoolField(DB_FIELD(DeskTicket, backupServer, 0)),
      describeInt2Field(DB_FIELD(DeskTicket, floor, 0)),
      describeStringField(DB_FIELD(DeskTicket, idStr, 0)),
  });
}

}  // namespace

dbTableDescriptor FloorPlan::dbDescriptor("FloorPlan", nullptr, sizeof(FloorPlan), floorPlanFields);
dbTableDescriptor FloorSize::dbDescriptor("FloorSize", nullptr, sizeof(FloorSize), floorSizeFields);
dbTableDescriptor Desk::dbDescriptor("Desk", nullptr, sizeof(Desk), deskFields);
dbTableDescriptor DeskTicket::dbDescriptor("DeskTicket", nullptr, sizeof(DeskTicket), deskTicketFields);

std::int8_t nextDeskSeat(const DeskTicket& ticket) {
  dbQuery sameTable;
  // The assignment binds tighter than the commas, so the query starts with the first text and the
  // commas then add values and texts in turn. The floor and branch are needed because the same
  // cell can exist on another floor or in another branch.
  sameTable = "branch=", ticket.branch, " and col=", ticket.col, " and row=", ticket.row, " and floor=", ticket.floor;
  dbCursor<DeskTicket> tickets;
  if (tickets.select(sameTable) == 0) return 0;
  // Starting from the first ticket and not from 0 matters once seats are negative: a lone seat
  // -128 gives -127, where a start at 0 would give 1.
  std::int8_t highest = tickets.current()->seat;
  while (const DeskTicket* t = tickets.next()) highest = std::max(highest, t->seat);
  // One past the highest, so gaps stay open: seats 0 and 2 give 3, not 1.
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(highest) + 1);
}

void openDeskTicket(DeskTicket& ticket) {
  if (!ticket.so.isNull()) {
    const std::int32_t key = static_cast<std::int32_t>(ticket.so.getOid());
    dbQuery byOid;
    byOid = "oid=", key;
    dbCursor<SO> order(dbCursorForUpdate);
    // When no order has the oid, the ticket keeps the branch it came with and still gets a seat.
    if (order.select(byOid) != 0) {
      ticket.branch = order.current()->branch;
      order.current()->hasTicket = true;
      order.update();
    }
  }
  // Last, because the search uses the branch that the order may just have replaced. Were the
  // ticket already stored, its own seat would be counted too.
  ticket.seat = nextDeskSeat(ticket);
}
