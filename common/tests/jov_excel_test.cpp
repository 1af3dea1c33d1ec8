#include "common/jov_excel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/grid_export.h"
#include "platform/big5.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

std::string big5(const char* utf8) { return platform::utf8ToBig5(utf8); }

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(JovExcel, MissingFileAddsWorkbookSavedAsXlsAndReadBackCellForCell) {
  TempDir dir;
  const std::string path = dir.file("x.xls");
  const std::vector<std::tuple<int, int, std::string>> cells = {
      {1, 1, big5("品名")}, {2, 1, "12345"}, {3, 1, "2.5"}, {1, 2, big5("雞腿飯")}, {17, 300, "-1"}, {2, 2, "A,B"}};
  {
    TJovExcel excel(path);
    EXPECT_TRUE(excel.workbookOpen);
    EXPECT_EQ(excel.fileName, "");  // a new workbook: the save below is a save-as
    EXPECT_EQ(excel.sheetCount(), 1);
    excel.setVisible(false);
    for (const auto& [c, r, v] : cells) excel.setCellValue(c, r, v);
    excel.save(path);
    EXPECT_EQ(excel.fileName, path);
    excel.quit();
    EXPECT_FALSE(excel.started);
    excel.quit();  // a second quit does nothing
  }
  TJovExcel back(path);
  EXPECT_EQ(back.fileName, path);
  for (const auto& [c, r, v] : cells) EXPECT_EQ(back.getCellText(c, r), v) << c << "," << r;
  EXPECT_EQ(back.getCellText(4, 1), "");
  EXPECT_EQ(back.getCellText(1, 301), "");
}

TEST(JovExcel, SelectSheetOutsideTheWorkbookKeepsTheActiveSheet) {
  TempDir dir;
  const std::string path = dir.file("two.xls");
  XlsSheet a{"A", 1, 1, {}, {XlsCell{0, 0, "first", false, 0}}};
  XlsSheet b{"B", 1, 1, {}, {XlsCell{0, 0, "second", false, 0}}};
  writeSheetsXls({a, b}, path);

  TJovExcel excel(path);
  ASSERT_EQ(excel.sheetCount(), 2);
  EXPECT_EQ(excel.getCellText(1, 1), "first");
  excel.selectSheet(2);
  EXPECT_EQ(excel.getCellText(1, 1), "second");
  for (int n : {3, 0, -1}) {
    excel.selectSheet(n);
    EXPECT_EQ(excel.activeSheet(), 2) << n;
    EXPECT_EQ(excel.getCellText(1, 1), "second");
  }
}

TEST(JovExcel, CellTextIsTrimmedOfBlanksAndControlCharacters) {
  TempDir dir;
  TJovExcel excel(dir.file("none.xls"));
  excel.setCellValue(1, 1, " \t1,234.50 \r\n");
  excel.setCellValue(2, 1, big5("  飯 "));
  EXPECT_EQ(excel.getCellText(1, 1), "1,234.50");
  EXPECT_EQ(excel.getCellText(2, 1), big5("飯"));
  EXPECT_EQ(excel.getCellText(0, 1), "");  // addresses start at 1
}

TEST(JovExcel, DestroyingWithoutQuitSavesNothing) {
  TempDir dir;
  const std::string path = dir.file("keep.xls");
  {
    TJovExcel excel(path);
    excel.setCellValue(1, 1, "old");
    excel.save(path);
  }
  const std::string before = bytesOf(path);
  {
    TJovExcel excel(path);
    excel.setCellValue(1, 1, "new");
    excel.setCellValue(5, 5, "more");
  }
  EXPECT_EQ(bytesOf(path), before);
  TJovExcel excel(path);
  EXPECT_EQ(excel.getCellText(1, 1), "old");
}

TEST(JovExcel, SavingInPlaceKeepsEverySheet) {
  TempDir dir;
  const std::string path = dir.file("two.xls");
  writeSheetsXls({XlsSheet{"A", 1, 1, {}, {XlsCell{0, 0, "a", false, 0}}},
                  XlsSheet{"B", 1, 1, {}, {XlsCell{0, 0, "b", false, 0}}}},
                 path);
  {
    TJovExcel excel(path);
    excel.selectSheet(2);
    excel.setCellValue(2, 1, "b2");
    excel.save(path);
  }
  TJovExcel excel(path);
  ASSERT_EQ(excel.sheetCount(), 2);
  EXPECT_EQ(excel.getCellText(1, 1), "a");
  excel.selectSheet(2);
  EXPECT_EQ(excel.getCellText(1, 1), "b");
  EXPECT_EQ(excel.getCellText(2, 1), "b2");
}

TEST(JovExcel, AFailedSaveRaisesAndLeavesNoFile) {
  TempDir dir;
  const std::string blocker = dir.file("file");
  std::ofstream(blocker) << "not a folder";
  for (const std::string& target : {blocker + "/x.xls", blocker + "/x.xlsx"}) {
    TJovExcel excel(target);
    excel.setCellValue(1, 1, "x");
    EXPECT_THROW(excel.save(target), std::runtime_error) << target;
    EXPECT_FALSE(fs::exists(target));
  }
  // Above the format's 65,536 rows the sheet is refused, never cut.
  const std::string big = dir.file("big.xls");
  TJovExcel excel(big);
  excel.setCellValue(1, 65536, "last that fits");
  excel.save(big);
  EXPECT_TRUE(fs::exists(big));
  fs::remove(big);
  excel.setCellValue(1, 65537, "one too many");
  EXPECT_THROW(excel.save(big), std::runtime_error);
  EXPECT_FALSE(fs::exists(big));
}

TEST(JovExcel, OtherNamesSaveAsZippedWorkbook) {
  TempDir dir;
  const std::string path = dir.file("x.xlsx");
  TJovExcel excel(path);
  excel.setCellValue(1, 1, big5("品名"));
  excel.save(path);
  EXPECT_EQ(bytesOf(path).substr(0, 2), "PK");
}

TEST(JovExcel, ANonWorkbookOpensAsNewWorkbook) {
  TempDir dir;
  const std::string path = dir.file("bad.xls");
  std::ofstream(path) << "hello";
  TJovExcel excel(path);
  EXPECT_TRUE(excel.workbookOpen);
  EXPECT_EQ(excel.fileName, "");
  EXPECT_EQ(excel.getCellText(1, 1), "");
}

}  // namespace

namespace {

// A workbook of tens of megabytes needs sector lists beyond the header's
// 109 entries; it must still open and read back at both ends.
TEST(JovExcel, ALargeWorkbookReadsBackAtBothEnds) {
  TempDir dir;
  const std::string path = dir.file("large.xls");
  XlsSheet sheet;
  sheet.rows = 60000;
  sheet.cols = 17;
  for (int r = 0; r < sheet.rows; ++r)
    for (int c = 0; c < sheet.cols; ++c)
      sheet.cells.push_back(XlsCell{r, c, "P" + std::to_string(r) + "-" + std::to_string(c), false, 0});
  writeSheetsXls({sheet}, path);
  EXPECT_GT(fs::file_size(path), 109u * 128 * 512);
  TJovExcel excel(path);
  ASSERT_EQ(excel.fileName, path);
  EXPECT_EQ(excel.getCellText(1, 1), "P0-0");
  EXPECT_EQ(excel.getCellText(17, 60000), "P59999-16");
}

}  // namespace
