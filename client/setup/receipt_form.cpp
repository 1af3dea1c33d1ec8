/*
 * Keeps the design of a receipt as one layout record, draws receipt pages from it, and lets the
 * user edit it and store several named layouts on the server. Opening the form lists the layouts
 * and fetches the first; fetching fills the record, then the boxes, then redraws the sample page.
 * Edits travel the other way: takeEdits checks the boxes and writes them to the record, and
 * drawing takes its positions and fonts from there, so an edit shows only after takeEdits has
 * accepted it. The sample page and real invoices share drawPage, which needs tableRightMm computed
 * beforehand and leaves the table's bottom edge in tableBottomUnits. buildInvoice must run before
 * printInvoice, which only sends the pages already built.
 */
#include "client/setup/receipt_form.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "client/layouts/layout_editing.h"
#include "client/orders/core/link_exchange.h"
#include "schema/defaults.h"
#include "link/records/setup_orders.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;
using layout_drawing::blockLines;
using layout_drawing::makeFont;
using layout_drawing::storedFont;
using layout_drawing::textAt;
using layout_drawing::textEndingAt;

namespace {

// Added after the five stored widths wherever the grid is sized or the table's right edge is
// worked out; the places have to agree, or the right-aligned texts would leave the table's edge.
constexpr int amountColumnWidth = 80;  // pixels; the amount column is not stored
// A width of 5 becomes 0 at the next refresh, while 6 stays as it is.
constexpr int narrowestColumn = 6;     // pixels; a narrower column is dragged shut
const char* const headers[6] = {"編號", "名稱", "數量", "單價", "原價", "金額"};
// The line-grid column each item-table column shows.
constexpr int sourceColumn[6] = {1, 2, 3, 4, 8, 5};
const char* const tableName = "ReceiptSetup";

// The sample lines of the designer's page.
layout_drawing::LineRows sampleLines() {
  // Each row is indexed by line-grid column, not by item-table column, so that drawPage can read
  // the samples through sourceColumn just as it reads real order lines.
  layout_drawing::LineRows lines(2);
  const char* first[] = {"0001", "示範貨品 A", "2", "500", "1000", "600"};
  const char* second[] = {"0001", "示範貨品 B", "3", "1000", "3000", "1200"};
  for (int k = 0; k < 6; ++k) {
    // Values 0 to 3 go to grid columns 1 to 4, value 4 to column 5 and value 5 to column 8. Since
    // sourceColumn crosses the last two back, "1000" of the first line appears under 金額 and "600"
    // under 原價. The two amounts, 1000 and 3000, add up to the 4000 that refreshClick prints as the
    // total.
    const int col = k < 5 ? (k < 4 ? k + 1 : 5) : 8;
    lines[0][static_cast<std::size_t>(col)] = first[k];
    lines[1][static_cast<std::size_t>(col)] = second[k];
  }
  return lines;
}

}  // namespace

// The five controls are named after the block: a block called "foot" owns "footCaption", "foot",
// "footTop", "footLeft" and "footFont". Renaming a block therefore renames all of its controls.
TReceiptForm::Block::Block(TReceiptForm* form, const char* name, bool lines)
    : caption(form, std::string(name) + "Caption"),
      text(form, name),
      top(form, std::string(name) + "Top"),
      left(form, std::string(name) + "Left"),
      font(form, std::string(name) + "Font") {
  text.WordWrap = false;
  (void)lines;
}

