/*
 * Moves records between memory and the link by walking a table's field list and switching on each
 * field's kind. Reader, writer and size calculation walk the same list in the same order, so a
 * change to one kind's form must be made in all three. Member addresses are the record's base plus
 * the field's offset, which means the record passed in must be of the type the order was built
 * for. The connection carries the read position from field to field.
 */
#include "link/records/wire_record.h"

#include <cstring>
#include <vector>

#include "engine/array.h"
#include "link/message/message.h"

namespace {

using ByteArray = dbArray<signed char>;

// Fixed widths of the kinds that are copied as they stand.
std::size_t fixedBytes(WireKind kind) { return wireMinimumBytes(kind); }

// The count is checked before the buffer is touched, so the array never takes bytes from beyond
// the message. These bytes are taken straight from the buffer, which is why the read position is
// moved by hand afterwards.
void readByteArray(WWWconnection& con, ByteArray& array, std::uint8_t flags) {
  const std::int32_t count = getValue<std::int32_t>(con);
  if (count < 0 || static_cast<std::size_t>(count) > bytesLeft(con)) throw LinkError();
  if (count == 0) {
    if ((flags & wireKeepWhenEmpty) == 0) array.clear();
    return;
  }
  const auto* bytes = reinterpret_cast<const signed char*>(con.receiveBuffer.get() + con.receivePosition);
  array.assign(bytes, static_cast<std::size_t>(count));
  con.receivePosition += static_cast<std::uint32_t>(count);
}

// Passes over a field the record does not hold.
void skipField(WWWconnection& con, WireKind kind) {
  if (kind == WireKind::text) {
    getString(con);
  } else if (kind == WireKind::bytes) {
    const std::int32_t count = getValue<std::int32_t>(con);
    if (count < 0 || static_cast<std::size_t>(count) > bytesLeft(con)) throw LinkError();
    con.receivePosition += static_cast<std::uint32_t>(count);
  } else {
    // Eight bytes hold the widest fixed kind, real8.
    char scratch[8];
    getBytes(con, scratch, fixedBytes(kind));
  }
}

void writeZeroField(WWWconnection& con, WireKind kind) {
  static constexpr char zeros[8] = {};
  // For a text the single zero byte is its NUL, and for a byte array the four zero bytes are its
  // count, so the reader sees both as empty.
  putBytes(con, zeros, kind == WireKind::bytes ? 4 : fixedBytes(kind));
}

}  // namespace

void readWireRecord(WWWconnection& con, void* record, const WireOrder& order) {
  char* base = static_cast<char*>(record);
  for (const WireField* f = order.fields; f != order.fields + order.count; ++f) {
    // Tested before the address is formed: an absent field made by WIRE_ABSENT has offset 0, so
    // storing it would overwrite the start of the record.
    if ((f->flags & wireAbsent) != 0) {
      skipField(con, f->kind);
      continue;
    }
    char* at = base + f->offset;
    switch (f->kind) {
      case WireKind::boolean:
        // Any byte but 0 is true; the member only ever holds 0 or 1.
        *reinterpret_cast<bool*>(at) = getValue<std::uint8_t>(con) != 0;
        break;
      case WireKind::text: {
        const char* text = getString(con);
        // The text has already been consumed, so leaving the switch here keeps the old value and
        // the next field still starts at the right byte.
        if ((f->flags & wireSecret) != 0 && *text == '\0') break;
        // Stores the pointer, not the characters, so the record's text is tied to the incoming
        // buffer.
        std::memcpy(at, &text, sizeof text);
        break;
      }
      case WireKind::bytes:
        readByteArray(con, *reinterpret_cast<ByteArray*>(at), f->flags);
        break;
      default:
        getBytes(con, at, fixedBytes(f->kind));
        break;
    }
  }
}

void writeWireRecordWithSecrets(WWWconnection& con, const void* record, const WireOrder& order) {
  // The flags are changed in a copy because the table's own list is constant and shared by all
  // callers. The temporary order points into this vector, which lives until the write returns.
  std::vector<WireField> fields(order.fields, order.fields + order.count);
  // Only the secret bit is cleared; flags of 5 (secret and absent) become 4, and the field is
  // still sent as zeros.
  for (WireField& f : fields) f.flags &= static_cast<std::uint8_t>(~wireSecret);
  writeWireRecord(con, record, WireOrder{order.table, fields.data(), order.count, order.minimumSize});
}

void writeWireRecord(WWWconnection& con, const void* record, const WireOrder& order) {
  const char* base = static_cast<const char*>(record);
  for (const WireField* f = order.fields; f != order.fields + order.count; ++f) {
    if ((f->flags & wireAbsent) != 0) {
      writeZeroField(con, f->kind);
      continue;
    }
    const char* at = base + f->offset;
    switch (f->kind) {
      case WireKind::boolean: {
        std::uint8_t stored;
        // Copied as a raw byte so that a member holding something other than 0 or 1 is still sent
        // as 1.
        std::memcpy(&stored, at, 1);
        putValue<std::uint8_t>(con, stored != 0 ? 1 : 0);
        break;
      }
      case WireKind::text: {
        const char* text;
        std::memcpy(&text, at, sizeof text);
        putString(con, (f->flags & wireSecret) != 0 || text == nullptr ? "" : text);
        break;
      }
      case WireKind::bytes: {
        const auto& array = *reinterpret_cast<const ByteArray*>(at);
        putValue(con, static_cast<std::int32_t>(array.length()));
        if (array.length() != 0) putBytes(con, array.base(), array.length());
        break;
      }
      default:
        putBytes(con, at, fixedBytes(f->kind));
        break;
    }
  }
}

// Gives the size of what writeWireRecord sends, so a secret text counts as its NUL alone, whatever
// its length. An ordinary text "abc" counts 4 and a byte array of 5 counts 9.
std::size_t wireRecordSize(const void* record, const WireOrder& order) {
  const char* base = static_cast<const char*>(record);
  std::size_t size = 0;
  for (const WireField* f = order.fields; f != order.fields + order.count; ++f) {
    const char* at = base + f->offset;
    if ((f->flags & wireAbsent) != 0) {
      size += wireMinimumBytes(f->kind);
    } else if (f->kind == WireKind::text && (f->flags & wireSecret) == 0) {
      const char* text;
      std::memcpy(&text, at, sizeof text);
      size += (text != nullptr ? std::strlen(text) : 0) + 1;
    } else if (f->kind == WireKind::bytes) {
      size += 4 + reinterpret_cast<const ByteArray*>(at)->length();
    } else {
      size += wireMinimumBytes(f->kind);
    }
  }
  return size;
}
