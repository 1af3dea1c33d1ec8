#pragma once
// Array fields of records: a counted run of elements, either owned by the
// array or borrowed (stored elements used in place, or the caller's bytes).
// Borrowed storage is never written: an array that must change it takes an
// owned copy first.
#include <cstddef>
#include <cstdint>

#include "engine/exception.h"

class dbAnyArray {
 public:
  // How the engine fills an array field: point it at `data` (stored
  // elements whose layout is the application's) or, with `data` null, give
  // it `length` elements of its own.
  typedef void (*Allocator)(dbAnyArray* array, void* data, std::size_t length);

  std::size_t length() const { return length_; }
  const void* rawBase() const { return data_; }
  bool ownsStorage() const { return allocated_ != 0; }
  // Elements the array allocated itself (0 while it borrows).
  std::size_t allocatedLength() const { return allocated_; }

 protected:
  dbAnyArray() = default;
  ~dbAnyArray() { release(); }
  void release();
  // Points at data (not owned) or, without data and with a non-zero length,
  // allocates length elements of elementSize bytes (owned, zeroed, malloc'd).
  static void allocate(dbAnyArray* array, void* data, std::size_t length, std::size_t elementSize);
  // The element operations, by element size. Elements are plain bytes.
  void insertElement(const void* element, std::size_t index, std::size_t elementSize);
  void removeElement(std::size_t index, std::size_t elementSize);
  void assignElements(const void* data, std::size_t n, bool copy, std::size_t elementSize);
  // Replaces borrowed elements by an owned copy of them.
  void makeOwned(std::size_t elementSize);

  void* data_ = nullptr;
  std::uint32_t length_ = 0;
  std::uint32_t allocated_ = 0;  // elements the array allocated itself; 0 when borrowed
};

template <class T>
class dbArray : public dbAnyArray {
 public:
  dbArray() = default;
  ~dbArray() = default;
  // A record's arrays may borrow stored bytes; copies would share owned storage.
  dbArray(const dbArray&) = delete;
  dbArray& operator=(const dbArray&) = delete;

  const T* base() const { return static_cast<const T*>(data_); }
  // Writable elements: borrowed ones are copied first.
  T* base() {
    if (allocated_ == 0 && length_ != 0) makeOwned(sizeof(T));
    return static_cast<T*>(data_);
  }
  const T& at(std::size_t i) const {
    dbCheck(i < length_);
    return base()[i];
  }
  const T& operator[](std::size_t i) const { return at(i); }
  T& operator[](std::size_t i) {
    dbCheck(i < length_);
    return base()[i];
  }
  void clear() { release(); }

  // index <= length: the element goes before the one at index.
  void insert(const T& element, std::size_t index) { insertElement(&element, index, sizeof(T)); }
  void append(const T& element) { insertElement(&element, length_, sizeof(T)); }
  // index < length.
  void remove(std::size_t index) { removeElement(index, sizeof(T)); }
  // n elements from data: an owned copy, or (copy false) the caller's
  // storage used in place.
  void assign(const T* data, std::size_t n, bool copy = true) { assignElements(data, n, copy, sizeof(T)); }

  static void allocateArray(dbAnyArray* array, void* data, std::size_t length) {
    allocate(array, data, length, sizeof(T));
  }
};