TReceiptForm::TReceiptForm(TComponent* owner) : TLForm(owner) {
  Name = "ReceiptForm";
  Caption = "單據設定";
  setClientSize(1000, 700);
  // The designed client area of 1000 by 700 cannot fit on a screen of 800 by 600, so there the
  // window takes the whole screen instead.
  if (Screen().Width == 800 && Screen().Height == 600) WindowState = TWindowState::wsMaximized;
  // Gives the record usable values before anything is fetched; showLayout and computeTableRight at
  // the end of the constructor already read it.
  fillInitialReceiptSetup(layout_.record);

  kit::dock(topPanel, TAlign::alTop, 40);
  kit::label(categoryCaption, topPanel, "格式:", 8, 12);
  kit::place(category, topPanel, 52, 8, 200, 24).Style = TComboBoxStyle::csDropDownList;
  kit::Row(topPanel, 260, 8, 24).add(insertCategory, 70).add(updateCategory, 70).add(deleteCategory, 70).add(
      BitBtn1, 80);
  insertCategory.Caption = "加入";
  updateCategory.Caption = "更改";
  deleteCategory.Caption = "刪除";

  kit::place(positionGroup, 8, 48, 470, 420).Caption = "位置設定";
  kit::label(topHead, positionGroup, "直(mm)", 316, 16);
  kit::label(leftHead, positionGroup, "橫(mm)", 372, 16);
  // Running top of the next row: each block moves it by its own height plus a gap of 4. From 36
  // the six blocks start at 36, 64, 92, 152, 180 and 256, which leaves the picture row at 284. A
  // changed height or an added block shifts everything below it, and the group's height of 420 has
  // to hold the result.
  int y = 36;
  const std::tuple<Block*, const char*, int> blocks[] = {
      {&chinese, "公司名稱 (中):", 24}, {&english, "公司名稱 (英):", 24}, {&address, "地址:", 56},
      {&title, "標題:", 24},           {&foot, "尾部:", 72},           {&remarkBlock, "備註:", 24}};
  for (const auto& [block, text, height] : blocks) {
    kit::label(block->caption, positionGroup, text, 8, y + 4);
    kit::place(block->text, positionGroup, 110, y, 200, height);
    kit::place(block->top, positionGroup, 316, y, 50, 24);
    kit::place(block->left, positionGroup, 372, y, 50, 24);
    kit::place(block->font, positionGroup, 428, y, 36, 24).Caption = "字";
    y += height + 4;
  }
  kit::label(imageCaption, positionGroup, "圖案:", 8, y + 4);
  kit::place(image, positionGroup, 110, y, 100, 60).Stretch = true;
  kit::place(imageButton, positionGroup, 216, y, 80, 24).Caption = "加入圖案";
  kit::place(deleteImageButton, positionGroup, 216, y + 28, 80, 24).Caption = "刪除圖案";
  kit::label(imageTopCaption, positionGroup, "直:", 300, y + 4);
  kit::place(imageTop, positionGroup, 316, y, 36, 24);
  kit::label(imageLeftCaption, positionGroup, "橫:", 356, y + 4);
  kit::place(imageLeft, positionGroup, 372, y, 50, 24);

  kit::place(tableGroup, 8, 474, 470, 60).Caption = "表格設定";
  const std::pair<TEdit*, const char*> tableBoxes[4] = {
      {&tableTop, "直(mm):"}, {&tableLeft, "橫(mm):"}, {&row, "行數:"}, {&tableHeight, "行高:"}};
  for (int k = 0; k < 4; ++k) {
    kit::label(tableCaptions[k], tableGroup, tableBoxes[k].second, 8 + k * 100, 24);
    kit::place(*tableBoxes[k].first, tableGroup, 58 + k * 100, 20, 40, 24);
  }
  kit::place(tableFontButton, tableGroup, 420, 20, 36, 24).Caption = "字";
  kit::place(paperGroup, 8, 540, 470, 60).Caption = "紙張設定";
  // A size's unit stands after its box, not under it.
  const std::pair<TEdit*, const char*> paperBoxes[3] = {
      {&pageHeight, "高度:"}, {&pageWidth, "寬度:"}, {&printCount, "列印張數:"}};
  for (int k = 0; k < 3; ++k) {
    kit::label(paperCaptions[k], paperGroup, paperBoxes[k].second, 8 + k * 120, 24);
    // The third caption is longer, so its box moves 20 further right: the boxes start at 44, 164
    // and 304. The first two end at 88 and 208, just before their units at 92 and 212.
    kit::place(*paperBoxes[k].first, paperGroup, 44 + k * 120 + (k == 2 ? 20 : 0), 20, 44, 24);
  }
  for (int k = 0; k < 2; ++k) kit::label(paperUnits[k], paperGroup, "(mm)", 92 + k * 120, 24);
  kit::place(background, paperGroup, 380, 20, 80, 24).Caption = "低面";

  kit::place(preview, 486, 48, 506, 470);
  kit::place(table, 486, 524, 506, 50);
  kit::place(printMethod, 486, 580, 100, 24).Caption = "列印付款";
  kit::place(printEmployee, 592, 580, 100, 24).Caption = "列印員工";
  kit::place(buttonPanel, 0, 650, 1000, 50);
  kit::Row(buttonPanel, 486, 10, 30)
      .add(refresh, 100)
      .add(zoomIn, 60)
      .add(zoomOut, 60)
      .add(printButton, 100)
      .add(cCancel, 100);

  // The item grid: six columns, the header row fixed, widths dragged.
  table.setColCount(6);
  table.setRowCount(2);
  table.setFixedCols(0);
  table.setFixedRows(1);
  table.Options |= goColSizing;
  // These widths hold only until showLayout, later in this constructor, puts the record's widths
  // in their place.
  table.ColWidths = {80, 320, 50, 80, 80, amountColumnWidth};
  for (int col = 0; col < 6; ++col) table.Cells[col][0] = headers[col];

  kit::bindAction(refreshAction, "預覽收據", "F5", [this](TObject* s) { refreshClick(s); });
  kit::bindAction(zoomInAction, "大", "F8", [this](TObject* s) { zoomInClick(s); });
  kit::bindAction(zoomOutAction, "小", "F9", [this](TObject* s) { zoomOutClick(s); });
  kit::bindAction(printAction, "列印收據", "F10", [this](TObject* s) { printButtonClick(s); });
  kit::bindAction(cancelAction, "退出 Esc", "Esc", [this](TObject*) { Close(); });
  kit::bindAction(helpAction, "說明 F1", "F1",
                  [](TObject*) { layout_editing::openHelp("/client_help/setting.htm"); });
  refresh.setAction(&refreshAction);
  zoomIn.setAction(&zoomInAction);
  zoomOut.setAction(&zoomOutAction);
  printButton.setAction(&printAction);
  cCancel.setAction(&cancelAction);
  BitBtn1.setAction(&helpAction);
  // Both boxes change what stands under the table, so a click redraws the sample at once.
  // showLayout also sets them, which is why refreshClick tests showing_.
  for (TCheckBox* box : {&printMethod, &printEmployee})
    box->OnClick = [this](TObject* s) { refreshClick(s); };
  // Each font button names the record's font and colour fields to edit, along with the font to
  // start from when storedFont needs its fallback.
  chinese.font.OnClick = [this](TObject*) {
    fontButton(&ReceiptSetup::chineseFont, &ReceiptSetup::chineseColor, makeFont("細明體", 27, true));
  };
  english.font.OnClick = [this](TObject*) {
    fontButton(&ReceiptSetup::englishFont, &ReceiptSetup::englishColor, makeFont("Times New Roman", 24, true));
  };
  address.font.OnClick = [this](TObject*) {
    fontButton(&ReceiptSetup::addressFont, &ReceiptSetup::addressColor, makeFont("細明體", 11, false));
  };
  foot.font.OnClick = [this](TObject*) {
    fontButton(&ReceiptSetup::footFont, &ReceiptSetup::footColor, makeFont("細明體", 11, false));
  };
  title.font.OnClick = [this](TObject*) {
    fontButton(&ReceiptSetup::titleFont, &ReceiptSetup::titleColor, makeFont("細明體", 32, true));
  };
  remarkBlock.font.OnClick = [this](TObject*) {
    fontButton(&ReceiptSetup::remarkFont, &ReceiptSetup::remarkColor, makeFont("細明體", 16, false));
  };
  tableFontButton.OnClick = [this](TObject*) {
    fontButton(&ReceiptSetup::tableFont, &ReceiptSetup::tableColor, makeFont("Arial", 13, false));
  };
  // picture_ is the working copy of the picture: the image control only displays it,
  // drawFixedContent draws it, and takeEdits stores it in the record. Any change has to be made to
  // picture_ first and then shown.
  imageButton.OnClick = [this](TObject* s) {
    layout_editing::choosePicture(this, layout_editing::jpegOrBitmapFilter, true, picture_);
    image.Picture.Bitmap = picture_;
    refreshClick(s);
  };
  deleteImageButton.OnClick = [this](TObject* s) {
    picture_ = TBitmap();
    image.Picture.Bitmap = picture_;
    refreshClick(s);
  };
  category.OnChange = [this](TObject* s) { categoryChange(s); };
  insertCategory.OnClick = [this](TObject* s) { insertCategoryClick(s); };
  updateCategory.OnClick = [this](TObject* s) { updateCategoryClick(s); };
  deleteCategory.OnClick = [this](TObject* s) { deleteCategoryClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };

  // Printing the grid calls back for each cell, so GmGridPrint1DrawCell decides what a cell looks
  // like on paper, and there the table's bottom edge is noted as well.
  GmGridPrint1.Preview = &preview;
  GmGridPrint1.Grid = &table;
  GmGridPrint1.OnDrawCell = [this](TObject* s, int col, int r, TRect rect, TCanvas& canvas) {
    GmGridPrint1DrawCell(s, col, r, rect, canvas);
  };
  showLayout();
  computeTableRight();
  loadLanguageFile();
}

