#pragma once
// The layout of a database file (".jov"). Every structure here is the exact
// byte image in the file: little-endian, 32-bit words, no padding. Shops'
// existing files depend on it, so nothing here may change.
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the database file is little-endian and used in place");

typedef std::uint32_t oid_t;   // object id; 0 = no object
typedef std::uint32_t offs_t;  // byte offset in the file

constexpr std::size_t dbPageSize = 4096;
constexpr std::size_t dbAllocationQuantum = 16;  // bytes per bitmap bit
constexpr std::size_t dbHandlesPerPage = dbPageSize / sizeof(offs_t);  // index entries per index page
// Index entries per chunk: what a commit log record lists of an index page
// and what a commit compares at a time.
constexpr std::size_t dbIndexChunk = dbHandlesPerPage / 16;
constexpr std::size_t dbBitsPerPage = dbPageSize * 8;                   // quanta covered by one bitmap page
constexpr std::size_t dbBytesCoveredByBitmapPage = dbBitsPerPage * dbAllocationQuantum;  // 512 KB
// One bitmap page plus the 127 data pages it leaves room for in 512 KB.
constexpr std::size_t dbDataBytesPerBitmapPage = dbBytesCoveredByBitmapPage - dbPageSize;

// Reserved object ids.
constexpr oid_t dbMetaTableId = 1;
constexpr oid_t dbBitmapId = 2;
constexpr std::size_t dbBitmapPages = 8192;
constexpr oid_t dbFirstUserId = dbBitmapId + dbBitmapPages;  // 8194

// Index entries name free ids with the top bit, so an object must lie below
// 2 GB: only the bitmap pages that cover that much are ever made.
constexpr std::uint64_t dbMaxFileOffset = std::uint64_t(1) << 31;
constexpr oid_t dbBitmapIdLimit = dbBitmapId + oid_t(dbMaxFileOffset / dbBytesCoveredByBitmapPage);  // 4098

// Object index entries.
constexpr offs_t dbFreeHandleFlag = 0x80000000u;  // free id; low 31 bits: next free id
constexpr offs_t dbFlagsMask = 7;                 // marker of an internal object

enum dbObjectMarker : offs_t {
  dbRecordMarker = 0,
  dbPageObjectMarker = 1,
  dbTreeHeaderMarker = 2,
  dbTreeNodeMarker = 3,
  dbHashTableMarker = 4,
  dbHashItemMarker = 5,
  dbReservedMarker = 6,
};

// Bytes of storage of each kind of internal object, by marker.
constexpr std::size_t dbInternalObjectSize[8] = {0, dbPageSize, 4, 512, 12, 12, dbPageSize, 0};

constexpr std::int32_t dbFormatMajor = 2;
constexpr std::int32_t dbFormatMinor = 86;

struct dbRoot {
  offs_t indexOffset;          // this root's object index
  offs_t shadowIndexOffset;    // the other index area that pairs with it
  std::uint32_t indexCapacity;
  std::uint32_t shadowIndexCapacity;
  std::uint32_t idsUsed;       // one past the highest id handed out
  oid_t freeIdHead;            // chain of free ids, 0 when none
};
static_assert(sizeof(dbRoot) == 24);

struct dbFileHeader {
  std::uint32_t fileSize;
  std::int32_t currentRoot;  // root holding the last committed state
  std::int32_t dirty;        // a transaction changed the file since the last clean close
  std::int32_t initialized;  // the file has been laid out completely
  dbRoot root[2];
  std::int32_t formatMajor;
  std::int32_t formatMinor;
};
static_assert(sizeof(dbFileHeader) == 72);
static_assert(offsetof(dbFileHeader, root) == 16 && offsetof(dbFileHeader, formatMajor) == 64);

// Every table record starts with this header; a table's records form a chain.
struct dbRecord {
  std::uint32_t size;  // bytes of the whole record, header included
  oid_t next;
  oid_t prev;
};
static_assert(sizeof(dbRecord) == 12);

