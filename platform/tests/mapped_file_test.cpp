#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/mapped_file.h"
#include "testing/disk_limits.h"
#include "testing/temp_dir.h"

namespace {

TEST(MappedFile, GrowsInPlaceWithZeroTailAndKeepsFlushedData) {
  testing_support::TempDir dir;
  std::string path = dir.file("db.jov");
  platform::MappedFile f;
  ASSERT_EQ(f.open(path, false, 8192), 0);
  EXPECT_EQ(f.fileLength(), 8192u);
  char* base = f.base();
  std::memset(base, 0x5A, 8192);
  ASSERT_EQ(f.resize(3 * 65536 + 100), 0);
  EXPECT_EQ(f.base(), base) << "the mapping must not move when it grows";
  for (std::size_t i = 8192; i < 3 * 65536 + 100; ++i) ASSERT_EQ(f.base()[i], 0) << i;
  std::memcpy(f.base() + 3 * 65536 + 90, "tail", 4);
  ASSERT_EQ(f.flush(), 0);
  ASSERT_EQ(f.close(), 0);

  platform::MappedFile g;
  ASSERT_EQ(g.open(path, true, 0), 0);
  EXPECT_EQ(g.size(), 3u * 65536 + 100);
  EXPECT_EQ(g.base()[100], 0x5A);
  EXPECT_EQ(std::memcmp(g.base() + 3 * 65536 + 90, "tail", 4), 0);
}

// A write-back asks its pace after every slice and ends where it is told
// to; the flush after it writes the rest.
TEST(MappedFile, AWriteBackEndsWhereItsPaceSaysAndTheFlushWritesTheRest) {
  testing_support::TempDir dir;
  const std::string path = dir.file("db.jov");
  constexpr std::uint64_t slice = 65536;
  platform::MappedFile f;
  ASSERT_EQ(f.open(path, false, 4 * slice), 0);
  using Pace = platform::MappedFile::WriteBackPace;
  for (const Pace last : {Pace::steady, Pace::stop}) {
    for (std::uint64_t at = 0; at < 4 * slice; at++) f.base()[at] = static_cast<char>('a' + at % 23 + (last == Pace::stop));
    int asked = 0;
    f.writeBack(slice, std::chrono::milliseconds(0), [&] { return ++asked == 2 ? last : Pace::pause; });
    EXPECT_EQ(asked, last == Pace::stop ? 2 : 4);
    ASSERT_EQ(f.flush(), 0);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 4 * slice);
    EXPECT_EQ(std::memcmp(bytes.data(), f.base(), bytes.size()), 0);
  }
}

TEST(MappedFile, ReadOnlyOpenOfAMissingFileFails) {
  testing_support::TempDir dir;
  platform::MappedFile f;
  EXPECT_NE(f.open(dir.file("missing.jov"), true, 0), 0);
  EXPECT_FALSE(f.isOpen());
}

// The kernel's flags of the mapping that holds addr ("" when none does).
std::string vmFlagsAt(const void* addr) {
  const auto at = reinterpret_cast<std::uintptr_t>(addr);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line + " ";
    }
  }
  return "";
}

// A store marks the whole cached block of the file it falls in as changed:
// a writable mapping must fault single pages in (no read-ahead), new, grown
// or opened again, or one changed record makes a flush write megabytes.
TEST(MappedFile, AWritableMappingFaultsInSinglePages) {
  testing_support::TempDir dir;
  std::string path = dir.file("db.jov");
  {
    platform::MappedFile f;
    ASSERT_EQ(f.open(path, false, 65536), 0);
    EXPECT_NE(vmFlagsAt(f.base()).find(" rr "), std::string::npos) << vmFlagsAt(f.base());
    ASSERT_EQ(f.resize(4 << 20), 0);
    EXPECT_NE(vmFlagsAt(f.base() + (3 << 20)).find(" rr "), std::string::npos) << vmFlagsAt(f.base() + (3 << 20));
    std::memcpy(f.base() + (3 << 20), "kept", 4);
    ASSERT_EQ(f.flush(), 0);
  }
  platform::MappedFile again;
  ASSERT_EQ(again.open(path, false, 0), 0);
  EXPECT_NE(vmFlagsAt(again.base()).find(" rr "), std::string::npos) << vmFlagsAt(again.base());
  EXPECT_EQ(std::memcmp(again.base() + (3 << 20), "kept", 4), 0);
  ASSERT_EQ(again.close(), 0);

  platform::MappedFile reader;
  ASSERT_EQ(reader.open(path, true, 0), 0);
  EXPECT_EQ(vmFlagsAt(reader.base()).find(" rr "), std::string::npos) << "a reader keeps its read-ahead";
}