// ---- the layout ------------------------------------------------------------------------------

void TReceiptForm::loadLayout(WWWconnection& con) {
  // Reads the record from the link, then copies out what the form keeps beside it. The id and
  // version are held apart because takeEdits writes them back into the record with the edits, and
  // picture_ has to be set before showLayout displays it.
  layout_.read(con);
  loaded_ = true;
  const ReceiptSetup& r = layout();
  layoutId = r.id;
  layoutVersion = r.version;
  picture_ = layout_editing::storedPicture(r.image);
  computeTableRight();
  showLayout();
  // A size that is zero or negative falls back to 210 by 297 mm, the A4 sheet; buildInvoice,
  // printInvoice and refreshClick use the same rule, so a change here belongs in all of them.
  page.setCustomPaperSize(r.pageWidth > 0 ? r.pageWidth : 210, r.pageHeight > 0 ? r.pageHeight : 297);
}

void TReceiptForm::showLayout() {
  // While this is set refreshClick returns at once. Otherwise a control that reports a change
  // while being filled could start takeEdits, which would write half-filled boxes back over the
  // record being shown.
  showing_ = true;
  const ReceiptSetup& r = layout();
  // The remark's text comes from the form's own `remark`, not from the record, which holds only
  // its position, font and colour.
  const std::tuple<Block*, const char*, int, int> blocks[] = {
      {&chinese, r.chinese, r.chineseTop, r.chineseLeft}, {&english, r.english, r.englishTop, r.englishLeft},
      {&address, r.address, r.addressTop, r.addressLeft}, {&title, r.title, r.titleTop, r.titleLeft},
      {&foot, r.foot, r.footTop, r.footLeft},             {&remarkBlock, remark.c_str(), r.remarkTop, r.remarkLeft}};
  for (const auto& [block, text, top, left] : blocks) {
    block->text.setText(text);
    block->top.setText(std::to_string(top));
    block->left.setText(std::to_string(left));
  }
  imageTop.setText(std::to_string(r.imageTop));
  imageLeft.setText(std::to_string(r.imageLeft));
  image.Picture.Bitmap = picture_;
  tableTop.setText(std::to_string(r.tableTop));
  tableLeft.setText(std::to_string(r.tableLeft));
  row.setText(std::to_string(r.row));
  tableHeight.setText(std::to_string(r.tableHeight));
  pageHeight.setText(layout_editing::decimalText(r.pageHeight));
  pageWidth.setText(layout_editing::decimalText(r.pageWidth));
  printCount.setText(std::to_string(r.printCount));
  background.setChecked(r.background);
  printMethod.setChecked(r.printMethod);
  printEmployee.setChecked(r.printEmployee);
  table.ColWidths = {r.col0, r.col1, r.col2, r.col3, r.col4, amountColumnWidth};
  showing_ = false;
}

