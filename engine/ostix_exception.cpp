/*
 * Describes the error log's table to the engine, names command codes for display, and stores one
 * failed request as a record in its own exclusive transaction, committed before returning.
 */
#include "engine/ostix_exception.h"

#include <string>

namespace {

dbFieldDescriptor* exceptionFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(OstixException, transDate, 0)),
      describeInt4Field(DB_FIELD(OstixException, command, 0)),
      describeByteArrayField(DB_FIELD(OstixException, errBuf, 0)),
      describeStringField(DB_FIELD(OstixException, errMsg, 0)),
  });
}

}  // namespace

dbTableDescriptor OstixException::dbDescriptor("OstixException", nullptr, sizeof(OstixException), exceptionFields);

const char* ostixCommandName(std::int32_t command) {
  switch (command) {
    case 1:
      return "LOGIN";
    case 5:
      return "SELECT";
    case 6:
      return "INSERT";
    case 7:
      return "UPDATE";
    case 8:
      return "REMOVE";
    case 9:
      return "LISTRECORD";
    case 10:
      return "REPORT";
    default:
      // Codes without a case, such as 2 to 4, end here too.
      return "NA";
  }
}

void storeRequestFailure(dbDatabase& db, std::int32_t command, std::string_view text, std::string_view bytesRead) {
  dbCheck(db.beginTransaction(dbDatabase::dbExclusiveLock));
  OstixException record;
  record.transDate = dbDateTime::current();
  record.command = command;
  std::string message;
  // For a login both the text and the bytes stay empty, so neither reaches the record.
  if (command != ostixLoginCommand) {
    message.assign(text.data(), text.size());
    record.errBuf.assign(reinterpret_cast<const signed char*>(bytesRead.data()), bytesRead.size(), false);
  }
  // errMsg only points into message, which therefore has to stay unchanged and alive until insert
  // has run.
  record.errMsg = message.c_str();
  insert(record);
  db.commit();
}
