// Offline working: a terminal with a backup server of its own (a server on
// this machine that follows the main server, on the same port) keeps
// taking orders there while the main server cannot be reached. The seat
// tickets go to the backup server when offline working begins ("DeskFill"
// from the terminal's copy of the main server's tickets); a watcher thread
// tries the main server meanwhile; at the first login to the main server
// after it the backup server hands its completed orders over ("SOUpload")
// and its tickets go to the main server, their amounts recomputed from
// their orders.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "engine/cursor.h"
#include "engine/socket.h"
#include "platform/clock.h"
#include "schema/client/local_tables.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"

using namespace ui;

namespace {

// The watcher's wait between two tries of the main server, on the one
// clock; it looks at the clock and at its stop request this often.
constexpr std::uint64_t watchInterval = 30000;
constexpr auto watchGlance = std::chrono::milliseconds(100);

// The local tickets copied from the main server (or, `fromBackupServer`,
// from the backup server) with their orders and lines, as one
// INSERT "DeskFill". A ticket goes out recomputed from its order (amount,
// number, start, order); the local ticket is not changed. A ticket whose
// order is not here is left out.
void sendDeskFill(WWWconnection& con, std::int32_t branch, std::int32_t soId, bool fromBackupServer) {
  // The tickets in order-number order. (The local tickets name their
  // orders by the server's object id, kept in the local order's `oid`, so
  // the order is looked up rather than followed.)
  struct Listed {
    std::int32_t number;
    std::int32_t order;
    DeskTicket ticket;
  };
  std::vector<Listed> listed;
  std::deque<std::string> texts;
  dbQuery q;
  q = "backupServer=", fromBackupServer;
  dbCursor<DeskTicket> tickets;
  dbCursor<SO> orders;
  for (DeskTicket* t = tickets.select(q) > 0 ? tickets.first() : nullptr; t != nullptr; t = tickets.next()) {
    const std::int32_t oid = static_cast<std::int32_t>(t->so.getOid());
    dbQuery byOid;
    byOid = "oid=", oid;
    if (oid == 0 || orders.select(byOid) == 0) continue;
    Listed& l = listed.emplace_back(Listed{orders.current()->id, oid, *t});
    l.ticket.idStr = texts.emplace_back(t->idStr).c_str();
  }
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.number < b.number; });

  putString(con, "DeskFill");
  putValue<std::int32_t>(con, branch);
  putValue<std::int32_t>(con, soId);
  putValue<std::int32_t>(con, static_cast<std::int32_t>(listed.size()));
  dbCursor<SItem> lines;
  for (Listed& l : listed) {
    dbQuery byOid;
    byOid = "oid=", l.order;
    orders.select(byOid);
    const SO& order = *orders.current();
    float amount = 0.0f;
    for (std::size_t i = 0; i < order.items.length(); ++i) {
      const SItem* line = lines.at(order.items[i]);
      if (line != nullptr) amount += static_cast<float>(line->quantity) * line->price;
    }
    l.ticket.amount = amount + order.totalFee;
    l.ticket.id = order.id;
    l.ticket.startDate = order.startDate;
    l.ticket.so = dbReference<SO>(static_cast<oid_t>(l.order));
    writeRecord(l.ticket, con);
    writeRecord(order, con);
    // A line that is not here is left out of the count and the lines.
    std::int32_t present = 0;
    for (std::size_t i = 0; i < order.items.length(); ++i) {
      if (lines.at(order.items[i]) != nullptr) ++present;
    }
    putValue<std::int32_t>(con, present);
    for (std::size_t i = 0; i < order.items.length(); ++i) {
      const SItem* line = lines.at(order.items[i]);
      if (line == nullptr) continue;
      writeRecord(*line, con);
      putValue<std::int32_t>(con, static_cast<std::int32_t>(line->options.length()));
      for (std::size_t k = 0; k < line->options.length(); ++k) {
        putValue<std::int32_t>(con, static_cast<std::int32_t>(line->options[k].getOid()));
      }
    }
  }
  // The reply is not looked at: a failed send leaves the server as it was.
  if (sendCommand(con, INSERT)) receiveMessage(con);
}

}  // namespace

void TMainForm::offlineBookkeeping(std::int32_t dialogPort) {
  dbCursor<EmployeeLogin> saved(dbCursorForUpdate);
  if (saved.selectAll() == 0) return;
  const std::int32_t branch = static_cast<std::int32_t>(currentEmployee->branch.getOid());
  EmployeeLogin* login = saved.current();
  if (offlineMode) {
    // The first login to the backup server since working online: it gets
    // the main server's tickets, once.
    if (!login->usingBackup) sendDeskFill(connection, branch, login->soId, false);
    login->usingBackup = true;
    watcherAddress = std::string(login->ip) + ":" + std::to_string(login->port);
    watchers_.emplace_back(
        [this, address = watcherAddress](std::stop_token stop) { mainServerWatcher(stop, address); });
  } else {
    if (login->usingBackup) {
      // The backup server hands its orders over on a link of its own, as
      // the same employee (it answers nothing before a login).
      WWWconnection local;
      const std::string address = "127.0.0.1:" + std::to_string(dialogPort);
      local.socket = socket_t::connectTo(address.c_str(), socket_t::tcpDomain, 1, 5);
      if (local.socket && local.socket->isOk()) {
        putValue<std::int32_t>(local, 604);
        putValue<std::int32_t>(local, terminalNumber);
        putString(local, loginId.c_str());
        putString(local, loginPassword.c_str());
        if (sendCommand(local, LOGIN) && receiveMessage(local)) {
          std::int32_t status = STATUS_REFUSED;
          try {
            status = getValue<std::int32_t>(local);
          } catch (const LinkError&) {
          }
          putString(local, "SOUpload");
          if (status >= 0 && sendCommand(local, INSERT)) receiveMessage(local);
          local.reset();
          sendCommand(local, ENDSESSION);
        }
      }
      sendDeskFill(connection, branch, login->soId, true);
    }
    login->usingBackup = false;
  }
  saved.update();
}

void TMainForm::mainServerWatcher(std::stop_token stop, std::string address) {
  std::mutex m;
  std::condition_variable_any wake;
  for (;;) {
    {
      // A connection of its own, closed at once: only whether it answers.
      std::unique_ptr<socket_t> probe = socket_t::connectTo(address.c_str(), socket_t::tcpDomain, 1, 5);
      if (probe && probe->isOk()) {
        mainServerReachable = true;
        return;
      }
    }
    const std::uint64_t due = platform::clock::tickCount() + watchInterval;
    std::unique_lock lock(m);
    while (platform::clock::tickCount() < due) {
      wake.wait_for(lock, stop, watchGlance, [] { return false; });
      if (stop.stop_requested()) return;
    }
  }
}
