#include "client/orders/face_actions.h"

#include "client/orders/sales_screen.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>

#include "client/dialogs/split_form.h"
#include "client/orders/core/kitchen_tickets.h"
#include "client/orders/core/seats.h"
#include "client/orders/core/void_delete.h"
#include "client/orders/order_screen.h"
#include "client/records/branch_list_form.h"
#include "client/records/so_list_form.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "common/dialogs.h"
#include "ui/date_time.h"

namespace orders {
namespace {

// The order lines of a grid in the line grid's 16 columns (rows naming a
// product).
std::vector<OrderLine> linesOf(const ui::TStringGrid& g) {
  std::vector<OrderLine> lines;
  for (int r = 1; r < g.RowCount(); ++r) {
    if (g.cell(0, r).empty()) continue;
    std::array<std::string, 16> cells;
    for (int c = 0; c < 16 && c < g.ColCount(); ++c) cells[static_cast<std::size_t>(c)] = g.cell(c, r);
    try {
      lines.push_back(lineFromCells(cells));
    } catch (const MoneyTextError&) {
      // The grids hold the texts the screen wrote: a row that reads as no
      // line is no line.
    }
  }
  return lines;
}

// The split's lines moved to the order of a seat the cashier picks.
void moveToPickedSeat(TSalesScreen& f, std::vector<OrderLine> stay, std::vector<OrderLine> leave) {
  SeatPick pick;
  pick.connection = f.link;
  pick.seatName = f.seatNo.Text();
  pick.branch = f.branchId;
  pick.floor = f.order().seatTicket.floor;
  // The picker gives a seat's one open order other than this one; a new
  // order has no object id yet, and none is -1, so every seat with one
  // order can take the lines. A pick without an order sends nothing.
  pick.order = f.order().orderOid > 0 ? f.order().orderOid : -1;
  const auto& picker = tillForms().pickSeat;
  if (!picker || !picker(&f, pick) || pick.order <= 0) return;
  splitToOrder(f.core(), std::move(stay), std::move(leave), pick.order);
}

// The split's lines settled on a second order screen for the same seat;
// true when it settled them (false: cancelled, nothing changed).
bool settleOnSecondScreen(TSalesScreen& f, const std::vector<OrderLine>& lines) {
  // The main order screen, made as the seat map makes it (whichever face
  // this one is).
  const std::unique_ptr<OrderScreen> made = makeOrderScreen(OrderScreenKind::sales, &f);
  auto* const screen = made != nullptr ? dynamic_cast<TSalesScreen*>(&made->form()) : nullptr;
  if (screen == nullptr) return false;
  TSalesScreen& second = *screen;
  second.link = f.link;
  // The same table, but the second order takes no ticket of its own: its
  // checkout must not close the ticket this order keeps at the seat.
  DeskTicket ticket = f.order().seatTicket;
  ticket.seat = 0;
  ticket.so = dbReference<SO>();
  second.order().seatTicket = ticket;
  second.saveButton.Visible = false;
  second.singleCopyReceipt = false;
  // Customer, employee, payments and the other header fields carry over.
  SO header;
  f.core().fillSO(header);
  second.core().showOrder(header);
  second.order().hasTicket = false;
  // The branch box as a seat's screen opens: the employee's own branch,
  // locked; else the entry before this screen's. The sale stays this
  // screen's branch.
  second.branch.Items = f.branch.Items;
  second.branchIds = f.branchIds;
  const std::int32_t own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
  const auto mine = std::find(f.branchIds.begin(), f.branchIds.end(), own);
  if (own != 0 && mine != f.branchIds.end()) {
    second.branch.setItemIndex(static_cast<int>(mine - f.branchIds.begin()));
    second.branch.Enabled = false;
  } else if (!f.branchIds.empty()) {
    const int before = f.branch.ItemIndex() - 1;
    second.branch.setItemIndex(before >= 0 && before < static_cast<int>(f.branchIds.size()) ? before : 0);
  }
  second.branchId = f.branchId;
  second.order().branch = f.branchId;
  second.order().employee = f.order().employee;
  second.order().employeeName = f.order().employeeName;
  second.order().completed = true;
  keepLines(second.core(), lines);
  second.showLoadedOrder();
  second.employee.setText(f.employee.Text());
  second.seatNo.setText(f.seatNo.Text());
  const OrderRights rights = f.orderRights();
  second.lineDeletePermission = rights.remove;
  second.lineUpdatePermission = rights.update;
  // Until the lines are settled, or the cashier gives up.
  for (;;) {
    const int result = second.ShowModal();
    if (result == face_result::settled) return true;
    if (result == ui::mrCancel) return false;
  }
}

}  // namespace

void switchPrintFlags(TSalesScreen& f, bool bar) {
  // The caption says what the press does: a language file may word the
  // starting caption apart from the switch's own texts.
  ui::TButton& button = bar ? f.noPrintButton2 : f.noPrintButton;
  const std::string offText = bar ? f.getString("NoPrintBar", "貼不印") : f.getString("NoPrintReceipt", "單不印");
  const std::string onText = bar ? f.getString("PrintBar", "貼全印") : f.getString("PrintReceipt", "單全印");
  const bool off = button.Caption == offText;
  markAllLines(f.order(), bar, off ? 'N' : 'Y');
  button.Caption = off ? onText : offText;
  f.showLines();
}

void reprintOrder(TSalesScreen& f) {
  f.takeHeader();
  if (::askYesNo(f.getString("RePrintReceipt", "重印收據碼?"), &f)) f.printActionExecute(nullptr);
  if (!anyLineMarked(f.order())) return;
  if (!::askYesNo(f.getString("RePrintBar", "重印單貼碼?"), &f)) return;
  OrderPrinting* printing = orderPrinting();
  if (printing == nullptr) return;
  try {
    printing->printTickets(f.core(), f.receiptScreen());
  } catch (const std::exception& e) {
    showMessageBox(f.getString("TicketPrintError", "廚房單列印錯誤: ") + e.what(), &f);
  }
}

void callOrderNumber(TSalesScreen& f) {
  const std::string number = callNumberOf(f.tid.Text(), f.id.Text());
  const bool shown = callNumber(f.core(), number);
  showMessageBox(number + (shown ? "顯示中" : "已不顯示"), &f);
}

void restartOrderTime(TSalesScreen& f) {
  f.order().startStamp = dbDateTime::current();
  f.order().timeUp = false;
  f.resetTimeButton.Visible = false;
}

void voidInvoicedSale(TSalesScreen& f) {
  const bool anyLine = std::any_of(f.order().lines.begin(), f.order().lines.end(),
                                   [](const OrderLine& l) { return l.product != 0; });
  if (anyLine) {
    showMessageBox("已有銷售, 不能執行這功能.", &f);
    return;
  }
  std::string typed;
  if (!inputString("請輸入發票編號:", typed, &f, true)) return;
  const std::optional<std::string> number = invoiceNumberOfEntry(typed);
  if (!number) {
    showMessageBox("發票編號錯誤.", &f);
    return;
  }
  TSOListForm list(&f);
  list.connection = f.link;
  list.fromDate.setDateTime(ui::Now() - static_cast<double>(voidLookBackSeconds) / 86400.0);
  list.invoiceNo.setText(*number);
  // Voided sales too: the cashier is told a sale was voided already.
  list.voidState = TSOListForm::VoidState::any;
  list.loadPage();
  if (list.grid.RowCount() != 2 || list.grid.cell(0, 1).empty()) {
    showMessageBox("找不到發票編號" + *number, &f);
    return;
  }
  const std::string sale = list.grid.cell(2, 1);
  if (list.grid.cell(4, 1) == "是") {
    showMessageBox("銷售編號" + sale + ", 發票編號" + *number + "已經作廢, 不能再作廢.", &f);
    return;
  }
  if (!::askYesNo("作廢銷售編號 " + sale + ", 發票編號 " + *number + " 嗎?", &f)) return;
  list.grid.setRow(1);
  list.deleteActionExecute(nullptr);
  if (list.grid.cell(4, 1) != "是") return;
  if (!::askYesNo("銷售單已經成功作廢, 是否重開?", &f)) return;
  const std::int32_t oid = wholeNumberOr(list.grid.cell(0, 1), 0, WholeText::leading);
  f.clearOrder();
  if (!reopenAsNewOrder(f.core(), oid)) return;
  f.showReopenedOrder();
  // Sold again as a new order: no number until it is stored.
  f.id.setText("");
}

bool approveOrderDelete(TSalesScreen& f) {
  if (!::askYesNo(f.getString("DeleteSO", "刪除此單嗎?"), &f)) return false;
  f.approvedLink.reset();
  if ((currentEmployee->deletePermission & deleteSalesRight) != 0) return true;
  // Another employee with the right approves, and deletes as themselves.
  const std::unique_ptr<EmployeePrompt> dialog = employeePrompt(&f, true);
  for (;;) {
    std::string id, password;
    if (!dialog->ask(id, password)) return false;
    const DeleteApproval approval = approveDeletion(f.core(), id, password);
    if (approval.kind == DeleteApproval::approved) {
      f.approvedLink = approval.link;
      return true;
    }
    if (approval.kind != DeleteApproval::askAgain) return false;
  }
}

void holdSeatCheckout(TSalesScreen& f, CheckoutFace& checkout) {
  const std::string keep = f.getString("HoldSeatComplete", "結帳佔位");
  if (f.holdSeatButton.Caption == f.getString("HoldSeatCancel", "取消佔位")) {
    if (!releaseKeptSeat(f.core())) return;
    f.holdSeatButton.Caption = keep;
    f.ModalResult = face_result::settledKeepSeat;
    return;
  }
  // While the checkout runs the caption tells the save to keep the seat.
  f.holdSeatButton.Caption = f.getString("HoldSeat", "佔位");
  f.takeHeader();
  f.saveButton.Enabled = false;
  const HoldSeat held = settleKeepingSeat(f.core(), checkout);
  f.saveButton.Enabled = true;
  f.holdSeatButton.Caption = keep;
  f.showLines();
  f.showFigures();
  f.uid.setText(f.order().uid);
  if (held == HoldSeat::keptSeat) f.ModalResult = face_result::settledKeepSeat;
  else if (held == HoldSeat::settledOnly) f.ModalResult = face_result::settled;
}

void splitOrder(TSalesScreen& f) {
  f.takeHeader();
  const int d = f.core().settings().decimals;
  TSplitForm dialog(&f);
  std::vector<const OrderLine*> lines;
  for (const OrderLine& l : f.order().lines)
    if (l.product != 0) lines.push_back(&l);
  dialog.grid.setRowCount(static_cast<int>(lines.size()) + 1);
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const auto cells = lineCells(*lines[r], d);
    for (int c = 0; c < 16; ++c) dialog.grid.Cells[c][static_cast<int>(r) + 1] = cells[static_cast<std::size_t>(c)];
  }
  if (dialog.grid.RowCount() > 1) dialog.grid.setFixedRows(1);
  const int chosen = dialog.ShowModal();
  if (chosen != ui::mrOk && chosen != ui::mrYes) return;
  std::vector<OrderLine> stay = linesOf(dialog.grid), leave = linesOf(dialog.sgrid);
  if (chosen == ui::mrOk) {
    moveToPickedSeat(f, std::move(stay), std::move(leave));
  } else if (settleOnSecondScreen(f, leave)) {
    // Only now that the other order holds them do they leave this one.
    saveAfterSplitSettle(f.core(), std::move(stay));
  }
  f.id.setText(f.order().id);
  f.showLines();
  f.showFigures();
}

