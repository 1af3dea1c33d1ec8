/*
 * Turns a password into hex text that can be stored, and turns that text back into the password.
 * Sealing and opening both get their key from one helper, which reads the key file; only sealing
 * may create that file. The sealed bytes are the nonce followed by the authenticated ciphertext,
 * so the text carries all that opening needs besides the key. Failures come back as an empty
 * string or nullopt, not as exceptions, so callers must check the result.
 */
#include "client/shell/saved_password.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using Key = std::vector<unsigned char>;

// A read may return fewer bytes than asked, so this loops until n have arrived; an early end of
// file counts as failure.
bool readAll(int fd, unsigned char* data, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd, data, n);
    if (got <= 0) return false;
    data += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// The user's key, made on first use (0600, written whole before it is
// renamed into place, so a half-written key never seals anything).
std::optional<Key> loginKey(bool create) {
  if (sodium_init() < 0) return std::nullopt;
  const std::string path = savedPasswordKeyFile();
  Key key(crypto_secretbox_KEYBYTES);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    struct stat st {};
    // Any group or other permission bit disqualifies the file: 0600 & 077 is 0, but 0640 & 077 is
    // 040.
    bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
              st.st_size == static_cast<off_t>(key.size()) && readAll(fd, key.data(), key.size());
    ::close(fd);
    if (ok) return key;
    return std::nullopt;  // someone else's, readable by others, or damaged: not used
  }
  // Opening stops here, since a fresh key could not open text sealed earlier.
  if (!create) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  randombytes_buf(key.data(), key.size());
  const std::string temp = path + ".new";
  fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  // close comes first in the expression so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  return key;
}

}  // namespace

std::string savedPasswordKeyFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative or unset value falls back to HOME.
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.config";
  }
  return base + "/zorvanta/login.key";
}

std::string sealSavedPassword(const std::string& password) {
  auto key = loginKey(true);
  if (!key) return {};
  // An 8-byte password gives 24 + 16 + 8 = 48 bytes, hence 96 hex digits.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
  randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(password.data()), password.size(), box.data(),
                        key->data());
  sodium_memzero(key->data(), key->size());
  // The extra character holds the terminating zero that sodium_bin2hex writes; pop_back then drops
  // it.
  std::string text(box.size() * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), box.data(), box.size());
  text.pop_back();
  return text;
}

std::optional<std::string> openSavedPassword(const std::string& sealed) {
  if (sealed.empty()) return std::nullopt;
  auto key = loginKey(false);
  if (!key) return std::nullopt;
  std::vector<unsigned char> box(sealed.size() / 2 + 1);
  std::size_t length = 0;
  // The minimum length also keeps the unsigned subtractions below from wrapping.
  if (sodium_hex2bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &length, nullptr) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  std::string clear(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const bool ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                             box.data() + crypto_secretbox_NONCEBYTES,
                                             length - crypto_secretbox_NONCEBYTES, box.data(), key->data()) == 0;
  sodium_memzero(key->data(), key->size());
  if (!ok) return std::nullopt;
  return clear;
}
