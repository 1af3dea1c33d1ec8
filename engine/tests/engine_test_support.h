#pragma once
// Helpers shared by the engine's tests: file bytes, the index entries and
// bitmap bits of an open database, and a one-field table.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/database.h"

namespace engine_test {

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t w;
  std::memcpy(&w, bytes.data() + offset, 4);
  return w;
}

// Whether the quanta [pos, pos + size) are all marked used (or all free) in
// the working bitmap of an open database inside a transaction.
inline bool quantaAre(dbDatabase& db, offs_t pos, std::size_t size, bool used) {
  for (std::size_t q = pos / 16; q < (pos + size + 15) / 16; q++) {
    const std::uint8_t* map = reinterpret_cast<const std::uint8_t*>(db.pageOf(oid_t(dbBitmapId + q / 32768)));
    bool bit = (map[(q % 32768) / 8] >> (q % 8)) & 1;
    if (bit != used) return false;
  }
  return true;
}

// A table of one int4 field, for tests that only need records of some table.
struct Item {
  std::int32_t value;
};
inline dbFieldDescriptor* itemFields() { return dbChainFields({describeInt4Field(DB_FIELD(Item, value, 0))}); }

// The records of a table, following the chain from its row.
inline std::vector<oid_t> chainOf(dbDatabase& db, oid_t tableId) {
  std::vector<oid_t> ids;
  for (oid_t r = db.getTableRow(tableId)->firstRow; r != 0; r = db.getRow(r)->next) ids.push_back(r);
  return ids;
}

}  // namespace engine_test
