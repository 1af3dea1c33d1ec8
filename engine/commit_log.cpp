#include "engine/commit_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/checksum.h"

namespace {

// The log's head: which generation its records must carry. Written in
// place, in the file's first sector, only by a reset.
struct LogHead {
  std::uint64_t magic;
  std::uint32_t generation;
  std::uint32_t check;  // the generation's complement: a head that is not whole is no head
};
constexpr std::uint64_t kHeadMagic = 0x31474F4C4D4F435Aull;  // "ZCOMLOG1"
constexpr std::uint64_t kFirstRecord = dbCommitLog::firstRecord;

struct RecordHead {
  std::uint32_t magic;
  std::uint32_t generation;
  std::uint64_t sequence;  // 1, 2, ... within the generation
  std::uint64_t bytes;     // the whole record, this head included
  std::uint32_t rangeCount;
  std::uint32_t headerBytes;
  std::uint64_t checksum;  // of the head's fields before it and of everything after the head
};
static_assert(sizeof(RecordHead) == 40);
constexpr std::uint32_t kRecordMagic = 0x31434552u;  // "REC1"

// Free space ahead of the tail is written (zeros) in steps, so that the
// appends of a generation rarely change the file's length: a sync that must
// also write the file's new length costs more than one that need not. Not
// more than 1 MB at a time: the commit after a step waits while its zeros
// reach the disk, with every writer queued behind it. Steps of 8 MB held
// the tills for milliseconds each and were most of a busy shop's slowest
// checkouts while a new log filled.
constexpr std::uint64_t kGrowStep = 1u << 20;
constexpr std::uint64_t kMinGrowStep = 256u << 10;

std::uint64_t padded(std::uint64_t n) { return (n + 7) & ~std::uint64_t(7); }

std::uint64_t recordChecksum(const char* record, std::uint64_t bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(record);
  const std::uint64_t head = db_checksum::checksum(p, offsetof(RecordHead, checksum));
  const std::uint64_t rest = db_checksum::checksum(p + sizeof(RecordHead), bytes - sizeof(RecordHead));
  return head * db_checksum::kPrime1 + rest;
}

}  // namespace

int dbCommitLog::open(const std::string& path) { return file_.open(path); }

bool dbCommitLog::generation(std::uint32_t& generation) {
  LogHead head{};
  if (file_.read(0, &head, sizeof head) != static_cast<long long>(sizeof head) || head.magic != kHeadMagic ||
      head.check != ~head.generation) {
    return false;
  }
  generation = head.generation;
  return true;
}

std::uint64_t dbCommitLog::recordBytes(std::size_t headerBytes, const std::vector<Range>& ranges) {
  std::uint64_t n = sizeof(RecordHead) + padded(headerBytes) + padded(ranges.size() * sizeof(Range));
  for (const Range& r : ranges) n += padded(bytesIn(r));
  return n;
}

long long dbCommitLog::replay(const ApplyRecord& apply) {
  std::uint32_t generation = 0;
  if (!this->generation(generation)) return 0;
  const std::uint64_t length = file_.length();
  std::uint64_t at = kFirstRecord;
  long long applied = 0;
  std::vector<Range> ranges;
  std::vector<RangeBytes> parts;
  for (std::uint64_t sequence = 1;; sequence++) {
    if (at >= length) break;
    RecordHead head{};
    long long got = file_.read(at, &head, sizeof head);
    if (got < 0) return -1;
    if (got != static_cast<long long>(sizeof head) || head.magic != kRecordMagic || head.generation != generation ||
        head.sequence != sequence || head.bytes < sizeof head || head.bytes > length - at) {
      break;
    }
    buffer_.resize(head.bytes);
    got = file_.read(at, buffer_.data(), head.bytes);
    if (got < 0) return -1;
    if (got != static_cast<long long>(head.bytes) || recordChecksum(buffer_.data(), head.bytes) != head.checksum) break;
    // The parts must lie inside the record (a checksum that matched by
    // chance must not make us read past it).
    const char* p = buffer_.data() + sizeof head;
    const char* end = buffer_.data() + head.bytes;
    const char* header = p;
    p += padded(head.headerBytes);
    const std::uint64_t tableBytes = padded(std::uint64_t(head.rangeCount) * sizeof(Range));
    if (p > end || tableBytes > static_cast<std::uint64_t>(end - p)) break;
    ranges.resize(head.rangeCount);
    std::memcpy(ranges.data(), p, head.rangeCount * sizeof(Range));
    p += tableBytes;
    std::uint64_t total = 0;
    for (const Range& r : ranges) total += padded(bytesIn(r));
    if (total > static_cast<std::uint64_t>(end - p)) break;
    parts.clear();
    for (const Range& r : ranges) {
      parts.emplace_back(r, p);
      p += padded(bytesIn(r));
    }
    apply(header, head.headerBytes, parts);
    applied++;
    at += head.bytes;
  }
  return applied;
}

