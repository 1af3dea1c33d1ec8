#pragma once
// Table and field descriptors: how record classes are described to the
// engine, how their stored layout is computed, and the table rows that keep
// each table's layout in the file.
//
// A record class is a plain structure. Its table is registered by a static
// dbTableDescriptor, given a field-list function that builds one
// dbFieldDescriptor per stored member in declaration order:
//
//   struct Note {
//     std::int32_t oid;
//     const char* code;
//     dbReference<Branch> branch;
//     dbArray<dbReference<NoteLine>> lines;
//   };
//   static dbFieldDescriptor* noteFields() {
//     return dbChainFields({
//         describeInt4Field(DB_FIELD(Note, oid, 0)),
//         describeStringField(DB_FIELD(Note, code, dbFieldDescriptor::HASHED)),
//         describeRefField(DB_FIELD(Note, branch, 0), "Branch"),
//         describeRefArrayField(DB_FIELD(Note, lines, 0), "NoteLine"),
//     });
//   }
//   dbTableDescriptor noteTable("Note", nullptr, sizeof(Note), noteFields);
//
// References name their table by its registered name; the name is resolved
// when a database loads its schema (a table that nobody registered fails the
// open), so a record header never needs another table's header.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/array.h"
#include "engine/format.h"
#include "engine/reference.h"

class dbDatabase;
class dbFieldDescriptor;
class dbTableDescriptor;

// A computed field: the query interpreter calls it on a stored record.
class dbAnyMethodTrampoline {
 public:
  explicit dbAnyMethodTrampoline(dbFieldDescriptor* field) : field(field) {}
  virtual void invoke(char* storedData, void* result) = 0;
  // A faster trampoline for the same method, usable when the structure's
  // stored bytes have the application's layout; the caller deletes this one.
  virtual dbAnyMethodTrampoline* optimize() = 0;
  virtual ~dbAnyMethodTrampoline();

  dbFieldDescriptor* field;
};

class dbFieldDescriptor {
 public:
  enum Type {
    tpBool = 0,
    tpInt1 = 1,
    tpInt2 = 2,
    tpInt4 = 3,
    tpInt8 = 4,
    tpReal4 = 5,
    tpReal8 = 6,
    tpString = 7,
    tpReference = 8,
    tpArray = 9,
    tpMethodBase = 10,  // a computed field has the type of its result plus this
    tpStructure = 19,
    tpRawBinary = 20,
    tpUnknown = 22,  // the stored table lacks the field
  };
  enum IndexFlags : std::uint32_t {
    HASHED = 1,
    INDEXED = 2,
    CASCADE_DELETE = 8,
    INDEX_BEING_BUILT = 0x80000000u,
  };
  enum Attributes {
    ComponentOfArray = 1,
    HasArrayComponents = 2,  // the field or something inside it is a string or an array
    OneToOneMapping = 4,     // stored bytes have the application's layout
    Updated = 8,             // an indexed field whose value an update changes
  };

  // A "[]" component (the element of an array or the character of a string).
  explicit dbFieldDescriptor(const char* name);
  // A member at `appOffset` of `size` bytes. It starts as a structure (type
  // 19, `components` its members); a describe* helper gives it its kind.
  dbFieldDescriptor(const char* name, std::size_t appOffset, std::size_t size, std::uint32_t indexFlags,
                    const char* inverseName = nullptr, dbFieldDescriptor* components = nullptr);
  ~dbFieldDescriptor();
  dbFieldDescriptor(const dbFieldDescriptor&) = delete;
  dbFieldDescriptor& operator=(const dbFieldDescriptor&) = delete;

  // Splices the circular list of `other` in after the last field of this one's.
  dbFieldDescriptor* chain(dbFieldDescriptor* other);
  // The component with this interned name, or null.
  dbFieldDescriptor* findComponent(const char* name);
  // Adds delta to the application offset of this field and all its siblings.
  void shiftOffsets(std::ptrdiff_t delta);