// Moves the boxes into the record, all or nothing: every number is read into a local first, and
// the record is touched only when all of them are good. On a refusal it returns false with the
// reason in `error`, and the record keeps its earlier values. Fonts and colours are not taken
// here, as fontButton writes them to the record directly.
bool TReceiptForm::takeEdits(std::string& error) {
  // One reader serves all the boxes and is asked once, after the last, whether everything was
  // readable; the label passed with each box tells the user which one is meant. The row and copy
  // counts are limited to -128 to 127 because the record stores them in a signed byte.
  layout_editing::NumberReader n;
  const int chineseTop = n.whole(chinese.top, "公司名稱 (中): 直(mm)"),
            chineseLeft = n.whole(chinese.left, "公司名稱 (中): 橫(mm)"),
            englishTop = n.whole(english.top, "公司名稱 (英): 直(mm)"),
            englishLeft = n.whole(english.left, "公司名稱 (英): 橫(mm)"),
            addressTop = n.whole(address.top, "地址: 直(mm)"), addressLeft = n.whole(address.left, "地址: 橫(mm)"),
            titleTop = n.whole(title.top, "標題: 直(mm)"), titleLeft = n.whole(title.left, "標題: 橫(mm)"),
            footTop = n.whole(foot.top, "尾部: 直(mm)"), footLeft = n.whole(foot.left, "尾部: 橫(mm)"),
            remarkTop = n.whole(remarkBlock.top, "備註: 直(mm)"),
            remarkLeft = n.whole(remarkBlock.left, "備註: 橫(mm)"), picTop = n.whole(imageTop, "圖案: 直"),
            picLeft = n.whole(imageLeft, "圖案: 橫"), top = n.whole(tableTop, "表格 直(mm):"),
            left = n.whole(tableLeft, "表格 橫(mm):"), rows = n.whole(row, "行數:", -128, 127),
            height = n.whole(tableHeight, "行高:"), copies = n.whole(printCount, "列印張數:", -128, 127);
  const double paperHeight = n.decimal(pageHeight, "高度:"), paperWidth = n.decimal(pageWidth, "寬度:");
  if (!n.ok()) {
    error = n.message();
    return false;
  }
  // A page of no item rows would never fill: at least one.
  if (rows < 1) {
    error = "行數: 最少要有一行.";
    return false;
  }
  ReceiptSetup& r = layout_.record;
  // The texts point into these until the record keeps its own copies.
  const std::string texts[] = {chinese.text.Text(), english.text.Text(), address.text.Text(),
                               title.text.Text(),   foot.text.Text(),    layoutId};
  r.chinese = texts[0].c_str();
  r.english = texts[1].c_str();
  r.address = texts[2].c_str();
  r.title = texts[3].c_str();
  r.foot = texts[4].c_str();
  r.id = texts[5].c_str();
  // Has to come before `texts` goes out of scope on return, and after the last of the six pointers
  // is set.
  layout_.keepTexts();
  remark = remarkBlock.text.Text();
  // The version goes back as it was fetched, or as advanced by an update that succeeded, so that
  // the server can tell whether somebody else has changed the layout since.
  r.version = static_cast<std::int8_t>(layoutVersion);
  r.chineseTop = static_cast<std::int16_t>(chineseTop);
  r.chineseLeft = static_cast<std::int16_t>(chineseLeft);
  r.englishTop = static_cast<std::int16_t>(englishTop);
  r.englishLeft = static_cast<std::int16_t>(englishLeft);
  r.addressTop = static_cast<std::int16_t>(addressTop);
  r.addressLeft = static_cast<std::int16_t>(addressLeft);
  r.titleTop = static_cast<std::int16_t>(titleTop);
  r.titleLeft = static_cast<std::int16_t>(titleLeft);
  r.footTop = static_cast<std::int16_t>(footTop);
  r.footLeft = static_cast<std::int16_t>(footLeft);
  r.remarkTop = static_cast<std::int16_t>(remarkTop);
  r.remarkLeft = static_cast<std::int16_t>(remarkLeft);
  r.imageTop = static_cast<std::int16_t>(picTop);
  r.imageLeft = static_cast<std::int16_t>(picLeft);
  r.tableTop = static_cast<std::int16_t>(top);
  r.tableLeft = static_cast<std::int16_t>(left);
  r.row = static_cast<std::int8_t>(rows);
  r.tableHeight = static_cast<std::int16_t>(height);
  r.printCount = static_cast<std::int8_t>(copies);
  r.pageHeight = static_cast<float>(paperHeight);
  r.pageWidth = static_cast<float>(paperWidth);
  r.background = background.Checked();
  r.printMethod = printMethod.Checked();
  r.printEmployee = printEmployee.Checked();
  // Takes the widths as the user dragged them in the grid. Only the first five have a field; the
  // sixth is amountColumnWidth.
  std::int16_t* widths[5] = {&r.col0, &r.col1, &r.col2, &r.col3, &r.col4};
  for (int col = 0; col < 5; ++col) *widths[col] = static_cast<std::int16_t>(table.ColWidths[static_cast<std::size_t>(col)]);
  layout_editing::storeJpeg(picture_, r.image);
  return true;
}

