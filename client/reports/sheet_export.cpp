/*
 * Writes the text of a grid cell by cell into a spreadsheet through TJovExcel and then offers to
 * open the saved file.
 */
#include "client/reports/sheet_export.h"

#include <exception>
#include <string>

#include "common/desktop.h"
#include "common/dialogs.h"
#include "common/jov_excel.h"

void exportGridToSheet(ui::TStringGrid& grid, ui::TSaveDialog& dialog, ui::TComponent* owner) {
  if (grid.RowCount() <= 1) {
    showMessageBox("沒有資料.", owner);
    return;
  }
  if (!dialog.Execute()) return;
  const std::string fileName = dialog.FileName;
  if (!mayReplaceFile(fileName, owner)) return;
  try {
    BusyCursor busy;
    TJovExcel excel(fileName);
    excel.setVisible(false);
    for (int r = 0; r < grid.RowCount(); ++r) {
      // Grid rows count from 0 and sheet rows from 1, so grid row 0 becomes sheet row 1.
      for (int c = 1; c < grid.ColCount(); ++c) excel.setCellValue(c, r + 1, grid.cell(c, r));
    }
    excel.save(fileName);
    excel.quit();
  } catch (const std::exception& e) {
    showMessageBox(e.what(), owner);
    return;
  }
  // The heading is not counted: 5 grid rows are reported as 4.
  if (askYesNo(std::to_string(grid.RowCount() - 1) + "資料已成功輸出到" + fileName + ", 開啟嗎?", owner)) {
    if (documentOpener()) documentOpener()(fileName);
  }
}
