/*
 * Shows one floor of the seat plan as a grid and lets the user either edit the plan or pick a seat
 * from it. The visibility of actionPanel is the mode: shown, a click names or removes a seat;
 * hidden, a click chooses one and closes the form. FormShow fills the floor list and loadFloor
 * fills the grid through readFloor, from the terminal's own tables or from the server. Edits made
 * with "local" ticked stay in the open local transaction until F4 commits or Esc rolls them back,
 * while those sent to the server are requested at once, except the plan's settings and floor 0's
 * size, which wait for F4.
 */
#include "client/setup/floor_plan_form.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "client/forms/record_form_base.h"
#include "client/orders/core/link_exchange.h"
#include "client/setup/whole_number.h"
#include "client/forms/back_office_forms.h"
#include "client/setup/floor_load.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/floor_plan.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_lists.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// The fonts until a stored one is applied.
TFont defaultFont(int height) {
  TFont f;
  f.Name = "細明體";
  f.Height = height;
  f.Charset = kBig5Charset;
  f.Color = clWindowText;
  return f;
}

// Empty bytes, or bytes that give no font, leave the label with the font it has, at first the one
// from defaultFont.
void applyFont(TLabel& label, const dbArray<signed char>& bytes) {
  if (bytes.length() == 0) return;
  if (auto font = LogFont::fromBytes(bytes.base(), bytes.length())) label.Font.assign(*font);
}

void storeFont(dbArray<signed char>& to, const TFont& font) {
  const auto bytes = font.logFont().toBytes();
  to.assign(reinterpret_cast<const signed char*>(bytes.data()), bytes.size());
}

// A float field as the box shows it: "10", "10.5".
std::string decimalText(float v) {
  char text[32];
  // to_chars writes the shortest digits that read back as the same float, so 0.1f gives "0.1" and
  // no long tail. It adds no closing zero, so the string is built up to r.ptr.
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

// The local rows of a table, counted.
template <class T>
std::uint32_t localRows() {
  dbCursor<T> rows;
  // A closed database counts as no rows, so ownPlan() then answers false and FormShow turns to the
  // server.
  return localDatabase().isOpen() ? rows.selectAll() : 0;
}

}  // namespace

