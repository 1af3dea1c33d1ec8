#pragma once
// What the schema's tests share: a real database of every table the
// program registers, in a temp folder, with the clock and the time zone
// fixed; the stored layout of a table as text; and an image of every record
// of a file, to show that nothing changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "engine/ostix.h"
#include "platform/clock.h"
#include "testing/temp_dir.h"

namespace schema_test {

// Local time as the test says, put back afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone);
  ~ZoneScope();
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

// 2024-03-10 01:00:00 UTC, 09:00 in the test's zone (UTC+8).
constexpr std::int64_t fixedNow = 1710032400;

// A fresh database in a temp folder, the zone UTC+8, the clock fixed.
class SchemaDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ZoneScope zone{"CST-8"};
  testing_support::TempDir dir;
  ostixDatabase db;
};

// The stored fields of a table as the file's table row has them, top-level
// fields in their stored order: "port int4, id string, updateDate date,
// branch ref Branch, items refs PItem, image bytes". Inside a transaction.
std::string storedFieldsText(dbDatabase& db, const char* table);

// Every record of every table of the file: table name -> (object id, stored
// bytes) in chain order. Inside a transaction.
typedef std::map<std::string, std::vector<std::pair<oid_t, std::string>>> DatabaseImage;
DatabaseImage databaseImage(dbDatabase& db);

}  // namespace schema_test
