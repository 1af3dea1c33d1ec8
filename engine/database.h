#pragma once
// dbDatabase: one database file, mapped whole into memory, shared by every
// thread of every process that opens it.
//
// Storage: every object (record, bitmap page, index structure) is reached
// through an object id and the working root's object index. The committed
// root's index and everything it reaches are never written while a
// transaction runs (copy on write); a commit makes the working root the
// committed one by switching one header word.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/commit_log.h"
#include "engine/descriptor.h"
#include "engine/exception.h"
#include "engine/file.h"
#include "engine/format.h"
#include "engine/l2list.h"
#include "engine/monitor.h"
#include "engine/snapshot.h"
#include "engine/sync.h"

class dbAnyCursor;
class dbQuery;
struct dbCommitGroup;
struct dbLoggedSync;
class dbCompiledQuery;
struct dbExprNode;

// What the database keeps for each thread that uses it.
class dbDatabaseThreadContext {
 public:
  dbDatabaseThreadContext() = default;
  // Cursors still on the list leave it (they keep their selections).
  ~dbDatabaseThreadContext() {
    while (!cursors.isEmpty()) cursors.next->unlink();
  }
  dbDatabaseThreadContext(const dbDatabaseThreadContext&) = delete;
  dbDatabaseThreadContext& operator=(const dbDatabaseThreadContext&) = delete;

  dbDatabaseThreadContext* nextContext = nullptr;  // the database's list of contexts
  dbDatabaseThreadContext* prevContext = nullptr;
  std::int32_t holdsShared = 0;
  std::int32_t holdsExclusive = 0;
  std::int32_t seenTransactionNumber = 0;
  std::int32_t holdsMutator = 0;
  std::int32_t threadId = 0;
  bool commitDelayed = false;
  bool freeAfterCommit = false;
  dbL2List cursors;  // the thread's active cursors, reset at the end of its transaction
};

class dbDatabase {
 public:
  enum dbAccessType {
    dbReadOnly = 0,
    dbAllAccess = 1,
    dbConcurrentRead = 2,    // readers see the committed state while one writer works
    dbConcurrentUpdate = 3,  // writers serialised by the mutator lock, readers not blocked
  };
  enum dbLockType {
    dbSharedLock = 0,
    dbExclusiveLock = 1,
    dbCommitLock = 2,  // the exclusive lock taken by a mutator holder to commit or grow the file
  };
  enum dbDetachFlags { dbCommitOnDetach = 1, dbDestroyContext = 2 };
  // Points of a commit, for tests that stop a process there.
  enum dbCommitStage {
    dbCommitReplacedFreed = 1,  // the new state is complete in memory, nothing flushed yet
    dbCommitDataFlushed = 2,    // everything the new root reaches is on disk; the header not switched
    dbCommitRootSwitched = 3,   // the header names the new root and is on disk
    dbCommitFinished = 4,       // the working root is a copy of the new committed one
    dbCommitUnlocked = 5,       // a group's commit has let go of the lock; its threads are not told yet
    dbCommitUnsynced = 6,       // a logged commit has let go of the lock; its record is written, not yet synced
  };
  // Called (when set) at each stage of every commit of this process. A
  // commit written in one flush (the usual one) passes dbCommitReplacedFreed
  // and then dbCommitRootSwitched (everything on disk), never
  // dbCommitDataFlushed.
  static void (*commitProbe)(dbCommitStage stage);
  // Whether a commit that fits the commit record is written in one flush
  // (on by default; tests turn it off to reach the two-flush path).
  static bool singleFlushCommits;
  // Whether a logged commit's record is synced after the writers' lock is
  // let go (commit_group.h's dbLoggedSync) also when it does not come
  // through groupCommit (tests; the serve loops' commits always do).
  static bool syncAfterUnlockAlways;
  // Whether commits go to the commit log when they can (commit_log.h; on by
  // default; tests turn it off to reach the paths without it), and how many
  // bytes of records the log takes before a commit first checkpoints (the
  // whole file flushed, the log started over).
  static bool commitLogging;
  static std::size_t commitLogLimit;
  // How much of the object index a commit copies into a new spare area of
  // the rotation (dbLoggedSync), at most: an index larger than that fills
  // its spare over several commits, each synced under the lock, instead of
  // one commit logging it whole. Whole pages of the index. Small enough
  // that those slices (logged, and file pages the checkpoint writes back)
  // do not fill the log faster than a checkpoint empties the other.
  static std::size_t spareFillBytes;
  // How much of the index a commit copies into each of the two areas the
  // index moves into next, after the pages it left behind (at most as much
  // again). Whole pages. Small: those pages are the file's, which the
  // running checkpoint writes back too; at 256 KB a commit, flat out, the
  // commit that found the log full waited 150-250 ms for that checkpoint.
  static std::size_t aheadFillBytes;

  static constexpr unsigned dbWaitForever = 0xFFFFFFFFu;
  static constexpr std::size_t dbDefaultInitSize = 1024 * 1024;
  static constexpr std::size_t dbDefaultExtensionQuantum = 4 * 1024 * 1024;
  static constexpr std::size_t dbDefaultInitIndexSize = 64 * 1024;
  static constexpr int dbMaxParallelScanThreads = 64;
  // Opens that find the database closed under them start over at most this often.
  static constexpr int maxOpenAttempts = 100;

  // The programs use the defaults: read-write, a 1 MB new file, 4 MB
  // extension quantum, 65536 index entries, one scan thread.
  explicit dbDatabase(dbAccessType accessType = dbAllAccess, std::size_t initSize = 0,
                      std::size_t extensionQuantum = dbDefaultExtensionQuantum,
                      std::size_t initIndexSize = dbDefaultInitIndexSize, int nThreads = 1);
  // Prints the error and, for the throwing classes, throws dbException.
  virtual void handleError(int errClass, const char* msg = nullptr, int arg = 0);
  // A database still open is released without committing: its file stays
  // dirty and the next open brings it back to the last committed state.
  virtual ~dbDatabase();
  dbDatabase(const dbDatabase&) = delete;
  dbDatabase& operator=(const dbDatabase&) = delete;

  // ---- open and close ----------------------------------------------------
  // Opens (or creates) the file and loads the schema of every registered
  // table. The named objects that processes share are named after the
  // file's absolute path, whatever `name` is. False after reporting a
  // failure; engine exceptions (dbException) propagate.
  bool open(const char* name, const char* fileName, unsigned lockTimeout = dbWaitForever, unsigned commitDelay = 0);
  void close();
  bool isOpen() const { return opened_; }
  // Lets schema loading drop stored fields that the program no longer declares.
  void setAllowDroppedFields(bool on) { allowDroppedFields_ = on; }
  bool allowDroppedFields() const { return allowDroppedFields_; }

