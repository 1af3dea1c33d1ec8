#include "server/protocol/file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/database.h"
#include "engine/ostix.h"
#include "platform/write_behind.h"
#include "schema/employee.h"
#include "schema/server/service_tables.h"
#include "server/protocol/order_upload.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/report_templates.h"
#include "server/protocol/server_files.h"
#include "server/protocol/session.h"

namespace {

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void failWithErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void sendInt(WWWconnection& con, std::int32_t value) { sendExact(con, &value, sizeof value); }

void refuse(WWWconnection& con) {
  sendInt(con, STATUS_REFUSED);
  sendRawText(con, noPermissionText);
}

// Sends the file at path as a file message under the name.
void sendFileMessage(WWWconnection& con, const std::string& path, const std::string& name) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  // An empty file is announced like a missing one: the peer reads nothing
  // after a size of 0, so a name sent behind it would be taken for the next
  // reply.
  if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      st.st_size > std::numeric_limits<std::int32_t>::max()) {
    sendInt(con, 0);
    return;
  }
  const auto size = static_cast<std::int32_t>(st.st_size);
  sendInt(con, size);
  sendRawText(con, name.c_str());
  char block[transferBlockSize];
  for (std::int64_t sent = 0; sent < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(transferBlockSize, size - sent));
    const ssize_t n = ::read(file.fd(), block, want);
    if (n < 0 && errno == EINTR) continue;
    // A file that got shorter cannot deliver the size announced: only the
    // end of the session tells the peer.
    if (n < 0) failWithErrno("reading " + path);
    if (n == 0) throw std::runtime_error(path + " got shorter while it was sent");
    sendExact(con, block, static_cast<std::size_t>(n));
    sent += n;
  }
}

// A file of its own in a folder, removed from the folder as soon as it is
// made: two transfers never share it, and nothing is left behind whatever
// happens to the process.
class UnnamedFile {
 public:
  explicit UnnamedFile(const std::string& folder) {
    std::string pattern = fileInFolder(folder, "updatedb.XXXXXX");
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) failWithErrno("making a temporary file in " + folder);
    ::unlink(pattern.c_str());
  }
  ~UnnamedFile() { ::close(fd_); }
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Copies the whole file at path into the empty file `to`; the bytes copied.
std::int64_t copyWholeFile(const std::string& path, int to) {
  FileHandle from(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (from.fd() < 0 || ::fstat(from.fd(), &st) != 0) failWithErrno("opening " + path);
  const std::int64_t size = st.st_size;
  off_t in = 0;
  off_t out = 0;
  // In the kernel where the file system allows it; byte by byte otherwise.
  while (in < size) {
    const ssize_t n = ::copy_file_range(from.fd(), &in, to, &out, static_cast<std::size_t>(size - in), 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    failWithErrno("copying " + path);
  }
  std::vector<char> buffer(1 << 20);
  while (in < size) {
    const ssize_t n = ::pread(from.fd(), buffer.data(), std::min<std::size_t>(buffer.size(), size - in), in);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failWithErrno("reading " + path);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(n - done), out);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) failWithErrno("writing the copy of " + path);
      done += w;
      out += w;
    }
    in += n;
  }
  return out;
}

// `size` bytes of a source (read(at, out, n)) as one zlib stream written
// into the empty file `to`, as the source is read: the bytes written. The
// file goes to the disk as it is written.
std::int64_t compressInto(int to, std::int64_t size,
                          const std::function<void(std::int64_t at, char* out, std::size_t n)>& read) {
  z_stream z{};
  if (deflateInit(&z, databaseCompressionLevel) != Z_OK) throw std::runtime_error("compression unavailable");
  struct End {
    z_stream* z;
    ~End() { deflateEnd(z); }
  } end{&z};
  platform::WriteBehind behind(to);
  std::vector<char> in(1 << 20);
  unsigned char out[1 << 16];
  std::int64_t at = 0, written = 0;
  int flush = Z_NO_FLUSH;
  do {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(in.size()), size - at));
    if (n > 0) read(at, in.data(), n);
    at += static_cast<std::int64_t>(n);
    flush = at >= size ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<unsigned char*>(in.data());
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("compression failed");
      const std::size_t produced = sizeof out - z.avail_out;
      for (std::size_t done = 0; done < produced;) {
        const ssize_t w = ::pwrite(to, out + done, produced - done, static_cast<off_t>(written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) failWithErrno("writing the compressed database");
        behind.wrote(written, w);
        done += static_cast<std::size_t>(w);
        written += w;
      }
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  return written;
}

// Reads [at, at + n) of a file into out.
void readExact(int fd, std::int64_t at, char* out, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t k = ::pread(fd, out + done, n - done, static_cast<off_t>(at) + static_cast<off_t>(done));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) failWithErrno("reading the database copy");
    if (k == 0) throw std::runtime_error("the database copy got shorter");
    done += static_cast<std::size_t>(k);
  }
}

}  // namespace

void sendRawText(WWWconnection& con, const char* text) { sendExact(con, text, std::strlen(text) + 1); }

std::uint8_t blockCheck(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint8_t check = 0;
  for (std::size_t i = 0; i < n; ++i) check ^= p[i];
  return check;
}

bool sessionHasSettingsRight(const WWWconnection& con) {
  const std::int32_t employee = sessionEmployee(con);
  if (employee <= 0) return false;
  ostixCursor<Employee> employees;
  const Employee* e = employees.at(dbReference<Employee>(static_cast<oid_t>(employee)));
  return e != nullptr && hasRight(e->updatePermission, updateShopSettings);
}

