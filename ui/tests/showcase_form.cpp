/*
 * Sets up a whole form in its constructor from fixed sample data: kit helpers dock or place the
 * controls, and the events are bound to member handlers. Most handlers only append a short text to
 * log, so a test can work the controls and compare what happened, and in which order. The board
 * switches and the clock change other controls instead of logging. Saving has one path, since the
 * menu item and the button share saveAction. The constructor ends by running a switch handler
 * itself, so the form starts with one board active.
 */
#include "ui/tests/showcase_form.h"

#include <functional>

namespace sample {

using namespace ui;

namespace {
// The position of an entry is the column index that the constructor's filling loop writes to, so
// reordering here means changing that loop too. With width 1 the ID column is barely visible, yet
// its cells still hold values.
constexpr kit::GridColumn kLineColumns[] = {
    {"ID", 1}, {"項目", 45}, {"貨品名稱", 165}, {"數量", 40}, {"單價", 55}, {"金額", 55},
};
}  // namespace

TShowcaseForm::TShowcaseForm(TComponent* owner) : TForm(owner) {
  Name = "ShowcaseForm";
  Caption = "銷售單";
  setClientSize(900, 640);

  fileMenu.Caption = "檔案";
  saveMenu.Caption = "儲存";
  // The action has no caption, shortcut or handler yet. kit::bindAction supplies them near the end
  // of the constructor.
  saveMenu.Action = &saveAction;
  exitMenu.Caption = "結束";
  // The bound callback keeps a bare pointer to this form. That holds because the menu item is a
  // member and goes away with the form.
  exitMenu.OnClick = std::bind_front(&TShowcaseForm::exitMenuClick, this);
  removeLineMenu.Caption = "刪除此項";
  removeLineMenu.OnClick = std::bind_front(&TShowcaseForm::removeLineMenuClick, this);

  // The top panel: coloured, its captions take its colour.
  kit::dock(topPanel, TAlign::alTop, 72);
  topPanel.Color = kTopPanelColor;
  topPanel.BevelOuter = TBevelCut::bvLowered;
  kit::label(barcodeLabel, topPanel, "條碼:", 10, 26);
  kit::place(barcode, topPanel, 60, 22, 160, 26);
  barcode.OnKeyDown = std::bind_front(&TShowcaseForm::barcodeKeyDown, this);
  kit::place(saveButton, topPanel, 232, 14, 110, 44);
  saveButton.setAction(&saveAction);
  kit::Row(topPanel, 360, 14, 44).add(productPanel, 90).add(packagePanel, 90);
  productPanel.Caption = "單點";
  productPanel.BevelWidth = 3;
  productPanel.OnClick = std::bind_front(&TShowcaseForm::productPanelClick, this);
  packagePanel.Caption = "套餐";
  packagePanel.BevelWidth = 3;
  packagePanel.OnClick = std::bind_front(&TShowcaseForm::packagePanelClick, this);
  kit::label(totalLabel, topPanel, "總數量: 0 總金額: 0", 560, 26);
  totalLabel.Font.setSize(12);
  totalLabel.Font.Style = fsBold;

  // The second panel starts empty and is the one clockTimerTimer writes to, so index 1 must exist
  // before the timer ticks.
  status.Panels = {{"就緒", 200, TAlignment::taLeftJustify}, {"", 120, TAlignment::taRightJustify}};

  // The touch boards: categories above, products below, a splitter between.
  kit::dock(boards, TAlign::alLeft, 280);
  boards.BevelOuter = TBevelCut::bvNone;
  kit::dock(category, boards, TAlign::alTop, 120);
  kit::surfaceGrid(category);
  category.setColCount(3);
  category.setRowCount(2);
  category.ColWidths.assign(3, 90);
  category.setDefaultRowHeight(56);
  category.Color = kProductBoardColor;
  const char* categories[] = {"咖啡", "茶", "果汁", "甜點", "輕食", "套餐"};
  // Cells is indexed by column first, then row. For i = 4 that is column 1, row 1, and the six
  // names fill the 3 by 2 grid exactly.
  for (int i = 0; i < 6; ++i) category.Cells[i % 3][i / 3] = categories[i];
  category.OnSelectCell = std::bind_front(&TShowcaseForm::boardSelectCell, this);
  kit::dock(boardSplitter, boards, TAlign::alTop, 6);
  boardSplitter.Beveled = true;
  kit::dock(product, boards, TAlign::alClient);
  kit::surfaceGrid(product);
  product.setColCount(3);
  product.setRowCount(4);
  product.ColWidths.assign(3, 90);
  product.setDefaultRowHeight(60);
  product.Color = 16761478;
  const char* products[] = {"美式咖啡", "拿鐵", "卡布奇諾", "摩卡", "濃縮", "焦糖瑪奇朵"};
  // Six names fill the first two of the four rows. The cells below get no text, so
  // productMouseMove logs a bare "over:" there.
  for (int i = 0; i < 6; ++i) product.Cells[i % 3][i / 3] = products[i];
  product.OnMouseMove = std::bind_front(&TShowcaseForm::productMouseMove, this);
  product.OnSelectCell = std::bind_front(&TShowcaseForm::boardSelectCell, this);
  kit::dock(sideSplitter, TAlign::alLeft, 5);

  // The page control with the ordinary controls.
  kit::dock(pages, TAlign::alRight, 300);
  mainSheet.Caption = "主頁";
  otherSheet.Caption = "其他";
  kit::place(remark, mainSheet, 6, 6, 280, 60);
  remark.setText("少冰");
  kit::place(printCheck, mainSheet, 6, 72, 120, 22);
  printCheck.Caption = "列印";
  kit::place(dineIn, mainSheet, 130, 72, 70, 22);
  dineIn.Caption = "內用";
  dineIn.setChecked(true);
  kit::place(takeAway, mainSheet, 206, 72, 70, 22);
  takeAway.Caption = "外帶";
  kit::place(payment, mainSheet, 6, 100, 130, 26);
  payment.Style = TComboBoxStyle::csDropDownList;
  payment.Items = {"現金", "信用卡", "禮券"};
  payment.setItemIndex(0);
  kit::place(customerName, mainSheet, 146, 100, 140, 26);
  customerName.Items = {"王小明", "陳大文"};
  kit::place(transDate, mainSheet, 6, 132, 160, 26);
  // A fixed moment instead of the current one, so the picker holds the same value in every run.
  transDate.setDateTime(EncodeDate(2024, 5, 17) + EncodeTime(12, 30, 0));
  kit::place(personCount, mainSheet, 176, 132, 60, 26);
  kit::place(personUpDown, mainSheet, 236, 132, 17, 26);
  personUpDown.Min = 1;
  personUpDown.Max = 20;
  // Range and associated edit are in place before setPosition runs, and 2 lies within 1 to 20.
  personUpDown.Associate = &personCount;
  personUpDown.setPosition(2);
  kit::place(progress, mainSheet, 6, 166, 280, 16);
  progress.Position = 40;
  kit::place(totals, mainSheet, 6, 190, 280, 70);
  totals.Caption = "合計";
  kit::label(amountLabel, totals, "應付: 1,280", 12, 28);
  kit::place(branches, otherSheet, 6, 6, 280, 80);
  branches.Items = {"總店", "台北店", "台中店"};
  kit::place(columnsList, otherSheet, 6, 92, 280, 64);
  columnsList.Columns = 2;
  columnsList.ItemHeight = 18;
  columnsList.Items = {"編號", "名稱", "數量", "單價", "金額", "備註"};
  kit::place(photo, otherSheet, 6, 162, 80, 60);
  photo.Stretch = true;
  TBitmap picture;
  // At 4 by 3 the picture has the proportions of the 80 by 60 control, so stretching turns each
  // pixel into a 20 by 20 block.
  picture.setSize(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) picture.setPixel(x, y, x < 2 ? 0xFFCC3300u : 0xFF0033CCu);
  photo.Picture.Bitmap = picture;
  kit::place(light, otherSheet, 100, 162, 60, 60);
  light.Shape = TShapeType::stCircle;
  light.Brush.Color = clLime;

  // The order lines: a hundred of them, whole rows selected, columns sized
  // by dragging their header borders (both switched on after creation).
  kit::dock(lines, TAlign::alClient);
  kit::setColumns(lines, kLineColumns);
  // Row 0 is kept for the column titles and rows 1 to 100 hold the lines, which is why the loop
  // below starts at 1.
  lines.setRowCount(101);
  lines.setFixedCols(0);
  lines.setDefaultRowHeight(22);
  // Adding with |= keeps the options the grid already has.
  lines.Options |= goRowSelect | goColSizing;
  // Row 5, for example, gets ID 1005, number 5, products[5], quantity 5 % 3 + 1 = 3, price 60 and
  // amount 180.
  for (int r = 1; r <= 100; ++r) {
    lines.Cells[0][r] = std::to_string(1000 + r);
    lines.Cells[1][r] = std::to_string(r);
    lines.Cells[2][r] = products[r % 6];
    lines.Cells[3][r] = std::to_string(r % 3 + 1);
    lines.Cells[4][r] = "60";
    // The 60 here is the unit price written as text in column 4, so the two must change together.
    lines.Cells[5][r] = std::to_string((r % 3 + 1) * 60);
  }
  lines.PopupMenu = &linesMenu;

  // The key is named twice, in the caption for the reader and as the shortcut text, so a new key
  // has to be put in both.
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TShowcaseForm::saveActionExecute, this));
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TShowcaseForm::cancelActionExecute, this));
  clockTimer.setInterval(60000);
  clockTimer.OnTimer = std::bind_front(&TShowcaseForm::clockTimerTimer, this);
  // Sets the bevels of both switches, which nothing above has done. The handler ignores its
  // sender, so null will do.
  productPanelClick(nullptr);
}

