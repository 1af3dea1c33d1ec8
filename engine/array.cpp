/*
 * Untyped storage behind the array fields, working on raw bytes with the element size passed in by
 * each call. A non-zero allocated_ marks data_ as a block of the array's own and gives its
 * capacity; zero means borrowed or empty. Operations that would change borrowed elements move to a
 * new block first and leave the old one alone.
 */
#include "engine/array.h"

#include <cstdlib>
#include <cstring>

void dbAnyArray::release() {
  if (allocated_ != 0) std::free(data_);
  data_ = nullptr;
  length_ = 0;
  allocated_ = 0;
}

void dbAnyArray::allocate(dbAnyArray* array, void* data, std::size_t length, std::size_t elementSize) {
  array->release();
  array->length_ = static_cast<std::uint32_t>(length);
  if (data != nullptr || length == 0) {
    array->data_ = data;
    return;
  }
  array->data_ = std::calloc(length, elementSize);
  array->allocated_ = static_cast<std::uint32_t>(length);
}

void dbAnyArray::insertElement(const void* element, std::size_t index, std::size_t elementSize) {
  dbCheck(index <= length_);
  char* data = static_cast<char*>(data_);
  if (length_ < allocated_) {
    std::memmove(data + (index + 1) * elementSize, data + index * elementSize, (length_ - index) * elementSize);
    std::memcpy(data + index * elementSize, element, elementSize);
  } else {
    // A borrowed array has no spare capacity, so it also comes here: inserting into 5 borrowed
    // elements gives an owned block for 10.
    std::size_t capacity = length_ == 0 ? 8 : std::size_t(length_) * 2;
    char* block = static_cast<char*>(std::malloc(capacity * elementSize));
    if (index > 0) std::memcpy(block, data, index * elementSize);
    std::memcpy(block + index * elementSize, element, elementSize);
    if (index < length_) std::memcpy(block + (index + 1) * elementSize, data + index * elementSize, (length_ - index) * elementSize);
    // Freed only after both parts are copied out; borrowed storage stays with its owner.
    if (allocated_ != 0) std::free(data_);
    data_ = block;
    allocated_ = static_cast<std::uint32_t>(capacity);
  }
  length_ += 1;
}

void dbAnyArray::removeElement(std::size_t index, std::size_t elementSize) {
  dbCheck(index < length_);
  const std::size_t newLength = length_ - 1u;
  char* data = static_cast<char*>(data_);
  // Dropping the last element moves zero bytes, so a borrowed array just gets shorter and stays
  // borrowed. An owned block keeps its capacity for later inserts.
  if (index == newLength || allocated_ != 0) {
    std::memmove(data + index * elementSize, data + (index + 1) * elementSize, (newLength - index) * elementSize);
  } else {
    // Borrowed storage is never written: the rest goes into a block of our own.
    char* block = static_cast<char*>(std::malloc(newLength * elementSize));
    // Removing index 1 of 5 borrowed elements copies 1, then 3, into a block for 4.
    std::memcpy(block, data, index * elementSize);
    std::memcpy(block + index * elementSize, data + (index + 1) * elementSize, (newLength - index) * elementSize);
    data_ = block;
    allocated_ = static_cast<std::uint32_t>(newLength);
  }
  length_ = static_cast<std::uint32_t>(newLength);
}

void dbAnyArray::assignElements(const void* data, std::size_t n, bool copy, std::size_t elementSize) {
  release();
  length_ = static_cast<std::uint32_t>(n);
  if (copy && n > 0) {
    data_ = std::malloc(n * elementSize);
    std::memcpy(data_, data, n * elementSize);
    allocated_ = static_cast<std::uint32_t>(n);
  } else {
    // Borrowed, or empty: allocated_ stays 0 from release, so data is not freed here later.
    data_ = const_cast<void*>(data);
  }
}

void dbAnyArray::makeOwned(std::size_t elementSize) {
  // The old pointer is dropped without a free, so this is for borrowed elements only; base() calls
  // it just when allocated_ is 0 and length_ is not.
  void* block = std::malloc(std::size_t(length_) * elementSize);
  std::memcpy(block, data_, std::size_t(length_) * elementSize);
  data_ = block;
  allocated_ = length_;
}