// Bytes of the mapping that holds addr that are in this process's page
// tables (its "Rss"), 0 when none holds it.
std::uint64_t residentAt(const void* addr) {
  const auto at = reinterpret_cast<std::uintptr_t>(addr);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("Rss:", 0) == 0) {
      return std::stoull(line.substr(4)) * 1024;
    }
  }
  return 0;
}

// A growth maps only what it adds: the pages already in use stay mapped.
// Mapping the whole file again dropped all of them, inside the writer's
// lock (55 ms for 1 GB), and every thread faulted its pages in again.
TEST(MappedFile, AGrowthKeepsThePagesInUseMapped) {
  testing_support::TempDir dir;
  platform::MappedFile f;
  ASSERT_EQ(f.open(dir.file("db.jov"), false, 8 << 20), 0);
  for (std::size_t at = 0; at < (8u << 20); at += 4096) f.base()[at] = 1;
  ASSERT_GE(residentAt(f.base()), 8u << 20);
  ASSERT_EQ(f.resize(12 << 20), 0);
  EXPECT_GE(residentAt(f.base()), 8u << 20) << "the pages in use were unmapped by the growth";
  EXPECT_EQ(f.base()[4096], 1);
  f.base()[(12 << 20) - 1] = 2;
  ASSERT_EQ(f.flush(), 0);
  EXPECT_EQ(f.base()[(12 << 20) - 1], 2);
}

std::uint64_t blocksOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

// A growth the disk cannot hold is an error code while nothing is mapped
// there yet; the file keeps its length and its mapping. What it grows by has
// its disk blocks (no sparse tail that a store could find missing).
TEST(MappedFile, GrowthTakesItsDiskSpaceFirstAndARefusalChangesNothing) {
  struct LiftLimit {
    ~LiftLimit() { testing_support::setFileSizeLimit(0, testing_support::noFileSizeLimit); }
  } lift;
  testing_support::TempDir dir;
  std::string path = dir.file("db.jov");
  platform::MappedFile f;
  ASSERT_EQ(f.open(path, false, 65536), 0);
  std::memset(f.base(), 0x5A, 65536);
  ASSERT_TRUE(testing_support::setFileSizeLimit(0, 200000));
  struct Case {
    int (platform::MappedFile::*grow)(std::uint64_t);
    const char* what;
  };
  for (Case c : {Case{&platform::MappedFile::reserve, "reserve"}, Case{&platform::MappedFile::resize, "resize"}}) {
    EXPECT_EQ((f.*c.grow)(300000), EFBIG) << c.what;
    EXPECT_EQ(f.fileLength(), 65536u) << c.what;
    EXPECT_EQ(f.size(), 65536u) << c.what;
  }
  ASSERT_EQ(f.resize(196608), 0);
  EXPECT_GE(blocksOf(path), 196608u) << "the new tail has its blocks";
  EXPECT_EQ(f.base()[65535], 0x5A);
  f.base()[196607] = 1;

  ASSERT_TRUE(testing_support::setFileSizeLimit(0, testing_support::noFileSizeLimit));
  ASSERT_EQ(f.resize(1048576), 0);
  EXPECT_EQ(f.fileLength(), 1048576u);
  EXPECT_GE(blocksOf(path), 1048576u);
  EXPECT_EQ(f.base()[196607], 1);
}

// A file cut short under its mapping: the access that finds no page ends
// the process by the signal, after a line that names the file and offset.
TEST(MappedFileDeathTest, ABusErrorNamesTheFileBeforeTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing_support::TempDir dir;
  std::string path = dir.file("cut.jov");
  EXPECT_EXIT(
      {
        platform::reportMappedFileFaults();
        platform::MappedFile f;
        if (f.open(path, false, 3 * 4096) != 0) std::_Exit(2);
        if (::truncate(path.c_str(), 4096) != 0) std::_Exit(3);
        volatile char* p = f.base();
        p[2 * 4096 + 10] = 1;
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGBUS), "bus error: the mapped file .*cut.jov has no storage at offset 8202");
}

}  // namespace
