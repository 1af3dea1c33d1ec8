// The small client dialogs under Qt (offscreen), shown as a person sees
// them. ZORVANTA_SCREENSHOT_DIR keeps their pictures to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "client/dialogs/access_code_form.h"
#include "client/dialogs/barcode_start_form.h"
#include "client/dialogs/receipt_fr_form.h"
#include "client/dialogs/wide_input_form.h"
#include "client/shell/remote_support_form.h"
#include "client/session/session.h"
#include "ui/graphics.h"
#include "ui/printers.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"

namespace {

// Fills a few client forms with sample content, renders them through Qt and checks that a picture
// file comes out. The picture helper shows a form, lets Qt catch up, grabs it into the test's
// temporary folder and closes it; its fatal assertion ends only the helper, so the calling test
// goes on and the form stays open. Apart from the wide input's text, the tests never compare what
// a form shows. Each test installs the Qt back end before it builds a form.
void picture(ui::TForm& form, const testing_support::TempDir& dir, const std::string& name) {
  form.Show();
  ui::qt::sync();
  const std::string png = dir.file(name);
  ASSERT_TRUE(ui::qt::grabForm(form, png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::grabForm(form, std::string(keep) + "/" + name);
  form.Close();
}

TEST(ClientDialogsQt, TheSmallDialogsShowTheirTexts) {
  // Qt needs argc and argv to stay valid as long as its application object lives, so they are
  // static and not plain locals.
  static int argc = 1;
  static char name[] = "client_window_qt_tests";
  static char* argv[] = {name, nullptr};
  ui::qt::install(argc, argv);
  testing_support::TempDir dir;

  TInputUForm input(nullptr);
  input.inputText.setText(u"  珈琲 caf\u00e9  ");
  picture(input, dir, "client-wide-input.png");
  // Read after the form was shown and closed: the outer spaces must survive as well as the
  // characters.
  EXPECT_EQ(input.inputText.Text(), u"  珈琲 caf\u00e9  ");

  TLoginForm code(nullptr);
  code.Label2.Caption = "請輸入指令:";
  code.password.setText("1234");
  picture(code, dir, "client-access-code.png");

  TBarcodeStartForm sheet(nullptr);
  sheet.grid.setColCount(4);
  sheet.grid.setRowCount(3);
  // Integer division shares the width less 20 among four columns; a width of 420 would give 100
  // each.
  sheet.grid.ColWidths.assign(4, (sheet.grid.Width - 20) / 4);
  sheet.grid.setDefaultRowHeight((sheet.grid.Height - 20) / 3);
  picture(sheet, dir, "client-label-start.png");

  TTeamviewerForm support(nullptr);
  support.connectPanel.Visible = true;
  support.ProgressBar1.Max = 300;
  support.ProgressBar1.Position = 120;
  picture(support, dir, "client-remote-support.png");
}

TEST(ClientDialogsQt, TheCustomerDisplayShowsTheOrderBesideASlide) {
  static int argc = 1;
  static char name[] = "client_window_qt_tests";
  static char* argv[] = {name, nullptr};
  ui::qt::install(argc, argv);
  testing_support::TempDir dir;
  clientStartDirectory = dir.path();
  // A slide: a blue field with a white band.
  ui::TBitmap slide;
  slide.setSize(240, 300);
  // y / 40 numbers the bands: rows 0 to 39 give 0 and blue, rows 40 to 79 give 1 and white. The
  // last band, rows 280 to 299, is white and only 20 high.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 240; ++x) slide.setPixel(x, y, (y / 40) % 2 ? 0xFFFFFFFFu : 0xFF2060C0u);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // form is built.
  std::ofstream(dir.file("monitor0.jpg"), std::ios::binary) << ui::encodeJpeg(slide, 90);

  TReceiptFRForm display(nullptr);
  display.setClientSize(760, 520);
  display.grid.setRowCount(1);
  const char* lines[][13] = {
      {"4711", "1", "咖啡", "2", "50", "100", "", "50", "50", "100", "", "少冰", ""},
      {"4712", "2", "紅茶", "1", "30", "30", "", "30", "30", "100", "", "", ""},
      {"4713", "3", "蛋糕", "1", "85", "85", "", "85", "100", "85", "", "", ""}};
  for (const auto& line : lines) {
    int row = display.grid.RowCount();
    display.grid.setRowCount(row + 1);
    for (int c = 0; c < 13; ++c) display.grid.Cells[c][row] = line[c];
  }
  display.label("invoice_no").Caption = "S0001234";
  display.label("date").Caption = "2026/12/17";
  display.label("employee").Caption = "ADMIN";
  // The totals agree with the rows: 2 + 1 + 1 = 4 and 100 + 30 + 85 = 215.
  display.label("totalQuantity").Caption = "4";
  display.label("totalAmount").Caption = "215";
  display.label("payment1").Caption = "現金";
  display.label("payment1_amount").Caption = "215";
  display.Show();
  display.startDisplayTimer(0);
  // Let the slide's transition finish.
  for (int i = 0; i < 20 && display.TransitionEffect1.Running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ui::Application().ProcessMessages();
  }
  ui::qt::sync();
  const std::string png = dir.file("client-display.png");
  ASSERT_TRUE(ui::qt::grabForm(display, png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR"))
    ui::qt::grabForm(display, std::string(keep) + "/client-display.png");
  display.Close();
}

}  // namespace
