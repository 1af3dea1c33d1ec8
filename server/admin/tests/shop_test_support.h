#pragma once
// Tests of the start-up's data patch steps and of the daily timer: a shop
// folder whose database the test makes with a first start, then edits
// directly (records of an older release, a lower data patch level) before
// the next start; local time in a zone of its own (UTC+8).
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "platform/clock.h"
#include "schema/about_config.h"
#include "server/admin/data_patch_support.h"
#include "server/admin/server_form.h"
#include "server/admin/tests/admin_test_support.h"

namespace admin_test {

class ShopTest : public ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    setenv("TZ", "CST-8", 1);
    tzset();
    writeSettings();
  }
  void TearDown() override {
    ServerFolderTest::TearDown();
    unsetenv("TZ");
    tzset();
  }

  // The clock at a local time.
  static void setLocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    platform::clock::setFixed(dbDateTime::fromDate(year, month, day, hour, minute, second).stamp);
  }

  // One start of the server and its closing; the levels whose steps ran.
  std::vector<int> start() {
    std::vector<int> levels;
    TServerForm form(nullptr);
    form.beforeDataPatchStep = [&](int level) { levels.push_back(level); };
    form.Show();
    EXPECT_FALSE(form.startAborted);
    caption = form.Caption;
    form.Close();
    return levels;
  }

  // Runs fn with the shop's database open in the test, then commits.
  template <class F>
  void edit(F&& fn) {
    ostixDatabase db;
    db.directory = folder;
    ASSERT_TRUE(db.open(databaseName.c_str(), databaseFile().c_str()));
    fn();
    db.commit();
    db.close();
  }

  // The database's data patch level becomes `level`.
  static void setLevel(int level) {
    dbCursor<AboutConfig> about(dbCursorForUpdate);
    ASSERT_EQ(about.selectAll(), 1u);
    about.current()->version = static_cast<std::int16_t>(level);
    about.update();
  }

  template <class T>
  static std::uint32_t count() {
    dbCursor<T> c;
    return c.selectAll();
  }

  // Stores the record (with its own object id in `oid` where it has one).
  template <class T>
  static oid_t add(T& rec) {
    if constexpr (requires { rec.oid; })
      return data_patch::insertWithOwnOid(rec).getOid();
    else
      return insert(rec).getOid();
  }

  // server.ini with these lines added to [Server].
  void writeSettings(const std::string& lines = "") {
    writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\n" + lines);
  }

  std::string caption;       // the window's title at the last start
};

}  // namespace admin_test
