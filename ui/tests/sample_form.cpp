/*
 * Builds two forms in their constructors and connects the handlers to controls, actions and a
 * timer. A button and a shortcut can run the same action, and many handlers add a text to log, so
 * the order of events can be read afterwards. Opening runs the nested dialog modally: its actions
 * set ModalResult, and the result and the typed text then go into the log. The grid's handlers
 * decide which cells can be selected, which columns sort and how cells are painted.
 */
#include "ui/tests/sample_form.h"

#include <functional>

namespace sample {

using namespace ui;

TNestedForm::TNestedForm(TComponent* owner) : TForm(owner) {
  Name = "NestedForm";
  Caption = "輸入字串";
  Position = TPosition::poScreenCenter;
  setClientSize(400, 200);
  msg.setBounds(20, 20, 360, 30);
  msg.Caption = "請輸入字串:";
  inputText.setBounds(20, 60, 360, 24);
  okButton.setBounds(80, 120, 100, 40);
  cancelButton.setBounds(220, 120, 100, 40);

  yesAction.setCaption("確定 F4");
  yesAction.ShortCut = TextToShortCut("F4");
  // The handler is bound to this form by pointer; the action is a member of the form, so the two
  // go together.
  yesAction.OnExecute = std::bind_front(&TNestedForm::yesActionExecute, this);
  noAction.setCaption("取消 Esc");
  noAction.ShortCut = TextToShortCut("Esc");
  noAction.OnExecute = std::bind_front(&TNestedForm::noActionExecute, this);
  // No button carries this action: its shortcut, F9, is what runs it.
  skipAction.ShortCut = TextToShortCut("F9");
  skipAction.OnExecute = std::bind_front(&TNestedForm::skipActionExecute, this);
  okButton.setAction(&yesAction);
  cancelButton.setAction(&noAction);
}

// Setting ModalResult ends ShowModal and becomes its return value.
void TNestedForm::yesActionExecute(TObject*) { ModalResult = mrOk; }
void TNestedForm::noActionExecute(TObject*) { ModalResult = mrCancel; }
void TNestedForm::skipActionExecute(TObject*) { ModalResult = 9; }

TSampleForm::TSampleForm(TComponent* owner) : TForm(owner) {
  Name = "SampleForm";
  Caption = "銷售單";
  setClientSize(800, 600);

  topPanel.Align = TAlign::alTop;
  topPanel.Height = 80;
  topPanel.BevelOuter = TBevelCut::bvLowered;
  title.setParent(&topPanel);
  title.setBounds(8, 8, 200, 20);
  title.Caption = "銷售單";
  title.Font.setSize(12);
  title.Font.Style = fsBold;
  barcodeLabel.setParent(&topPanel);
  barcodeLabel.setBounds(8, 44, 40, 20);
  barcodeLabel.Caption = "條碼:";
  barcode.setParent(&topPanel);
  barcode.setBounds(52, 40, 160, 24);
  barcode.CharCase = TEditCharCase::ecUpperCase;
  barcode.OnKeyPress = std::bind_front(&TSampleForm::barcodeKeyPress, this);
  saveButton.setParent(&topPanel);
  saveButton.setBounds(230, 36, 100, 32);
  openButton.setParent(&topPanel);
  openButton.setBounds(340, 36, 100, 32);
  printCheck.setParent(&topPanel);
  printCheck.setBounds(460, 10, 100, 20);
  printCheck.Caption = "列印";
  printCheck.OnClick = std::bind_front(&TSampleForm::printCheckClick, this);
  dineIn.setParent(&topPanel);
  dineIn.setBounds(460, 34, 80, 20);
  dineIn.Caption = "內用";
  dineIn.setChecked(true);
  takeAway.setParent(&topPanel);
  takeAway.setBounds(460, 56, 80, 20);
  takeAway.Caption = "外帶";
  payment.setParent(&topPanel);
  payment.setBounds(580, 10, 140, 24);
  payment.Style = TComboBoxStyle::csDropDownList;
  payment.Items = {"現金", "信用卡", "禮券"};
  // The index refers to Items, so the list must be filled first.
  payment.setItemIndex(0);
  photo.setParent(&topPanel);
  photo.setBounds(730, 8, 60, 60);
  photo.Stretch = true;
  light.setParent(&topPanel);
  light.setBounds(580, 44, 24, 24);
  light.Shape = TShapeType::stCircle;
  light.Brush.Color = clLime;

  status.Panels = {{"就緒", 200, TAlignment::taLeftJustify}, {"", 100, TAlignment::taLeftJustify}};

  pages.Align = TAlign::alRight;
  pages.Width = 260;
  mainSheet.Caption = "主頁";
  otherSheet.Caption = "其他";
  remark.setParent(&mainSheet);
  remark.setBounds(4, 4, 240, 80);
  branches.setParent(&mainSheet);
  branches.setBounds(4, 90, 240, 80);
  branches.Items = {"總店", "分店"};
  columns.setParent(&mainSheet);
  columns.setBounds(4, 176, 240, 80);
  columns.Items = {"編號", "名稱", "金額"};
  totals.setParent(&mainSheet);
  totals.setBounds(4, 262, 240, 120);
  totals.Caption = "數量";
  quantity.setParent(&totals);
  quantity.setBounds(8, 24, 80, 24);
  quantityUpDown.setParent(&totals);
  quantityUpDown.setBounds(90, 24, 17, 24);
  // The range 1 to 99 and the linked edit are in place before the position is set to 1.
  quantityUpDown.Min = 1;
  quantityUpDown.Max = 99;
  quantityUpDown.Associate = &quantity;
  quantityUpDown.setPosition(1);
  transDate.setParent(&totals);
  transDate.setBounds(8, 56, 200, 24);
  progress.setParent(&totals);
  progress.setBounds(8, 88, 200, 16);

  // The grid takes what the others leave of the 800 x 600 client area: pages has 260 of the width
  // and topPanel 80 of the height.
  grid.Align = TAlign::alClient;
  grid.setColCount(4);
  grid.setRowCount(4);
  grid.setFixedCols(0);
  grid.setFixedRows(1);
  // Column 0 holds 11, 12 and 13 for the rows but is 1 pixel wide, so it can hardly be seen.
  grid.ColWidths = {1, 120, 80, 80};
  grid.setDefaultRowHeight(24);
  grid.Options |= goRowSelect;
  grid.SortSettings.Show = true;
  grid.Cells[1][0] = "名稱";
  grid.Cells[2][0] = "數量";
  grid.Cells[3][0] = "備註";
  const char* rows[][4] = {{"11", "咖啡", "10", "b"}, {"12", "紅茶", "9", "a"}, {"13", "奶茶", "100", "c"}};
  // Cells is indexed by column first, and row 0 is the heading, so rows[0][1], 咖啡, goes to
  // Cells[1][1].
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) grid.Cells[c][r + 1] = rows[r][c];
  // Connected after the cells are filled, so filling them cannot call these handlers.
  grid.OnSelectCell = std::bind_front(&TSampleForm::gridSelectCell, this);
  grid.OnDrawCell = std::bind_front(&TSampleForm::gridDrawCell, this);
  grid.OnCanSort = std::bind_front(&TSampleForm::gridCanSort, this);

