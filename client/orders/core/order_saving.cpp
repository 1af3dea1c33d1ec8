// Saving the order: INSERT of a new order, UPDATE of a stored one, the seat
// ticket kept in step, and the stock-transfer offer when the server reports
// a product short of stock.
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_lists.h"

namespace orders {
namespace {

constexpr std::int32_t transferRight = 2;  // insert permission bit 1: branch transfers

// The request built in the send buffer, taken out of it.
std::string takeRequest(WWWconnection& con) {
  std::string bytes(con.sendBuffer.get(), con.sendLength);
  con.sendLength = 0;
  return bytes;
}

}  // namespace

bool OrderCore::saveOrder(bool checkout) { return storeOrder(checkout) == SaveOutcome::stored; }

SaveOutcome OrderCore::storeOrder(bool checkout) {
  try {
    if (order.pendingKey != 0) return settleInDoubt(checkout);
    // Stored once: an order this screen stored is never sent again. One it
    // opened stored is updated as on any screen, so its settlement is not
    // lost.
    if (settings_.face.storedOnce && insertedHere_ && order.orderOid != 0) return SaveOutcome::stored;
    return order.orderOid == 0 ? insertOrder(checkout) : updateOrder();
  } catch (const LinkError&) {
    // A reply cut short before anything was sent (the pending steps keep
    // their own in-doubt state): the link is out of step and was shut.
    prompts_.showMessage(serverDisconnectedText);
    return SaveOutcome::refused;
  }
}

std::optional<std::int32_t> OrderCore::nextOrderNumber() {
  WWWconnection& con = session_.link();
  putString(con, "SO_NextID");
  putValue<std::int32_t>(con, order.branch);
  if (!exchange(con, SELECT)) return std::nullopt;
  const std::int32_t n = getValue<std::int32_t>(con);
  return n > 0 ? n : 0;
}

SaveOutcome OrderCore::insertOrder(bool checkout) {
  // The order's identity is fixed before anything leaves the till: its
  // branch, employee and start time. Its number is the one the screen shows
  // (the branch's next one, offered for change when the shop lets the
  // cashier number orders); without one the server numbers the order, and
  // the till notes the branch's next number as the lowest the order can
  // get. A resend after a lost answer finds the order by its identity, not
  // by a number the server may have given.
  const std::int32_t shown = orderNumberOf(order.id);
  std::int32_t number = shown;
  if (shown == 0) {
    const std::optional<std::int32_t> next = nextOrderNumber();
    if (!next) {
      prompts_.showMessage(serverDisconnectedText);
      return SaveOutcome::refused;
    }
    number = *next;
  }
  order.startStamp = dbDateTime::current();
  SO so;
  fillSO(so);
  so.id = shown;
  so.employee = dbReference<Employee>(static_cast<oid_t>(order.employee));
  so.branch = dbReference<Branch>(static_cast<oid_t>(order.branch));
  so.transDate = dbDateTime::fromTime(0);  // the server stamps the order
  WWWconnection& con = session_.link();
  putOrderRequest(con, so);
  PendingSale sale;
  sale.number = number;
  sale.ownNumber = shown != 0;
  sale.branch = order.branch;
  sale.employee = order.employee;
  sale.startStamp = order.startStamp.getStamp();
  sale.checkout = checkout;
  sale.request = takeRequest(con);
  // Kept as sent: it goes out at once (one commit before the send).
  sale.sent = true;
  sale.key = session_.pendingSales().keep(sale);
  return sendPending(sale, checkout, 0);
}

SaveOutcome OrderCore::updateOrder() {
  // The stored record carries the fields the order does not hold.
  fillSO(orderRecord_);
  orderRecord_.branch = dbReference<Branch>(static_cast<oid_t>(order.branch));
  WWWconnection& con = session_.link();
  putOrderRequest(con, orderRecord_);
  PendingSale sale;
  sale.update = true;
  sale.orderOid = order.orderOid;
  sale.version = order.orderVersion;
  sale.branch = order.branch;
  sale.employee = order.employee;
  sale.checkout = order.completed;
  sale.request = takeRequest(con);
  sale.sent = true;
  sale.key = session_.pendingSales().keep(sale);
  return sendPending(sale, false, 0);
}

std::optional<OrderCore::SaleReply> OrderCore::transmitPending(PendingSale& sale) {
  PendingSales& pending = session_.pendingSales();
  WWWconnection& con = session_.link();
  if (!sale.sent) {
    sale.sent = true;
    pending.change(sale);
  }
  putBytes(con, sale.request.data(), sale.request.size());
  if (!exchange(con, sale.update ? UPDATE : INSERT)) return std::nullopt;
  SaleReply r;
  try {
    r.status = getValue<std::int32_t>(con);
    if (r.status >= -1) {
      r.stamp = getValue<std::int32_t>(con);
      if (!sale.update) r.number = getString(con);
      return r;
    }
    if (bytesLeft(con) > 0) r.message = getString(con);
    if (r.status == STATUS_REFUSED && bytesLeft(con) > 0) {
      r.barcode = getString(con);
      r.product = bytesLeft(con) >= 4 ? getValue<std::int32_t>(con) : 0;
    }
  } catch (const LinkError&) {
    // An answer that did not come whole: the server may hold the order.
    return std::nullopt;
  }
  return r;
}

SaveOutcome OrderCore::sendPending(PendingSale& sale, bool checkout, int tries) {
  PendingSales& pending = session_.pendingSales();
  const std::optional<SaleReply> answer = transmitPending(sale);
  if (!answer) return keepInDoubt(sale);
  const std::int32_t reply = answer->status;
  const std::string& message = answer->message;
  if (reply >= -1) {
    pending.drop(sale.key);
    order.pendingKey = 0;
    return sale.update ? acceptUpdate(answer->stamp) : acceptInsert(reply, answer->stamp, answer->number, checkout);
  }
  pending.drop(sale.key);
  order.pendingKey = 0;
  if (sale.update) {
    // The server refuses a stale or vanished order with its text; any
    // other refusal that carries one is shown the same way.
    if (!message.empty()) prompts_.showMessage(message);
    return SaveOutcome::refused;
  }
  // A number the order carried that another order of any branch holds
  // (the server refuses it while the shop forbids a number twice): the
  // server numbers it instead, once, and the cashier is told the number it
  // got. Any other refusal of the rule comes back the same way and is shown.
  if (reply == STATUS_NOT_FOUND && sale.ownNumber && tries == 0 && renumber(sale)) {
    sale.key = pending.keep(sale);
    return sendPending(sale, checkout, tries + 1);
  }
  if (reply == STATUS_REFUSED && !answer->barcode.empty() && (session_.insertPermission() & transferRight) != 0) {
    offerStockTransfer(message, answer->barcode, answer->product);
    return SaveOutcome::refused;
  }
  prompts_.showMessage(message.empty() ? std::string(serverDisconnectedText) : message);
  return SaveOutcome::refused;
}

SaveOutcome OrderCore::keepInDoubt(const PendingSale& sale) {
  order.pendingKey = sale.key;
  prompts_.showMessage(tr("SaleInDoubt", "與伺服器的連線中斷, 未能確認銷售單是否已儲存. 單據未列印, 請再按一次確認."));
  return SaveOutcome::inDoubt;
}

SaveOutcome OrderCore::acceptInsert(std::int32_t oid, std::int32_t stamp, const std::string& number, bool checkout) {
  order.savedStamp = dbDateTime::fromTime(stamp);
  // A number shown on the screen that the order did not get (another order
  // held it): the cashier is told the one that will be printed.
  const std::int32_t shown = orderNumberOf(order.id);
  if (shown != 0 && orderNumberOf(number) != shown)
    prompts_.showMessage(tr("SOIdRenumbered", "銷售編號已被使用, 新的銷售編號: ") + number);
  order.id = number;
  const bool plain = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
  const std::int32_t n = settings_.face.prefixedNumberCounts || plain ? orderNumberOf(number) : 0;
  if (n > 0) session_.noteOrderNumber(n);
  order.orderOid = oid;
  order.orderVersion = 0;
  insertedHere_ = true;
  order.seatTicket.so = dbReference<SO>(static_cast<oid_t>(oid));
  readBackPoints();
  if (settings_.face.storedOnce) return SaveOutcome::stored;  // no seat ticket goes with it
  return seatTicketStep(checkout) ? SaveOutcome::stored : SaveOutcome::refused;
}

SaveOutcome OrderCore::acceptUpdate(std::int32_t stamp) {
  order.savedStamp = dbDateTime::fromTime(stamp);
  order.transDate = order.savedStamp;
  order.orderVersion = static_cast<std::int8_t>(static_cast<std::uint8_t>(order.orderVersion) + 1);
  orderRecord_.version = order.orderVersion;
  readBackPoints();
  return SaveOutcome::stored;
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
        if (row.quantity > (settings_.face.transferFromTwo ? 1 : 0)) rows.push_back(std::move(row));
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
