/*
 * Builds the whole path a client request takes, so a test can send raw bytes and check both the
 * reply and the stored rows. Setup fills and commits the database, installs the commands, starts
 * the listener and logs a client in; the helpers then build requests, exchange them over the
 * socket, or go to the database directly. Those direct helpers share the server's database object
 * and wrap each access in an exclusive transaction of its own.
 */
#pragma once
// A shop database in a temp folder, a real client-link server on
// 127.0.0.1:0 with a login list, and a raw client logged in as the employee
// "A1"; the clock is fixed at 2024-03-10 08:58:00 in UTC+8.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/clock.h"
#include "schema/password.h"
#include "schema/record.h"
#include "schema/server/service_tables.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/login_list.h"
#include "server/protocol/record_commands.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "server/protocol/server_api.h"
#include "testing/temp_dir.h"

namespace staff_testing {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// 2024-03-10 08:58:00 in UTC+8.
constexpr std::int64_t morning = 1710032280;

// The terminating zero is part of the data, so an empty string still takes one byte.
inline std::string text(const std::string& s) { return s + '\0'; }
inline std::string status(std::int32_t s) { return bytesOf(s); }

// Runs the record through writeRecord into a connection's send buffer and copies the bytes out by
// length, since they may contain zeros.
template <class T>
std::string wire(const T& record) {
  WWWconnection con;
  writeRecord(record, con);
  return std::string(con.sendBuffer.get(), con.sendLength);
}

// The command number stands before the frame, not in it. For name "BS" and no extra data the
// frame's content is 7 bytes: two letters, a zero and a four-byte key.
inline std::string selectRequest(const char* name, std::int32_t key, const std::string& more = "") {
  return bytesOf<std::int32_t>(SELECT) + frame(text(name) + bytesOf(key) + more);
}
inline std::string updateRequest(const char* name, std::int32_t oid, const std::string& more) {
  return bytesOf<std::int32_t>(UPDATE) + frame(text(name) + bytesOf(oid) + more);
}
inline std::string insertRequest(const char* name, const std::string& more) {
  return bytesOf<std::int32_t>(INSERT) + frame(text(name) + more);
}
inline std::string listRequest(const char* name, const std::string& more) {
  return bytesOf<std::int32_t>(LISTRECORD) + frame(text(name) + more);
}

class LinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    hadZone = zone != nullptr;
    oldZone = zone ? zone : "";
    // POSIX counts offsets westward, so "CST-8" means eight hours ahead of UTC.
    setenv("TZ", "CST-8", 1);
    tzset();
    platform::clock::setFixed(morning);

    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
    db.beginExclusive();
    Employee e;
    e.id = "A1";
    e.name = "陳大文";
    const std::string hash = hashPassword("pw");
    // The hash is a named local so that this pointer stays valid through insertRecord.
    e.password = hash.c_str();
    // Every right: the tests are of the entries, not of the rights.
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = 0x7fffffff;
    me = insertRecord(db, e);
    ServerSetup setup;
    insert(setup);
    Branch branch;
    branch.name = "總店";
    branchOid = insertRecord(db, branch);
    // Ends the exclusive transaction before the server starts, as the login below needs the stored
    // employee.
    db.commit();

    installCommands(table);
    api = std::make_unique<OstixServerApi>(requests, table, ClientLinkServices{nullptr, &logins, nullptr, nullptr});
    listener = std::make_unique<ClientListener>(*api);
    // Port 0 lets the system pick a free port; login() asks the listener which one it got.
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener->start(settings));
    client = login();
    ASSERT_NE(client, nullptr);
  }
  void TearDown() override {
    client.reset();
    // TearDown also runs after a failed assertion in SetUp, when the listener may not exist yet.
    if (listener) listener->stop();
    db.close();
    platform::clock::useSystem();
    if (hadZone) {
      setenv("TZ", oldZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // The commands the server serves; a fixture for another command family
  // adds its own.
  virtual void installCommands(CommandTable& commands) { installClientLinkCommands(commands); }

  // A new connection logged in as the employee (A1 by default); null when
  // the login failed.
  std::unique_ptr<RawPeer> login(const char* id = "A1", const char* password = "pw") {
    auto peer = std::make_unique<RawPeer>(listener->port());
    peer->send(bytesOf<std::int32_t>(LOGIN) +
               frame(bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(1) + text(id) + text(password)));
    const std::int32_t n = peer->receiveInt();
    // A reply of four bytes or fewer has room for a status at most, so it counts as a refusal. A
    // longer one is read to its end, leaving the next reply's length first in the stream.
    if (n <= 4) return nullptr;
    peer->receive(static_cast<std::size_t>(n));
    return peer;
  }

  std::string reply(RawPeer& peer) {
    const std::int32_t n = peer.receiveInt();
    if (n <= 0) return "(no reply)";
    return peer.receive(static_cast<std::size_t>(n));
  }
  std::string ask(const std::string& request) { return ask(*client, request); }
  std::string ask(RawPeer& peer, const std::string& request) {
    peer.send(request);
    return reply(peer);
  }
  std::int32_t askForInt(const std::string& request) {
    const std::string r = ask(request);
    // Stays as the result when the reply is under four bytes; of a longer reply only the first
    // four count.
    std::int32_t v = INT32_MIN;
    if (r.size() >= 4) std::memcpy(&v, r.data(), 4);
    return v;
  }

  // Runs f on the test's thread inside an exclusive transaction.
  template <class F>
  auto inDatabase(F f) {
    db.beginExclusive();
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      db.commit();
    } else {
      // Plain auto drops references, so the result is a copy taken before the commit.
      auto value = f();
      db.commit();
      return value;
    }
  }
  template <class T, class F>
  auto read(std::int32_t oid, F f) {
    // The cursor lives only inside this lambda, so f should return values, not pointers into the
    // row.
    return inDatabase([&] {
      dbCursor<T> c;
      return f(*c.at(dbReference<T>(static_cast<oid_t>(oid))));
    });
  }
  template <class T, class F>
  void change(std::int32_t oid, F f) {
    inDatabase([&] {
      dbCursor<T> c(dbCursorForUpdate);
      f(*c.at(dbReference<T>(static_cast<oid_t>(oid))));
      // Writes back what f changed in the row, before the transaction commits.
      c.update();
    });
  }
  template <class T>
  std::int32_t store(T record) {
    return inDatabase([&] { return insertRecord(db, record); });
  }
  double cashOf(std::int32_t branch) {
    return read<Branch>(branch, [](Branch& b) { return b.cash; });
  }

  // Kept apart from oldZone because a TZ set to an empty string differs from an unset one.
  bool hadZone = false;
  std::string oldZone;
  // Members are destroyed in reverse order: the client and listener go before the api, table and
  // database they use, and the folder goes last.
  testing_support::TempDir dir;
  ostixDatabase db;
  EngineRequestDatabase requests{db};
  LoginListModel logins;
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::unique_ptr<RawPeer> client;
  std::int32_t me = 0;
  std::int32_t branchOid = 0;
};

}  // namespace staff_testing
