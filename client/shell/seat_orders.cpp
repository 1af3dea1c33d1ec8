// Opening the order screen for a seat and sending the order the cashier
// holds there (a held order, "TO", with its lines).
//
// Held orders loaded into an order are removed only once the server has
// taken what replaces them: the new held order, or the saved order. A
// refused or lost request leaves them on the server.
#include <algorithm>

#include "client/catalogue/product_list_form.h"
#include "client/orders/core/held_order_request.h"
#include "client/orders/core/order.h"
#include "client/orders/order_screen.h"
#include "client/records/so_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/main_setup_form.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/held_order.h"
#include "schema/queue_ticket.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "ui/stdctrls.h"

using namespace ui;

namespace {

// The screen's modal results the openers act on. A stored order's screen
// ends with 3 after its delete, 4 after "分座", 5 after "換座", 8 after
// "併單" and 9 after "結帳佔位"; a new order's with 4 to hold it.
constexpr int screenCancelled = 2;
constexpr int screenHeld = 4;
constexpr int screenDeleted = 3, screenSplit = 4, screenChangeSeat = 5, screenMerge = 8, screenKeptSeat = 9;

// The screen the terminal uses: the night-market one for new orders when
// set, else the alternate one when set, else the sales screen.
OrderScreenKind orderScreenKind(bool storedOrder) {
  dbCursor<ReceiptSetting> receipt;
  if (!localDatabase().isOpen() || receipt.selectAll() == 0) return OrderScreenKind::sales;
  if (!storedOrder && receipt.current()->useSOS) return OrderScreenKind::nightMarket;
  if (receipt.current()->useSOL) return OrderScreenKind::alternate;
  return OrderScreenKind::sales;
}

// The picker's action button is the order screen's while one is open.
class PickerForOrderScreen {
 public:
  PickerForOrderScreen() {
    if (productListForm == nullptr) return;
    productListForm->actionPanel.Visible = false;
  }
  ~PickerForOrderScreen() {
    if (productListForm == nullptr) return;
    productListForm->actionButton.Caption = "多項選擇";
    productListForm->actionButton.Visible = false;
  }
};

}  // namespace

void TMainForm::prepareOrderScreen(TMainSetupForm& menu, OrderScreen& screen, bool seatTicket,
                                   const DeskTicket& ticket) {
  if (seatTicket) screen.setSeatTicket(ticket);
  // A shop without a seat plan settles at once: nothing stays open to save.
  if (grid.ColCount() == 1 && grid.RowCount() == 1) screen.saveButton().Visible = false;
  screen.setSinglePrint(false);
  screen.setConnection(menu.connection != nullptr ? menu.connection : &connection);

  TComboBox& branches = screen.branchList();
  branches.Items = branch.Items;
  const std::int32_t own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
  const auto ownAt = std::find(branchOids.begin(), branchOids.end(), own);
  int selected = 0;
  if (own != 0 && ownAt != branchOids.end()) {
    selected = static_cast<int>(ownAt - branchOids.begin());
    branches.Enabled = false;
  } else if (menu.branch.ItemIndex() >= 1 && menu.branch.ItemIndex() < static_cast<int>(branchOids.size())) {
    // The menu's list holds the same branches in the same order.
    selected = menu.branch.ItemIndex();
  }
  if (!branches.Items.empty()) branches.setItemIndex(selected);
  const std::int32_t orderBranch =
      selected < static_cast<int>(branchOids.size()) ? branchOids[static_cast<std::size_t>(selected)] : 0;
  if (productListForm != nullptr) {
    productListForm->priceBranch = orderBranch;
    productListForm->loadPage();
    if (currentSystemOption->barcodeInsert) {
      productListForm->actionButton.Caption = "快速加入";
      productListForm->actionButton.Visible = true;
    }
  }
  screen.setBranch(orderBranch);
  screen.setEmployee(currentEmployeeOid, currentEmployeeName);
}