// Only builds the controls and ties the events. The openers set the connection and the picker's
// fields after construction, so reading the plan has to wait for FormShow.
TFloorPlanForm::TFloorPlanForm(TComponent* owner) : TLForm(owner) {
  using Self = TFloorPlanForm;
  Name = "FloorPlanForm";
  Caption = "店舖設定";
  Width = 860;
  Height = 703;
  // The normal size of 860 by 703 does not fit on an 800 by 600 screen.
  if (Screen().Width == 800 && Screen().Height == 600) WindowState = TWindowState::wsMaximized;
  KeyPreview = true;

  // The settings panel, right of the grid.
  kit::dock(actionPanel, TAlign::alRight, 300);
  kit::label(floorLabel, actionPanel, "樓層:", 8, 12);
  kit::place(floor, actionPanel, 64, 8, 70, 24).Style = TComboBoxStyle::csDropDownList;
  kit::place(addButton, actionPanel, 142, 6, 64, 28).Caption = "加";
  kit::place(deleteButton, actionPanel, 212, 6, 64, 28).Caption = "刪";
  kit::label(rowLabel, actionPanel, "直數:", 8, 46);
  kit::place(row, actionPanel, 64, 42, 50, 24).setText("5");
  kit::label(colLabel, actionPanel, "橫數:", 124, 46);
  kit::place(col, actionPanel, 172, 42, 50, 24).setText("5");
  kit::place(updateRowColButton, actionPanel, 8, 74, 120, 28).Caption = "更新直橫";
  kit::place(local, actionPanel, 142, 78, 130, 22).Caption = "本機使用";
  kit::place(hasServiceCharge, actionPanel, 8, 112, 110, 22).Caption = "服務費率:";
  kit::place(serviceCharge, actionPanel, 124, 110, 60, 24).setText("0");
  kit::place(changeServiceCharge, actionPanel, 192, 112, 100, 22).Caption = "服務費可改";
  kit::place(serviceChargeMethod, actionPanel, 8, 142, 180, 24).Style = TComboBoxStyle::csDropDownList;
  serviceChargeMethod.Items = {"原價", "原價單價(取大)", "單價"};
  serviceChargeMethod.setItemIndex(0);
  kit::place(serviceChargeOutNo, actionPanel, 8, 172, 200, 22).Caption = "選項內有外帶不收";
  kit::label(feeLabel, actionPanel, "免服務費時段:", 8, 206);
  kit::place(feeFrom, actionPanel, 112, 202, 60, 24).setText("00:00");
  kit::label(feeToLabel, actionPanel, "至", 180, 206);
  kit::place(feeTo, actionPanel, 200, 202, 60, 24).setText("00:00");
  kit::label(minSaleLabel, actionPanel, "最低消費:", 8, 240);
  kit::place(minSale, actionPanel, 140, 236, 70, 24).setText("0");
  kit::label(minuteLimitLabel, actionPanel, "開單分鐘:", 8, 272);
  kit::place(minuteLimit, actionPanel, 140, 268, 70, 24).setText("0");
  kit::label(minuteWarningLabel, actionPanel, "提醒分鐘:", 8, 304);
  kit::place(minuteWarning, actionPanel, 140, 300, 70, 24).setText("0");
  kit::label(ratioLabel, actionPanel, "營業簡報比份數:", 8, 336);
  kit::place(ratio, actionPanel, 140, 332, 70, 24).setText("1");
  kit::place(showInvoice, actionPanel, 8, 366, 200, 22).Caption = "列出有開發票";
  kit::place(showQuantity, actionPanel, 8, 392, 200, 22).Caption = "餐單顯示庫存";
  kit::label(menuFont, actionPanel, "按此改餐單字型", 8, 424);
  // This label, like the one for the seat numbers, also holds the chosen font: showPlan puts the
  // stored one here, the font dialog changes it, and planFromForm reads it back. It must not
  // follow the panel's font.
  menuFont.ParentFont = false;
  menuFont.Font = defaultFont(-19);
  kit::label(tableNoFont, actionPanel, "按此改座號字型", 8, 460);
  tableNoFont.ParentFont = false;
  tableNoFont.Font = defaultFont(-37);
  // These two buttons get no caption here because they are tied to their actions below.
  kit::place(saveButton, actionPanel, 8, 560, 130, 40);
  kit::place(cancelButton, actionPanel, 146, 560, 130, 40);

  kit::dock(floorPanel, TAlign::alRight, 88);
  kit::place(upButton, floorPanel, 4, 4, 80, 52).Caption = "上";
  kit::place(downButton, floorPanel, 4, 60, 80, 52).Caption = "下";
  // Stays hidden in the editor, which has the floor list; FormShow shows it for a picker with more
  // than one floor.
  floorPanel.Visible = false;
  kit::dock(kit::surfaceGrid(grid), TAlign::alClient);
  // The cells are painted by gridDrawCell alone, including the background.
  grid.DefaultDrawing = false;
  grid.ParentFont = false;
  grid.Font = tableNoFont.Font;

  grid.OnDrawCell = std::bind_front(&Self::gridDrawCell, this);
  grid.OnClick = std::bind_front(&Self::gridClick, this);
  floor.OnChange = std::bind_front(&Self::floorChange, this);
  upButton.OnClick = std::bind_front(&Self::upButtonClick, this);
  downButton.OnClick = std::bind_front(&Self::downButtonClick, this);
  updateRowColButton.OnClick = std::bind_front(&Self::updateRowColButtonClick, this);
  addButton.OnClick = std::bind_front(&Self::addButtonClick, this);
  deleteButton.OnClick = std::bind_front(&Self::deleteButtonClick, this);
  local.OnClick = std::bind_front(&Self::localClick, this);
  menuFont.OnClick = std::bind_front(&Self::menuFontClick, this);
  tableNoFont.OnClick = std::bind_front(&Self::tableNoFontClick, this);
  kit::bindAction(saveAction, "儲存 F4", "F4", std::bind_front(&Self::saveActionExecute, this));
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&Self::cancelActionExecute, this));
  kit::bindAction(helpAction, "Help", "F1", std::bind_front(&Self::helpActionExecute, this));
  saveButton.setAction(&saveAction);
  cancelButton.setAction(&cancelAction);
  OnShow = std::bind_front(&Self::FormShow, this);
  loadLanguageFile();
}

std::int16_t TFloorPlanForm::shownFloor() const {
  // The list holds "0", "1", "2" and so on in order, so the index is the floor number. With
  // nothing selected the index is negative and floor 0 is meant.
  return static_cast<std::int16_t>(floor.ItemIndex() < 0 ? 0 : floor.ItemIndex());
}

// Asks the table and not the "local" box, because the box is set only once loadFloor has read a
// plan.
bool TFloorPlanForm::ownPlan() const { return localRows<FloorPlan>() > 0; }

// Looks only at the terminal's copy of the tickets, and answers false when the local database is
// closed. A column below 0 asks about the whole floor, and the row is then ignored.
bool TFloorPlanForm::ticketOn(std::int16_t k, int c, int r) {
  if (!localDatabase().isOpen()) return false;
  dbQuery where;
  // Named variables, not casts inside the query, because the query keeps the addresses of its
  // parameters and reads them at select().
  const std::int16_t atCol = static_cast<std::int16_t>(c), atRow = static_cast<std::int16_t>(r);
  if (c >= 0) {
    where = "col=", atCol, " and row=", atRow, " and floor=", k;
  } else {
    where = "floor=", k;
  }
  dbCursor<DeskTicket> tickets;
  return tickets.select(where) > 0;
}

