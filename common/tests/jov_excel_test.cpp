#include "common/jov_excel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/grid_export.h"
#include "platform/big5.h"
#include "testing/office.h"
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

// An import of a file that is no workbook must not read as an empty sheet
// ("0 rows imported"): the open says so, naming the file.
TEST(JovExcel, AFileThatCannotBeReadIsRefusedWithItsName) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"bad.xls", "hello"},
      {"cut.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')},
      {"zip.xlsx", std::string("PK\x03\x04", 4) + "not really a zip"},
      {"empty.ods", ""}};
  for (const auto& [name, bytes] : files) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    try {
      TJovExcel excel(path);
      ADD_FAILURE() << name << " opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("無法讀取 " + path), std::string::npos) << e.what();
    }
  }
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

// ---- workbooks written and read by an office program ------------------------------------------

namespace {

using testing_support::OfficeLayout;
using testing_support::officeLayout;
using testing_support::OfficeRows;
using testing_support::officeShownRows;
using testing_support::officeWorkbook;

// A sheet as a shop keeps one: a merged title, a barcode kept as text, a
// date shown yyyymmdd, numbers with thousands separators, a percentage and
// a sum.
const OfficeRows kShopSheet = {
    {"^銷售匯入^4"},
    {"'4710001", "@2026-12-05", "#1234567", "#.1234.5", "%0.125"},
    {"=12", "=2.5", "+SUM(C2:D2)", "=0.1", " 飯 "},
};

TEST(JovExcelOffice, CellsReadAsTheOfficeProgramShowsThem) {
  TempDir dir;
  const std::vector<std::tuple<int, int, const char*>> shown = {
      {1, 1, "銷售匯入"}, {1, 2, "4710001"}, {2, 2, "20261205"}, {3, 2, "1,234,567"},    {4, 2, "1,234.50"},
      {5, 2, "12.5%"},    {1, 3, "12"},      {2, 3, "2.5"},      {3, 3, "1,235,801.50"}, {4, 3, "0.1"},
      {5, 3, "飯"},       {2, 1, ""},        {6, 2, ""}};
  for (const char* format : {"xls", "xlsx", "ods"}) {
    const std::string path = officeWorkbook(kShopSheet, dir.path(), std::string("shop-") + format, format);
    TJovExcel excel(path);
    ASSERT_EQ(excel.fileName, path);
    for (const auto& [c, r, text] : shown)
      EXPECT_EQ(excel.getCellText(c, r), std::string(text)) << format << " " << c << "," << r;
    // The same texts as the program itself shows them.
    const OfficeRows office = officeShownRows(path);
    ASSERT_EQ(office.size(), 3u) << format;
    for (std::size_t r = 0; r < office.size(); ++r)
      for (std::size_t c = 0; c < office[r].size(); ++c) {
        std::string cell = office[r][c];
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        EXPECT_EQ(excel.getCellText(static_cast<int>(c) + 1, static_cast<int>(r) + 1), cell)
            << format << " " << c + 1 << "," << r + 1;
      }
  }
}

// The attendance export's way: the template copied, opened, cells set, saved
// under the same name. What the template made stays; numbers are numbers.
TEST(JovExcelOffice, SavingIntoATemplateKeepsItsLayoutAndFormulas) {
  TempDir dir;
  const OfficeRows templ = {
      {"^員工每日工作報表^5"},
      {"", ""},
      {"員工", "名稱", "#0", "#.0", ""},
      {"", "", "#0", "#.0", ""},
      {"合計", "", "+SUM(C3:C4)", "+SUM(D3:D4)", "%0"},
  };
  const std::string path = officeWorkbook(templ, dir.path(), "saleMonth", "xls", 3.0);
  const OfficeLayout before = officeLayout(path);
  {
    TJovExcel excel(path);
    excel.setCellValue(2, 2, "2026年12月");
    excel.setCellValue(1, 3, "001");  // a code: stays a text
    excel.setCellValue(2, 3, "王小明");
    excel.setCellValue(3, 3, "1234567");
    excel.setCellValue(4, 3, "2.5");
    excel.setCellValue(5, 3, "8h30m");
    excel.setCellValue(3, 4, "-7");
    excel.setCellValue(4, 4, "1000");
    excel.setCellValue(5, 5, "0.25");  // into a cell formatted as a percentage
    excel.setCellValue(1, 7, "new row");
    excel.save(path);
    excel.quit();
  }
  const OfficeRows rows = officeShownRows(path);
  const OfficeRows expected = {
      {"員工每日工作報表"},
      {"", "2026年12月"},
      {"001", "王小明", "1,234,567", "2.50", "8h30m"},
      {"", "", "-7", "1,000.00"},
      {"合計", "", "1,234,560.00", "1,002.50", "25.0%"},
      {},
      {"new row"},
  };
  EXPECT_EQ(rows, expected);
  const OfficeLayout after = officeLayout(path);
  EXPECT_EQ(after.merged, before.merged);
  EXPECT_EQ(after.merged, std::vector<std::string>{"A1:E1"});
  EXPECT_EQ(after.formulas, before.formulas);
  ASSERT_GE(after.columnWidthsCm.size(), 5u);
  for (int c = 0; c < 5; ++c) EXPECT_NEAR(after.columnWidthsCm[c], 3.0, 0.05) << c;
  for (const char* cell : {"C3", "D3", "E5", "C4", "D4"})
    EXPECT_NE(std::find(after.numberCells.begin(), after.numberCells.end(), cell), after.numberCells.end()) << cell;
  for (const char* cell : {"A3", "E3"})
    EXPECT_EQ(std::find(after.numberCells.begin(), after.numberCells.end(), cell), after.numberCells.end()) << cell;
  // Our own reading of the saved file shows the cells as written; a sum
  // shows what was last computed (the office program computes it again).
  TJovExcel back(path);
  EXPECT_EQ(back.getCellText(3, 3), "1,234,567");
  EXPECT_EQ(back.getCellText(1, 3), "001");
  EXPECT_EQ(back.getCellText(1, 1), "員工每日工作報表");
}

// A new workbook, as the sales import exports its grid, opened by the
// office program in both formats: the values as written, numbers as numbers.
TEST(JovExcelOffice, NewWorkbooksOpenInTheOfficeProgram) {
  TempDir dir;
  for (const char* ext : {".xls", ".xlsx"}) {
    const std::string path = dir.file(std::string("new") + ext);
    {
      TJovExcel excel(path);
      excel.setCellValue(1, 1, "貨品條碼");
      excel.setCellValue(2, 1, "日期");
      excel.setCellValue(1, 2, "4710088412345");  // 13 digits: a barcode stays a text
      excel.setCellValue(2, 2, "20261205");
      excel.setCellValue(3, 2, "-1");
      excel.setCellValue(4, 2, "12.5");
      excel.setCellValue(5, 2, "可以上傳");
      excel.save(path);
    }
    const OfficeRows expected = {{"貨品條碼", "日期"}, {"4710088412345", "20261205", "-1", "12.5", "可以上傳"}};
    EXPECT_EQ(officeShownRows(path), expected) << ext;
    const OfficeLayout layout = officeLayout(path);
    EXPECT_EQ(layout.numberCells, (std::vector<std::string>{"B2", "C2", "D2"})) << ext;
  }
}

TEST(JovExcel, NumbersInTextsAreThePlainDecimalOnes) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0", true},     {"12", true},          {"-3.5", true},        {"20261205", true},   {"0.25", true},
      {"007", false},  {"1,234", false},      {"4710088412345", false}, {"12.", false},     {".5", false},
      {"1e5", false},  {"", false},           {"-", false},          {" 1", false},        {"8h30m", false},
      {"123456789012.5", false}, {"1234567.12345678", true}, {"1234567.123456789", false}};
  for (const auto& [text, number] : cases) {
    double v = 0;
    EXPECT_EQ(TJovExcel::numberInText(text, v), number) << text;
  }
}

}  // namespace

