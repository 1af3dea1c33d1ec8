// The customer-facing display, headless on the one clock: slides and
// videos of the program folder in turn, the two previews alternating, the
// timer's rules, and the completed-order list from a real ZorvantaServer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "client/dialogs/receipt_fr_form.h"
#include "client/dialogs/tests/program_folder_test.h"
#include "client/session/session.h"
#include "platform/clock.h"
#include "link/message/message.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/graphics.h"
#include "ui/headless.h"
#include "ui/media.h"
#include "ui/testing/ui_test.h"

namespace {

using ui::TTransitionKind;

// Puts numbered slides and videos where the form looks for them. The table of playable media is
// shared by the whole process, so it is emptied both before and after each test; otherwise a video
// registered by one test would still be playable in the next. Pictures and videos share one
// numbering: a number is a slide or a video depending on which file exists.
class DisplayTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ui::headlessMedia().clear();
  }
  void TearDown() override {
    ui::headlessMedia().clear();
    ProgramFolderTest::TearDown();
  }
  // A slide of that width (its colour tells it apart too).
  void picture(int n, int width) {
    ui::TBitmap bmp;
    bmp.setSize(width, 60);
    // Opaque pixels with n * 40 in the low byte: slide 0 is black, slide 2 holds 80. Numbers above
    // 6 would spill into the next colour byte.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < width; ++x) bmp.setPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(n * 40));
    std::ofstream(TReceiptFRForm::picturePath(n), std::ios::binary) << ui::encodeJpeg(bmp, 90);
  }
  // The file only has to exist; its length and width come from the entry registered under the same
  // path. A video without that entry cannot be played, which the damaged-media test relies on.
  void video(int n, std::int64_t lengthMs, int width) {
    std::ofstream(TReceiptFRForm::videoPath(n), std::ios::binary) << "not decoded headless";
    ui::headlessMedia()[TReceiptFRForm::videoPath(n)] = {lengthMs, width, 240};
  }
  // Runs the clock in the display's 3-second turns until `done` (bounded).
  template <class Done>
  bool turnsUntil(Done done) {
    // The condition is tested before the clock moves, so one that already holds costs no time. 100
    // turns are 300 s of clock time; the test after the loop lets the last turn still count.
    for (int i = 0; i < 100 && !done(); ++i) advanceClock(3000);
    return done();
  }
};

TEST_F(DisplayTest, PicturesThenTheVideoToItsEndThenTheFirstPictureAgain) {
  picture(0, 100);
  picture(1, 120);
  video(2, 20000, 320);
  TReceiptFRForm form(nullptr);
  form.setTemplate("monitor1.fr3");
  form.Show();
  // Row 0 holds the titles, so a single row means no records.
  form.grid.setRowCount(1);
  form.startDisplayTimer(0);
  ASSERT_EQ(form.TransitionEffect1.Executions(), 1);
  EXPECT_EQ(form.TransitionEffect1.Bitmap.Width(), 100);
  EXPECT_EQ(form.photoPanel.Width, 100);
  EXPECT_TRUE(form.photoPanel.Visible);
  EXPECT_TRUE(form.photoShown);
  // Which transition gets picked is left open; only its range is checked.
  EXPECT_LT(static_cast<int>(form.TransitionEffect1.Kind), 17);
  EXPECT_TRUE(form.Timer1.Enabled());
  EXPECT_EQ(form.Timer1.Interval(), 3000u);
  // This clock counts seconds. The turns come every 3 s, so the first one that satisfies the 8 s
  // checked below is the third, at 9 s.
  const std::int64_t first = platform::clock::now();

  ASSERT_TRUE(turnsUntil([&] { return form.TransitionEffect1.Executions() == 2; }));
  EXPECT_GE(platform::clock::now() - first, 8);
  EXPECT_EQ(form.TransitionEffect1.Bitmap.Width(), 120);

  // Number 2 has no picture file, so its video is played. The panel takes the video's width, and
  // the transition is hidden while it plays.
  ASSERT_TRUE(turnsUntil([&] { return form.videoPlaying; }));
  const std::int64_t started = platform::clock::now();
  EXPECT_EQ(form.MediaPlayer1.FileName, TReceiptFRForm::videoPath(2));
  EXPECT_EQ(form.photoPanel.Width, 320);
  EXPECT_FALSE(form.TransitionEffect1.Visible);
  EXPECT_FALSE(form.photoShown);

  // Nothing exists under number 3, so the row starts over at picture 0, recognised by its width of
  // 100. The 20 s video must have run to its end first: with 3 s turns that is noticed at 21 s at
  // the earliest.
  ASSERT_TRUE(turnsUntil([&] { return form.TransitionEffect1.Executions() == 3; }));
  EXPECT_GE(platform::clock::now() - started, 20);
  EXPECT_EQ(form.TransitionEffect1.Bitmap.Width(), 100);
  EXPECT_FALSE(form.videoPlaying);
  EXPECT_TRUE(form.TransitionEffect1.Visible);
  form.Close();
}

