#include <gtest/gtest.h>

#include <cstring>

#include "platform/mapped_file.h"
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

TEST(MappedFile, ReadOnlyOpenOfAMissingFileFails) {
  testing_support::TempDir dir;
  platform::MappedFile f;
  EXPECT_NE(f.open(dir.file("missing.jov"), true, 0), 0);
  EXPECT_FALSE(f.isOpen());
}

}  // namespace
