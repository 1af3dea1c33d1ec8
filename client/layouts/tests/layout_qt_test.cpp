// The layout designers under Qt (offscreen), drawn into pictures: what the
// shop's staff see of the roll receipt editor, the page layout designer,
// the designed form with its designer on, the sticker editor and the label
// designer. ZORVANTA_SCREENSHOT_DIR keeps the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/setup/bar_receipt_form.h"
#include "client/setup/barcode_net_form.h"
#include "client/setup/pos_receipt_form.h"
#include "client/setup/receipt2_form.h"
#include "client/setup/receipt_form.h"
#include "common/lang_form.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libglib-2.0.so\n";
}

namespace {

void grab(ui::TForm& form, const testing_support::TempDir& dir, const std::string& file) {
  form.Show();
  ui::qt::sync();
  const std::string png = dir.file(file);
  ASSERT_TRUE(ui::qt::grabForm(form, png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::grabForm(form, std::string(keep) + "/" + file);
  form.Hide();
}

TEST(LayoutDesignersQt, EachDesignerDrawsItsBoxesAndItsSample) {
  static int argc = 1;
  static char name[] = "layout_qt_tests";
  static char* argv[] = {name, nullptr};
  ui::qt::install(argc, argv);
  testing_support::TempDir dir;
  TLForm::setWorkingFolder(dir.path());
  {
    TPOSReceiptForm roll(nullptr);
    roll.refreshClick(nullptr);
    grab(roll, dir, "layout-roll-editor.png");
  }
  {
    TReceiptForm page(nullptr);
    page.refreshClick(nullptr);
    grab(page, dir, "layout-page-designer.png");
  }
  {
    TReceipt2Form designed(nullptr);
    designed.SetPosition1Click(nullptr);
    designed.company.mouseDown(ui::TMouseButton::mbLeft, 0, 2, 2);
    designed.company.mouseUp(ui::TMouseButton::mbLeft, 0, 2, 2);
    grab(designed, dir, "layout-designed-form.png");
    designed.SetValue1Click(nullptr);
  }
  {
    TBarReceiptForm sticker(nullptr);
    sticker.refreshClick(nullptr);
    grab(sticker, dir, "layout-sticker-editor.png");
  }
  {
    TBarcodeNetForm labels(nullptr);
    labels.refreshClick(nullptr);
    grab(labels, dir, "layout-label-designer.png");
  }
}

}  // namespace