TEST_F(DisplayTest, ALoneVideoPlaysAgainWhenItEnds) {
  video(0, 7000, 400);
  TReceiptFRForm form(nullptr);
  form.Show();
  form.startDisplayTimer(0);
  ASSERT_TRUE(form.videoPlaying);
  EXPECT_EQ(form.mediaNumber, 0);
  // 6 s into a video of 7 s it must still be running. A position below 3000 ms later on is the
  // sign that it has started over, and the unchanged file name and zero executions show that
  // nothing else came between.
  advanceClock(6000);
  EXPECT_GT(form.MediaPlayer1.Position(), 0);
  ASSERT_TRUE(turnsUntil([&] { return form.MediaPlayer1.Position() < 3000; }));
  EXPECT_TRUE(form.videoPlaying);
  EXPECT_EQ(form.MediaPlayer1.FileName, TReceiptFRForm::videoPath(0));
  EXPECT_EQ(form.TransitionEffect1.Executions(), 0);
  form.Close();
}

TEST_F(DisplayTest, WithoutMediaOrLinkOneTurnRunsAndThePreviewsAlternate) {
  TReceiptFRForm form(nullptr);
  form.Show();
  // With 1 the first turn waits for the clock; with 0, as further down, the turn runs inside the
  // call itself.
  form.startDisplayTimer(1);
  EXPECT_TRUE(form.Timer1.Enabled());
  advanceClock(1000);
  EXPECT_EQ(form.tickCount, 1);
  EXPECT_FALSE(form.Timer1.Enabled());
  EXPECT_TRUE(form.frxPreview2.Visible);
  EXPECT_FALSE(form.frxPreview1.Visible);
  EXPECT_EQ(form.frxPreview2.Document.PageCount(), 1);
  // Ten more seconds without another turn show that the timer really stopped, having neither media
  // nor a link to serve.
  advanceClock(10000);
  EXPECT_EQ(form.tickCount, 1);
  // The count goes from 1 to 2 with no clock movement. The first turn showed frxPreview2 and this
  // one shows frxPreview1, so each page is built in the preview that was hidden.
  form.startDisplayTimer(0);
  EXPECT_EQ(form.tickCount, 2);
  EXPECT_TRUE(form.frxPreview1.Visible);
  EXPECT_FALSE(form.frxPreview2.Visible);
  EXPECT_FALSE(form.photoPanel.Visible);
  form.Close();
}

TEST_F(DisplayTest, ADamagedPictureIsPassedOver) {
  picture(0, 100);
  // The bytes start like a JPEG, so the file is found and opened, and only decoding it fails.
  std::ofstream(TReceiptFRForm::picturePath(1), std::ios::binary) << "\xff\xd8 not a whole picture";
  picture(2, 140);
  video(3, 1000, 200);
  std::ofstream(TReceiptFRForm::videoPath(3), std::ios::binary | std::ios::trunc) << "x";
  ui::headlessMedia().erase(TReceiptFRForm::videoPath(3));  // cannot be played either
  TReceiptFRForm form(nullptr);
  form.Show();
  form.startDisplayTimer(0);
  ASSERT_EQ(form.TransitionEffect1.Bitmap.Width(), 100);
  // The second execution already shows picture 2, so the damaged picture 1 was skipped without
  // starting a transition.
  ASSERT_TRUE(turnsUntil([&] { return form.TransitionEffect1.Executions() == 2; }));
  EXPECT_EQ(form.TransitionEffect1.Bitmap.Width(), 140);
  // The broken video is passed over the same way: picture 0 comes next.
  ASSERT_TRUE(turnsUntil([&] { return form.TransitionEffect1.Executions() == 3; }));
  EXPECT_EQ(form.TransitionEffect1.Bitmap.Width(), 100);
  // An empty transcript means that no message box came up in front of the customer.
  EXPECT_TRUE(responder().transcript().empty());
  form.Close();
}

