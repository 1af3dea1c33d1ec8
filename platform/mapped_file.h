#pragma once
// A file mapped whole into memory, shared with every other process that maps
// it. The mapping lives in an address range reserved once for the largest
// file the database can address (4 GB), so growing it never moves it.
//
// Every byte of a writable file has its disk blocks before it is mapped: a
// store through a mapping into a block the disk cannot supply does not fail,
// it raises SIGBUS. So the file grows by reserving the blocks first, and a
// full disk (or a file-size limit) is an error code of resize, never a
// signal later.
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class MappedFile {
 public:
  static constexpr std::uint64_t kMaxSize = 1ull << 32;

  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Opens (read-only: must exist) or opens-or-creates the file and maps
  // `size` bytes of it; size 0 maps the file's current length. A writable
  // file shorter than `size` is extended with zeros. Returns 0 or errno.
  int open(const std::string& path, bool readOnly, std::uint64_t size);
  // Maps `newSize` bytes; the file is extended with zeros when shorter.
  int resize(std::uint64_t newSize);
  // Makes the file at least `length` bytes long with disk blocks behind
  // every new byte (they read as zeros); the mapping is not changed. On
  // failure the file keeps its old length. 0 or errno (ENOSPC, EFBIG, ...).
  int reserve(std::uint64_t length);
  // Writes the given range (or all) back to the disk and waits for it.
  int flush(std::uint64_t offset = 0, std::uint64_t length = UINT64_MAX);
  // What a write-back in slices does after the slice it has sent: leaves
  // the disk to other writers for as long as the slice took, sends the
  // next at once, or stops (the flush after it then writes the rest).
  enum class WriteBackPace { pause, steady, stop };
  // Sends the changed pages of the whole view to the disk, `slice` bytes of
  // the file at a time, each slice written and then the disk left to other
  // writers for as long as it took (until those pauses reach `pauses` in
  // all; the slices after go one after the other), before the next is
  // sent; waits for none of it to be durable (a flush after does). Only a
  // cost: errors show at that flush. `pace`, when given, is asked after
  // each slice and may forgo the pause or end the write-back there.
  // Returns how long the slices took to write, pauses left out: about how
  // much there was to write.
  std::chrono::steady_clock::duration writeBack(std::uint64_t slice, std::chrono::milliseconds pauses,
                                                const std::function<WriteBackPace()>& pace = {});
  // Sets the file's modification time to now.
  int touch();
  // A read-only descriptor of the same file (the caller closes it), or -1.
  // It caches what it reads page by page, as faults through the mapping
  // do: a plain read would cache the file in large blocks, and a store
  // into one through the mapping makes the next flush write all of it.
  int openReader() const;
  // Length of the file on disk.
  std::uint64_t fileLength() const;
  int close();

  char* base() const { return base_; }
  std::uint64_t size() const { return size_; }
  bool isOpen() const { return fd_ >= 0; }
  bool readOnly() const { return readOnly_; }

 private:
  int fd_ = -1;
  char* base_ = nullptr;       // start of the reserved range
  std::uint64_t size_ = 0;     // bytes mapped from the file
  bool readOnly_ = false;
};

// Installs a handler that names the mapped file and the offset before a bus
// error (a mapped page whose file has been cut short, or has no storage)
// ends the process, so that such an end never passes silently. The default
// action follows: the process still ends by the signal.
void reportMappedFileFaults();

}  // namespace platform
