#pragma once
// dbMappedFile: the database file mapped whole into memory.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mapped_file.h"

class dbMappedFile {
 public:
  dbMappedFile() = default;
  ~dbMappedFile() { close(); }
  dbMappedFile(const dbMappedFile&) = delete;
  dbMappedFile& operator=(const dbMappedFile&) = delete;

  // Opens (read-only: it must exist) or opens-or-creates the file and maps it
  // whole; an empty writable file is mapped at initialSize bytes, the new part
  // zero-filled. Sets the file's modification time. 0 or an error code.
  int open(const char* fileName, const char* mappingName, bool readOnly, std::size_t initialSize);
  // Maps newSize bytes (the file grows, its new tail reads as zeros, with
  // its disk space taken before anything is mapped there). The mapping
  // keeps its address. 0 or an error code (ENOSPC when the disk is full; the
  // file then keeps its length).
  int setSize(std::size_t newSize, const char* mappingName, bool zeroNew = true);
  // Writes the whole view back to the disk and waits until it is there.
  int flush();
  // Writes back only [offset, offset + length) and waits.
  int flush(std::size_t offset, std::size_t length);
  // Sends the view's changed pages to the disk a slice at a time without
  // waiting for them to be durable; see platform::MappedFile::writeBack.
  using WriteBackPace = platform::MappedFile::WriteBackPace;
  std::chrono::steady_clock::duration writeBack(std::size_t slice, std::chrono::milliseconds pauses,
                                                const std::function<WriteBackPace()>& pace = {}) {
    return file_.writeBack(slice, pauses, pace);
  }
  // Sets the file's modification time to now.
  int touch();
  // A descriptor of the file for reading of the caller's own (to close),
  // or -1.
  int openReader() const { return file_.openReader(); }
  int close();

  char* base() const { return file_.base(); }
  std::size_t size() const { return static_cast<std::size_t>(file_.size()); }
  const std::string& mappingName() const { return mappingName_; }

 private:
  platform::MappedFile file_;
  std::string mappingName_;
};