  saveAction.setCaption("儲存 F2");
  saveAction.ShortCut = TextToShortCut("F2");
  saveAction.OnExecute = std::bind_front(&TSampleForm::saveActionExecute, this);
  // Cancel and insert have no button here and are run by their shortcuts. Esc adds a log entry and
  // sets no ModalResult.
  cancelAction.setCaption("取消 Esc");
  cancelAction.ShortCut = TextToShortCut("Esc");
  cancelAction.OnExecute = std::bind_front(&TSampleForm::cancelActionExecute, this);
  insertItemAction.setCaption("Ctrl+A");
  insertItemAction.ShortCut = TextToShortCut("Ctrl+A");
  insertItemAction.OnExecute = std::bind_front(&TSampleForm::insertItemActionExecute, this);
  openAction.setCaption("開啟 F5");
  openAction.ShortCut = TextToShortCut("F5");
  openAction.OnExecute = std::bind_front(&TSampleForm::openActionExecute, this);
  saveButton.setAction(&saveAction);
  openButton.setAction(&openAction);

  pollTimer.setInterval(30000);
  pollTimer.OnTimer = std::bind_front(&TSampleForm::pollTimerTimer, this);
  // Comes last, when the sizes and Align values that the layout depends on are set.
  realign();
}

void TSampleForm::saveActionExecute(TObject*) { log.push_back("save:" + barcode.Text()); }
void TSampleForm::cancelActionExecute(TObject*) { log.push_back("cancel"); }
void TSampleForm::insertItemActionExecute(TObject*) { log.push_back("insert"); }

void TSampleForm::openActionExecute(TObject*) {
  TNestedForm nested(this);
  // Returns once the dialog has closed. nested lives until the end of this function, so its text
  // can still be read: typing abc and pressing F9 logs nested:9:abc.
  lastModalResult = nested.ShowModal();
  log.push_back("nested:" + std::to_string(lastModalResult) + ":" + nested.inputText.Text());
}

void TSampleForm::barcodeKeyPress(TObject*, char& key) {
  // 13 is Enter; other keys go on to the edit unchanged. Setting key to 0 marks Enter as used.
  if (key != 13) return;
  key = 0;
  log.push_back("enter:" + barcode.Text());
}

void TSampleForm::gridSelectCell(TObject*, int col, int row, bool& canSelect) {
  // The third data row is a note line that cannot be chosen.
  canSelect = grid.Cells[3][row] != "c";
  log.push_back("select:" + std::to_string(col) + "," + std::to_string(row) + (canSelect ? "" : ":refused"));
}

void TSampleForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState state) {
  (void)state;
  TCanvas& canvas = grid.Canvas;
  // One canvas serves the whole grid, so both colours are set for each cell and not left over from
  // the last.
  canvas.Font.Color = clBlack;
  canvas.Brush.Color = row == 0 ? grid.FixedColor : kRowColor;
  canvas.FillRect(rect);
  const std::string& text = grid.Cells[col][row];
  // Centres the text in the cell's height: in a row of 24 pixels, text 16 high starts 4 below the
  // top.
  canvas.TextOut(rect.Left + 1, rect.Top + (rect.Height() - canvas.TextHeight(text)) / 2, text);
}

// Refuses column 0, the narrow one without a heading, and allows the others.
void TSampleForm::gridCanSort(TObject*, int col, bool& doSort) { doSort = col != 0; }

void TSampleForm::pollTimerTimer(TObject*) { log.push_back("poll"); }

void TSampleForm::printCheckClick(TObject*) { log.push_back(printCheck.Checked() ? "print:on" : "print:off"); }

}  // namespace sample
