#include "engine/array.h"

#include <cstdlib>

void dbAnyArray::release() {
  if (allocated_ != 0) std::free(data_);
  data_ = nullptr;
  length_ = 0;
  allocated_ = 0;
}

void dbAnyArray::allocate(void* data, std::size_t length, std::size_t elementSize) {
  release();
  length_ = static_cast<std::uint32_t>(length);
  if (data != nullptr || length == 0) {
    data_ = data;
    return;
  }
  data_ = std::calloc(length, elementSize);
  allocated_ = static_cast<std::uint32_t>(length);
}
