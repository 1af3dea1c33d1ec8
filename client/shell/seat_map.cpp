// The main window's seat map: one floor of the shop as a grid of seats, the
// open orders of each seat drawn from the terminal's copy of the branch's
// tickets, and the floor settings the order screens read.
//
// A reply that did not come whole changes nothing: the grid, the floor
// settings and the ticket copy stay as they were until a good reply
// replaces them (the copy also feeds offline working, so an empty copy
// after a lost link would lose the seats' orders there).
#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/orders/core/link_exchange.h"
#include "client/setup/floor_load.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/order_option.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_lists.h"

using namespace ui;

namespace {

const TColor settledColor = RGB(185, 255, 185);
// Minutes left when the shop sets no time limit.
constexpr std::int64_t noLimit = 888;

void copyBytes(dbArray<signed char>& to, const dbArray<signed char>& from) {
  to.assign(from.base(), from.length());
}

// The settings both kinds of plan give.
void takePlanSettings(FloorPlan& to, const FloorPlan& from) {
  to.row = from.row;
  to.col = from.col;
  to.hasServiceCharge = from.hasServiceCharge;
  to.serviceCharge = from.serviceCharge;
  to.minSale = from.minSale;
  to.serviceChargeOutNo = from.serviceChargeOutNo;
  to.serviceChargeMethod = from.serviceChargeMethod;
  to.changeServiceCharge = from.changeServiceCharge;
  to.ratio = from.ratio;
  to.showQuantity = from.showQuantity;
  to.minuteLimit = from.minuteLimit;
  to.minuteWarning = from.minuteWarning;
}

// The terminal's own plan: the shown-invoice switch, the fee window and
// the seat font stay the server's.
void takeLocalPlan(FloorPlan& to, const FloorPlan& from) {
  takePlanSettings(to, from);
  copyBytes(to.menuFont, from.menuFont);
}

// The server's plan whole; a font it sends empty keeps the one there was.
void takeServerPlan(FloorPlan& to, const FloorPlan& from) {
  takePlanSettings(to, from);
  to.showInvoice = from.showInvoice;
  to.feeFrom = from.feeFrom;
  to.feeTo = from.feeTo;
  if (from.menuFont.length() != 0) copyBytes(to.menuFont, from.menuFont);
  if (from.tableNoFont.length() != 0) copyBytes(to.tableNoFont, from.tableNoFont);
}

// One open order of the branch as "DeskFill" sends it. Texts point into
// the connection's incoming buffer until the next receive.
struct OpenTicket {
  DeskTicket ticket;
  SO order;
  std::deque<SItem> lines;
};

}  // namespace

std::int16_t TMainForm::selectedFloor() const {
  const int k = floor.ItemIndex();
  return static_cast<std::int16_t>(k < 0 ? 0 : k);
}

std::int32_t TMainForm::requestBranch() const {
  const std::int32_t own = static_cast<std::int32_t>(currentEmployee.record.branch.getOid());
  if (own != 0 || branchOids.empty()) return own;
  return branchOids.front();
}

void TMainForm::loadFloorPlan() {
  const std::int16_t k = selectedFloor();
  FloorLoad load;
  bool ownPlan = false;
  const bool read = readFloor(connection, k, load, [&ownPlan](const FloorPlan& plan, bool own) {
    ownPlan = own;
    if (own) {
      takeLocalPlan(currentFloorPlan.record, plan);
    } else {
      takeServerPlan(currentFloorPlan.record, plan);
    }
  });
  // What is shown stays when the floor could not be read.
  if (!read) return;
  if (ownPlan) {
    currentFloorPlan->row = load.rows;
    currentFloorPlan->col = load.cols;
  }

  floorPanel.Visible = load.floors > 0;
  floor.Items.clear();
  for (std::int32_t i = 0; i <= load.floors; ++i) floor.Items.push_back(std::to_string(i));
  floor.setItemIndex(k);
  // A plan of no rows or columns is one cell: the seat map always has one.
  grid.setColCount(load.cols < 1 ? 1 : load.cols);
  grid.setRowCount(load.rows < 1 ? 1 : load.rows);
  grid.ClearCells();
  for (const SeatName& s : load.seats) {
    if (s.col < 0 || s.row < 0 || s.col >= grid.ColCount() || s.row >= grid.RowCount()) continue;
    grid.Cells[s.col][s.row] = s.name;
  }
  if (auto font = LogFont::fromBytes(currentFloorPlan->tableNoFont.base(), currentFloorPlan->tableNoFont.length())) {
    grid.Font.assign(*font);
  }
  Panel1.Visible = floorPanel.Visible || poButton.Visible;
  fitSeatCells();
}

void TMainForm::fitSeatCells() {
  // The panel beside the grid takes its width first.
  realign();
  const int rowHeight = (grid.Height - 5) / grid.RowCount();
  const int colWidth = (grid.Width - 5) / grid.ColCount();
  for (int& h : grid.RowHeights) h = rowHeight;
  for (int& w : grid.ColWidths) w = colWidth;
  // The map has no scroll bar: it always shows the whole plan from its
  // first row and column.
  grid.setTopRow(0);
  grid.setLeftCol(0);
  grid.Invalidate();
}

