#include "server/web/www_api.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "engine/database.h"
#include "link/message/www_connection.h"

WWWapi::WWWapi(dbDatabase& database, std::span<const PageEntry> table) : database_(database) {
  nodes_.reserve(table.size());
  // Each row goes to the head of its bucket, so a later row of the same
  // name is found first.
  for (const PageEntry& e : table) {
    std::uint32_t h = hashParameterName(e.name);
    nodes_.push_back(Node{e.name, e.handler, h, nullptr});
  }
  for (Node& n : nodes_) {
    Node*& head = buckets_[n.hash % bucketCount];
    n.chain = head;
    head = &n;
  }
}

bool WWWapi::connect(WWWconnection& con) {
  con.reset();
  return listener_.accept(con);
}

void WWWapi::attachWorker() { database_.attach(); }

void WWWapi::detachWorker() { database_.detach(dbDatabase::dbCommitOnDetach | dbDatabase::dbDestroyContext); }

PageHandler WWWapi::find(const char* page) const {
  std::uint32_t h = hashParameterName(page);
  for (const Node* n = buckets_[h % bucketCount]; n != nullptr; n = n->chain) {
    if (n->hash == h && std::strcmp(n->name, page) == 0) return n->handler;
  }
  return nullptr;
}

WWWapi::PageResult WWWapi::dispatch(WWWconnection& con, const char* page, const char** refusal) {
  PageHandler handler = find(page);
  if (handler == nullptr) return PageResult::notInTable;
  PageResult result = PageResult::done;
  try {
    handler(con);
    database_.groupCommit();
  } catch (const WebRefusal& r) {
    if (refusal != nullptr) *refusal = r.status();
    result = PageResult::refused;
  } catch (const std::exception& e) {
    // What ended the page, for the operator.
    std::fprintf(stderr, "page %s failed: %s\n", page, e.what());
    result = PageResult::failed;
  } catch (...) {
    result = PageResult::failed;
  }
  if (result != PageResult::done) {
    // A failed page leaves the database as it found it.
    try {
      database_.rollback();
    } catch (...) {
    }
  }
  return result;
}
