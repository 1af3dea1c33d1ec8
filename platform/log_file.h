#pragma once
// A plain file written at chosen offsets and made durable on request: the
// engine's commit log. Reads and writes are whole (a short transfer is
// retried until done or an error).
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class LogFile {
 public:
  LogFile() = default;
  ~LogFile() { close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens or creates the file for reading and writing. 0 or errno.
  int open(const std::string& path);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // Length of the file.
  std::uint64_t length() const;
  // Reads up to n bytes at offset; the count read (less at the end of the
  // file), or -1 with errno set.
  long long read(std::uint64_t offset, void* data, std::size_t n) const;
  // Writes n bytes at offset (the file grows as needed). 0 or errno.
  int write(std::uint64_t offset, const void* data, std::size_t n);
  // Waits until every byte written, and the file's length, are on the disk.
  // 0 or errno.
  int sync();
  // Cuts the file to `length` bytes. 0 or errno.
  int truncate(std::uint64_t length);

 private:
  int fd_ = -1;
};

}  // namespace platform
