// Table service and taking sales back on the order screen: the seat
// buttons, the hold-seat checkout, the split of a bill, the call number,
// the void and the delete. What is sent and decided is the order core's
// (client/orders/core/seats.h, void_delete.h); the screen shows the
// dialogs and its boxes.
#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/dialogs/split_form.h"
#include "client/orders/core/seats.h"
#include "client/orders/core/void_delete.h"
#include "client/orders/so_form.h"
#include "client/records/so_list_form.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/session.h"
#include "client/shell/till_forms.h"
#include "common/dialogs.h"
#include "ui/date_time.h"

using namespace ui;

namespace {

// The order lines of a grid in the line grid's 16 columns (rows naming a
// product).
std::vector<orders::OrderLine> linesOf(const TStringGrid& g) {
  std::vector<orders::OrderLine> lines;
  for (int r = 1; r < g.RowCount(); ++r) {
    if (g.cell(0, r).empty()) continue;
    std::array<std::string, 16> cells;
    for (int c = 0; c < 16 && c < g.ColCount(); ++c) cells[static_cast<std::size_t>(c)] = g.cell(c, r);
    try {
      lines.push_back(orders::lineFromCells(cells));
    } catch (const orders::MoneyTextError&) {
      // The grids hold the texts the screen wrote: a row that reads as no
      // line is no line.
    }
  }
  return lines;
}

}  // namespace

void TSOForm::bindSeats() {
  breakButton.OnClick = std::bind_front(&TSOForm::breakButtonClick, this);
  changeButton.OnClick = std::bind_front(&TSOForm::changeButtonClick, this);
  mergeButton.OnClick = std::bind_front(&TSOForm::mergeButtonClick, this);
  holdSeatButton.OnClick = std::bind_front(&TSOForm::holdSeatButtonClick, this);
  splitButton.OnClick = std::bind_front(&TSOForm::splitButtonClick, this);
  completeOrderButton.OnClick = std::bind_front(&TSOForm::completeOrderButtonClick, this);
  resetTimeButton.OnClick = std::bind_front(&TSOForm::resetTimeButtonClick, this);
  voidButton.OnClick = std::bind_front(&TSOForm::voidButtonClick, this);
  deleteButton.OnClick = std::bind_front(&TSOForm::deleteButtonClick, this);
  resetTimeButton.Visible = false;
}

void TSOForm::showSeatState() {
  const orders::Order& o = order();
  resetTimeButton.Visible = o.timeUp;
  if (!o.completed || !o.hasTicket) return;
  holdSeatButton.Caption = getString("HoldSeatCancel", "取消佔位");
  for (TButton* b : {&deleteButton, &breakButton, &changeButton, &mergeButton, &saveButton, &savePrintButton})
    b->Visible = false;
}

// ---- the seat map decides --------------------------------------------------------------------

void TSOForm::breakButtonClick(TObject*) {
  if (breakButton.Visible) ModalResult = so_result::hold;
}

void TSOForm::changeButtonClick(TObject*) {
  if (changeButton.Visible) ModalResult = so_result::changeSeat;
}

void TSOForm::mergeButtonClick(TObject*) {
  if (mergeButton.Visible) ModalResult = so_result::merge;
}

// ---- hold seat ---------------------------------------------------------------------------------

void TSOForm::holdSeatButtonClick(TObject*) {
  const std::string keep = getString("HoldSeatComplete", "結帳佔位");
  if (holdSeatButton.Caption == getString("HoldSeatCancel", "取消佔位")) {
    if (!orders::releaseKeptSeat(core())) return;
    holdSeatButton.Caption = keep;
    ModalResult = so_result::settledKeepSeat;
    return;
  }
  holdSeatButton.Caption = getString("HoldSeat", "佔位");
  takeHeader();
  saveButton.Enabled = false;
  const orders::HoldSeat held = orders::settleKeepingSeat(core(), *this);
  saveButton.Enabled = true;
  holdSeatButton.Caption = keep;
  showLines();
  showFigures();
  uid.setText(order().uid);
  if (held == orders::HoldSeat::keptSeat) ModalResult = so_result::settledKeepSeat;
  else if (held == orders::HoldSeat::settledOnly) ModalResult = so_result::settled;
}

// ---- split -------------------------------------------------------------------------------------

void TSOForm::splitButtonClick(TObject*) {
  takeHeader();
  const int d = core().settings().decimals;
  TSplitForm dialog(this);
  std::vector<const orders::OrderLine*> lines;
  for (const orders::OrderLine& l : order().lines)
    if (l.product != 0) lines.push_back(&l);
  dialog.grid.setRowCount(static_cast<int>(lines.size()) + 1);
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const auto cells = orders::lineCells(*lines[r], d);
    for (int c = 0; c < 16; ++c) dialog.grid.Cells[c][static_cast<int>(r) + 1] = cells[static_cast<std::size_t>(c)];
  }
  if (dialog.grid.RowCount() > 1) dialog.grid.setFixedRows(1);
  const int chosen = dialog.ShowModal();
  if (chosen != mrOk && chosen != mrYes) return;
  std::vector<orders::OrderLine> stay = linesOf(dialog.grid), leave = linesOf(dialog.sgrid);
  if (chosen == mrOk) {
    moveToPickedSeat(std::move(stay), std::move(leave));
  } else if (settleOnSecondScreen(leave)) {
    // Only now that the other order holds them do they leave this one.
    orders::saveAfterSplitSettle(core(), std::move(stay));
  }
  id.setText(order().id);
  showLines();
  showFigures();
}

