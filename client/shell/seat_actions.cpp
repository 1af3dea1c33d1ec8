// A tap on a seat of the seat map: a free seat gets a new order, a seat with
// open orders shows its order (or a choice among them), and what the
// cashier did in the order screen becomes a request to the server (a
// further order at the table, a move, a merge, a join, a deletion, the
// seat freed after settling), followed by a refresh of the map. A refused
// request shows its text and leaves the map as it was.
#include <string>
#include <vector>

#include "client/dialogs/number_pads.h"
#include "client/dialogs/receipt_fr_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/records/seat_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/main_setup_form.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "common/dialogs.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_lists.h"

using namespace ui;

namespace {

// What the order screen's stored-order opening ended with.
constexpr int screenDeleted = 3, screenSplit = 4, screenChangeSeat = 5, screenMerge = 8;
// The seat list's answers.
constexpr int listChosen = 1;
// The action code of a ticket closed because its order was deleted.
constexpr std::int32_t deletedTicket = 3;
// UPDATE "DeskTicketSeat" for a ticket that exists (the sales list sends an
// order instead).
constexpr std::int32_t movedTicket = 5;

std::int32_t orderOf(const DeskTicket& t) { return static_cast<std::int32_t>(t.so.getOid()); }

// The seat's name, with the letter of a further order at the table ("A"
// for seat 1).
std::string seatLabel(const std::string& name, std::int8_t seat) {
  return seat > 0 ? name + static_cast<char>(64 + seat) : name;
}

// The request's status (STATUS_REFUSED when the link failed).
std::int32_t replyStatus(WWWconnection& con, std::int32_t command) {
  if (!orders::exchange(con, command)) return STATUS_REFUSED;
  try {
    return getValue<std::int32_t>(con);
  } catch (const LinkError&) {
    return STATUS_REFUSED;
  }
}

}  // namespace

bool TMainForm::findSeat(const std::string& name, int& col, int& row) const {
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) {
      if (grid.cell(c, r) == name) {
        col = c;
        row = r;
        return true;
      }
    }
  }
  return false;
}

void TMainForm::gridClick(TObject* sender) {
  if (branchOids.empty()) {
    showMessageBox(getString("NoBranch", "未設定分店, 不能開單, 請按[設定-> 進階設定-> 分店管理 -> 加入] 加入"), this);
    return;
  }
  // The background picture stands in for a plan of one cell.
  int col = sender == &Image1 ? 0 : grid.Col();
  int row = sender == &Image1 ? 0 : grid.Row();
  if (col < 0 || row < 0 || col >= grid.ColCount() || row >= grid.RowCount()) return;
  // A plan of one row or one column opens its empty cells too.
  if (grid.cell(col, row).empty() && grid.RowCount() > 1 && grid.ColCount() > 1) return;
  if (currentSystemOption->inputSeatNo) {
    TNumPadPForm pad(this);
    pad.dPanel.Visible = false;
    if (pad.ShowModal() != mrOk) return;
    const std::string typed = pad.num.Text();
    if (!findSeat(typed, col, row)) {
      showMessageBox(getString("NoSeat", "找不到座號") + typed, this);
      return;
    }
  }
  openSeat(col, row);
  soID.SetFocus();
  localDatabase().commit();
}

void TMainForm::switchDisplay(const char* templateName) {
  if (customerDisplay != nullptr) customerDisplay->setTemplate(templateName);
}

bool TMainForm::pickSeat(SeatPick& pick) {
  const auto& picker = tillForms().pickSeat;
  return picker && picker(this, pick);
}

