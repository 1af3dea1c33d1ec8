#pragma once
// A headless test whose program folder is a fresh temp folder that is also
// the current folder (help pages, templates, media and scratch files are
// looked for there), the old current folder restored afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/dialogs/template_print_form.h"
#include "client/session/session.h"
#include "schema/product_category.h"
#include "link/records/catalogue_orders.h"
#include "testing/shop_server.h"
#include "ui/graphics.h"
#include "ui/testing/barcode_reader.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

class ProgramFolderTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    before_ = cwd;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    clientStartDirectory = dir.path();
  }
  void TearDown() override {
    EXPECT_EQ(::chdir(before_.c_str()), 0);
    HeadlessTest::TearDown();
  }
  testing_support::TempDir dir;

 private:
  std::string before_;
};

// What a scanner reads in a printed picture, with the quiet zone the paper
// around it gives.
inline std::vector<std::string> scanPrinted(const ui::TBitmap& code) {
  ui::TBitmap paper;
  paper.setSize(code.Width() + 40, code.Height() + 40);
  for (int y = 0; y < paper.Height(); ++y)
    for (int x = 0; x < paper.Width(); ++x) paper.setPixel(x, y, 0xFFFFFFFFu);
  for (int y = 0; y < code.Height(); ++y)
    for (int x = 0; x < code.Width(); ++x) paper.setPixel(x + 20, y + 20, code.pixel(x, y));
  return ui::testing::readBarcodes(paper);
}

// Appends a grid row as the callers of a print form fill one.
inline void addGridRow(TTemplatePrintForm& f, const std::vector<std::string>& cells) {
  const int row = f.grid.RowCount();
  f.grid.setRowCount(row + 1);
  for (std::size_t c = 0; c < cells.size(); ++c) f.grid.Cells[static_cast<int>(c)][row] = cells[c];
}

// The value a template gets for a name on the first record ("untouched"
// when the form does not answer it).
inline std::string askValue(TTemplatePrintForm& f, const std::string& name) {
  std::string value = "untouched";
  f.ArrayDS.RecNo = 0;
  f.ArrayDS.OnGetValue(name, value);
  return value;
}

// A product category of that name on a server; its object id.
inline std::int32_t addProductCategory(testing_support::ShopTill& till, const char* name) {
  ProductCategory category;
  category.name = name;
  return till.request(INSERT, [&](WWWconnection& con) {
    putString(con, "ProductCategory");
    writeRecord(category, con);
    putValue<std::int32_t>(con, 0);  // no price breaks
  });
}
