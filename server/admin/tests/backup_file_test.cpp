// The archive read back byte by byte: blocks, volumes, restore modes, and
// archives made by hand with names and lengths that must never escape the
// target or allocate what a damaged length claims.
#include "server/admin/backup_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <random>

#include "server/admin/tests/admin_test_support.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using admin_test::readFile;
using admin_test::writeFile;
namespace fs = std::filesystem;

// A fixed seed gives the same bytes on every run. Random bytes don't shrink under zlib, so tests
// use them to get blocks stored raw, while a run of one letter gives compressed ones.
std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Writes the low byte first. The cast to unsigned keeps the two's complement bits of a negative
// length: le(-5) gives FB FF FF FF, and le(16385) gives 01 40 00 00.
std::string le(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
  return s;
}
// A string is stored as its length and then its bytes, with no terminator: text("t") is 01 00 00
// 00 74.
std::string text(const std::string& t) { return le(static_cast<std::int32_t>(t.size())) + t; }

// Reads an archive's pieces back as the format lays them out.
struct Reader {
  explicit Reader(std::string b) : bytes(std::move(b)) {}
  // Reading past the end records a test failure and returns 0, which also ends the loop in
  // blocks(). The position still moves on by four, so a later substr() from beyond the end throws
  // std::out_of_range. The memcpy takes the host's byte order, so it matches le() only on a
  // little-endian machine.
  std::int32_t i32() {
    std::int32_t v = 0;
    EXPECT_LE(pos + 4, bytes.size());
    if (pos + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + pos, 4);
    pos += 4;
    return v;
  }
  std::string str() {
    std::int32_t n = i32();
    std::string s = bytes.substr(pos, static_cast<std::size_t>(n));
    pos += static_cast<std::size_t>(n);
    return s;
  }
  // A block list: the tag, then the lengths of its blocks (data checked to
  // inflate to `data` when given).
  std::vector<std::int32_t> blocks(std::string* data = nullptr) {
    // The tag is four bytes including the trailing zero, so the explicit length is needed; built
    // from the bare literal, the string would stop after three.
    EXPECT_EQ(bytes.substr(pos, 4), std::string("EC2\0", 4));
    pos += 4;
    std::vector<std::int32_t> lengths;
    // The sign of a length tells how its block is stored: positive is the size of a zlib stream,
    // negative the count of raw bytes. A zero closes the list and is consumed here, leaving the
    // position on whatever follows the file's data.
    for (std::int32_t l = i32(); l != 0; l = i32()) {
      lengths.push_back(l);
      std::string raw = bytes.substr(pos, static_cast<std::size_t>(std::abs(l)));
      pos += static_cast<std::size_t>(std::abs(l));
      if (!data) continue;
      if (l < 0) {
        *data += raw;
      } else {
        // No block holds more than 16384 bytes of file data. One that inflated further would not
        // fit this buffer and uncompress would not return Z_OK. n goes in as the capacity and
        // comes out as the real length.
        std::string out(16384, '\0');
        uLongf n = out.size();
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size()), Z_OK);
        *data += out.substr(0, n);
      }
    }
    return lengths;
  }
  bool atEnd() const { return pos == bytes.size(); }
  std::string bytes;
  std::size_t pos = 0;
};

class BackupFileTest : public ui::testing::HeadlessTest {
 protected:
  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
  testing_support::TempDir dir;
  TBackupFile archive;
  std::vector<int> errors;
  void SetUp() override {
    HeadlessTest::SetUp();
    archive.BackupTitle = "Backup Ostix";
    // Codes are only collected here, so a test can compare exactly which ones a call reported.
    // Tests that call Restore several times clear the list between cases.
    archive.OnError = [this](TBackupFile*, int code, const std::string&) { errors.push_back(code); };
  }
};