// ---- GETCLIENT ------------------------------------------------------------------------------

std::int32_t handleGetClient(WWWconnection& con) {
  const std::string name = lastNameComponent(serverFiles(con).clientProgram);
  if (name.empty()) {
    sendInt(con, 0);
  } else {
    sendFileMessage(con, fileInFolder(workingFolder(con), name), name);
  }
  return 1;
}

// ---- GETBACKUP ------------------------------------------------------------------------------

std::int32_t handleGetBackup(WWWconnection& con) {
  dbDatabase& db = serverDatabase(con);
  db.beginExclusive();
  if (!sessionHasSettingsRight(con)) {
    db.commit();
    refuse(con);
    return 1;
  }
  ostixCursor<BackupRecord> backups;
  if (backups.selectAll() == 0) throw std::runtime_error("the database holds no backup settings");
  const BackupRecord& settings = *backups.current();
  const std::string name = backupFileName(db.databaseName(), newestBackupSlot(settings), false);
  std::string folder = settings.path != nullptr ? settings.path : "";
  // Not while the archive travels.
  db.commit();
  if (folder.empty()) folder = workingFolder(con);
  sendFileMessage(con, fileInFolder(folder, name), name);
  return 1;
}

// ---- GETDATABASE ----------------------------------------------------------------------------

// The database file compressed into `packed`: the last committed state,
// read and compressed while the tills sell (no lock); where no snapshot can
// be had, a copy taken under the lock and compressed after it. The bytes of
// the zlib stream; 0 when there is nothing to send.
static std::int64_t packDatabase(WWWconnection& con, dbDatabase& db, int packed) {
  try {
    if (std::unique_ptr<dbSnapshotCopy> copy = dbSnapshotCopy::pin(db)) {
      return compressInto(packed, static_cast<std::int64_t>(copy->size()),
                          [&](std::int64_t at, char* out, std::size_t n) { copy->read(static_cast<std::size_t>(at), out, n); });
    }
    UnnamedFile copy(workingFolder(con));
    // Under the lock the file holds committed data only and nobody writes it.
    db.beginExclusive();
    const std::int64_t size = copyWholeFile(db.fileName(), copy.fd());
    db.commit();
    if (size <= 0) return 0;
    return compressInto(packed, size, [&](std::int64_t at, char* out, std::size_t n) { readExact(copy.fd(), at, out, n); });
  } catch (const std::exception&) {
    // Nothing has gone out yet: the peer hears "nothing to send" (a
    // snapshot cut off at its bound, a disk that refused the copy).
    db.commit();
    return 0;
  }
}

std::int32_t handleGetDatabase(WWWconnection& con) {
  dbDatabase& db = serverDatabase(con);
  if (!sessionHasSettingsRight(con)) {
    db.commit();
    refuse(con);
    return 1;
  }
  db.commit();
  UnnamedFile packed(workingFolder(con));
  std::int64_t size = packDatabase(con, db, packed.fd());
  if (size > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())) size = 0;
  sendInt(con, static_cast<std::int32_t>(size));

  unsigned char block[transferBlockSize + 1];
  for (std::int64_t at = 0; at < size;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(transferBlockSize, size - at));
    readExact(packed.fd(), at, reinterpret_cast<char*>(block), n);
    block[n] = blockCheck(block, n);
    for (int sends = 1;; ++sends) {
      sendExact(con, block, n + 1);
      std::uint8_t answer = 0;
      receiveExact(con, &answer, 1);
      if (answer != 0) break;
      if (sends == databaseBlockSends) return 1;
    }
    at += static_cast<std::int64_t>(n);
  }
  return 1;
}

DatabaseReceipt receiveDatabase(WWWconnection& link,
                                const std::function<void(const unsigned char* data, std::size_t n)>& take,
                                std::string& refusal) {
  try {
    if (!sendCommand(link, GETDATABASE)) return DatabaseReceipt::linkBroken;
    std::int32_t size = 0;
    receiveExact(link, &size, sizeof size);
    if (size == STATUS_REFUSED) {
      // The text that follows, up to its NUL; a sane length only.
      refusal.clear();
      for (char c = 0; refusal.size() < 1024;) {
        receiveExact(link, &c, 1);
        if (c == '\0') break;
        refusal += c;
      }
      return DatabaseReceipt::refused;
    }
    if (size <= 0) return DatabaseReceipt::nothingSent;

    unsigned char block[transferBlockSize + 1];
    for (std::int64_t received = 0; received < size;) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(transferBlockSize, size - received));
      for (int reads = 1;; ++reads) {
        receiveExact(link, block, n + 1);
        const std::uint8_t answer = blockCheck(block, n) == block[n] ? 1 : 0;
        sendExact(link, &answer, 1);
        if (answer == 1) break;
        if (reads == databaseBlockSends) return DatabaseReceipt::blockRefused;
      }
      take(block, n);
      received += static_cast<std::int64_t>(n);
    }
    return DatabaseReceipt::received;
  } catch (const LinkError&) {
    return DatabaseReceipt::linkBroken;
  }
}

void installFileTransferCommands(CommandTable& table) {
  table.set(GETCLIENT, handleGetClient);
  table.set(GETBACKUP, handleGetBackup);
  table.set(GETDATABASE, handleGetDatabase);
}

void registerTransferEntries() {
  registerInsert("FastReport", storeReportTemplates);
  registerInsert("SOUpload", startBackupServerUpdate);
}
