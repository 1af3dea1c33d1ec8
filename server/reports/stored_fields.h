#pragma once
// A few fixed fields of a stored record read where they lie, for a walk
// over a big table that needs two or three numbers of each record (a stock
// line's branch and quantity, a product's average cost and stock lines):
// unpacking the whole record, its texts checked and copied, was most of
// such a walk's time.
//
//   const FixedField<BranchInfo, std::int32_t> quantity(&BranchInfo::quantity);
//   const RefArrayField<Product, BranchInfo> lines(&Product::branchInfos);
//   walkStoredFields<Product>(read, ids, [&](const char* product, oid_t id) {
//     for (oid_t line : lines.of(product)) {
//       const char* stored = storedFields<BranchInfo>(line);   // null: names nothing
//       ... quantity(stored) ...
//     }
//   });
//
// A field is found by the member it fills, so the stored name (which the
// older layouts give another meaning) never matters. Reads stay inside the
// record: a record shorter than its table's fixed part is not read, and an
// array's elements are given only when they lie inside their record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "engine/database.h"
#include "engine/descriptor.h"
#include "engine/exception.h"
#include "engine/format.h"
#include "engine/reference.h"
#include "server/reports/sliced_read.h"

namespace stored_fields_detail {

// The stored view of the member at `appOffset`; a member the table does not
// store as the kind asked for (a plain value of `size` bytes, a text, an
// array of references) is a program fault and ends the request.
enum class Kind { plain, text, ids };

inline const dbFieldDescriptor& fieldAt(const dbTableDescriptor& table, std::size_t appOffset, std::size_t size,
                                        Kind kind) {
  dbFieldDescriptor* fd = table.topFields;
  if (fd != nullptr) {
    do {
      if (fd->method == nullptr && fd->appOffset == appOffset) {
        const bool isArray = fd->type == dbFieldDescriptor::tpArray;
        const bool plain = fd->type != dbFieldDescriptor::tpString && fd->type != dbFieldDescriptor::tpStructure &&
                           fd->type != dbFieldDescriptor::tpRawBinary && !isArray;
        // An array's elements must be stored references (an id each).
        const bool ids = isArray && fd->components != nullptr &&
                         fd->components->type == dbFieldDescriptor::tpReference &&
                         fd->components->storedSize == sizeof(oid_t);
        const bool text = fd->type == dbFieldDescriptor::tpString;
        if (kind == Kind::ids ? ids : kind == Kind::text ? text : (plain && fd->storedSize == size)) return *fd;
        break;
      }
    } while ((fd = fd->next) != table.topFields);
  }
  dbThrowInternalError();
}

template <class T, class M>
std::size_t offsetOf(M T::*member) {
  static const T probe{};
  return static_cast<std::size_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                                  reinterpret_cast<const char*>(&probe));
}

}  // namespace stored_fields_detail

// The stored bytes of T's record `oid` in the state the thread reads (its
// snapshot, or the working state under a lock), without proving the table:
// for ids the report fixed from T's own selections or read from a stored
// reference while it has read one state (see walkFixed). Null when the id
// names no live record, or one too short to hold T's fixed part.
template <class T>
const char* storedFields(oid_t oid) {
  dbDatabase* db = T::dbDescriptor.getDatabase();
  const dbRecord* record = db != nullptr ? db->liveRecord(oid) : nullptr;
  if (record == nullptr || record->size < T::dbDescriptor.fixedSize) return nullptr;
  return reinterpret_cast<const char*>(record);
}

// storedFields for an id a report read from a stored reference, proved to
// be T's first once the report has read a second state. Null when it names
// no live record of T.
template <class T>
const char* heldFields(SlicedRead& read, oid_t oid) {
  dbDatabase* db = T::dbDescriptor.getDatabase();
  if (db == nullptr || (read.holds() != 1 && !db->isRecordOf(&T::dbDescriptor, oid))) return nullptr;
  return storedFields<T>(oid);
}

// heldFields for the ids idOf(at) gives for the places at of [first, last)
// (a run of a report's listed rows), read in the order of their ids, so
// that neighbours on the file's pages come one after another, each record
// asked for eight ids before it is read: fn(at, stored) per place (stored
// null where heldFields gives null). With `soonBy`, soon(id) is called for
// the id that many places ahead, for what else of it the caller reads.
struct NoSoon {
  void operator()(oid_t) const {}
};
template <class T, class IdOf, class Fn, class Soon = NoSoon>
void heldFieldsInIdOrder(SlicedRead& read, std::size_t first, std::size_t last, IdOf&& idOf, Fn&& fn,
                         std::size_t soonBy = 0, Soon&& soon = {}) {
  constexpr std::size_t ahead = 8;
  std::vector<std::pair<oid_t, std::size_t>> byOid;  // (id, place)
  byOid.reserve(last - first);
  for (std::size_t at = first; at < last; at++) byOid.emplace_back(idOf(at), at);
  std::sort(byOid.begin(), byOid.end());
  dbDatabase* db = T::dbDescriptor.getDatabase();
  const std::size_t bytes = std::min<std::size_t>(T::dbDescriptor.fixedSize, 256);
  for (std::size_t i = 0; i < byOid.size(); i++) {
    if (db != nullptr && read.holds() == 1 && i + ahead < byOid.size()) db->prefetchRecord(byOid[i + ahead].first, bytes);
    if (soonBy != 0 && i + soonBy < byOid.size()) soon(byOid[i + soonBy].first);
    fn(byOid[i].second, heldFields<T>(read, byOid[i].first));
  }
}

