// The seat map's INSERT and UPDATE entries: tables placed on the floor grid,
// tickets opened at them, a branch's open tables refilled in one request,
// the floor grids, and the moves of the seat map (a ticket given an order, a
// second table for an order, two bills joined, a party moved).
//
// INSERT (request after the name -> reply):
//   "Desk"        Desk record -> [-1]; [-2] when another table has the name.
//                 A table already at that place takes the name (it keeps its
//                 object id); otherwise the table is added.
//   "DeskTicket"  DeskTicket record -> [int32 seat given]: 0 for the first
//                 ticket at its place, else the highest seat there + 1 (one
//                 byte: 127 is followed by -128). A ticket whose order exists
//                 takes the order's branch and marks it `hasTicket`.
//   "DeskFill"    [int32 branch oid][int32 highest order number][int32 n],
//                 n x (DeskTicket, SO, int32 m, m x (SItem, int32 k, k x
//                 int32 option oid)) -> [-1]; [-2] when the first ticket's
//                 branch does not exist, and then nothing has changed.
//   "FloorSize"   FloorSize record -> [-1] (a further floor).
//   "FloorPlan"   FloorPlan record -> [-1]; [-2] when an open ticket stands
//                 at or beyond both the new row count and column count.
//
// UPDATE (request after the name and the oid -> reply [-1] or [-2]):
//   "DeskTicket"       oid unused, ticket block: the ticket at the block's
//                      place (branch, seat, col, row, floor) takes its `so`.
//   "DeskTicketLink"   oid = order, ticket block: a further ticket of the
//                      order at a free place.
//   "DeskTicketMerage" oid = the order that stays, int32 oid of the order
//                      joined into it: its lines, service charge and amounts
//                      received move over and it is deleted.
//   "DeskTicketSeat"   oid = order or 5 (none), ticket block (where the ticket
//                      is now), int16 col, int16 row, int16 floor, and when
//                      the ticket's order exists its new seat text.
//
// Every refusal comes before anything changed. Records named by the client
// are found by their `oid` field (bound), so an object id of another
// table's record is never taken for an order, a branch or a product.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/cursor.h"
#include "engine/query.h"
#include "schema/branch.h"
#include "schema/floor_plan.h"
#include "schema/product.h"
#include "schema/record.h"
#include "schema/rule_checks.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_lists.h"
#include "link/records/wire_record.h"

