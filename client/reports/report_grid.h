#pragma once
// Plain helpers on a report's string grid, shared by the report screens and
// by the screens that sort their line grids the same way: row sorts that
// never move the heading row, the report column widths a terminal keeps
// (local ReportColWidth rows, by report type) and the date of a typed text.
#include <string>

#include "engine/datetime.h"

namespace ui {
class TStringGrid;
}

// Rows 1 to the last, ascending, whole rows moved. Texts compare byte by
// byte on their Big5 bytes as unsigned values, a text before the longer
// ones it begins ("10" before "9"). Rows that compare equal keep their
// order.
// By column c, rows equal there by column c + 1.
void sortGridRowsByTwoColumns(ui::TStringGrid& grid, int c);
// By the amount in column c (empty counts 0). A cell that is no amount
// raises EConvertError before any row moves.
void sortGridByNumber(ui::TStringGrid& grid, int c);
// By the text of column c.
void sortGridByText(ui::TStringGrid& grid, int c);

// Rows first..last (inclusive) of the grid by column c, ascending or
// descending: by amount when `byValue` (every cell must read as one: else
// false and nothing moves), else by text as above. Cell texts never change.
bool sortGridRows(ui::TStringGrid& grid, int first, int last, int c, bool byValue, bool descending);

// The widths of a report type: replaced by the grid's (one row a column,
// committed), applied to the grid's columns (nothing written), removed
// (committed). Without an open local database nothing happens.
void saveReportColWidths(int type, const ui::TStringGrid& grid);
void restoreReportColWidths(int type, ui::TStringGrid& grid);
void clearReportColWidths(int type);

// The date a text names in the short date form ("yyyy/MM/dd", also with
// '-' or '.'), at 00:00:00 local time; today when the text is no date.
dbDateTime parseDateLocale(const std::string& text);
// Today's date `days` days back, at 00:00:00 local time (calendar days:
// a change of daylight saving time moves nothing).
dbDateTime subtractDays(int days);
