#include "server/protocol/order_upload.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/ostix.h"
#include "engine/socket.h"
#include "schema/customer.h"
#include "schema/floor_plan.h"
#include "schema/layout.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/server/service_tables.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_record.h"
#include "server/protocol/session.h"

namespace {

// What identifies an order between the moment it is sent and its deletion.
struct PendingOrder {
  oid_t oid = 0;
  std::int32_t id = 0;
  std::int32_t branch = 0;
  std::int8_t version = 0;
  std::size_t lines = 0;
  // What finds it at the main server under a number given there.
  std::int32_t start = 0;
  std::int32_t sold = 0;  // transDate
  std::int32_t employee = 0;
  float receive1 = 0, receive2 = 0, receive3 = 0;
  std::int8_t personCount = 0;
  std::string seatNo, remark;
};

bool isSameOrder(const SO& so, const PendingOrder& pending) {
  return so.id == pending.id && static_cast<std::int32_t>(so.branch.getOid()) == pending.branch &&
         so.version == pending.version && so.items.length() == pending.lines;
}

// Builds the INSERT or UPDATE request of the order in the link's outgoing
// message. False when the order is gone or no longer one to push.
// `unnumbered`: the order travels without its number, for the main server
// to number it.
bool encodeOrder(WWWconnection& link, PendingOrder& pending, std::int32_t mainOid, std::int8_t mainVersion,
                 bool unnumbered = false) {
  ostixCursor<SO> orders;
  SO* so = orders.at(dbReference<SO>(pending.oid));
  if (so == nullptr || so->cancel || !so->completed) return false;
  pending.id = so->id;
  pending.branch = static_cast<std::int32_t>(so->branch.getOid());
  pending.version = so->version;
  pending.lines = so->items.length();
  pending.start = so->startDate.getStamp();
  pending.sold = so->transDate.getStamp();
  pending.employee = static_cast<std::int32_t>(so->employee.getOid());
  pending.receive1 = so->receive1;
  pending.receive2 = so->receive2;
  pending.receive3 = so->receive3;
  pending.personCount = so->personCount;
  pending.seatNo = so->seatNo;
  pending.remark = so->remark;
  if (unnumbered) so->id = 0;  // only on the wire

  link.reset();
  putString(link, "SO");
  if (mainOid != STATUS_REFUSED) {
    putValue(link, mainOid);
    // Only on the wire: the main server's version check must pass.
    so->version = mainVersion;
  }
  writeWireRecord(link, so, wireOrderOf(static_cast<const SO*>(nullptr)));

  ostixCursor<SItem> lines;
  std::vector<oid_t> live;
  const auto& items = std::as_const(so->items);
  for (std::size_t i = 0; i < items.length(); ++i) {
    const oid_t line = items[i].getOid();
    if (lines.at(dbReference<SItem>(line)) != nullptr) live.push_back(line);
  }
  putValue(link, static_cast<std::int32_t>(live.size()));
  for (oid_t oid : live) {
    const SItem* line = lines.at(dbReference<SItem>(oid));
    writeWireRecord(link, line, wireOrderOf(static_cast<const SItem*>(nullptr)));
    // A null option would end the list early at the other end.
    for (std::size_t k = 0; k < line->options.length(); ++k) {
      const auto option = static_cast<std::int32_t>(std::as_const(line->options)[k].getOid());
      if (option != 0) putValue(link, option);
    }
    putValue<std::int32_t>(link, 0);
  }
  if (!so->customer.isNull()) {
    ostixCursor<Customer> customers;
    const Customer* customer = customers.at(so->customer);
    putString(link, customer != nullptr ? customer->remark : "");
  }
  return true;
}

// Removes the order the update cursor stands on, with its lines.
void removeOrderWithLines(ostixCursor<SO>& orders, const SO& so) {
  ostixCursor<SItem> lines(dbCursorForUpdate);
  for (std::size_t i = 0; i < so.items.length(); ++i) {
    if (lines.at(dbReference<SItem>(so.items[i].getOid())) != nullptr) lines.removeCurrent();
  }
  orders.removeCurrent();
}

// Deletes the order and its lines when it is still the one that was sent.
bool deleteSentOrder(const PendingOrder& pending) {
  ostixCursor<SO> orders(dbCursorForUpdate);
  const SO* so = orders.at(dbReference<SO>(pending.oid));
  if (so == nullptr || !isSameOrder(*so, pending)) return false;
  removeOrderWithLines(orders, *so);
  return true;
}

// Whether the main server holds the order under another number: an order
// of its branch opened at the same second by the same employee, with the
// same tender, guests, seat and remark and no more lines (SELECT
// "SO_Start", then "SO" for each). False with `broken` when the link broke.
bool heldUnderAnotherNumber(WWWconnection& link, const PendingOrder& pending, bool& broken) {
  broken = true;
  link.reset();
  putString(link, "SO_Start");
  putValue(link, pending.branch);
  putValue(link, pending.start);
  putValue(link, pending.employee);
  putValue<std::int32_t>(link, 0);
  // The main server keeps the time the order was stamped with here: it is
  // found through that index.
  putValue(link, pending.sold);
  putValue<std::int8_t>(link, 0);
  if (!sendCommand(link, SELECT) || !receiveMessage(link)) return false;
  std::vector<std::int32_t> candidates;
  const std::int32_t n = getValue<std::int32_t>(link);
  for (std::int32_t i = 0; i < n; ++i) {
    candidates.push_back(getValue<std::int32_t>(link));
    getValue<std::int8_t>(link);
  }
  for (std::int32_t oid : candidates) {
    link.reset();
    putString(link, "SO");
    putValue(link, oid);
    if (!sendCommand(link, SELECT) || !receiveMessage(link)) return false;
    if (getValue<std::int32_t>(link) == STATUS_REFUSED) continue;
    SO there;
    readRecord(there, link);
    if (there.receive1 == pending.receive1 && there.receive2 == pending.receive2 &&
        there.receive3 == pending.receive3 && there.personCount == pending.personCount &&
        pending.seatNo == there.seatNo && pending.remark == there.remark && there.items.length() <= pending.lines) {
      broken = false;
      return true;
    }
  }
  broken = false;
  return false;
}

}  // namespace

