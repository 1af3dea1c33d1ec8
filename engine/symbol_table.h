#pragma once
// The process-wide table of interned names: table names, field names, the
// query language's keywords and every identifier its scanner meets. Equal
// names share one pointer, so names are compared by address.
#include <cstdint>

#include "engine/sync.h"

class dbSymbolTable {
 public:
  static constexpr unsigned hashTableSize = 1009;

  // Interns `name`: when an equal name is already there, `name` is replaced
  // by the interned pointer and that entry's tag is returned. Otherwise a new
  // entry with `tag` is made, keeping the caller's characters or (with
  // `copy`) a copy of them, which then replaces `name`.
  static int add(const char*& name, int tag, bool copy = false);

  // The interned pointer of a name (interning it, without copying, when new).
  static const char* intern(const char* name) {
    add(name, 0, false);
    return name;
  }

  static std::uint32_t hash(const char* name);

  ~dbSymbolTable();

 private:
  struct Entry {
    Entry* next;
    const char* name;
    std::uint32_t hash;
    int tag;
    bool ownsCopy;
  };
  static dbSymbolTable& instance();
  dbSymbolTable() = default;

  Entry* buckets_[hashTableSize] = {};
  dbMutex mutex_;
};
