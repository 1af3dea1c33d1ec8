/*
 * Describes record classes field by field and works out how the records of a table are stored. The
 * describe functions fill in descriptors, dbChainFields joins them into a ring, and a
 * dbTableDescriptor gets such a ring from its field list function and runs layout, which assigns
 * stored offsets, long names and the index, inverse and all-field lists. The steps that write,
 * compare or link tables read these results. References are resolved through the static chain of
 * registered tables, and inverse references are checked after that. Names are interned, so lookups
 * compare pointers instead of text.
 */
#include "engine/descriptor.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/database.h"
#include "engine/reference.h"
#include "engine/symbol_table.h"

dbTableDescriptor* dbTableDescriptor::chain = nullptr;
std::atomic<std::uint64_t> dbTableDescriptor::epoch_{0};

namespace {

int compareBytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n); }

// Rounds up by division, so the alignment need not be a power of two: alignUp(13, 4) is 16. An
// alignment of 0 or 1 returns n unchanged and never reaches the division.
std::size_t alignUp(std::size_t n, std::size_t alignment) {
  return alignment <= 1 ? n : (n + alignment - 1) / alignment * alignment;
}

const char* internOrNull(const char* name) { return name != nullptr ? dbSymbolTable::intern(name) : nullptr; }

// The list is a ring, so it is first cut behind its last field; otherwise the loop would come back
// to a deleted one. Each field deletes its own components in turn.
void deleteFieldList(dbFieldDescriptor* first) {
  if (first == nullptr) return;
  first->prev->next = nullptr;
  while (first != nullptr) {
    dbFieldDescriptor* next = first->next;
    delete first;
    first = next;
  }
}

dbFieldDescriptor* describeScalar(dbFieldDescriptor* fd, int type) {
  fd->type = fd->appType = type;
  fd->storedSize = fd->appSize;
  fd->alignment = fd->appSize;
  return fd;
}

// A "[]" element of the given size.
dbFieldDescriptor* element(std::size_t size) {
  dbFieldDescriptor* e = new dbFieldDescriptor("[]");
  e->appSize = e->storedSize = e->alignment = size;
  return e;
}

}  // namespace

dbAnyMethodTrampoline::~dbAnyMethodTrampoline() = default;

// ---- dbFieldDescriptor -----------------------------------------------------------

dbFieldDescriptor::dbFieldDescriptor(const char* name)
    : next(this), prev(this), name(dbSymbolTable::intern(name)), type(0), appType(0), attr(OneToOneMapping),
      comparator(compareBytes) {}

// A field starts as a structure with one size for everything; the describe functions then replace
// the type and, where it differs, the stored size.
dbFieldDescriptor::dbFieldDescriptor(const char* name, std::size_t appOffset, std::size_t size,
                                     std::uint32_t indexFlags, const char* inverseName,
                                     dbFieldDescriptor* components)
    : next(this),
      prev(this),
      name(dbSymbolTable::intern(name)),
      inverseName(internOrNull(inverseName)),
      type(tpStructure),
      appType(tpStructure),
      indexFlags(indexFlags),
      attr(0),
      appOffset(appOffset),
      storedSize(size),
      appSize(size),
      alignment(size),
      components(components),
      comparator(compareBytes) {}

dbFieldDescriptor::~dbFieldDescriptor() {
  if (method != nullptr) {
    delete method;  // a method's component is the first stored field: not ours
  } else {
    deleteFieldList(components);
  }
}

// Joins two whole rings and keeps this as the head: a, b chained with c, d gives a, b, c, d. A new
// descriptor is a ring of one, so it can be passed as it is. Both tails are read first, because
// the old ends cannot be found once the links change.
dbFieldDescriptor* dbFieldDescriptor::chain(dbFieldDescriptor* other) {
  dbFieldDescriptor* last = prev;
  dbFieldDescriptor* otherLast = other->prev;
  last->next = other;
  other->prev = last;
  otherLast->next = this;
  prev = otherLast;
  return this;
}

// Compares pointers, so the name must be interned; equal text at another address is not found.
// Methods are on the same ring and are found too.
dbFieldDescriptor* dbFieldDescriptor::findComponent(const char* name) {
  dbFieldDescriptor* fd = components;
  if (fd == nullptr) return nullptr;
  do {
    if (fd->name == name) return fd;
  } while ((fd = fd->next) != components);
  return nullptr;
}