void TSOForm::moveToPickedSeat(std::vector<orders::OrderLine> stay, std::vector<orders::OrderLine> leave) {
  SeatPick pick;
  pick.connection = link;
  pick.seatName = seatNo.Text();
  pick.branch = branchId;
  pick.floor = order().seatTicket.floor;
  // The picker gives a seat's one open order other than this one; a new
  // order has no object id yet, and none is -1, so every seat with one
  // order can take the lines.
  pick.order = order().orderOid > 0 ? order().orderOid : -1;
  const auto& picker = tillForms().pickSeat;
  if (!picker || !picker(this, pick) || pick.order <= 0) return;
  orders::splitToOrder(core(), std::move(stay), std::move(leave), pick.order);
}

bool TSOForm::settleOnSecondScreen(const std::vector<orders::OrderLine>& lines) {
  TSOForm second(this);
  second.link = link;
  // The same table, but the second order takes no ticket of its own: its
  // checkout must not close the ticket this order keeps at the seat.
  DeskTicket ticket = order().seatTicket;
  ticket.seat = 0;
  ticket.so = dbReference<SO>();
  second.order().seatTicket = ticket;
  second.saveButton.Visible = false;
  second.singleCopyReceipt = false;
  // Customer, employee, payments and the other header fields carry over.
  SO header;
  core().fillSO(header);
  second.core().showOrder(header);
  second.order().hasTicket = false;
  second.branch.Items = branch.Items;
  second.branchIds = branchIds;
  second.branch.setItemIndex(branch.ItemIndex());
  second.branch.Enabled = branch.Enabled;
  second.branchId = branchId;
  second.order().branch = branchId;
  second.order().employee = order().employee;
  second.order().employeeName = order().employeeName;
  second.order().completed = true;
  orders::keepLines(second.core(), lines);
  second.showLoadedOrder();
  second.employee.setText(employee.Text());
  second.seatNo.setText(seatNo.Text());
  second.lineDeletePermission = lineDeletePermission;
  second.lineUpdatePermission = lineUpdatePermission;
  // Until the lines are settled, or the cashier gives up.
  for (;;) {
    const int result = second.ShowModal();
    if (result == so_result::settled) return true;
    if (result == so_result::cancelled) return false;
  }
}

// ---- call number, clock ------------------------------------------------------------------------

void TSOForm::completeOrderButtonClick(TObject*) {
  const std::string number = orders::callNumberOf(tid.Text(), id.Text());
  const bool shown = orders::callNumber(core(), number);
  showMessageBox(number + (shown ? "顯示中" : "已不顯示"), this);
}

void TSOForm::resetTimeButtonClick(TObject*) {
  order().startStamp = dbDateTime::current();
  order().timeUp = false;
  resetTimeButton.Visible = false;
}

// ---- void --------------------------------------------------------------------------------------

void TSOForm::voidButtonClick(TObject*) {
  const bool anyLine = std::any_of(order().lines.begin(), order().lines.end(),
                                   [](const orders::OrderLine& l) { return l.product != 0; });
  if (anyLine) {
    showMessageBox("已有銷售, 不能執行這功能.", this);
    return;
  }
  std::string typed;
  if (!inputString("請輸入發票編號:", typed, this, true)) return;
  const std::optional<std::string> number = orders::invoiceNumberOfEntry(typed);
  if (!number) {
    showMessageBox("發票編號錯誤.", this);
    return;
  }
  TSOListForm list(this);
  list.connection = link;
  list.fromDate.setDateTime(Now() - static_cast<double>(orders::voidLookBackSeconds) / 86400.0);
  list.invoiceNo.setText(*number);
  // Voided sales too: the cashier is told a sale was voided already.
  list.voidState = TSOListForm::VoidState::any;
  list.loadPage();
  if (list.grid.RowCount() != 2 || list.grid.cell(0, 1).empty()) {
    showMessageBox("找不到發票編號" + *number, this);
    return;
  }
  const std::string sale = list.grid.cell(2, 1);
  if (list.grid.cell(4, 1) == "是") {
    showMessageBox("銷售編號" + sale + ", 發票編號" + *number + "已經作廢, 不能再作廢.", this);
    return;
  }
  if (!::askYesNo("作廢銷售編號 " + sale + ", 發票編號 " + *number + " 嗎?", this)) return;
  list.grid.setRow(1);
  list.deleteActionExecute(nullptr);
  if (list.grid.cell(4, 1) != "是") return;
  if (!::askYesNo("銷售單已經成功作廢, 是否重開?", this)) return;
  std::int32_t oid = 0;
  const std::string& text = list.grid.cell(0, 1);
  std::from_chars(text.data(), text.data() + text.size(), oid);
  clearOrder();
  if (!orders::reopenAsNewOrder(core(), oid)) return;
  showLoadedOrder();
  // Sold again as a new order: no number until it is stored.
  id.setText("");
}

// ---- delete ------------------------------------------------------------------------------------

void TSOForm::deleteButtonClick(TObject*) {
  if (!::askYesNo(getString("DeleteSO", "刪除此單嗎?"), this)) return;
  approvedLink.reset();
  if ((currentEmployee->deletePermission & orders::deleteSalesRight) == 0) {
    // Another employee with the right approves, and deletes as themselves.
    TEmployeeLoginForm dialog(this);
    dialog.serverButton.Visible = false;
    for (;;) {
      dialog.password.setText("");
      if (dialog.ShowModal() != mrOk) return;
      std::string password = dialog.password.Text();
      dialog.password.setText("");
      const orders::DeleteApproval approval = orders::approveDeletion(core(), dialog.id.Text(), password);
      if (approval.kind == orders::DeleteApproval::approved) {
        approvedLink = approval.link;
        break;
      }
      if (approval.kind != orders::DeleteApproval::askAgain) return;
    }
  }
  ModalResult = so_result::deleted;
}