// ---- showing ----------------------------------------------------------------------------------

void TFloorPlanForm::FormShow(TObject*) {
  // The floors are counted from the same source that readFloor will choose. A failed exchange, a
  // short reply or a negative count leaves 0, so the list still offers floor 0.
  std::int32_t floors = 0;
  if (ownPlan()) {
    floors = static_cast<std::int32_t>(localRows<FloorSize>());
  } else if (connection != nullptr) {
    putString(*connection, "FloorSize");
    if (orders::exchange(*connection, LISTRECORD)) {
      try {
        floors = std::max(0, getValue<std::int32_t>(*connection));
      } catch (const LinkError&) {
        floors = 0;
      }
    }
  }
  floor.Items.clear();
  // The count is of further floors, so 2 gives the three entries "0", "1" and "2".
  for (std::int32_t i = 0; i <= floors; ++i) floor.Items.push_back(std::to_string(i));
  floor.setItemIndex(startFloor >= 0 && startFloor <= floors ? startFloor : 0);
  // While this is set, localClick does not call FormShow again, which would otherwise nest one
  // load inside another.
  loading = true;
  if (!actionPanel.Visible && floor.Items.size() > 1) floorPanel.Visible = true;
  loadFloor();
  loading = false;
}

void TFloorPlanForm::showPlan(const FloorPlan& plan) {
  hasServiceCharge.setChecked(plan.hasServiceCharge);
  serviceCharge.setText(decimalText(plan.serviceCharge));
  changeServiceCharge.setChecked(plan.changeServiceCharge);
  // The box has three entries, 0 to 2; a stored value outside them is shown as the first.
  serviceChargeMethod.setItemIndex(plan.serviceChargeMethod >= 0 && plan.serviceChargeMethod <= 2
                                       ? plan.serviceChargeMethod
                                       : 0);
  serviceChargeOutNo.setChecked(plan.serviceChargeOutNo);
  showInvoice.setChecked(plan.showInvoice);
  showQuantity.setChecked(plan.showQuantity);
  minSale.setText(decimalText(plan.minSale));
  ratio.setText(std::to_string(plan.ratio));
  minuteLimit.setText(std::to_string(plan.minuteLimit));
  minuteWarning.setText(std::to_string(plan.minuteWarning));
  // The full stored values are kept beside the boxes, which show only hours and minutes.
  // planFromForm starts from them before it takes the typed time.
  feeFrom_ = plan.feeFrom;
  feeTo_ = plan.feeTo;
  feeFrom.setText(formatTimeHm(plan.feeFrom));
  feeTo.setText(formatTimeHm(plan.feeTo));
  applyFont(menuFont, plan.menuFont);
  applyFont(tableNoFont, plan.tableNoFont);
}

void TFloorPlanForm::loadFloor() {
  FloorLoad load;
  bool own = false;
  const auto takePlan = [&](const FloorPlan& plan, bool isOwn) {
    own = isOwn;
    showPlan(plan);
  };
  if (connection == nullptr || !readFloor(*connection, shownFloor(), load, takePlan)) return;
  // Ticking the box from code must not act like a user's click: localClick would store the shown
  // plan as the terminal's own, or empty the local tables. It returns at once while quiet_ is set.
  quiet_ = true;
  local.setChecked(own);
  quiet_ = false;
  // At least one column and one row, because fitCells divides by both counts.
  grid.setColCount(load.cols < 1 ? 1 : load.cols);
  grid.setRowCount(load.rows < 1 ? 1 : load.rows);
  row.setText(std::to_string(load.rows));
  col.setText(std::to_string(load.cols));
  grid.ClearCells();
  for (const SeatName& s : load.seats) {
    // A stored seat can lie outside the grid, since making a floor smaller does not delete its
    // Desk rows. Such a seat is left out here.
    if (s.col < 0 || s.row < 0 || s.col >= grid.ColCount() || s.row >= grid.RowCount()) continue;
    grid.Cells[s.col][s.row] = s.name;
  }
  fitCells();
  // Floor 0's size is remembered apart from the row and column boxes, which follow the floor
  // shown. F4 can then save the plan's own size whichever floor is on screen.
  if (shownFloor() == 0) {
    planRows = grid.RowCount();
    planCols = grid.ColCount();
  }
}

void TFloorPlanForm::fitCells() {
  // Docking is brought up to date first, so that the height and width used below are those of the
  // grid as it now stands.
  realign();
  // Whole pixels only: a height of 608 with 5 rows gives 603 / 5 = 120, and the 3 pixels left over
  // stay unused.
  const int rowHeight = (grid.Height - 5) / grid.RowCount();
  const int colWidth = (grid.Width - 5) / grid.ColCount();
  grid.setDefaultRowHeight(rowHeight);
  // Rows and columns can have sizes of their own, so each is set as well as the default.
  for (int& h : grid.RowHeights) h = rowHeight;
  for (int& w : grid.ColWidths) w = colWidth;
  grid.Invalidate();
}

