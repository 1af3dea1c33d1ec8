/*
 * Writes a failed request's command, text and byte count as an error record.
 */
#include "server/protocol/engine_database.h"

#include "engine/ostix_exception.h"

void EngineRequestDatabase::recordFailure(const FailedRequest& failure) {
  storeRequestFailure(db_, failure.command, failure.text, failure.bytesRead);
}