std::int32_t chooseTransferSourceIn(TLForm& owner, WWWconnection* link, const std::vector<StockRow>& rows) {
  TBranchListForm list(&owner);
  list.Caption = "請選擇調出分店";
  list.actionPanel.Visible = false;
  list.connection = link;
  // The list's narrow ID column keeps the branch's object id.
  list.grid.setColCount(3);
  list.grid.Cells[1][0] = "分店";
  list.grid.Cells[2][0] = "庫存";
  list.grid.ColWidths[1] = 200;
  list.grid.ColWidths[2] = 100;
  list.grid.setRowCount(static_cast<int>(rows.size()) + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    list.grid.Cells[0][r] = std::to_string(rows[i].branch);
    list.grid.Cells[1][r] = rows[i].name;
    list.grid.Cells[2][r] = std::to_string(rows[i].quantity);
  }
  if (rows.empty()) return 0;
  list.grid.setFixedRows(1);
  list.grid.setRow(1);
  if (list.ShowModal() != ui::mrOk) return 0;
  const int row = list.grid.Row();
  if (row < 1 || row >= list.grid.RowCount()) return 0;
  // No valid branch chosen: nothing is sent.
  const std::int32_t branch = wholeNumberOr(list.grid.cell(0, row), 0, WholeText::leading);
  return branch > 0 ? branch : 0;
}

void quickTransferIn(TLForm& owner, WWWconnection* link, const ui::TComboBox& branches, std::int32_t fromBranch,
                     std::int32_t toBranch, const std::string& barcode) {
  const auto& open = tillForms().insertQuickTransfer;
  if (!open || fromBranch <= 0) return;
  QuickTransfer transfer;
  transfer.connection = link;
  transfer.branchNames = branches.Items;
  transfer.fromBranch = fromBranch;
  transfer.toBranch = toBranch;
  transfer.barcode = barcode;
  open(&owner, transfer);
}


}  // namespace orders