// ---- drawing and clicking -----------------------------------------------------------------------

void TFloorPlanForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  TCanvas& canvas = grid.Canvas;
  grid.Font = tableNoFont.Font;
  canvas.Font = tableNoFont.Font;
  const std::string name = grid.cell(col, row);
  canvas.Brush.Style = TBrushStyle::bsSolid;
  // A cell without a name is no seat: it is painted black and gets neither tickets nor a label.
  if (name.empty()) {
    canvas.Brush.Color = clBlack;
    canvas.FillRect(rect);
    return;
  }
  // The seat the picker was opened for is red over the whole cell; the others are silver, one
  // pixel in from each edge.
  if (name == currentSeat) {
    canvas.Brush.Color = clRed;
    canvas.FillRect(rect);
  } else {
    canvas.Brush.Color = clSilver;
    canvas.FillRect({rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1});
  }
  // Only the picker shows open orders; the editor shows the bare plan.
  if (!actionPanel.Visible && localDatabase().isOpen()) {
    // The seat's open orders as the seat map last copied them.
    const std::int16_t c = static_cast<std::int16_t>(col), r = static_cast<std::int16_t>(row), k = shownFloor();
    dbQuery atSeat;
    atSeat = "col=", c, " and row=", r, " and floor=", k, " order by seat";
    dbCursor<DeskTicket> tickets;
    const std::uint32_t n = tickets.select(atSeat);
    if (n > 0) {
      const TRect inner{rect.Left + 5, rect.Top + 5, rect.Right - 5, rect.Bottom - 5};
      canvas.Brush.Color = clWhite;
      canvas.FillRect(inner);
      if (inner.Width() < 150) canvas.Font.setSize(canvas.Font.Size() - 4);
      canvas.Font.Color = clBlack;
      // The size each line starts from again, since fitting a long line shrinks the canvas's font.
      const int fontSize = canvas.Font.Size();
      int y = 0;
      // Each line is 40 pixels below the one before, and three are written at most: two orders,
      // then the number of all tickets in brackets. Five tickets give two orders and "(5)"; two
      // tickets give two orders and no count.
      for (DeskTicket* t = tickets.first(); t != nullptr; t = tickets.next(), y += 40) {
        // The order as the seat map names it.
        std::string line = y == 80 ? "(" + std::to_string(n) + ")"
                                   : formatAmount(t->amount, true) + "@" +
                                         seatTicketLabel(*t, currentSystemOption->resetInvoice);
        // Seat numbers from 1 become letters, 64 + 1 being 'A' and 64 + 2 'B'. Tickets with seat 0
        // get no letter, nor does the line with the count.
        if (y < 80 && t->seat > 0) line = std::string(1, static_cast<char>(64 + t->seat)) + " " + line;
        canvas.Font.setSize(fontSize);
        if (y < 80) fitSeatTicketFont(canvas, inner, line);
        const TRect box = seatTicketLineBox(canvas, rect, inner, line, y);
        canvas.TextRect(box, box.Left + 1, box.Top + 1, line);
        if (y == 80) break;
      }
      // The seat's name in the cell's font, not in one a long line shrank to.
      canvas.Font.setSize(fontSize);
    }
  }
  // Drawn last so that it lies over the cell's background and the white ticket box.
  drawSeatLabel(canvas, rect, name);
}

void TFloorPlanForm::gridClick(TObject*) {
  const int c = grid.Col(), r = grid.Row();
  // The selected cell is checked before use, as the cell functions below take the position as
  // given.
  if (c < 0 || r < 0 || c >= grid.ColCount() || r >= grid.RowCount()) return;
  if (actionPanel.Visible) {
    editSeat(c, r);
  } else {
    pickSeat(c, r);
  }
}