void TShowcaseForm::saveActionExecute(TObject*) { log.push_back("save:" + barcode.Text()); }
void TShowcaseForm::cancelActionExecute(TObject*) { log.push_back("cancel"); }
void TShowcaseForm::exitMenuClick(TObject*) { log.push_back("exit"); }

// Logs the grid's row and leaves the line in place. As the titles take row 0, the first order line
// gives "remove:1".
void TShowcaseForm::removeLineMenuClick(TObject*) { log.push_back("remove:" + std::to_string(lines.Row())); }

// The key is logged as its decimal code, so Enter gives "key:13". It comes by reference and is
// left unchanged.
void TShowcaseForm::barcodeKeyDown(TObject*, Word& key, TShiftState) { log.push_back("key:" + std::to_string(key)); }

void TShowcaseForm::productMouseMove(TObject*, TShiftState, int x, int y) {
  int c, r;
  product.MouseToCell(x, y, c, r);
  // A negative column is taken to mean that no cell lies under the pointer, and the text is then
  // empty.
  std::string over = c >= 0 ? product.Cells[c][r] : std::string();
  // Mouse moves come in floods, so a text equal to the last entry is not logged again. Moving
  // within one cell adds one entry, while returning to it after another entry adds a new one.
  if (log.empty() || log.back() != "over:" + over) log.push_back("over:" + over);
}