TEST_F(DisplayTest, TheTransitionRunsItsStepsOnTheClock) {
  TReceiptFRForm form(nullptr);
  ui::TTransitionEffect& t = form.TransitionEffect1;
  t.Bitmap.setSize(200, 100);
  t.setBounds(0, 0, 200, 100);
  t.Kind = TTransitionKind::StretchFromLeft;
  t.Execute();
  EXPECT_EQ(t.Step(), 0);
  // Half of the ten steps gives half of the 200 pixel width.
  EXPECT_EQ(t.pictureRectAt(5).Width(), 100);
  // Ten steps of 100 ms: the whole effect lasts one second.
  for (int i = 0; i < 10; ++i) advanceClock(100);
  EXPECT_EQ(t.Step(), 10);
  EXPECT_FALSE(t.Running());
  // Every kind ends with the whole picture; half way each differs from it.
  for (int k = 0; k < ui::kTransitionKinds; ++k) {
    // The rectangle follows from the kind, the step and the bounds alone, so no kind has to be
    // executed here.
    t.Kind = static_cast<TTransitionKind>(k);
    SCOPED_TRACE(ui::transitionKindName(t.Kind));
    EXPECT_EQ(t.pictureRectAt(10), (ui::TRect{0, 0, 200, 100}));
    EXPECT_NE(t.pictureRectAt(5), (ui::TRect{0, 0, 200, 100}));
  }
}

TEST_F(DisplayTest, ACompletedOrderAppearsInTheNextTurnsPage) {
  testing_support::ShopServer server(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server.ready()) << server.output();
  // Two sessions on one server: the kitchen reports an order as complete, and the display must
  // learn of it through its own link.
  testing_support::ShopTill display(server.port(), "ADMIN", "OPEN");
  testing_support::ShopTill kitchen(server.port(), "ADMIN", "OPEN");
  ASSERT_GT(display.employee(), 0);
  {
    // The idle page shows the call numbers.
    ui::TReport page(nullptr, "page");
    // The template is changed and saved before the form asks for it, because a missing file would
    // be filled from the built-in template, which lacks this text.
    buildReceiptTemplate(page);
    page.findView("Memo1")->Text = "Ready: [completeOrder]";
    ASSERT_TRUE(page.save(dir.file("monitor1.fr3")));
  }
  TReceiptFRForm form(nullptr);
  form.setTemplate("monitor1.fr3");
  form.Show();
  form.grid.setRowCount(1);
  // Having a link keeps the timer running even without any media, unlike the test without both.
  form.connection = &display.connection();
  form.startDisplayTimer(0);
  EXPECT_EQ(form.completeOrder, "");
  EXPECT_TRUE(form.Timer1.Enabled());

  WWWconnection& k = kitchen.connection();
  // The text fields go in the order name, then call number, before the command is sent. The server
  // answers this insert with -1.
  putString(k, "CompleteOrder");
  putString(k, "A12");
  ASSERT_TRUE(sendCommand(k, INSERT));
  ASSERT_TRUE(receiveMessage(k));
  ASSERT_EQ(getValue<std::int32_t>(k), -1);

  // Starting with 0 runs the next turn at once: it fetches the call number and builds the page
  // with it. Being the second turn, it shows frxPreview1.
  form.startDisplayTimer(0);
  EXPECT_EQ(form.completeOrder, "A12");
  ASSERT_TRUE(form.frxPreview1.Visible);
  EXPECT_EQ(form.frxPreview1.Document.Page(1).lines().at(0), "Ready: A12");
  form.Close();
}

}  // namespace
