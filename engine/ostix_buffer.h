#pragma once
// ostixBuffer: a store of text copies that stay valid until it is rewound.
// Copies share blocks (no heap allocation per text); rewinding keeps the
// blocks and reuses them, overwriting every copy handed out before.
//
//   ostixBuffer arena;
//   record.id = arena.putString(number);   // valid until arena.rewind()
#include <cstddef>
#include <cstdint>

class ostixBuffer {
 public:
  ostixBuffer();
  ~ostixBuffer();
  ostixBuffer(const ostixBuffer&) = delete;
  ostixBuffer& operator=(const ostixBuffer&) = delete;

  // A copy of the text; a null or empty text gives one shared empty text.
  const char* putString(const char* text);
  // n + 1 writable bytes (not initialised).
  char* reserve(std::size_t n);
  void rewind();
  // Rewinds and frees the blocks past the first ones that together hold
  // at most `keep` bytes (the first block always stays), for an owner that
  // must not keep the room of its largest use for good.
  void rewindAndShrink(std::size_t keep);

  struct MemBlock {
    char* data;
    std::uint32_t size;
    MemBlock* next;
  };
  // For tests: the blocks and the bytes used in the current one.
  const MemBlock* firstBlock() const { return firstBlock_; }
  const MemBlock* currentBlock() const { return currentBlock_; }
  std::int32_t used() const { return used_; }

 private:
  // Makes room for n bytes at offset used of the current block.
  void makeRoom(std::size_t n);

  std::int32_t used_ = 0;
  MemBlock* firstBlock_;
  MemBlock* currentBlock_;
};