// Exactly one board switch is lowered: the active one.
void TShowcaseForm::productPanelClick(TObject*) {
  productPanel.BevelOuter = TBevelCut::bvLowered;
  packagePanel.BevelOuter = TBevelCut::bvRaised;
  category.Color = kProductBoardColor;
  category.Invalidate();
}

// Counterpart of productPanelClick. Both must set the same properties, or a switch would leave
// something of the other state behind, such as two lowered panels.
void TShowcaseForm::packagePanelClick(TObject*) {
  productPanel.BevelOuter = TBevelCut::bvRaised;
  packagePanel.BevelOuter = TBevelCut::bvLowered;
  category.Color = kPackageBoardColor;
  category.Invalidate();
}

// The boards pick their cells themselves: the grid's own selection is refused.
void TShowcaseForm::boardSelectCell(TObject* sender, int col, int row, bool& canSelect) {
  canSelect = false;
  // Both boards share this handler and the sender tells them apart. The unchecked cast requires
  // that it is bound to nothing but string grids.
  auto* board = static_cast<TStringGrid*>(sender);
  log.push_back("board:" + board->Cells[col][row]);
}

void TShowcaseForm::clockTimerTimer(TObject*) { status.Panels[1].Text = TimeToStr(Now()); }

}  // namespace sample