bool readMainServerAccount(MainServerAccount& account) {
  ostixCursor<ServerSetup> setups;
  if (setups.selectAll() == 0 || !setups.current()->backupServer) return false;
  const ServerSetup& setup = *setups.current();
  account.address = std::string(setup.backupServerIP) + ":" + std::to_string(setup.backupServerPort);
  account.id = setup.id;
  account.password = setup.password;
  return true;
}

MainServerLogin logInToMainServer(WWWconnection& link, const MainServerAccount& account, std::string& refusal) {
  link.socket = socket_t::connectTo(account.address.c_str(), socket_t::tcpDomain, 1, 0);
  if (!link.socket || !link.socket->isOk()) return MainServerLogin::unreachable;
  link.reset();
  putValue<std::int32_t>(link, schemaLayout());
  putValue<std::int32_t>(link, 0);
  putString(link, account.id.c_str());
  putString(link, account.password.c_str());
  if (!sendCommand(link, LOGIN)) return MainServerLogin::notSent;
  // A link that breaks before the reply leaves {-2, "Server disconnected."}.
  receiveMessage(link);
  try {
    const std::int32_t answer = getValue<std::int32_t>(link);
    if (answer == STATUS_CONFLICT) return MainServerLogin::otherVersion;
    if (answer == STATUS_REFUSED) {
      refusal = bytesLeft(link) > 0 ? getString(link) : "";
      return MainServerLogin::refused;
    }
  } catch (const LinkError&) {
    refusal = serverDisconnectedText;
    return MainServerLogin::refused;
  }
  return MainServerLogin::loggedIn;
}

