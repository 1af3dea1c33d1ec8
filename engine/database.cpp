// dbDatabase: construction, open, close and error handling.
#include "engine/database.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <thread>

#include "engine/commit_group.h"
#include "platform/error_text.h"
#include "platform/thread.h"

dbDatabase::dbDatabase(dbAccessType accessType, std::size_t initSize, std::size_t extensionQuantum,
                       std::size_t initIndexSize, int nThreads)
    : accessType_(accessType),
      initSize_(initSize),
      extensionQuantum_(extensionQuantum),
      initIndexSize_(initIndexSize),
      nThreads_(nThreads),
      group_(std::make_unique<dbCommitGroup>()) {
  logSync_ = std::make_unique<dbLoggedSync>();
  resetFreeRunBounds();
  if (nThreads_ <= 0) nThreads_ = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  nThreads_ = std::min(nThreads_, dbMaxParallelScanThreads);
  contextList_.nextContext = contextList_.prevContext = &contextList_;
}

dbDatabase::~dbDatabase() {
  stopDelayedCommits();
  // A checkpoint still running uses the file.
  closeCommitLogs();
  if (opened_) {
    // Nothing is committed here; the members release the file and the
    // shared objects.
    unbindTables();
    destroyContexts();
  }
}

// ---- errors ---------------------------------------------------------------------------

namespace {

std::string systemText(int code) {
  std::string text = platform::systemErrorText(code);
  if (text.empty() || text.rfind("Unknown error", 0) == 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "unknown error code %u", static_cast<unsigned>(code));
    text = buf;
  }
  return text;
}

}  // namespace

void dbDatabase::handleError(int errClass, const char* msg, int arg) {
  switch (errClass) {
    case dbQuerySyntaxError:
      std::fprintf(stderr, "%s in position %d\n", msg, arg);
      return;
    case dbArithmeticError:
      std::fprintf(stderr, "%s\n", msg);
      break;
    case dbIndexOutOfRange:
      std::fprintf(stderr, "Index %d is out of range\n", arg);
      break;
    case dbDatabaseOpenError:
    case dbInconsistentInverseReference:
      std::fprintf(stderr, "%s\n", msg);
      return;
    case dbFileError:
      // A full disk refuses every write until room is made: the caller
      // says so once, not this line per write.
      if (arg != ENOSPC && arg != EDQUOT && arg != EFBIG) std::fprintf(stderr, "%s: %s\n", msg, systemText(arg).c_str());
      break;
    case dbOutOfSpace:
      // The file at its cap: a refusal of this write, which the caller
      // reports once (the file's size and cap, spaceLimit()). Memory the
      // process lacks is std::bad_alloc, never this class.
      noteFileFull();
      if (msg == nullptr) msg = "Database file is full";
      break;
    case dbDeadlock:
      std::fprintf(stderr, "Deadlock is caused by upgrading shared locks to exclusive");
      break;
    case dbNullReference:
      std::fprintf(stderr, "Null object reference is accessed\n");
      break;
    case dbLockRevoked:
      std::fprintf(stderr, "Lock is revoked by some other client");
      break;
    case dbReadOnlyViolation:
      std::fprintf(stderr, "Attempt to modify readonly database");
      break;
    case dbInternalError:
      break;  // thrown as it is, without a word
    default:
      return;
  }
  throw dbException(errClass, msg, arg);
}

std::string dbDatabase::objectKeyOf(const char* fileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path = fs::absolute(fs::path(fileName), ec);
  if (ec) return fileName;
  fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal().string() : canonical.string();
}

// ---- open -----------------------------------------------------------------------------

void dbDatabase::resetFreeRunBounds() {
  for (std::vector<std::int32_t>& bounds : freeRunBound_) bounds.assign(dbFirstUserId, INT_MAX);
  boundsTransaction_ = -1;
  static std::atomic<std::uint64_t> epochs{0};
  stateEpoch_ = epochs.fetch_add(1) + 1;
}

void dbDatabase::resetAllocationState() {
  resetFreeRunBounds();
  pageCursor_ = Cursor{dbBitmapId, 0};
  smallCursor_ = Cursor{dbBitmapId, 0};
  largeCursor_ = Cursor{dbBitmapId, 0};
  reservations_ = nullptr;
  tables_ = nullptr;
  modified_ = false;
  savedPages_ = nullptr;
  savedIdCount_ = 0;
  forgetHeldStorage();
}

