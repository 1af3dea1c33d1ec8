/*
 * Gives the order core its view of the session without keeping a copy: link, permissions and
 * terminal number are read from the shell's globals at each call, so the answers follow a
 * reconnect or a new login. Sales still waiting for an answer are kept in the local database, or
 * in a store inside the session object while that database is closed. A login as another employee
 * gets a connection of its own, so the main window's link keeps its employee.
 */
#include "client/orders/order_session.h"

#include <stdexcept>

#include "client/orders/core/link_exchange.h"
#include "link/message/protocol_version.h"
#include "client/session/session.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "link/records/setup_orders.h"

namespace {

// The pending sales in the terminal's local database, each change committed
// before the request it guards goes out.
class LocalPendingSales final : public orders::PendingSales {
 public:
  // The new row's object id is returned as the key. The caller has to carry it in sale.key, since
  // change and drop find the row by nothing else.
  std::int64_t keep(const orders::PendingSale& sale) override {
    PendingSale row;
    copy(sale, row);
    const oid_t key = insert(row).getOid();
    localDatabase().commit();
    return static_cast<std::int64_t>(key);
  }
  void change(const orders::PendingSale& sale) override {
    dbCursor<PendingSale> rows(dbCursorForUpdate);
    PendingSale* row = rows.at(dbReference<PendingSale>(static_cast<oid_t>(sale.key)));
    // A row already dropped stays dropped: change updates but does not insert. The whole row is
    // overwritten, so the caller passes the full sale, not just the fields that differ.
    if (row == nullptr) return;
    copy(sale, *row);
    rows.update();
    localDatabase().commit();
  }
  void drop(std::int64_t key) override {
    dbCursor<PendingSale> rows(dbCursorForUpdate);
    if (rows.at(dbReference<PendingSale>(static_cast<oid_t>(key))) == nullptr) return;
    rows.removeCurrent();
    localDatabase().commit();
  }
  std::vector<orders::PendingSale> all() override {
    std::vector<orders::PendingSale> out;
    if (!localDatabase().isOpen()) return out;
    dbCursor<PendingSale> rows;
    if (rows.selectAll() == 0) return out;
    // selectAll has placed the cursor on the first row, so the loop reads before it moves; an
    // empty table has already returned.
    do {
      const PendingSale& r = *rows.current();
      orders::PendingSale s;
      s.key = static_cast<std::int64_t>(rows.currentId());
      s.update = r.update;
      s.number = r.number;
      s.ownNumber = r.ownNumber;
      s.branch = r.branch;
      s.employee = r.employee;
      s.startStamp = r.startStamp;
      s.orderOid = r.orderOid;
      s.version = r.version;
      s.checkout = r.checkout;
      s.sent = r.sent;
      // Copied by length, not as a C string, so zero bytes inside the request survive.
      s.request.assign(reinterpret_cast<const char*>(r.request.base()), r.request.length());
      out.push_back(std::move(s));
    } while (rows.next());
    return out;
  }

 private:
  // The key is left out because the row's object id stands for it. A field added to the row has to
  // be added here and in all(), or it is lost on the way back.
  static void copy(const orders::PendingSale& from, PendingSale& to) {
    to.update = from.update;
    to.number = from.number;
    to.ownNumber = from.ownNumber;
    to.branch = from.branch;
    to.employee = from.employee;
    to.startStamp = from.startStamp;
    to.orderOid = from.orderOid;
    to.version = from.version;
    to.checkout = from.checkout;
    to.sent = from.sent;
    to.request.assign(reinterpret_cast<const signed char*>(from.request.data()), from.request.size());
  }
};

class ShellOrderSession final : public orders::OrderSession {
 public:
  WWWconnection& link() override {
    if (sessionLink() == nullptr) throw std::logic_error("the order screens need the session's link");
    return sessionLink()->connection;
  }
  std::int32_t insertPermission() const override { return currentEmployee->insertPermission; }
  std::int32_t warehouseBranch() const override { return currentBranchWBranch; }
  // The highest order number this terminal was given, in its one
  // EmployeeLogin row (made by the login when missing).
  void noteOrderNumber(std::int32_t number) override {
    if (!localDatabase().isOpen()) return;
    dbCursor<EmployeeLogin> saved(dbCursorForUpdate);
    if (saved.selectAll() == 0) return;
    // The stored number only rises: with 120 stored, 118 is ignored and 121 is saved.
    if (saved.current()->soId >= number) return;
    saved.current()->soId = number;
    saved.update();
    localDatabase().commit();
  }
  // The session logs in again on a new connection.
  bool reconnect() override {
    SessionLink* session = sessionLink();
    if (session == nullptr) return false;
    session->reconnectLink();
    return session->connection.socket != nullptr && session->connection.socket->isOk();
  }
  bool onBackupServer() const override { return sessionLink() != nullptr && sessionLink()->offlineMode; }
  // A connection of its own to the session's server, logged in as that
  // employee from this terminal; it ends its server session when dropped.
  std::shared_ptr<WWWconnection> logInAs(const std::string& id, const std::string& password,
                                         std::string& refusal) override {
    refusal.clear();
    // The deleter also runs on the early returns below, and sends ENDSESSION only while the socket
    // still works.
    auto link = std::shared_ptr<WWWconnection>(new WWWconnection, [](WWWconnection* c) {
      if (c->socket && c->socket->isOk()) sendCommand(*c, ENDSESSION);
      delete c;
    });
    link->socket = socket_t::connectTo(serverAddress.c_str(), socket_t::tcpDomain, 1, 5);
    if (!link->socket || !link->socket->isOk()) return nullptr;
    putValue<std::int32_t>(*link, clientProtocolVersion);
    putValue<std::int32_t>(*link, sessionLink() != nullptr ? sessionLink()->terminalNumber : 0);
    putString(*link, id.c_str());
    putString(*link, password.c_str());
    if (!orders::exchange(*link, LOGIN)) return nullptr;
    try {
      // A negative number is followed by the server's reason, handed back in refusal. A null
      // result with refusal empty means the link failed instead.
      if (getValue<std::int32_t>(*link) < 0) {
        refusal = ::getString(*link);
        return nullptr;
      }
      // Read only to take the employee's record off the reply, so that the string behind it can be
      // read.
      Employee who;
      readRecord(who, *link);
      ::getString(*link);  // the shop's name
    } catch (const LinkError&) {
      return nullptr;
    }
    return link;
  }
  orders::PendingSales& pendingSales() override {
    if (!localDatabase().isOpen()) return memory_;
    return local_;
  }

 private:
  LocalPendingSales local_;
  orders::MemoryPendingSales memory_;
};

}  // namespace

orders::OrderSession& shellOrderSession() {
  static ShellOrderSession session;
  return session;
}
