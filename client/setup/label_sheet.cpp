/*
 * Walks a print run across a label sheet. The constructor fixes the grid size and loads the
 * matching design, chooseStart sets the first cell and must return true before place is called,
 * and place then moves a cell position that is kept between calls.
 */
#include "client/setup/label_sheet.h"

#include <algorithm>

#include "client/dialogs/barcode_start_form.h"
#include "client/setup/barcode_net_form.h"
#include "client/session/session.h"
#include "engine/cursor.h"
#include "schema/defaults.h"
#include "schema/label_layout.h"

using namespace ui;

LabelSheet::LabelSheet(TBarcodeNetForm& designer) : designer_(designer) {
  bool read = false;
  if (localDatabase().isOpen()) {
    const std::int8_t sheetType = 0;
    dbQuery q;
    q = "type=", sheetType;
    dbCursor<BarcodeSetup> sheets;
    if (sheets.select(q) > 0) {
      designer_.loadSetup(*sheets.current());
      cols_ = sheets.current()->col;
      rows_ = sheets.current()->row;
      read = true;
    }
    localDatabase().commit();
  }
  if (!read) {
    BarcodeSetup first;
    fillInitialBarcodeSetup(first);
    designer_.loadSetup(first);
    cols_ = first.col;
    rows_ = first.row;
  }
}

bool LabelSheet::chooseStart(TComponent* owner) {
  if (cols_ < 1 || rows_ < 1) return false;
  col_ = row_ = 0;
  if (cols_ != 1 || rows_ != 1) {
    TBarcodeStartForm start(owner);
    start.grid.setColCount(cols_);
    start.grid.setRowCount(rows_);
    for (int c = 0; c < cols_; ++c) start.grid.ColWidths[static_cast<std::size_t>(c)] = (start.grid.Width - 20) / cols_;
    start.grid.setDefaultRowHeight(std::max(1, (start.grid.Height - 20) / rows_));
    if (start.ShowModal() != mrOk) return false;
    col_ = start.startCol;
    row_ = start.startRow;
  }
  designer_.refreshPreview();
  return true;
}

void LabelSheet::place(int count) {
  for (int i = 0; i < count; ++i) {
    // The break is noted when the last cell fills but made only when another label follows, so a
    // run ending on a full sheet leaves no blank page. On a 2 x 2 sheet started at column 1, row
    // 1, the second label opens a new page at 0, 0.
    if (pageBreak_) {
      designer_.newPage();
      pageBreak_ = false;
    }
    designer_.drawLabel(col_, row_);
    ++placed_;
    if (++col_ == cols_) {
      col_ = 0;
      if (++row_ == rows_) {
        row_ = 0;
        pageBreak_ = true;
      }
    }
  }
}
