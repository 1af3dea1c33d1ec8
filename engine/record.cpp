// Records: packing application records into the file and back, and the
// record operations with their upkeep (inverse references, index entries,
// the calling thread's cursors).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/hash_index.h"
#include "engine/ttree.h"

namespace {

// Rounds n up to a multiple of alignment, so 13 with alignment 4 gives 16 and 16 stays 16. An
// alignment of 0 or 1 returns n unchanged, which also keeps the division away from zero.
std::size_t alignUp(std::size_t n, std::size_t alignment) {
  return alignment <= 1 ? n : (n + alignment - 1) / alignment * alignment;
}

// A null text pointer reads as the empty string, so it packs as a single NUL byte and comes back
// from unpacking as "" instead of null.
const char* appText(const char* app, const dbFieldDescriptor* fd) {
  const char* s = *reinterpret_cast<const char* const*>(app + fd->appOffset);
  return s != nullptr ? s : "";
}

const dbAnyArray* appArray(const char* app, const dbFieldDescriptor* fd) {
  return reinterpret_cast<const dbAnyArray*>(app + fd->appOffset);
}

dbStoredString* storedString(char* stored, const dbFieldDescriptor* fd) {
  return reinterpret_cast<dbStoredString*>(stored + fd->storedOffset);
}
const dbStoredString* storedString(const char* stored, const dbFieldDescriptor* fd) {
  return reinterpret_cast<const dbStoredString*>(stored + fd->storedOffset);
}
dbStoredArray* storedArray(char* stored, const dbFieldDescriptor* fd) {
  return reinterpret_cast<dbStoredArray*>(stored + fd->storedOffset);
}
const dbStoredArray* storedArray(const char* stored, const dbFieldDescriptor* fd) {
  return reinterpret_cast<const dbStoredArray*>(stored + fd->storedOffset);
}

// For an array or structure field this tells whether a walk has to go inside it: without the flag
// its elements or members hold no texts or arrays of their own, and their bytes can be treated as
// one block.
bool hasVaryingParts(const dbFieldDescriptor* fd) { return (fd->attr & dbFieldDescriptor::HasArrayComponents) != 0; }

// A work buffer: 512 bytes of its own, the heap beyond.
class dbSmallBuffer {
 public:
  // A size of exactly 512 still fits the local array. Whether data_ equals local_ is the only
  // record of which storage is in use, and the destructor decides by it.
  explicit dbSmallBuffer(std::size_t size)
      : data_(size <= sizeof local_ ? local_ : static_cast<char*>(std::malloc(size))) {}
  ~dbSmallBuffer() {
    if (data_ != local_) std::free(data_);
  }
  // A copy would carry a data_ that points into the other object's local_ or at a heap block both
  // would free.
  dbSmallBuffer(const dbSmallBuffer&) = delete;
  dbSmallBuffer& operator=(const dbSmallBuffer&) = delete;
  char* base() { return data_; }