  // ---- threads and transactions --------------------------------------------
  void attach();
  void detach(int flags = dbCommitOnDetach | dbDestroyContext);
  // False only when the file could not be mapped in this process.
  bool beginTransaction(dbLockType mode);
  bool beginExclusive() { return beginTransaction(dbExclusiveLock); }
  // Whether a thread (of any process) waits for the exclusive lock: a long
  // reader asks it between two steps of its work, to let the writer go first.
  bool writerWaiting() const {
    return std::atomic_ref<std::int32_t>(monitor_->waitingWriters).load(std::memory_order_relaxed) != 0;
  }
  void commit();
  // A commit for a caller that holds nothing another writer could need (the
  // serve loop between two requests): when other threads wait for the
  // exclusive lock, it lets them make their changes on top of this one and
  // returns once one flush has written them all (a failed flush throws, as
  // commit does). A later thread's rollback goes back to the state this one
  // left, never behind it. Otherwise the same as commit().
  void groupCommit();
  // Whether groupCommit groups at all (on by default; tests turn it off).
  static bool groupCommits;
  // Commits one group takes at most, and how long (milliseconds) it stays
  // open for more at least (as long as the last commit took to write, up
  // to 50 ms, when that was longer).
  static int maxGroupedCommits;
  static unsigned maxGroupMillis;
  // Inside a group the lock goes from writer to writer; look-ups that
  // queued meanwhile go first once the oldest of them has waited this long
  // (microseconds), and at the latest when the group is written.
  static unsigned groupReaderWaitMicros;
  void rollback();
  // Releases the calling thread's locks without committing; its changes stay
  // for a later commit or rollback (not for concurrent update).
  void unlockWithoutCommit();
  // Marks the file as changed (on disk before the first change) and the
  // transaction as modified. Called by everything that allocates.
  void setDirty();
  // Marks the current transaction as modified.
  void setModified() { modified_ = true; }
  bool isModified() const { return modified_; }
  // Changes (to a number no database of the process had before) whenever
  // this process's records move otherwise than by its own writes: an open,
  // a rollback, a dead writer's changes dropped, another process's commit
  // or rollback seen by a writer. Whatever a program keeps in memory about
  // the records, kept up to date by its own writes, holds while it stays.
  std::uint64_t stateEpoch() const { return stateEpoch_; }
  dbDatabaseThreadContext* threadContext() const { return threadContext_ ? threadContext_->get() : nullptr; }

  // ---- snapshots (snapshot.cpp) ---------------------------------------------
  // A reader that must not hold the writers back pins the last committed
  // state instead of taking the shared lock: from beginSnapshot to
  // endSnapshot the calling thread reads that state and no other, with no
  // lock (its beginTransaction(dbSharedLock), commit and rollback do
  // nothing), and writers go on meanwhile; space the state can still see is
  // not reused until the reader lets go. A snapshot reader never writes.
  // False (nothing pinned; the caller reads under the shared lock) when the
  // thread already holds a lock or a snapshot, or another process has the
  // file open. `checkedCopy`: the reader only copies the file
  // (copySnapshotFile), so once it is cut off its space goes back to use at
  // once.
  bool beginSnapshot(bool checkedCopy = false);
  void endSnapshot();
  bool inSnapshot() const;
  // Whether the space held back for the readers has passed half its bound:
  // a reader that can move on to a newer state between two steps of its
  // work (a report between two records) should, with renewSnapshot (the
  // calling thread's cursors end, as at the end of a transaction).
  bool snapshotPressed() const;
  bool renewSnapshot();
  // Helper threads of one reader (a long report reading its records on
  // several threads) read the reader's own pinned state: the reader hands
  // out sharedSnapshot() (null when it reads none of this database), each
  // helper reads inside a dbSnapshotShare of it, and the reader neither
  // renews nor ends its snapshot until every helper has left. Helpers only
  // read records by id (liveRecord, prefetchRecord): no cursor, no
  // transaction. A cut-off throws in the helper as in the reader.
  dbSnapshot* sharedSnapshot() const {
    dbSnapshot* s = activeSnapshot_;
    return s != nullptr && s->db == this ? s : nullptr;
  }
  class dbSnapshotShare {
   public:
    explicit dbSnapshotShare(dbSnapshot* s) : before_(activeSnapshot_) { activeSnapshot_ = s; }
    ~dbSnapshotShare() { activeSnapshot_ = before_; }
    dbSnapshotShare(const dbSnapshotShare&) = delete;
    dbSnapshotShare& operator=(const dbSnapshotShare&) = delete;

   private:
    dbSnapshot* before_;
  };
  // A reader that holds its state longer than this (seconds), or the
  // oldest reader once more than snapshotHeldLimit bytes are held back
  // (0, the default: as many as the file's size, at least 512 MB), is cut
  // off: it is logged, its reads throw dbException(dbSnapshotGone), and
  // what was held back for it is reused. (A 3-year report of a big chain
  // reads for seconds and holds back a few hundred KB per second of sales;
  // a backup of it, some 20 MB per second for half a minute.)
  static unsigned snapshotLimitSeconds;
  static std::size_t snapshotHeldLimit;
  // A write that finds the file at its cap while space is held back for
  // readers cuts those readers off and takes the space back; a reader that
  // must hear it first (one not only copying) is waited for this long
  // (milliseconds), and if it has not let go by then the write is refused.
  static unsigned fullFileReaderWaitMillis;
  // The length of the file the pinned state needs, and the file as that
  // state (a database file that opens at it) copied into out, that many
  // bytes; throws (dbSnapshotGone) when the snapshot is cut off meanwhile.
  std::size_t snapshotFileSize() const;
  void copySnapshotFile(char* out) const;
  // The same, handed over in pieces of at most 8 MB, in order. (A copy
  // that is read as it is needed, by any thread: dbSnapshotCopy.)
  void copySnapshotFile(const std::function<void(const char*, std::size_t)>& put) const;
  // Bytes of storage free in the bitmap but held back for pinned readers,
  // the bound past which the oldest is cut off, and how many are pinned.
  std::size_t heldBackBytes();
  std::size_t heldBackBound() const;
  std::size_t pinnedSnapshots();
  // The spare index buffers the process keeps for the next pins, and the
  // index entries pins have copied so far from the committed index areas
  // (a commit may wait for those) and from each other's copies.
  std::size_t spareIndexBuffers();
  std::size_t indexEntriesCopiedFromArea();
  std::size_t indexEntriesCopiedFromPeers();
  // The id after `current` in its table's chain, as the reader's state has
  // it (the link of a committed record may be written in place).
  oid_t chainNext(oid_t current, const dbRecord* rec);

