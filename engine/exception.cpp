/*
 * Gives each exception its own heap copy of its message, so it can outlive the caller's buffer,
 * and sorts exceptions into kinds of shortage by class and argument.
 */
#include "engine/exception.h"

#include <cerrno>
#include <cstring>

static char* copyText(const char* s) {
  if (s == nullptr) return nullptr;
  std::size_t n = std::strlen(s) + 1;
  char* p = new char[n];
  std::memcpy(p, s, n);
  return p;
}

dbException::dbException(int errClass, const char* msg, int arg)
    : errClass_(errClass), msg_(copyText(msg)), arg_(arg) {}

dbException::dbException(const dbException& other)
    : std::exception(other), errClass_(other.errClass_), msg_(copyText(other.msg_)), arg_(other.arg_) {}

dbException& dbException::operator=(const dbException& other) {
  if (this != &other) {
    // Copied before the old text is freed: if the allocation throws, this object still holds its
    // previous message, class and argument.
    char* copy = copyText(other.msg_);
    delete[] msg_;
    msg_ = copy;
    errClass_ = other.errClass_;
    arg_ = other.arg_;
  }
  return *this;
}

dbException::~dbException() { delete[] msg_; }

const char* dbException::what() const noexcept { return msg_ != nullptr ? msg_ : "database error"; }

void dbThrowInternalError() { throw dbException(dbInternalError); }

dbShortage dbShortageOf(const dbException& e) {
  if (e.getErrCode() == dbOutOfSpace) return dbShortage::fileFull;
  // For a file error the argument is read as an errno; with any other number it counts as no
  // shortage.
  if (e.getErrCode() == dbFileError && (e.getArg() == ENOSPC || e.getArg() == EDQUOT || e.getArg() == EFBIG)) return dbShortage::diskFull;
  return dbShortage::none;
}
