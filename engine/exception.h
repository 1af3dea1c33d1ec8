#pragma once
// The engine's exception and its error classes.
#include <exception>

// Error classes of dbDatabase::handleError. Class 0 is thrown directly by a
// failed consistency check; classes 1, 4 and 11 are only printed; 10 is
// never raised; the rest are printed and thrown.
enum dbErrorClass {
  dbInternalError = 0,
  dbQuerySyntaxError = 1,
  dbArithmeticError = 2,
  dbIndexOutOfRange = 3,
  dbDatabaseOpenError = 4,
  dbFileError = 5,
  dbOutOfSpace = 6,
  dbDeadlock = 7,
  dbNullReference = 8,
  dbLockRevoked = 9,
  dbUnusedError = 10,
  dbInconsistentInverseReference = 11,
  dbReadOnlyViolation = 12,
  dbSnapshotGone = 13,  // a snapshot reader held its state too long
};

class dbException : public std::exception {
 public:
  explicit dbException(int errClass, const char* msg = nullptr, int arg = 0);
  dbException(const dbException& other);
  dbException& operator=(const dbException& other);
  ~dbException() override;

  int getErrCode() const { return errClass_; }
  const char* getMsg() const { return msg_; }  // null when there is none
  int getArg() const { return arg_; }
  const char* what() const noexcept override;

 private:
  int errClass_;
  char* msg_;
  int arg_;
};

// Why a write could not get room: the file has reached its cap (class 6),
// or the disk is full (class 5 with ENOSPC, EDQUOT, or EFBIG where the
// file system or a limit takes no larger file). Both are refusals of
// that one write, never a fault of the database: what is stored stays, and
// reads go on.
enum class dbShortage { none, fileFull, diskFull };
dbShortage dbShortageOf(const dbException& e);
// The error number of a shortage in the group's failures, and back.
constexpr int dbFileFullCode = -dbOutOfSpace;

// A failed consistency check: thrown without printing anything.
[[noreturn]] void dbThrowInternalError();

#define dbCheck(cond) ((cond) ? (void)0 : dbThrowInternalError())