// Moves this ring alone. Components of a structure keep their offsets, which count from the start
// of that structure.
void dbFieldDescriptor::shiftOffsets(std::ptrdiff_t delta) {
  dbFieldDescriptor* fd = this;
  do {
    fd->appOffset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(fd->appOffset) + delta);
  } while ((fd = fd->next) != this);
}

dbFieldDescriptor* describeBoolField(dbFieldDescriptor* fd) { return describeScalar(fd, dbFieldDescriptor::tpBool); }
dbFieldDescriptor* describeInt1Field(dbFieldDescriptor* fd) { return describeScalar(fd, dbFieldDescriptor::tpInt1); }
dbFieldDescriptor* describeInt2Field(dbFieldDescriptor* fd) { return describeScalar(fd, dbFieldDescriptor::tpInt2); }
dbFieldDescriptor* describeInt4Field(dbFieldDescriptor* fd) { return describeScalar(fd, dbFieldDescriptor::tpInt4); }
dbFieldDescriptor* describeInt8Field(dbFieldDescriptor* fd) { return describeScalar(fd, dbFieldDescriptor::tpInt8); }
dbFieldDescriptor* describeReal4Field(dbFieldDescriptor* fd) { return describeScalar(fd, dbFieldDescriptor::tpReal4); }
dbFieldDescriptor* describeReal8Field(dbFieldDescriptor* fd) { return describeScalar(fd, dbFieldDescriptor::tpReal8); }

dbFieldDescriptor* describeStringField(dbFieldDescriptor* fd) {
  fd->type = fd->appType = dbFieldDescriptor::tpString;
  fd->storedSize = 8;  // size and offset of the text
  fd->alignment = 4;
  // layoutFields does not descend into a string, so this element gets no field number and no long
  // name.
  fd->components = describeInt1Field(element(1));
  return fd;
}

dbFieldDescriptor* describeRefField(dbFieldDescriptor* fd, const char* tableName) {
  fd->type = fd->appType = dbFieldDescriptor::tpReference;
  fd->storedSize = fd->alignment = 4;
  // Without a table name the reference stays untyped, and resolveReferences passes over it.
  fd->refTableName = internOrNull(tableName);
  return fd;
}

dbFieldDescriptor* describeArrayField(dbFieldDescriptor* fd, dbFieldDescriptor* elementField,
                                      dbAnyArray::Allocator allocator) {
  fd->type = fd->appType = dbFieldDescriptor::tpArray;
  fd->storedSize = 8;  // count and offset of the elements
  fd->alignment = 4;
  fd->components = elementField;
  fd->arrayAllocator = allocator;
  return fd;
}

dbFieldDescriptor* describeRefArrayField(dbFieldDescriptor* fd, const char* tableName) {
  return describeArrayField(fd, describeRefField(element(sizeof(dbAnyReference)), tableName),
                            &dbArray<dbAnyReference>::allocateArray);
}

dbFieldDescriptor* describeByteArrayField(dbFieldDescriptor* fd) {
  return describeArrayField(fd, describeInt1Field(element(1)), &dbArray<signed char>::allocateArray);
}

// The caller gives the alignment because the size does not tell it: 6 bytes may be three int2
// values aligned on 2.
dbFieldDescriptor* describeRawBinaryField(dbFieldDescriptor* fd, std::size_t alignment) {
  fd->type = fd->appType = dbFieldDescriptor::tpRawBinary;
  fd->storedSize = fd->appSize;
  fd->alignment = alignment;
  return fd;
}

// The order given here is the order of storage, as each field goes to the end of the first one's
// ring. An empty list gives null, which layoutFields and findField accept.
dbFieldDescriptor* dbChainFields(std::initializer_list<dbFieldDescriptor*> fields) {
  dbFieldDescriptor* first = nullptr;
  for (dbFieldDescriptor* fd : fields) {
    if (first == nullptr) {
      first = fd;
    } else {
      first->chain(fd);
    }
  }
  return first;
}

// ---- dbTableDescriptor ---------------------------------------------------------------