  // Packing between application records and stored records, over the
  // circular list that starts at `fields` (up to its first method field).
  // Stored offsets of texts and arrays count from `stored`: the record, or
  // the array element that holds them. `offset` is where the varying part
  // starts (the table's fixedSize for a whole record).
  static std::size_t packedSize(dbFieldDescriptor* fields, const char* app, std::size_t offset);
  // Writes the fixed and varying parts; returns the end of the varying part.
  static std::size_t packRecord(dbFieldDescriptor* fields, char* stored, const char* app, std::size_t offset);
  // Fills the application record: texts and same-layout arrays point into
  // the stored bytes, other arrays get elements of their own.
  // True when the record is at least the table's fixed size and its texts
  // and arrays lie inside it: what a fetch checks before pointing into it.
  static bool storedRecordIsSound(dbTableDescriptor* table, const char* stored);
  static void unpackRecord(dbFieldDescriptor* fields, char* app, const char* stored);
  // After an update: the application record's texts and borrowed arrays
  // that still point into the replaced stored record [from, to) point at
  // the same fields of the new stored record instead (their values are
  // the ones just packed there). Others, the caller's own, stay.
  static void rebaseOnStored(dbFieldDescriptor* fields, char* app, const char* stored, const char* from,
                             const char* to);
  // Marks (Updated) every indexed field whose application value differs.
  static void flagChangedIndexedFields(dbFieldDescriptor* fields, const char* stored, const char* app);
  // Copies the fixed part's texts and arrays of stored record `from` into
  // `to` (null: only measures), packed from `offset` on, leaving out the
  // body of the array field `skip`; returns the end.
  static std::size_t copyStoredParts(dbFieldDescriptor* fields, char* to, const char* from, std::size_t offset,
                                     const dbFieldDescriptor* skip);

  // Conversion of a stored record to the program's layout, over the same
  // kind of list, once the table's fields know their stored view (oldType,
  // oldOffset, oldSize; see dbTableDescriptor::matchStoredFields). `old` is
  // the stored record (or element) in the stored layout.
  // The size of the converted varying part, from `offset` on.
  static std::size_t convertedSize(dbFieldDescriptor* fields, const char* old, std::size_t offset);
  // Writes the converted fields into `to` (zeroed by the caller), the
  // varying parts from `offset` on; returns the end.
  static std::size_t convertStoredRecord(dbFieldDescriptor* fields, char* to, const char* old, std::size_t offset);

  dbFieldDescriptor* next;  // siblings: circular, declaration order
  dbFieldDescriptor* prev;
  dbFieldDescriptor* nextInTable = nullptr;  // flat list of the table (depth first)
  dbFieldDescriptor* nextHashed = nullptr;
  dbFieldDescriptor* nextTree = nullptr;
  dbFieldDescriptor* nextInverse = nullptr;
  int fieldNo = 0;

  const char* name;  // interned
  std::string longName;
  dbTableDescriptor* refTable = nullptr;  // resolved from refTableName at schema loading
  const char* refTableName = nullptr;     // interned; references only
  dbTableDescriptor* owner = nullptr;
  dbFieldDescriptor* inverseField = nullptr;
  const char* inverseName = nullptr;  // interned

  int type;
  int appType;
  std::uint32_t indexFlags = 0;
  int attr;

  std::size_t storedOffset = 0;
  std::size_t appOffset = 0;
  std::size_t storedSize = 0;
  std::size_t appSize = 0;
  std::size_t alignment = 0;

  dbFieldDescriptor* components = nullptr;
  oid_t hashTable = 0;
  oid_t tTree = 0;
  int (*comparator)(const void*, const void*, std::size_t);
  dbAnyMethodTrampoline* method = nullptr;
  dbAnyArray::Allocator arrayAllocator = nullptr;