void TFloorPlanForm::pickSeat(int col, int row) {
  const std::string& name = grid.cell(col, row);
  // An empty cell is no seat, and choosing the caller's own seat would change nothing.
  if (name.empty() || name == currentSeat) return;
  // With pickedOrder 0 a named seat is enough. Otherwise the caller already has an order and looks
  // for another one, so the seat must hold one that can be handed back.
  if (pickedOrder != 0) {
    // Only a seat with exactly one open order, another than the caller's.
    // The copy is asked with the floor too: a seat of another floor at the
    // same cell is another seat.
    const std::int16_t c = static_cast<std::int16_t>(col), r = static_cast<std::int16_t>(row), k = shownFloor();
    dbQuery atSeat;
    atSeat = "col=", c, " and row=", r, " and floor=", k;
    dbCursor<DeskTicket> cached;
    // The local copy rules out most clicks without a request, but it may be behind. The server is
    // therefore asked as well, and its answer must also be exactly one ticket.
    if (!localDatabase().isOpen() || cached.select(atSeat) != 1 || connection == nullptr) return;
    putString(*connection, "Desk");
    // Row goes before column here, although most calls in this form pass the column first. The
    // reply is matched to this order of fields.
    putValue<std::int32_t>(*connection, row);
    putValue<std::int32_t>(*connection, col);
    putValue<std::int32_t>(*connection, seatBranch);
    putValue<std::int16_t>(*connection, k);
    if (!orders::exchange(*connection, LISTRECORD)) return;
    std::int32_t order = 0;
    try {
      if (getRecordCount<DeskTicket>(*connection) != 1) return;
      DeskTicket t;
      readRecord(t, *connection);
      order = static_cast<std::int32_t>(t.so.getOid());
    } catch (const LinkError&) {
      return;
    }
    if (order == 0 || order == pickedOrder) return;
    // Changed only after every test has passed, so a refused click leaves the caller's order in
    // place for the next try.
    pickedOrder = order;
  }
  ModalResult = mrOk;
}

void TFloorPlanForm::editSeat(int col, int row) {
  std::string name = grid.cell(col, row);
  const bool named = inputString("請輸入座號: ", name, this, false);
  // A false answer from the input box means removal when the cell has a name. In both cases the
  // cell changes only after the seat was stored or removed, so a refusal leaves the old name on
  // screen.
  if (named) {
    if (nameSeat(col, row, name)) grid.Cells[col][row] = name;
  } else if (!grid.cell(col, row).empty()) {
    // An empty cell has no seat to remove.
    if (removeSeat(col, row)) grid.Cells[col][row] = "";
  }
  grid.Invalidate();
}

// Stores the name for a cell, whether or not it had one before. The local branch tells the two
// cases apart itself; the server gets the same INSERT for both. False means that nothing was
// stored and the user was told, or that there is no connection.
bool TFloorPlanForm::nameSeat(int col, int row, const std::string& name) {
  Desk seat;
  seat.name = name.c_str();
  seat.row = static_cast<std::int16_t>(row);
  seat.col = static_cast<std::int16_t>(col);
  seat.floor = shownFloor();
  if (local.Checked()) {
    // Names are unique over every floor; the seat's own name counts too.
    dbQuery byName;
    byName = "name=", seat.name;
    dbCursor<Desk> named;
    if (named.select(byName) > 0) {
      showMessageBox("名稱已存存, 不能加入或更改.", this);
      return false;
    }
    dbQuery at;
    at = "col=", seat.col, " and row=", seat.row, " and floor=", seat.floor;
    dbCursor<Desk> desks(dbCursorForUpdate);
    // A seat already at this cell is renamed in its own row. A second insert would leave two Desk
    // rows for one cell, and loadFloor would show whichever came last.
    if (desks.select(at) > 0) {
      desks.current()->name = seat.name;
      desks.update();
    } else {
      insert(seat);
    }
    return true;
  }
  if (connection == nullptr) return false;
  putString(*connection, "Desk");
  writeRecord(seat, *connection);
  if (requestStatus(*connection, INSERT) < STATUS_DONE) {
    showMessageBox("無法加入", this);
    return false;
  }
  return true;
}

// The local branch looks for open tickets itself, while the server decides that for its own seats
// and refuses by its status. A local cell without a stored row still counts as removed.
bool TFloorPlanForm::removeSeat(int col, int row) {
  const std::int16_t k = shownFloor();
  if (local.Checked()) {
    if (ticketOn(k, col, row)) {
      showMessageBox("有座位己開單, 無法更新", this);
      return false;
    }
    const std::int16_t c = static_cast<std::int16_t>(col), r = static_cast<std::int16_t>(row);
    dbQuery at;
    at = "col=", c, " and row=", r, " and floor=", k;
    dbCursor<Desk> desks(dbCursorForUpdate);
    if (desks.select(at) > 0) desks.removeAllSelected();
    return true;
  }
  if (connection == nullptr) return false;
  Desk place;
  place.row = static_cast<std::int16_t>(row);
  place.col = static_cast<std::int16_t>(col);
  place.floor = k;
  putString(*connection, "Desk");
  putValue<std::int32_t>(*connection, 0);
  writeRecord(place, *connection);
  if (requestStatus(*connection, REMOVE) != STATUS_DONE) {
    showMessageBox("有帳單使用這座位, 不能刪除.", this);
    return false;
  }
  return true;
}

// ---- sizes and floors -------------------------------------------------------------------------

std::int16_t TFloorPlanForm::gridSide(const TEdit& box) const {
  // A side is at least 1 because fitCells divides by it. The conversion error is left to the
  // callers, which catch EConvertError before they have stored anything.
  return static_cast<std::int16_t>(wholeNumberInRange(box.Text(), 1, kMaxGridSide));
}

