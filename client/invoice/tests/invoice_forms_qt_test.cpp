// The invoice dialog and the invoice settings under Qt (offscreen), drawn
// as a cashier and a manager see them. ZORVANTA_SCREENSHOT_DIR keeps the
// pictures to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/invoice/invoice_form.h"
#include "client/invoice/invoice_port_form.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"

// The font library keeps its caches to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libglib-2.0.so\n";
}

namespace {

void picture(ui::TForm& form, const testing_support::TempDir& dir, const std::string& name) {
  form.Show();
  ui::qt::sync();
  const std::string png = dir.file(name);
  ASSERT_TRUE(ui::qt::grabForm(form, png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::grabForm(form, std::string(keep) + "/" + name);
  form.Hide();
}

TEST(InvoiceFormsQt, TheDialogAndTheSettingsShowEveryPart) {
  static int argc = 1;
  static char name[] = "client_invoice_qt_tests";
  static char* argv[] = {name, nullptr};
  ui::qt::install(argc, argv);
  testing_support::TempDir dir;

  TInvoiceForm dialog(nullptr);
  dialog.uid.setText("12345676");
  dialog.visa.setText("4321");
  dialog.init.setText("AB");
  dialog.count.setText("00000123");
  dialog.toolButton.Visible = true;
  picture(dialog, dir, "client-invoice-dialog.png");

  TInvoicePortForm settings(nullptr);
  settings.edCompName.setText("好吃餐飲有限公司");
  settings.edRegionName.setText("台北信義店");
  settings.edAddress.setText("台北市信義區松高路1號");
  settings.edPhone.setText("02-2345-6789");
  settings.useElecInvoice.setChecked(true);
  settings.needTax.setChecked(true);
  EXPECT_TRUE(settings.needTaxPanel.Visible);
  EXPECT_TRUE(settings.offline.Visible);
  picture(settings, dir, "client-invoice-settings.png");
}

}  // namespace