  // The stored table's view of the field while a table is converted.
  int oldType = tpUnknown;
  std::size_t oldOffset = 0;
  std::size_t oldSize = 0;
  // A field a stored table lacks starts from this sibling's stored value,
  // when the stored table has it (a count widened from int2 to int4 under a
  // new name, then back under the old one). Interned; null for none.
  const char* carriedFrom = nullptr;
};

// Kinds of fields. Each takes a descriptor made with the member constructor
// (see DB_FIELD) and returns it.
dbFieldDescriptor* describeBoolField(dbFieldDescriptor* fd);
dbFieldDescriptor* describeInt1Field(dbFieldDescriptor* fd);
dbFieldDescriptor* describeInt2Field(dbFieldDescriptor* fd);
dbFieldDescriptor* describeInt4Field(dbFieldDescriptor* fd);
dbFieldDescriptor* describeInt8Field(dbFieldDescriptor* fd);
dbFieldDescriptor* describeReal4Field(dbFieldDescriptor* fd);
dbFieldDescriptor* describeReal8Field(dbFieldDescriptor* fd);
// A `const char*` member: text the record points at but never owns.
dbFieldDescriptor* describeStringField(dbFieldDescriptor* fd);
// A dbReference member; tableName is the referenced table's registered name
// (null only for the engine's own untyped references).
dbFieldDescriptor* describeRefField(dbFieldDescriptor* fd, const char* tableName);
// A dbArray<dbReference<T>> member, T registered as tableName.
dbFieldDescriptor* describeRefArrayField(dbFieldDescriptor* fd, const char* tableName);
// An array member whose element is described by `element` (a "[]"
// descriptor given its kind); `allocator` fills the application array.
dbFieldDescriptor* describeArrayField(dbFieldDescriptor* fd, dbFieldDescriptor* element,
                                      dbAnyArray::Allocator allocator);
// A dbArray<signed char> member.
dbFieldDescriptor* describeByteArrayField(dbFieldDescriptor* fd);
// Raw bytes stored as they are (size as declared).
dbFieldDescriptor* describeRawBinaryField(dbFieldDescriptor* fd, std::size_t alignment);
// A structure member: the member constructor with its components already
// makes one; this only documents the intent at the call site.
inline dbFieldDescriptor* describeStructField(dbFieldDescriptor* fd) { return fd; }

// Names the stored sibling a new field takes its first value from (see
// dbFieldDescriptor::carriedFrom): a scalar, a string or a reference.
dbFieldDescriptor* dbCarryFrom(dbFieldDescriptor* fd, const char* storedSibling);

// Chains descriptors into one circular list in the given order; returns the first.
dbFieldDescriptor* dbChainFields(std::initializer_list<dbFieldDescriptor*> fields);

// The member constructor for Record::member.
#define DB_FIELD(Record, member, flags)                                                                      \
  (new dbFieldDescriptor(#member, offsetof(Record, member), sizeof(static_cast<Record*>(nullptr)->member), \
                         (flags)))

class dbTableDescriptor {
 public:
  typedef dbFieldDescriptor* (*FieldListFunction)();

  // Registers a table: joins the program's list of tables, builds the field
  // list and lays the fields out. `database` null means the table serves
  // whichever database loads it; a database ties it to that one only.
  // `unstoredMembers`: members of the record class (each of at most 8 bytes)
  // that this program deliberately does not store, such as the members of
  // another record layout; they do not count as forgotten fields.
  dbTableDescriptor(const char* name, dbDatabase* database, std::size_t recordSize,
                    FieldListFunction fieldListFunction, dbTableDescriptor* prototype = nullptr,
                    int unstoredMembers = 0);
  ~dbTableDescriptor();
  dbTableDescriptor(const dbTableDescriptor&) = delete;
  dbTableDescriptor& operator=(const dbTableDescriptor&) = delete;

  // The database the table is bound to (null while unbound).
  dbDatabase* getDatabase() const { return database; }
  // The top-level field with this interned name, or null.
  dbFieldDescriptor* findField(const char* name) const;
  // The same by text (interning it).
  dbFieldDescriptor* findFieldByName(const char* text) const;

