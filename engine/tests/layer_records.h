#pragma once
// Record classes of the database-layer tests, registered at program start
// as the system's are, and the fixture that opens a database of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/datetime.h"
#include "engine/ostix.h"
#include "platform/clock.h"
#include "testing/temp_dir.h"

namespace layer_test {

struct Dated {
  dbDateTime transDate;  // stored where it lies in memory: its methods read in place
  const char* note = "";
  dbDateTime updated;  // stored elsewhere: its methods read a copy
  static dbTableDescriptor dbDescriptor;
};

struct Line {
  std::int32_t n = 0;
  static dbTableDescriptor dbDescriptor;
};

// Records as small as a Line, found through a hash index and a T-tree.
struct Keyed {
  std::int32_t oid = 0;  // hashed
  static dbTableDescriptor dbDescriptor;
};
struct Ranked {
  std::int32_t rank = 0;  // T-tree
  static dbTableDescriptor dbDescriptor;
};
// Both: a hash index on a key of few values (long chains) and a T-tree.
struct Graded {
  std::int32_t grade = 0;  // hashed
  std::int32_t rank = 0;   // T-tree
  static dbTableDescriptor dbDescriptor;
};

// Local time as the test says: every test sets its zone (and puts the old
// one back).
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (hadZone_) oldZone_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (hadZone_) {
      setenv("TZ", oldZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

// A fresh database of the tables above in a temp folder, the clock fixed.
class LayerDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::setFixed(1710032400);  // 2024-03-10 01:00:00 UTC
    db.directory = dir.path();
    ASSERT_TRUE(db.open("layer", dir.file("layer.jov").c_str()));
  }
  void TearDown() override {
    db.close();
    platform::clock::useSystem();
  }
  testing_support::TempDir dir;
  ostixDatabase db;
};

}  // namespace layer_test