dbTableDescriptor::dbTableDescriptor(const char* name, dbDatabase* database, std::size_t recordSize,
                                     FieldListFunction fieldListFunction, dbTableDescriptor* prototype,
                                     int unstoredMembers)
    : name(dbSymbolTable::intern(name)),
      database(database),
      tied(database != nullptr),
      topFields(nullptr),
      recordSize(recordSize),
      unstoredMembers(unstoredMembers),
      fieldListFunction(fieldListFunction),
      prototype(prototype),
      registered_(prototype == nullptr) {
  // A table with a prototype stays off the chain, so no reference can resolve to it by name.
  if (registered_) {
    next = chain;
    chain = this;
  }
  topFields = fieldListFunction();
  layout();
}

dbTableDescriptor::dbTableDescriptor(Internal, const char* name, std::size_t recordSize,
                                     FieldListFunction fieldListFunction)
    : name(dbSymbolTable::intern(name)),
      database(nullptr),
      tied(false),
      topFields(fieldListFunction()),
      recordSize(recordSize),
      fieldListFunction(fieldListFunction),
      prototype(nullptr),
      registered_(false) {
  layout();
}

dbTableDescriptor::~dbTableDescriptor() {
  newLayoutEpoch();
  if (registered_) {
    // p is the address of the link leading to a table, so unlinking the head needs no case of its
    // own.
    for (dbTableDescriptor** p = &chain; *p != nullptr; p = &(*p)->next) {
      if (*p == this) {
        *p = next;
        break;
      }
    }
  }
  deleteFieldList(topFields);
}

void dbTableDescriptor::layout() {
  // Stored fields begin behind the record header. lastInTable_ holds the address of the link to
  // fill next, which lets layoutFields append without searching for the end.
  fixedSize = sizeof(dbRecord);
  describedSize = 0;
  lastInTable_ = &allFields;
  int attr = dbFieldDescriptor::OneToOneMapping;
  std::size_t appAlignment = 1;
  std::size_t maxAlignment = layoutFields(topFields, std::string(), sizeof(dbRecord),
                                          dbFieldDescriptor::HASHED | dbFieldDescriptor::INDEXED, attr, appAlignment);
  describedSize = alignUp(describedSize, std::max(maxAlignment, appAlignment));
  // The described members laid out in memory order, as the compiler lays out
  // the class: what a class holding only them would take. Declaration order
  // may differ from member order, which changes the padding, not the sum.
  std::vector<std::pair<std::size_t, std::size_t>> members;  // offset, end
  std::size_t needed = 0;
  if (topFields != nullptr) {
    dbFieldDescriptor* fd = topFields;
    do {
      if (fd->method != nullptr) break;
      members.emplace_back(fd->appOffset, fd->appOffset + fd->appSize);
    } while ((fd = fd->next) != topFields);
    std::sort(members.begin(), members.end());
    for (const auto& [offset, end] : members) {
      std::size_t size = end - offset;
      // The member's real alignment is not known here, so it is estimated as its size, capped at
      // that of max_align_t and halved until it divides the offset. With a cap of 16, a 24-byte
      // member at offset 8 begins with 16, which does not divide 8, and ends with 8.
      std::size_t alignment = std::min<std::size_t>(alignof(std::max_align_t), size == 0 ? 1 : size);
      while (alignment > 1 && offset % alignment != 0) alignment /= 2;
      needed = alignUp(needed, alignment) + size;
    }
    needed = alignUp(needed, std::max(maxAlignment, appAlignment));
  }
  // Each unstored member accounts for 8 bytes. With a recordSize of 40 and 24 needed, two of them
  // reach 40 and nothing is printed; one reaches 32 and the warning appears. The layout stands
  // either way.
  if (needed + 8 * static_cast<std::size_t>(unstoredMembers) < recordSize) {
    std::fprintf(stderr, "Warning: may be not all fields of the class '%s' were described\n", name);
  }
  *lastInTable_ = nullptr;
}