  // The program's registered tables, newest first.
  static dbTableDescriptor* firstRegistered() { return chain; }
  // Moves on whenever a table a query may be compiled for changes: a
  // descriptor destroyed (another may take its address), bound to a
  // database or unbound, or matched with a stored layout (its fields' stored
  // offsets change). A new descriptor needs no move: nothing was compiled
  // for it, and the one that had its address moved it when destroyed. A compiled form is kept only while this stands where it
  // stood when the form was compiled.
  static std::uint64_t layoutEpoch() { return epoch_.load(std::memory_order_acquire); }
  static void newLayoutEpoch() { epoch_.fetch_add(1, std::memory_order_acq_rel); }
  // The description of the table of tables (the layout of every table row).
  static dbTableDescriptor& metatable();

  // Whether a stored table row describes exactly this layout.
  bool sameLayout(const dbTableRow* row) const;
  // Bytes of the table row that describes this table.
  std::size_t tableRowSize() const;
  // Writes the table row (header fields other than size are left alone).
  void writeTableRow(dbTableRow* row, std::size_t size) const;
  // Points references at their tables; false (and the unknown name in
  // `missing`) when a referenced table is not registered.
  bool resolveReferences(const dbFieldDescriptor** missing);
  // Finds each inverse field; reports mismatches through the database.
  void checkInverseReferences();
  // Takes the indexes a stored row keeps into the flags of the fields.
  void adoptStoredIndexes();
  // Matches the fields with the elements of a stored row that differs (the
  // writable copy of it): each field learns its stored type, offset and
  // size (oldType 22 when the row lacks it) and, where the type is
  // unchanged, takes over the stored index (cleared in the row so that it
  // is not dropped). Answers whether the records must be converted.
  // Throws class 0 for an incompatible type change, and for a stored field
  // the program no longer declares unless `allowDroppedFields`.
  bool matchStoredFields(dbTableRow* row, bool allowDroppedFields);

  // Called after every write of one of the table's records that the table
  // keeps something else by: after an insert and after a removal (record
  // null), after an update only when a field with an index changed, and
  // once with id 0 and no record after every record was removed at once.
  // It runs inside the writer's exclusive transaction and may write other
  // tables (never its own), so whatever it keeps commits and rolls back with
  // the change. Set by the table's own module when it is defined.
  using Keeper = void (*)(oid_t oid, const void* record);
  Keeper keeper = nullptr;
  // The keeper also runs after an update that changed no indexed field
  // (for a table whose kept figures follow fields without an index).
  bool keepEveryUpdate = false;

  dbTableDescriptor* next = nullptr;  // program-wide list
  dbTableDescriptor* nextInDatabase = nullptr;
  const char* name;  // interned
  oid_t tableId = 0;
  dbDatabase* database;
  bool tied;  // registered for one database only

  dbFieldDescriptor* topFields;
  dbFieldDescriptor* allFields = nullptr;
  dbFieldDescriptor* hashedList = nullptr;
  dbFieldDescriptor* treeList = nullptr;
  dbFieldDescriptor* inverseList = nullptr;
  std::size_t fieldCount = 0;
  std::size_t nColumns = 0;
  std::size_t fixedSize = 0;  // stored fixed part, record header included
  std::size_t describedSize = 0;
  std::size_t recordSize;
  int unstoredMembers = 0;
  FieldListFunction fieldListFunction;
  dbTableDescriptor* prototype;

 private:
  struct Internal {};
  dbTableDescriptor(Internal, const char* name, std::size_t recordSize, FieldListFunction fieldListFunction);
  void layout();
  std::size_t layoutFields(dbFieldDescriptor* fields, const std::string& prefix, std::size_t base,
                           std::uint32_t allowedFlags, int& enclosingAttr, std::size_t& appAlignment);

  dbFieldDescriptor** lastInTable_ = nullptr;
  bool registered_;
  static dbTableDescriptor* chain;
  static std::atomic<std::uint64_t> epoch_;
};
