#pragma once
// The page server: the web port's listener, the page table, and the run of
// one page inside the worker's database transaction. HTTPapi (http_api.h)
// speaks HTTP on top of it.
//
// A page is a function that writes its own head lines (the last one a
// "Content-type" line followed by an empty line) and its body into the
// connection, using the connection's parameters and text output
// (WWWconnection). It never writes a status line: the server adds it. A page
// that changes records takes the exclusive lock itself
// (dbDatabase::beginExclusive); the server commits after the page, or rolls
// everything back when the page throws.
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "link/message/connection_listener.h"
#include "link/message/connection_pool.h"

class dbDatabase;
class WWWconnection;

// A page handler. Its result is not used.
using PageHandler = bool (*)(WWWconnection& con);

// One row of the page table. The empty name is a page name like any other;
// of two rows with the same name the later one is found.
struct PageEntry {
  const char* name;  // a text that lives as long as the program
  PageHandler handler;
};

// Thrown by a page to answer with one of the server's fixed texts instead
// of its page (for example "403 Forbidden" to a device that is not allowed).
// What the page wrote and changed is dropped.
class WebRefusal : public std::exception {
 public:
  explicit WebRefusal(const char* status) : status_(status) {}
  const char* status() const { return status_; }
  const char* what() const noexcept override { return status_; }

 private:
  const char* status_;  // a literal: "403 Forbidden"
};

// The answer to a request a page cannot read: a parameter that must be a
// whole number and is not, a text that is not the JSON object it must be.
inline constexpr char badRequestStatus[] = "400 Bad Request";

class WWWapi : public PooledServer {
 public:
  // How a page run ended.
  enum class PageResult { notInTable, done, failed, refused };

  WWWapi(dbDatabase& database, std::span<const PageEntry> table);
  ~WWWapi() override = default;

  // Listens on the address (see ConnectionListener::open).
  bool open(const char* address, int kind, int backlog) { return listener_.open(address, kind, backlog); }
  void close() { listener_.close(); }
  int port() const { return listener_.port(); }

  bool connect(WWWconnection& con) override;
  // New clients pass the pool's gate (see firstMessage of the HTTP server).
  ConnectionListener* gateListener() override { return &listener_; }
  void admit(WWWconnection& con, std::unique_ptr<socket_t> client) override {
    con.reset();
    listener_.give(con, std::move(client));
  }
  // Closes and drops the connection's socket once its request is answered.
  void closeSocket(WWWconnection& con) { listener_.closeSocket(con); }
  // Takes the connection's socket away from it.
  std::unique_ptr<socket_t> takeSocket(WWWconnection& con) { return listener_.takeSocket(con); }
  void cancel() override { listener_.cancel(); }
  void shutdownSession(WWWconnection& con) override { listener_.shutdownSocket(con); }
  // Each worker works on the database for its whole life.
  void attachWorker() override;
  void detachWorker() override;

  // The handler of a page name (case-sensitive), or null.
  PageHandler find(const char* page) const;
  // Runs the page: commits after it; when it throws, rolls its transaction
  // back (refused: a WebRefusal, whose status is then in `refusal`).
  PageResult dispatch(WWWconnection& con, const char* page, const char** refusal = nullptr);

  dbDatabase& database() { return database_; }

 private:
  static constexpr std::uint32_t bucketCount = 113;
  struct Node {
    const char* name;
    PageHandler handler;
    std::uint32_t hash;
    Node* chain;
  };

  ConnectionListener listener_;
  dbDatabase& database_;
  std::vector<Node> nodes_;
  Node* buckets_[bucketCount] = {};
};
