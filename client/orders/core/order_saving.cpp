// Saving the order: INSERT of a new order, UPDATE of a stored one, the seat
// ticket kept in step, and the stock-transfer offer when the server reports
// a product short of stock.
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "server/protocol/link/message.h"
#include "server/protocol/records/catalogue_orders.h"
#include "server/protocol/records/sales_orders.h"
#include "server/protocol/records/wire_lists.h"

namespace orders {
namespace {

constexpr std::int32_t transferRight = 2;  // insert permission bit 1: branch transfers

// The text a refusal carries; the link layer's own when it has none.
std::string refusalText(WWWconnection& con) {
  return bytesLeft(con) > 0 ? std::string(getString(con)) : std::string(serverDisconnectedText);
}

}  // namespace

bool OrderCore::saveOrder(bool checkout) {
  try {
    return order.orderOid == 0 ? insertOrder(checkout) : updateOrder();
  } catch (const LinkError&) {
    // A reply cut short: the link is out of step and was shut.
    prompts_.showMessage(serverDisconnectedText);
    return false;
  }
}

bool OrderCore::insertOrder(bool checkout) {
  order.startStamp = dbDateTime::current();
  SO so;
  fillSO(so);
  so.employee = dbReference<Employee>(static_cast<oid_t>(order.employee));
  so.branch = dbReference<Branch>(static_cast<oid_t>(order.branch));
  so.transDate = dbDateTime::fromTime(0);  // the server stamps the order
  WWWconnection& con = session_.link();
  putOrderRequest(con, so);
  exchange(con, INSERT);
  const std::int32_t reply = getValue<std::int32_t>(con);
  if (reply >= -1) {
    order.savedStamp = dbDateTime::fromTime(getValue<std::int32_t>(con));
    order.id = getString(con);
    const std::int32_t number = orderNumberOf(order.id);
    if (number > 0) session_.noteOrderNumber(number);
    order.orderOid = reply;
    order.seatTicket.so = dbReference<SO>(static_cast<oid_t>(reply));
    readBackPoints();
    return seatTicketStep(checkout);
  }
  const std::string message = refusalText(con);
  if (reply == STATUS_REFUSED && bytesLeft(con) > 0) {
    // A line refused for its stock: [barcode][product].
    const std::string barcode = getString(con);
    const std::int32_t product = bytesLeft(con) >= 4 ? getValue<std::int32_t>(con) : 0;
    if (!barcode.empty() && (session_.insertPermission() & transferRight) != 0) {
      offerStockTransfer(message, barcode, product);
      return false;
    }
  }
  prompts_.showMessage(message);
  return false;
}

bool OrderCore::updateOrder() {
  // The stored record carries the fields the order does not hold.
  fillSO(orderRecord_);
  orderRecord_.branch = dbReference<Branch>(static_cast<oid_t>(order.branch));
  WWWconnection& con = session_.link();
  putOrderRequest(con, orderRecord_);
  exchange(con, UPDATE);
  const std::int32_t reply = getValue<std::int32_t>(con);
  if (reply >= -1) {
    order.savedStamp = dbDateTime::fromTime(getValue<std::int32_t>(con));
    order.transDate = order.savedStamp;
    order.orderVersion = static_cast<std::int8_t>(static_cast<std::uint8_t>(order.orderVersion) + 1);
    orderRecord_.version = order.orderVersion;
    readBackPoints();
    return true;
  }
  // The server refuses a stale or vanished order with its text; any
  // other refusal that carries one is shown the same way.
  if (reply == STATUS_REFUSED || bytesLeft(con) > 0) prompts_.showMessage(refusalText(con));
  return false;
}

// The server works out the points a sale earns and stores them in place of
// what the till sent: the order shows the stored figure.
void OrderCore::readBackPoints() {
  if (order.customer == 0) return;
  WWWconnection& con = session_.link();
  putString(con, "SO");
  putValue<std::int32_t>(con, order.orderOid);
  if (!exchange(con, SELECT)) return;
  if (getValue<std::int32_t>(con) == STATUS_REFUSED) return;
  SO stored;
  readRecord(stored, con);
  order.mark = fromWire(stored.mark);
}

bool OrderCore::seatTicketStep(bool checkout) {
  WWWconnection& con = session_.link();
  const bool seatOrder = order.seatTicket.seat != 0;
  if (checkout) {
    if (!seatOrder || order.holdSeatShown) return true;
    // The seat's ticket is not tied to the order just stored, and the server
    // closes the tickets of a named order: sent with an order it would find
    // none and refuse a checkout that is already stored. Without one it
    // closes the ticket at that seat.
    DeskTicket seat = order.seatTicket;
    seat.so = dbReference<SO>();
    putString(con, "DeskTicket");
    putValue<std::int32_t>(con, order.orderOid);
    writeRecord(seat, con);
    exchange(con, REMOVE);
    if (getValue<std::int32_t>(con) != STATUS_DONE) {
      prompts_.showMessage(tr("FailRemoveSeat", "無法埋單"));
      return false;
    }
    return true;
  }
  putString(con, "DeskTicket");
  if (seatOrder) putValue<std::int32_t>(con, order.orderOid);
  writeRecord(order.seatTicket, con);
  exchange(con, seatOrder ? UPDATE : INSERT);
  const std::int32_t reply = getValue<std::int32_t>(con);
  if (seatOrder ? reply != STATUS_DONE : reply == STATUS_REFUSED) {
    prompts_.showMessage(tr("FailInsert", "無法加入"));
    return false;
  }
  return true;
}

void OrderCore::offerStockTransfer(const std::string& message, const std::string& barcode, std::int32_t product) {
  if (!prompts_.askYesNo(message + ", 現在由另一分店調入?")) return;
  std::int32_t source = session_.warehouseBranch();
  if (source == 0) {
    WWWconnection& con = session_.link();
    putString(con, "Product");
    putValue<std::int32_t>(con, product);
    std::vector<StockRow> rows;
    if (exchange(con, SELECT) && getValue<std::int32_t>(con) == STATUS_DONE) {
      Product record;
      readRecord(record, con);
      while (*getString(con) != '\0') {
      }
      const std::int32_t n = getNamedRecordCount<BranchInfo>(con);
      for (std::int32_t i = 0; i < n; i++) {
        StockRow row;
        row.name = getString(con);
        BranchInfo info;
        readRecord(info, con);
        row.branch = static_cast<std::int32_t>(info.branch.getOid());
        row.quantity = info.quantity;
        if (row.quantity > 0) rows.push_back(std::move(row));
      }
    }
    if (rows.empty()) {
      prompts_.showMessage("沒有分店有庫存可調貨.");
      return;
    }
    source = prompts_.chooseTransferSource(rows);
    if (source == 0) return;
  }
  prompts_.insertQuickTransfer(source, order.branch, barcode);
}

}  // namespace orders