  // ---- objects ---------------------------------------------------------------
  // All of these need a transaction (changes: the exclusive lock).
  dbRecord* getRow(oid_t oid);
  dbTableRow* getTableRow(oid_t tableId) { return static_cast<dbTableRow*>(getRow(tableId)); }
  // Hints for a reader that knows which records it reads next: the
  // processor fetches an index entry, or a record's first two lines, before
  // they are read. An id out of range or free is let be (a prefetch never
  // faults), so they need no checks and never throw.
  void prefetchEntry(oid_t oid) const {
    const IndexView view = hintIndex();
    if (oid < view.size) __builtin_prefetch(&view.index[oid]);
  }
  // The record's first `bytes` (two lines unless asked for more).
  void prefetchRecord(oid_t oid, std::size_t bytes = 128) const {
    const IndexView view = hintIndex();
    if (oid >= view.size) return;
    const char* p = base_ + (view.index[oid] & ~(dbFreeHandleFlag | dbFlagsMask));
    for (std::size_t line = 0; line < bytes; line += 64) __builtin_prefetch(p + line);
  }
  char* pageOf(oid_t oid);
  // A record the caller may change (a private copy of a committed one).
  char* writableRecord(oid_t oid);
  // The same, newSize bytes long: next and prev are kept, size set, the rest
  // left for the caller to fill.
  char* writableRecord(oid_t oid, std::size_t newSize);
  char* writablePage(oid_t oid);
  // The working index entry of an id (offset plus marker, or a free id).
  offs_t objectEntry(oid_t oid) const { return currIndex_[oid]; }
  // The record an id names in the state this thread reads (its snapshot,
  // else the working state); null for 0, an id past the index, a free id or
  // an internal object. It proves nothing about the record's table.
  const dbRecord* liveRecord(oid_t oid) const {
    const IndexView view = readIndex();
    if (oid == 0 || oid >= view.size) return nullptr;
    const offs_t pos = view.index[oid];
    if (pos == 0 || (pos & (dbFreeHandleFlag | dbFlagsMask)) != 0) return nullptr;
    return reinterpret_cast<const dbRecord*>(base_ + pos);
  }
  // Whether an object still shares its storage with the committed state
  // (inside a group of commits: with the state the group's earlier commits
  // left), so that changing it takes a new copy.
  bool sharedWithCommitted(oid_t oid) const {
    if (savedPages_ == nullptr) return sharesCommittedStorage(oid);
    if (oid >= savedIdCount_) return false;
    const offs_t* saved = savedPages_[oid / dbHandlesPerPage];
    return currIndex_[oid] == (saved != nullptr ? saved[oid % dbHandlesPerPage] : committedIndex_[oid]);
  }
  bool sharesCommittedStorage(oid_t oid) const {
    return oid < committedIndexSize_ && currIndex_[oid] == committedIndex_[oid];
  }

  // ---- space and ids -----------------------------------------------------------
  // Offset of `size` bytes (rounded up to 16). With an oid the object's bytes
  // are copied there and its working entry moved there, keeping its marker.
  offs_t allocateSpace(std::size_t size, oid_t oid = 0);
  void freeSpace(offs_t pos, std::size_t size);
  // Moves the allocation cursor of the place's kind back to a place made free.
  void noteFreedPlace(offs_t pos, std::size_t size);
  // Private copies of the bitmap pages covering [pos, pos + size).
  void shadowBitmapPages(offs_t pos, std::size_t size);
  // First of n consecutive new ids (a single id may reuse a freed one).
  oid_t newObjectIds(std::size_t n);
  void releaseObjectIds(oid_t oid, std::size_t n);
  oid_t newInternalObject(int marker);
  void dropInternalObject(oid_t oid);
  // A new record of `size` bytes appended to the table's chain.
  oid_t newRecord(oid_t tableId, std::size_t size);
  void dropRecord(oid_t tableId, oid_t oid);
  void growFile(std::size_t size);
  // Enters n page objects under the consecutive ids from `first`: the
  // 4096-byte pieces of the block at `pos` (index structures).
  void enterPageObjects(oid_t first, offs_t pos, std::size_t n);

  // ---- records (record.cpp) -----------------------------------------------------------
  // Stores a new record of `table` packed from the application record; ref
  // receives its id. Takes the exclusive lock.
  void insertRecord(dbTableDescriptor* table, dbAnyReference* ref, const void* record);
  // The same for a record that keeps a copy of its own object id in the
  // int4 field `ownId`: the field of the application record is set to the
  // new id before the record is packed, so it is stored once, not stored
  // and then written again.
  void insertRecord(dbTableDescriptor* table, dbAnyReference* ref, void* record, const dbFieldDescriptor* ownId);
  // Replaces the stored record oid by the application record. Texts and
  // arrays of the application record that pointed into the replaced stored
  // record point into the new one afterwards (same values).
  void update(oid_t oid, dbTableDescriptor* table, void* record);
  // Removes one record (the caller holds the exclusive lock).
  void removeRecord(dbTableDescriptor* table, oid_t oid);
  void removeAllRecords(dbTableDescriptor* table);
  // Whether oid names a live record of `table` (and not of another table,
  // nor an internal object). Proved through the table's hash index with the
  // most keys while its chains are short, else a T-tree, else by walking the
  // record's chain to the nearer end: cheap for tables with an index and for
  // recent records.
  bool isRecordOf(dbTableDescriptor* table, oid_t oid);
  // Makes the cursor's selection the whole table and puts the cursor on the
  // calling thread's list.
  void selectAll(dbAnyCursor& cursor);
  // Puts a cursor on the calling thread's list of active cursors.
  void linkCursor(dbAnyCursor& cursor);
  // Tells the calling thread's cursors that a record changed or went away.
  void refreshCursors(oid_t oid, bool removed);
  // Inverse references: `field` of record `from` refers to `to`.
  void addInverseReference(dbFieldDescriptor* field, oid_t from, oid_t to);
  void dropInverseReference(dbFieldDescriptor* field, oid_t from, oid_t to);
  void dropInverseReferencesOf(dbTableDescriptor* table, oid_t oid);

  // ---- selection (select.cpp) ------------------------------------------------------
  // Makes the cursor's selection the records of its table that satisfy the
  // query, in ORDER BY order, through indexes where the condition allows.
  // A query that does not compile leaves the selection empty.
  void select(dbAnyCursor* cursor, dbQuery& query);
  // Whether the stored record oid of `table` satisfies the condition (the
  // cursor gives the parameter base).
  bool evaluate(dbExprNode* condition, oid_t oid, dbTableDescriptor* table, dbAnyCursor* cursor);

  // ---- schema ----------------------------------------------------------------------
  // Binds every registered table to this database (storing rows for new
  // ones). `alter`: this process initialised the database, so it may change
  // stored layouts. False after reporting a failure.
  bool loadSchema(bool alter);
  // The descriptor bound to this database for `desc` (itself), or null.
  dbTableDescriptor* findBoundDescriptor(dbTableDescriptor* desc) const;
  dbTableDescriptor* boundTables() const { return tables_; }
  // Regrows the hash indexes of the bound tables whose bucket count is a
  // multiple of 31 (files of older builds: such a table puts every key
  // below 2^24 into one bucket in 31). In the caller's exclusive
  // transaction; answers the number regrown.
  int mendHashIndexes();
  // A new table row in the table of tables for desc, which it binds.
  void storeNewTable(dbTableDescriptor* desc);
  // Creates the indexes the fields ask for and forgets those they no longer
  // ask for. False when that is not allowed (`alter` off).
  bool syncIndexes(bool alter, dbTableDescriptor* desc);

