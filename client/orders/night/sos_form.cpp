#include "client/orders/night/sos_form.h"

#include <functional>

#include "common/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

TSOSForm::TSOSForm(TComponent* owner) : TSOForm(owner, orders::FaceRules::nightMarket(), "SOSForm", "銷售單") {
  // 15 line columns: no set column on this screen.
  const kit::GridColumn columns[] = {{"ID", 1},    {"項目", 45},     {"貨品名稱", 165}, {"數量", 30},
                                     {"單價", 55}, {"金額", 55},     {"Cat", 0},        {"費用", 0},
                                     {"原價", 80}, {"折扣率", 80},   {"貨品條碼", 80},  {"選項", 80},
                                     {"Option", 0}, {"單", 30},      {"貼", 30}};
  kit::setColumns(grid, columns);
  dgrid.setColCount(15);
  barcodeLabel.Caption = "貨品條碼:";
  productPanel.Caption = "散叫";
  savePrintButton.Caption = "結帳";
  Label8.Caption = "折扣比率:";
  kit::bindAction(cancelAction, "取消", "Esc", std::bind_front(&TSOForm::cancelActionExecute, this));
  kit::bindAction(savePrintAction, "埋單", "F3", std::bind_front(&TSOForm::savePrintActionExecute, this));
  kit::bindAction(resetAction, "", "Ctrl+R", std::bind_front(&TSOSForm::resetActionExecute, this));
  removeLine.Caption = "刪除 (&D)";
  removeLine.OnClick = std::bind_front(&TSOSForm::removeLineClick, this);
  grid.PopupMenu = &gridMenu;
  XiButton5.Caption = "刪除";
  XiButton5.OnClick = std::bind_front(&TSOSForm::removeLineClick, this);
  kit::Row(actionPanel, 2, 2, 40, 2).skip(9 * 42).add(XiButton5, 44);
  XiButton5.TabStop = false;
}

void TSOSForm::removeLineClick(TObject*) { removeCurrentLine(); }

void TSOSForm::resetActionExecute(TObject*) {
  if (!::askYesNo("重設高度和闊度嗎?", this)) return;
  Panel3.Height = 254;
  category.Height = 128;
  static const int widths[15] = {1, 45, 165, 30, 50, 50, 0, 0, 0, 0, 0, 80, 0, 30, 30};
  for (int c = 0; c < 15 && c < grid.ColCount(); ++c) grid.ColWidths[c] = widths[c];
  realign();
}