void TMainForm::openSeat(int col, int row) {
  // A shop without a seat plan (one cell) opens the next order as soon as
  // one is done; a loop, not a nested call, so a day of orders does not
  // pile up on the stack.
  for (bool again = true; again;) {
    again = false;
    switchDisplay("monitor.fr3");
    if (branchOids.empty()) {
      showMessageBox(getString("AddBranch", "請加入分店, 然後重新登入."), this);
    } else {
      const std::string name = grid.cell(col, row);
      std::vector<ListedTicket> tickets;
      putString(connection, "Desk");
      putValue<std::int32_t>(connection, row);
      putValue<std::int32_t>(connection, col);
      putValue<std::int32_t>(connection, requestBranch());
      putValue<std::int16_t>(connection, selectedFloor());
      bool listed = orders::exchange(connection, LISTRECORD);
      if (listed) {
        try {
          const std::int32_t n = getRecordCount<DeskTicket>(connection);
          for (std::int32_t i = 0; i < n; ++i) {
            ListedTicket& t = tickets.emplace_back();
            readRecord(t.ticket, connection);
            t.ticket.idStr = "";  // points into the reply
            t.number = ::getString(connection);
          }
        } catch (const LinkError&) {
          listed = false;
        }
      }
      // Without the seat's orders nothing opens: a new order on a seat that
      // has one would become a second order there.
      if (!listed) {
        // nothing
      } else if (tickets.empty()) {
        SeatTicket fresh;
        fresh.desk.col = static_cast<std::int16_t>(col);
        fresh.desk.row = static_cast<std::int16_t>(row);
        fresh.desk.floor = selectedFloor();
        fresh.pendingBooking = pendingBooking;
        const std::int32_t r = openSaleForSeat(*mainMenu, name, fresh);
        if (r >= 1) {
          refreshSeats();
          removeBookingAfterSave();
        } else if (r == -1) {
          joinSeat(col, row, name);
        } else if (r < 0 && grid.ColCount() == 1 && grid.RowCount() == 1) {
          again = true;
        }
      } else {
        openTicketsAt(col, row, name, tickets);
      }
    }
    if (customerDisplay != nullptr) {
      customerDisplay->setTemplate("monitor1.fr3");
      customerDisplay->startDisplayTimer(0);
    }
  }
}

void TMainForm::removeBookingAfterSave() {
  if (pendingBooking == 0) return;
  putString(connection, "Booking");
  putValue<std::int32_t>(connection, pendingBooking);
  if (replyStatus(connection, REMOVE) != STATUS_DONE) return;
  pendingBooking = 0;
  // The queue list opens again for the next guest.
  bookButtonClick(nullptr);
}

void TMainForm::joinSeat(int col, int row, const std::string& seatName) {
  SeatPick pick;
  pick.connection = &connection;
  pick.seatName = seatName;
  pick.branch = requestBranch();
  pick.floor = selectedFloor();
  pick.order = 1;
  pick.caption = "併座";
  if (!pickSeat(pick)) return;
  if (!askYesNo(getString("SeatFromJoin", "把座位 [") + seatName + getString("SeatToJoin", "] 併座到座位 [") +
                    pick.pickedName + "] ?",
                this)) {
    return;
  }
  DeskTicket joined;
  joined.col = static_cast<std::int16_t>(col);
  joined.row = static_cast<std::int16_t>(row);
  joined.branch = dbReference<Branch>(static_cast<oid_t>(requestBranch()));
  joined.floor = selectedFloor();
  putString(connection, "DeskTicketLink");
  putValue<std::int32_t>(connection, pick.order);
  writeRecord(joined, connection);
  if (replyStatus(connection, UPDATE) == STATUS_DONE) {
    refreshSeats();
  } else {
    showMessageBox(getString("FailJoini", "無法併座"), this);
  }
}

