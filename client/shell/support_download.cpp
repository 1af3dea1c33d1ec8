/*
 * Fetches one program over FTP into a part file and gives it its final name only after its size
 * and hash match. connect() opens a curl session and learns the remote size; fetch() needs that
 * session and reuses its handle to append what the part file lacks. It then hands over to
 * keepIfSound() for the checks and the final link. The part file on disk is all that a later
 * attempt needs to resume.
 */
#include "client/shell/support_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <mutex>

namespace {

// curl's global set-up is not thread-safe in every build, so call_once guards it here.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lives on fetch()'s stack and is reached by both callbacks through the curl handle.
struct Transfer {
  std::FILE* out = nullptr;
  std::int64_t offset = 0;
  const std::function<bool(std::int64_t)>* progress = nullptr;
};

std::size_t writePart(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (std::fwrite(data, 1, n, t->out) != n) return 0;  // a full disk fails the transfer
  return n;
}

// What SIZE says comes as header lines; they are read through getinfo.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

int onProgress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A nonzero answer makes curl abort. curl counts only this transfer, so the resumed part is
  // added: 600 bytes kept and 150 received report 750.
  if (t->progress && *t->progress && !(*t->progress)(t->offset + static_cast<std::int64_t>(now))) return 1;
  return 0;
}

// Lets a hash written with capitals or spaces match sodium's output: "AB 0c" becomes "ab0c".
std::string lowerHex(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::int64_t fileSize(const std::string& path) {
  struct stat st {};
  // -1 tells a missing file from an empty one, which gives 0.
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace

bool isPlainFileName(const std::string& name) {
  // The name is joined to the folder, where a separator could lead elsewhere and a NUL would cut
  // the path short.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string fileSha256(const std::string& path) {
  if (sodium_init() < 0) return {};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  unsigned char buf[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) crypto_hash_sha256_update(&state, buf, static_cast<unsigned long long>(n));
  ::close(fd);
  // A read error ends the loop just as the end of the file does; without this test the hash of a
  // fragment would be returned.
  if (n < 0) return {};
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

SupportDownload::SupportDownload(SupportDownloadSettings settings, std::string folder)
    : settings_(std::move(settings)), folder_(std::move(folder)) {}

SupportDownload::~SupportDownload() { close(); }

std::string SupportDownload::programPath() const { return folder_ + "/" + settings_.program; }
std::string SupportDownload::partPath() const { return programPath() + ".part"; }

void SupportDownload::close() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));  // sends QUIT on a live session
  curl_ = nullptr;
  connected_ = false;
}

bool SupportDownload::connect() {
  close();
  if (settings_.host.empty() || !isPlainFileName(settings_.program)) return false;
  initCurlOnce();
  CURL* c = curl_easy_init();
  if (!c) return false;
  // Stored at once, so close() frees the handle even after an early return.
  curl_ = c;
  char* escaped = curl_easy_escape(c, settings_.program.c_str(), static_cast<int>(settings_.program.size()));
  if (!escaped) return false;
  std::string url = "ftp://" + settings_.host + "/" + escaped;
  curl_free(escaped);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_USERNAME, settings_.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, settings_.password.c_str());
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, 60L);
  // A stalled transfer ends instead of hanging the dialog for ever.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // Logs in and asks SIZE, nothing transferred.
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, discard);
  if (curl_easy_perform(c) != CURLE_OK) {
    close();
    return false;
  }
  // curl gives -1 for an unknown size, while 0 is accepted as a real one.
  curl_off_t size = -1;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK || size < 0) {
    close();
    return false;
  }
  remoteSize_ = static_cast<std::int64_t>(size);
  connected_ = true;
  return true;
}

bool SupportDownload::fetch(const std::function<bool(std::int64_t)>& progress) {
  if (!connected_) return false;
  const std::string part = partPath();
  // With 1000 bytes on the server, a part of 600 resumes at 600, one of 1000 goes straight to the
  // check, and one of 1200 is deleted and fetched from 0.
  std::int64_t have = fileSize(part);
  if (have > remoteSize_) {
    // Longer than the file on the server: not a piece of it.
    ::unlink(part.c_str());
    have = -1;
  }
  if (have < remoteSize_) {
    // Appending keeps the earlier bytes, and mode 0600 leaves the part not executable until it has
    // been checked.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    std::FILE* out = ::fdopen(fd, "ab");
    if (!out) {
      ::close(fd);
      return false;
    }
    Transfer t{out, have < 0 ? 0 : have, &progress};
    CURL* c = static_cast<CURL*>(curl_);
    // The handle still carries connect()'s options, so the size-only request has to be turned off.
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(t.offset));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writePart);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    CURLcode rc = curl_easy_perform(c);
    // Runs after a failed transfer too, so the bytes that did arrive are there to resume from.
    bool written = std::fflush(out) == 0 && ::fsync(fd) == 0;
    std::fclose(out);
    // The handle outlives t and out, so it must not keep using them.
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    if (rc != CURLE_OK || !written) return false;
  } else if (progress) {
    progress(have);
  }
  return keepIfSound();
}

bool SupportDownload::keepIfSound() {
  const std::string part = partPath();
  if (fileSize(part) != remoteSize_) return false;
  const std::string want = lowerHex(settings_.sha256);
  // An empty expected hash must fail on its own, because fileSha256 also answers empty when it
  // cannot read the file and the two would match.
  if (want.empty() || fileSha256(part) != want) {
    ::unlink(part.c_str());
    return false;
  }
  // Set before linking, so the final name never appears without its execute permission.
  if (::chmod(part.c_str(), 0700) != 0) return false;
  // link() never replaces a file already there.
  if (::link(part.c_str(), programPath().c_str()) != 0) return false;
  ::unlink(part.c_str());
  return true;
}