// Lays out one circular list of fields (a table's, a structure's or an array
// element's). Stored offsets follow from the stored sizes and alignments
// alone, so the stored layout does not depend on how the compiler lays out
// the record class; describedSize tracks the application side only to warn
// about undescribed members. Returns the largest stored alignment.
std::size_t dbTableDescriptor::layoutFields(dbFieldDescriptor* first, const std::string& prefix, std::size_t base,
                                            std::uint32_t allowedFlags, int& enclosingAttr,
                                            std::size_t& appAlignment) {
  const std::uint32_t indexBits = dbFieldDescriptor::HASHED | dbFieldDescriptor::INDEXED;
  std::size_t maxAlignment = 1;
  if (first == nullptr) return maxAlignment;
  auto describe = [&](std::size_t size, std::size_t alignment) {
    describedSize = alignUp(describedSize, alignment) + size;
    appAlignment = std::max(appAlignment, alignment);
  };
  dbFieldDescriptor* fd = first;
  do {
    // fd stays on the first method for the block after the loop. A ring without methods comes back
    // round to first, whose method is null.
    if (fd->method != nullptr) break;
    // A structure hands down its name with a dot, an array its name alone, so the results look
    // like "transDate.stamp" and "lines[]".
    fd->longName = prefix + fd->name;
    // The prefix is empty just for the table's own fields, so a structure counts as one column
    // whatever it holds.
    if (prefix.empty()) nColumns += 1;
    fd->owner = this;
    // Clears the index kinds the enclosing field does not allow. With INDEXED allowed the mask is
    // HASHED alone, and that bit goes; array elements are allowed neither.
    fd->indexFlags &= ~(indexBits & ~allowedFlags);
    fd->attr = (enclosingAttr & dbFieldDescriptor::ComponentOfArray) | dbFieldDescriptor::OneToOneMapping;
    if (fd->inverseName != nullptr) {
      dbCheck((fd->attr & dbFieldDescriptor::ComponentOfArray) == 0 &&
              (fd->type == dbFieldDescriptor::tpReference ||
               (fd->type == dbFieldDescriptor::tpArray && fd->components->type == dbFieldDescriptor::tpReference)));
      fd->nextInverse = inverseList;
      inverseList = fd;
    }
    *lastInTable_ = fd;
    // A structure or array comes before its components. sameLayout and writeTableRow walk this
    // list in step with the stored entries, so its order is part of the stored format.
    lastInTable_ = &fd->nextInTable;
    fd->fieldNo = static_cast<int>(fieldCount++);

    switch (fd->type) {
      case dbFieldDescriptor::tpString:
        // The stored bytes hold a size and an offset where the application has a pointer, so no
        // structure around a string can be read in place.
        enclosingAttr = (enclosingAttr | dbFieldDescriptor::HasArrayComponents) & ~dbFieldDescriptor::OneToOneMapping;
        describe(fd->appSize, alignof(const char*));
        break;
      case dbFieldDescriptor::tpArray: {
        enclosingAttr = (enclosingAttr | dbFieldDescriptor::HasArrayComponents) & ~dbFieldDescriptor::OneToOneMapping;
        fd->attr |= dbFieldDescriptor::ComponentOfArray;
        dbCheck(fd->components != nullptr);
        // Elements lie outside the fixed part, so both running sizes are put back once an element
        // has been measured. Otherwise the record would be laid out with the wrong size after each
        // array.
        std::size_t savedFixed = fixedSize;
        std::size_t savedDescribed = describedSize;
        std::size_t elementAlignment = 1;
        fixedSize = 0;  // an element is laid out on its own
        layoutFields(fd->components, fd->longName, 0, 0, fd->attr, elementAlignment);
        fixedSize = savedFixed;
        describedSize = savedDescribed;
        // With two different sizes the elements are spaced differently in store and in memory,
        // even if the offsets within one agree.
        if (fd->components->storedSize != fd->components->appSize) fd->attr &= ~dbFieldDescriptor::OneToOneMapping;
        describe(fd->appSize, alignof(dbAnyArray));
        break;
      }
      case dbFieldDescriptor::tpStructure: {
        dbCheck(fd->components != nullptr);
        std::size_t structAlignment = 1;
        // The base lets components compare their place in memory with their place in the record.
        // fd->attr collects the answer: one mismatch below clears OneToOneMapping here.
        fd->alignment = layoutFields(fd->components, fd->longName + ".", base + fd->appOffset,
                                     fd->indexFlags & indexBits, fd->attr, structAlignment);
        // A structure starts where its first component starts. With an int4 at 16 and an int1 at
        // 20, fixedSize is 21, and 21 - 16 = 5 rounds up to a stored size of 8.
        fd->storedOffset = fd->components->storedOffset;
        fd->storedSize = alignUp(fixedSize - fd->storedOffset, fd->alignment);
        if (fd->attr & dbFieldDescriptor::HasArrayComponents) {
          enclosingAttr |= dbFieldDescriptor::HasArrayComponents;
          structAlignment = std::max(structAlignment, alignof(const char*));
        }
        if ((fd->attr & dbFieldDescriptor::OneToOneMapping) == 0) {
          enclosingAttr &= ~dbFieldDescriptor::OneToOneMapping;
        } else {
          // The stored bytes are the structure itself: its methods may read them in place.
          dbFieldDescriptor* c = fd->components;
          do {
            // The result must be stored, since optimize may have deleted the old trampoline, as
            // dbMethodTrampoline does.
            if (c->method != nullptr) c->method = c->method->optimize();
          } while ((c = c->next) != fd->components);
        }
        appAlignment = std::max(appAlignment, structAlignment);
        break;
      }
      case dbFieldDescriptor::tpRawBinary:
        describe(fd->appSize, fd->alignment);
        break;
      default:
        describe(fd->appSize, fd->appSize);
        break;
    }
    maxAlignment = std::max(maxAlignment, fd->alignment);
    // The components of a structure have already taken their bytes and joined the index lists in
    // the recursive call. For another field, a fixedSize of 21 puts an int4 at 24 and moves on to
    // 28.
    if (fd->type != dbFieldDescriptor::tpStructure) {
      fixedSize = alignUp(fixedSize, fd->alignment);
      fd->storedOffset = fixedSize;
      fixedSize += fd->storedSize;
      // A mere shift is enough to rule out reading the enclosing structure in place: a dbDateTime
      // whose stored offset differs from its place in memory keeps the unpacking trampoline.
      if (base + fd->appOffset != fd->storedOffset) enclosingAttr &= ~dbFieldDescriptor::OneToOneMapping;
      if (fd->indexFlags & dbFieldDescriptor::HASHED) {
        fd->nextHashed = hashedList;
        hashedList = fd;
      }
      if (fd->indexFlags & dbFieldDescriptor::INDEXED) {
        fd->nextTree = treeList;
        treeList = fd;
      }
    }
  } while ((fd = fd->next) != first);

  if (fd->method != nullptr) {
    // Computed fields follow the stored ones and read the stored bytes from
    // the first of them.
    dbCheck(fd != first);
    // From here to the end of the ring every field is taken for a method, so a stored field listed
    // behind one would get no room in the record.
    do {
      fd->storedOffset = first->storedOffset;
      fd->components = first;
    } while ((fd = fd->next) != first);
  }
  return maxAlignment;
}