bool dbDatabase::open(const char* name, const char* fileName, unsigned lockTimeout, unsigned commitDelay) {
  dbCheck(!opened_);
  lockTimeout_ = lockTimeout;
  commitDelay_ = 0;
  databaseName_ = name != nullptr ? name : "";
  fileName_ = fileName != nullptr ? fileName : databaseName_ + ".jov";
  objectKey_ = objectKeyOf(fileName_.c_str());
  const bool readOnly = accessType_ == dbReadOnly || accessType_ == dbConcurrentRead;
  try {
    for (int attempt = 0;; attempt++) {
      int init = initMutex_.initialize((objectKey_ + ".in").c_str());
      if (init == dbStartupMutex::initializationError) {
        handleError(dbDatabaseOpenError, "Failed to start database initialization");
        failOpen();
        return false;
      }
      initMutexOpen_ = true;
      initializing_ = init == dbStartupMutex::notYetInitialized;
      if (!shm_.open((objectKey_ + ".dm").c_str(), sizeof(dbSharedState))) {
        handleError(dbDatabaseOpenError, "Failed to open database monitor");
        failOpen();
        return false;
      }
      if (initializing_ || !shm_.created()) break;
      // The processes that had initialised the database closed it between
      // the two steps, so the monitor is new: start over (and initialise).
      releaseSharedObjects();
      if (attempt == maxOpenAttempts) {
        handleError(dbDatabaseOpenError, "Failed to open database monitor");
        failOpen();
        return false;
      }
      std::this_thread::yield();
    }
    monitor_ = static_cast<dbSharedState*>(shm_.get());
    if (writeTurns_.open(objectKey_ + ".ws") != 0) {
      handleError(dbDatabaseOpenError, "Failed to initialize database writers semaphore");
      failOpen();
      return false;
    }
    if (!readSem_.open((objectKey_ + ".rs").c_str())) {
      handleError(dbDatabaseOpenError, "Failed to initialize database readers semaphore");
      failOpen();
      return false;
    }
    if (!upgradeSem_.open((objectKey_ + ".us").c_str())) {
      handleError(dbDatabaseOpenError, "Failed to initialize database upgrade semaphore");
      failOpen();
      return false;
    }
    if (!backupCompletedEvent_.open((objectKey_ + ".bce").c_str())) {
      handleError(dbDatabaseOpenError, "Failed to initialize database backup completed event");
      failOpen();
      return false;
    }

    std::size_t capacity = std::max<std::size_t>(initIndexSize_, dbFirstUserId);
    capacity = (capacity + dbHandlesPerPage - 1) / dbHandlesPerPage * dbHandlesPerPage;
    std::size_t newFileSize = initSize_ != 0 ? initSize_ : dbDefaultInitSize;
    newFileSize = std::max(newFileSize, dbAllocationQuantum * capacity);
    newFileSize = (newFileSize + dbBytesCoveredByBitmapPage - 1) / dbBytesCoveredByBitmapPage *
                  dbBytesCoveredByBitmapPage;

    resetAllocationState();
    threadContext_ = std::make_unique<dbThreadContext<dbDatabaseThreadContext>>();
    attach();

    if (initializing_) {
      if (!cs_.create((objectKey_ + ".cs").c_str(), &monitor_->processLockCount)) {
        handleError(dbDatabaseOpenError, "Failed to initialize database monitor");
        failOpen();
        return false;
      }
      csOpen_ = true;
      if (accessType_ == dbConcurrentUpdate) {
        if (!mutatorCs_.create((objectKey_ + ".mcs").c_str(), &monitor_->mutatorLockCount)) {
          handleError(dbDatabaseOpenError, "Failed to initialize database monitor");
          failOpen();
          return false;
        }
        mutatorCsOpen_ = true;
      }
      writeTurns_.reset();
      readSem_.drain();
      upgradeSem_.drain();
      monitor_->readers = monitor_->writers = 0;
      monitor_->waitingReaders = monitor_->waitingWriters = monitor_->upgradeWaiting = 0;
      monitor_->backupRunning = 0;
      monitor_->lockRequestsInFlight = 0;
      monitor_->lastStaleLockCheck = 0;
      monitor_->delayedCommitOwner = 0;
      monitor_->writerThreadId = 0;
      monitor_->transactionNumber = 1;
      monitor_->mappingVersion = 1;
      monitor_->openCount = 0;
      monitor_->snapshotPins = 0;
      monitor_->snapshotPinOwner = 0;
      std::memset(monitor_->openOwners, 0, sizeof monitor_->openOwners);
      monitor_->changesPending = 0;
      monitor_->committing = 0;
      monitor_->commitLogActive = 0;
      for (int i = 0; i < 2; i++) {
        monitor_->commitLogGeneration[i] = 0;
        monitor_->commitLogRecords[i] = 0;
        monitor_->commitLogTail[i] = 0;
      }
      std::memset(monitor_->dirtyIndexPages, 0, sizeof monitor_->dirtyIndexPages);
      version_ = 1;
      mappingName_ = objectKey_ + ".1";

      if (file_.open(fileName_.c_str(), mappingName_.c_str(), readOnly, newFileSize) != 0) {
        handleError(dbDatabaseOpenError, "Failed to create database file");
        failOpen();
        return false;
      }
      base_ = file_.base();
      header_ = reinterpret_cast<dbFileHeader*>(base_);
      // A file too short to hold a header has never been laid out.
      bool initialized = file_.size() >= sizeof(dbFileHeader) && header_->initialized == 1;
      if (initialized && !readOnly && !replayCommitLog()) {
        failOpen();
        return false;
      }
      if (file_.size() >= sizeof(dbFileHeader) && static_cast<std::uint32_t>(header_->currentRoot) > 1) {
        handleError(dbDatabaseOpenError, "Database file was corrupted: invalid root index");
        failOpen();
        return false;
      }
      if (initialized) {
        monitor_->currentRoot = header_->currentRoot;
        if (header_->dirty) {
          if (readOnly) {
            handleError(dbDatabaseOpenError, "Can not open dirty file in read only moode");
            failOpen();
            return false;
          }
          goBackToEarlierRootIfCommitIncomplete();
          recoverWorkingRoot();
        } else if (header_->fileSize != file_.size()) {
          handleError(dbDatabaseOpenError,
                      "Database file was corrupted: file size in header differs from actual file size");
          failOpen();
          return false;
        }
      } else {
        if (readOnly) {
          handleError(dbDatabaseOpenError, "Can not open uninitialized file in read only mode");
          failOpen();
          return false;
        }
        if (file_.size() < newFileSize) {
          int rc = file_.setSize(newFileSize, mappingName_.c_str(), true);
          if (rc != 0) {
            handleError(dbDatabaseOpenError, "Failed to create database file");
            failOpen();
            return false;
          }
        }
        initializeNewFile(capacity);
      }
      if (!loadSchema(true)) {
        failOpen();
        return false;
      }
      initMutex_.done();
      initializing_ = false;
    } else {
      if (!cs_.open((objectKey_ + ".cs").c_str(), &monitor_->processLockCount) ||
          (accessType_ == dbConcurrentUpdate &&
           !mutatorCs_.open((objectKey_ + ".mcs").c_str(), &monitor_->mutatorLockCount))) {
        handleError(dbDatabaseOpenError, "Failed to open shared semaphore");
        failOpen();
        return false;
      }
      csOpen_ = true;
      mutatorCsOpen_ = accessType_ == dbConcurrentUpdate;
      // Counted before anything is read or written: from here on the
      // process that was alone pins no new snapshot, and the ones it has
      // are waited for.
      {
        MonitorLock lock(cs_);
        dropEndedOpeners();
        countOpen();
      }
      if (!waitForOtherProcessesSnapshots()) {
        handleError(dbDatabaseOpenError,
                    "The database is being read by another process that had it open alone: try again later");
        failOpen();
        return false;
      }
      version_ = 0;  // the first transaction maps the file
      if (!loadSchema(false)) {
        failOpen();
        return false;
      }
    }
    // With a commit delay, commits are written by a thread of their own
    // once the delay has passed or someone waits for the lock.
    if (commitDelay != 0 && !startDelayedCommits(commitDelay)) {
      handleError(dbDatabaseOpenError, "Failed to initialize delayed commit event");
      failOpen();
      return false;
    }
    if (!openCounted_) {
      MonitorLock lock(cs_);
      countOpen();
    }
    opened_ = true;
    return true;
  } catch (...) {
    failOpen();
    throw;
  }
}

