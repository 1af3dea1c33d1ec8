#include "server/admin/server_heaps.h"

#include <malloc.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

namespace {

constexpr const char* tunablesVariable = "GLIBC_TUNABLES";
constexpr int serverHeapCount = 8;
constexpr int serverLargeBlockBytes = 64 * 1024;
constexpr int heapTopKeptBytes = 64 * 1024;
constexpr int heapTopPadBytes = 16 * 1024;

// Whether `found` holds for one of the colon-separated items of `list` (a
// PATH, a GLIBC_TUNABLES value), tried in order; empty items included.
template <class Found>
bool firstColonItem(std::string_view list, Found&& found) {
  while (true) {
    const std::size_t end = list.find(':');
    if (found(list.substr(0, end))) return true;
    if (end == std::string_view::npos) return false;
    list.remove_prefix(end + 1);
  }
}

bool sameFile(const std::string& path, const struct stat& self) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == self.st_dev && st.st_ino == self.st_ino;
}

// The program file this code runs from: the file mapped at this function's
// address. Not "/proc/self/exe", which names the dynamic loader when the
// loader was started with the program as its argument.
std::string programFile() {
  std::ifstream maps("/proc/self/maps");
  const auto here = reinterpret_cast<std::uintptr_t>(&programFile);
  for (std::string line; std::getline(maps, line);) {
    unsigned long from = 0, to = 0;
    int fieldsEnd = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %n", &from, &to, &fieldsEnd) < 2 || fieldsEnd == 0)
      continue;
    if (here < from || here >= to) continue;
    std::string path = line.substr(static_cast<std::size_t>(fieldsEnd));
    return path.empty() || path.front() != '/' ? std::string() : path;
  }
  return std::string();
}

// The path the program was started by, the way its starter found it: the
// first argument when it holds a '/', otherwise the first folder of PATH that
// has it, as the shell looked. The kernel names the process after the last
// part of the path it was started by, so starting again by "/proc/self/exe"
// would show it as "exe". Only a path to this very program file is taken
// (the first argument is whatever the starter chose); otherwise the file's
// own path. Empty when the program file is not known.
std::string programPath(const char* argv0) {
  const std::string file = programFile();
  struct stat self {};
  if (file.empty() || ::stat(file.c_str(), &self) != 0) return std::string();
  if (argv0 != nullptr && *argv0 != '\0') {
    std::string name = argv0;
    if (name.find('/') != std::string::npos) {
      if (sameFile(name, self)) return name;
    } else if (const char* path = std::getenv("PATH")) {
      std::string found;
      firstColonItem(path, [&](std::string_view folder) {
        std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
        if (!sameFile(candidate, self)) return false;
        found = std::move(candidate);
        return true;
      });
      if (!found.empty()) return found;
    }
  }
  return file;
}

}  // namespace

std::optional<std::string> tunablesWithoutThreadCaches(std::optional<std::string_view> current) {
  const std::string added = std::string(threadCacheTunable) + "=0";
  if (!current || current->empty()) return added;
  // Items are "name=value" between colons; one without '=' sets nothing, as
  // the C library reads them.
  const bool given = firstColonItem(*current, [](std::string_view item) {
    const std::size_t equals = item.find('=');
    return equals != std::string_view::npos && item.substr(0, equals) == threadCacheTunable;
  });
  if (given) return std::nullopt;
  std::string value(*current);
  if (value.back() != ':') value += ':';
  return value + added;
}

void startWithoutThreadCaches(char** argv) {
  // With raised rights the C library drops such settings itself.
  if (::getauxval(AT_SECURE) != 0) return;
  const char* before = std::getenv(tunablesVariable);
  std::optional<std::string> previous;
  if (before != nullptr) previous = before;
  std::optional<std::string> wanted = tunablesWithoutThreadCaches(previous);
  if (!wanted) return;
  const std::string path = programPath(argv[0]);
  if (path.empty()) {
    std::fprintf(stderr, "the server runs with the allocator's thread caches: its program file is not known\n");
    return;
  }
  if (::setenv(tunablesVariable, wanted->c_str(), 1) == 0) {
    ::execv(path.c_str(), argv);
    const int error = errno;
    std::fprintf(stderr, "the server runs with the allocator's thread caches: starting %s again failed: %s\n",
                 path.c_str(), std::strerror(error));
  }
  // What the server starts in turn gets the environment it was given.
  if (previous)
    ::setenv(tunablesVariable, previous->c_str(), 1);
  else
    ::unsetenv(tunablesVariable);
}

void tuneServerHeaps() {
  // Left to itself the allocator gives the threads a heap each (up to eight
  // per core) and keeps in every one of them the room its largest requests
  // once took, so the memory of a server that runs for months creeps up as
  // the workers take turns. A few heaps, and large blocks given back when
  // freed, keep it where its work puts it.
  mallopt(M_ARENA_MAX, serverHeapCount);
  mallopt(M_MMAP_THRESHOLD, serverLargeBlockBytes);
  mallopt(M_TRIM_THRESHOLD, heapTopKeptBytes);
  mallopt(M_TOP_PAD, heapTopPadBytes);
}
