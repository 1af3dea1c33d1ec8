/*
 * Exercises dbMappedFile on real files in a temporary directory: bytes are written through the
 * base pointer, then checked through stat or through a second mapping of the same path. Growing,
 * flushing and closing come in that order, so what the second object reads has come back from the
 * file.
 */
#include "engine/file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "testing/temp_dir.h"

namespace {

TEST(dbMappedFile, NewFileGrowsWithZeroTailAndSurvivesReopen) {
  testing_support::TempDir dir;
  std::string path = dir.file("shop.jov");
  dbMappedFile f;
  ASSERT_EQ(f.open(path.c_str(), "shop.1", false, 1048576), 0);
  EXPECT_EQ(f.size(), 1048576u);
  char* base = f.base();
  std::memcpy(base + 100, "header", 6);
  ASSERT_EQ(f.setSize(4 * 1048576, "shop.2"), 0);
  EXPECT_EQ(f.base(), base);
  EXPECT_EQ(f.mappingName(), "shop.2");
  // The step of 4093 is shorter than a 4 KiB page, so each page of the new 3 MiB is sampled, at
  // shifting offsets.
  for (std::size_t i = 1048576; i < 4 * 1048576; i += 4093) ASSERT_EQ(base[i], 0);
  std::memcpy(base + 4 * 1048576 - 4, "end!", 4);
  ASSERT_EQ(f.flush(), 0);
  ASSERT_EQ(f.close(), 0);

  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4 * 1048576);

  dbMappedFile g;
  ASSERT_EQ(g.open(path.c_str(), "shop.1", false, 1048576), 0);
  EXPECT_EQ(g.size(), 4u * 1048576) << "an existing file maps at its own length";
  EXPECT_EQ(std::memcmp(g.base() + 100, "header", 6), 0);
  EXPECT_EQ(std::memcmp(g.base() + 4 * 1048576 - 4, "end!", 4), 0);
}

TEST(dbMappedFile, PartialFlushAndTouch) {
  testing_support::TempDir dir;
  std::string path = dir.file("t.jov");
  dbMappedFile f;
  ASSERT_EQ(f.open(path.c_str(), "t", false, 65536), 0);
  std::memcpy(f.base() + 5000, "x", 1);
  EXPECT_EQ(f.flush(4096, 4096), 0);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // Sets both times back to second 1000, so a touch gives a clearly later time without a wait.
  struct timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  EXPECT_EQ(f.touch(), 0);
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_GT(after.st_mtim.tv_sec, 1000);
}

TEST(dbMappedFile, ReadOnlyOpenOfAnEmptyFileMapsNothing) {
  testing_support::TempDir dir;
  std::string path = dir.file("empty.jov");
  FILE* fp = std::fopen(path.c_str(), "w");
  std::fclose(fp);
  dbMappedFile f;
  ASSERT_EQ(f.open(path.c_str(), "e", true, 1048576), 0);
  EXPECT_EQ(f.size(), 0u);
}

}  // namespace
