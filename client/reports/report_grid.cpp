/*
 * Sorts string grids in place, keeps their column widths in the local database and works out
 * dates. A sort orders a list of row indices by the cells of the key column, and reorderRows then
 * moves whole rows once to match. The width functions find their rows by report type; removeWidths
 * leaves its deletion uncommitted, so the caller decides what else belongs to the same
 * transaction. The two date functions touch neither a grid nor the database.
 */
#include "client/reports/report_grid.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "client/session/session.h"
#include "common/amount_format.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "ui/grids.h"

namespace {

// Byte order of the Big5 texts, as unsigned values: std::string compares
// char_traits<char>, which compares as unsigned char.
bool textBefore(const std::string& a, const std::string& b) { return a < b; }

// Moves the rows first..last into the order given (indices relative to
// first); every column is carried.
void reorderRows(ui::TStringGrid& grid, int first, const std::vector<int>& order) {
  // `order` must name each row of the block exactly once, because cells are moved out and a
  // repeated index would read emptied strings. With first 1 and order {2, 0, 1}, row 3 goes to row
  // 1, row 1 to row 2 and row 2 to row 3.
  const int cols = grid.ColCount();
  std::vector<std::vector<std::string>> rows(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::vector<std::string>& row = rows[i];
    row.reserve(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) row.push_back(std::move(grid.Cells[c][first + order[i]]));
  }
  // Writing starts only after all the rows have been lifted out; writing in the loop above would
  // overwrite rows not yet read.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (int c = 0; c < cols; ++c) grid.Cells[c][first + static_cast<int>(i)] = std::move(rows[i][c]);
  }
}

std::vector<int> indices(int n) {
  // The clamp keeps a negative count from turning into a huge unsigned size.
  std::vector<int> order(static_cast<std::size_t>(std::max(0, n)));
  std::iota(order.begin(), order.end(), 0);
  return order;
}

}  // namespace

void sortGridRowsByTwoColumns(ui::TStringGrid& grid, int c) {
  // Row 0 is the heading, so a grid of 4 rows has n = 3 and sorts rows 1 to 3.
  const int first = 1, n = grid.RowCount() - 1;
  if (n < 2) return;
  std::vector<int> order = indices(n);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const std::string& x = grid.cell(c, first + a);
    const std::string& y = grid.cell(c, first + b);
    if (x != y) return textBefore(x, y);
    // Column c + 1 is read only on a tie, so c must have a column to its right.
    return textBefore(grid.cell(c + 1, first + a), grid.cell(c + 1, first + b));
  });
  reorderRows(grid, first, order);
}

void sortGridByText(ui::TStringGrid& grid, int c) { sortGridRows(grid, 1, grid.RowCount() - 1, c, false, false); }

void sortGridByNumber(ui::TStringGrid& grid, int c) {
  // parseAmount raises on a cell that is no amount, before anything moves.
  for (int r = 1; r < grid.RowCount(); ++r) parseAmount(grid.cell(c, r));
  // The result can be ignored: the loop above has already parsed each cell. That loop also checks
  // a single data row, which sortGridRows would accept unparsed.
  sortGridRows(grid, 1, grid.RowCount() - 1, c, true, false);
}

bool sortGridRows(ui::TStringGrid& grid, int first, int last, int c, bool byValue, bool descending) {
  const int n = last - first + 1;
  // With fewer than two rows no cell is parsed, so the answer is true even if the only cell is no
  // amount.
  if (n < 2) return true;
  std::vector<int> order = indices(n);
  if (byValue) {
    // Amounts are parsed once per row before sorting, so a bad cell is found while the grid is
    // still untouched.
    std::vector<double> values(static_cast<std::size_t>(n));
    try {
      for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = parseAmount(grid.cell(c, first + i));
    } catch (const EConvertError&) {
      return false;
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      // Descending swaps the operands instead of negating the result, which keeps the comparison
      // strict and equal rows in their order: 5, 8, 5 gives the indices 1, 0, 2.
      return descending ? values[static_cast<std::size_t>(b)] < values[static_cast<std::size_t>(a)]
                        : values[static_cast<std::size_t>(a)] < values[static_cast<std::size_t>(b)];
    });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const std::string& x = grid.cell(c, first + a);
      const std::string& y = grid.cell(c, first + b);
      return descending ? textBefore(y, x) : textBefore(x, y);
    });
  }
  reorderRows(grid, first, order);
  return true;
}

namespace {

// The type's rows removed in the current transaction.
void removeWidths(int type) {
  dbQuery q;
  // Narrowed just as saveReportColWidths narrows it, so the query matches the stored value.
  const std::int8_t t = static_cast<std::int8_t>(type);
  q = "type=", t;
  dbCursor<ReportColWidth> widths(dbCursorForUpdate);
  if (widths.select(q) > 0) widths.removeAllSelected();
}

}  // namespace

void saveReportColWidths(int type, const ui::TStringGrid& grid) {
  if (!localDatabase().isOpen()) return;
  // Removed and written again in one transaction.
  removeWidths(type);
  for (int c = 0; c < grid.ColCount(); ++c) {
    ReportColWidth w;
    w.type = static_cast<std::int8_t>(type);
    // Type and column are stored in 8 bits and the width in 16, so values up to 127 and 32767 come
    // back unchanged.
    w.col = static_cast<std::int8_t>(c);
    w.width = static_cast<std::int16_t>(grid.ColWidths[static_cast<std::size_t>(c)]);
    insert(w);
  }
  localDatabase().commit();
}

void restoreReportColWidths(int type, ui::TStringGrid& grid) {
  if (!localDatabase().isOpen()) return;
  dbQuery q;
  const std::int8_t t = static_cast<std::int8_t>(type);
  q = "type=", t;
  dbCursor<ReportColWidth> widths;
  if (widths.select(q) > 0) {
    do {
      const ReportColWidth& w = *widths.current();
      // A row stored for a column this grid does not have is skipped; a column without a stored
      // row keeps its present width.
      if (w.col >= 0 && w.col < grid.ColCount()) grid.ColWidths[static_cast<std::size_t>(w.col)] = w.width;
    } while (widths.next());
  }
  localDatabase().commit();
}

void clearReportColWidths(int type) {
  if (!localDatabase().isOpen()) return;
  removeWidths(type);
  localDatabase().commit();
}

dbDateTime parseDateLocale(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char s1 = 0, s2 = 0;
  int used = 0;
  // %n is not counted, so 5 means three numbers and two separators. "2024/3-5" fails because its
  // separators differ.
  if (std::sscanf(text.c_str(), " %d%c%d%c%d%n", &y, &s1, &m, &s2, &d, &used) == 5 && s1 == s2 &&
      (s1 == '/' || s1 == '-' || s1 == '.') && y >= 1900 && m >= 1 && m <= 12 && d >= 1 && d <= 31) {
    // A day past the month's end is no date either.
    const dbDateTime date = dbDateTime::fromDate(y, m, d);
    // 2023/02/30 passes the range test above, but no date has day 30 in month 2, so the comparison
    // refuses it.
    if (date.isSet() && date.day() == d && date.month() == m) return date;
  }
  return dbDateTime::currentDate();
}

dbDateTime subtractDays(int days) {
  const dbDateTime today = dbDateTime::currentDate();
  // The day may be zero or negative: on 3 March, 5 days back asks for day -2. fromDate has to
  // carry that into the month before.
  return dbDateTime::fromDate(today.year(), today.month(), today.day() - days);
}