int dbCommitLog::reserve(std::uint64_t end, std::uint64_t ceiling) {
  const std::uint64_t length = file_.length();
  if (end <= length) return 0;
  auto fill = [&](std::uint64_t target) {
    static const std::vector<char> zeros(1u << 20, 0);
    for (std::uint64_t at = length; at < target;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), target - at));
      int rc = file_.write(at, zeros.data(), n);
      if (rc != 0) {
        file_.truncate(length);
        return rc;
      }
      at += n;
    }
    return 0;
  };
  // Zeros ahead, so that the next appends find their space: as much again
  // as the log holds, from 256 KB up to 1 MB at a time (a small database
  // keeps small logs). On a disk nearly full, only what this record needs.
  const std::uint64_t step = std::clamp<std::uint64_t>(length, kMinGrowStep, kGrowStep);
  const std::uint64_t ahead = (std::max(end, length + step) + kMinGrowStep - 1) / kMinGrowStep * kMinGrowStep;
  if (fill(std::max(end, std::min(ahead, ceiling))) == 0) return 0;
  return fill((end + 4095) / 4096 * 4096);
}

int dbCommitLog::append(Position& pos, const char* header, std::size_t headerBytes, const char* base,
                        const std::vector<Range>& ranges, const std::vector<std::uint32_t>& sources, bool sync) {
  const std::uint64_t bytes = recordBytes(headerBytes, ranges);
  buffer_.resize(bytes);
  char* p = buffer_.data();
  RecordHead head{kRecordMagic, pos.generation, std::uint64_t(pos.records) + 1, bytes,
                  static_cast<std::uint32_t>(ranges.size()), static_cast<std::uint32_t>(headerBytes), 0};
  char* q = p + sizeof head;
  std::memcpy(q, header, headerBytes);
  std::memset(q + headerBytes, 0, padded(headerBytes) - headerBytes);
  q += padded(headerBytes);
  const std::size_t table = ranges.size() * sizeof(Range);
  std::memcpy(q, ranges.data(), table);
  std::memset(q + table, 0, padded(table) - table);
  q += padded(table);
  std::size_t copies = 0;
  for (const Range& r : ranges) {
    if ((r.length & kCopy) != 0) {
      const std::uint32_t from[2] = {sources.at(copies++), 0};
      std::memcpy(q, from, sizeof from);
      q += sizeof from;
      continue;
    }
    std::memcpy(q, base + r.offset, r.length);
    std::memset(q + r.length, 0, padded(r.length) - r.length);
    q += padded(r.length);
  }
  std::memcpy(p, &head, sizeof head);
  head.checksum = recordChecksum(p, bytes);
  std::memcpy(p, &head, sizeof head);

  const std::uint64_t end = pos.tail + bytes;
  int rc = file_.write(pos.tail, p, bytes);
  if (rc == 0 && sync) rc = this->sync();
  if (rc != 0) return rc;
  pos.tail = end;
  pos.records += 1;
  return 0;
}

std::atomic<int> dbCommitLog::failSyncs{0};

int dbCommitLog::sync() {
  if (const int rc = failSyncs.load(); rc != 0) return rc;
  return file_.sync();
}

int dbCommitLog::reset(Position& pos, std::uint32_t generation, bool giveRoomBack) {
  LogHead head{kHeadMagic, generation, ~generation};
  int rc = file_.write(0, &head, sizeof head);
  if (rc == 0) rc = file_.sync();
  if (rc != 0) return rc;
  // Nothing past the head counts now; what a shrink fails to give back
  // stays zeros and records of an older generation, which no replay takes.
  if (giveRoomBack && file_.length() > keptBytes) file_.truncate(keptBytes);
  pos.generation = generation;
  pos.records = 0;
  pos.tail = kFirstRecord;
  return 0;
}
