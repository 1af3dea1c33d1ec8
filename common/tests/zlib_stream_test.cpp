/*
 * These tests run TZlib over in-memory streams, packing generated bytes, checking the result with
 * zlib's own uncompress and then unpacking it again. The OnProgress and OnDone hooks feed an
 * Outcome, so the reported message, code and percentages can be compared with the return value.
 * Other cases stop a run from inside the progress hook, feed in broken data, or make the
 * destination refuse writes. Several reuse one TZlib after a failed run, so no error or abort may
 * carry over into the next call.
 */
#include "common/zlib_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Nothing rewinds the stream after this write, so compress and decompress must themselves start at
// its first byte.
ui::TMemoryStream streamOf(const std::string& bytes) {
  ui::TMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return s;
}

// The literal holds 11 characters, so the modulo never picks its terminating null; a fixed seed
// gives the same bytes on each run.
std::string someBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>("abcdefgh \x81\xA4"[rng() % 11]);
  return s;
}

struct Outcome {
  std::string message;
  int code = 1;
  std::vector<int> progress;
};

// The hooks keep a reference to o, so it must live through each later run of z.
void watch(TZlib& z, Outcome& o) {
  z.OnProgress = [&o](TZlib*, int p) { o.progress.push_back(p); };
  z.OnDone = [&o](TZlib*, const std::string& m, int c) {
    o.message = m;
    o.code = c;
  };
}

TEST(TZlib, CompressesToAStandardStreamAndBack) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{300000}}) {
    SCOPED_TRACE(size);
    std::string original = someBytes(size, 7);
    ui::TMemoryStream source = streamOf(original), packed, unpacked;
    TZlib z;
    Outcome o;
    watch(z, o);
    ASSERT_EQ(z.compress(source, packed, 6), 0);
    EXPECT_EQ(o.message, "Success");
    EXPECT_EQ(o.progress.back(), 100);
    EXPECT_EQ(packed.Position(), 0);

    // Any zlib reads it.
    std::vector<unsigned char> plain(size + 1);
    uLongf plainSize = static_cast<uLongf>(plain.size());
    ASSERT_EQ(uncompress(plain.data(), &plainSize, reinterpret_cast<const Bytef*>(packed.Memory()),
                         static_cast<uLong>(packed.Size())),
              Z_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.data()), plainSize), original);

    ASSERT_EQ(z.decompress(packed, unpacked), 0);
    EXPECT_EQ(unpacked.str(), original);
  }
}

TEST(TZlib, ProgressOfALargeSourceRunsToAHundredWithoutOverflow) {
  std::string big = someBytes(12000000, 3);
  ui::TMemoryStream source = streamOf(big), packed;
  TZlib z;
  Outcome o;
  watch(z, o);
  ASSERT_EQ(z.compress(source, packed, 1), 0);
  ASSERT_FALSE(o.progress.empty());
  for (std::size_t i = 1; i < o.progress.size(); ++i) ASSERT_LE(o.progress[i - 1], o.progress[i]);
  EXPECT_GE(o.progress.front(), 0);
  EXPECT_EQ(o.progress.back(), 100);
}

TEST(TZlib, AbortBetweenStepsAndDamagedDataAreReported) {
  std::string original = someBytes(200000, 5);
  ui::TMemoryStream source = streamOf(original), packed;
  TZlib z;
  Outcome o;
  watch(z, o);
  // This replaces the recording hook from watch, while its OnDone stays and still fills o.
  z.OnProgress = [&z](TZlib*, int p) {
    if (p > 10) z.setAbort(true);
  };
  EXPECT_EQ(z.compress(source, packed, 6), TZlib::kAborted);
  EXPECT_EQ(o.message, "User Abort");
  EXPECT_EQ(o.code, TZlib::kAborted);

  z.OnProgress = nullptr;
  ui::TMemoryStream garbage = streamOf("this is not zlib data at all"), out;
  int rc = z.decompress(garbage, out);
  EXPECT_LT(rc, 0);
  EXPECT_EQ(o.message, "Zlib Error");
  EXPECT_EQ(o.code, rc);

  // A stream cut short is an error too, not a silent success.
  ui::TMemoryStream whole = streamOf(original), packedWhole, cutOut;
  ASSERT_EQ(z.compress(whole, packedWhole, 6), 0);
  ui::TMemoryStream cut = streamOf(packedWhole.str().substr(0, packedWhole.Size() / 2));
  EXPECT_LT(z.decompress(cut, cutOut), 0);
}

// A destination that takes only so many bytes, then fails its writes.
class FullDisk : public ui::TMemoryStream {
 public:
  explicit FullDisk(std::int64_t room) : room_(room) {}
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    // A write that does not fit is refused whole: with room for 5000, 4096 bytes at position 4096
    // would end at 8192, so 0 is returned and nothing is stored.
    if (Position() + count > room_) return 0;
    return TMemoryStream::Write(buffer, count);
  }

 private:
  std::int64_t room_;
};

TEST(TZlib, AWriteErrorReachesTheCallerAndTheObjectWorksOn) {
  const std::string original = someBytes(300000, 9);
  ui::TMemoryStream source = streamOf(original), packed;
  TZlib z;
  ASSERT_EQ(z.compress(source, packed, 6), 0);
  // Both directions; zlib's state goes with the error (the leak check of
  // the test build sees to that).
  FullDisk small(5000);
  EXPECT_THROW(z.decompress(packed, small), ui::EStreamError);
  FullDisk smaller(100);
  EXPECT_THROW(z.compress(source, smaller, 6), ui::EStreamError);

  ui::TMemoryStream out;
  // The failed run left packed partly read, so this passes only if decompress goes back to its
  // start.
  ASSERT_EQ(z.decompress(packed, out), 0);
  EXPECT_EQ(out.str(), original);
}

}  // namespace