  // ---- state, for the engine's other layers and the tests --------------------------
  dbFileHeader* header() const { return header_; }
  dbSharedState* monitor() const { return monitor_; }
  // The processes that have the file open, this one included, after the
  // counts of processes that ended with it open are dropped.
  int openProcessCount();
  // Groups of commits this process has written and told its threads of.
  std::uint64_t writtenGroups() const;
  char* baseAddress() const { return base_; }
  const dbMappedFile& file() const { return file_; }
  const std::string& databaseName() const { return databaseName_; }
  const std::string& fileName() const { return fileName_; }
  // The prefix of the names of the objects this database shares between processes.
  const std::string& objectKey() const { return objectKey_; }
  const std::string& mappingName() const { return mappingName_; }
  dbAccessType accessType() const { return accessType_; }
  std::size_t workingIdCount() const { return currIndexSize_; }
  std::size_t committedIdCount() const { return committedIndexSize_; }
  std::size_t extensionQuantum() const { return extensionQuantum_; }
  unsigned lockTimeout() const { return lockTimeout_; }
  int parallelScanThreads() const { return nThreads_; }
  bool isWritable() const { return accessType_ == dbAllAccess || accessType_ == dbConcurrentUpdate; }

  // ---- room ----------------------------------------------------------------
  // The file never grows past its cap: the format's 2 GB unless set lower
  // (tests, and a shop that wants its warning earlier), rounded down to
  // whole 512 KB of file. A write that would need more is refused with
  // class 6 (dbShortageOf: fileFull) and rolled back by its caller. The
  // last bytes below the cap (commitReserve: 2 MB, a thirty-second of a
  // small cap, never under 512 KB) are kept for the commit itself (copies of
  // bitmap pages) and for removals (copies of neighbours and index nodes),
  // so that a commit of writes that did get room does not fail for want of
  // it, and a full file can still be made room in.
  void setSpaceLimit(std::size_t bytes);
  std::size_t spaceLimit() const { return spaceLimit_; }
  std::size_t commitReserve() const;
  // The file's present length (as the header says).
  std::size_t fileSize() const { return header_ != nullptr ? header_->fileSize : 0; }
  // True from the first write refused for the file being full until that
  // much room has been freed again that writes can be expected to go on
  // (fileRoomAgain bytes freed net since).
  bool fileFull() const { return fileFull_.load(std::memory_order_relaxed); }
  static constexpr std::size_t fileRoomAgain = 1024 * 1024;
  // The length a file of oldSize bytes grows to for a place ending at size,
  // within limit: doubling below doublingLimit (64 MB; a benchmark raises
  // it to compare with doubling all the way), steps of growthStepLimit
  // (1 MB) above, or of the extension quantum when smaller.
  static std::size_t grownFileSize(std::size_t oldSize, std::size_t size, std::size_t limit,
                                   std::size_t extensionQuantum);
  static std::size_t doublingLimit;
  static std::size_t growthStepLimit;
  // The capacity a full object index of oldCapacity entries grows to for
  // `needed` entries: doubling below indexDoublingLimit entries, half
  // again above, in whole index pages.
  static std::size_t grownIndexCapacity(std::size_t oldCapacity, std::size_t needed);
  static constexpr std::size_t indexDoublingLimit = std::size_t(1) << 20;
  // The committed index area a moved index left, while records of the
  // commit logs may still copy from it ({0, 0} when none): taken in the
  // bitmap, reached by no root.
  std::pair<offs_t, std::size_t> heldIndexArea() const { return {heldIndexArea_.pos, heldIndexArea_.size}; }
  // While commits go to the log: the spare index area (the state of the
  // commit before the last) and the storage the last commit replaced, which
  // the next one frees; taken in the bitmap, reached by no root.
  std::vector<std::pair<offs_t, std::size_t>> storageKeptForTheLog() const;
  // Copies a whole object index into a new area: in a few threads when it
  // is large, each taking its share of the first writes to the area's
  // pages (a 48 MB copy into pages of the file never written before took
  // 0.2 s on one thread, with every till waiting on the writer's lock).
  static void copyIndexArea(void* to, const void* from, std::size_t bytes);

  // The name prefix of the shared objects of the database in `fileName`:
  // its absolute path with every link and "." or ".." resolved.
  static std::string objectKeyOf(const char* fileName);

 private:
  // Index structures of a field (kind 1 hashed, 2 tree), made, filled and
  // dropped by schema loading, for the kinds indexStructureAvailable names.
  // A field whose kind of index the engine cannot build keeps its flag
  // without an index (and the stored row keeps what it has); the first open
  // of an engine that builds it makes it.
  bool indexStructureAvailable(int kind) const;
  oid_t createFieldIndex(dbFieldDescriptor* field, int kind, std::size_t nRows);
  void insertIntoFieldIndex(dbFieldDescriptor* field, int kind, oid_t index, oid_t record, std::size_t nRows);
  void dropFieldIndex(int kind, oid_t index);
  // Record upkeep: take a record out of an index (by its stored key), and
  // empty an index.
  void removeFromFieldIndex(dbFieldDescriptor* field, int kind, oid_t index, oid_t record);
  void purgeFieldIndex(int kind, oid_t index);
  // A stored table whose layout differs from the program's, met by the
  // process that may alter the schema: converts its records (or, for an
  // empty table, only its row) and binds desc. False (reported) on a
  // read-only database.
  bool changeTableLayout(oid_t tableId, dbTableDescriptor* desc);
  // Converts every record of the table to desc's layout and rewrites its row.
  void convertTable(oid_t tableId, dbTableDescriptor* desc);
  // Writes desc's row over the stored one (keeping the record count and
  // chain), dropping the indexes the stored row still names; binds desc.
  void rewriteTableRow(oid_t tableId, dbTableDescriptor* desc);

  struct Cursor {
    oid_t page;
    std::size_t offs;
  };
  struct Reservation {
    Reservation* next;
    offs_t pos;
    std::size_t size;
  };
  // The monitor's process-wide lock, held for a scope.
  class MonitorLock {
   public:
    explicit MonitorLock(dbProcessLock& lock) : lock_(lock) { lock_.enter(); }
    ~MonitorLock() { lock_.leave(); }
    MonitorLock(const MonitorLock&) = delete;
    MonitorLock& operator=(const MonitorLock&) = delete;

   private:
    dbProcessLock& lock_;
  };

  // open, close
  void resetAllocationState();
  void initializeNewFile(std::size_t capacity);
  void createMetatable();
  void releaseSharedObjects();
  void failOpen();
  void abandonTransaction();
  void unbindTables();
  void bindTable(dbTableDescriptor* desc, oid_t tableId);
  void destroyContexts();