// Searches the table's own fields by pointer, so fieldName must be interned; findFieldByName does
// that for free text. A long name such as "transDate.stamp" is not found.
dbFieldDescriptor* dbTableDescriptor::findField(const char* fieldName) const {
  dbFieldDescriptor* fd = topFields;
  if (fd == nullptr) return nullptr;
  do {
    if (fd->name == fieldName) return fd;
  } while ((fd = fd->next) != topFields);
  return nullptr;
}

dbFieldDescriptor* dbTableDescriptor::findFieldByName(const char* text) const {
  return findField(dbSymbolTable::intern(text));
}

namespace {
// A missing name and "" are the same in a stored row: writeTableRow writes null as "", and
// sameLayout compares it that way.
const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }
}  // namespace

bool dbTableDescriptor::sameLayout(const dbTableRow* row) const {
  // The counts come first because the loop below steps through the stored entries by this table's
  // own list; with fewer entries in store it would read past them.
  if (static_cast<std::size_t>(row->nColumns) != nColumns || row->fields.count != fieldCount ||
      static_cast<std::size_t>(row->fixedSize) != fixedSize) {
    return false;
  }
  const dbStoredField* e = dbStoredFields(row);
  // Entries are matched by position, so the same fields in another order count as a changed
  // layout. The index references are not compared.
  for (const dbFieldDescriptor* fd = allFields; fd != nullptr; fd = fd->nextInTable, ++e) {
    if (std::strcmp(dbStoredText(e, e->name), fd->longName.c_str()) != 0 ||
        std::strcmp(dbStoredText(e, e->tableName), orEmpty(fd->refTableName)) != 0 ||
        std::strcmp(dbStoredText(e, e->inverse), orEmpty(fd->inverseName)) != 0 ||
        static_cast<std::size_t>(e->offset) != fd->storedOffset || e->type != fd->type) {
      return false;
    }
  }
  return true;
}

