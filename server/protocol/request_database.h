#pragma once
// What the serve loop does to the database around each request.
//
// A handler begins the exclusive (or shared) transaction itself; the serve
// loop ends it: commit after the handler returns and before the reply is
// sent (so a client that reads slowly never holds the database lock, and a
// client that reads a reply can rely on the change being stored), rollback
// when the handler throws, followed by one stored failure record. Workers
// attach to the database for their whole life.
#include <cstdint>
#include <string_view>

class dbDatabase;

// A request whose handler threw: the command code, the text at the start of
// the request (for most requests the table or list name) and the part of
// the request the handler had read.
struct FailedRequest {
  std::int32_t command = 0;
  std::string_view text;
  std::string_view bytesRead;
};

class RequestDatabase {
 public:
  virtual ~RequestDatabase() = default;

  // Called on each worker thread before its first request and after its last.
  virtual void attachThread() = 0;
  virtual void detachThread() = 0;

  virtual bool isOpen() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // Begins an exclusive transaction, stores one failure record (stamped
  // with the current time) and commits.
  virtual void recordFailure(const FailedRequest& failure) = 0;

  // The database the command handlers work on (serverDatabase in
  // session.h); null when the serve loop runs over something else.
  virtual dbDatabase* engineDatabase() { return nullptr; }
};