bool TReceiptForm::formToRecord(std::string& error) { return takeEdits(error); }

// Works from the record's widths, not the grid's, so it must follow whatever changes the record.
// Widths of 80, 320, 50, 80 and 80 with the amount column's 80 make 690 pixels, which are turned
// into millimetres, added to the table's left edge and cut to whole millimetres. The date, number
// and total are aligned to the result.
void TReceiptForm::computeTableRight() {
  const ReceiptSetup& r = layout();
  const int pixels = r.col0 + r.col1 + r.col2 + r.col3 + r.col4 + amountColumnWidth;
  tableRightMm = static_cast<std::int32_t>(r.tableLeft + layout_drawing::pixelsToMm(pixels));
}

TFont TReceiptForm::tableFont() const {
  return storedFont(layout().tableFont, layout().tableColor, makeFont("Arial", 13, false));
}

// The two member pointers select which font and colour of the record to edit, so one routine
// serves all seven buttons. The choice survives the refresh that follows because takeEdits leaves
// the font fields alone.
void TReceiptForm::fontButton(dbArray<signed char> ReceiptSetup::*font, std::int32_t ReceiptSetup::*color,
                              const TFont& fallback) {
  ReceiptSetup& r = layout_.record;
  TFont f = storedFont(r.*font, r.*color, fallback);
  if (layout_editing::chooseFont(f)) layout_editing::storeFont(f, r.*font, r.*color);
  refreshClick(this);
}

// ---- building the pages ------------------------------------------------------------------------

void TReceiptForm::drawFixedContent(TCanvas& canvas) {
  const ReceiptSetup& r = layout();
  const TFont plain = makeFont("細明體", 11, false);
  // Drawn before the texts, so a text placed over the picture stays visible. The picture takes
  // half its pixel size on the page: one of 400 by 200 covers 200 by 100 page pixels.
  if (!picture_.Empty()) {
    const int x = mmToPagePixels(r.imageLeft), y = mmToPagePixels(r.imageTop);
    canvas.StretchDraw({x, y, x + picture_.Width() / 2, y + picture_.Height() / 2}, picture_);
  }
  // Draws a text as a single piece. A top of zero or less leaves the text out, which is how a
  // layout hides one; the picture has no such rule.
  auto text = [&](const char* t, int left, int top, const dbArray<signed char>& font, int color) {
    if (top <= 0) return;
    canvas.Font = storedFont(font, color, plain);
    textAt(canvas, left, top, t);
  };
  // For the address and the foot, which may have several lines. With a top of 30 and a step of 4,
  // the lines stand at 30, 34 and 38 mm.
  auto block = [&](const char* t, int left, int top, const dbArray<signed char>& font, int color) {
    if (top <= 0) return;
    canvas.Font = storedFont(font, color, plain);
    // An 8-point block (the 11-pixel default) steps 3 mm, others 4 mm.
    const double step = canvas.Font.Size() == 8 ? 3 : 4;
    const auto lines = blockLines(t);
    for (std::size_t i = 0; i < lines.size(); ++i) textAt(canvas, left, top + static_cast<double>(i) * step, lines[i]);
  };
  text(r.chinese, r.chineseLeft, r.chineseTop, r.chineseFont, r.chineseColor);
  text(r.english, r.englishLeft, r.englishTop, r.englishFont, r.englishColor);
  block(r.address, r.addressLeft, r.addressTop, r.addressFont, r.addressColor);
  block(r.foot, r.footLeft, r.footTop, r.footFont, r.footColor);
  text(remark.c_str(), r.remarkLeft, r.remarkTop, r.remarkFont, r.remarkColor);
  text(r.title, r.titleLeft, r.titleTop, r.titleFont, r.titleColor);
}