  // transactions
  void lockShared(dbDatabaseThreadContext* ctx);
  // One round of a lock wait that timed out: whether a holder is taken as
  // dead (the caller holds the monitor lock).
  bool staleLockCheckDue();
  bool writerIsDead();
  void takeOverFromDeadWriter();
  void resetCursors(dbDatabaseThreadContext* ctx);
  void signalDelayedCommit();
  void probe(dbCommitStage stage) {
    if (commitProbe != nullptr) commitProbe(stage);
  }
  void lockExclusive(dbDatabaseThreadContext* ctx);
  void endTransaction(dbDatabaseThreadContext* ctx);
  // The threads a change of the lock's state lets go, woken once the
  // monitor's mutex is released: a thread woken while the waker still holds
  // it would block on the mutex at once and need waking a second time.
  struct dbWakes {
    std::int32_t readers = 0;
    bool writer = false;
    bool upgrader = false;
  };
  void wake(const dbWakes& w);
  static std::int64_t steadyMicros();
  // The open counts of processes that ended with the file open, under the
  // monitor's mutex: countOpen and uncountOpen are this process's own,
  // dropEndedOpeners drops (and logs) those of recorded processes that are
  // gone and answers how many; endedOpenersCheckDue lets a caller that
  // meets another process's count at every call look once a second.
  void countOpen();
  void uncountOpen();
  int dropEndedOpeners();
  bool endedOpenersCheckDue();
  bool followFileVersion();
  void useCurrentRoots(int committedRoot);
  void writeCommit(dbDatabaseThreadContext* ctx);
  // Group commit (group_commit.cpp). commitGroup writes the working state
  // (every grouped commit's changes) and tells the group's waiting threads
  // how it went.
  // `grouped`: called by groupCommit (its record may be synced after the
  // lock is let go).
  void commitGroup(dbDatabaseThreadContext* ctx, bool grouped = false);
  bool groupPending() const { return savedPages_ != nullptr; }
  // Whether another thread may take the lock and go on with the group:
  // writers wait, only this process has the file open, the group is young.
  bool groupMayGrow(int members);
  // The state the next grouped commit's rollback goes back to.
  void takeSavepoint();
  void dropSavepoint();
  void rollbackToSavepoint();
  // Storage of an object unchanged since the savepoint that this commit
  // replaces or drops: committed storage is freed by the commit that writes
  // the group; storage an earlier commit of the group wrote is freed once
  // this one is done (a rollback needs it back).
  void retireStorage(bool committedStorage, offs_t pos, std::size_t size);
  void freeRetiredStorage();
  // The same for the working index area left behind when the index grows:
  // false when it is no savepoint's (free it now).
  bool retireIndexArea(offs_t pos, std::size_t size);
  // After a rollback to the savepoint: hand the lock to the next writer or
  // write the group.
  void continueGroupAfterRollback(dbDatabaseThreadContext* ctx);
  // Lets go of the exclusive lock inside a group: to the readers waiting,
  // else to the next writer (one waits: groupMayGrow).
  void handOverInGroup(dbDatabaseThreadContext* ctx);
  void recoverWorkingRoot();
  void cutDanglingTailLinks();
  // The commit record (commit_record.cpp). writeCommitRecord describes the
  // commit about to switch to root w in the header page; false (key
  // cleared) when the commit must take two flushes.
  bool writeCommitRecord(int w, std::size_t committedCount, bool grew);
  // Calls add(offset, length with the range flags) for every byte range the
  // commit to root w must make durable; false when add refused one.
  // `forLog`: the list of a commit log record. An index page is listed by
  // its changed chunks, not whole, and the bitmap pages are left out (a
  // replay builds the bitmap anew from the objects).
  bool listCommitRanges(int w, std::size_t committedCount, bool grew,
                        const std::function<bool(offs_t, std::uint32_t)>& add, bool forLog = false);
  // The copy-back of `count` index entries (a whole page, or the entries
  // from the page where the committed ids ended to the last id) into the
  // working area: the changed chunks copied and noted for the log, the
  // whole stretch for the commit record. Only the first `known` entries are
  // known to hold in the file what the log gave them; a chunk with any
  // entry after them (ids past the old root's last) is copied and noted
  // whatever it holds.
  void copyBackIndexEntries(offs_t* working, const offs_t* committed, std::size_t count, std::size_t known,
                            offs_t offset);
  // The commit logs (logged_commit.cpp). logCommit appends the commit to
  // root w and waits until the record is durable: 0, an errno, or -1 (nothing
  // done) when this commit cannot go to the log.
  // `mayDefer`: a record that is not its log's first is only written, and
  // `deferredLog` names its log; syncDeferredRecord syncs it once the lock
  // is let go.
  int logCommit(int w, std::size_t committedCount, bool grew, bool mayDefer = false, int* deferredLog = nullptr);
  // Syncs the record this thread's commit left unsynced (0 when none): 0 or
  // errno. awaitLoggedSync waits for a record in flight (`wait`; under the
  // writer's lock) and deals with a sync that failed: 0, or the errno that
  // refuses this commit.
  int syncDeferredRecord(const dbDatabaseThreadContext* ctx);
  int awaitLoggedSync(bool wait = true);
  void waitForLoggedSyncToLand();
  // After a sync that failed with later work on top: the last durable state
  // taken up again as after a crash.
  void goBackToDurableState();
  std::unique_ptr<dbLoggedSync> logSync_;
  bool deferSyncAllowed_ = false;  // set by commitGroup for its writeCommit
  bool closingCommit_ = false;     // the close's last commit: no spare, nothing kept for later
  // Commits go on in the other log (started over); a thread flushes the
  // whole file and then starts the full one over.
  int switchCommitLog();
  // Waits for a running checkpoint thread: its result.
  int joinCheckpoint();
  // Flushes the whole file, then starts both logs over, when they hold
  // records.
  int checkpoint();
  // At the open of a dirty file: the logs' records written back. False
  // when a log could not be read or the file not written.
  bool replayCommitLog();
  // Marks in the committed root's bitmap pages exactly the space that root
  // uses: the header page, both index areas and every live object.
  void rebuildBitmap();
  int openCommitLog(int log);
  int resetCommitLog(int log, bool giveRoomBack = true);
  void closeCommitLogs();
  dbCommitLog commitLogs_[2];
  std::vector<dbCommitLog::Range> logRanges_;
  std::vector<std::uint32_t> logCopySources_;  // where each copy range of logRanges_ copies from
  std::thread checkpointThread_;
  int checkpointResult_ = 0;
  // What paces a running checkpoint's write-back: how far the active log
  // has filled (its tail, kept by the commits) and whether a commit waits
  // for the checkpoint to end.
  std::atomic<std::uint64_t> activeLogTail_{0};
  std::atomic<bool> checkpointAwaited_{false};
  void clearCommitKey();
  // Whether everything the header's last commit needs is in the file.
  bool lastCommitOnDisk();
  // At the open of a dirty file: a commit whose header is there without all
  // it needs is undone by going back to the other root.
  void goBackToEarlierRootIfCommitIncomplete();
  // Notes index pages written into the working area outside the dirty map
  // (the copy-back after a commit, a rollback): the next commit's record
  // lists them.
  void notePendingIndexBytes(offs_t offset, std::size_t length);
  // The commit record's part of that: false (and nothing pending known any
  // more) when one range cannot hold the stretch.
  bool notePendingRange(offs_t offset, std::size_t length);
  void setDirtyPage(oid_t oid) {
    monitor_->dirtyIndexPages[oid >> 15] |= 1u << ((oid >> 10) & 31);
    const std::size_t page = oid >> 10;
    if (page >= dirtyChunks_.size()) dirtyChunks_.resize(page + 64, 0);
    dirtyChunks_[page] |= static_cast<std::uint16_t>(1u << ((oid >> 6) & 15));
    const std::size_t chunk = oid >> 6;
    if (chunk >= writtenEntries_.size()) writtenEntries_.resize(chunk + 64 * 16, 0);
    if (writtenEntries_[chunk] == 0) markedChunks_.push_back(static_cast<std::uint32_t>(chunk));
    writtenEntries_[chunk] |= std::uint64_t(1) << (oid & 63);
    if ((oid >> 15) >= pagesSinceSavepoint_.size()) pagesSinceSavepoint_.resize((oid >> 15) + 8, 0);
    pagesSinceSavepoint_[oid >> 15] |= 1u << ((oid >> 10) & 31);
  }
  bool isDirtyPage(std::size_t page) const { return (monitor_->dirtyIndexPages[page >> 5] >> (page & 31)) & 1; }
  void clearDirtyPages(std::size_t idCount);

