#pragma once
// A record read from a reply whose texts outlive the reply. Texts read off
// the client link point into the connection's incoming buffer, which the
// next receive overwrites; the session's records (the logged-in employee,
// the branch, the shop's options) are read once and used all session long,
// so their texts are copied into storage the record owns.
#include <deque>
#include <new>
#include <string>

#include "link/records/wire_record.h"

// Copies every text field of the order into `store` and points the record
// at the copies.
void keepWireTexts(void* record, const WireOrder& order, std::deque<std::string>& store);

template <class T>
class KeptRecord {
 public:
  KeptRecord() = default;
  KeptRecord(const KeptRecord&) = delete;
  KeptRecord& operator=(const KeptRecord&) = delete;

  // Reads the record at the connection's read position and keeps its texts.
  void read(WWWconnection& con) {
    clear();
    readRecord(record, con);
    keepWireTexts(&record, wireOrder<T>(), texts_);
  }
  // Back to a new record of the table.
  // (Records holding byte arrays cannot be assigned: the old one is
  // destroyed and a new one made in its place.)
  void clear() {
    record.~T();
    new (&record) T();
    texts_.clear();
  }
  // Copies the record's texts into its own storage again, after code that
  // set them from texts of its own (a form writing its values back).
  void keepTexts() {
    std::deque<std::string> fresh;
    keepWireTexts(&record, wireOrder<T>(), fresh);
    texts_.swap(fresh);
  }
  T* operator->() { return &record; }
  const T* operator->() const { return &record; }

  T record;

 private:
  std::deque<std::string> texts_;
};