void TFloorPlanForm::resizeGrid(int cols, int rows) {
  // The old size is taken before the change, to know which cells are new. Going from 5 by 5 to 6
  // columns and 4 rows clears column 5 in rows 0 to 3 and leaves the other names alone.
  const int oldCols = grid.ColCount(), oldRows = grid.RowCount();
  grid.setColCount(cols);
  grid.setRowCount(rows);
  // The cells the new size adds are empty (a grid keeps hidden cells).
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r)
      if (c >= oldCols || r >= oldRows) grid.Cells[c][r] = "";
  fitCells();
}

void TFloorPlanForm::updateRowColButtonClick(TObject*) {
  const std::int16_t k = shownFloor();
  // One open ticket anywhere on the floor stops the change, since a smaller grid could hide the
  // seat it belongs to.
  if (ticketOn(k)) {
    showMessageBox("有座位己開單, 無法更新直橫數", this);
    return;
  }
  std::int16_t rows = 0, cols = 0;
  // Both boxes are read before anything is stored, so a bad second number does not leave half a
  // change.
  try {
    rows = gridSide(row);
    cols = gridSide(col);
  } catch (const EConvertError& e) {
    ShowMessage(e.what());
    return;
  }
  // A further floor's size is stored now, in its own row or on the server.
  if (k > 0) {
    if (local.Checked()) {
      dbCursor<FloorSize> sizes(dbCursorForUpdate);
      if (sizes.selectAll() >= static_cast<std::uint32_t>(k)) {
        FloorSize* size = sizes.first();
        // Rows are found by position, as in readFloor: floor 3 is first() and two next() calls.
        // The order of the FloorSize rows therefore gives the floors their numbers.
        for (int i = 1; i < k; ++i) size = sizes.next();
        size->row = rows;
        size->col = cols;
        sizes.update();
      }
    } else if (connection != nullptr) {
      putString(*connection, "FloorSize");
      putValue<std::int32_t>(*connection, k);
      putValue<std::int16_t>(*connection, rows);
      putValue<std::int16_t>(*connection, cols);
      if (requestStatus(*connection, UPDATE) < STATUS_DONE) {
        showMessageBox("無法更新", this);
        // Leaves before resizeGrid, so the grid keeps the size that is still stored.
        return;
      }
    }
  }
  // Floor 0's size is stored with the plan on F4.
  resizeGrid(cols, rows);
  if (k == 0) {
    planRows = rows;
    planCols = cols;
  }
}

void TFloorPlanForm::addButtonClick(TObject*) {
  if (!askYesNo("是否新增一層嗎?", this)) return;
  // The new floor takes its size from the row and column boxes, which hold the shown floor's size
  // until the user types another.
  FloorSize size;
  try {
    size.row = gridSide(row);
    size.col = gridSide(col);
  } catch (const EConvertError& e) {
    ShowMessage(e.what());
    return;
  }
  if (local.Checked()) {
    insert(size);
  } else {
    if (connection == nullptr) return;
    putString(*connection, "FloorSize");
    writeRecord(size, *connection);
    if (requestStatus(*connection, INSERT) != STATUS_DONE) {
      showMessageBox("無法新增一層", this);
      return;
    }
  }
  // The new number is the old length of the list: after "0" and "1" comes "2". This matches the
  // row's place at the end of the table.
  const int added = static_cast<int>(floor.Items.size());
  floor.Items.push_back(std::to_string(added));
  floor.setItemIndex(added);
  loadFloor();
}

void TFloorPlanForm::deleteButtonClick(TObject*) {
  // Floor 0 is part of the plan itself and has no FloorSize row that could be deleted.
  if (floor.Items.size() <= 1) {
    showMessageBox("最少要一層, 不能刪除", this);
    return;
  }
  if (!askYesNo("刪除一層嗎?", this)) return;
  // The highest floor goes, whichever one is shown. Taking one from the middle would renumber the
  // floors above it, while their seats and tickets would keep the old numbers.
  const auto highest = static_cast<std::int16_t>(floor.Items.size() - 1);
  if (local.Checked()) {
    if (ticketOn(highest)) {
      showMessageBox("有座位己開單, 無法刪除", this);
      return;
    }
    dbCursor<FloorSize> sizes(dbCursorForUpdate);
    const std::uint32_t n = sizes.selectAll();
    if (n > 0) {
      sizes.first();
      // Steps to the last row: with n = 3 that is first() and two next() calls.
      for (std::uint32_t i = 1; i < n; ++i) sizes.next();
      sizes.removeCurrent();
    }
  } else {
    if (connection == nullptr) return;
    putString(*connection, "FloorSize");
    putValue<std::int32_t>(*connection, 0);
    if (requestStatus(*connection, REMOVE) != STATUS_DONE) {
      showMessageBox("不能刪除.", this);
      return;
    }
  }
  // The seats of that floor stay stored, as the server keeps them.
  floor.Items.pop_back();
  // The floor shown may be the one just removed, so the form goes back to floor 0, which is always
  // there.
  floor.setItemIndex(0);
  loadFloor();
}