// Draws one cell of the item table. The record's `background` flag means that the form draws its
// own captions and rules, for plain paper; without it only the item values are printed, to fall
// into the ruled form already on the stationery.
void TReceiptForm::GmGridPrint1DrawCell(TObject*, int col, int r, TRect rect, TCanvas& canvas) {
  const bool plainPaper = layout().background;
  const bool last = r == table.RowCount() - 1;
  // Noted before the returns below, so it is known for stationery as well; refreshClick places the
  // total from it after the grid has been printed.
  if (last) tableBottomUnits = pagePixelsToUnits(rect).Bottom;
  // Stationery has the header printed on it already.
  if (r == 0 && !plainPaper) return;
  canvas.Pen.Color = plainPaper ? clBlack : clWhite;
  const std::string& text = table.cell(col, r);
  // The code and name columns are aligned left at the top of the cell, the four number columns
  // right and centred vertically.
  if (col >= 2) TGridPrinter::DrawCellText(canvas, rect, text, TAlignment::taRightJustify, TTextLayout::tlCenter);
  else TGridPrinter::DrawCellText(canvas, rect, text, TAlignment::taLeftJustify, TTextLayout::tlTop);
  if (!plainPaper) return;
  auto rule = [&](int x1, int y1, int x2, int y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
  };
  // Horizontal rules stand only above and below the header and under the last row, so item rows
  // have none between them. The sides are drawn for every cell, which joins up into full-height
  // column lines.
  if (r == 0) rule(rect.Left, rect.Top, rect.Right, rect.Top);
  if (r == 0 || last) rule(rect.Left, rect.Bottom, rect.Right, rect.Bottom);
  rule(rect.Left, rect.Top, rect.Left, rect.Bottom);
  rule(rect.Right, rect.Top, rect.Right, rect.Bottom);
}

// Draws one page at the canvas's current page and moves `next` on by the full number of rows, even
// past the last line. The caller uses that to tell whether more pages are needed.
void TReceiptForm::drawPage(const layout_drawing::LineRows& lines, std::size_t& next, const std::string& customer,
                            const std::string& date, const std::string& number) {
  const ReceiptSetup& r = layout();
  const int rows = std::max<int>(1, r.row);
  const bool plainPaper = r.background;
  TCanvas& c = page.Canvas();
  c.Brush.Style = TBrushStyle::bsClear;
  drawFixedContent(c);
  table.setRowCount(rows + 1);
  table.setFixedRows(1);
  table.setDefaultRowHeight(std::max<int>(1, r.tableHeight));
  for (int j = 1; j <= rows; ++j, ++next)
    for (int col = 0; col < 6; ++col)
      table.Cells[col][j] = next < lines.size() ? lines[next][static_cast<std::size_t>(sourceColumn[col])] : "";
  tableLeftMm = r.tableLeft;
  tableTopMm = r.tableTop;
  GmGridPrint1.Font = GmGridPrint1.FixedFont = tableFont();
  GmGridPrint1.Options = 0;
  GmGridPrint1.BottomMarginMm = 0;
  // Draws through GmGridPrint1DrawCell, so the rows, fonts and options must be set by now, and
  // tableBottomUnits is up to date only after it.
  GmGridPrint1.Print(mmToPagePixels(r.tableLeft), mmToPagePixels(r.tableTop));
  // The head lines above the table.
  TFont head = tableFont();
  // The head lines share the table font's face and colour, but are fixed at size 12 without bold
  // or other styles.
  head.setSize(12);
  head.Style = 0;
  c.Font = head;
  // The customer and the number stand 5 mm above the table and the date 5 mm higher still: with
  // the table at 60, that is 55 and 50. On stationery the captions are left out, and blanks hold
  // the customer's name clear of the printed one.
  const double top = r.tableTop - 5;
  textAt(c, r.tableLeft, top, (plainPaper ? "客戶: " : "         ") + customer);
  textEndingAt(c, tableRightMm, top - 5, (plainPaper ? "日期: " : "") + date);
  textEndingAt(c, tableRightMm, top, (plainPaper ? "編號: " : "") + number);
}

void TReceiptForm::buildInvoice(const layout_drawing::LineRows& lines, const std::string& customer,
                                const std::string& date, const std::string& number) {
  const ReceiptSetup& r = layout();
  // Puts the stored widths back, as the grid may still have widths the user dragged without
  // refreshing.
  table.ColWidths = {r.col0, r.col1, r.col2, r.col3, r.col4, amountColumnWidth};
  computeTableRight();
  page.Clear();
  page.setCustomPaperSize(r.pageWidth > 0 ? r.pageWidth : 210, r.pageHeight > 0 ? r.pageHeight : 297);
  std::size_t next = 0;
  // The test comes last so that an order without lines still gives one page. A new page is started
  // only when lines remain: 7 lines at 3 rows move `next` through 3, 6 and 9, giving three pages.
  do {
    if (next > 0) page.NewPage();
    drawPage(lines, next, customer, date, number);
  } while (next < lines.size());
}

// Prints the pages already on `page`. The sheet is set to A4 for the printing only, and the
// layout's own size is put back whether or not Print reports success, so the preview keeps its
// proportions.
bool TReceiptForm::printInvoice(const std::string& printer) {
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  page.setPaperSize(TPaperSize::psA4);
  const bool printed = page.Print(printer, 1, page.PageCount());
  const ReceiptSetup& r = layout();
  page.setCustomPaperSize(r.pageWidth > 0 ? r.pageWidth : 210, r.pageHeight > 0 ? r.pageHeight : 297);
  return printed;
}

