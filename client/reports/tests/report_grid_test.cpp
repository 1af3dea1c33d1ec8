// The report grid helpers: byte-order and value sorts that never move the
// heading row, the kept report widths in a terminal's local database, and
// the date of a typed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/reports/report_grid.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "testing/temp_dir.h"
#include "ui/grids.h"
#include "ui/testing/ui_test.h"

namespace {

class ReportGrid : public ui::testing::HeadlessTest {
 protected:
  // A heading and rows of (text, text) cells.
  void fill(const std::vector<std::pair<std::string, std::string>>& rows) {
    grid.setColCount(3);
    grid.setRowCount(static_cast<int>(rows.size()) + 1);
    grid.Cells[0][0] = "H0";
    grid.Cells[1][0] = "H1";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int r = static_cast<int>(i) + 1;
      grid.Cells[0][r] = rows[i].first;
      grid.Cells[1][r] = rows[i].second;
      grid.Cells[2][r] = std::to_string(r);
    }
  }
  std::vector<std::string> column(int c) {
    std::vector<std::string> texts;
    for (int r = 0; r < grid.RowCount(); ++r) texts.push_back(grid.cell(c, r));
    return texts;
  }
  ui::TAdvStringGrid grid{nullptr, "grid"};
};

TEST_F(ReportGrid, TextsSortByTheirBytes) {
  fill({{"9", ""}, {"10", ""}, {"1", ""}, {"\xB6\xBC", ""}, {"", ""}, {"abc", ""}, {"ab", ""}});
  sortGridByText(grid, 0);
  // The heading stays; a prefix comes first; "10" before "9"; the Big5
  // lead byte above every ASCII byte.
  EXPECT_EQ(column(0), (std::vector<std::string>{"H0", "", "1", "10", "9", "ab", "abc", "\xB6\xBC"}));
}

TEST_F(ReportGrid, TwoColumnsOrderEqualTextsByTheNext) {
  fill({{"B", "2"}, {"A", "9"}, {"B", "10"}, {"A", "1"}});
  sortGridRowsByTwoColumns(grid, 0);
  EXPECT_EQ(column(0), (std::vector<std::string>{"H0", "A", "A", "B", "B"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"H1", "1", "9", "10", "2"}));
  // Whole rows move.
  EXPECT_EQ(column(2), (std::vector<std::string>{"", "4", "2", "3", "1"}));
}

TEST_F(ReportGrid, NumbersSortByValueAndANonNumberMovesNothing) {
  fill({{"1,200", ""}, {"", ""}, {"-3.5", ""}, {"0012", ""}});
  sortGridByNumber(grid, 0);
  EXPECT_EQ(column(0), (std::vector<std::string>{"H0", "-3.5", "", "0012", "1,200"}));
  fill({{"5", ""}, {"x", ""}, {"1", ""}});
  EXPECT_THROW(sortGridByNumber(grid, 0), EConvertError);
  EXPECT_EQ(column(0), (std::vector<std::string>{"H0", "5", "x", "1"}));
  // The frame's sort over a range: refuses by value, leaves the texts.
  EXPECT_FALSE(sortGridRows(grid, 1, 3, 0, true, false));
  EXPECT_TRUE(sortGridRows(grid, 1, 2, 0, false, true));
  EXPECT_EQ(column(0), (std::vector<std::string>{"H0", "x", "5", "1"}));
}

TEST_F(ReportGrid, WidthsAreKeptPerReportType) {
  testing_support::TempDir dir;
  ASSERT_TRUE(localDatabase().open("ZorvantaClient", (dir.path() + "/ZorvantaClient.jov").c_str()));
  fill({{"a", "b"}});
  grid.ColWidths = {1, 120, 80};
  saveReportColWidths(1, grid);
  grid.ColWidths = {5, 50, 60};
  saveReportColWidths(11, grid);
  // Saving again replaces the rows.
  grid.ColWidths = {1, 130, 80};
  saveReportColWidths(1, grid);
  grid.ColWidths = {9, 9, 9};
  restoreReportColWidths(1, grid);
  EXPECT_EQ(grid.ColWidths, (std::vector<int>{1, 130, 80}));
  // Rows for columns the grid lacks are skipped.
  grid.setColCount(2);
  restoreReportColWidths(11, grid);
  EXPECT_EQ(grid.ColWidths, (std::vector<int>{5, 50}));
  clearReportColWidths(1);
  grid.ColWidths = {7, 7};
  restoreReportColWidths(1, grid);
  EXPECT_EQ(grid.ColWidths, (std::vector<int>{7, 7}));
  localDatabase().close();
}

TEST_F(ReportGrid, ATextThatIsNoDateIsToday) {
  setenv("TZ", "CST-8", 1);
  tzset();
  EXPECT_EQ(parseDateLocale("2024/02/29"), dbDateTime::fromDate(2024, 2, 29));
  EXPECT_EQ(parseDateLocale("2024-3-1 12:30"), dbDateTime::fromDate(2024, 3, 1));
  for (const char* bad : {"", "abc", "2023/02/29", "2024/13/01", "12:30"}) {
    EXPECT_EQ(parseDateLocale(bad), dbDateTime::currentDate()) << bad;
  }
}

}  // namespace