// Must agree to the byte with what writeTableRow puts out. Each field has three texts and so three
// terminators: "stamp" with no table and no inverse takes 5 + 3 = 8 bytes.
std::size_t dbTableDescriptor::tableRowSize() const {
  std::size_t size = sizeof(dbTableRow) + sizeof(dbStoredField) * fieldCount + std::strlen(name) + 1;
  for (const dbFieldDescriptor* fd = allFields; fd != nullptr; fd = fd->nextInTable) {
    size += fd->longName.size() + 3 + std::strlen(orEmpty(fd->inverseName)) + std::strlen(orEmpty(fd->refTableName));
  }
  return size;
}

// Writes the row header, then one entry per field, then the texts in one run. The memory must
// already hold the size that tableRowSize returned, because the check on the total comes after the
// writing.
void dbTableDescriptor::writeTableRow(dbTableRow* row, std::size_t size) const {
  char* base = reinterpret_cast<char*>(row);
  std::size_t offs = sizeof(dbTableRow) + sizeof(dbStoredField) * fieldCount;
  // The offset counts from the struct that holds the string, not from the row: for an entry at 120
  // and its text at 200 it is 80. The size includes the terminator.
  auto put = [&](dbStoredString& s, std::size_t holder, const char* text) {
    std::size_t n = std::strlen(text) + 1;
    s.size = static_cast<std::uint32_t>(n);
    s.offset = static_cast<std::uint32_t>(offs - holder);
    std::memcpy(base + offs, text, n);
    offs += n;
  };
  put(row->name, 0, name);
  row->fields.count = static_cast<std::uint32_t>(fieldCount);
  row->fields.offset = sizeof(dbTableRow);
  row->fixedSize = static_cast<std::int32_t>(fixedSize);
  // A new row describes a table without records, so the count and both ends of its row list are 0.
  row->nRows = 0;
  row->nColumns = static_cast<std::int32_t>(nColumns);
  row->firstRow = 0;
  row->lastRow = 0;
  std::size_t holder = sizeof(dbTableRow);
  for (const dbFieldDescriptor* fd = allFields; fd != nullptr; fd = fd->nextInTable, holder += sizeof(dbStoredField)) {
    dbStoredField* e = reinterpret_cast<dbStoredField*>(base + holder);
    put(e->name, holder, fd->longName.c_str());
    put(e->tableName, holder, orEmpty(fd->refTableName));
    put(e->inverse, holder, orEmpty(fd->inverseName));
    e->type = fd->type;
    e->offset = static_cast<std::int32_t>(fd->storedOffset);
    e->size = static_cast<std::int32_t>(fd->storedSize);
    e->hashTable = fd->hashTable;
    e->tTree = fd->tTree;
  }
  dbCheck(offs == size);
}

bool dbTableDescriptor::resolveReferences(const dbFieldDescriptor** missing) {
  // Array elements are on this list too, so references inside arrays are resolved as well. The
  // search ends at the first name without a table, and the fields behind it keep the refTable they
  // had.
  for (dbFieldDescriptor* fd = allFields; fd != nullptr; fd = fd->nextInTable) {
    if (fd->type != dbFieldDescriptor::tpReference || fd->refTableName == nullptr) continue;
    fd->refTable = nullptr;
    for (dbTableDescriptor* t = chain; t != nullptr; t = t->next) {
      if (t->name == fd->refTableName) {
        fd->refTable = t;
        break;
      }
    }
    if (fd->refTable == nullptr) {
      *missing = fd;
      return false;
    }
  }
  return true;
}

// Needs the refTable values that resolveReferences sets, and a database to take the errors. The
// two fields must name each other: if "lines" names the inverse "order", then "order" in the
// target table must name "lines". Should handleError return, the next field is checked.
void dbTableDescriptor::checkInverseReferences() {
  char msg[512];
  for (dbFieldDescriptor* fd = inverseList; fd != nullptr; fd = fd->nextInverse) {
    // For an array the table name sits on the element, while the inverse name sits on the array
    // field.
    const dbFieldDescriptor* ref = fd->type == dbFieldDescriptor::tpArray ? fd->components : fd;
    dbTableDescriptor* target = ref->refTable;
    dbFieldDescriptor* inverse = target != nullptr ? target->findField(fd->inverseName) : nullptr;
    fd->inverseField = inverse;
    if (inverse == nullptr) {
      std::snprintf(msg, sizeof msg, "Failed to locate inverse reference field %s.%s for field %s.%s",
                    orEmpty(ref->refTableName), fd->inverseName, name, fd->longName.c_str());
      database->handleError(dbInconsistentInverseReference, msg);
    } else if (inverse->inverseName != fd->name) {
      std::snprintf(msg, sizeof msg, "Inverse references for field %s.%s is %s.%s, but its inverse reference is %s",
                    name, fd->longName.c_str(), target->name, fd->inverseName, orEmpty(inverse->inverseName));
      database->handleError(dbInconsistentInverseReference, msg);
    }
  }
}