  // delayed commit
  bool startDelayedCommits(unsigned commitDelay);
  void stopDelayedCommits();
  static void delayedCommitThread(void* db);
  void runDelayedCommits();
  void writeDelayedCommit();  // under the stop-timer mutex
  void freeContext(dbDatabaseThreadContext* ctx);

  // selection
  // Whether `expr` was answered through an index: every matching record
  // (that also satisfies the rest of the and-node) is then in the cursor.
  // indexOrder: the records came in the indexed field's key order.
  bool isIndexApplicable(dbAnyCursor* cursor, dbExprNode* expr, dbExprNode* andExpr, dbFieldDescriptor*& indexedField,
                         bool& indexOrder);
  bool searchIndex(dbAnyCursor* cursor, dbExprNode* expr, dbExprNode* andExpr);
  bool existsInverseReference(dbExprNode* expr, int nExists);
  bool followInverseReference(dbExprNode* expr, dbExprNode* condition, dbAnyCursor* cursor, oid_t record);
  void traverse(dbAnyCursor* cursor, const dbCompiledQuery& query);

  // records
  bool onRemovalChain(oid_t oid) const;

  // allocator
  bool scanForSpace(oid_t fromPage, std::size_t fromOffs, oid_t toPage, std::size_t objBits, bool pageKind,
                    std::size_t size, offs_t& place, Cursor& stop, oid_t* missingPage, std::size_t* holeBefore);
  // Small requests (up to bestFitQuanta) look this far past the first run
  // that fits them for a tighter one.
  static constexpr std::size_t bestFitQuanta = 32;
  static constexpr std::size_t bestFitWindowQuanta = 512;
  void betterFitNearby(const std::uint8_t* map, const std::uint8_t* held, oid_t page, std::size_t firstBit,
                       std::size_t objBits, std::size_t size, offs_t& place, Cursor& stop);
  offs_t placeFound(offs_t place, std::size_t size, oid_t oid, const Cursor& stop, bool pageKind);
  // allocateSpace without its second try after taking held space back.
  offs_t findSpace(std::size_t size, oid_t oid);
  offs_t addBitmapPages(oid_t firstMissing, std::size_t hole, std::size_t size, oid_t oid, bool pageKind);
  bool reserved(offs_t pos, std::size_t size) const;
  void setQuanta(offs_t pos, std::size_t quanta);
  void copyObject(offs_t place, std::size_t size, oid_t oid);

  // parameters
  dbAccessType accessType_;
  std::size_t initSize_;
  std::size_t extensionQuantum_;
  std::size_t initIndexSize_;
  int nThreads_;

  std::string databaseName_;
  std::string fileName_;
  std::string objectKey_;
  std::string mappingName_;
  unsigned lockTimeout_ = dbWaitForever;
  bool opened_ = false;
  bool allowDroppedFields_ = false;

  // objects shared with the other processes
  dbStartupMutex initMutex_;
  bool initMutexOpen_ = false;
  bool initializing_ = false;  // this process holds the initialisation mutex
  dbSharedSegment shm_;
  dbSharedState* monitor_ = nullptr;
  // Writers waiting for the exclusive lock get it in the order they asked.
  platform::TurnQueue writeTurns_;
  dbCountingSemaphore readSem_;
  // When the first of the readers now waiting began to wait (steady clock,
  // microseconds; this process's readers: a group has the file to itself).
  std::int64_t readersWaitingSince_ = 0;
  dbCountingSemaphore upgradeSem_;
  dbManualEvent backupCompletedEvent_;
  dbProcessLock cs_;
  dbProcessLock mutatorCs_;
  bool csOpen_ = false;
  // This process counts in the monitor's openCount, recorded in
  // openOwners[openSlot_] (-1: counted without a slot).
  bool openCounted_ = false;
  int openSlot_ = -1;
  // When a refused snapshot or an unlogged commit last looked for opens of
  // ended processes (steady clock, microseconds).
  std::atomic<std::int64_t> endedOpenersCheckedAt_{0};
  bool mutatorCsOpen_ = false;
  dbMappedFile file_;
  std::int32_t version_ = 0;  // mapping version this process has mapped; 0: not mapped yet

