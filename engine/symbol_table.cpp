/*
 * Interns names in a chained hash table, so that equal strings end up at one address. The search
 * and the insertion that may follow run under one lock, so two threads cannot both add the same
 * name. Entries stay until the table is destroyed.
 */
#include "engine/symbol_table.h"

#include <cstring>

dbSymbolTable& dbSymbolTable::instance() {
  // Made on first use: table descriptors intern their names while the
  // program's static objects are still being constructed.
  static dbSymbolTable table;
  return table;
}

std::uint32_t dbSymbolTable::hash(const char* name) {
  std::uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) h = h * 31 + *p;
  return h;
}

int dbSymbolTable::add(const char*& name, int tag, bool copy) {
  dbSymbolTable& t = instance();
  dbCriticalSection cs(t.mutex_);
  std::uint32_t h = hash(name);
  Entry** bucket = &t.buckets_[h % hashTableSize];
  for (Entry* e = *bucket; e != nullptr; e = e->next) {
    if (e->hash == h && std::strcmp(e->name, name) == 0) {
      name = e->name;
      return e->tag;
    }
  }
  Entry* e = new Entry;
  // Without a copy the entry points at the caller's characters, which must stay unchanged for as
  // long as the table lives.
  if (copy) {
    std::size_t n = std::strlen(name) + 1;
    char* p = new char[n];
    std::memcpy(p, name, n);
    name = p;
  }
  e->name = name;
  e->hash = h;
  e->tag = tag;
  e->ownsCopy = copy;
  e->next = *bucket;
  *bucket = e;
  return tag;
}

dbSymbolTable::~dbSymbolTable() {
  for (Entry*& head : buckets_) {
    while (head != nullptr) {
      Entry* e = head;
      head = e->next;
      if (e->ownsCopy) delete[] e->name;
      delete e;
    }
  }
}