// Takes over indexes that exist in store but are not declared, so hashTable and tTree must be
// filled in before. It drops no declared index, and a field with both references adopts the tree.
void dbTableDescriptor::adoptStoredIndexes() {
  for (dbFieldDescriptor* fd = allFields; fd != nullptr; fd = fd->nextInTable) {
    if (fd->tTree != 0) {
      // The flag shows that the field is on the list already. Linking it again would overwrite
      // nextTree and damage the list.
      if ((fd->indexFlags & dbFieldDescriptor::INDEXED) == 0) {
        fd->indexFlags |= dbFieldDescriptor::INDEXED;
        fd->nextTree = treeList;
        treeList = fd;
      }
    } else if (fd->hashTable != 0) {
      if ((fd->indexFlags & dbFieldDescriptor::HASHED) == 0) {
        fd->indexFlags |= dbFieldDescriptor::HASHED;
        fd->nextHashed = hashedList;
        hashedList = fd;
      }
    }
  }
}

// ---- the table of tables -----------------------------------------------------------

namespace {

// The application view of a table row; only its member sizes matter here.
struct MetaFieldRecord {
  const char* name;
  const char* tableName;
  const char* inverse;
  std::int32_t type;
  std::int32_t offset;
  std::int32_t size;
  dbAnyReference hashTable;
  dbAnyReference tTree;
};
struct MetaTableRecord {
  const char* name;
  dbArray<MetaFieldRecord> fields;
  std::int32_t fixedSize;
  std::int32_t nRows;
  std::int32_t nColumns;
  dbAnyReference firstRow;
  dbAnyReference lastRow;
};

// Stored, an entry takes 24 bytes for the strings, 12 for the numbers and 8 for the references, 44
// in all. The order of the fields fixes their offsets.
dbFieldDescriptor* metaFieldComponents() {
  return dbChainFields({
      describeStringField(DB_FIELD(MetaFieldRecord, name, 0)),
      describeStringField(DB_FIELD(MetaFieldRecord, tableName, 0)),
      describeStringField(DB_FIELD(MetaFieldRecord, inverse, 0)),
      describeInt4Field(DB_FIELD(MetaFieldRecord, type, 0)),
      describeInt4Field(DB_FIELD(MetaFieldRecord, offset, 0)),
      describeInt4Field(DB_FIELD(MetaFieldRecord, size, 0)),
      describeRefField(DB_FIELD(MetaFieldRecord, hashTable, 0), nullptr),
      describeRefField(DB_FIELD(MetaFieldRecord, tTree, 0), nullptr),
  });
}

dbFieldDescriptor* metaTableFields() {
  // No describe function is called on this element, so it stays the structure the constructor
  // makes it, and layoutFields replaces the application size given here with the stored one.
  dbFieldDescriptor* fieldsElement = new dbFieldDescriptor("[]", 0, sizeof(MetaFieldRecord), 0, nullptr,
                                                           metaFieldComponents());
  return dbChainFields({
      describeStringField(DB_FIELD(MetaTableRecord, name, 0)),
      describeArrayField(DB_FIELD(MetaTableRecord, fields, 0), fieldsElement, nullptr),
      describeInt4Field(DB_FIELD(MetaTableRecord, fixedSize, 0)),
      describeInt4Field(DB_FIELD(MetaTableRecord, nRows, 0)),
      describeInt4Field(DB_FIELD(MetaTableRecord, nColumns, 0)),
      describeRefField(DB_FIELD(MetaTableRecord, firstRow, 0), nullptr),
      describeRefField(DB_FIELD(MetaTableRecord, lastRow, 0), nullptr),
  });
}

}  // namespace

// Built on the first call and kept from then on. The Internal constructor leaves it off the chain,
// so no reference by name resolves to it.
dbTableDescriptor& dbTableDescriptor::metatable() {
  static dbTableDescriptor table(Internal{}, "Metatable", sizeof(MetaTableRecord), metaTableFields);
  return table;
}
