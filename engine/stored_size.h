#pragma once
// The bytes the object an index entry names takes in the file: a record
// says its own size, an internal object's follows from its kind.
#include <cstddef>

#include "engine/format.h"

inline std::size_t dbStoredSize(const char* base, offs_t entry) {
  const offs_t marker = entry & dbFlagsMask;
  if (marker != dbRecordMarker) return dbInternalObjectSize[marker];
  return reinterpret_cast<const dbRecord*>(base + (entry & ~dbFlagsMask))->size;
}
