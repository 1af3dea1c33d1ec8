#pragma once
// OstixException: the server's error log, one record per client request
// whose handler failed. The serve loop stores it (storeRequestFailure); the
// server window lists it (common/exception_log.h).
//
// The log never keeps a LOGIN request (its bytes carry a password): such a
// failure is stored with its command code only. Requests that carry a
// password elsewhere reach here without their bytes (the client link drops
// them before).
#include <cstdint>
#include <string_view>

#include "engine/array.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/datetime.h"

struct OstixException {
  dbDateTime transDate;            // when the request failed
  std::int32_t command = 0;        // the client-link command code
  dbArray<signed char> errBuf;     // the request's bytes read up to the failure
  const char* errMsg = "";         // the text at the start of the request
  static dbTableDescriptor dbDescriptor;
};

// Client-link command codes the log names.
enum ostixLoggedCommand : std::int32_t {
  ostixLoginCommand = 1,
};

// The name the error list shows for a command code: "LOGIN", "SELECT",
// "INSERT", "UPDATE", "REMOVE", "LISTRECORD", "REPORT", else "NA".
const char* ostixCommandName(std::int32_t command);

// Begins an exclusive transaction on the calling thread, stores one record
// stamped now and commits.
void storeRequestFailure(dbDatabase& db, std::int32_t command, std::string_view text, std::string_view bytesRead);
