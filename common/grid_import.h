#pragma once
// A workbook (.xls, .xlsx or .ods, told apart by content) read into a grid:
// the first sheet, every cell as the text it shows (numbers and dates
// through their number formats). The grid takes the sheet's row and column
// counts. Raises std::runtime_error naming the file when it cannot be read.
#include <string>

// The open dialogs of every workbook import: all three kinds the reader
// takes, together first, then each alone.
inline constexpr const char* kWorkbookOpenFilter =
    "Excel File|*.xls;*.xlsx;*.ods|Excel 97-2003|*.xls|Excel 2007|*.xlsx|OpenDocument|*.ods";

namespace ui {
class TAdvStringGrid;
class TOpenDialog;
}

// Asks for the workbook to import through `dialog` (every kind the reader
// takes): its name, empty when the person chose none.
std::string askWorkbookToImport(ui::TOpenDialog& dialog);

// Cells get the Big5 form of each text; with keepWide each text cell also
// keeps its exact text as wide text (TAdvStringGrid::WideCell), for texts
// Big5 cannot hold.
void readGridXls(const std::string& path, ui::TAdvStringGrid& grid, bool keepWide);