  // storage state of this process
  char* base_ = nullptr;
  dbFileHeader* header_ = nullptr;
  offs_t* currIndex_ = nullptr;       // the working index
  offs_t* committedIndex_ = nullptr;  // the committed index
  std::size_t currIndexSize_ = 0;     // working id count
  std::size_t committedIndexSize_ = 0;
  Cursor pageCursor_{dbBitmapId, 0};
  Cursor smallCursor_{dbBitmapId, 0};
  // Requests of a tree node's size or more that are not page-sized keep
  // their own cursor: one that took the small cursor past the runs too
  // short for it left them behind for the records after it.
  Cursor largeCursor_{dbBitmapId, 0};
  static constexpr std::size_t largeRequestQuanta = 32;
  // A commit that frees this many places below a page's size is a bulk
  // one (a sale's frees some tens).
  static constexpr std::size_t bulkCommitPlaces = 512;
  Cursor& cursorFor(std::size_t objBits, bool pageKind) {
    return pageKind ? pageCursor_ : objBits >= largeRequestQuanta ? largeCursor_ : smallCursor_;
  }
  // Per bitmap page and kind of request (0 small, 1 page-sized): an upper
  // bound of the longest free run such a request can use, in quanta (runs
  // for page-sized requests start on a page boundary). 0: known full.
  std::vector<std::int32_t> freeRunBound_[2];
  // The monitor's transaction number the bounds were last known true for:
  // another process's commit or rollback frees space they do not know of.
  std::int32_t boundsTransaction_ = -1;
  // Forgets the bounds, and starts a new state epoch: it runs exactly where
  // the working state moves otherwise than by this process's own writes.
  void resetFreeRunBounds();
  std::uint64_t stateEpoch_ = 0;
  // Forgets the bounds when another process has ended a transaction since
  // (called with the exclusive lock held).
  void followOtherProcessesSpace();
  void setFreeRunBound(oid_t page, std::int32_t bound) { freeRunBound_[0][page] = freeRunBound_[1][page] = bound; }
  // Raises the bounds of a page where [bit, bit + n) was just made free.
  void raiseFreeRunBounds(oid_t page, const std::uint8_t* map, std::size_t bit, std::size_t n);
  Reservation* reservations_ = nullptr;
  std::size_t allocations_ = 0;  // count of places handed out
  std::size_t spaceLimit_ = dbMaxFileOffset;
  // Set while a commit writes, and while a record is removed: their
  // allocations may use the reserve (a removal makes room, and its copies
  // of neighbours and index nodes must not be refused in a full file).
  bool inCommit_ = false;
  int removing_ = 0;
  struct Removing {
    int& depth;
    explicit Removing(int& d) : depth(d) { ++depth; }
    ~Removing() { --depth; }
  };
  // The end of the file's room for the allocation under way.
  // The close's own commit only gives storage back (what the commit logs
  // kept); at the shop's cap it may still need a few pages for the copies of
  // the bitmap pages it changes, and it may take them past that cap.
  std::size_t roomLimit() const {
    if (closingCommit_) return dbMaxFileOffset;
    return inCommit_ || removing_ > 0 ? spaceLimit_ : spaceLimit_ - commitReserve();
  }
  std::atomic<bool> fileFull_{false};
  // Quanta freed less quanta taken since the file was full, by committed
  // transactions; and by the transaction (or group) under way, which counts
  // once it is committed and not at all when it is rolled back.
  std::int64_t freedSinceFull_ = 0;
  std::int64_t pendingRoom_ = 0;
  void noteFileFull();
  void noteRoomTaken(std::size_t quanta) {
    if (fileFull()) pendingRoom_ -= static_cast<std::int64_t>(quanta);
  }
  void noteRoomFreed(std::size_t quanta) {
    if (fileFull()) pendingRoom_ += static_cast<std::int64_t>(quanta);
  }
  void noteRoomCommitted();
  void rollbackFailedCommit();
  bool modified_ = false;
  // For the commit record: index bytes of the working area written since
  // the last commit outside its dirty pages, true only while the monitor's
  // transaction number is pendingTransaction_ (another process's commit or
  // rollback, a recovery: not known, and the next commit takes two flushes).
  std::vector<std::pair<offs_t, std::uint32_t>> pendingRanges_;
  // The same bytes for the commit log, as the runs the copy-back actually
  // changed (the commit record lists whole pages: fewer entries).
  std::vector<std::pair<offs_t, std::uint32_t>> pendingFine_;
  // A committed index area that a grown index moved away from, kept from
  // reuse while a record of the commit logs may copy from it again (the
  // growth's record and the next, which fills the pair area, are logged as
  // copies of it plus the chunks that changed, not as the whole index).
  struct HeldIndexArea {
    offs_t pos = 0;
    std::size_t size = 0;  // 0: none
    // The newest generation of log that holds a record copying from it.
    std::uint32_t generation = 0;
  };
  HeldIndexArea heldIndexArea_;
  // The copies the next logged commit makes from the held area: where to,
  // from, bytes.
  struct PendingCopy {
    offs_t to;
    offs_t from;
    std::uint32_t bytes;
  };
  std::vector<PendingCopy> pendingCopies_;
  // This commit's grown index is logged as a copy of the committed area,
  // which it keeps (set for the commit's duration).
  bool copyGrowth_ = false;
  // The index ranges the growth's record listed, from the start of the area.
  std::vector<std::pair<offs_t, std::uint32_t>> growthChunks_;
  // Whether the held area can go: no copy from it pending and no record of
  // either log copying from it.
  bool heldIndexAreaReleasable();
  // Frees the held area, the spare index area and the storage kept for the
  // next commit in a commit of its own after a checkpoint (at close).
  void releaseHeldIndexArea();
  bool closeNeedsLastCommit() const;
  // No other process has committed since this one's last commit or
  // rollback, and none has the file open: what this process keeps beside
  // the roots (the spare, the areas of the next capacity) is as it left it.
  bool ownsCommittedState() const;
  // The areas of the next capacity (commit_group.h's dbLoggedSync): the
  // pages changed by the transaction under way become behind; `to` is
  // brought to the first `ids` entries of `index` (the pages behind or
  // changed since the last commit, and every entry from the page where the
  // filled ones end); both are brought a slice nearer to the state a
  // commit left.
  void markIndexAheadBehind();
  void catchUpIndexAhead(offs_t* to, const offs_t* index, std::size_t ids);
  void fillIndexAhead(const offs_t* index, std::size_t ids);
  // Per index page, which of its 16 chunks of 64 entries this process
  // wrote since the last commit or rollback (with the dirty page map).
  std::vector<std::uint16_t> dirtyChunks_;
  // Per chunk of 64 ids, the entries written since the marks were cleared
  // (a bit each): a commit's log record carries those entries and the ones
  // that differ from the committed index, not their chunks whole.
  std::vector<std::uint64_t> writtenEntries_;
  std::vector<std::uint32_t> markedChunks_;  // the chunks with a bit in writtenEntries_
  std::int32_t pendingTransaction_ = -1;
  bool pendingKnown_ = false;
  // Records the committed state shares whose next link this transaction
  // wrote in place (appends).
  std::vector<oid_t> inPlaceLinks_;
  // The savepoint of a group of commits: per index page, its entries at the
  // savepoint (null: the committed entries), while a group is open.
  const offs_t* const* savedPages_ = nullptr;
  std::size_t savedIdCount_ = 0;
  // The index pages marked changed since the last savepoint (one bit a page,
  // as in the dirty page map): a savepoint copies only those again.
  std::vector<std::uint32_t> pagesSinceSavepoint_;
  // Keeps the bytes of a page the savepoint reaches and an earlier commit of
  // the group wrote, once per commit, before it is changed in place.
  void keepPageForSavepoint(oid_t oid, offs_t pos, std::size_t size);
  void putKeptPagesBack();
  std::unique_ptr<dbCommitGroup> group_;