// A string or an array in a stored record: its bytes lie at `offset` from the
// start of the record (or of the array element that holds it).
struct dbStoredString {
  std::uint32_t size;  // bytes including the terminating NUL
  std::uint32_t offset;
};
struct dbStoredArray {
  std::uint32_t count;
  std::uint32_t offset;
};

// One element of a table row's field list.
struct dbStoredField {
  dbStoredString name;       // long name ("transDate.stamp", "items[]")
  dbStoredString tableName;  // referenced table, empty for other fields
  dbStoredString inverse;    // inverse field, empty when none
  std::int32_t type;
  std::int32_t offset;
  std::int32_t size;
  oid_t hashTable;
  oid_t tTree;
};
static_assert(sizeof(dbStoredField) == 44);

// A row of the table of tables (id 1 is the table of tables itself).
struct dbTableRow : dbRecord {
  dbStoredString name;
  dbStoredArray fields;
  std::int32_t fixedSize;
  std::int32_t nRows;
  std::int32_t nColumns;
  oid_t firstRow;
  oid_t lastRow;
};
static_assert(sizeof(dbTableRow) == 48);

inline const char* dbStoredText(const void* holder, const dbStoredString& s) {
  return static_cast<const char*>(holder) + s.offset;
}
inline const dbStoredField* dbStoredFields(const dbTableRow* row) {
  return reinterpret_cast<const dbStoredField*>(reinterpret_cast<const char*>(row) + row->fields.offset);
}

// ---- the commit record, in the header page's padding -------------------------------
//
// A commit that fits the record goes to the disk in one flush: the new
// objects, the new index pages and the header that names the new root all
// at once. The disk may then hold the new header without some of what it
// needs, so the header page describes the commit: every byte range the new
// root needs that was written since the commit before, with a checksum.
// An open after a crash checks them; when one is not on the disk, the
// commit never completed and the file goes on from the other root, which
// nothing of that commit has touched. The key lies in the header's first
// sector, beside the roots (a sector reaches the disk whole or not at all);
// the list fills the sectors after it and carries the key's sequence, so a
// list that did not reach the disk with its key is seen. Files without it
// (zeros there, as every older file has) and commits that do not fit it
// (written by two flushes: everything, then the header) are taken as
// complete, as before.
constexpr std::size_t dbCommitKeyOffset = 128;
constexpr std::size_t dbCommitListOffset = 512;
constexpr std::uint32_t dbCommitKeyMagic = 0x31524B43;  // "CKR1"

struct dbCommitKey {
  std::uint32_t magic;     // dbCommitKeyMagic: the list describes the commit of `root`
  std::int32_t root;       // the root that commit made current
  std::uint32_t sequence;  // one more with every commit
  std::uint32_t count;     // entries in the list
  std::uint64_t listChecksum;
};
static_assert(sizeof(dbCommitKey) == 24 && dbCommitKeyOffset + sizeof(dbCommitKey) <= 512);

// Flags in the top bits of an entry's length.
constexpr std::uint32_t dbCommitRangeRecord = 0x80000000u;  // a record: its next link (written in place
                                                            // by a later commit's append) is not summed
constexpr std::uint32_t dbCommitRangeLink = 0x40000000u;    // a link written in place: 4 bytes equal to
                                                            // the checksum field's low word
constexpr std::uint32_t dbCommitRangeLengthMask = 0x3FFFFFFFu;

struct dbCommitEntry {
  offs_t offset;
  std::uint32_t length;  // with the flags above
  std::uint64_t checksum;
};
static_assert(sizeof(dbCommitEntry) == 16);

struct dbCommitListHead {
  std::uint32_t sequence;  // the key's
  std::uint32_t count;
  std::uint64_t reserved;
};
static_assert(sizeof(dbCommitListHead) == 16);

constexpr std::size_t dbCommitListCapacity =
    (dbPageSize - dbCommitListOffset - sizeof(dbCommitListHead)) / sizeof(dbCommitEntry);  // 223
