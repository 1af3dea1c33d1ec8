// The order screen's print switches, its reprint and its size reset: the
// switches and the reprint are the order faces' shared routines
// (face_actions.h), the paper comes from the printing room.
#include "client/orders/face_actions.h"
#include "client/orders/so_form.h"

using namespace ui;

namespace {

// The line grid's standard widths (columns 0 to 14; 15 keeps its own).
constexpr int standardWidths[] = {1, 45, 165, 30, 50, 50, 0, 0, 0, 0, 0, 80, 0, 30, 30};
constexpr int standardCategoryHeight = 247, standardPanel3Height = 250;

}  // namespace

void TSOForm::noPrintButtonClick(TObject*) { orders::switchPrintFlags(*this, false); }

void TSOForm::noPrintButton2Click(TObject*) { orders::switchPrintFlags(*this, true); }

void TSOForm::rePrintButtonClick(TObject*) { orders::reprintOrder(*this); }

void TSOForm::resetActionExecute(TObject*) {
  if (!askYesNo(getString("ResetWidth", "重設高度和闊度嗎?"))) return;
  category.Height = standardCategoryHeight;
  Panel3.Height = standardPanel3Height;
  for (int c = 0; c < 15 && c < grid.ColCount(); ++c) grid.ColWidths[c] = standardWidths[c];
  realign();
}
