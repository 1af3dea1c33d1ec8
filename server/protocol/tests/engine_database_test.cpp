// The serve loop over a real database: a request's changes are committed
// before its reply leaves, and a handler that fails leaves nothing but its
// entry in the error log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "engine/ostix_exception.h"
#include "platform/clock.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/login_list.h"
#include "server/protocol/server_api.h"
#include "server/protocol/session.h"
#include "testing/temp_dir.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

struct Note {
  const char* text;
  static dbTableDescriptor dbDescriptor;
};
dbFieldDescriptor* noteFields() { return dbChainFields({describeStringField(DB_FIELD(Note, text, 0))}); }

}  // namespace

dbTableDescriptor Note::dbDescriptor("Note", nullptr, sizeof(Note), noteFields);

namespace {

class EngineServeLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open("served", dir.file("served.jov").c_str()));
    // Stores a note; a note "fail" throws after the store and a partial reply.
    table.set(INSERT, [this](WWWconnection& con) -> std::int32_t {
      receiveMessage(con);
      std::string text = getString(con);
      if (text.size() > 1000 && text.compare(0, 4, "fail") == 0) throw std::runtime_error("refused long note");
      db.beginExclusive();
      Note note{text.c_str()};
      insert(note);
      putValue(con, STATUS_DONE);
      if (text == "fail") throw std::runtime_error("failed after storing");
      return 1;
    });
    table.set(LOGIN, [](WWWconnection& con) -> std::int32_t {
      receiveMessage(con);
      setSessionEmployee(con, getValue<std::int32_t>(con));
      putValue(con, STATUS_DONE);
      return 1;
    });
    settings.address = "127.0.0.1:0";
    ClientLinkServices services = defaultClientLinkServices();
    services.loginList = &logins;
    api = std::make_unique<OstixServerApi>(requests, table, services);
    listener = std::make_unique<ClientListener>(*api);
    ASSERT_TRUE(listener->start(settings));
  }
  void TearDown() override {
    listener->stop();
    db.close();
  }

  std::unique_ptr<RawPeer> loggedIn() {
    auto peer = std::make_unique<RawPeer>(listener->port());
    peer->send(bytesOf<std::int32_t>(LOGIN) + frame(bytesOf<std::int32_t>(1)));
    EXPECT_EQ(peer->receiveInt(), 4);
    EXPECT_EQ(peer->receiveInt(), STATUS_DONE);
    return peer;
  }
  static std::string insertRequest(const std::string& text) {
    return bytesOf<std::int32_t>(INSERT) + frame(text + '\0');
  }

  std::vector<std::string> notes() {
    std::vector<std::string> all;
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<Note> c;
    for (Note* n = c.selectAll() ? c.current() : nullptr; n; n = c.next()) all.push_back(n->text);
    db.commit();
    return all;
  }

  testing_support::TempDir dir;
  ostixDatabase db;
  LoginListModel logins;
  EngineRequestDatabase requests{db};
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
};

TEST_F(EngineServeLoop, AReplyLeavesOnlyAfterItsChangeIsCommitted) {
  auto peer = loggedIn();
  peer->send(insertRequest("first sale"));
  EXPECT_EQ(peer->receiveInt(), 4);
  EXPECT_EQ(peer->receiveInt(), STATUS_DONE);
  // Read from this (another) thread: the change is there once the reply is.
  EXPECT_EQ(notes(), std::vector<std::string>{"first sale"});
}

TEST_F(EngineServeLoop, AFailedHandlerLeavesOnlyItsErrorLogEntryAndOthersGoOn) {
  auto failing = loggedIn();
  auto other = loggedIn();
  failing->send(insertRequest("fail"));
  EXPECT_EQ(failing->readToEnd(), "") << "the session ends without a reply";

  other->send(insertRequest("kept"));
  EXPECT_EQ(other->receiveInt(), 4);
  EXPECT_EQ(other->receiveInt(), STATUS_DONE);
  EXPECT_EQ(notes(), std::vector<std::string>{"kept"});

  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<OstixException> log;
  ASSERT_EQ(log.selectAll(), 1u);
  EXPECT_EQ(log.current()->command, INSERT);
  EXPECT_STREQ(log.current()->errMsg, "fail");
  std::string bytes(reinterpret_cast<const char*>(log.current()->errBuf.base()), log.current()->errBuf.length());
  EXPECT_EQ(bytes, std::string("fail\0", 5));
  db.commit();
}

// One till (or one faulty client) failing over and over: every failed
// request ends its connection, the till logs in again and fails again. The
// error log keeps only the start of each request and only a few records a
// minute of that session; the log counts the rest.
TEST_F(EngineServeLoop, FailedRequestsCannotFillTheDatabase) {
  platform::clock::setFixed(1700000000);
  struct SystemClock {
    ~SystemClock() { platform::clock::useSystem(); }
  } systemClock;
  const std::string longNote = "fail" + std::string(999995, 'x');
  auto failOnce = [&] {
    auto peer = loggedIn();
    peer->sendInt(INSERT);
    link_testing::sendPayload(*peer, longNote + '\0');
    EXPECT_EQ(peer->readToEnd(), "");
  };
  struct stat before;
  ASSERT_EQ(::stat(dir.file("served.jov").c_str(), &before), 0);
  for (int i = 0; i < 100; i++) failOnce();
  struct stat after;
  ASSERT_EQ(::stat(dir.file("served.jov").c_str(), &after), 0);
  EXPECT_LT(after.st_size - before.st_size, 1048576);

  auto stored = [&] {
    std::vector<std::string> messages;
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<OstixException> log;
    for (OstixException* e = log.selectAll() ? log.current() : nullptr; e; e = log.next()) {
      EXPECT_EQ(e->command, INSERT);
      EXPECT_EQ(e->errBuf.length(), failureBytesKept);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->errBuf.base()), 16), longNote.substr(0, 16));
      messages.push_back(e->errMsg);
    }
    db.commit();
    return messages;
  };
  std::vector<std::string> messages = stored();
  ASSERT_EQ(messages.size(), std::size_t(failureRecordsPerMinute));
  EXPECT_EQ(messages[0], longNote.substr(0, failureBytesKept) + " (1000000 bytes, the first 4096 kept)");

  // A minute later the session may store again; the minute that ended is
  // counted in one line.
  auto unstoredLines = [&] {
    std::vector<std::string> lines = logins.logLines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("失敗請求太多, 95 個未存入錯誤記錄: 員工 1 IP: 127.0.0.1") != std::string::npos;
    });
  };
  EXPECT_EQ(unstoredLines(), 0);
  platform::clock::advanceMillis(60000);
  failOnce();
  EXPECT_EQ(stored().size(), std::size_t(failureRecordsPerMinute) + 1);
  EXPECT_EQ(unstoredLines(), 1);
}

}  // namespace
