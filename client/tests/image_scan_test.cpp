// The picture dialog, headless on a local database of its own, scanning
// from the scanner library's "test" device (the library's configuration
// folder points at a temp folder whose dll.conf names only that backend),
// opening and saving real files, answering its questions through the
// responder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/catalogue/image_scan_form.h"
#include "client/catalogue/image_scanner.h"
#include "client/session/session.h"
#include "common/exception_list.h"
#include "common/lang_form.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "testing/temp_dir.h"
#include "ui/graphics.h"
#include "ui/headless.h"
#include "ui/testing/ui_test.h"

// The library's test device now and then keeps one buffer of a scan to the
// end of the process (only under load; a leak of the device module, not of
// ours): the leak checker is told so for this program alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }

namespace {

testing_support::TempDir& saneFolder() {
  static testing_support::TempDir folder;
  return folder;
}

// The library unloads its device modules at exit; what the test device
// keeps in its own globals would then look lost to the leak checker. The
// module stays loaded for the test program's life.
void keepTestDeviceLoaded() {
  static void* module = dlopen(SANE_TEST_BACKEND, RTLD_NOW | RTLD_NODELETE);
  (void)module;
}

class PictureDialog : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    keepTestDeviceLoaded();
    TLForm::setWorkingFolder(dir.path());
    // The library reads where its configuration is once per process.
    const std::string config = saneFolder().path();
    std::ofstream(config + "/dll.conf") << "test\n";
    writeDeviceSettings("Color", 8, false);
    setenv("SANE_CONFIG_DIR", config.c_str(), 1);
    ASSERT_TRUE(localDatabase().open("ZorvantaClient", dir.file("ZorvantaClient.jov").c_str()));
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    localDatabase().commit();
    localDatabase().close();
  }
  // The test device's settings: an 80 x 100 mm picture at 50 dpi.
  void writeDeviceSettings(const char* mode, int depth, bool threePass) {
    std::ofstream(saneFolder().path() + "/test.conf")
        << "number_of_devices 2\nmode " << mode << "\ndepth " << depth << "\nthree-pass "
        << (threePass ? "true" : "false") << "\nresolution 50.0\ntest-picture \"Color pattern\"\n"
        << "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
  }
  void remember(const char* scanner, std::int32_t size = 0) {
    ScannerSetup row;
    row.scanner = scanner;
    row.size = size;
    row.used = true;
    insert(row);
    localDatabase().commit();
  }
  // The first ScannerSetup row: found, scanner, size.
  bool setup(std::string& scanner, std::int32_t& size) {
    dbCursor<ScannerSetup> rows;
    const bool found = rows.selectAll() > 0;
    if (found) {
      scanner = rows.current()->scanner;
      size = rows.current()->size;
    }
    localDatabase().commit();
    return found;
  }
  int run(TImageScanForm& dialog, const std::function<void(TImageScanForm&)>& drive) {
    responder().expectForm("圖案文件資料").answer([&](ui::TForm&) { drive(dialog); });
    return dialog.ShowModal();
  }
  void expectBox(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = ui::mrOk;
    });
  }
  testing_support::TempDir dir;
};

TEST_F(PictureDialog, TheLibraryListsItsTestDevices) {
  ImageScanner scanner;
  ASSERT_TRUE(scanner.load());
  const std::vector<ScannerDevice> found = scanner.devices();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().name.rfind("test:", 0), 0u) << found.front().name;
  ui::TBitmap picture;
  EXPECT_FALSE(scanner.acquire("no-such-device", picture));
  EXPECT_TRUE(picture.Empty());
}

TEST_F(PictureDialog, ScansComeWholeInEveryFrameLayout) {
  struct Case {
    const char* mode;
    int depth;
    bool threePass;
  };
  ui::TBitmap reference;
  for (const Case& c : {Case{"Color", 8, false}, Case{"Color", 8, true}, Case{"Color", 16, false},
                        Case{"Gray", 8, false}, Case{"Gray", 1, false}}) {
    writeDeviceSettings(c.mode, c.depth, c.threePass);
    ImageScanner scanner;
    ASSERT_TRUE(scanner.load());
    ui::TBitmap picture;
    ASSERT_TRUE(scanner.acquire("test:0", picture)) << c.mode << c.depth << c.threePass;
    scanner.unload();
    EXPECT_EQ(picture.Width(), 157) << c.mode << c.depth;
    EXPECT_EQ(picture.Height(), 196) << c.mode << c.depth;
    if (reference.Empty()) reference = picture;
    // One frame or three, the same picture.
    else if (c.depth == 8 && std::string(c.mode) == "Color") EXPECT_EQ(picture.pixels(), reference.pixels());
  }
}

TEST_F(PictureDialog, ARememberedScannerScansAtOnceIntoAnEmptyDialogOnly) {
  remember("test:0", 120);
  TImageScanForm dialog(nullptr);
  run(dialog, [](TImageScanForm& d) {
    EXPECT_EQ(d.size.Text(), "120");
    EXPECT_FALSE(d.Image.Picture.Empty());
    EXPECT_TRUE(d.saveAction.Enabled());
    d.pressKey(ui::vk::Escape);
  });
  // A picture already there: no scan, nothing to keep yet.
  TImageScanForm shown(nullptr);
  shown.Image.Picture.Bitmap.setSize(10, 10);
  run(shown, [](TImageScanForm& d) {
    EXPECT_EQ(d.Image.Picture.Bitmap.Width(), 10);
    EXPECT_FALSE(d.saveAction.Enabled());
    d.pressKey(ui::vk::Escape);
  });
}

