// Conversion of stored tables whose layout differs from the program's:
// matching the program's fields with the stored ones, converting every
// record, and rewriting the table's row.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/database.h"
#include "engine/symbol_table.h"

namespace {

// Works for any alignment, not just powers of two, and leaves n alone for 0 or 1. For n = 13 and
// alignment 8 it computes 20 / 8 * 8 = 16.
std::size_t alignUp(std::size_t n, std::size_t alignment) {
  return alignment <= 1 ? n : (n + alignment - 1) / alignment * alignment;
}

const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

bool hasVaryingParts(const dbFieldDescriptor* fd) { return (fd->attr & dbFieldDescriptor::HasArrayComponents) != 0; }

// Both range tests rely on the order of the type constants: bool first, then the integers, then
// the reals up to tpReal8. A bool counts as an integer here, so it takes the integer path in
// convertScalar.
bool isScalar(int type) { return type >= dbFieldDescriptor::tpBool && type <= dbFieldDescriptor::tpReal8; }
bool isInteger(int type) { return type >= dbFieldDescriptor::tpBool && type <= dbFieldDescriptor::tpInt8; }

// Fields are read and written through memcpy because they lie at byte offsets in a raw record; a
// cast pointer would break the aliasing rules and might be misaligned.
template <class T>
T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void save(char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// An integer read as stored: a bool byte as it is, the others sign-extended.
std::int64_t loadInteger(const char* p, int type) {
  switch (type) {
    case dbFieldDescriptor::tpBool:
      return static_cast<unsigned char>(*p);
    case dbFieldDescriptor::tpInt1:
      return static_cast<signed char>(*p);
    case dbFieldDescriptor::tpInt2:
      return load<std::int16_t>(p);
    case dbFieldDescriptor::tpInt4:
      return load<std::int32_t>(p);
    // Every other type is read as eight bytes, so callers must have checked isInteger first.
    default:
      return load<std::int64_t>(p);
  }
}

double loadReal(const char* p, int type) {
  return type == dbFieldDescriptor::tpReal4 ? static_cast<double>(load<float>(p)) : load<double>(p);
}

// Truncated toward zero; a value no int8 holds (NaN included) gives the
// smallest int8, as the query interpreter's integer() does.
std::int64_t truncateReal(double v) {
  // The test is negated so that NaN, which fails every comparison, also takes this exit. Without
  // it the cast below would be undefined for NaN and for values out of range.
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

// Chooses the conversion by the target type and goes through a wide intermediate: a double for
// real targets, an int64 for integer ones. Each pair of scalar types is thus covered without a
// case of its own.
void convertScalar(char* to, int type, const char* from, int oldType) {
  if (oldType == dbFieldDescriptor::tpUnknown) return;  // the record is zeroed: a new field is 0
  const bool fromInteger = isInteger(oldType);
  if (type == dbFieldDescriptor::tpReal4 || type == dbFieldDescriptor::tpReal8) {
    double v = fromInteger ? static_cast<double>(loadInteger(from, oldType)) : loadReal(from, oldType);
    if (type == dbFieldDescriptor::tpReal4) {
      save(to, static_cast<float>(v));
    } else {
      save(to, v);
    }
    return;
  }
  if (type == dbFieldDescriptor::tpBool) {
    // A stored bool keeps its byte as it is; the other sources are reduced to exactly 0 or 1.
    if (oldType == dbFieldDescriptor::tpBool) {
      *to = *from;
    } else if (fromInteger) {
      *to = loadInteger(from, oldType) != 0 ? 1 : 0;
    } else {
      // The value is tested before any truncation, so 0.5 gives true. NaN needs its own test,
      // since it compares unequal to zero and would otherwise give true.
      double v = loadReal(from, oldType);
      *to = !std::isnan(v) && v != 0.0 ? 1 : 0;
    }
    return;
  }
  // Narrowing keeps the low-order bytes and does not clamp: a stored int4 of 300 becomes 44 in an
  // int1 field (300 - 256).
  std::int64_t v = fromInteger ? loadInteger(from, oldType) : truncateReal(loadReal(from, oldType));
  switch (type) {
    case dbFieldDescriptor::tpInt1:
      save(to, static_cast<std::int8_t>(v));
      break;
    case dbFieldDescriptor::tpInt2:
      save(to, static_cast<std::int16_t>(v));
      break;
    case dbFieldDescriptor::tpInt4:
      save(to, static_cast<std::int32_t>(v));
      break;
    default:
      save(to, v);
      break;
  }
}

// Whether a stored field of type `stored` (referring to `storedTable`) may
// become fd.
bool compatible(const dbFieldDescriptor* fd, int stored, const char* storedTable) {
  // References convert only if both name the same table, since the stored object ids would
  // otherwise lead to records of another type.
  if (fd->type == dbFieldDescriptor::tpReference && stored == dbFieldDescriptor::tpReference) {
    return std::strcmp(storedTable, orEmpty(fd->refTableName)) == 0;
  }
  // Any scalar may become any other, even where the conversion loses range or precision.
  if (isScalar(fd->type)) return isScalar(stored);
  if (fd->type == dbFieldDescriptor::tpString) return stored == dbFieldDescriptor::tpString;
  // Types beyond tpReference must match exactly. The strict comparison also turns away a reference
  // field whose stored counterpart is of another type.
  return fd->type > dbFieldDescriptor::tpReference && fd->type == stored;
}

}  // namespace

// Names a stored field of the same structure to take the value from when fd's own name is not
// stored. The descriptor is returned so that the call can wrap a field expression.
dbFieldDescriptor* dbCarryFrom(dbFieldDescriptor* fd, const char* storedSibling) {
  fd->carriedFrom = dbSymbolTable::intern(storedSibling);
  return fd;
}

// ---- matching --------------------------------------------------------------------------------

bool dbTableDescriptor::matchStoredFields(dbTableRow* row, bool allowDroppedFields) {
  // Pairs the program's fields with the stored ones by long name and leaves the result in oldType,
  // oldOffset and oldSize, which the record conversion reads later. The result tells whether the
  // records have to be rewritten; on false they can stay as they are.
  newLayoutEpoch();
  const std::size_t nStored = row->fields.count;
  // The row must be writable: index ids that are taken over get cleared in it below.
  dbStoredField* stored = const_cast<dbStoredField*>(dbStoredFields(row));
  std::vector<bool> matched(nStored, false);
  // A different field count or fixed size forces a conversion even if every field finds an
  // identical partner.
  bool convert = nStored != fieldCount || static_cast<std::size_t>(row->fixedSize) != fixedSize;

  // Returns nStored when no stored field has the name, so callers compare against that.
  auto find = [&](const std::string& longName) -> std::size_t {
    for (std::size_t i = 0; i < nStored; i++) {
      if (longName == dbStoredText(&stored[i], stored[i].name)) return i;
    }
    return nStored;
  };

  for (dbFieldDescriptor* fd = allFields; fd != nullptr; fd = fd->nextInTable) {
    // Clears the result of any earlier match. A field that stays tpUnknown is treated as new and
    // gets a zero or empty value.
    fd->oldType = dbFieldDescriptor::tpUnknown;
    fd->oldOffset = fd->oldSize = 0;
    std::size_t i = find(fd->longName);
    bool carried = false;
    // The field's own name takes precedence; the sibling is tried only when that name is not
    // stored.
    if (i == nStored && fd->carriedFrom != nullptr) {
      dbCheck(isScalar(fd->type) || fd->type == dbFieldDescriptor::tpString ||
              fd->type == dbFieldDescriptor::tpReference);
      // The sibling in the same structure: the long name up to its last ".".
      std::size_t dot = fd->longName.rfind('.');
      // For the long name "addr.city" carried from "town" this gives "addr.town"; a top-level
      // field has no dot and gives just "town".
      std::string sibling = (dot == std::string::npos ? std::string() : fd->longName.substr(0, dot + 1)) + fd->carriedFrom;
      i = find(sibling);
      carried = true;
    }
    if (i == nStored) {
      convert = true;
      continue;
    }
    dbStoredField& e = stored[i];
    dbCheck(compatible(fd, e.type, dbStoredText(&e, e.tableName)));
    // A carried sibling is not marked as matched. It still needs a program field of its own name,
    // or it counts as dropped in the check at the end.
    if (!carried) matched[i] = true;
    fd->oldType = e.type;
    fd->oldOffset = static_cast<std::size_t>(e.offset);
    fd->oldSize = static_cast<std::size_t>(e.size);
    if (carried || fd->oldType != fd->type || fd->oldOffset != fd->storedOffset || fd->oldSize != fd->storedSize) {
      convert = true;
    }
    // An index keyed on the same values stays valid wherever they now lie.
    if (!carried && fd->oldType == fd->type && fd->oldSize == fd->storedSize) {
      // Ownership of the index moves from the stored row to the descriptor. Clearing the id in the
      // row matters: rewriteTableRow drops every index still listed there.
      if ((fd->indexFlags & dbFieldDescriptor::HASHED) && e.hashTable != 0) {
        fd->hashTable = e.hashTable;
        e.hashTable = 0;
      }
      if ((fd->indexFlags & dbFieldDescriptor::INDEXED) && e.tTree != 0) {
        fd->tTree = e.tTree;
        e.tTree = 0;
      }
    }
  }
  // Unless dropping is allowed, each stored field must have been claimed under its own name, so
  // that no data vanishes unnoticed.
  if (!allowDroppedFields) {
    for (std::size_t i = 0; i < nStored; i++) dbCheck(matched[i]);
  }
  return convert;
}

// ---- records --------------------------------------------------------------------------------

std::size_t dbFieldDescriptor::convertedSize(dbFieldDescriptor* fields, const char* old, std::size_t offset) {
  // A dry run of convertStoredRecord: offset is the running end of the varying part, counted from
  // the base of the record or element. Both walks must advance it by the same steps, because the
  // new record is allocated with the size found here.
  dbFieldDescriptor* fd = fields;
  do {
    // The walk ends at the first field with a method; neither that field nor those after it in the
    // ring are converted.
    if (fd->method != nullptr) break;
    switch (fd->type) {
      case tpString:
        // A new string still takes one byte, for its terminator.
        offset += fd->oldType == tpUnknown ? 1 : load<dbStoredString>(old + fd->oldOffset).size;
        break;
      case tpArray: {
        if (fd->oldType == tpUnknown) break;
        const dbStoredArray a = load<dbStoredArray>(old + fd->oldOffset);
        dbFieldDescriptor* elem = fd->components;
        offset = alignUp(offset, elem->alignment);
        const std::size_t body = offset;
        // The fixed parts of all elements lie together, and their varying parts follow. With
        // offset 41, alignment 8 and three elements of 8 bytes, the body starts at 48 and the
        // varying parts at 72.
        offset += a.count * elem->storedSize;
        if (hasVaryingParts(fd)) {
          for (std::size_t i = 0; i < a.count; i++) {
            const std::size_t start = body + i * elem->storedSize;
            // Offsets inside an element count from the element's start, so offset is made relative
            // for the call and absolute again afterwards. For the element at 56 with offset 72,
            // the call gets 16.
            offset = start + convertedSize(elem, old + a.offset + i * elem->oldSize, offset - start);
          }
        }
        break;
      }
      case tpStructure:
        if (hasVaryingParts(fd)) offset = convertedSize(fd->components, old, offset);
        break;
      default:
        break;
    }
  } while ((fd = fd->next) != fields);
  return offset;
}

std::size_t dbFieldDescriptor::convertStoredRecord(dbFieldDescriptor* fields, char* to, const char* old,
                                                   std::size_t offset) {
  // Expects the target zeroed behind its header, since new fields other than strings are simply
  // skipped. Returns the end of the varying part, like convertedSize.
  dbFieldDescriptor* fd = fields;
  do {
    if (fd->method != nullptr) break;
    char* dst = to + fd->storedOffset;
    const char* src = old + fd->oldOffset;
    switch (fd->type) {
      case tpString: {
        dbStoredString s{1, static_cast<std::uint32_t>(offset)};
        if (fd->oldType == tpUnknown) {
          to[offset] = '\0';
        } else {
          const dbStoredString o = load<dbStoredString>(src);
          s.size = o.size;
          // The stored offset counts from old, which inside an array is the start of the element
          // and not of the record.
          std::memcpy(to + offset, old + o.offset, o.size);
        }
        save(dst, s);
        offset += s.size;
        break;
      }
      case tpArray: {
        if (fd->oldType == tpUnknown) break;  // zeroed: no elements
        const dbStoredArray o = load<dbStoredArray>(src);
        dbFieldDescriptor* elem = fd->components;
        offset = alignUp(offset, elem->alignment);
        save(dst, dbStoredArray{o.count, static_cast<std::uint32_t>(offset)});
        const std::size_t body = offset;
        offset += o.count * elem->storedSize;
        for (std::size_t i = 0; i < o.count; i++) {
          const std::size_t start = body + i * elem->storedSize;
          // Unlike the dry run, this visits every element even without varying parts, because the
          // fixed fields must be converted too. Source elements are stepped by their old size,
          // target elements by the new one.
          offset = start + convertStoredRecord(elem, to + start, old + o.offset + i * elem->oldSize, offset - start);
        }
        break;
      }
      case tpStructure:
        // The bases stay the same: the offsets of a structure's components count from the
        // enclosing record or element.
        offset = convertStoredRecord(fd->components, to, old, offset);
        break;
      case tpReference:
        if (fd->oldType != tpUnknown) std::memcpy(dst, src, sizeof(oid_t));
        break;
      case tpRawBinary:
        // Copies the smaller of the two sizes: growing from 8 to 16 bytes leaves the last 8 zero,
        // shrinking cuts the tail.
        if (fd->oldType == tpRawBinary) std::memcpy(dst, src, fd->oldSize < fd->storedSize ? fd->oldSize : fd->storedSize);
        break;
      default:
        convertScalar(dst, fd->type, src, fd->oldType);
        break;
    }
  } while ((fd = fd->next) != fields);
  return offset;
}

// ---- tables ------------------------------------------------------------------------------------

void dbDatabase::convertTable(oid_t tableId, dbTableDescriptor* desc) {
  dbTableRow* row = reinterpret_cast<dbTableRow*>(writableRecord(tableId));
  // With an unchanged layout only the table's row is written again; no record is touched.
  if (!desc->matchStoredFields(row, allowDroppedFields())) {
    rewriteTableRow(tableId, desc);
    return;
  }
  // Read before rewriteTableRow, which asks for a new writable row, after which this pointer may
  // be stale.
  oid_t rec = row->firstRow;
  rewriteTableRow(tableId, desc);
  std::vector<char> copy;
  while (rec != 0) {
    const char* old = reinterpret_cast<const char*>(getRow(rec));
    if (!sharedWithCommitted(rec)) {
      // A record already private to this transaction may be freed or
      // rewritten in place by taking its new copy: convert from a copy.
      const std::size_t oldSize = reinterpret_cast<const dbRecord*>(old)->size;
      copy.assign(old, old + oldSize);
      old = copy.data();
    }
    // The varying part starts right behind the new layout's fixed part, hence fixedSize as the
    // first offset.
    const std::size_t size = dbFieldDescriptor::convertedSize(desc->topFields, old, desc->fixedSize);
    char* to = writableRecord(rec, size);
    // The header is spared because it holds the chain link that leads to the next record.
    std::memset(to + sizeof(dbRecord), 0, size - sizeof(dbRecord));
    std::size_t end = dbFieldDescriptor::convertStoredRecord(desc->topFields, to, old, desc->fixedSize);
    // The two walks must agree to the byte; a difference means that they treat some field type
    // differently.
    dbCheck(end == size);
    rec = reinterpret_cast<dbRecord*>(to)->next;
  }
}

void dbDatabase::rewriteTableRow(oid_t tableId, dbTableDescriptor* desc) {
  const std::size_t size = desc->tableRowSize();
  bindTable(desc, tableId);
  const dbTableRow* old = getTableRow(tableId);
  // The counters and chain ends belong to the data and not to the descriptor. They are saved here
  // because old may not outlive the writableRecord call, and put back after writeTableRow.
  const std::int32_t nRows = old->nRows;
  const oid_t firstRow = old->firstRow;
  const oid_t lastRow = old->lastRow;
  // The ids are collected first, so that no pointer into the row is in use while indexes are
  // dropped. Those still set are the ones that matchStoredFields did not hand to the descriptor.
  std::vector<oid_t> hashTables, trees;
  const dbStoredField* e = dbStoredFields(old);
  for (std::uint32_t i = 0; i < old->fields.count; i++, e++) {
    if (e->hashTable != 0) hashTables.push_back(e->hashTable);
    if (e->tTree != 0) trees.push_back(e->tTree);
  }
  for (oid_t index : hashTables) dropFieldIndex(dbFieldDescriptor::HASHED, index);
  for (oid_t index : trees) dropFieldIndex(dbFieldDescriptor::INDEXED, index);
  dbTableRow* row = reinterpret_cast<dbTableRow*>(writableRecord(tableId, size));
  desc->writeTableRow(row, size);
  row->nRows = nRows;
  row->firstRow = firstRow;
  row->lastRow = lastRow;
}