void TMainForm::openTicketsAt(int col, int row, const std::string& seatName, const std::vector<ListedTicket>& tickets) {
  DeskTicket chosen;
  std::int32_t order = 0;
  std::int32_t c = 0;
  SaleOpening opened;
  if (tickets.size() == 1) {
    chosen = tickets.front().ticket;
    order = orderOf(chosen);
    opened = openSale(order);
    c = opened.result;
  } else {
    TSeatListForm list(this);
    for (const ListedTicket& t : tickets) {
      list.addRow(std::to_string(orderOf(t.ticket)), seatLabel(seatName, t.ticket.seat), t.number);
    }
    list.grid.setFixedRows(1);
    int at = -1;
    // The order whose number is in the order-number box opens at once.
    const std::string typed = soID.Text();
    for (std::size_t i = 0; !typed.empty() && i < tickets.size(); ++i) {
      if (tickets[i].number == typed) {
        at = static_cast<int>(i) + 1;
        list.grid.setRow(at);
        c = listChosen;
        break;
      }
    }
    if (at < 0) {
      c = list.ShowModal();
      at = list.grid.Row();
    }
    if (c == listChosen) {
      if (at < 1 || at > static_cast<int>(tickets.size())) return;
      chosen = tickets[static_cast<std::size_t>(at - 1)].ticket;
      order = orderOf(chosen);
      opened = openSale(order);
      c = opened.result;
    }
  }

  if (c == screenSplit) {
    // A further order at this table.
    DeskTicket further;
    further.col = static_cast<std::int16_t>(col);
    further.row = static_cast<std::int16_t>(row);
    further.floor = selectedFloor();
    further.branch = dbReference<Branch>(static_cast<oid_t>(requestBranch()));
    putString(connection, "DeskTicket");
    writeRecord(further, connection);
    const std::int32_t seat = replyStatus(connection, INSERT);
    if (seat < 0) return;
    further.seat = static_cast<std::int8_t>(seat);
    SeatTicket t;
    t.desk = further;
    t.pendingBooking = pendingBooking;
    const std::int32_t r = openSaleForSeat(*mainMenu, seatLabel(seatName, further.seat), t);
    refreshSeats();
    if (r > 0) removeBookingAfterSave();
    return;
  }
  if (c == screenChangeSeat) {
    SeatPick pick;
    pick.connection = &connection;
    pick.seatName = seatName;
    pick.branch = requestBranch();
    pick.floor = selectedFloor();
    pick.ownFloor = true;
    pick.caption = "換座";
    if (!pickSeat(pick)) return;
    putString(connection, "DeskTicketSeat");
    putValue<std::int32_t>(connection, movedTicket);
    writeRecord(chosen, connection);
    putValue<std::int16_t>(connection, static_cast<std::int16_t>(pick.col));
    putValue<std::int16_t>(connection, static_cast<std::int16_t>(pick.row));
    putValue<std::int16_t>(connection, pick.pickedFloor);
    putString(connection, pick.pickedName.c_str());
    if (replyStatus(connection, UPDATE) == STATUS_DONE) {
      refreshSeats();
    } else {
      showMessageBox(getString("FailChange", "無法換座"), this);
    }
    return;
  }
  if (c == screenMerge) {
    SeatPick pick;
    pick.connection = &connection;
    pick.seatName = seatName;
    pick.branch = requestBranch();
    pick.floor = selectedFloor();
    pick.order = order;
    pick.caption = "合併";
    if (!pickSeat(pick)) return;
    if (!askYesNo(getString("FromOldSeatNo", "把座位 [") + seatName + getString("ToNewSeatNo", "] 合併到座位 [") +
                      pick.pickedName + "]?",
                  this)) {
      return;
    }
    putString(connection, "DeskTicketMerage");
    putValue<std::int32_t>(connection, pick.order);
    putValue<std::int32_t>(connection, order);
    if (replyStatus(connection, UPDATE) == STATUS_DONE) {
      refreshSeats();
    } else {
      showMessageBox(getString("FailJoin", "無法併單"), this);
    }
    return;
  }
  if (c == screenDeleted) {
    // The screen asked its own question before it ended. A supervisor who
    // approved it deletes on their own connection: the server checks and
    // records them.
    WWWconnection& acting = opened.deletingLink ? *opened.deletingLink : connection;
    putString(acting, "DeskTicket");
    putValue<std::int32_t>(acting, deletedTicket);
    writeRecord(chosen, acting);
    if (replyStatus(acting, REMOVE) != STATUS_DONE) showMessageBox(getString("FailComplete", "無法埋單"), this);
    putString(acting, "SO");
    putValue<std::int32_t>(acting, order);
    putValue<std::int32_t>(acting, currentEmployeeOid);
    if (replyStatus(acting, REMOVE) != STATUS_DONE) showMessageBox(getString("FailDelete", "無法刪除銷售單"), this);
  } else if (c < 0 || opened.completed) {
    // A settled order frees its seat, unless it was settled to keep it.
    if (c > 0 && opened.completed && !opened.keptSeat &&
        !askYesNo(getString("DeleteSeat", "這張單己結帳, 是否刪除座位?"), this)) {
      return;
    }
    if (!opened.keptSeat) {
      putString(connection, "DeskTicket");
      putValue<std::int32_t>(connection, c);
      writeRecord(chosen, connection);
      if (replyStatus(connection, REMOVE) != STATUS_DONE) showMessageBox(getString("FailComplete", "無法埋單"), this);
    }
  }
  refreshSeats();
}
