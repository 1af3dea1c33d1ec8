#include "client/setup/floor_plan_form.h"

#include <functional>

#include "client/orders/core/link_exchange.h"
#include "client/shell/floor_load.h"
#include "client/shell/session.h"
#include "client/shell/till_forms.h"
#include "common/amount_format.h"
#include "engine/cursor.h"
#include "schema/floor_plan.h"
#include "server/protocol/link/message.h"
#include "server/protocol/records/sales_orders.h"
#include "server/protocol/records/wire_lists.h"
#include "ui/form_kit.h"

using namespace ui;

TFloorPlanForm::TFloorPlanForm(TComponent* owner) : TLForm(owner) {
  Name = "FloorPlanForm";
  Caption = "店舖設定";
  setClientSize(1024, 740);
  WindowState = TWindowState::wsMaximized;
  kit::dock(actionPanel, TAlign::alRight, 240);
  kit::place(floor, actionPanel, 8, 8, 80, 24);
  kit::dock(floorPanel, TAlign::alRight, 88);
  kit::place(upButton, floorPanel, 4, 4, 80, 52).Caption = "上";
  kit::place(downButton, floorPanel, 4, 60, 80, 52).Caption = "下";
  floorPanel.Visible = false;
  kit::dock(kit::surfaceGrid(grid), TAlign::alClient);
  grid.DefaultDrawing = false;
  grid.ParentFont = false;
  grid.Font.Name = "細明體";
  grid.Font.Charset = kBig5Charset;
  grid.Font.Height = -37;
  grid.OnDrawCell = std::bind_front(&TFloorPlanForm::gridDrawCell, this);
  grid.OnClick = std::bind_front(&TFloorPlanForm::gridClick, this);
  floor.OnChange = std::bind_front(&TFloorPlanForm::floorChange, this);
  upButton.OnClick = std::bind_front(&TFloorPlanForm::upButtonClick, this);
  downButton.OnClick = std::bind_front(&TFloorPlanForm::downButtonClick, this);
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TFloorPlanForm::cancelActionExecute, this));
  OnShow = std::bind_front(&TFloorPlanForm::FormShow, this);
  loadLanguageFile();
}

std::int16_t TFloorPlanForm::shownFloor() const {
  return static_cast<std::int16_t>(floor.ItemIndex() < 0 ? 0 : floor.ItemIndex());
}

void TFloorPlanForm::FormShow(TObject*) {
  FloorLoad load;
  if (connection != nullptr) readFloor(*connection, 0, load, nullptr);
  floor.Items.clear();
  for (std::int32_t i = 0; i <= load.floors; ++i) floor.Items.push_back(std::to_string(i));
  floor.setItemIndex(startFloor >= 0 && startFloor < static_cast<int>(floor.Items.size()) ? startFloor : 0);
  if (!actionPanel.Visible && floor.Items.size() > 1) floorPanel.Visible = true;
  loadFloor();
}

void TFloorPlanForm::loadFloor() {
  if (connection == nullptr) return;
  FloorLoad load;
  const bool read = readFloor(*connection, shownFloor(), load, [this](const FloorPlan& plan, bool) {
    if (auto font = LogFont::fromBytes(plan.tableNoFont.base(), plan.tableNoFont.length())) grid.Font.assign(*font);
  });
  if (!read) return;
  grid.setColCount(load.cols < 1 ? 1 : load.cols);
  grid.setRowCount(load.rows < 1 ? 1 : load.rows);
  grid.ClearCells();
  for (const SeatName& s : load.seats) {
    if (s.col < 0 || s.row < 0 || s.col >= grid.ColCount() || s.row >= grid.RowCount()) continue;
    grid.Cells[s.col][s.row] = s.name;
  }
  realign();
  const int rowHeight = (grid.Height - 5) / grid.RowCount();
  const int colWidth = (grid.Width - 5) / grid.ColCount();
  for (int& h : grid.RowHeights) h = rowHeight;
  for (int& w : grid.ColWidths) w = colWidth;
  grid.Invalidate();
}

void TFloorPlanForm::gridClick(TObject*) {
  const int col = grid.Col(), row = grid.Row();
  if (col < 0 || row < 0 || col >= grid.ColCount() || row >= grid.RowCount()) return;
  const std::string& name = grid.cell(col, row);
  if (actionPanel.Visible || name.empty() || name == currentSeat) return;
  if (pickedOrder != 0) {
    // Only a seat with exactly one open order, another than the caller's.
    const std::int16_t c = static_cast<std::int16_t>(col), r = static_cast<std::int16_t>(row), k = shownFloor();
    dbQuery atSeat;
    atSeat = "col=", c, " and row=", r, " and floor=", k;
    dbCursor<DeskTicket> cached;
    if (!localDatabase().isOpen() || cached.select(atSeat) != 1 || connection == nullptr) return;
    putString(*connection, "Desk");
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
    pickedOrder = order;
  }
  ModalResult = mrOk;
}

void TFloorPlanForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  TCanvas& canvas = grid.Canvas;
  const std::string name = grid.cell(col, row);
  canvas.Brush.Style = TBrushStyle::bsSolid;
  if (name.empty()) {
    canvas.Brush.Color = clBlack;
    canvas.FillRect(rect);
    return;
  }
  if (name == currentSeat) {
    canvas.Brush.Color = clRed;
    canvas.FillRect(rect);
  } else {
    canvas.Brush.Color = clSilver;
    canvas.FillRect({rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1});
  }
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
      int y = 0;
      for (DeskTicket* t = tickets.first(); t != nullptr; t = tickets.next(), y += 40) {
        std::string line = y == 80 ? "(" + std::to_string(n) + ")"
                                   : formatAmount(t->amount, true) + "@" + std::to_string(t->so.getOid());
        if (y < 80 && t->seat > 0) line = std::string(1, static_cast<char>(64 + t->seat)) + " " + line;
        const TRect box = seatTicketLineBox(canvas, rect, inner, line, y);
        canvas.TextRect(box, box.Left + 1, box.Top + 1, line);
        if (y == 80) break;
      }
    }
  }
  drawSeatLabel(canvas, rect, name);
}

void TFloorPlanForm::floorChange(TObject*) { loadFloor(); }

void TFloorPlanForm::upButtonClick(TObject*) {
  const int k = floor.ItemIndex();
  if (k + 1 < static_cast<int>(floor.Items.size())) floor.setItemIndex(k + 1);
  upButton.Caption = "上" + floor.Text();
  downButton.Caption = "下";
  loadFloor();
}

void TFloorPlanForm::downButtonClick(TObject*) {
  const int k = floor.ItemIndex();
  if (k > 0) floor.setItemIndex(k - 1);
  upButton.Caption = "上";
  downButton.Caption = "下" + floor.Text();
  loadFloor();
}

void TFloorPlanForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }

void registerFloorPlanPicker() {
  tillForms().pickSeat = [](TComponent* owner, SeatPick& pick) {
    TFloorPlanForm picker(owner);
    picker.connection = pick.connection;
    picker.actionPanel.Visible = false;
    picker.currentSeat = pick.seatName;
    picker.seatBranch = pick.branch;
    picker.startFloor = pick.ownFloor ? 0 : pick.floor;
    picker.pickedOrder = pick.order;
    if (picker.ShowModal() != mrOk) return false;
    pick.col = picker.grid.Col();
    pick.row = picker.grid.Row();
    pick.pickedFloor = static_cast<std::int16_t>(picker.floor.ItemIndex());
    pick.pickedName = picker.grid.cell(pick.col, pick.row);
    pick.order = picker.pickedOrder;
    return true;
  };
}
