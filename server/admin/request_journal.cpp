#include "server/admin/request_journal.h"

#include <algorithm>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "platform/clock.h"
#include "platform/group_sync.h"
#include "schema/server/service_tables.h"
#include "server/admin/server_state.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"
#include "link/records/setup_orders.h"

std::uint64_t journalFileLimit = std::uint64_t(64) << 20;
std::uint64_t journalFolderLimit = std::uint64_t(512) << 20;

namespace {

void putInt32(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

std::int32_t int32At(const char* p) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= std::uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// The tables whose records carry passwords or service credentials.
const WireOrder* orderWithSecrets(std::string_view table) {
  if (table == "Employee") return &wireOrder<Employee>();
  if (table == "Customer") return &wireOrder<Customer>();
  if (table == "SystemOption") return &wireOrder<SystemOption>();
  return nullptr;
}

// Copies the record at `pos` with its secret texts emptied, then the rest of
// the request. A record that ends early is copied as it came, except that a
// secret text without its end is dropped with everything after it.
void copyWithoutSecrets(const char* data, std::size_t length, std::size_t pos, const WireOrder& order,
                        std::string& out) {
  for (std::uint16_t i = 0; i < order.count; ++i) {
    const WireField& f = order.fields[i];
    std::size_t size = 0;
    if (f.kind == WireKind::text) {
      const void* nul = pos < length ? std::memchr(data + pos, '\0', length - pos) : nullptr;
      if (nul == nullptr) {
        if (f.flags & wireSecret) {
          out.push_back('\0');
          return;
        }
        break;
      }
      size = static_cast<const char*>(nul) - (data + pos) + 1;
      if (f.flags & wireSecret) {
        out.push_back('\0');
        pos += size;
        continue;
      }
    } else if (f.kind == WireKind::bytes) {
      if (length - pos < 4) break;
      const std::int32_t count = int32At(data + pos);
      if (count < 0 || std::size_t(count) > length - pos - 4) break;
      size = 4 + std::size_t(count);
    } else {
      size = wireMinimumBytes(f.kind);
      if (length - pos < size) break;
    }
    out.append(data + pos, size);
    pos += size;
  }
  out.append(data + pos, length - pos);
}

std::string errnoText(int error) { return std::strerror(error); }

// The journal file this thread appended to and has not made durable yet,
// and its entry's ticket: the requests answered at about the same time
// share one sync of the file.
thread_local std::string unsyncedJournal;
thread_local std::uint64_t unsyncedTicket = 0;

// The journal file appends go to, kept open between them: every write
// request appends under the writer's lock, and opening the file by its path
// each time (with the folder's check) cost as much as the append itself.
struct OpenJournal {
  std::mutex mutex;
  std::string path;
  int fd = -1;
};

OpenJournal& openJournal() {
  static OpenJournal journal;
  return journal;
}

// Syncs the file the entries were written to: through the kept descriptor
// while it is still that path's, so a folder moved away meanwhile makes the
// sync fail neither silently nor once per request.
int syncJournalFile(const std::string& path) {
  OpenJournal& j = openJournal();
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(j.mutex);
    if (j.fd >= 0 && j.path == path) fd = ::dup(j.fd);
  }
  if (fd < 0) return platform::GroupSync::dataSync(path);
  const int rc = ::fdatasync(fd) != 0 ? errno : 0;
  ::close(fd);
  return rc;
}

platform::GroupSync& journalSync() {
  static platform::GroupSync sync(syncJournalFile);
  return sync;
}

void closeJournal(OpenJournal& j) {
  if (j.fd >= 0) ::close(j.fd);
  j.fd = -1;
  j.path.clear();
}

// The descriptor to append to `path` through, opened (and the folder made)
// when the path changed or the kept file is no longer what the path names:
// a file removed by hand, or its folder moved away, is made anew, never
// written unseen. -1 with errno.
int journalDescriptor(OpenJournal& j, const std::string& path) {
  struct stat st;
  struct stat named;
  if (j.fd >= 0 && j.path == path && ::fstat(j.fd, &st) == 0 && st.st_nlink > 0 &&
      ::stat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
    return j.fd;
  }
  closeJournal(j);
  const std::string folder = path.substr(0, path.rfind('/'));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const bool existed = ::stat(path.c_str(), &st) == 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (!existed) {
    // The new file's name must survive a power cut as well as its bytes.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  j.fd = fd;
  j.path = path;
  return fd;
}

// Appends all of `bytes`; they become durable at makeDurable. An error
// text, empty on success.
// The journal file is full: it goes aside as "<name>.<n>.log" (n one more
// than the newest part aside), and the oldest files of the folder go while
// the folder holds more than its limit with the entry to come.
void rotateJournal(OpenJournal& j, const std::string& path, std::size_t coming) {
  namespace fs = std::filesystem;
  if (j.fd >= 0) ::fdatasync(j.fd);
  closeJournal(j);
  std::error_code ec;
  const fs::path file(path);
  const fs::path folder = file.parent_path();
  const std::string stem = file.stem().string();
  int newest = 0;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + ".", 0) != 0 || entry.path().extension() != ".log") continue;
    const std::string number = name.substr(stem.size() + 1, name.size() - stem.size() - 5);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos && number.size() < 9) {
      newest = std::max(newest, std::stoi(number));
    }
  }
  fs::rename(file, folder / (stem + "." + std::to_string(newest + 1) + ".log"), ec);
  struct Kept {
    fs::file_time_type time;
    std::uintmax_t size;
    fs::path path;
  };
  std::vector<Kept> files;
  // The file that starts now grows to its limit before it goes aside in
  // turn: its room is kept from the start, so the folder never holds more
  // than its limit in between.
  std::uintmax_t total = std::max<std::uintmax_t>(coming, journalFileLimit);
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const Kept k{entry.last_write_time(ec), entry.file_size(ec), entry.path()};
    total += k.size;
    files.push_back(k);
  }
  std::sort(files.begin(), files.end(), [](const Kept& a, const Kept& b) { return a.time < b.time; });
  for (const Kept& k : files) {
    if (total <= journalFolderLimit) break;
    if (fs::remove(k.path, ec)) total -= k.size;
  }
}

