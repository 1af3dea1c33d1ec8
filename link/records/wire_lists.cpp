/*
 * Reads and writes the lists that travel beside records, in pairs: a reader consumes the form its
 * writer appends. Counted readers go through getListCount, so no vector is sized by a count the
 * message cannot hold. The other readers loop until an ending value, which they consume but do not
 * return. All share the connection's read position, so lists must be read in the order they were
 * written.
 */
#include "link/records/wire_lists.h"

#include "link/message/message.h"

std::int32_t getListCount(WWWconnection& con, std::size_t minimumItemBytes) {
  const std::int32_t count = getValue<std::int32_t>(con);
  // An item size of 0 counts as 1, which keeps the division below defined.
  const std::size_t item = minimumItemBytes == 0 ? 1 : minimumItemBytes;
  // Dividing the bytes left avoids a product that could overflow. With 10 bytes left and 4-byte
  // items the limit is 2, so a count of 3 throws.
  if (count < 0 || static_cast<std::size_t>(count) > bytesLeft(con) / item) throw LinkError();
  return count;
}

void putListCount(WWWconnection& con, std::int32_t count) { putValue(con, count); }

std::vector<const char*> getCountedTexts(WWWconnection& con) {
  const std::int32_t count = getListCount(con, 1);
  std::vector<const char*> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) texts.push_back(getString(con));
  return texts;
}

void putCountedTexts(WWWconnection& con, std::span<const char* const> texts) {
  putListCount(con, static_cast<std::int32_t>(texts.size()));
  // A null text still goes out as an empty one, because the count already sent includes it.
  for (const char* text : texts) putString(con, text != nullptr ? text : "");
}

std::vector<const char*> getTextsUntilEmpty(WWWconnection& con) {
  std::vector<const char*> texts;
  for (const char* text = getString(con); *text != '\0'; text = getString(con)) texts.push_back(text);
  return texts;
}

void putTextsUntilEmpty(WWWconnection& con, std::span<const char* const> texts) {
  for (const char* text : texts) {
    // Null entries are dropped too; with no count sent, leaving them out cannot upset the reader.
    if (text != nullptr && *text != '\0') putString(con, text);
  }
  putString(con, "");
}

std::vector<std::int32_t> getIdsUntilTerminator(WWWconnection& con) {
  std::vector<std::int32_t> ids;
  for (std::int32_t id = getValue<std::int32_t>(con); id > 0; id = getValue<std::int32_t>(con)) ids.push_back(id);
  return ids;
}

void putIdsWithTerminator(WWWconnection& con, std::span<const std::int32_t> ids) {
  for (std::int32_t id : ids) {
    if (id > 0) putValue(con, id);
  }
  putValue<std::int32_t>(con, 0);
}

std::vector<std::int32_t> getCountedIds(WWWconnection& con) {
  const std::int32_t count = getListCount(con, 4);
  std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
  for (std::int32_t& id : ids) id = getValue<std::int32_t>(con);
  return ids;
}

void putCountedIds(WWWconnection& con, std::span<const std::int32_t> ids) {
  putListCount(con, static_cast<std::int32_t>(ids.size()));
  for (std::int32_t id : ids) putValue(con, id);
}
