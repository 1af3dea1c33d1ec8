/*
 * Hands out text copies from a linked chain of blocks, filling the current block from offset used_
 * and moving along the chain when it is full. Blocks are never resized or moved, which keeps
 * earlier pointers valid while the chain grows. Rewinding only resets the current block and
 * offset.
 */
#include "engine/ostix_buffer.h"

#include <algorithm>

#include <cstring>

namespace {

constexpr std::uint32_t firstBlockSize = 512;

ostixBuffer::MemBlock* newBlock(std::size_t size) {
  return new ostixBuffer::MemBlock{new char[size], static_cast<std::uint32_t>(size), nullptr};
}

}  // namespace

ostixBuffer::ostixBuffer() : firstBlock_(newBlock(firstBlockSize)), currentBlock_(firstBlock_) {}

ostixBuffer::~ostixBuffer() {
  for (MemBlock* b = firstBlock_; b != nullptr;) {
    MemBlock* next = b->next;
    delete[] b->data;
    delete b;
    b = next;
  }
}

// The >= keeps one byte spare: an empty 512-byte block takes n = 511, while n = 512 moves on to a
// block of 1024.
void ostixBuffer::makeRoom(std::size_t n) {
  while (static_cast<std::size_t>(used_) + n >= currentBlock_->size) {
    if (currentBlock_->next != nullptr) {
      currentBlock_ = currentBlock_->next;
      // A kept block is filled from its start, and may itself be too small, so the loop tests it
      // again.
      used_ = 0;
    } else {
      // The copy goes at the same offset of a new block made large enough.
      // Blocks at least double, so a request with many texts costs memory in
      // proportion to its texts, not to their count squared.
      std::size_t size = std::max(static_cast<std::size_t>(used_) + n + 1,
                                  2 * static_cast<std::size_t>(currentBlock_->size));
      MemBlock* b = newBlock(size);
      currentBlock_->next = b;
      currentBlock_ = b;
    }
  }
}

const char* ostixBuffer::putString(const char* text) {
  // Static storage takes no room in the blocks and outlives every rewind.
  static const char empty[1] = "";
  if (text == nullptr || *text == '\0') return empty;
  std::size_t length = std::strlen(text);
  makeRoom(length + 1);
  char* copy = currentBlock_->data + used_;
  std::memcpy(copy, text, length + 1);
  used_ += static_cast<std::int32_t>(length + 1);
  return copy;
}

char* ostixBuffer::reserve(std::size_t n) {
  makeRoom(n + 1);
  char* bytes = currentBlock_->data + used_;
  used_ += static_cast<std::int32_t>(n + 1);
  return bytes;
}

void ostixBuffer::rewind() {
  currentBlock_ = firstBlock_;
  used_ = 0;
}

void ostixBuffer::rewindAndShrink(std::size_t keep) {
  // Must come first, since currentBlock_ may point at a block freed below. With blocks of 512,
  // 1024 and 2048 and keep = 2000, the first two stay (1536 bytes) and the third goes.
  rewind();
  MemBlock* last = firstBlock_;
  std::size_t kept = last->size;
  while (last->next != nullptr && kept + last->next->size <= keep) {
    last = last->next;
    kept += last->size;
  }
  for (MemBlock* b = last->next; b != nullptr;) {
    MemBlock* next = b->next;
    delete[] b->data;
    delete b;
    b = next;
  }
  last->next = nullptr;
}