namespace {

void answer(WWWconnection& con, std::int32_t status) { putValue<std::int32_t>(con, status); }

template <class T>
oid_t oidOf(const dbReference<T>& ref) {
  return ref.getOid();
}

bool branchExists(const dbReference<Branch>& branch) {
  return !branch.isNull() && storedRecordExists(Branch::dbDescriptor, branch.getOid());
}

// soId is the number the branch's next order takes: an order numbered at or
// above it moves it past that number.
void moveOrderNumberPast(Branch& branch, std::int32_t used) {
  if (used >= branch.soId && used < std::numeric_limits<std::int32_t>::max()) branch.soId = used + 1;
}

// ---- INSERT --------------------------------------------------------------------------------

void insertDesk(WWWconnection& con) {
  Desk sent;
  readRecord(sent, con);
  if (nameHeldByOther(Desk::dbDescriptor, sent.name)) return answer(con, STATUS_REFUSED);
  dbQuery at;
  at = "col=", sent.col, " and row=", sent.row, " and floor=", sent.floor;
  dbCursor<Desk> desks(dbCursorForUpdate);
  if (desks.select(at) != 0) {
    desks.current()->name = sent.name;
    desks.update();
  } else {
    insert(sent);
  }
  answer(con, STATUS_DONE);
}

void openSeatTicket(WWWconnection& con) {
  DeskTicket ticket;
  readRecord(ticket, con);
  openDeskTicket(ticket);
  insert(ticket);
  answer(con, ticket.seat);
}

// The order a refilled ticket names: the stored one with the ticket's number
// in the ticket's branch, its effects taken back the first time it is met
// and its content replaced by the sent one; otherwise a new order stored as
// sent. Answers the order's object id; `orders` stands on it.
oid_t refillOrder(WWWconnection& con, const DeskTicket& ticket, dbCursor<SO>& orders,
                  std::vector<oid_t>& refilled) {
  dbQuery numbered;
  numbered = "id=", ticket.id, " and branch=", ticket.branch;
  if (orders.select(numbered) != 0) {
    const oid_t oid = orders.currentId();
    SO* order = orders.current();
    // Two tickets of one order (a linked table) bring it twice: its content
    // of the first time was stored without effects, so there is nothing to
    // take back the second time.
    if (std::find(refilled.begin(), refilled.end(), oid) == refilled.end()) {
      SO::undoEffects(*order);  // the refill goes on whatever it answers
      refilled.push_back(oid);
    }
    readRecord(*order, con);
    removeLines(order->items);
    return oid;
  }
  SO fresh;
  readRecord(fresh, con);
  dbCursor<Branch> branch(dbCursorForUpdate);
  if (Branch* b = findByOid(branch, oidOf(fresh.branch))) {
    if (fresh.id >= b->soId) {
      moveOrderNumberPast(*b, fresh.id);
      raiseVersion(b->version);
      branch.update();
    }
  }
  const oid_t oid = insert(fresh).getOid();
  orders.at(dbReference<SO>(oid))->oid = static_cast<std::int32_t>(oid);
  refilled.push_back(oid);
  return oid;
}

// Replaces every open ticket of a branch and their orders. The new content
// of the orders moves no stock, cash or customer account: only taking the
// stored orders back does.
void fillSeats(WWWconnection& con) {
  RuleScope scope;
  const std::int32_t branchOid = getValue<std::int32_t>(con);
  const std::int32_t highest = getValue<std::int32_t>(con);
  const std::size_t ticketBytes = wireOrder<DeskTicket>().minimumSize + wireOrder<SO>().minimumSize + 4;
  const std::int32_t count = getListCount(con, ticketBytes);

  // The first ticket's branch decides whether anything happens at all.
  if (count > 0) {
    const auto start = con.receivePosition;
    DeskTicket first;
    readRecord(first, con);
    con.receivePosition = start;
    if (!branchExists(first.branch)) return answer(con, STATUS_REFUSED);
  }

  {
    dbCursor<Branch> branch(dbCursorForUpdate);
    Branch* b = branchOid != 0 ? findByOid(branch, static_cast<oid_t>(branchOid)) : nullptr;
    if (b == nullptr && branch.selectAll() != 0) b = branch.first();
    if (b != nullptr && highest >= b->soId) {
      moveOrderNumberPast(*b, highest);
      branch.update();
    }
  }

  std::vector<oid_t> refilled;
  SItem line;  // one buffer for every line: what the wire leaves out stays as it was
  for (std::int32_t i = 0; i < count; i++) {
    DeskTicket ticket;
    readRecord(ticket, con);
    if (i == 0) {
      dbQuery ofBranch;
      ofBranch = "branch=", ticket.branch;
      dbCursor<DeskTicket> open(dbCursorForUpdate);
      if (open.select(ofBranch) != 0) open.removeAllSelected();
    }
    dbCursor<SO> orders(dbCursorForUpdate);
    const oid_t orderOid = refillOrder(con, ticket, orders, refilled);
    SO* order = orders.current();
    order->items.clear();
    ticket.so = dbReference<SO>(orderOid);
    insert(ticket);

    const std::int32_t lines = getListCount(con, wireOrder<SItem>().minimumSize + 4);
    for (std::int32_t j = 0; j < lines; j++) {
      readRecord(line, con);
      line.options.clear();
      for (std::int32_t option : getCountedIds(con)) {
        line.options.append(dbReference<ProductCategoryOption>(static_cast<oid_t>(option)));
      }
      if (storedRecordExists(Product::dbDescriptor, oidOf(line.product))) order->items.append(insert(line));
    }
    orders.update();
  }
  answer(con, STATUS_DONE);
}

void insertFloorSize(WWWconnection& con) {
  FloorSize size;
  readRecord(size, con);
  insert(size);
  answer(con, STATUS_DONE);
}

// The shop keeps one floor-plan record, made when the shop was set up.
void replaceFloorPlan(WWWconnection& con) {
  dbCursor<FloorPlan> plans(dbCursorForUpdate);
  if (plans.selectAll() == 0) throw std::runtime_error("the shop has no floor plan record");
  FloorPlan* plan = plans.current();
  readRecord(*plan, con);
  const std::int16_t rows = plan->row, cols = plan->col;
  dbQuery beyond;
  beyond = "col>=", cols, " and row>=", rows;
  dbCursor<DeskTicket> tickets;
  if (tickets.select(beyond) != 0) return answer(con, STATUS_REFUSED);
  dbCursor<Desk> desks(dbCursorForUpdate);
  if (desks.select(beyond) != 0) desks.removeAllSelected();
  plans.update();
  answer(con, STATUS_DONE);
}

// ---- UPDATE --------------------------------------------------------------------------------

// The ticket at the block's place (branch, seat, col, row, floor).
bool selectTicketAt(dbCursor<DeskTicket>& tickets, const DeskTicket& place) {
  dbQuery at;
  at = "branch=", place.branch, " and seat=", place.seat, " and col=", place.col, " and row=", place.row,
  " and floor=", place.floor;
  return tickets.select(at) != 0;
}

std::int32_t assignSeatTicket(WWWconnection& con, std::int32_t) {
  DeskTicket block;
  readRecord(block, con);
  dbCursor<DeskTicket> tickets(dbCursorForUpdate);
  if (!selectTicketAt(tickets, block)) {
    answer(con, STATUS_REFUSED);
    return 1;
  }
  tickets.current()->so = block.so;
  tickets.update();
  answer(con, STATUS_DONE);
  return 1;
}

std::int32_t linkSeatTicket(WWWconnection& con, std::int32_t oid) {
  dbCursor<SO> order;
  const bool found = findByOid(order, static_cast<oid_t>(oid)) != nullptr;
  DeskTicket block;
  readRecord(block, con);
  dbCursor<DeskTicket> tickets;
  if (!found || selectTicketAt(tickets, block)) {
    answer(con, STATUS_REFUSED);
    return 1;
  }
  block.so = dbReference<SO>(order.currentId());
  insert(block);
  answer(con, STATUS_DONE);
  return 1;
}

// The joined order's first ticket closes (its table is free again); any
// further ticket of it (a linked table) now shows the order that stays, so
// no ticket is left naming a deleted order.
std::int32_t mergeSeatOrders(WWWconnection& con, std::int32_t oid) {
  const std::int32_t sourceOid = getValue<std::int32_t>(con);
  dbCursor<SO> target(dbCursorForUpdate);
  dbCursor<SO> source(dbCursorForUpdate);
  SO* into = findByOid(target, static_cast<oid_t>(oid));
  SO* from = findByOid(source, static_cast<oid_t>(sourceOid));
  // An order joined into itself would count its lines twice and be deleted.
  if (into == nullptr || from == nullptr || target.currentId() == source.currentId()) {
    answer(con, STATUS_REFUSED);
    return 1;
  }
  const dbReference<SO> sourceRef(source.currentId());
  const dbReference<SO> targetRef(target.currentId());
  dbQuery ofSource;
  ofSource = "so=", sourceRef;
  dbCursor<DeskTicket> tickets(dbCursorForUpdate);
  if (tickets.select(ofSource) == 0) {
    answer(con, STATUS_REFUSED);
    return 1;
  }
  tickets.removeCurrent();
  if (tickets.select(ofSource) != 0) {
    for (DeskTicket* t = tickets.first(); t != nullptr; t = tickets.next()) {
      t->so = targetRef;
      tickets.update();
    }
  }
  for (std::size_t i = 0; i < from->items.length(); i++) into->items.append(from->items[i]);
  into->totalFee += from->totalFee;
  into->receive1 += from->receive1;
  into->receive2 += from->receive2;
  into->receive3 += from->receive3;
  source.removeCurrent();
  target.update();
  answer(con, STATUS_DONE);
  return 1;
}

constexpr std::int32_t noOrder = 5;

std::int32_t moveSeatTicket(WWWconnection& con, std::int32_t oid) {
  DeskTicket block;
  readRecord(block, con);
  dbCursor<DeskTicket> tickets(dbCursorForUpdate);
  if (!selectTicketAt(tickets, block)) {
    dbCursor<SO> order;
    if (oid == noOrder || findByOid(order, static_cast<oid_t>(oid)) == nullptr) {
      answer(con, STATUS_REFUSED);
      return 1;
    }
    const dbReference<SO> orderRef(order.currentId());
    dbQuery ofOrder;
    ofOrder = "so=", orderRef;
    if (tickets.select(ofOrder) == 0) {
      block.so = orderRef;
      block.branch = order.current()->branch;
      tickets.at(insert(block));
    }
  }
  DeskTicket* ticket = tickets.current();
  DeskTicket newPlace;
  newPlace.branch = block.branch;
  newPlace.col = getValue<std::int16_t>(con);
  newPlace.row = getValue<std::int16_t>(con);
  newPlace.floor = getValue<std::int16_t>(con);
  // Counted before the ticket moves: moved within its own place it counts itself.
  const std::int8_t seat = nextDeskSeat(newPlace);
  ticket->col = newPlace.col;
  ticket->row = newPlace.row;
  ticket->floor = newPlace.floor;
  ticket->seat = seat;
  tickets.update();
  dbCursor<SO> order(dbCursorForUpdate);
  if (!ticket->so.isNull() && findByOid(order, oidOf(ticket->so)) != nullptr) {
    order.current()->seatNo = getString(con);
    order.update();
  }
  answer(con, STATUS_DONE);
  return 1;
}

}  // namespace

void registerSeatEntries() {
  registerInsert("Desk", insertDesk);
  registerInsert("DeskTicket", openSeatTicket);
  registerInsert("DeskFill", fillSeats);
  registerInsert("FloorSize", insertFloorSize);
  registerInsert("FloorPlan", replaceFloorPlan);

  registerUpdate("DeskTicket", assignSeatTicket);
  registerUpdate("DeskTicketLink", linkSeatTicket);
  registerUpdate("DeskTicketMerage", mergeSeatOrders);
  registerUpdate("DeskTicketSeat", moveSeatTicket);
}