// ---- the processes that have the file open --------------------------------------------

void dbDatabase::countOpen() {
  monitor_->openCount += 1;
  openCounted_ = true;
  openSlot_ = -1;
  const auto self = static_cast<std::int32_t>(::getpid());
  for (int i = 0; i < dbOpenOwnerSlots; i++) {
    if (monitor_->openOwners[i] == 0) {
      monitor_->openOwners[i] = self;
      openSlot_ = i;
      break;
    }
  }
}

void dbDatabase::uncountOpen() {
  // A slot no longer this process's was dropped with its count by a
  // process that took this one for gone (its id seen from elsewhere).
  const auto self = static_cast<std::int32_t>(::getpid());
  if (openSlot_ < 0 || monitor_->openOwners[openSlot_] == self) {
    monitor_->openCount -= 1;
    if (openSlot_ >= 0) monitor_->openOwners[openSlot_] = 0;
  }
  openSlot_ = -1;
  openCounted_ = false;
}

int dbDatabase::dropEndedOpeners() {
  const auto self = static_cast<std::int32_t>(::getpid());
  int dropped = 0;
  for (int i = 0; i < dbOpenOwnerSlots; i++) {
    const std::int32_t owner = monitor_->openOwners[i];
    // Only a process that is surely gone: one whose id was taken again
    // stays counted, as before.
    if (owner <= 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    monitor_->openOwners[i] = 0;
    if (monitor_->openCount > 0) monitor_->openCount -= 1;
    dropped += 1;
    std::fprintf(stderr, "Process %d ended with the database %s open: its count is dropped\n", static_cast<int>(owner),
                 fileName_.c_str());
  }
  return dropped;
}

bool dbDatabase::endedOpenersCheckDue() {
  const std::int64_t now = steadyMicros();
  std::int64_t last = endedOpenersCheckedAt_.load(std::memory_order_relaxed);
  return (last == 0 || now - last >= 1000000) &&
         endedOpenersCheckedAt_.compare_exchange_strong(last, now, std::memory_order_relaxed);
}

int dbDatabase::openProcessCount() {
  if (monitor_ == nullptr) return 0;
  MonitorLock lock(cs_);
  dropEndedOpeners();
  return monitor_->openCount;
}

// Lays out a new file: header, both roots and their indexes, the first
// bitmap pages (which mark everything up to their own end as used) and the
// table of tables.
void dbDatabase::initializeNewFile(std::size_t capacity) {
  header_->currentRoot = 0;
  monitor_->currentRoot = 0;
  header_->fileSize = static_cast<std::uint32_t>(file_.size());
  dbRoot* roots = header_->root;
  roots[0].indexOffset = dbPageSize;
  roots[1].indexOffset = static_cast<offs_t>(dbPageSize + capacity * sizeof(offs_t));
  for (int i = 0; i < 2; i++) {
    roots[i].shadowIndexOffset = roots[1 - i].indexOffset;
    roots[i].indexCapacity = roots[i].shadowIndexCapacity = static_cast<std::uint32_t>(capacity);
    roots[i].idsUsed = dbFirstUserId;
    roots[i].freeIdHead = 0;
  }
  header_->formatMajor = dbFormatMajor;
  header_->formatMinor = dbFormatMinor;

  offs_t* index = reinterpret_cast<offs_t*>(base_ + roots[0].indexOffset);
  index[0] = dbFreeHandleFlag;
  const std::size_t used = dbPageSize + 2 * capacity * sizeof(offs_t);
  const std::size_t bitmapPages = (used + dbDataBytesPerBitmapPage - 1) / dbDataBytesPerBitmapPage;
  std::uint8_t* bitmap = reinterpret_cast<std::uint8_t*>(base_ + used);
  const std::size_t usedBytes = (used + bitmapPages * dbPageSize) / (dbAllocationQuantum * 8);
  std::memset(bitmap, 0xFF, usedBytes);
  std::memset(bitmap + usedBytes, 0, bitmapPages * dbPageSize - usedBytes);
  for (std::size_t i = 0; i < dbBitmapPages; i++) {
    index[dbBitmapId + i] = i < bitmapPages ? static_cast<offs_t>(used + i * dbPageSize) | dbPageObjectMarker
                                            : dbFreeHandleFlag;
  }

  currIndex_ = index;
  currIndexSize_ = dbFirstUserId;
  committedIndex_ = reinterpret_cast<offs_t*>(base_ + roots[1].indexOffset);
  committedIndexSize_ = 0;  // nothing is committed yet: every object is private

  createMetatable();

  header_->dirty = 1;
  std::memcpy(committedIndex_, index, dbFirstUserId * sizeof(offs_t));
  int rc = file_.flush();
  if (rc != 0) handleError(dbFileError, "Failed to write database file", rc);
  header_->initialized = 1;
  rc = file_.flush();
  if (rc != 0) handleError(dbFileError, "Failed to write database file", rc);
}

void dbDatabase::createMetatable() {
  const dbTableDescriptor& meta = dbTableDescriptor::metatable();
  std::size_t size = meta.tableRowSize();
  offs_t pos = allocateSpace(size, 0);
  currIndex_[dbMetaTableId] = pos;
  dbTableRow* row = reinterpret_cast<dbTableRow*>(base_ + pos);
  row->size = static_cast<std::uint32_t>(size);
  row->next = row->prev = 0;
  meta.writeTableRow(row, size);
  // The table of tables' own row has always counted 5 columns; files carry it.
  row->nColumns = 5;
}

// ---- close ----------------------------------------------------------------------------

void dbDatabase::attach() {
  if (threadContext_->get() != nullptr) return;
  dbDatabaseThreadContext* ctx = new dbDatabaseThreadContext;
  // Asked of the kernel each time: an id remembered before a fork would name
  // the parent's thread in the child, and the lock's dead-holder check
  // looks for the holder's thread by this id.
  ctx->threadId = static_cast<std::int32_t>(syscall(SYS_gettid));
  dbCriticalSection cs(contextListMutex_);
  ctx->nextContext = contextList_.nextContext;
  ctx->prevContext = &contextList_;
  contextList_.nextContext->prevContext = ctx;
  contextList_.nextContext = ctx;
  threadContext_->set(ctx);
}

void dbDatabase::detach(int flags) {
  dbDatabaseThreadContext* ctx = threadContext();
  if (ctx == nullptr) return;
  if ((flags & dbCommitOnDetach) || (ctx->holdsExclusive && groupPending())) {
    // (Commits of a group wait for the flush: the changes go with them.)
    commit();
  } else if (ctx->holdsShared || ctx->holdsExclusive) {
    if (modified_) {
      MonitorLock lock(cs_);
      monitor_->changesPending = 1;
    }
    endTransaction(ctx);
  }
  if (flags & dbDestroyContext) {
    threadContext_->set(nullptr);
    if (commitDelay_ != 0) {
      dbCriticalSection cs(delayedCommitStopTimerMutex_);
      if (delayedCommitContext_.load() == ctx) {
        ctx->freeAfterCommit = true;  // the commit thread frees it
        return;
      }
    }
    freeContext(ctx);
  }
}

void dbDatabase::destroyContexts() {
  dbCriticalSection cs(contextListMutex_);
  while (contextList_.nextContext != &contextList_) {
    dbDatabaseThreadContext* ctx = contextList_.nextContext;
    contextList_.nextContext = ctx->nextContext;
    delete ctx;
  }
  contextList_.prevContext = &contextList_;
  if (threadContext_) threadContext_->set(nullptr);
}

void dbDatabase::releaseHeldIndexArea() {
  // Whatever the thread has open is committed first, as the close would.
  commit();
  if (!beginTransaction(dbExclusiveLock)) return;
  // With both logs started over no record copies from the held area: a
  // commit of nothing else frees it, with the spare index area and the
  // storage the last commit left for the next one to free.
  if (awaitLoggedSync() == 0 && checkpoint() == 0) {
    setDirty();
    modified_ = true;
  }
  closingCommit_ = true;
  struct Closing {
    bool& flag;
    ~Closing() { flag = false; }
  } closing{closingCommit_};
  commit();
}

bool dbDatabase::closeNeedsLastCommit() const {
  return heldIndexArea_.size != 0 || logSync_->spareCapacity != 0 || logSync_->aheadCapacity != 0 ||
         !logSync_->deferredFrees.empty();
}

void dbDatabase::close() {
  if (!opened_) return;
  std::exception_ptr failure;
  // An index area kept for the logs' records would stay taken in the file.
  // So would the spare index area and the storage the last commit left for
  // the next one (an older build opens the file and knows neither). The
  // thread's own work is committed first, as the detach below would: that
  // commit may leave such storage too.
  if (isWritable() && (threadContext() != nullptr || closeNeedsLastCommit())) {
    try {
      if (threadContext() == nullptr) attach();
      commit();
      if (closeNeedsLastCommit()) {
        try {
          releaseHeldIndexArea();
        } catch (const dbException& e) {
          // Only at the file's last possible size does that commit find no
          // room (it may pass the shop's cap, see roomLimit). Everything
          // committed is in the file and no root reaches that storage: it
          // stays taken and the close goes on (a server at the cap that
          // failed here never stopped).
          if (e.getErrCode() != dbOutOfSpace) throw;
          abandonTransaction();
          std::fprintf(stderr, "%s: no room to give back the storage kept for the commit logs; it stays taken\n",
                       fileName_.c_str());
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
  try {
    detach(dbCommitOnDetach | dbDestroyContext);
  } catch (...) {
    failure = std::current_exception();
    abandonTransaction();
  }
  stopDelayedCommits();
  destroyContexts();
  opened_ = false;
  bool removeLogs = false;
  {
    MonitorLock lock(cs_);
    // A process killed with the file open would keep it counted, and the
    // logs with it, for as long as the others have it open.
    dropEndedOpeners();
    uncountOpen();
    // Clean only when everything changed has been committed (and so
    // written): a later open then needs no recovery.
    if (header_ != nullptr && header_->dirty && isWritable() && monitor_->writers == 0 && !modified_ &&
        file_.flush() == 0 && checkpoint() == 0) {
      header_->dirty = 0;
      file_.flush(0, sizeof(dbFileHeader));
    }
    // The last to close a clean file takes its logs away: empty, they tell
    // nothing, and a file put in its place later (a restored copy) must not
    // meet records of another.
    removeLogs = header_ != nullptr && header_->dirty == 0 && isWritable() && monitor_->openCount == 0 &&
                 monitor_->commitLogRecords[0] == 0 && monitor_->commitLogRecords[1] == 0;
  }
  unbindTables();
  closeCommitLogs();
  logSync_->forget();
  if (removeLogs) {
    for (int log = 0; log < 2; log++) std::remove(dbCommitLog::pathFor(fileName_, log).c_str());
  }
  file_.close();
  releaseSharedObjects();
  if (failure) std::rethrow_exception(failure);
}

void dbDatabase::unbindTables() {
  dbTableDescriptor::newLayoutEpoch();
  for (dbTableDescriptor* t = tables_; t != nullptr;) {
    dbTableDescriptor* next = t->nextInDatabase;
    t->tableId = 0;
    t->nextInDatabase = nullptr;
    if (!t->tied) t->database = nullptr;
    t = next;
  }
  tables_ = nullptr;
}

void dbDatabase::releaseSharedObjects() {
  // The initialisation mutex goes first: whoever finds it gone initialises
  // afresh, and this process no longer uses the other objects.
  if (initMutexOpen_) {
    if (initializing_) initMutex_.done();
    initMutex_.close();
  }
  initMutexOpen_ = initializing_ = false;
  base_ = nullptr;
  header_ = nullptr;
  currIndex_ = committedIndex_ = nullptr;
  currIndexSize_ = committedIndexSize_ = 0;
  version_ = 0;
  if (csOpen_) cs_.close();
  if (mutatorCsOpen_) mutatorCs_.close();
  csOpen_ = mutatorCsOpen_ = false;
  writeTurns_.close();
  readSem_.close();
  upgradeSem_.close();
  backupCompletedEvent_.close();
  shm_.close();
  monitor_ = nullptr;
}

// Releases everything a failed open made, the initialisation mutex first of
// all: otherwise every later opener would wait for it for ever.
void dbDatabase::failOpen() {
  if (openCounted_) {
    MonitorLock lock(cs_);
    uncountOpen();
  }
  stopDelayedCommits();
  if (csOpen_) abandonTransaction();
  if (threadContext_) destroyContexts();
  unbindTables();
  closeCommitLogs();
  logSync_->forget();
  file_.close();
  releaseSharedObjects();
  modified_ = false;
}

// Throws away what the calling thread's transaction changed and releases its
// locks, whatever state a failure left it in.
void dbDatabase::abandonTransaction() {
  dbDatabaseThreadContext* ctx = threadContext();
  if (ctx == nullptr) return;
  try {
    if (modified_ && header_ != nullptr && (ctx->holdsExclusive || ctx->holdsMutator)) rollback();
  } catch (const dbException&) {
    // The file stays dirty: the next open brings it back to the committed state.
  }
  if (ctx->holdsShared || ctx->holdsExclusive || ctx->holdsMutator) endTransaction(ctx);
}