std::string appendEntry(const std::string& path, const std::string& bytes) {
  OpenJournal& j = openJournal();
  std::lock_guard<std::mutex> lock(j.mutex);
  int fd = journalDescriptor(j, path);
  if (fd < 0) return errnoText(errno);
  struct stat now;
  if (::fstat(fd, &now) == 0 && now.st_size > 0 &&
      static_cast<std::uint64_t>(now.st_size) + bytes.size() > journalFileLimit) {
    rotateJournal(j, path, bytes.size());
    fd = journalDescriptor(j, path);
    if (fd < 0) return errnoText(errno);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      // Nothing half-written stays behind to misalign the entries after it.
      struct stat st;
      if (done > 0 && ::fstat(fd, &st) == 0) (void)::ftruncate(fd, st.st_size - off_t(done));
      // The next append opens the file again.
      closeJournal(j);
      return errnoText(error);
    }
    done += std::size_t(n);
  }
  unsyncedJournal = path;
  unsyncedTicket = journalSync().appended();
  return {};
}

}  // namespace

void createJournalFolder(const std::string& folder) { ::mkdir(pathIn(folder, "log").c_str(), 0700); }

std::string journalFileName(const std::string& folder, const BackupRecord& backups) {
  return pathIn(folder, "log/" + formatDateCompact(backups.lastBackupDate) + "_" +
                            std::to_string(newestBackupSlot(backups)) + ".log");
}

std::string journalPayload(std::int32_t command, const char* request, std::size_t length) {
  const void* nul = std::memchr(request, '\0', length);
  const WireOrder* order =
      nul != nullptr && (command == INSERT || command == UPDATE)
          ? orderWithSecrets(std::string_view(request, static_cast<const char*>(nul) - request))
          : nullptr;
  if (order == nullptr) return std::string(request, length);
  std::size_t pos = static_cast<const char*>(nul) - request + 1;
  if (command == UPDATE) {
    if (length - pos < 4) return std::string(request, length);
    pos += 4;
  }
  std::string out(request, pos);
  copyWithoutSecrets(request, length, pos, *order, out);
  return out;
}

