#include "engine/file.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>

int dbMappedFile::open(const char* fileName, const char* mappingName, bool readOnly, std::size_t initialSize) {
  close();
  int rc = file_.open(fileName, readOnly, 0);
  if (rc != 0) return rc;
  std::uint64_t length = file_.fileLength();
  if (length >= platform::MappedFile::kMaxSize) {
    file_.close();
    return EFBIG;
  }
  if (length == 0 && !readOnly) {
    rc = file_.resize(initialSize);
    if (rc != 0) {
      file_.close();
      return rc;
    }
  }
  if (!readOnly) file_.touch();
  mappingName_ = mappingName ? mappingName : "";
  if (file_.size() > 0) {
    // Ask for the whole file to be paged in ahead of use. This read-ahead
    // caches page-sized blocks, so a store still marks one page changed.
    madvise(file_.base(), file_.size(), MADV_WILLNEED);
  }
  return 0;
}

int dbMappedFile::setSize(std::size_t newSize, const char* mappingName, bool /*zeroNew*/) {
  // The disk space comes first: a full disk is an error code here, not a
  // bus error at the first store into the new part. Extending zero-fills
  // the new tail; bytes another process has already written there are never
  // cleared.
  int rc = file_.readOnly() ? 0 : file_.reserve(newSize);
  if (rc != 0) return rc;
  rc = file_.resize(newSize);
  if (rc != 0) {
    std::printf("CreateFileMapping failed: %d\n", rc);
    return rc;
  }
  mappingName_ = mappingName ? mappingName : "";
  return 0;
}

int dbMappedFile::flush() { return file_.flush(); }

int dbMappedFile::flush(std::size_t offset, std::size_t length) { return file_.flush(offset, length); }

int dbMappedFile::touch() { return file_.touch(); }

int dbMappedFile::close() {
  mappingName_.clear();
  if (!file_.isOpen()) return 0;
  return file_.close();
}
