#pragma once
// The export of a report grid to a spreadsheet file as the drill-down view
// and the daily branch sales write it: the heading row as the sheet's
// first row, every grid row below it, column 0 (an id or the day number)
// left out.
#include "ui/dialogs.h"
#include "ui/grids.h"

// "沒有資料." for a grid without rows below its heading; else the save
// dialog (cancel stops), "檔案存在, 取代它嗎?" for a file that is there
// (no stops, yes removes it), the sheet written under the hourglass (a file
// that cannot be written says why), and the question whether to open it.
void exportGridToSheet(ui::TStringGrid& grid, ui::TSaveDialog& dialog, ui::TComponent* owner);
