// The small client dialogs under Qt (offscreen), shown as a person sees
// them. ZORVANTA_SCREENSHOT_DIR keeps their pictures to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/dialogs/access_code_form.h"
#include "client/dialogs/barcode_start_form.h"
#include "client/dialogs/wide_input_form.h"
#include "client/shell/remote_support_form.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"

namespace {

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
  static int argc = 1;
  static char name[] = "client_window_qt_tests";
  static char* argv[] = {name, nullptr};
  ui::qt::install(argc, argv);
  testing_support::TempDir dir;

  TInputUForm input(nullptr);
  input.inputText.setText(u"  珈琲 caf\u00e9  ");
  picture(input, dir, "client-wide-input.png");
  EXPECT_EQ(input.inputText.Text(), u"  珈琲 caf\u00e9  ");

  TLoginForm code(nullptr);
  code.Label2.Caption = "請輸入指令:";
  code.password.setText("1234");
  picture(code, dir, "client-access-code.png");

  TBarcodeStartForm sheet(nullptr);
  sheet.grid.setColCount(4);
  sheet.grid.setRowCount(3);
  sheet.grid.ColWidths.assign(4, (sheet.grid.Width - 20) / 4);
  sheet.grid.setDefaultRowHeight((sheet.grid.Height - 20) / 3);
  picture(sheet, dir, "client-label-start.png");

  TTeamviewerForm support(nullptr);
  support.connectPanel.Visible = true;
  support.ProgressBar1.Max = 300;
  support.ProgressBar1.Position = 120;
  picture(support, dir, "client-remote-support.png");
}

}  // namespace
