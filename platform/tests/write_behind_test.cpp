// A file written front to back through WriteBehind: what arrives, and what
// of it stays in the cache.
#include "platform/write_behind.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "testing/temp_dir.h"

namespace {

std::uint8_t byteAt(std::int64_t at) { return static_cast<std::uint8_t>((at * 7 + at / 4096) & 0xFF); }

// Pages of [from, to) of the file that are in the cache.
std::size_t cachedPages(int fd, std::int64_t from, std::int64_t to) {
  void* map = mmap(nullptr, static_cast<std::size_t>(to), PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return SIZE_MAX;
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> in(static_cast<std::size_t>((to + page - 1) / page));
  std::size_t cached = SIZE_MAX;
  if (mincore(map, static_cast<std::size_t>(to), in.data()) == 0) {
    cached = 0;
    for (std::int64_t p = from / page; p < (to + page - 1) / page; p++) cached += in[static_cast<std::size_t>(p)] & 1;
  }
  munmap(map, static_cast<std::size_t>(to));
  return cached;
}

// Written in pieces of several sizes (one across each window's end), the
// file reads back byte for byte; everything two windows or more behind the
// end has been written out and dropped from the cache, and nothing was
// waited for or dropped that was written after it.
TEST(WriteBehind, AFileWrittenFrontToBackArrivesWholeAndLeavesTheCacheBehindIt) {
  testing_support::TempDir dir;
  const std::string path = dir.file("archive");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  constexpr std::int64_t window = platform::WriteBehind::kWindow;
  const std::int64_t total = 6 * window + 12345;
  platform::WriteBehind behind(fd);
  const std::int64_t pieces[] = {1, 4095, 65536, 100000, 333333, window - 7};
  std::vector<std::uint8_t> piece;
  std::int64_t at = 0;
  for (std::size_t k = 0; at < total; k++) {
    const std::int64_t n = std::min(pieces[k % std::size(pieces)], total - at);
    piece.resize(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; i++) piece[static_cast<std::size_t>(i)] = byteAt(at + i);
    ASSERT_EQ(::pwrite(fd, piece.data(), piece.size(), at), n);
    behind.wrote(at, n);
    at += n;
  }

  struct statfs fs {};
  ASSERT_EQ(fstatfs(fd, &fs), 0);
  // (A file in memory has no disk to leave the cache for.)
  if (fs.f_type != TMPFS_MAGIC) {
    const std::int64_t behindEnd = (total / window - 1) * window;
    EXPECT_EQ(cachedPages(fd, 0, behindEnd), 0u) << "pages two windows behind the end are still cached";
    EXPECT_GT(cachedPages(fd, behindEnd + window, total), 0u) << "the last window was dropped before it was written";
  }

  std::vector<std::uint8_t> back(static_cast<std::size_t>(total));
  ASSERT_EQ(::pread(fd, back.data(), back.size(), 0), total);
  std::int64_t wrong = -1;
  for (std::int64_t i = 0; i < total && wrong < 0; i++) {
    if (back[static_cast<std::size_t>(i)] != byteAt(i)) wrong = i;
  }
  EXPECT_EQ(wrong, -1) << "the file differs from what was written";
  ::close(fd);
}

}  // namespace
