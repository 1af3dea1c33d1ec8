#pragma once
// Child records never travel inside their parent; where a request or a reply
// carries them they follow it in one of these forms:
//
//   counted list             int32 n, then n child records
//   counted named records    int32 n, then n times a text and a child record
//   counted texts            int32 n, then n texts
//   texts ended by ""        texts, then a lone NUL
//   ids ended by terminator  int32 object ids, then one int32 that is 0 or negative
//   counted ids              int32 n, then n int32 object ids
//   one per stored element   no count: a child record per element already stored
//
// Counts from the wire are checked against what is left of the message
// before anything is allocated: a negative count, or more items than the
// bytes left could hold, throws LinkError (the request is malformed).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/records/wire_record.h"

// A count of items that take at least minimumItemBytes each.
std::int32_t getListCount(WWWconnection& con, std::size_t minimumItemBytes);
void putListCount(WWWconnection& con, std::int32_t count);

// The count of a counted list of T records, and of a counted list of named
// T records.
template <class T>
std::int32_t getRecordCount(WWWconnection& con) {
  return getListCount(con, wireOrder<T>().minimumSize);
}
template <class T>
std::int32_t getNamedRecordCount(WWWconnection& con) {
  return getListCount(con, 1 + wireOrder<T>().minimumSize);
}

// Texts point into the incoming buffer, as record texts do.
std::vector<const char*> getCountedTexts(WWWconnection& con);
void putCountedTexts(WWWconnection& con, std::span<const char* const> texts);

// An empty text would end the list early, so the writer leaves empty texts out.
std::vector<const char*> getTextsUntilEmpty(WWWconnection& con);
void putTextsUntilEmpty(WWWconnection& con, std::span<const char* const> texts);

// The reader stops at the first id that is 0 or negative; the writer ends
// the list with 0 (and leaves ids that are not positive out).
std::vector<std::int32_t> getIdsUntilTerminator(WWWconnection& con);
void putIdsWithTerminator(WWWconnection& con, std::span<const std::int32_t> ids);

std::vector<std::int32_t> getCountedIds(WWWconnection& con);
void putCountedIds(WWWconnection& con, std::span<const std::int32_t> ids);