std::int32_t TMainForm::openSaleForSeat(TMainSetupForm& menu, const std::string& seatName,
                                        const SeatTicket& ticket) {
  std::unique_ptr<OrderScreen> screen = makeOrderScreen(orderScreenKind(false), &menu);
  if (!screen) return 0;
  const bool seatScreen = screen->kind() != OrderScreenKind::nightMarket;
  PickerForOrderScreen picker;
  prepareOrderScreen(menu, *screen, seatScreen, ticket.desk);
  if (!screen->start()) return 0;
  screen->setSeatNo(seatName);
  if (seatScreen && ticket.pendingBooking != 0 && select("Booking", ticket.pendingBooking) == STATUS_DONE) {
    try {
      Booking booking;
      readRecord(booking, connection);
      screen->setRemark(booking.name);
    } catch (const LinkError&) {
      // A reply cut short names no guest.
    }
  }
  return runOrderScreen(menu, *screen);
}

TMainForm::SaleOpening TMainForm::openSale(std::int32_t soOid) {
  SaleOpening opening;
  PickerForOrderScreen picker;
  // The sales list opens it, unseen: one opening of a stored sale for the
  // seat map, the reports and the list itself.
  TSOListForm list(mainMenu.get());
  list.connection = mainMenu->connection != nullptr ? mainMenu->connection : &connection;
  list.branch.Items.assign(1, "所有");
  list.branch.Items.insert(list.branch.Items.end(), branch.Items.begin(), branch.Items.end());
  list.deleteAction.setEnabled((currentEmployee->deletePermission & 1) != 0);
  list.screenReady = [this](OrderScreen& s) { s.form().Color = mainMenu->messagesSeen ? clBtnFace : clSkyBlue; };
  list.screenClosed = [this](OrderScreen& s) { removeMergedHeldOrders(s); };
  const std::int32_t r = list.openSale(soOid);
  opening.keptSeat = list.heldSeatCheckout;
  const int v = list.lastScreenResult;
  if (v == screenDeleted || v == screenSplit || v == screenChangeSeat || v == screenMerge) {
    opening.result = v;
    opening.deletingLink = list.deletingLink;
    return opening;
  }
  opening.result = r;
  opening.completed = list.saleCompleted;
  return opening;
}

void TMainForm::removeMergedHeldOrders(OrderScreen& screen) {
  // Held orders made into this order go once it is stored; a screen
  // closed with nothing stored keeps them.
  std::vector<std::int32_t>& held = screen.heldOrderIds();
  if (currentSystemOption->keepTO || held.empty() || screen.result() == 0) return;
  orders::removeHeldOrders(connection, held);
  held.clear();
  if (Timer1.OnTimer) Timer1.OnTimer(&Timer1);
}

std::int32_t TMainForm::runOrderScreen(TMainSetupForm& menu, OrderScreen& screen) {
  const bool nightMarket = screen.kind() == OrderScreenKind::nightMarket;
  std::int32_t kept = 0;
  for (;;) {
    screen.form().Color = menu.messagesSeen ? clBtnFace : clSkyBlue;
    const int v = screen.form().ShowModal();
    if (v == screenCancelled) break;
    if (v == screenHeld) {
      if (holdOrder(screen)) break;
      continue;  // refused: the order stays on the screen
    }
    if (nightMarket) kept = screen.result();
    removeMergedHeldOrders(screen);
    break;
  }
  return nightMarket ? kept : screen.result();
}

bool TMainForm::holdOrder(OrderScreen& screen) {
  TO record;
  screen.fillTO(record);
  record.employee = dbReference<Employee>(static_cast<oid_t>(screen.employee()));
  const int selected = screen.branchList().ItemIndex();
  record.branch = dbReference<Branch>(static_cast<oid_t>(
      selected >= 0 && selected < static_cast<int>(branchOids.size()) ? branchOids[static_cast<std::size_t>(selected)]
                                                                     : 0));
  record.transDate = dbDateTime::fromTime(0);  // the server stamps it
  const orders::HeldOrderAnswer answer =
      orders::storeHeldOrder(connection, record, [&screen](WWWconnection& con) { screen.putHeldLines(con); },
                             screen.customerRemark(), screen.heldOrderIds());
  if (!answer.stored) {
    showMessageBox(answer.refusal, &screen.form());
    return false;
  }
  screen.setPreOrder("上次暫存單編號: " + answer.number);
  screen.setOrderNumber(answer.number);
  screen.printButton().Visible = true;
  screen.print(1);
  screen.print(2);
  return true;
}