// Sizes sit on the edges of the 16384-byte block: an empty file has no block at all, 16385 bytes
// split into 16384 + 1, and 65536 random bytes make four full raw blocks. Each archive is first
// parsed by Reader, independently of Restore, and then restored.
TEST_F(BackupFileTest, BlocksOfEachSize) {
  struct Case {
    std::size_t size;
    std::vector<bool> compressed;  // per block
  };
  const std::string ones(16385, 'a');
  for (const Case& c : {Case{0, {}}, Case{16384, {true}}, Case{16385, {true, true}}, Case{65536, {false, false, false, false}}}) {
    SCOPED_TRACE(c.size);
    const std::string data = c.size == 65536 ? randomBytes(c.size, 7) : ones.substr(0, c.size);
    writeFile(at("data.bin"), data);
    ASSERT_TRUE(archive.Backup({at("data.bin")}, at("a.jbf")));
    Reader r(readFile(at("a.jbf")));
    EXPECT_EQ(r.str(), "Backup Ostix");
    EXPECT_EQ(r.i32(), static_cast<std::int32_t>(c.size));  // total
    EXPECT_EQ(r.i32(), 1);                                   // files
    EXPECT_EQ(r.str(), at("data.bin"));
    r.i32();  // date
    std::string back;
    std::vector<std::int32_t> lengths = r.blocks(&back);
    ASSERT_EQ(lengths.size(), c.compressed.size());
    for (std::size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(lengths[i] > 0, c.compressed[i]) << i;
    if (c.size == 16385) {
      // Compressing a single byte makes it longer, because a zlib stream carries a header and a
      // checksum. The writer still keeps this block compressed, so the length is positive and
      // above 1.
      EXPECT_GT(lengths[1], 1) << "one byte, still a zlib stream";
    }
    if (c.size == 65536) {
      EXPECT_EQ(lengths[0], -16384);
    }
    EXPECT_EQ(back, data);
    // This zero stands where the next file's name length would be and ends the archive.
    EXPECT_EQ(r.i32(), 0);
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(fs::status(at("a.jbf")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // From the second case on the folder already exists; create_directory then just returns false,
    // and Restore has to replace the data.bin of the case before.
    fs::create_directory(at("out"));
    ASSERT_TRUE(archive.Restore(at("a.jbf"), at("out")));
    EXPECT_EQ(readFile(at("out/data.bin")), data);
  }
  EXPECT_TRUE(errors.empty());
}

// 100000 bytes make seven blocks: six of 16384 (98304) and one of 1696. Under 40000 a volume has
// room for two full raw blocks but not three (49152). A limit of 1000 is below the size of every
// block, so the limit gives way and each volume carries one block, seven in all.
TEST_F(BackupFileTest, VolumesUnderTheLimitRestoreWhole) {
  const std::string data = randomBytes(100000, 3);
  writeFile(at("big.bin"), data);
  for (std::int32_t limit : {40000, 1000}) {
    SCOPED_TRACE(limit);
    fs::remove_all(at("v"));
    fs::create_directory(at("v"));
    archive.MaxSize = limit;
    std::vector<int> asked;
    archive.OnNeedDisk = [&](TBackupFile*, std::uint16_t disk, bool& cont) {
      asked.push_back(disk);
      cont = true;
    };
    ASSERT_TRUE(archive.Backup({at("big.bin")}, at("v/big.jbf")));
    std::vector<std::string> volumes = {at("v/big.jbf")};
    // The archive itself counts as volume 1, so continuation names start at 2. The loop stops at
    // the first missing number, which is why the folder is emptied before each limit.
    for (int k = 2; fs::exists(TBackupFile::volumeName(at("v/big.jbf"), k)); ++k)
      volumes.push_back(TBackupFile::volumeName(at("v/big.jbf"), k));
    EXPECT_EQ(volumes.size(), asked.size() + 1);
    if (limit == 1000) {
      EXPECT_EQ(volumes.size(), 7u) << "one block to a volume";
    }
    EXPECT_EQ(TBackupFile::volumeName(at("v/big.jbf"), 2), at("v/big.002"));
    std::string joined;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
      Reader r(readFile(volumes[v]));
      if (limit == 40000) {
        EXPECT_LT(r.bytes.size(), 40000u);
      }
      // Only the first volume has the title, totals, file name and date. A continuation opens
      // directly with a block tag and carries on the same file, so appending to joined across
      // volumes rebuilds the data.
      if (v == 0) {
        r.str();
        r.i32();
        r.i32();
        EXPECT_EQ(r.str(), at("big.bin"));
        r.i32();
      }
      r.blocks(&joined);
      if (v + 1 < volumes.size()) {
        char next[32];
        std::snprintf(next, sizeof next, "NEXT:DISK%03d", static_cast<int>(v + 2));
        // The marker naming the next volume takes the place of a file name, with the number padded
        // to three digits: the first volume ends in NEXT:DISK002. The last volume has the closing
        // zero there instead.
        EXPECT_EQ(r.str(), next);
        EXPECT_EQ(asked[v], static_cast<int>(v + 2));
      } else {
        EXPECT_EQ(r.i32(), 0);
      }
      EXPECT_TRUE(r.atEnd());
    }
    EXPECT_EQ(joined, data);
    fs::create_directory(at("v/out"));
    ASSERT_TRUE(archive.Restore(at("v/big.jbf"), at("v/out")));
    EXPECT_EQ(readFile(at("v/out/big.bin")), data);
  }
}

TEST_F(BackupFileTest, RestoreModesAndTheArchiveLeavesItselfOut) {
  fs::create_directory(at("shop"));
  writeFile(at("shop/a.txt"), "first");
  writeFile(at("shop/b.txt"), "second");
  // The archive goes into the folder it backs up: it never takes itself in.
  writeFile(at("shop/all.jbf"), "an older archive");
  ASSERT_TRUE(archive.Backup({at("shop/*")}, at("shop/all.jbf")));
  // The pattern matches all.jbf too, and an older copy was there before the run, so its absence
  // shows that the target is left out of the collection.
  EXPECT_EQ(archive.CollectedFiles(), (std::vector<std::string>{at("shop/a.txt"), at("shop/b.txt")}));
  EXPECT_EQ(archive.FileCount(), 2);

  // rmNewer: a target of the same date stays as it is; an older one is replaced.
  fs::create_directory(at("out"));
  // The contents differ from the archived ones, so reading them back shows whether a file was
  // replaced. Dates must be set after these writes, since writing changes them.
  writeFile(at("out/a.txt"), "same date");
  writeFile(at("out/b.txt"), "older");
  fs::last_write_time(at("out/a.txt"), fs::last_write_time(at("shop/a.txt")));
  fs::last_write_time(at("out/b.txt"), fs::last_write_time(at("shop/b.txt")) - std::chrono::hours(1));
  archive.RestoreMode = TRestoreMode::rmNewer;
  ASSERT_TRUE(archive.Restore(at("shop/all.jbf"), at("out")));
  EXPECT_EQ(readFile(at("out/a.txt")), "same date");
  EXPECT_EQ(readFile(at("out/b.txt")), "second");
  // Only b.txt was written; the skipped a.txt isn't counted.
  EXPECT_EQ(archive.Count(), 1);
}

TEST_F(BackupFileTest, StoredNamesNeverLeaveTheTarget) {
  // One raw block of five bytes: the length is -5, so "hello" follows uncompressed, and the zero
  // closes the block list.
  const std::string block = std::string("EC2\0", 4) + le(-5) + "hello" + le(0);
  fs::create_directories(at("deep/target"));
  struct Case {
    std::string stored;
    std::string written;      // under the target; empty: refused
    std::string withFolders;  // the same with RestoreFullPath
  };
  // Both separators count, and a drive or leading slash is dropped. With folders kept, "/etc/x"
  // lands in etc/x below the target. ".." and a name ending in a separator leave no file part, so
  // both are refused.
  for (const Case& c : {Case{"..\\..\\x", "x", "x"}, Case{"/etc/x", "x", "etc/x"},
                        Case{"C:\\Kestrova\\Kestrova.jov", "Kestrova.jov", "Kestrova/Kestrova.jov"},
                        Case{"..", "", ""}, Case{"C:\\shop\\", "", ""}}) {
    SCOPED_TRACE(c.stored);
    fs::remove_all(at("deep/target"));
    fs::create_directories(at("deep/target"));
    errors.clear();
    writeFile(at("hand.jbf"), text("t") + le(5) + le(1) + text(c.stored) + le(0) + block + le(0));
    for (bool fullPath : {false, true}) {
      archive.RestoreFullPath = fullPath;
      bool ok = archive.Restore(at("hand.jbf"), at("deep/target"));
      EXPECT_EQ(ok, !c.written.empty());
      std::vector<std::string> found;
      // The search starts one level above the target, so a file that climbed out by one folder
      // would show up as well. The check for x after the loop covers two levels, where "..\..\x"
      // would lead.
      for (const auto& e : fs::recursive_directory_iterator(at("deep"))) found.push_back(e.path().string());
      if (c.written.empty()) {
        // Compares with a list of equal length filled with 1: whatever was reported must be code
        // 1, but the number of reports is left open.
        EXPECT_EQ(errors, std::vector<int>(errors.size(), 1));
        EXPECT_EQ(found, std::vector<std::string>{at("deep/target")});
      } else {
        // With the full path plain sub-folders stay; a ".." keeps only the
        // file part.
        std::string expected = fullPath ? c.withFolders : c.written;
        EXPECT_EQ(readFile(at("deep/target/" + expected)), "hello");
        fs::remove_all(at("deep/target"));
        fs::create_directories(at("deep/target"));
      }
    }
  }
  EXPECT_FALSE(fs::exists(at("x")));
}

TEST_F(BackupFileTest, DamagedLengthsAndBlocksAreRefused) {
  const std::string head = text("t") + le(5) + le(1);
  const std::string entry = text("x.bin") + le(0);
  std::string good;
  {
    std::string block(100, 'z');
    std::string out(200, '\0');
    uLongf n = out.size();
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(block.data()), block.size());
    good = out.substr(0, n);
  }
  struct Case {
    const char* what;
    std::string bytes;
    int error;  // 0: the read raises
  };
  const std::string tag("EC2\0", 4);
  for (const Case& c : {
           // Code 6 covers blocks whose length is out of range or whose data won't inflate.
           // INT32_MIN gets its own case because it has no positive counterpart in 32 bits. "cut
           // stream" has a length that agrees with the bytes present but lacks the stream's last
           // three; "cut short" promises more bytes than the file holds, so the read itself
           // raises.
           Case{"huge block", head + entry + tag + le(0x7FFFFFFF) + le(0) + le(0), 6},
           Case{"smallest block", head + entry + tag + le(INT32_MIN) + le(0) + le(0), 6},
           Case{"block past 16384", head + entry + tag + le(16385) + std::string(16385, 'q') + le(0) + le(0), 6},
           Case{"cut stream", head + entry + tag + le(static_cast<std::int32_t>(good.size() - 3)) + good.substr(0, good.size() - 3) + le(0) + le(0), 6},
           Case{"not zlib", head + entry + tag + le(8) + "garbage!" + le(0) + le(0), 6},
           Case{"huge name", head + le(0x7FFFFFFF) + "x", 0},
           Case{"negative name", head + le(INT32_MIN), 0},
           Case{"huge title", le(0x7FFFFFFF) + "t", 0},
           Case{"wrong tag", head + entry + "EC1" + std::string(1, '\0') + le(0) + le(0), 0},
           Case{"cut short", head + entry + tag + le(static_cast<std::int32_t>(good.size())) + good.substr(0, 4), 0},
       }) {
    SCOPED_TRACE(c.what);
    fs::remove_all(at("t"));
    fs::create_directory(at("t"));
    writeFile(at("t/x.bin"), "old contents");
    writeFile(at("bad.jbf"), c.bytes);
    errors.clear();
    if (c.error == 0) {
      EXPECT_THROW(archive.Restore(at("bad.jbf"), at("t")), ui::EStreamError);
    } else {
      EXPECT_FALSE(archive.Restore(at("bad.jbf"), at("t")));
      EXPECT_EQ(errors, std::vector<int>{c.error});
    }
    // Nothing half-written replaced the old file, and nothing was left beside it.
    EXPECT_EQ(readFile(at("t/x.bin")), "old contents");
    // One entry means x.bin alone: a temporary file left by the failed restore would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("t")), fs::directory_iterator()), 1);
  }
}

TEST_F(BackupFileTest, StreamsAndTheFileIdList) {
  writeFile(at("one.txt"), "1111");
  writeFile(at("two.txt"), "22");
  archive.SaveFileID = true;
  ui::TMemoryStream stream;
  ASSERT_TRUE(archive.BackupToStream({at("one.txt"), at("two.txt")}, &stream));
  std::vector<std::string> list{"left alone"};
  std::string title;
  // The title is read between writing and restoring on the same stream, and the test never
  // repositions it. Because the archive has a file-ID list, the caller's old entry is replaced
  // rather than added to.
  archive.GetArchiveTitleFromStream(&stream, &list, title);
  EXPECT_EQ(title, "Backup Ostix");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].substr(0, list[0].find('\t')), at("one.txt"));
  EXPECT_EQ(list[0].substr(list[0].find('=')), "=4");
  // The list counts towards the total: 4 + 2 bytes of file contents, plus both list lines with two
  // further bytes for each.
  EXPECT_EQ(archive.Total(), 6 + static_cast<std::int64_t>(list[0].size() + list[1].size() + 4));
  fs::create_directory(at("out"));
  ASSERT_TRUE(archive.RestoreFromStream(&stream, at("out")));
  EXPECT_EQ(readFile(at("out/one.txt")), "1111");
  EXPECT_EQ(readFile(at("out/two.txt")), "22");
  EXPECT_FALSE(fs::exists(at("out/FILE:LIST")));
  // Without a file-ID list the caller's list stays as it was.
  archive.SaveFileID = false;
  ASSERT_TRUE(archive.Backup({at("one.txt")}, at("plain.jbf")));
  list = {"left alone"};
  archive.GetArchiveTitle(at("plain.jbf"), &list, title);
  EXPECT_EQ(list, std::vector<std::string>{"left alone"});
  EXPECT_EQ(archive.FileCount(), 1);
}

}  // namespace
