#pragma once
// The serve loop's database: the program's one database object. Workers
// attach for their life; the loop commits after a handler, or rolls back
// and stores the failed request in the error log.
#include "engine/database.h"
#include "server/protocol/request_database.h"

class EngineRequestDatabase : public RequestDatabase {
 public:
  explicit EngineRequestDatabase(dbDatabase& db) : db_(db) {}

  void attachThread() override { db_.attach(); }
  void detachThread() override { db_.detach(); }
  bool isOpen() override { return db_.isOpen(); }
  // Other writers waiting at that moment share its flush.
  void commit() override { db_.groupCommit(); }
  void rollback() override { db_.rollback(); }
  void recordFailure(const FailedRequest& failure) override;
  dbDatabase* engineDatabase() override { return &db_; }

  dbDatabase& database() { return db_; }

 private:
  dbDatabase& db_;
};