namespace {

// Damaged copies of a workbook the office program wrote: each either opens
// and saves, or is refused with its name; none reads past its bytes or
// opens as an empty workbook.
TEST(JovExcelOffice, DamagedWorkbooksAreRefusedOrReadWithinTheirBytes) {
  TempDir dir;
  const std::string good = officeWorkbook(kShopSheet, dir.path(), "good", "xls");
  const std::string bytes = bytesOf(good);
  std::srand(150);
  for (int i = 0; i < 60; ++i) {
    std::string damaged = bytes;
    if (i < 10) {
      damaged.resize(bytes.size() * static_cast<std::size_t>(i + 1) / 12);
    } else {
      for (int k = 0; k < 1 + i % 7; ++k)
        damaged[512 + static_cast<std::size_t>(std::rand()) % (damaged.size() - 512)] = static_cast<char>(std::rand());
    }
    const std::string path = dir.file("damaged" + std::to_string(i) + ".xls");
    std::ofstream(path, std::ios::binary) << damaged;
    try {
      TJovExcel excel(path);
      ASSERT_EQ(excel.fileName, path) << i;
      excel.getCellText(1, 1);
      excel.setCellValue(2, 2, "1");
      try {
        excel.save(path);
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << i << " " << e.what();
      }
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("無法讀取 " + path), std::string::npos) << i << " " << e.what();
    }
  }
}

}  // namespace
