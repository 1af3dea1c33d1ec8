/*
 * Offers the files built into the program as views and writes those a folder lacks. Each is
 * written in full under a temporary name and then linked to its real one, so a reader does not
 * meet a half-written file.
 */
#include "server/web/web_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace web_files_data {
struct Entry {
  const char* name;
  const unsigned char* bytes;
  std::size_t size;
};
extern const Entry entries[];
extern const std::size_t entryCount;
}  // namespace web_files_data

std::span<const WebFile> builtInWebFiles() {
  static const std::vector<WebFile> files = [] {
    std::vector<WebFile> out;
    for (std::size_t i = 0; i < web_files_data::entryCount; ++i) {
      const web_files_data::Entry& e = web_files_data::entries[i];
      // The view points at the built-in bytes without copying them.
      out.push_back(WebFile{e.name, std::string_view(reinterpret_cast<const char*>(e.bytes), e.size)});
    }
    return out;
  }();
  return files;
}

void installWebFiles(const std::string& folder) {
  for (const WebFile& f : builtInWebFiles()) {
    const std::string path = folder + "/" + std::string(f.name);
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as present and is kept.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
    const std::string temporary = path + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A short write counts as a failure, and the partial file is then not linked.
    bool ok = fd >= 0 && ::write(fd, f.bytes.data(), f.bytes.size()) == static_cast<ssize_t>(f.bytes.size());
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    // link() instead of rename(): a file that appeared meanwhile is kept.
    if (ok && ::link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    ::unlink(temporary.c_str());
    if (!ok) std::fprintf(stderr, "Cannot write %s\n", path.c_str());
  }
}
