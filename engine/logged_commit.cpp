// Commits through the commit log (commit_log.h): the record, the checkpoint
// and the replay at an open.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/database.h"

namespace {

// The header bytes a record carries: the roots and the commit key (cleared:
// a logged commit has no key, and the replay must not leave an older one).
constexpr std::size_t dbLoggedHeaderBytes = dbCommitKeyOffset + sizeof(dbCommitKey);

}  // namespace

bool dbDatabase::commitLogging = true;
std::size_t dbDatabase::commitLogLimit = std::size_t(64) << 20;

int dbDatabase::openCommitLog() { return commitLog_.open(dbCommitLog::pathFor(fileName_)); }

int dbDatabase::logCommit(int w, std::size_t committedCount, bool grew) {
  // Only while this process knows what the copy-back wrote since the last
  // commit (its own last commit or rollback was the last one) and has the
  // file to itself.
  if (!commitLogging || !pendingKnown_ || monitor_->transactionNumber != pendingTransaction_ ||
      monitor_->openCount > 1) {
    return -1;
  }
  if (!commitLog_.isOpen() && openCommitLog() != 0) return -1;
  if (monitor_->commitLogTail == 0) {
    // A new file: its log has not been started.
    dbCommitLog::Position pos{};
    if (commitLog_.reset(pos) != 0) return -1;
    monitor_->commitLogGeneration = pos.generation;
    monitor_->commitLogRecords = 0;
    monitor_->commitLogTail = pos.tail;
  }
  clearCommitKey();
  logRanges_.clear();
  std::uint64_t bytes = 0;
  listCommitRanges(w, committedCount, grew, [&](offs_t offset, std::uint32_t length) {
    length &= dbCommitRangeLengthMask;
    logRanges_.push_back({offset, length});
    bytes += length;
    return true;
  });
  // A commit that rewrites much of the file (a bulk load, a conversion) is
  // written to the file itself.
  if (bytes > commitLogLimit / 2) return -1;
  char header[dbLoggedHeaderBytes];
  std::memcpy(header, base_, sizeof header);
  reinterpret_cast<dbFileHeader*>(header)->currentRoot = w;
  int rc = 0;
  if (monitor_->commitLogTail + dbCommitLog::recordBytes(sizeof header, logRanges_) > commitLogLimit) {
    rc = checkpoint();
  }
  if (rc == 0) {
    dbCommitLog::Position pos{monitor_->commitLogGeneration, monitor_->commitLogRecords, monitor_->commitLogTail};
    rc = commitLog_.append(pos, header, sizeof header, base_, logRanges_);
    if (rc == 0) {
      monitor_->commitLogRecords = pos.records;
      monitor_->commitLogTail = pos.tail;
      return 0;
    }
    // The record may have reached the disk in part, or whole while the
    // sync reported a failure: the file gets the state before this commit
    // (the header still names the old root) and the log starts over, so a
    // later open never replays a commit that was reported failed.
    checkpoint();
  }
  return rc;
}

int dbDatabase::checkpoint() {
  if (monitor_->commitLogRecords == 0) return 0;
  int rc = file_.flush();
  if (rc != 0) return rc;
  if (!commitLog_.isOpen() && (rc = openCommitLog()) != 0) return rc;
  dbCommitLog::Position pos{};
  rc = commitLog_.reset(pos);
  if (rc != 0) return rc;
  monitor_->commitLogGeneration = pos.generation;
  monitor_->commitLogRecords = 0;
  monitor_->commitLogTail = pos.tail;
  return 0;
}

bool dbDatabase::replayCommitLog() {
  int rc = openCommitLog();
  if (rc != 0) {
    handleError(dbDatabaseOpenError, "Failed to open the commit log", rc);
    return false;
  }
  if (header_->dirty) {
    rc = 0;
    long long applied = commitLog_.replay([&](const char* header, std::size_t headerBytes,
                                              const std::vector<dbCommitLog::RangeBytes>& ranges) {
      if (rc != 0 || headerBytes < sizeof(dbFileHeader) || headerBytes > dbLoggedHeaderBytes) return;
      std::uint64_t need = reinterpret_cast<const dbFileHeader*>(header)->fileSize;
      for (const auto& [range, bytes] : ranges) need = std::max<std::uint64_t>(need, std::uint64_t(range.offset) + range.length);
      if (need > file_.size()) {
        // The file's new length had not reached the disk.
        rc = file_.setSize(need, mappingName_.c_str());
        if (rc != 0) return;
      }
      for (const auto& [range, bytes] : ranges) std::memcpy(base_ + range.offset, bytes, range.length);
      std::memcpy(base_, header, headerBytes);
    });
    if (applied < 0) rc = errno;
    if (rc == 0 && applied > 0) {
      std::fprintf(stderr, "%s: %lld commits written back from the commit log\n", fileName_.c_str(), applied);
      clearCommitKey();
      rc = file_.flush();
    }
    if (rc != 0) {
      handleError(dbDatabaseOpenError, "Failed to write the commit log back into the database file", rc);
      return false;
    }
  }
  dbCommitLog::Position pos{};
  rc = commitLog_.reset(pos);
  if (rc != 0) {
    handleError(dbDatabaseOpenError, "Failed to start the commit log", rc);
    return false;
  }
  monitor_->commitLogGeneration = pos.generation;
  monitor_->commitLogRecords = 0;
  monitor_->commitLogTail = pos.tail;
  return true;
}