 private:
  // Aligned to 8 because packed records, with their headers and integer fields, are built here
  // through casts of the char pointer.
  alignas(8) char local_[512];
  char* data_;
};

// The ids of a reference or an array of references as stored.
struct StoredRefs {
  const oid_t* ids;
  std::size_t n;
};
// The ids point straight into the stored record, so they hold only until that record moves;
// callers that go on to change records copy them first. A plain reference comes back as one id
// even when it is 0, so the callers test for 0 themselves.
StoredRefs storedRefs(const char* stored, const dbFieldDescriptor* fd) {
  if (fd->type == dbFieldDescriptor::tpArray) {
    const dbStoredArray* a = storedArray(stored, fd);
    return StoredRefs{reinterpret_cast<const oid_t*>(stored + a->offset), a->count};
  }
  return StoredRefs{reinterpret_cast<const oid_t*>(stored + fd->storedOffset), 1};
}

// Finds id among ids[0, n), starting after the last match and wrapping: an
// array changed by appending or removing a few elements costs about one
// comparison per element.
bool findFrom(const oid_t* ids, std::size_t n, oid_t id, std::size_t& from) {
  for (std::size_t i = from; i < n; i++) {
    if (ids[i] == id) {
      from = i + 1;
      return true;
    }
  }
  for (std::size_t i = from < n ? from : n; i-- > 0;) {
    if (ids[i] == id) {
      from = i + 1;
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- packing ---------------------------------------------------------------------------

std::size_t dbFieldDescriptor::packedSize(dbFieldDescriptor* fields, const char* app, std::size_t offset) {
  dbFieldDescriptor* fd = fields;
  do {
    // The fields form a ring, and the first one with a method ends the walk. All the walks in this
    // code stop at the same place, so they agree on which fields are stored.
    if (fd->method != nullptr) break;
    switch (fd->type) {
      case tpString:
        offset += std::strlen(appText(app, fd)) + 1;
        break;
      case tpArray: {
        const dbAnyArray* arr = appArray(app, fd);
        const dbFieldDescriptor* elem = fd->components;
        const std::size_t n = arr->length();
        offset = alignUp(offset, elem->alignment);
        const std::size_t body = offset;
        offset += n * elem->storedSize;
        if (n != 0 && hasVaryingParts(fd)) {
          const char* data = static_cast<const char*>(arr->rawBase());
          for (std::size_t i = 0; i < n; i++) {
            // Offsets inside an element count from the element.
            const std::size_t start = body + i * elem->storedSize;
            // The bodies of all elements come first and their texts and arrays follow. With body
            // 24 and two 8-byte elements that each hold a text, offset is 40; element 0 starts at
            // 24 and gets 16, and a 3-byte text makes it return 19, so offset becomes 43. Element
            // 1 starts at 32 and gets 11.
            offset = start + packedSize(fd->components, data + i * elem->appSize, offset - start);
          }
        }
        break;
      }
      case tpStructure:
        if (hasVaryingParts(fd)) offset = packedSize(fd->components, app + fd->appOffset, offset);
        break;
      default:
        break;
    }
  } while ((fd = fd->next) != fields);
  return offset;
}

// Writes the fixed parts at each field's storedOffset and appends texts and array bodies from
// offset on, returning the new end. The destination must have room for what packedSize returned
// for the same application record. Padding left by alignment is not written here, so callers zero
// the space beforehand.
std::size_t dbFieldDescriptor::packRecord(dbFieldDescriptor* fields, char* stored, const char* app,
                                          std::size_t offset) {
  dbFieldDescriptor* fd = fields;
  do {
    if (fd->method != nullptr) break;
    switch (fd->type) {
      case tpString: {
        const char* text = appText(app, fd);
        const std::size_t size = std::strlen(text) + 1;
        dbStoredString* s = storedString(stored, fd);
        // The stored size counts the NUL, so an empty text has size 1. The offset counts from
        // stored, which is the record or the array element being packed.
        s->size = static_cast<std::uint32_t>(size);
        s->offset = static_cast<std::uint32_t>(offset);
        std::memcpy(stored + offset, text, size);
        offset += size;
        break;
      }
      case tpArray: {
        const dbAnyArray* arr = appArray(app, fd);
        dbFieldDescriptor* elem = fd->components;
        const std::size_t n = arr->length();
        offset = alignUp(offset, elem->alignment);
        dbStoredArray* a = storedArray(stored, fd);
        a->count = static_cast<std::uint32_t>(n);
        a->offset = static_cast<std::uint32_t>(offset);
        const std::size_t body = offset;
        offset += n * elem->storedSize;
        // An empty array still has its count and an aligned offset written above; only the copying
        // is skipped, so rawBase is not asked for.
        if (n == 0) break;
        const char* data = static_cast<const char*>(arr->rawBase());
        // With one-to-one mapping the elements have the same layout on both sides and go over as
        // one block. Otherwise each is packed on its own, with its varying parts landing behind
        // the whole body.
        if (fd->attr & OneToOneMapping) {
          std::memcpy(stored + body, data, n * elem->storedSize);
        } else {
          for (std::size_t i = 0; i < n; i++) {
            const std::size_t start = body + i * elem->storedSize;
            offset = start + packRecord(elem, stored + start, data + i * elem->appSize, offset - start);
          }
        }
        break;
      }
      case tpStructure:
        // The members' storedOffset counts from the enclosing record, so stored is passed on
        // unchanged, while their appOffset counts from the structure, so app moves forward.
        offset = packRecord(fd->components, stored, app + fd->appOffset, offset);
        break;
      default:  // scalars, references, raw binary: the bytes as they are
        std::memcpy(stored + fd->storedOffset, app + fd->appOffset, fd->storedSize);
        break;
    }
  } while ((fd = fd->next) != fields);
  return offset;
}

// True when every text and array of the fields lies inside [base, base + size)
// and every text ends with its NUL. `stored` is where the fields' offsets count
// from (the record, or an array element).
static bool varyingPartsInside(dbFieldDescriptor* fields, const char* stored, const char* base, std::uint64_t size) {
  dbFieldDescriptor* fd = fields;
  do {
    if (fd->method != nullptr) break;
    // The part's offset counts from stored but the limit counts from base, so the distance between
    // them is added first. For the top fields it is 0; for an array element it is the element's
    // place in the record.
    std::uint64_t at = static_cast<std::uint64_t>(stored - base);
    if (fd->type == dbFieldDescriptor::tpString) {
      const dbStoredString* str = storedString(stored, fd);
      std::uint64_t start = at + str->offset;
      // The order of the tests matters: size 0 would make the last index fall before the text, and
      // the NUL is read only once the range is known to lie inside the record.
      if (str->size == 0 || start + str->size > size || base[start + str->size - 1] != '\0') return false;
    } else if (fd->type == dbFieldDescriptor::tpArray) {
      const dbStoredArray* arr = storedArray(stored, fd);
      dbFieldDescriptor* elem = fd->components;
      std::uint64_t start = at + arr->offset;
      // The product is taken in 64 bits. A count of 1073741824 with 4-byte elements is 4294967296,
      // which 32 bits would turn into 0 and let through.
      if (start + static_cast<std::uint64_t>(arr->count) * elem->storedSize > size) return false;
      if (hasVaryingParts(elem)) {
        for (std::uint32_t i = 0; i < arr->count; i++) {
          if (!varyingPartsInside(elem, base + start + i * elem->storedSize, base, size)) return false;
        }
      }
    } else if (fd->type == dbFieldDescriptor::tpStructure && hasVaryingParts(fd)) {
      if (!varyingPartsInside(fd->components, stored, base, size)) return false;
    }
  } while ((fd = fd->next) != fields);
  return true;
}

bool dbFieldDescriptor::storedRecordIsSound(dbTableDescriptor* table, const char* stored) {
  std::uint32_t size = reinterpret_cast<const dbRecord*>(stored)->size;
  // The string and array headers sit in the fixed part, so the record must be at least that long
  // before any of them is read.
  if (size < table->fixedSize) return false;
  return varyingPartsInside(table->topFields, stored, stored, size);
}

namespace {

// The range is half open, so a pointer equal to to is outside. The comparison goes through
// integers because ordering pointers into unrelated objects has no defined result in C++.
bool pointsInto(const void* p, const char* from, const char* to) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
  return at >= reinterpret_cast<std::uintptr_t>(from) && at < reinterpret_cast<std::uintptr_t>(to);
}

// Fills the application record from the stored one. With a range [from,
// to) (a rebase after an update) only the texts and borrowed arrays that
// point into it move onto the stored record, and nothing else is touched;
// without one (from null) every field is unpacked.
void fillFromStored(dbFieldDescriptor* fields, char* app, const char* stored, const char* from, const char* to) {
  const bool rebase = from != nullptr;
  dbFieldDescriptor* fd = fields;
  do {
    if (fd->method != nullptr) break;
    switch (fd->type) {
      case dbFieldDescriptor::tpString: {
        const char*& text = *reinterpret_cast<const char**>(app + fd->appOffset);
        // The text is borrowed, not copied: the application's pointer goes into the stored record
        // and is good only while that record stays where it is. In a rebase, a text the
        // application supplied from its own memory keeps its pointer.
        if (!rebase || pointsInto(text, from, to)) text = stored + storedString(stored, fd)->offset;
        break;
      }
      case dbFieldDescriptor::tpArray: {
        // A field without an allocator gives no way to set up the application's array, so the
        // array is left as it was.
        if (fd->arrayAllocator == nullptr) break;
        dbAnyArray* arr = reinterpret_cast<dbAnyArray*>(app + fd->appOffset);
        const dbStoredArray* a = storedArray(stored, fd);
        const char* body = stored + a->offset;
        dbFieldDescriptor* elem = fd->components;
        if (fd->attr & dbFieldDescriptor::OneToOneMapping) {
          // The array is made to borrow the stored body. During a rebase, an array that owns its
          // storage, or borrows from elsewhere, does not depend on the old record and stays as it
          // is.
          if (!rebase || (!arr->ownsStorage() && pointsInto(arr->rawBase(), from, to))) {
            fd->arrayAllocator(arr, const_cast<char*>(body), a->count);
          }
          break;
        }
        // Elements of another layout are the array's own; a rebase only
        // moves the texts inside them.
        if (!rebase) {
          fd->arrayAllocator(arr, nullptr, a->count);
        } else if (!hasVaryingParts(fd)) {
          break;
        }
        char* data = static_cast<char*>(const_cast<void*>(arr->rawBase()));
        // The smaller of the two lengths keeps the walk inside both the application's array and
        // the stored one.
        const std::size_t n = std::min<std::size_t>(arr->length(), a->count);
        for (std::size_t i = 0; i < n; i++) {
          fillFromStored(elem, data + i * elem->appSize, body + i * elem->storedSize, from, to);
        }
        break;
      }
      case dbFieldDescriptor::tpStructure:
        if (!rebase || hasVaryingParts(fd)) fillFromStored(fd->components, app + fd->appOffset, stored, from, to);
        break;
      default:
        if (!rebase) std::memcpy(app + fd->appOffset, stored + fd->storedOffset, fd->storedSize);
        break;
    }
  } while ((fd = fd->next) != fields);
}

}  // namespace

void dbFieldDescriptor::unpackRecord(dbFieldDescriptor* fields, char* app, const char* stored) {
  fillFromStored(fields, app, stored, nullptr, nullptr);
}

// from must not be null: fillFromStored takes a null from as the request for a full unpack, which
// would overwrite the scalars and arrays of the application record too.
void dbFieldDescriptor::rebaseOnStored(dbFieldDescriptor* fields, char* app, const char* stored, const char* from,
                                       const char* to) {
  fillFromStored(fields, app, stored, from, to);
}

// Marks each hashed or tree-indexed field whose value differs between the stored and the
// application record, by setting Updated in the field descriptor. It has to run before the record
// is rewritten, while the old values are still there. The mark stays until it is cleared, which
// update does at its end.
void dbFieldDescriptor::flagChangedIndexedFields(dbFieldDescriptor* fields, const char* stored, const char* app) {
  dbFieldDescriptor* fd = fields;
  do {
    if (fd->method != nullptr) break;
    if (fd->type == tpStructure) {
      flagChangedIndexedFields(fd->components, stored, app + fd->appOffset);
      // In a do-while loop continue goes to the condition, so fd still advances to the next field.
      continue;
    }
    if ((fd->indexFlags & (HASHED | INDEXED)) == 0) continue;
    const char* s = stored + fd->storedOffset;
    const char* a = app + fd->appOffset;
    bool differs = false;
    switch (fd->type) {
      case tpBool:
      case tpInt1:
        differs = *s != *a;
        break;
      case tpInt2: {
        // The values are copied out instead of read through a cast pointer, so neither side needs
        // to be aligned for its type.
        std::int16_t x, y;
        std::memcpy(&x, s, 2);
        std::memcpy(&y, a, 2);
        differs = x != y;
        break;
      }
      case tpInt4:
      case tpReference: {
        std::int32_t x, y;
        std::memcpy(&x, s, 4);
        std::memcpy(&y, a, 4);
        differs = x != y;
        break;
      }
      case tpInt8: {
        std::int64_t x, y;
        std::memcpy(&x, s, 8);
        std::memcpy(&y, a, 8);
        differs = x != y;
        break;
      }
      case tpReal4:
      case tpReal8:
        // By bytes: 0.0 and -0.0 are equal values with different hash keys,
        // and a NaN is never equal to itself.
        differs = std::memcmp(s, a, fd->storedSize) != 0;
        break;
      case tpString:
        differs = std::strcmp(stored + storedString(stored, fd)->offset, appText(app, fd)) != 0;
        break;
      case tpRawBinary:
        differs = std::memcmp(s, a, fd->storedSize) != 0;
        break;
      default:  // arrays are not compared
        break;
    }
    if (differs) fd->attr |= Updated;
  } while ((fd = fd->next) != fields);
}

// Copies the texts and arrays of one stored record behind the fixed part of another, packed
// tightly from offset on, and returns the new end. With to null nothing is written and only the
// end is computed. The fixed part of to must already hold the copied headers, since only their
// offsets are rewritten here, and from must not overlap to. The field skip is left out for the
// caller to place.
std::size_t dbFieldDescriptor::copyStoredParts(dbFieldDescriptor* fields, char* to, const char* from,
                                               std::size_t offset, const dbFieldDescriptor* skip) {
  dbFieldDescriptor* fd = fields;
  do {
    if (fd->method != nullptr) break;
    if (fd == skip) continue;
    switch (fd->type) {
      case tpString: {
        const dbStoredString* s = storedString(from, fd);
        if (to != nullptr) {
          std::memcpy(to + offset, from + s->offset, s->size);
          storedString(to, fd)->offset = static_cast<std::uint32_t>(offset);
        }
        offset += s->size;
        break;
      }
      case tpArray: {
        const dbStoredArray* a = storedArray(from, fd);
        dbFieldDescriptor* elem = fd->components;
        offset = alignUp(offset, elem->alignment);
        const std::size_t body = offset;
        offset += std::size_t(a->count) * elem->storedSize;
        if (to != nullptr) {
          // The element bodies are copied whole, which brings over the headers inside them with
          // their old offsets; the loop below then copies the nested parts and corrects those
          // offsets.
          std::memcpy(to + body, from + a->offset, std::size_t(a->count) * elem->storedSize);
          storedArray(to, fd)->offset = static_cast<std::uint32_t>(body);
        }
        if (hasVaryingParts(fd)) {
          for (std::size_t i = 0; i < a->count; i++) {
            const std::size_t start = body + i * elem->storedSize;
            offset = start + copyStoredParts(elem, to != nullptr ? to + start : nullptr,
                                             from + a->offset + i * elem->storedSize, offset - start, nullptr);
          }
        }
        break;
      }
      case tpStructure:
        // skip is handed down because the field left out may be a member of a structure. Array
        // elements get null instead.
        if (hasVaryingParts(fd)) offset = copyStoredParts(fd->components, to, from, offset, skip);
        break;
      default:
        break;
    }
  } while ((fd = fd->next) != fields);
  return offset;
}

// ---- record operations -------------------------------------------------------------------

void dbDatabase::insertRecord(dbTableDescriptor* table, dbAnyReference* ref, const void* record) {
  // Without an ownId the other overload makes no store into the record itself, which is what makes
  // the const_cast acceptable here.
  insertRecord(table, ref, const_cast<void*>(record), nullptr);
}

// Stores a new record and then brings inverse references and indexes in line with it. When ownId
// is given, that int4 field of the application record receives the new id before packing, so both
// the caller's copy and the stored one carry it.
void dbDatabase::insertRecord(dbTableDescriptor* table, dbAnyReference* ref, void* record,
                              const dbFieldDescriptor* ownId) {
  dbCheck(opened_);
  dbCheck(ownId == nullptr || ownId->type == dbFieldDescriptor::tpInt4);
  dbCheck(beginTransaction(dbExclusiveLock));
  modified_ = true;
  const char* app = static_cast<const char*>(record);
  // The varying parts start right behind the fixed part, hence fixedSize as the first offset.
  const std::size_t size = dbFieldDescriptor::packedSize(table->topFields, app, table->fixedSize);
  const oid_t oid = newRecord(table->tableId, size);
  if (ownId != nullptr) {
    // An int4 has the same packed size whatever its value.
    const std::int32_t id = static_cast<std::int32_t>(oid);
    std::memcpy(static_cast<char*>(record) + ownId->appOffset, &id, sizeof id);
  }
  char* stored = reinterpret_cast<char*>(getRow(oid));
  // The space may hold bytes of an earlier object: no stray bytes in padding.
  std::memset(stored + sizeof(dbRecord), 0, size - sizeof(dbRecord));
  dbFieldDescriptor::packRecord(table->topFields, stored, app, table->fixedSize);
  *ref = dbAnyReference(oid);

  for (dbFieldDescriptor* fd = table->inverseList; fd != nullptr; fd = fd->nextInverse) {
    if (fd->type == dbFieldDescriptor::tpArray) {
      const dbAnyArray* arr = appArray(app, fd);
      const oid_t* ids = static_cast<const oid_t*>(arr->rawBase());
      // An id of 0 is a null reference and has no record to tell about it.
      for (std::size_t i = arr->length(); i-- > 0;) {
        if (ids[i] != 0) addInverseReference(fd, oid, ids[i]);
      }
    } else {
      oid_t target;
      std::memcpy(&target, app + fd->appOffset, sizeof target);
      if (target != 0) addInverseReference(fd, oid, target);
    }
  }

  // The index calls get the record's id and no key, so they come after packing, when the fields
  // hold their final values. A hashTable or tTree of 0 means that no such index exists for the
  // field.
  const std::size_t nRows = static_cast<std::size_t>(getTableRow(table->tableId)->nRows);
  for (dbFieldDescriptor* fd = table->hashedList; fd != nullptr; fd = fd->nextHashed) {
    if (fd->hashTable != 0) insertIntoFieldIndex(fd, dbFieldDescriptor::HASHED, fd->hashTable, oid, nRows);
  }
  for (dbFieldDescriptor* fd = table->treeList; fd != nullptr; fd = fd->nextTree) {
    if (fd->tTree != 0) insertIntoFieldIndex(fd, dbFieldDescriptor::INDEXED, fd->tTree, oid, nRows);
  }
  // The keeper is told of a change once the records and indexes are done: it gets the id with the
  // record after an insert or update, the id with null after a removal, and 0 with null after the
  // whole table is emptied.
  if (table->keeper != nullptr) table->keeper(oid, record);
}

// Rewrites a record in a fixed order: mark the changed indexed fields, adjust inverse references,
// take out old index entries, replace the stored bytes, then enter the new keys. The old entries
// have to go while the old values are still stored, and the new ones can come only after the
// rewrite.
void dbDatabase::update(oid_t oid, dbTableDescriptor* table, void* record) {
  dbCheck(opened_);
  dbCheck(beginTransaction(dbExclusiveLock));
  const char* app = static_cast<const char*>(record);
  const std::size_t newSize = dbFieldDescriptor::packedSize(table->topFields, app, table->fixedSize);
  const char* old = reinterpret_cast<const char*>(getRow(oid));
  dbFieldDescriptor::flagChangedIndexedFields(table->topFields, old, app);

  // Inverse references follow the changed references; the record itself is
  // left alone meanwhile (it is the one being rewritten).
  updatedRecord_ = oid;
  struct ClearUpdated {
    oid_t& id;
    // The destructor resets the id when the function is left by an exception as well; otherwise
    // later drops would go on skipping this record.
    ~ClearUpdated() { id = 0; }
  } clearUpdated{updatedRecord_};
  for (dbFieldDescriptor* fd = table->inverseList; fd != nullptr; fd = fd->nextInverse) {
    StoredRefs before = storedRefs(reinterpret_cast<const char*>(getRow(oid)), fd);
    if (fd->type == dbFieldDescriptor::tpArray) {
      const dbAnyArray* arr = appArray(app, fd);
      const oid_t* after = static_cast<const oid_t*>(arr->rawBase());
      const std::size_t n = arr->length();
      // Copied: dropping and adding can move the stored record's neighbours.
      std::vector<oid_t> oldIds(before.ids, before.ids + before.n);
      std::size_t from = 0;
      // First the ids that disappeared are dropped, then the new ones are added. Going from {3, 5,
      // 8} to {3, 8, 9}, the first loop finds 3 and 8 and drops 5; the second finds 3 and 8 among
      // the old ids and adds 9.
      for (oid_t id : oldIds) {
        if (id != 0 && !findFrom(after, n, id, from)) dropInverseReference(fd, oid, id);
      }
      from = 0;
      for (std::size_t i = 0; i < n; i++) {
        if (after[i] != 0 && !findFrom(oldIds.data(), oldIds.size(), after[i], from)) {
          addInverseReference(fd, oid, after[i]);
        }
      }
    } else {
      const oid_t was = before.ids[0];
      oid_t now;
      std::memcpy(&now, app + fd->appOffset, sizeof now);
      if (was != now) {
        // The old target lets go before the new one is told. When the reference did not change
        // neither is touched.
        if (was != 0) dropInverseReference(fd, oid, was);
        if (now != 0) addInverseReference(fd, oid, now);
      }
    }
  }
  updatedRecord_ = 0;

  for (dbFieldDescriptor* fd = table->hashedList; fd != nullptr; fd = fd->nextHashed) {
    if (fd->hashTable != 0 && (fd->attr & dbFieldDescriptor::Updated)) {
      removeFromFieldIndex(fd, dbFieldDescriptor::HASHED, fd->hashTable, oid);
    }
  }
  for (dbFieldDescriptor* fd = table->treeList; fd != nullptr; fd = fd->nextTree) {
    if (fd->tTree != 0 && (fd->attr & dbFieldDescriptor::Updated)) {
      removeFromFieldIndex(fd, dbFieldDescriptor::INDEXED, fd->tTree, oid);
    }
  }

  // The application record's texts may point into the stored record. A
  // private copy is rewritten in place or freed when it changes size, so it
  // is packed aside first; a record still shared with the committed state
  // keeps its bytes until commit and is packed straight into its new copy.
  const char* oldBegin = reinterpret_cast<const char*>(getRow(oid));
  const char* oldEnd = oldBegin + reinterpret_cast<const dbRecord*>(oldBegin)->size;
  char* stored;
  if (sharedWithCommitted(oid)) {
    stored = writableRecord(oid, newSize);
    std::memset(stored + sizeof(dbRecord), 0, newSize - sizeof(dbRecord));
    dbFieldDescriptor::packRecord(table->topFields, stored, app, table->fixedSize);
  } else {
    dbSmallBuffer buffer(newSize);
    std::memset(buffer.base(), 0, newSize);
    dbFieldDescriptor::packRecord(table->topFields, buffer.base(), app, table->fixedSize);
    stored = writableRecord(oid, newSize);
    // The header is left out of the copy: the buffer has only zeros there, while the stored header
    // carries the size and the links to the neighbouring records.
    std::memcpy(stored + sizeof(dbRecord), buffer.base() + sizeof(dbRecord), newSize - sizeof(dbRecord));
  }
  // The old private copy is free space now (or rewritten in place): the
  // caller's buffer must not go on reading it, least of all in a second
  // update of this transaction, which would store whatever a later insert
  // put there.
  dbFieldDescriptor::rebaseOnStored(table->topFields, static_cast<char*>(record), stored, oldBegin, oldEnd);

  modified_ = true;
  const std::size_t nRows = static_cast<std::size_t>(getTableRow(table->tableId)->nRows);
  for (dbFieldDescriptor* fd = table->hashedList; fd != nullptr; fd = fd->nextHashed) {
    if (fd->hashTable != 0 && (fd->attr & dbFieldDescriptor::Updated)) {
      insertIntoFieldIndex(fd, dbFieldDescriptor::HASHED, fd->hashTable, oid, nRows);
    }
  }
  for (dbFieldDescriptor* fd = table->treeList; fd != nullptr; fd = fd->nextTree) {
    if (fd->tTree != 0 && (fd->attr & dbFieldDescriptor::Updated)) {
      insertIntoFieldIndex(fd, dbFieldDescriptor::INDEXED, fd->tTree, oid, nRows);
    }
  }
  bool indexedFieldChanged = false;
  for (dbFieldDescriptor* fd = table->allFields; fd != nullptr; fd = fd->nextInTable) {
    if ((fd->attr & dbFieldDescriptor::Updated) != 0) indexedFieldChanged = true;
    // The descriptors are shared by all records of the table, so a mark left behind would make the
    // next update redo index entries for a field that did not change. Every field is cleared,
    // indexed or not.
    fd->attr &= ~dbFieldDescriptor::Updated;
  }
  refreshCursors(oid, false);
  if ((indexedFieldChanged || table->keepEveryUpdate) && table->keeper != nullptr) table->keeper(oid, record);
}

// Unlike insertRecord and update, this does not begin a transaction but requires the calling
// thread to hold the exclusive or mutator lock already. It is also the step by which
// dropInverseReference cascades, so it can be entered again for other records before the first
// call returns.
void dbDatabase::removeRecord(dbTableDescriptor* table, oid_t oid) {
  Removing removing(removing_);
  dbCheck(opened_);
  dbDatabaseThreadContext* ctx = threadContext();
  dbCheck(ctx != nullptr && (ctx->holdsExclusive || ctx->holdsMutator));
  modified_ = true;
  // References and index entries are undone first, since both need the record's fields; dropRecord
  // comes after them.
  dropInverseReferencesOf(table, oid);
  for (dbFieldDescriptor* fd = table->hashedList; fd != nullptr; fd = fd->nextHashed) {
    if (fd->hashTable != 0) removeFromFieldIndex(fd, dbFieldDescriptor::HASHED, fd->hashTable, oid);
  }
  for (dbFieldDescriptor* fd = table->treeList; fd != nullptr; fd = fd->nextTree) {
    if (fd->tTree != 0) removeFromFieldIndex(fd, dbFieldDescriptor::INDEXED, fd->tTree, oid);
  }
  dropRecord(table->tableId, oid);
  refreshCursors(oid, true);
  if (table->keeper != nullptr) table->keeper(oid, nullptr);
}

void dbDatabase::removeAllRecords(dbTableDescriptor* table) {
  Removing removing(removing_);
  dbCheck(opened_);
  dbCheck(beginTransaction(dbExclusiveLock));
  modified_ = true;
  dbTableRow* row = reinterpret_cast<dbTableRow*>(writableRecord(table->tableId));
  oid_t next = row->firstRow;
  // The table row is emptied before the walk, so from here on the chain is followed only through
  // the records' own next links.
  row->firstRow = row->lastRow = 0;
  row->nRows = 0;
  while (next != 0) {
    const oid_t oid = next;
    // The link is read before the record's storage is given up below.
    next = getRow(oid)->next;
    dropInverseReferencesOf(table, oid);
    const offs_t pos = currIndex_[oid];
    const std::size_t size = getRow(oid)->size;
    // Storage that the committed state still refers to cannot become free space yet, so it is
    // retired; a copy private to this transaction is freed directly.
    if (sharedWithCommitted(oid)) {
      retireStorage(sharesCommittedStorage(oid), pos, size);
    } else {
      freeSpace(pos, size);
    }
    releaseObjectIds(oid, 1);
    refreshCursors(oid, true);
  }
  // Every record is gone, so each index is emptied as a whole instead of entry by entry.
  for (dbFieldDescriptor* fd = table->hashedList; fd != nullptr; fd = fd->nextHashed) {
    if (fd->hashTable != 0) purgeFieldIndex(dbFieldDescriptor::HASHED, fd->hashTable);
  }
  for (dbFieldDescriptor* fd = table->treeList; fd != nullptr; fd = fd->nextTree) {
    if (fd->tTree != 0) purgeFieldIndex(dbFieldDescriptor::INDEXED, fd->tTree);
  }
  if (table->keeper != nullptr) table->keeper(0, nullptr);
}

// Decides whether an id names a live record of this table. It first rules out ids that are 0, out
// of range or flagged in the object index, then checks the record's layout, and finally looks for
// the id in a hash index, a tree index or, lacking both, the table's record chain.
bool dbDatabase::isRecordOf(dbTableDescriptor* table, oid_t oid) {
  const IndexView view = readIndex();
  if (oid == 0 || oid >= view.size || (view.index[oid] & (dbFreeHandleFlag | dbFlagsMask)) != 0) return false;
  // Its texts must lie inside it before any of them is read as a key.
  if (!dbFieldDescriptor::storedRecordIsSound(table, reinterpret_cast<const char*>(getRow(oid)))) return false;
  // The hash index with the most used buckets has the shortest chains.
  dbFieldDescriptor* hashed = nullptr;
  std::uint32_t mostUsed = 0;
  for (dbFieldDescriptor* fd = table->hashedList; fd != nullptr; fd = fd->nextHashed) {
    if (fd->hashTable == 0) continue;
    const std::uint32_t used = reinterpret_cast<const dbHashTable*>(pageOf(fd->hashTable))->used;
    if (hashed == nullptr || used > mostUsed) {
      hashed = fd;
      mostUsed = used;
    }
  }
  dbFieldDescriptor* tree = nullptr;
  for (dbFieldDescriptor* fd = table->treeList; fd != nullptr && tree == nullptr; fd = fd->nextTree) {
    if (fd->tTree != 0) tree = fd;
  }
  // A lookup walks its whole bucket chain. Integer keys crowd into few
  // buckets (a million orders' numbers or ids filled a few thousand buckets:
  // chains of hundreds, tens of microseconds a lookup), so a table whose
  // chains are long on average is proved through its ordered index.
  constexpr std::int64_t longChain = 8;
  const std::int64_t rows = getTableRow(table->tableId)->nRows;
  // With 5000 used buckets, up to 40000 rows go to the hash index; a million rows average 200 to a
  // bucket and go to the tree. Without a tree the hash index is used however long its chains are.
  if (hashed != nullptr && (tree == nullptr || rows <= longChain * mostUsed)) {
    return dbHashIndex::holds(this, hashed->hashTable, oid, hashed->type, hashed->storedSize, hashed->storedOffset);
  }
  if (tree != nullptr) {
    return dbTreeIndex::holds(this, tree->tTree, oid, tree->type, tree->storedSize, tree->comparator,
                              tree->storedOffset);
  }
  // No index: the record's chain ends where the table's does.
  const dbTableRow* row = getTableRow(table->tableId);
  // Both directions advance in step, so the cost follows the nearer end: for the third of a
  // thousand records, back arrives at the first after two steps and the next look at prev settles
  // it. Reaching an end proves membership only if it is this table's firstRow or lastRow.
  oid_t back = oid, ahead = oid;
  for (;;) {
    const oid_t prev = getRow(back)->prev;
    if (prev == 0) return back == row->firstRow;
    back = prev;
    const oid_t next = chainNext(ahead, getRow(ahead));
    if (next == 0) return ahead == row->lastRow;
    ahead = next;
  }
}

// Selects a whole table without visiting a record: the cursor takes the chain's two ends and the
// row count from the table row. A cursor for update takes the exclusive lock from the start,
// others the shared one.
void dbDatabase::selectAll(dbAnyCursor& cursor) {
  dbCheck(opened_);
  dbCheck(beginTransaction(cursor.type == dbCursorForUpdate ? dbExclusiveLock : dbSharedLock));
  const dbTableRow* row = getTableRow(cursor.table->tableId);
  cursor.tableFirst = row->firstRow;
  cursor.tableLast = row->lastRow;
  cursor.selection.count = static_cast<std::uint32_t>(row->nRows);
  cursor.wholeTable = true;
  linkCursor(cursor);
}

// The cursor joins the list in the calling thread's context, which is where refreshCursors looks.
// The context must exist, so selectAll begins the transaction first.
void dbDatabase::linkCursor(dbAnyCursor& cursor) {
  dbDatabaseThreadContext* ctx = threadContext();
  dbCheck(ctx != nullptr);
  cursor.linkTo(&ctx->cursors);
}

// Brings this thread's cursors that stand on oid in line with a change. After a removal their
// current id becomes 0; after a change, a prefetching cursor with a record buffer fetches again,
// unless it is the one writing.
void dbDatabase::refreshCursors(oid_t oid, bool removed) {
  dbDatabaseThreadContext* ctx = threadContext();
  if (ctx == nullptr) return;
  for (dbL2List* l = ctx->cursors.next; l != &ctx->cursors; l = l->next) {
    dbAnyCursor* c = dbAnyCursor::fromLink(l);
    if (c->current != oid) continue;
    if (removed) {
      c->current = 0;
    } else if (c->record != nullptr && c->prefetch && !c->writing) {
      c->fetch();
    }
  }
}

// ---- inverse references -------------------------------------------------------------------

namespace {

// Pushes an id on the removal chain for a scope.
template <class Link>
class RemovalScope {
 public:
  // The link takes the old head before chain_, a reference to the caller's head pointer, is
  // redirected to it. The links live on the stack, so scopes must end in the reverse order of
  // their start, which nested calls ensure.
  RemovalScope(Link*& chain, oid_t oid) : chain_(chain), link_{chain, oid} { chain_ = &link_; }
  ~RemovalScope() { chain_ = link_.next; }
  // The chain holds the address of link_, so the object cannot be copied elsewhere.
  RemovalScope(const RemovalScope&) = delete;
  RemovalScope& operator=(const RemovalScope&) = delete;

 private:
  Link*& chain_;
  Link link_;
};

}  // namespace

// A linear search is enough: the chain has one link for each removal in progress, so it is as long
// as the cascade is deep.
bool dbDatabase::onRemovalChain(oid_t oid) const {
  for (const RemovalLink* l = removalChain_; l != nullptr; l = l->next) {
    if (l->oid == oid) return true;
  }
  return false;
}

// Records in to's inverse field that from now refers to it. A single inverse reference is
// overwritten in the fixed part; an inverse array grows by one id, which may mean a larger record
// with its parts laid out anew. A record that refers to itself is skipped.
void dbDatabase::addInverseReference(dbFieldDescriptor* field, oid_t from, oid_t to) {
  if (from == to) return;
  dbFieldDescriptor* inverse = field->inverseField;
  dbCheck(inverse != nullptr);
  if (inverse->type != dbFieldDescriptor::tpArray) {
    char* rec = writableRecord(to);
    std::memcpy(rec + inverse->storedOffset, &from, sizeof from);
    refreshCursors(to, false);
    return;
  }
  dbTableDescriptor* target = inverse->owner;
  const char* old = reinterpret_cast<const char*>(getRow(to));
  const std::size_t oldSize = reinterpret_cast<const dbRecord*>(old)->size;
  // Taken by value, because old may no longer be valid once writableRecord has run.
  const dbStoredArray oldArray = *storedArray(old, inverse);
  // The array body belongs behind everything else.
  const std::size_t place =
      alignUp(dbFieldDescriptor::copyStoredParts(target->topFields, nullptr, old, target->fixedSize, inverse), 4);
  const std::size_t needed = place + 4 * (std::size_t(oldArray.count) + 1);
  std::size_t newSize = oldSize;
  // Growth leaves spare room so that repeated adds do not resize each time. With place 100 and 3
  // ids, 116 bytes are needed and 132 are taken, which leaves space for 4 more.
  if (newSize < needed) newSize = needed + 4 * (std::size_t(oldArray.count) + 1);

  const bool samePlace = !sharedWithCommitted(to) && newSize == oldSize;
  if (samePlace && oldArray.offset == place) {
    // In place: the body already sits last with room behind it.
    char* rec = writableRecord(to, newSize);
    reinterpret_cast<oid_t*>(rec + place)[oldArray.count] = from;
    storedArray(rec, inverse)->count = oldArray.count + 1;
  } else {
    // The old bytes are set aside first, since writableRecord may rewrite the same space or give
    // it up while they are still needed as the source.
    dbSmallBuffer aside(oldSize > 1024 ? oldSize : 1024);
    std::memcpy(aside.base(), old, oldSize);
    char* rec = writableRecord(to, newSize);
    // The fixed part goes first because copyStoredParts relies on the sizes and counts in it and
    // corrects just the offsets.
    std::memcpy(rec + sizeof(dbRecord), aside.base() + sizeof(dbRecord), target->fixedSize - sizeof(dbRecord));
    std::memset(rec + target->fixedSize, 0, newSize - target->fixedSize);
    dbFieldDescriptor::copyStoredParts(target->topFields, rec, aside.base(), target->fixedSize, inverse);
    std::memcpy(rec + place, aside.base() + oldArray.offset, 4 * std::size_t(oldArray.count));
    reinterpret_cast<oid_t*>(rec + place)[oldArray.count] = from;
    dbStoredArray* a = storedArray(rec, inverse);
    a->count = oldArray.count + 1;
    a->offset = static_cast<std::uint32_t>(place);
  }
  refreshCursors(to, false);
}

// Undoes addInverseReference after from has stopped referring to to. Nothing is done for a self
// reference, for the record being updated, for one whose id is already free, perhaps through an
// earlier cascade, or for one whose own removal is under way.
void dbDatabase::dropInverseReference(dbFieldDescriptor* field, oid_t from, oid_t to) {
  if (from == to || to == updatedRecord_ || to >= currIndexSize_ || (currIndex_[to] & dbFreeHandleFlag) != 0 ||
      onRemovalChain(to)) {
    return;
  }
  dbFieldDescriptor* inverse = field->inverseField;
  dbCheck(inverse != nullptr);
  char* rec = writableRecord(to);
  // With cascade delete, a record goes when its last referrer does. An inverse array with two or
  // more ids merely loses one; with one or none, or with a single inverse reference, the record
  // itself is removed.
  if ((field->indexFlags & dbFieldDescriptor::CASCADE_DELETE) &&
      (inverse->type != dbFieldDescriptor::tpArray || storedArray(rec, inverse)->count < 2)) {
    removeRecord(inverse->owner, to);
    return;
  }
  if (inverse->type == dbFieldDescriptor::tpArray) {
    dbStoredArray* a = storedArray(rec, inverse);
    oid_t* ids = reinterpret_cast<oid_t*>(rec + a->offset);
    for (std::size_t i = a->count; i-- > 0;) {
      if (ids[i] == from) {
        // One occurrence is taken out and the order of the rest is kept. From {4, 7, 9}, dropping
        // 7 moves one id down and leaves a count of 2. The record keeps its size, so the freed
        // slot is room for a later add.
        std::memmove(ids + i, ids + i + 1, (a->count - i - 1) * sizeof(oid_t));
        a->count -= 1;
        break;
      }
    }
  } else {
    oid_t* id = reinterpret_cast<oid_t*>(rec + inverse->storedOffset);
    // Cleared only if it still names from, so a reference that has since been set to another
    // record survives.
    if (*id == from) *id = 0;
  }
  refreshCursors(to, false);
}

void dbDatabase::dropInverseReferencesOf(dbTableDescriptor* table, oid_t oid) {
  if (table->inverseList == nullptr) return;
  // Marks oid as being removed for the length of the loop. If A and B refer to each other with
  // cascade delete, removing A removes B, and B's drop of A finds it on the chain and returns
  // instead of removing it again.
  RemovalScope<RemovalLink> scope(removalChain_, oid);
  for (dbFieldDescriptor* fd = table->inverseList; fd != nullptr; fd = fd->nextInverse) {
    // Re-read each time: dropping can move other records, never this one.
    StoredRefs refs = storedRefs(reinterpret_cast<const char*>(getRow(oid)), fd);
    // The ids are copied because the calls below change records, and the pointers lead straight
    // into stored data.
    std::vector<oid_t> ids(refs.ids, refs.ids + refs.n);
    for (std::size_t i = ids.size(); i-- > 0;) {
      if (ids[i] != 0) dropInverseReference(fd, oid, ids[i]);
    }
  }
}