void pushCompletedOrders(dbDatabase& db, WWWconnection& link, OrderUploadResult& result) {
  std::vector<PendingOrder> orders;
  db.beginExclusive();
  {
    dbQuery toPush;
    toPush = "cancel=false and completed=true";
    dbCursor<SO> found;
    for (SO* so = found.select(toPush) != 0 ? found.current() : nullptr; so != nullptr; so = found.next()) {
      PendingOrder p;
      p.oid = found.currentId();
      p.id = so->id;
      p.branch = static_cast<std::int32_t>(so->branch.getOid());
      orders.push_back(p);
    }
  }
  db.commit();

  try {
    for (PendingOrder& pending : orders) {
      link.reset();
      putString(link, "SO_ID");
      putValue(link, pending.id);
      putValue(link, pending.branch);
      if (!sendCommand(link, SELECT) || !receiveMessage(link)) break;
      const std::int32_t mainOid = getValue<std::int32_t>(link);
      const std::int8_t mainVersion = mainOid != STATUS_REFUSED ? getValue<std::int8_t>(link) : 0;

      db.beginExclusive();
      const bool encoded = encodeOrder(link, pending, mainOid, mainVersion);
      db.commit();
      if (!encoded) continue;

      ++result.sent;
      if (!sendCommand(link, mainOid == STATUS_REFUSED ? INSERT : UPDATE) || !receiveMessage(link)) break;
      std::int32_t status = getValue<std::int32_t>(link);
      if (status == STATUS_NOT_FOUND && mainOid == STATUS_REFUSED) {
        // The number is one another order of the main server holds (another
        // branch sold it while this server took the branch's sales): the
        // main server numbers the order instead, unless an earlier push
        // whose answer was lost already left it there so.
        bool broken = false;
        if (heldUnderAnotherNumber(link, pending, broken)) {
          status = STATUS_DONE;
        } else {
          if (broken) break;
          db.beginExclusive();
          const bool again = encodeOrder(link, pending, STATUS_REFUSED, 0, true);
          db.commit();
          if (!again) continue;
          if (!sendCommand(link, INSERT) || !receiveMessage(link)) break;
          status = getValue<std::int32_t>(link);
        }
      }
      if (status < STATUS_DONE) continue;

      db.beginExclusive();
      if (deleteSentOrder(pending)) ++result.accepted;
      db.commit();
    }
  } catch (const LinkError&) {
    // A reply shorter than its fields: the main server is not one to talk to.
  }
}

OrderUploadResult uploadCompletedOrders(dbDatabase& db) {
  OrderUploadResult result;
  MainServerAccount main;
  db.beginExclusive();
  const bool backupServer = readMainServerAccount(main);
  db.commit();
  if (!backupServer) return result;

  WWWconnection link;
  std::string refusal;
  if (logInToMainServer(link, main, refusal) != MainServerLogin::loggedIn) return result;
  result.loggedIn = true;
  pushCompletedOrders(db, link, result);
  return result;
}

std::size_t ordersWaitingForUpload() {
  dbCursor<SO> waiting;
  return waiting.selectWhere("cancel=false and completed=true");
}

void emptyLocalOrdersExceptWaiting() {
  dbCursor<DeskTicket> tickets(dbCursorForUpdate);
  tickets.removeAll();
  std::vector<oid_t> gone;
  {
    dbCursor<SO> orders;
    for (SO* so = orders.selectAll() != 0 ? orders.current() : nullptr; so != nullptr; so = orders.next()) {
      if (!so->completed || so->cancel) gone.push_back(orders.currentId());
    }
  }
  ostixCursor<SO> orders(dbCursorForUpdate);
  for (oid_t oid : gone) {
    if (const SO* so = orders.at(dbReference<SO>(oid))) removeOrderWithLines(orders, *so);
  }
}

void startBackupServerUpdate(WWWconnection& con) {
  dbDatabase& db = serverDatabase(con);
  if (uploadCompletedOrders(db).loggedIn) {
    db.beginExclusive();
    emptyLocalOrdersExceptWaiting();
    db.commit();
  }
  putValue(con, STATUS_DONE);
}
