#pragma once
// Records on the client link. A record travels as its table's fields in one
// fixed order, with no name, length or tag inside it (numbers little-endian):
//
//   bool, int1        1 byte (a bool is 0 or 1)
//   int2              2 bytes
//   int4, real4       4 bytes
//   real8             8 bytes
//   text              its bytes, then one NUL ("" is the NUL alone)
//   reference         the int32 object id (0 = none)
//   date              the int32 stamp (-1 = not set)
//   byte array        int32 count n, then n bytes
//
// Each table declares its order once, as a constant list of (kind, member
// offset, flags) in wire order (WIRE_ORDER below); one reader and one writer
// walk any list, so the server and the client build and parse the same
// bytes. readRecord<T>/writeRecord<T> only find T's list.
//
// Reading is bounded by the received message: a record that ends early, a
// text without its NUL or a byte-array count beyond what is left throws
// LinkError, as a broken link does. A text read points into the connection's
// incoming buffer (valid until its next receive); nothing is copied but the
// bytes of a byte array. Nothing is validated: references are not looked up
// and texts are not limited.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

class WWWconnection;
class dbDateTime;
template <class T>
class dbArray;
template <class T>
class dbReference;

enum class WireKind : std::uint8_t { boolean, int1, int2, int4, real4, real8, text, reference, date, bytes };

// Per-field flags.
enum : std::uint8_t {
  // A password or a service credential: the writer sends an empty text, and
  // an empty text received leaves the field as the record holds it (the
  // stored value on an update, the default on an insert); a text that is not
  // empty is the new value in clear, which the command hashes or keeps.
  wireSecret = 1,
  // A byte array whose received count of 0 leaves the field as it was; by
  // default a count of 0 empties it.
  wireKeepWhenEmpty = 2,
  // A field of the order that the record class does not hold: the writer
  // sends zero bytes of the kind (an empty text, a count of 0), the reader
  // passes over it.
  wireAbsent = 4,
};

struct WireField {
  WireKind kind;
  std::uint8_t flags;
  std::uint16_t offset;  // of the member in the record
  const char* name;      // the member's name, for messages and tests
};

struct WireOrder {
  const char* table;
  const WireField* fields;
  std::uint16_t count;
  // Bytes of the record when every text and byte array is empty.
  std::uint16_t minimumSize;
};

// Bytes a field of the kind takes on the wire when its text or array is empty.
constexpr std::size_t wireMinimumBytes(WireKind kind) {
  switch (kind) {
    case WireKind::boolean:
    case WireKind::int1:
    case WireKind::text:
      return 1;
    case WireKind::int2:
      return 2;
    case WireKind::real8:
      return 8;
    default:
      return 4;
  }
}

// ---- the reader and the writer --------------------------------------------------

// Fills the fields of the order from the connection's incoming message at the
// read position, which moves past the record. Fields the order leaves out keep
// what the record holds.
void readWireRecord(WWWconnection& con, void* record, const WireOrder& order);
// Appends the record in the order to the outgoing message.
void writeWireRecord(WWWconnection& con, const void* record, const WireOrder& order);
// The same with the secret fields sent as the record holds them: only for a
// secret the user has just typed (a new password from the staff form).
void writeWireRecordWithSecrets(WWWconnection& con, const void* record, const WireOrder& order);
// Bytes the record takes on the wire.
std::size_t wireRecordSize(const void* record, const WireOrder& order);

// T's order: each table's family header declares
//   const WireOrder& wireOrderOf(const T*);
// and its source defines it with WIRE_ORDER. The calls below find it by
// argument-dependent lookup, so the family header must be included where a
// record of T is read or written.
template <class T>
const WireOrder& wireOrder() {
  return wireOrderOf(static_cast<const T*>(nullptr));
}

template <class T>
void readRecord(T& record, WWWconnection& con) {
  readWireRecord(con, &record, wireOrder<T>());
}

template <class T>
void writeRecord(const T& record, WWWconnection& con) {
  writeWireRecord(con, &record, wireOrder<T>());
}

template <class T>
void writeRecordWithSecrets(const T& record, WWWconnection& con) {
  writeWireRecordWithSecrets(con, &record, wireOrder<T>());
}

// ---- declaring an order ----------------------------------------------------------

namespace wire_detail {

template <class M>
struct IsReference : std::false_type {};
template <class T>
struct IsReference<dbReference<T>> : std::true_type {};

template <class M>
constexpr bool noWireForm = false;

// The wire kind of a member, from its type.
template <class M>
consteval WireKind kindOf() {
  if constexpr (std::is_same_v<M, bool>) return WireKind::boolean;
  else if constexpr (std::is_same_v<M, std::int8_t>) return WireKind::int1;
  else if constexpr (std::is_same_v<M, std::int16_t>) return WireKind::int2;
  else if constexpr (std::is_same_v<M, std::int32_t>) return WireKind::int4;
  else if constexpr (std::is_same_v<M, float>) return WireKind::real4;
  else if constexpr (std::is_same_v<M, double>) return WireKind::real8;
  else if constexpr (std::is_same_v<M, const char*>) return WireKind::text;
  else if constexpr (IsReference<M>::value) return WireKind::reference;
  else if constexpr (std::is_same_v<M, dbDateTime>) return WireKind::date;
  else if constexpr (std::is_same_v<M, dbArray<signed char>>) return WireKind::bytes;
  else static_assert(noWireForm<M>, "this member type has no wire form");
}

template <class M>
consteval WireField field(std::size_t offset, std::uint8_t flags, const char* name) {
  if (offset > 0xFFFF) throw "record too large for a wire order";
  return WireField{kindOf<M>(), flags, static_cast<std::uint16_t>(offset), name};
}

template <std::size_t N>
consteval WireOrder order(const char* table, const WireField (&fields)[N]) {
  std::size_t size = 0;
  for (const WireField& f : fields) size += wireMinimumBytes(f.kind);
  return WireOrder{table, fields, static_cast<std::uint16_t>(N), static_cast<std::uint16_t>(size)};
}

}  // namespace wire_detail

// In a family's source, one per table, the fields in wire order:
//
//   WIRE_ORDER(CustomerCategory, WIRE(id), WIRE(name), WIRE(oid), WIRE(version), WIRE(discountRate))
//
// The kind of each field follows from the member's type (a member of a type
// with no wire form does not compile). WIRE_FLAGS(member, flags) adds flags;
// a member may be listed twice when the order sends it twice;
// WIRE_ABSENT(name, WireKind::boolean) holds the place of a field the record
// class does not have.
#define WIRE_ORDER(Table, ...)                                                        \
  const WireOrder& wireOrderOf(const Table*) {                                        \
    using WireRecord = Table;                                                         \
    static constexpr WireField fields[] = {__VA_ARGS__};                              \
    static constexpr WireOrder order = wire_detail::order(#Table, fields);            \
    return order;                                                                     \
  }
#define WIRE_FLAGS(member, flags) \
  wire_detail::field<decltype(WireRecord::member)>(offsetof(WireRecord, member), (flags), #member)
#define WIRE(member) WIRE_FLAGS(member, 0)
// A field the record class does not hold, by name and kind.
#define WIRE_ABSENT(name, kind) WireField{(kind), wireAbsent, 0, #name}
