// Videos under Qt (offscreen): a small uncompressed AVI written by the test
// is opened, measured and played to its end through TMediaPlayer; a file
// that is no video cannot be opened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <cstdint>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"
#include "ui/forms.h"
#include "ui/media.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/tests/qt_test_support.h"
#include "ui/stdctrls.h"

namespace {

void u32(std::string& s, std::uint32_t v) {
  // Lowest byte first, as RIFF files require: 0x10 is written as 10 00 00 00.
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
void u16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v);
  s += static_cast<char>(v >> 8);
}
std::string chunk(const char* id, const std::string& body) {
  std::string c(id, 4);
  u32(c, static_cast<std::uint32_t>(body.size()));
  c += body;
  // RIFF chunks start on even offsets, so an odd body gets a pad byte that the size field doesn't
  // count: 3 bytes of body make 12 in the file, with 3 as the size.
  if (body.size() % 2) c += '\0';
  return c;
}
// The four-letter type is part of the body and therefore counted in the list's size.
std::string list(const char* type, const std::string& body) { return chunk("LIST", std::string(type, 4) + body); }

// `frames` frames of w x h, 24-bit uncompressed, at `fps`.
std::string rawAvi(int w, int h, int frames, int fps) {
  // Rows are not padded, while uncompressed bitmap rows must fill a multiple of four bytes, so w *
  // 3 has to be one. A width of 32 gives 96 bytes a row and 2304 a frame at height 24.
  const std::uint32_t frameBytes = static_cast<std::uint32_t>(w * h * 3);
  std::string avih;
  for (std::uint32_t v : {1000000u / fps, frameBytes * fps, 0u, 0x10u, static_cast<std::uint32_t>(frames), 0u, 1u,
                          frameBytes, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 0u, 0u, 0u, 0u})
    u32(avih, v);
  std::string strh = "vidsDIB ";
  u32(strh, 0);
  u16(strh, 0);
  u16(strh, 0);
  // The rate is stored as the fraction fps / 1; with 10 frames at 10 per second that makes the one
  // second the test expects.
  for (std::uint32_t v : {0u, 1u, static_cast<std::uint32_t>(fps), 0u, static_cast<std::uint32_t>(frames), frameBytes,
                          0xFFFFFFFFu, 0u})
    u32(strh, v);
  u16(strh, 0), u16(strh, 0), u16(strh, static_cast<std::uint16_t>(w)), u16(strh, static_cast<std::uint16_t>(h));
  std::string strf;
  u32(strf, 40), u32(strf, static_cast<std::uint32_t>(w)), u32(strf, static_cast<std::uint32_t>(h));
  u16(strf, 1), u16(strf, 24);
  for (std::uint32_t v : {0u, frameBytes, 0u, 0u, 0u, 0u}) u32(strf, v);
  std::string movi, idx;
  // Index offsets count from the "movi" type word, so the first frame sits at 4 and the next at 4
  // + 8 + 2304 = 2316. The step leaves out pad bytes, so frameBytes must be even.
  std::uint32_t offset = 4;
  for (int f = 0; f < frames; ++f) {
    std::string pixels(frameBytes, static_cast<char>(f * 20));
    movi += chunk("00db", pixels);
    idx += "00db";
    u32(idx, 0x10), u32(idx, offset), u32(idx, frameBytes);
    offset += 8 + frameBytes;
  }
  std::string body = "AVI " + list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf))) +
                     list("movi", movi) + chunk("idx1", idx);
  return chunk("RIFF", body);
}

TEST(QtMedia, AVideoPlaysIntoItsControlToItsEnd) {
  qt_test::installQt();
  testing_support::TempDir dir;
  const std::string path = dir.file("video0.wmv");
  // The temporary stream is closed at the end of the statement, so the whole file is on disk
  // before the player opens it.
  std::ofstream(path, std::ios::binary) << rawAvi(32, 24, 10, 10);
  std::ofstream(dir.file("video1.wmv"), std::ios::binary) << "no video at all";

  ui::TForm form(nullptr);
  form.setClientSize(200, 120);
  ui::TPanel panel(&form, "photoPanel");
  panel.setBounds(0, 0, 120, 120);
  form.Show();
  // The panel needs its widget before Open, since widgetFor gives nullptr until then and the
  // engine would have nowhere to put the video.
  ui::qt::sync();
  ui::TMediaPlayer player(&form, "MediaPlayer1");
  player.Display = &panel;
  // The bad file goes first, so the same player must also recover from a failed open.
  player.FileName = dir.file("video1.wmv");
  EXPECT_FALSE(player.Open());
  player.FileName = path;
  ASSERT_TRUE(player.Open());
  EXPECT_NEAR(static_cast<double>(player.Length()), 1000.0, 150.0);
  EXPECT_EQ(player.DisplayWidth(), 32);
  player.Play();
  // Playback advances through Qt's events, so they are pumped here. The count stops a stalled
  // video after about five seconds of sleeping.
  for (int i = 0; i < 200 && player.Position() < player.Length(); ++i) {
    QApplication::processEvents();
    QThread::msleep(25);
  }
  // Exact equality holds because the engine reports the full duration once the media has ended,
  // not the last frame's position.
  EXPECT_EQ(player.Position(), player.Length());
  // Closed before the form because the video widget is a child of the panel's widget, which would
  // delete it along with itself.
  player.Close();
  form.Close();
}

}  // namespace