// ---- the designer ------------------------------------------------------------------------------

void TReceiptForm::refreshClick(TObject*) {
  // The controls are still being filled by showLayout, so the boxes do not yet hold a complete
  // layout.
  if (showing_) return;
  std::string error;
  // The boxes are checked before the page is cleared, so a bad number leaves the last good sample
  // on view.
  if (!takeEdits(error)) {
    ShowMessage(error);
    return;
  }
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  // A column dragged narrower than 6 pixels is shut.
  for (std::size_t col = 0; col < table.ColWidths.size(); ++col)
    if (table.ColWidths[col] < narrowestColumn) table.ColWidths[col] = 0;
  // The first call checked the boxes; this one carries the widths just shut into the record, which
  // computeTableRight reads next. Only widths have changed in between, so its result is not looked
  // at.
  takeEdits(error);
  const ReceiptSetup& r = layout();
  computeTableRight();
  page.Clear();
  page.setCustomPaperSize(r.pageWidth > 0 ? r.pageWidth : 210, r.pageHeight > 0 ? r.pageHeight : 297);
  // The sample lines appear only for a layout of 3 rows or more: 2 rows give 2 + 1, which is not
  // above 3, and the table stays empty.
  const layout_drawing::LineRows lines = r.row + 1 > 3 ? sampleLines() : layout_drawing::LineRows();
  std::size_t next = 0;
  drawPage(lines, next, "黃小姐", "20/12/2002", "123456");
  TCanvas& c = page.Canvas();
  TFont bold = tableFont();
  bold.Style |= fsBold;
  c.Font = bold;
  // The table's bottom in millimetres plus a gap of 5: 12000 units give 125. It can be read only
  // after drawPage has printed the grid.
  double y = tableBottomUnits / 100 + 5;
  if (r.background) textAt(c, tableRightMm - 30, y, "總額:");
  textEndingAt(c, tableRightMm, y, "4000");
  TFont regular = tableFont();
  regular.Style &= ~fsBold;
  c.Font = regular;
  // Takes the place of the captions on stationery, so the value lands to the right of the printed
  // caption.
  const std::string blanks(15, ' ');
  if (r.printMethod) {
    // The payment method shares the total's line, further left. The employee goes 5 mm below it,
    // or moves up to the total's line when the method is not printed.
    textAt(c, tableRightMm - 80, y, r.background ? "付款方式: 現金" : blanks + "現金");
    y += 5;
  }
  if (r.printEmployee) {
    textAt(c, tableRightMm - 80, y, (r.background ? "負責員工: " : blanks) + "陳大文");
    y += 5;
  }
  preview.Invalidate();
}

void TReceiptForm::printButtonClick(TObject* sender) {
  // printInvoice sends whatever stands on `page`, so the sample has to be drawn first.
  refreshClick(sender);
  printInvoice("");
}

void TReceiptForm::zoomInClick(TObject*) { layout_editing::zoomIn(preview); }

void TReceiptForm::zoomOutClick(TObject*) { layout_editing::zoomOut(preview); }

// ---- the server's layouts ----------------------------------------------------------------------

void TReceiptForm::FormShow(TObject*) {
  // layoutOids and category.Items run in parallel: the same index is the same layout in both.
  // Whatever adds to or removes from one must do so to the other, since every command finds its
  // oid by the selected index.
  layoutOids.clear();
  category.Items.clear();
  if (serverLink == nullptr) return;
  WWWconnection& con = *serverLink;
  try {
    putString(con, tableName);
    if (!orders::exchange(con, LISTRECORD)) return;
    const std::int32_t count = getValue<std::int32_t>(con);
    // Each entry arrives as oid, code and name. The code has to be read although it is dropped, or
    // the next read would take it for the name.
    for (std::int32_t k = 0; k < count; ++k) {
      layoutOids.push_back(getValue<std::int32_t>(con));
      ::getString(con);  // the layout's code, not shown
      category.Items.push_back(::getString(con));
    }
  } catch (const LinkError&) {
    return;
  }
  if (layoutOids.empty()) return;
  category.setItemIndex(0);
  fetchLayout(layoutOids[0]);
}