bool ServerRequestJournal::writeRequestJournal(std::int32_t command, const WWWconnection& con) {
  if (!theDatabase.isOpen()) return false;
  if (!journalEnabled) return true;
  const dbDateTime now = dbDateTime::current();
  if (con.receiveLength > std::uint32_t(journalMaxRequestLength)) return false;

  BackupRecord backups;
  {
    dbCursor<BackupRecord> records;
    backups = records.selectAll() > 0 ? *records.current() : newBackupRecord(workingFolder);
  }
  const std::string path = journalFileName(workingFolder, backups);
  const std::string payload = journalPayload(command, con.receiveBuffer.get(), con.receiveLength);
  std::string entry;
  entry.reserve(12 + payload.size());
  putInt32(entry, now.stamp);
  putInt32(entry, command);
  putInt32(entry, static_cast<std::int32_t>(payload.size()));
  entry += payload;
  const std::string error = appendEntry(path, entry);
  if (error.empty()) {
    if (failing_.exchange(false)) {
      lastFailureLine_ = 0;  // a new failure is told at once
      if (logLine_) logLine_("記錄檔恢復寫入: " + path);
    }
    return true;
  }
  failing_ = true;
  reportFailure(path, error);
  return false;
}

void ServerRequestJournal::reportFailure(const std::string& path, const std::string& error) {
  // Every request is refused while it lasts: the log says so once a minute,
  // not once a sale.
  const std::uint64_t now = platform::clock::tickCount();
  std::uint64_t last = lastFailureLine_.load();
  if (last != 0 && now - last < failureLineMillis) return;
  if (!lastFailureLine_.compare_exchange_strong(last, now == 0 ? 1 : now)) return;
  if (logLine_) logLine_("無法寫入 " + path + ": " + error);
}

void ServerRequestJournal::makeDurable() {
  if (unsyncedJournal.empty()) return;
  const std::string path = std::move(unsyncedJournal);
  unsyncedJournal.clear();
  const int error = journalSync().makeDurable(path, unsyncedTicket);
  if (error == 0) return;
  // The next entry opens the file again, or is refused when it cannot.
  {
    OpenJournal& j = openJournal();
    std::lock_guard<std::mutex> lock(j.mutex);
    if (j.path == path) closeJournal(j);
  }
  failing_ = true;
  reportFailure(path, errnoText(error));
}

// ---- the viewer ----------------------------------------------------------------------------

std::vector<JournalRow> readJournal(std::istream& in, const std::function<void(std::int32_t)>& badLength) {
  std::vector<JournalRow> rows;
  std::string buffer;
  for (;;) {
    char header[12];
    in.read(header, sizeof header);
    if (in.gcount() < std::streamsize(sizeof header)) break;
    const std::int32_t time = int32At(header);
    const std::int32_t command = int32At(header + 4);
    const std::int32_t n = int32At(header + 8);
    if (n < 0 || n > journalMaxRequestLength) {
      if (badLength) badLength(n);
      continue;
    }
    buffer.resize(std::size_t(n));
    in.read(buffer.data(), n);
    // A file cut inside the entry: only what was read is looked at.
    const std::size_t got = std::size_t(in.gcount());
    const char* data = buffer.data();
    const std::size_t nameLength = strnlen(data, got);
    const std::string table(data, nameLength);
    std::size_t pos = nameLength + 1;
    std::string oid;
    if (pos + 4 <= got) oid = std::to_string(int32At(data + pos));
    pos += 4;

    JournalRow row;
    const dbDateTime when = dbDateTime::fromTime(time);
    row.date = formatDateSlashed(when) + " " + formatTimeHm(when);
    row.record = table;
    row.size = std::to_string(n) + ":";
    switch (command) {
      case INSERT:
        row.function = "INSERT";
        row.size += table;
        break;
      case UPDATE:
        row.function = "UPDATE";
        row.oid = oid;
        while (pos < got) {
          const std::size_t len = strnlen(data + pos, got - pos);
          row.size += " " + std::string(data + pos, len);
          pos += len + 1;
        }
        break;
      case REMOVE:
        row.function = "REMOVE";
        row.oid = oid;
        row.size += table;
        break;
      default:
        continue;
    }
    rows.push_back(std::move(row));
    if (!in) break;
  }
  return rows;
}
