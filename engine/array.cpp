#include "engine/array.h"

#include <cstdlib>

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