// Asks the server for one layout, loads it and redraws the sample. The status is read only when
// the exchange went through, and the record only after STATUS_DONE, so a refused request leaves
// the current layout in place. False means nothing was shown.
bool TReceiptForm::fetchLayout(std::int32_t oid) {
  if (serverLink == nullptr) return false;
  WWWconnection& con = *serverLink;
  try {
    putString(con, tableName);
    putValue<std::int32_t>(con, oid);
    if (!orders::exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return false;
    loadLayout(con);
  } catch (const LinkError&) {
    return false;
  }
  refreshClick(this);
  return true;
}

void TReceiptForm::categoryChange(TObject*) {
  const int index = category.ItemIndex();
  // An index of -1 means nothing is selected.
  if (index < 0 || index >= static_cast<int>(layoutOids.size())) return;
  fetchLayout(layoutOids[static_cast<std::size_t>(index)]);
}

// Sends the record as an INSERT or UPDATE and returns the server's number: for INSERT the new oid
// or a value below STATUS_DONE, for UPDATE a status. A broken link comes back as STATUS_REFUSED.
// The caller must have run takeEdits, because only the name, id and oid are filled in here.
std::int32_t TReceiptForm::sendLayout(std::int32_t code, std::int32_t oid, const std::string& name) {
  if (serverLink == nullptr) return STATUS_REFUSED;
  WWWconnection& con = *serverLink;
  ReceiptSetup& r = layout_.record;
  // A new layout must not carry the id of the one it was copied from. The strings are kept in an
  // array so that the pointers stay good until keepTexts has run.
  const std::string kept[] = {name, code == INSERT ? std::string() : layoutId};
  r.name = kept[0].c_str();
  r.id = kept[1].c_str();
  layout_.keepTexts();
  r.oid = oid;
  try {
    putString(con, tableName);
    // Only an update names its target before the record; the order of these writes is the order of
    // the message.
    if (code == UPDATE) putValue<std::int32_t>(con, oid);
    writeRecord(r, con);
    orders::exchange(con, code);
    return getValue<std::int32_t>(con);
  } catch (const LinkError&) {
    return STATUS_REFUSED;
  }
}

void TReceiptForm::insertCategoryClick(TObject*) {
  std::string name;
  // An empty name brings the question back; only cancelling leaves without a layout.
  do {
    if (!InputQuery(Caption, "輸入設定名稱:", name)) return;
  } while (name.empty());
  std::string error;
  if (!takeEdits(error)) {
    ShowMessage(error);
    return;
  }
  const std::int32_t reply = sendLayout(INSERT, 0, name);
  if (reply < STATUS_DONE) {
    ShowMessage("無法加入.");
    return;
  }
  // Both lists grow together, and the new layout becomes the selected one.
  layoutOids.push_back(reply);
  category.Items.push_back(name);
  category.setItemIndex(static_cast<int>(category.Items.size()) - 1);
  // The new layout as the server keeps it: its own code and version, so a
  // change after the add goes to it and is not refused.
  fetchLayout(reply);
}

void TReceiptForm::updateCategoryClick(TObject*) {
  const int index = category.ItemIndex();
  if (index < 0 || index >= static_cast<int>(layoutOids.size())) return;
  std::string name = category.Items[static_cast<std::size_t>(index)];
  do {
    if (!InputQuery(Caption, "請輸入設定: ", name)) return;
  } while (name.empty());
  std::string error;
  if (!takeEdits(error)) {
    ShowMessage(error);
    return;
  }
  // The version sent is the one takeEdits just put into the record, which is what makes the
  // conflict answer possible.
  const std::int32_t status = sendLayout(UPDATE, layoutOids[static_cast<std::size_t>(index)], name);
  if (status == STATUS_CONFLICT) {
    ShowMessage("這記錄已有其他使用者更改了, 不能更改.");
  } else if (status == STATUS_DONE) {
    // Keeps step with the server's copy, which moved on with this update; without it the user's
    // next change would be taken for a conflict with their own.
    ++layoutVersion;
    layout_.record.version = static_cast<std::int8_t>(layoutVersion);
    category.Items[static_cast<std::size_t>(index)] = name;
  } else {
    ShowMessage("不能更改.");
  }
}

void TReceiptForm::deleteCategoryClick(TObject*) {
  // One layout must remain. With this test and the index check below, at least two exist when one
  // is removed, so layoutOids[0] is still there at the end.
  if (category.Items.size() == 1) {
    ShowMessage("最少要有一個設定.");
    return;
  }
  const int index = category.ItemIndex();
  if (index < 0 || index >= static_cast<int>(layoutOids.size()) || serverLink == nullptr) return;
  const std::string name = category.Items[static_cast<std::size_t>(index)];
  if (MessageDlg("刪除設定'" + name + "'嗎?", MsgType::mtConfirmation, MsgButtons::mbYesNo) != mrYes) return;
  WWWconnection& con = *serverLink;
  // Starts as refused, so a link that fails before the answer is reported like a refusal and the
  // lists stay untouched.
  std::int32_t status = STATUS_REFUSED;
  try {
    putString(con, tableName);
    putValue<std::int32_t>(con, layoutOids[static_cast<std::size_t>(index)]);
    orders::exchange(con, REMOVE);
    status = getValue<std::int32_t>(con);
  } catch (const LinkError&) {
  }
  if (status != STATUS_DONE) {
    ShowMessage("無法刪除 '" + name);
    return;
  }
  // The entry leaves the lists only once the server has confirmed, at the same index in both. The
  // first remaining layout is then selected and fetched, as the form still shows the deleted one.
  layoutOids.erase(layoutOids.begin() + index);
  category.Items.erase(category.Items.begin() + index);
  category.setItemIndex(0);
  fetchLayout(layoutOids[0]);
}