// One plain member (a number, a switch, a reference) of T's records.
template <class T, class M>
class FixedField {
 public:
  explicit FixedField(M T::*member)
      : offset_(stored_fields_detail::fieldAt(T::dbDescriptor, stored_fields_detail::offsetOf(member), sizeof(M),
                                              stored_fields_detail::Kind::plain)
                    .storedOffset) {}
  // The value in a record storedFields<T> gave.
  M operator()(const char* stored) const {
    M value;
    std::memcpy(static_cast<void*>(&value), stored + offset_, sizeof(M));
    return value;
  }
  // Where the field ends in the record: what a fetch ahead must bring in.
  std::size_t end() const { return offset_ + sizeof(M); }

 private:
  std::size_t offset_;
};

// One text member of T's records.
template <class T>
class TextField {
 public:
  explicit TextField(const char* T::*member)
      : offset_(stored_fields_detail::fieldAt(T::dbDescriptor, stored_fields_detail::offsetOf(member), 0,
                                              stored_fields_detail::Kind::text)
                    .storedOffset) {}
  // The text in a record storedFields<T> gave, as unpacking points at it;
  // a text that does not lie inside its record, ended, is a broken record
  // and ends the request.
  const char* operator()(const char* stored) const {
    dbStoredString t;
    std::memcpy(&t, stored + offset_, sizeof t);
    const std::uint32_t size = reinterpret_cast<const dbRecord*>(stored)->size;
    if (t.size == 0 || static_cast<std::uint64_t>(t.offset) + t.size > size || stored[t.offset + t.size - 1] != '\0')
      dbThrowInternalError();
    return stored + t.offset;
  }

 private:
  std::size_t offset_;
};

// The ids of an array of references of T's records, in its order.
template <class T, class R>
class RefArrayField {
 public:
  class Ids {
   public:
    std::uint32_t size() const { return count_; }
    // Asks for the ids' bytes (a fetch ahead).
    void prefetch() const {
      for (std::size_t at = 0; at < static_cast<std::size_t>(count_) * sizeof(oid_t); at += 64) __builtin_prefetch(body_ + at);
      if (count_ > 0) __builtin_prefetch(body_ + static_cast<std::size_t>(count_) * sizeof(oid_t) - 1);
    }
    oid_t operator[](std::uint32_t i) const {
      oid_t id;
      std::memcpy(&id, body_ + static_cast<std::size_t>(i) * sizeof(oid_t), sizeof(oid_t));
      return id;
    }

   private:
    friend class RefArrayField;
    const char* body_ = nullptr;
    std::uint32_t count_ = 0;
  };

  explicit RefArrayField(dbArray<dbReference<R>> T::*member)
      : offset_(stored_fields_detail::fieldAt(T::dbDescriptor, stored_fields_detail::offsetOf(member), 0,
                                                    stored_fields_detail::Kind::ids)
                    .storedOffset) {}
  // The array of a record storedFields<T> gave; a body that would reach
  // past the record is a broken record and ends the request.
  Ids of(const char* stored) const {
    Ids ids;
    if (!place(stored, ids)) dbThrowInternalError();
    return ids;
  }
  // The same for a fetch ahead: an array that would reach past its record
  // gives no ids (reading it for real ends the request).
  Ids ahead(const char* stored) const {
    Ids ids;
    place(stored, ids);
    return ids;
  }
  // Where the array's place (count and offset) ends in the record.
  std::size_t end() const { return offset_ + sizeof(dbStoredArray); }

 private:
  // The array's body and count, when it lies inside its record.
  bool place(const char* stored, Ids& ids) const {
    dbStoredArray a;
    std::memcpy(&a, stored + offset_, sizeof a);
    const std::uint32_t size = reinterpret_cast<const dbRecord*>(stored)->size;
    if (static_cast<std::uint64_t>(a.offset) + static_cast<std::uint64_t>(a.count) * sizeof(oid_t) > size) return false;
    ids.body_ = stored + a.offset;
    ids.count_ = a.count;
    return true;
  }

  std::size_t offset_;
};

// walkFixed for a walk that reads fields in place: fn(const char* stored,
// oid_t id) per record of `ids` still stored, records a few ids ahead
// fetched into the cache meanwhile. While the report has read one state
// each id is read without proving its table; once a second state is read
// each is proved first, as walkFixed does.
//
// walkStoredRun is the same over ids[begin, end), fn(stored, id, i) with i
// the id's place in ids; a `shared` walk (a run of inReportRuns reading
// the report's one snapshot, perhaps on another thread) neither steps nor
// proves.
template <class T, class Fn>
void walkStoredRun(SlicedRead& read, std::span<const oid_t> ids, std::size_t begin, std::size_t end, bool shared,
                   Fn&& fn) {
  constexpr std::size_t ahead = 16;
  dbDatabase* db = T::dbDescriptor.getDatabase();
  if (db == nullptr) return;
  const std::size_t bytes = std::min<std::size_t>(T::dbDescriptor.fixedSize, 256);
  for (std::size_t i = begin; i < end; i++) {
    const oid_t id = ids[i];
    if (!shared) {
      read.step();
      if (read.holds() != 1 && !db->isRecordOf(&T::dbDescriptor, id)) continue;
    }
    if (i + ahead < end) db->prefetchRecord(ids[i + ahead], bytes);
    if (const char* stored = storedFields<T>(id)) fn(stored, id, i);
  }
}
template <class T, class Fn>
void walkStoredFields(SlicedRead& read, std::span<const oid_t> ids, Fn&& fn) {
  walkStoredRun<T>(read, ids, 0, ids.size(), false, [&](const char* stored, oid_t id, std::size_t) { fn(stored, id); });
}
