/*
 * Reads one floor of the seat plan and helps paint and look up the open tickets of its seats.
 * readFloor takes the plan from the local tables when they hold a FloorPlan row and otherwise asks
 * the server in two exchanges, first the number of floors, then the plan with its seats. The
 * drawing helpers measure text with the canvas's current font, so the font is set, and fitted,
 * before a box is worked out.
 */
#include "client/setup/floor_load.h"

#include <algorithm>

#include "client/orders/core/link_exchange.h"
#include "client/session/session.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"

using namespace ui;

bool readFloor(WWWconnection& con, std::int16_t k, FloorLoad& load,
               const std::function<void(const FloorPlan& plan, bool ownPlan)>& takePlan) {
  dbCursor<FloorPlan> localPlan;
  const bool ownPlan = localDatabase().isOpen() && localPlan.selectAll() > 0;
  if (ownPlan) {
    // The terminal's own plan (set up for this till alone).
    FloorPlan* plan = localPlan.current();
    dbCursor<FloorSize> sizes;
    load.floors = static_cast<std::int32_t>(sizes.selectAll());
    load.rows = plan->row;
    load.cols = plan->col;
    // Floor 0 has its size in the plan row; floor k is the k-th FloorSize row in the order read,
    // so k = 2 takes first() and one next(). A floor beyond the rows keeps the plan's size.
    if (k != 0 && load.floors >= k) {
      FloorSize* size = sizes.first();
      for (int i = 1; i < k; ++i) size = sizes.next();
      load.rows = size->row;
      load.cols = size->col;
    }
    // Here the callback runs before the seats are read, on the server path after them, so it must
    // not count on load.seats.
    if (takePlan) takePlan(*plan, true);
    dbQuery onFloor;
    onFloor = "floor=", k;
    dbCursor<Desk> desks;
    for (Desk* d = desks.select(onFloor) > 0 ? desks.first() : nullptr; d != nullptr; d = desks.next()) {
      load.seats.push_back({d->row, d->col, d->name});
    }
    return true;
  }
  putString(con, "FloorSize");
  if (!orders::exchange(con, LISTRECORD)) return false;
  try {
    load.floors = getValue<std::int32_t>(con);
  } catch (const LinkError&) {
    return false;
  }
  // A negative count is taken as no further floor.
  if (load.floors < 1) load.floors = 0;
  putString(con, "FloorPlan");
  putValue<std::int16_t>(con, k);
  if (!orders::exchange(con, LISTRECORD)) return false;
  try {
    // A refusal starts with its status, which no font length can be.
    const std::uint32_t at = con.receivePosition;
    if (getValue<std::int32_t>(con) < 0) return false;
    // Goes back over the four bytes just tested, since they belong to the plan record read next.
    con.receivePosition = at;
    FloorPlan plan;
    readRecord(plan, con);
    const std::int32_t m = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < m; ++i) {
      Desk d;
      readRecord(d, con);
      load.seats.push_back({d.row, d.col, d.name});
    }
    load.rows = plan.row;
    load.cols = plan.col;
    if (takePlan) takePlan(plan, false);
  } catch (const LinkError&) {
    // Cut short: not a floor plan.
    return false;
  }
  return true;
}

TRect seatTicketLineBox(TCanvas& canvas, const TRect& cell, const TRect& inner, const std::string& line, int y) {
  const int height = canvas.TextHeight(line);
  // With a text height of 16 in a cell at top 0, line y = 40 starts at 16 + 40 + 7 = 63 and ends
  // at 82.
  const int top = cell.Top + height + y + 7;
  const int left = std::max(cell.Left + (cell.Width() - canvas.TextWidth(line)) / 2, cell.Left + 5);
  return {left, top, inner.Right, top + height + 3};
}

std::string seatTicketLabel(const DeskTicket& t, bool dailyNumbers) {
  std::string label = t.idStr[0] != '\0' ? std::string(t.idStr) : std::to_string(t.id);
  if (dailyNumbers) {
    // "10230045" is cut to "0045" and then shown as "45"; "0000" ends as "0", because the last
    // digit is kept.
    if (label.size() > 4) label = label.substr(label.size() - 4);
    while (label.size() > 1 && label[0] == '0') label.erase(0, 1);
  }
  return label;
}

// The canvas keeps the smaller size, so a caller that draws several lines sets the size back
// before each one.
void fitSeatTicketFont(TCanvas& canvas, const TRect& inner, const std::string& line) {
  while (canvas.Font.Size() > 6 && canvas.TextWidth(line) + 2 > inner.Width()) canvas.Font.setSize(canvas.Font.Size() - 1);
}

void drawSeatLabel(TCanvas& canvas, const TRect& cell, const std::string& name) {
  canvas.Brush.Color = clNavy;
  canvas.FillRect({cell.Left, cell.Top, cell.Left + canvas.TextWidth(name) + 5, cell.Top + canvas.TextHeight(name) + 3});
  canvas.Font.Color = clWhite;
  canvas.TextOut(cell.Left + 1, cell.Top + 1, name);
}

std::optional<std::int32_t> localSeatTicket(int col, int row, std::optional<int> floor) {
  if (!localDatabase().isOpen()) return std::nullopt;
  dbQuery q;
  // The query keeps the addresses of its parameters: they live as long as it.
  const std::int16_t c = static_cast<std::int16_t>(col), r = static_cast<std::int16_t>(row);
  const std::int16_t k = static_cast<std::int16_t>(floor.value_or(0));
  if (floor) {
    q = "col=", c, " and row=", r, " and floor=", k;
  } else {
    q = "col=", c, " and row=", r;
  }
  dbCursor<DeskTicket> tickets;
  std::optional<std::int32_t> order;
  // The id is copied out before the commit, so the cursor's row is not needed after it.
  if (tickets.select(q) > 0) order = static_cast<std::int32_t>(tickets.current()->so.getOid());
  localDatabase().commit();
  return order;
}
