#pragma once
// A real shop database in a temp folder served on a loopback port, with a
// raw client logged in: what the list tests drive. The clock is fixed and
// the zone is UTC+8.
//
//   class MyLists : public ListServerTest {};
//   TEST_F(MyLists, ...) {
//     write([&] { store(record); });                  // inside a committed transaction
//     ListReply r = list(text("Expense") + bytesOf(from) + bytesOf(to) + text("") + bytesOf(0));
//     EXPECT_EQ(r.int32(), 60);
//   }
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/clock.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/server_api.h"
#include "testing/temp_dir.h"

namespace list_testing {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

inline std::string text(const std::string& s) { return s + '\0'; }

// Reads a list reply piece by piece; a read past its end fails the test and
// answers zero values.
class ListReply {
 public:
  explicit ListReply(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& bytes() const { return bytes_; }
  std::size_t left() const { return bytes_.size() - pos_; }
  bool atEnd() const { return pos_ == bytes_.size(); }

  std::int32_t int32() { return value<std::int32_t>(); }
  double real8() { return value<double>(); }
  float real4() { return value<float>(); }
  std::string text() {
    const std::size_t nul = bytes_.find('\0', pos_);
    if (nul == std::string::npos) {
      ADD_FAILURE() << "no text left in the reply";
      pos_ = bytes_.size();
      return {};
    }
    std::string s = bytes_.substr(pos_, nul - pos_);
    pos_ = nul + 1;
    return s;
  }
  std::vector<std::string> texts(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(text());
    return v;
  }

 private:
  template <class T>
  T value() {
    T v{};
    if (left() < sizeof v) {
      ADD_FAILURE() << "no " << sizeof v << "-byte value left in the reply";
      pos_ = bytes_.size();
      return v;
    }
    std::memcpy(&v, bytes_.data() + pos_, sizeof v);
    pos_ += sizeof v;
    return v;
  }

  std::string bytes_;
  std::size_t pos_ = 0;
};

class ListServerTest : public ::testing::Test {
 protected:
  // 2024-03-10 09:00:00 in UTC+8.
  static constexpr std::int64_t fixedNow = 1710032400;

  void SetUp() override {
    const char* zone = std::getenv("TZ");
    hadZone_ = zone != nullptr;
    oldZone_ = zone ? zone : "";
    setenv("TZ", "CST-8", 1);
    tzset();
    platform::clock::setFixed(fixedNow);
    listPageSize = 25;

    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
    write([&] { employee = storeEmployee("M1", "經理"); });

    installClientLinkCommands(table_);
    api_ = std::make_unique<OstixServerApi>(requests_, table_, ClientLinkServices{});
    listener_ = std::make_unique<ClientListener>(*api_);
    ClientLinkSettings settings;
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener_->start(settings));
    logIn("M1", "pw");
  }

  // An employee with the password "pw" and every right, the costs too (the
  // tests are of the lists and entries, not of the rights), bound to
  // `branch` when it is given. Answers the object id.
  std::int32_t storeEmployee(const char* id, const char* name, std::int32_t branch = 0) {
    Employee e;
    e.id = id;
    e.name = name;
    const std::string hash = hashPassword("pw");
    e.password = hash.c_str();
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = 0x7fffffff;
    e.productCost = true;
    e.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    return store(e);
  }

  // The raw client's session from now on: a new connection logged in as
  // the employee of that id.
  void logIn(const std::string& id, const std::string& password) {
    peer_ = std::make_unique<RawPeer>(listener_->port());
    peer_->send(bytesOf<std::int32_t>(LOGIN) +
                frame(bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) + text(id) + text(password)));
    const std::int32_t n = peer_->receiveInt();
    ASSERT_GT(n, 4) << "LOGIN accepted";
    peer_->receive(static_cast<std::size_t>(n));
  }

  void TearDown() override {
    peer_.reset();
    if (listener_) listener_->stop();
    db.close();
    platform::clock::useSystem();
    if (hadZone_) {
      setenv("TZ", oldZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // Runs fn in an exclusive transaction and commits.
  void write(const std::function<void()>& fn) {
    db.beginExclusive();
    fn();
    db.commit();
  }

  // Stores a record as it stands (no record rules); a record with an `oid`
  // member gets its object id there. Answers the object id.
  template <class T>
  std::int32_t store(T& record) {
    dbReference<T> ref = insert(record);
    const auto oid = static_cast<std::int32_t>(ref.getOid());
    if constexpr (requires { record.oid = oid; }) {
      dbCursor<T> c(dbCursorForUpdate);
      c.at(ref)->oid = oid;
      c.update();
      record.oid = oid;
    }
    return oid;
  }

  // One LISTRECORD request; the whole reply.
  ListReply list(const std::string& payload) { return request(LISTRECORD, payload); }

  // One request of any command (SELECT, UPDATE, ...); the whole reply.
  ListReply request(std::int32_t command, const std::string& payload) {
    peer_->send(bytesOf<std::int32_t>(command) + frame(payload));
    const std::int32_t n = peer_->receiveInt();
    EXPECT_GT(n, 0) << "a reply";
    if (n <= 0) return ListReply("");
    return ListReply(peer_->receive(static_cast<std::size_t>(n)));
  }

  // The dated page arguments after a list name.
  static std::string datedPage(std::int32_t from, std::int32_t to, const std::string& filter, std::int32_t start) {
    return bytesOf(from) + bytesOf(to) + text(filter) + bytesOf(start);
  }

  // A stamp of local time.
  static std::int32_t stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return dbDateTime::fromDate(y, mo, d, h, mi, s).stamp;
  }

  testing_support::TempDir dir;
  ostixDatabase db;
  std::int32_t employee = 0;  // the logged-in manager

 private:
  bool hadZone_ = false;
  std::string oldZone_;
  EngineRequestDatabase requests_{db};
  CommandTable table_;
  std::unique_ptr<OstixServerApi> api_;
  std::unique_ptr<ClientListener> listener_;
  std::unique_ptr<RawPeer> peer_;
};

}  // namespace list_testing