TEST_F(PictureDialog, WithoutAScannerTheScanAsksForOneAndACancelledChoiceIsRemembered) {
  TImageScanForm dialog(nullptr);
  run(dialog, [this](TImageScanForm& d) {
    EXPECT_TRUE(d.Image.Picture.Empty());
    responder().expectForm("選擇掃瞄機").answer([](ui::TForm& f) {
      auto& list = dynamic_cast<TExceptionListForm&>(f);
      ASSERT_GE(list.grid.RowCount(), 2);
      EXPECT_EQ(list.grid.cell(0, 1).rfind("test:", 0), 0u);
      ASSERT_TRUE(list.grid.dblClickCell(0, 1));
    });
    ASSERT_TRUE(d.scanButton.click());
    EXPECT_FALSE(d.Image.Picture.Empty());
    EXPECT_TRUE(d.saveAction.Enabled());
    // The choice cancelled: no scanner, the next scan asks again.
    responder().expectForm("選擇掃瞄機").answer(ui::mrCancel);
    ASSERT_TRUE(d.selectScanerButton.click());
    d.pressKey(ui::vk::Escape);
  });
  std::string scanner = "?";
  std::int32_t size = -1;
  ASSERT_TRUE(setup(scanner, size));
  EXPECT_EQ(scanner, "");
}

TEST_F(PictureDialog, KeepingResizesToTheRememberedWidthAndAnEmptyPictureIsRefused) {
  TImageScanForm empty(nullptr);
  run(empty, [this](TImageScanForm& d) {
    // A name the ending does not tell as a picture loads nothing, yet the
    // keep becomes available, and refuses.
    const std::string path = dir.file("x.jpeg");
    std::ofstream(path, std::ios::binary) << ui::encodeJpeg([] {
      ui::TBitmap b;
      b.setSize(4, 4);
      return b;
    }());
    responder().expect(ui::headless::ModalKind::OpenFile).answerText(path);
    ASSERT_TRUE(d.imageButton.click());
    EXPECT_TRUE(d.Image.Picture.Empty());
    EXPECT_TRUE(d.saveAction.Enabled());
    expectBox("請輸入圖案.");
    d.pressKey(ui::vk::F4);
    EXPECT_EQ(d.ModalResult, ui::mrNone);
    d.pressKey(ui::vk::Escape);
  });
  std::string scanner;
  std::int32_t size = 0;
  EXPECT_FALSE(setup(scanner, size)) << "a refused keep stores nothing";

  TImageScanForm dialog(nullptr);
  dialog.Image.Picture.Bitmap.setSize(1200, 900);
  EXPECT_EQ(run(dialog,
                [](TImageScanForm& d) {
                  d.size.setText("300");
                  d.saveAction.setEnabled(true);
                  d.pressKey(ui::vk::F4);
                }),
            ui::mrOk);
  EXPECT_EQ(dialog.Image.Picture.Bitmap.Width(), 300);
  EXPECT_EQ(dialog.Image.Picture.Bitmap.Height(), 225);
  ASSERT_TRUE(setup(scanner, size));
  EXPECT_EQ(size, 300);

  // Size 0 keeps the pixels.
  TImageScanForm same(nullptr);
  same.Image.Picture.Bitmap.setSize(64, 48);
  run(same, [](TImageScanForm& d) {
    EXPECT_EQ(d.size.Text(), "300");
    d.size.setText("0");
    d.saveAction.setEnabled(true);
    d.pressKey(ui::vk::F4);
  });
  EXPECT_EQ(same.Image.Picture.Bitmap.Width(), 64);
}

TEST_F(PictureDialog, FilesAreOpenedAndCopiesSavedByTheirEnding) {
  ui::TBitmap source;
  source.setSize(20, 10);
  const std::string bmp = dir.file("card.BMP");
  std::ofstream(bmp, std::ios::binary) << ui::encodeBmp(source);
  TImageScanForm dialog(nullptr);
  run(dialog, [this, &bmp](TImageScanForm& d) {
    responder().expect(ui::headless::ModalKind::OpenFile).answerText(bmp);
    ASSERT_TRUE(d.imageButton.click());
    EXPECT_EQ(d.Image.Picture.Bitmap.Width(), 20);
    const std::string copy = dir.file("copy.jpg");
    responder().expect(ui::headless::ModalKind::SaveFile).answerText(copy);
    expectBox("咭片已儲存在" + copy);
    ASSERT_TRUE(d.saveButton.click());
    ui::TPicture back;
    EXPECT_TRUE(back.LoadFromFile(copy));
    EXPECT_EQ(back.Bitmap.Height(), 10);
    // Another ending writes nothing.
    responder().expect(ui::headless::ModalKind::SaveFile).answerText(dir.file("copy.png"));
    ASSERT_TRUE(d.saveButton.click());
    EXPECT_FALSE(std::filesystem::exists(dir.file("copy.png")));
    // Delete: asked, then the dialog closes with no picture.
    responder().expectForm("TYesNoForm").answer(ui::mrOk);
    ASSERT_TRUE(d.deleteImageButton.click());
  });
  EXPECT_TRUE(dialog.Image.Picture.Empty());
  EXPECT_EQ(dialog.ModalResult, ui::mrOk);
}

}  // namespace