void TMainForm::refreshSeats() {
  if (!localDatabase().isOpen()) return;
  putString(connection, "DeskFill");
  putValue<std::int32_t>(connection, requestBranch());
  if (!orders::exchange(connection, LISTRECORD)) return;
  std::deque<OpenTicket> open;
  try {
    const std::int32_t n = getRecordCount<DeskTicket>(connection);
    for (std::int32_t i = 0; i < n; ++i) {
      OpenTicket& t = open.emplace_back();
      readRecord(t.ticket, connection);
      readRecord(t.order, connection);
      const std::int32_t lines = getRecordCount<SItem>(connection);
      for (std::int32_t l = 0; l < lines; ++l) {
        SItem& line = t.lines.emplace_back();
        readRecord(line, connection);
        const std::int32_t options = getListCount(connection, sizeof(std::int32_t));
        for (std::int32_t o = 0; o < options; ++o) {
          line.options.append(
              dbReference<ProductCategoryOption>(static_cast<oid_t>(getValue<std::int32_t>(connection))));
        }
      }
    }
  } catch (const LinkError&) {
    // Not the whole list: the copy and the drawing stay as they were.
    return;
  }

  dbCursor<DeskTicket>(dbCursorForUpdate).removeAll();
  dbCursor<SO>(dbCursorForUpdate).removeAll();
  dbCursor<SItem>(dbCursorForUpdate).removeAll();
  dbCursor<ProductCategoryOption>(dbCursorForUpdate).removeAll();
  dbCursor<EmployeeLogin> login(dbCursorForUpdate);
  const bool hasLogin = login.selectAll() > 0;
  bool raised = false;
  for (OpenTicket& t : open) {
    t.ticket.backupServer = offlineMode;
    if (hasLogin && login.current()->soId < t.order.id) {
      login.current()->soId = t.order.id;
      raised = true;
    }
    insert(t.ticket);
    for (SItem& line : t.lines) t.order.items.append(insert(line));
    t.order.oid = static_cast<std::int32_t>(t.ticket.so.getOid());
    insert(t.order);
  }
  if (raised) login.update();
  grid.Invalidate();
  localDatabase().commit();
}

void TMainForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  TCanvas& canvas = grid.Canvas;
  const std::string seatName = grid.cell(col, row);
  canvas.Brush.Style = TBrushStyle::bsSolid;
  if (seatName.empty()) {
    canvas.Brush.Color = clGray;
    canvas.FillRect(rect);
    return;
  }
  canvas.Brush.Color = clSilver;
  canvas.FillRect({rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1});

  std::int16_t c = static_cast<std::int16_t>(col), r = static_cast<std::int16_t>(row), k = selectedFloor();
  dbQuery atSeat;
  atSeat = "col=", c, " and row=", r, " and floor=", k, " order by seat";
  dbCursor<DeskTicket> tickets;
  const std::uint32_t n = localDatabase().isOpen() ? tickets.select(atSeat) : 0;
  if (n > 0) {
    const TRect inner{rect.Left + 5, rect.Top + 5, rect.Right - 5, rect.Bottom - 5};
    TColor innerColor = clWhite;
    bool firstSettled = false;
    DeskTicket* t = tickets.first();
    if (t->amount < 0) {
      firstSettled = true;
      innerColor = settledColor;
    }
    canvas.Brush.Color = innerColor;
    canvas.FillRect(inner);
    if (inner.Width() < 150) canvas.Font.setSize(canvas.Font.Size() - 4);
    const std::int64_t now = dbDateTime::current().getStamp();
    const int fontSize = canvas.Font.Size();
    for (int y = 0; t != nullptr; y += 40, t = tickets.next()) {
      const std::string label = seatTicketLabel(*t, currentSystemOption->resetInvoice);
      const double amount = y == 0 && firstSettled ? -static_cast<double>(t->amount) : t->amount;
      std::string line = formatAmount(amount, true) + "@" + label;
      std::int64_t minutes = noLimit;
      if (currentFloorPlan->minuteLimit >= 1) {
        minutes = (t->startDate.getStamp() + currentFloorPlan->minuteLimit * 60LL - now) / 60;
        line = std::to_string(minutes) + " $" + line;
      }
      TColor state = clNone;
      if (minutes <= 0) {
        state = clRed;
      } else if (currentFloorPlan->minuteWarning >= minutes) {
        state = clYellow;
      }
      if (t->seat > 0) line = std::string(1, static_cast<char>(64 + t->seat)) + " " + line;
      canvas.Font.setSize(fontSize);
      if (y < 80) fitSeatTicketFont(canvas, inner, line);
      const TRect box = seatTicketLineBox(canvas, rect, inner, line, y);
      const int left = box.Left, top = box.Top;
      TColor background = innerColor;
      if (state != clNone) {
        // The first ticket colours the whole inner box, a later one its own line.
        canvas.Brush.Color = state;
        canvas.FillRect(y == 0 ? inner : box);
        background = state;
        if (y == 0) innerColor = state;
      }
      canvas.Brush.Color = background;
      canvas.Font.Color = clBlack;
      if (y == 80) {
        canvas.TextRect(box, left + 1, top + 1, "(" + std::to_string(n) + ")");
        break;
      }
      canvas.TextRect(box, left + 1, top + 1, line);
    }
    // The seat's name in the cell's font, not in one a long line shrank to.
    canvas.Font.setSize(fontSize);
  }
  drawSeatLabel(canvas, rect, seatName);
}