  // snapshots (snapshot.cpp)
  // The snapshot the calling thread reads, of whichever database.
  static thread_local dbSnapshot* activeSnapshot_ __attribute__((tls_model("initial-exec")));
  // The index a read goes through: the reader's snapshot or the working one.
  struct IndexView {
    const offs_t* index;
    std::size_t size;
  };
  IndexView readIndex() const {
    if (const dbSnapshot* s = activeSnapshot_; s != nullptr && s->db == this) [[unlikely]] {
      if (s->revoked.load(std::memory_order_relaxed)) snapshotGone();
      return {s->index.get(), s->size};
    }
    return {currIndex_, currIndexSize_};
  }
  // readIndex without the check of a snapshot cut off (its index stays
  // until it is let go): for hints only, whose reads may be stale.
  IndexView hintIndex() const {
    if (const dbSnapshot* s = activeSnapshot_; s != nullptr && s->db == this) [[unlikely]] return {s->index.get(), s->size};
    return {currIndex_, currIndexSize_};
  }
  [[noreturn]] void snapshotGone() const;
  // Pins the last committed state for a reader (null where none can be had)
  // and lets it go; beginSnapshot makes it the thread's reading, a
  // dbSnapshotCopy holds it for itself.
  std::unique_ptr<dbSnapshot> pinState(bool checkedCopy, int threadId);
  void unpinState(dbSnapshot* snap);
  friend class dbSnapshotCopy;
  // A copy of the file as a state: what it puts over the mapped bytes, and
  // a piece [at, at + n) read into `piece` finished (checked, then its
  // header, index and bitmap bytes put back).
  dbSnapshotImage snapshotImage(const dbSnapshot& s) const;
  void finishSnapshotPiece(const dbSnapshot& s, const dbSnapshotImage& image, std::size_t at, char* piece,
                           std::size_t n) const;
  void noteOldestPin(dbSnapshots& all);
  // The commit: committed storage it frees (step 3), held back at the
  // switch of roots when readers are pinned (under the monitor lock), and
  // the wait before the copy-back into the old committed index area.
  void noteFreedCommitted(offs_t pos, std::size_t size, oid_t oid);
  void holdBackFreedStorage(std::size_t committedCount, bool grew);
  void waitForIndexCopies(int root);  // until no reader copies that root's area (-1: no root, none)
  // The ids a commit copies of the index into an area being filled (a spare
  // of the rotation, the areas filled ahead) for a slice of `bytes`: whole
  // pages, one at least.
  static std::size_t fillIds(std::size_t bytes) { return std::max<std::size_t>(1, bytes / dbPageSize) * dbHandlesPerPage; }
  // A writer's transaction starts: readers past the bound are cut off and
  // storage no pinned reader can see any more goes back to use.
  void followSnapshots();
  void cutOffOldSnapshots();
  // Takes back up to maxBatches batches no reader can see any more.
  void reclaimHeldStorage(std::size_t maxBatches);
  // An open beside a process that had the file alone: waits (at most
  // snapshotLimitSeconds) until that process has no snapshot pinned. The
  // pins of a process that is gone (killed while it read) are dropped.
  bool waitForOtherProcessesSnapshots();
  void dropPinsOfDeadOwner();
  // The file is at its cap: cuts off the readers that keep freed space from
  // reuse, waits a little for those that must hear it first, and takes the
  // space back. False when nothing came back.
  bool takeBackHeldSpace();
  void cutOffSnapshotsOfLastSwitch();
  // A new open: nothing is held back any more.
  void forgetHeldStorage();
  dbSnapshots snapshots_;

  // records
  struct RemovalLink {
    RemovalLink* next;
    oid_t oid;
  };
  RemovalLink* removalChain_ = nullptr;  // records whose references are being dropped
  oid_t updatedRecord_ = 0;              // the record an update is rewriting

  // delayed commit (only with a commit delay)
  unsigned commitDelay_ = 0;    // seconds; 0: commits are written at once
  unsigned commitTimeout_ = 0;  // milliseconds the next delayed commit still waits
  std::uint64_t commitTimerStarted_ = 0;
  bool commitThreadStop_ = false;
  std::atomic<dbDatabaseThreadContext*> delayedCommitContext_{nullptr};
  dbMutex delayedCommitStartTimerMutex_;
  dbMutex delayedCommitStopTimerMutex_;
  dbManualEvent delayedCommitStartTimerEvent_;
  dbManualEvent delayedCommitStopTimerEvent_;  // "<key>.dce": someone waits for the lock
  dbManualEvent commitThreadSyncEvent_;
  dbThread commitThread_;
  bool commitThreadRunning_ = false;

  dbTableDescriptor* tables_ = nullptr;

  // A new slot per open: contexts of an earlier open are never found again.
  std::unique_ptr<dbThreadContext<dbDatabaseThreadContext>> threadContext_;
  dbMutex contextListMutex_;
  dbDatabaseThreadContext contextList_;  // ring head
};

// The last committed state as the bytes of a database file that opens at
// it, read piece by piece, as they are needed, by whoever holds it: it is
// not the calling thread's reading, so that thread goes on with its other
// work meanwhile (a window's events among it), and no piece is kept in
// memory longer than its read. Each piece is checked after it is read (the
// reader only copies): once cut off at the bound, its space goes back to
// use at once and the next read throws dbException(dbSnapshotGone). Let go
// when destroyed.
class dbSnapshotCopy {
 public:
  // Null where no snapshot can be had (another process has the file open).
  static std::unique_ptr<dbSnapshotCopy> pin(dbDatabase& db);
  ~dbSnapshotCopy();
  dbSnapshotCopy(const dbSnapshotCopy&) = delete;
  dbSnapshotCopy& operator=(const dbSnapshotCopy&) = delete;
  // The length of the file as the state.
  std::size_t size() const;
  // Copies [at, at + n) of it (within size()) into out.
  void read(std::size_t at, char* out, std::size_t n);

 private:
  dbSnapshotCopy(dbDatabase& db, dbSnapshot* snap);
  dbDatabase& db_;
  dbSnapshot* snap_;
  int fd_ = -1;
  std::unique_ptr<dbSnapshotImage> image_;  // made at the first read
};

// Reads the last committed state with no lock for a scope, where the
// calling thread can pin it (else the scope reads under the lock as before).
class dbSnapshotScope {
 public:
  explicit dbSnapshotScope(dbDatabase& db, bool checkedCopy = false) : db_(db), pinned_(db.beginSnapshot(checkedCopy)) {}
  ~dbSnapshotScope() {
    if (pinned_) db_.endSnapshot();
  }
  dbSnapshotScope(const dbSnapshotScope&) = delete;
  dbSnapshotScope& operator=(const dbSnapshotScope&) = delete;
  bool pinned() const { return pinned_; }

 private:
  dbDatabase& db_;
  bool pinned_;
};