void TFloorPlanForm::floorChange(TObject*) { loadFloor(); }

void TFloorPlanForm::upButtonClick(TObject*) {
  const int k = floor.ItemIndex();
  // At the highest floor the index stays and the same floor is loaded again.
  if (k + 1 < static_cast<int>(floor.Items.size())) floor.setItemIndex(k + 1);
  // The button pressed last carries the floor number: going up from 1 to 2 gives "上2" and a plain
  // "下". The text is read after the index has changed.
  upButton.Caption = "上" + floor.Text();
  downButton.Caption = "下";
  loadFloor();
}

void TFloorPlanForm::downButtonClick(TObject*) {
  const int k = floor.ItemIndex();
  // Stops at floor 0, which is then loaded again.
  if (k > 0) floor.setItemIndex(k - 1);
  upButton.Caption = "上";
  downButton.Caption = "下" + floor.Text();
  loadFloor();
}

// ---- the terminal's own plan, fonts, save -----------------------------------------------------

void TFloorPlanForm::planFromForm(FloorPlan& p, std::int16_t rows, std::int16_t cols) const {
  // The size comes from the caller, since F4 saves floor 0's remembered size and localClick the
  // one in the boxes. A conversion error can leave p half filled, so callers pass a fresh plan and
  // store it only after this has returned.
  p.row = rows;
  p.col = cols;
  p.hasServiceCharge = hasServiceCharge.Checked();
  p.serviceCharge = static_cast<float>(wholeNumberInRange(serviceCharge.Text(), INT32_MIN, INT32_MAX));
  p.minSale = static_cast<float>(wholeNumberInRange(minSale.Text(), INT32_MIN, INT32_MAX));
  p.changeServiceCharge = changeServiceCharge.Checked();
  p.showInvoice = showInvoice.Checked();
  // No selection gives a negative index, which is stored as the first method.
  p.serviceChargeMethod = static_cast<std::int8_t>(std::max(0, serviceChargeMethod.ItemIndex()));
  p.serviceChargeOutNo = serviceChargeOutNo.Checked();
  p.showQuantity = showQuantity.Checked();
  // The limits here and for the two minute boxes are those of the field's own type, so the casts
  // cannot wrap a large number into another one.
  p.ratio = static_cast<std::int8_t>(wholeNumberInRange(ratio.Text(), INT8_MIN, INT8_MAX));
  p.minuteLimit = static_cast<std::int16_t>(wholeNumberInRange(minuteLimit.Text(), INT16_MIN, INT16_MAX));
  p.minuteWarning = static_cast<std::int16_t>(wholeNumberInRange(minuteWarning.Text(), INT16_MIN, INT16_MAX));
  p.feeFrom = feeFrom_;
  p.feeTo = feeTo_;
  takeTimeOfDay(feeFrom.Text(), p.feeFrom);
  takeTimeOfDay(feeTo.Text(), p.feeTo);
  storeFont(p.menuFont, menuFont.Font);
  storeFont(p.tableNoFont, tableNoFont.Font);
}

// Moves the terminal between a plan of its own and the server's. Ticking copies what the form
// shows into the local tables, and unticking empties them. Both remain part of the open
// transaction until F4 or Esc.
void TFloorPlanForm::localClick(TObject*) {
  if (quiet_ || !localDatabase().isOpen()) return;
  if (local.Checked()) {
    // A plan that is already stored here is kept and simply shown again, not overwritten with the
    // one on screen.
    if (!ownPlan()) {
      // The plan shown becomes this terminal's: every setting of the form
      // (the fee window and the fonts too), the grid as its floor 0.
      FloorPlan plan;
      try {
        planFromForm(plan, gridSide(row), gridSide(col));
      } catch (const EConvertError& e) {
        ShowMessage(e.what());
        // The box goes back to unticked under quiet_, or this method would run again and empty the
        // local tables.
        quiet_ = true;
        local.setChecked(false);
        quiet_ = false;
        return;
      }
      insert(plan);
      for (int c = 0; c < grid.ColCount(); ++c) {
        for (int r = 0; r < grid.RowCount(); ++r) {
          const std::string& name = grid.cell(c, r);
          // Only named cells are seats, so empty ones get no Desk row.
          if (name.empty()) continue;
          Desk seat;
          seat.name = name.c_str();
          seat.col = static_cast<std::int16_t>(c);
          seat.row = static_cast<std::int16_t>(r);
          seat.floor = 0;
          insert(seat);
        }
      }
    }
  } else {
    dbCursor<FloorPlan> plans(dbCursorForUpdate);
    // All three tables go together. Seats or floor sizes left behind would turn up in the next
    // plan made on this terminal.
    plans.removeAll();
    dbCursor<Desk> desks(dbCursorForUpdate);
    desks.removeAll();
    dbCursor<FloorSize> sizes(dbCursorForUpdate);
    sizes.removeAll();
  }
  floor.Items = {"0"};
  floor.setItemIndex(0);
  // Reads everything again from the source that now applies: ownPlan() is true after ticking and
  // false after unticking.
  if (!loading) FormShow(this);
}

