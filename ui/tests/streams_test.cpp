/*
 * Takes one short text through a memory stream, a file and a second memory stream, checking
 * positions, overwriting in place, appending, and the errors at the end of the data and for a
 * missing file.
 */
#include "ui/streams.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

TEST(Streams, MemoryAndFileStreamsReadWriteAndCopy) {
  testing_support::TempDir dir;
  ui::TMemoryStream m;
  m.WriteBuffer("hello world", 11);
  m.setPosition(6);
  char buf[16] = {};
  // Only five bytes follow position 6, so Read returns a short count, whereas ReadBuffer below
  // throws.
  EXPECT_EQ(m.Read(buf, 16), 5);
  EXPECT_STREQ(buf, "world");
  m.setPosition(0);
  m.WriteBuffer("J", 1);
  EXPECT_EQ(m.str(), "Jello world");

  std::string path = dir.file("data.bin");
  m.SaveToFile(path);
  {
    ui::TFileStream f(path, ui::fmOpenReadWrite);
    EXPECT_EQ(f.Size(), 11);
    f.setPosition(11);
    f.WriteBuffer("!", 1);
  }
  ui::TMemoryStream back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.str(), "Jello world!");
  back.setPosition(back.Size());
  EXPECT_THROW(back.ReadBuffer(buf, 1), ui::EStreamError) << "at the end";
  EXPECT_THROW(ui::TFileStream(dir.file("missing"), ui::fmOpenRead), ui::EStreamError);
}

}  // namespace
