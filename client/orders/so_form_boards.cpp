// The order screen's touch boards (categories, products, set meals and
// their entry screen, held orders), its photo tab and line-grid paging,
// the held-order button and the pending-order taker. What they do to the order is the core's
// (orders/core/boards.h, item entry); the screen binds the boards to it.
#include <algorithm>
#include <functional>

#include "client/catalogue/image_scan_form.h"
#include "client/catalogue/package_list_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/dialogs/number_pads.h"
#include "client/dialogs/quick_select_form.h"
#include "client/dialogs/touch_tiles.h"
#include "client/orders/core/held_order_request.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/face_entry.h"
#include "client/orders/face_panels.h"
#include "client/orders/face_touch.h"
#include "client/orders/face_startup.h"
#include "client/orders/so_form.h"
#include "client/orders/sot_form.h"
#include "client/forms/list_form.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/floor_plan.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"

using namespace ui;

// The set-meal panel's screen with SystemOption.packagePop.
bool TSOForm::takeSetMealScreen() { return orders::takeSetMealScreen(*this); }

// ---- held orders -------------------------------------------------------------------------------

bool TSOForm::saveTakenOrder() {
  ModalResult = mrNone;
  saveActionExecute(this);
  // Only a stored order counts: a refused one leaves its held order
  // pending on the server, and the taking stops.
  return ModalResult == so_result::saved;
}

bool TSOForm::takeSeatAndSave(const orders::SeatSpot& spot) {
  order().seatTicket.row = static_cast<std::int16_t>(spot.row);
  order().seatTicket.col = static_cast<std::int16_t>(spot.col);
  if (seatGrid != nullptr && seatGrid->hasFloors()) order().seatTicket.floor = static_cast<std::int16_t>(seatGrid->floor());
  seatNo.setText(spot.name);
  order().seatNo = spot.name;
  return saveTakenOrder();
}

bool TSOForm::takePendingOrder() {
  if (link == nullptr) return false;
  const int index = branch.ItemIndex();
  if (index >= 0 && index < static_cast<int>(branchIds.size())) branchId = branchIds[static_cast<std::size_t>(index)];
  const std::vector<std::string> entries = orders::heldOrderEntries(*link, branchId, 0);
  if (entries.empty()) return false;
  const std::string& entry = entries.front();
  barcode.setText(entry.substr(0, entry.find("@@")));
  char enter = '\r';
  barcodeKeyPress(this, enter);
  // Nothing loaded (the held order went meanwhile): nothing to save.
  if (order().heldOrderIds.empty()) return false;
  if (seatGrid == nullptr) return false;
  orders::SeatGrid& seats = *seatGrid;
  if (seatNo.Text().empty()) {
    if (auto spot = orders::freeSeatFor(entry, seats)) return takeSeatAndSave(*spot);
  } else {
    if (seats.hasFloors()) seats.showFloor(seats.floor());
    for (;;) {
      for (int r = 0; r < seats.rowCount(); ++r) {
        for (int c = 0; c < seats.colCount(); ++c) {
          if (seats.seatName(c, r) != seatNo.Text()) continue;
          orders::Order& o = order();
          o.seatTicket.row = static_cast<std::int16_t>(r);
          o.seatTicket.col = static_cast<std::int16_t>(c);
          if (seats.hasFloors()) o.seatTicket.floor = static_cast<std::int16_t>(seats.floor());
          if (const auto ticket = seats.ticketAt(c, r, seats.floor())) {
            takeHeader();
            const auto joined = core().joinSeatOrder(*ticket);
            if (joined == orders::OrderCore::Join::lost) return false;
            if (joined == orders::OrderCore::Join::joined) {
              showHeaderBoxes();
              id.setText(order().id);
              for (std::size_t i = 0; i < branchIds.size(); ++i)
                if (branchIds[i] == order().branch) branch.setItemIndex(static_cast<int>(i));
              showLines();
              showFigures();
            }
          }
          return saveTakenOrder();
        }
      }
      if (!seats.hasFloors() || seats.floor() + 1 >= seats.floorCount()) break;
      seats.showFloor(seats.floor() + 1);
    }
  }
  if (auto spot = orders::anyFreeSeat(seats)) return takeSeatAndSave(*spot);
  return false;
}