void TFloorPlanForm::menuFontClick(TObject*) {
  TFontDialog dialog(this, "FontDialog1");
  dialog.Font = menuFont.Font;
  // Only the label changes here; the font is stored with the plan on F4.
  if (dialog.Execute()) menuFont.Font = dialog.Font;
}

void TFloorPlanForm::tableNoFontClick(TObject*) {
  TFontDialog dialog(this, "FontDialog1");
  dialog.Font = tableNoFont.Font;
  if (!dialog.Execute()) return;
  tableNoFont.Font = dialog.Font;
  // The grid shows the new font at once, before it is saved, so the user can judge whether the
  // names fit.
  grid.Font = tableNoFont.Font;
  grid.Invalidate();
}

void TFloorPlanForm::saveActionExecute(TObject*) {
  // The picker changes no record.
  if (!actionPanel.Visible) return;
  FloorPlan plan;
  try {
    // Uses the size remembered for floor 0 and not the boxes, which may show another floor's size
    // or numbers typed but never applied. With floor 2 shown at 4 by 6, the plan still gets floor
    // 0's size.
    planFromForm(plan, static_cast<std::int16_t>(planRows), static_cast<std::int16_t>(planCols));
  } catch (const EConvertError& e) {
    ShowMessage(e.what());
    return;
  }
  const bool own = local.Checked() && localDatabase().isOpen();
  if (localDatabase().isOpen()) {
    dbCursor<FloorPlan> plans(dbCursorForUpdate);
    // The old row goes before a new one is inserted, so the terminal has one plan at most. When
    // the plan goes to the server none is left, and ownPlan() then leads later reads to the
    // server.
    plans.removeAll();
  }
  if (own) {
    insert(plan);
  } else {
    if (connection == nullptr) return;
    putString(*connection, "FloorPlan");
    writeRecord(plan, *connection);
    if (requestStatus(*connection, INSERT) < STATUS_DONE) {
      showMessageBox("有座位己開單, 無法更新", this);
      return;
    }
  }
  // Makes the seat and floor edits of this session lasting too, since they were waiting in the
  // same transaction.
  if (localDatabase().isOpen()) localDatabase().commit();
  ModalResult = mrOk;
}

// The picker writes no local rows, so it has nothing to roll back and just closes.
void TFloorPlanForm::cancelActionExecute(TObject*) {
  // Every local seat, floor and plan change made here goes.
  if (actionPanel.Visible && localDatabase().isOpen()) localDatabase().rollback();
  ModalResult = mrCancel;
}

void TFloorPlanForm::helpActionExecute(TObject*) {
  openDocumentIfExists(clientStartDirectory + "/help/management.htm");
}

// ---- openers ----------------------------------------------------------------------------------

void registerFloorPlanPicker() {
  tillForms().pickSeat = [](TComponent* owner, SeatPick& pick) {
    // The picker is the editor form with its settings panel hidden. Everything has to be set
    // before ShowModal, because FormShow reads the connection, the start floor and the panel's
    // visibility.
    TFloorPlanForm picker(owner);
    picker.connection = pick.connection;
    picker.actionPanel.Visible = false;
    picker.Caption = pick.caption;
    picker.currentSeat = pick.seatName;
    picker.seatBranch = pick.branch;
    picker.startFloor = pick.ownFloor ? 0 : pick.floor;
    picker.pickedOrder = pick.order;
    // On cancel the caller's SeatPick stays as it was.
    if (picker.ShowModal() != mrOk) return false;
    // The click that closed the form also left the grid on the chosen cell, so the place and name
    // are read from there while the picker still exists.
    pick.col = picker.grid.Col();
    pick.row = picker.grid.Row();
    pick.pickedFloor = static_cast<std::int16_t>(picker.floor.ItemIndex());
    pick.pickedName = picker.grid.cell(pick.col, pick.row);
    // Still 0 when the caller came without an order; otherwise it is now the order found at the
    // chosen seat.
    pick.order = picker.pickedOrder;
    return true;
  };
}

// Opens the form with its settings panel left visible, which makes a click edit. The result tells
// the back office whether the plan was saved or cancelled.
void registerFloorPlanEditor() {
  registerBackOfficeForm(BackOfficeForm::floorPlan, [](BackOfficeOpening& o) {
    TFloorPlanForm editor(o.owner);
    editor.connection = o.connection;
    return editor.ShowModal();
  });
}
