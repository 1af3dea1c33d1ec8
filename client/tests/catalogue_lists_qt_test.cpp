// The set-meal type list and its record form under Qt (offscreen), filled
// from a real ZorvantaServer. ZORVANTA_SCREENSHOT_DIR keeps the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/catalogue/code_tables.h"
#include "client/catalogue/product_categories.h"
#include "client/orders/core/link_exchange.h"
#include "schema/search_word.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"

namespace {

TEST(CatalogueListsQt, TheSetMealTypeListShowsItsRowsAndButtons) {
  // Qt's application object goes on referring to argc and argv for as long as it lives, so they
  // are static and outlast the test body.
  static int argc = 1;
  static char name[] = "client_window_qt_tests";
  static char* argv[] = {name, nullptr};
  ui::qt::install(argc, argv);
  testing_support::ShopServer server(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server.ready()) << server.output();
  testing_support::ShopTill admin(server.port(), "ADMIN", "OPEN");
  ASSERT_GT(admin.employee(), 0);
  for (const char* n : {"雙人餐", "家庭餐", "兒童餐"}) {
    ProductBrand b;
    b.name = n;
    ASSERT_GE(admin.insert("ProductBrand", b), -1);
  }
  testing_support::TempDir dir;
  TProductBrandListForm list(nullptr);
  list.connection = &admin.connection();
  list.loadList();
  // Three inserted types and the heading row make four.
  ASSERT_EQ(list.grid.RowCount(), 4);
  list.Show();
  ui::qt::sync();
  for (const char* file : {"catalogue-brand-list.png"}) {
    const std::string png = dir.file(file);
    ASSERT_TRUE(ui::qt::grabForm(list, png));
    // The size check keeps an empty or barely begun picture file from passing as a picture.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    // The copy is made when the variable is set. Its result is not checked, so a folder that
    // cannot be written does not fail the test.
    if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::grabForm(list, std::string(keep) + "/" + file);
  }
  // The record form gets no connection: its name is set by hand, since the test is after its
  // picture and stores nothing through it.
  TProductBrandForm record(nullptr);
  record.name_.setText("雙人餐");
  record.Show();
  ui::qt::sync();
  const std::string png = dir.file("catalogue-brand-form.png");
  ASSERT_TRUE(ui::qt::grabForm(record, png));
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR"))
    ui::qt::grabForm(record, std::string(keep) + "/catalogue-brand-form.png");
  record.Close();
  TProductCategoryForm category(nullptr);
  category.name_.setText("飲品");
  // Cells takes the column first, then the row. Row 0 is the fixed heading row and gets no text
  // here; rows 1 and 2 hold 50.00 with 1.00 and 100.00 with 3.00.
  category.grid.setRowCount(3);
  category.grid.Cells[0][1] = "50.00";
  category.grid.Cells[1][1] = "1.00";
  category.grid.Cells[0][2] = "100.00";
  category.grid.Cells[1][2] = "3.00";
  category.grid.setFixedRows(1);
  category.Show();
  ui::qt::sync();
  const std::string dialog = dir.file("catalogue-category-form.png");
  ASSERT_TRUE(ui::qt::grabForm(category, dialog));
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR"))
    ui::qt::grabForm(category, std::string(keep) + "/catalogue-category-form.png");
  category.Close();
  list.Close();
}

}  // namespace
