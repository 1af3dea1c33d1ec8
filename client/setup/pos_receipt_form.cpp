/*
 * Edits the layout of a till receipt and draws receipts with it. The layout lives in the form's
 * plain fields: loadLayout fills them from a stored row, showLayout copies them to the boxes, and
 * takeEdits brings the boxes back, all or nothing. Both the sample (refreshClick) and a real
 * receipt (buildReceipt) go through drawHeader and drawTable on the same page object, and the
 * table's cell callback records where the table ended. Closing the form checks the boxes first and
 * then replaces the stored row of the current type.
 */
#include "client/setup/pos_receipt_form.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "client/layouts/label_barcode.h"
#include "client/layouts/layout_editing.h"
#include "client/orders/core/money.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/menu_option.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;
using layout_drawing::makeFont;
using layout_drawing::storedFont;
using layout_drawing::textAt;
using layout_drawing::textEndingAt;

namespace {

// A table cell narrower than this (1/100 mm) prints nothing.
constexpr int narrowestCellUnits = 600;
const char* const sampleDate = "20/12/2002 13:59";

}  // namespace

std::vector<bool> TBarcode128::modules(const std::string& text) {
  return label_barcode::modules(label_barcode::code128B, text);
}

void TBarcode128::draw(TCanvas& canvas, int x, int y, const std::string& text) const {
  label_barcode::drawModules(canvas, x, y, modules(text), module, height);
}

TPOSReceiptForm::Block::Block(TPOSReceiptForm* form, const char* name)
    : caption(form, std::string(name) + "Caption"),
      text(form, name),
      top(form, std::string(name) + "Top"),
      left(form, std::string(name) + "Left"),
      font(form, std::string(name) + "Font") {}

// Order matters here: the default fonts are set before a stored layout is read, because loadLayout
// falls back on them, and the boxes and handlers exist before showLayout fills them. Without an
// open local database or a row of type 0 the fields keep their defaults and showLayout shows
// those.
TPOSReceiptForm::TPOSReceiptForm(TComponent* owner) : TLForm(owner) {
  Name = "POSReceiptForm";
  Caption = "零售列印機收據設定";
  setClientSize(1000, 660);
  chineseFont = makeFont("細明體", 19, true);
  englishFont = makeFont("細明體", 16, true);
  titleFont = makeFont("細明體", 24, true);
  footFont = makeFont("細明體", 11, false);
  tableFont = makeFont("細明體", 11, false);

  // The editor's window: the layout's boxes on the left, the sample on the
  // right.
  kit::place(positionGroup, 8, 8, 560, 330).Caption = "位置設定";
  kit::label(topHead, positionGroup, "直(mm)", 316, 16);
  kit::label(leftHead, positionGroup, "橫(mm)", 372, 16);
  int y = 36;
  for (auto [block, text] : {std::pair{&chineseBlock, "公司名稱 (中):"}, {&englishBlock, "公司名稱 (英):"},
                             {&titleBlock, "標題:"}}) {
    kit::label(block->caption, positionGroup, text, 8, y + 4);
    kit::place(block->text, positionGroup, 110, y, 200, 24);
    kit::place(block->top, positionGroup, 316, y, 50, 24);
    kit::place(block->left, positionGroup, 372, y, 50, 24);
    kit::place(block->font, positionGroup, 428, y, 60, 24).Caption = "字型";
    y += 28;
  }
  kit::label(footCaption, positionGroup, "尾部:", 8, y + 4);
  kit::place(footBox, positionGroup, 110, y, 200, 56);
  kit::label(footLeftCaption, positionGroup, "橫(mm):", 316, y + 4);
  kit::place(footLeftBox, positionGroup, 372, y, 50, 24);
  kit::place(footFontButton, positionGroup, 428, y, 60, 24).Caption = "字型";
  y += 62;
  kit::label(pageWidthCaption, positionGroup, "紙張寬度(mm):", 8, y + 4);
  kit::place(pageWidthBox, positionGroup, 110, y, 60, 24);
  kit::label(printCountCaption, positionGroup, "列印張數:", 200, y + 4);
  kit::place(printCountBox, positionGroup, 270, y, 40, 24);
  y += 28;
  kit::label(printerCaption, positionGroup, "列印機:", 8, y + 4);
  kit::place(printerBox, positionGroup, 110, y, 300, 24).Style = TComboBoxStyle::csDropDownList;
  y += 28;
  kit::place(printLineBox, positionGroup, 8, y, 120, 24).Caption = "列印橫線";
  kit::place(printRemarkBox, positionGroup, 140, y, 120, 24).Caption = "列印備註";
  kit::place(isEnglishBox, positionGroup, 272, y, 120, 24).Caption = "English";

  kit::place(tableGroup, 8, 344, 560, 120).Caption = "表格設定";
  const std::pair<TEdit*, const char*> tableBoxes[9] = {
      {&tableTopBox, "直(mm):"},       {&tableLeftBox, "橫(mm):"},          {&tableHeightBox, "行高:"},
      {&charCountBox, "行字數:"},      {&idWidthBox, "編號寬度:"},          {&productWidthBox, "貨名寬度:"},
      {&unitPriceWidthBox, "單價寬度:"}, {&quantityWidthBox, "量寬度:"}, {&priceWidthBox, "金額寬度:"}};
  for (int k = 0; k < 9; ++k) {
    const int x = 8 + (k % 4) * 136, top = 20 + (k / 4) * 30;
    kit::label(tableCaptions[k], tableGroup, tableBoxes[k].second, x, top + 4);
    kit::place(*tableBoxes[k].first, tableGroup, x + 76, top, 50, 24);
  }
  kit::place(tableFontButton, tableGroup, 416, 80, 60, 24).Caption = "字型";

  kit::label(imageCaption, "圖案頂部:", 8, 476);
  kit::place(imageBox, 80, 472, 120, 80).Stretch = true;
  kit::place(imageButton, 206, 472, 80, 24).Caption = "加入圖案";
  kit::place(deleteImageButton, 206, 500, 80, 24).Caption = "刪除圖案";
  kit::label(image2Caption, "圖案底部:", 296, 476);
  kit::place(image2Box, 368, 472, 120, 80).Stretch = true;
  kit::place(XiButton1, 494, 472, 80, 24).Caption = "加入圖案";
  kit::place(XiButton2, 494, 500, 80, 24).Caption = "刪除圖案";
  const std::pair<TEdit*, const char*> placeBoxes[4] = {
      {&imageTopBox, "直:"}, {&imageLeftBox, "橫:"}, {&image2TopBox, "直:"}, {&image2LeftBox, "橫:"}};
  for (int k = 0; k < 4; ++k) {
    const int x = (k < 2 ? 80 : 368) + (k % 2) * 64;
    kit::label(imagePlaceCaptions[k], placeBoxes[k].second, x, 562);
    kit::place(*placeBoxes[k].first, x + 20, 558, 40, 24);
  }

  kit::place(preview, 576, 8, 416, 590);
  kit::place(buttonPanel, 0, 610, 1000, 50);
  kit::Row(buttonPanel, 8, 10, 30)
      .add(refresh, 100)
      .add(zoomIn, 80)
      .add(zoomOut, 80)
      .add(printButton, 100)
      .add(helpButton, 80)
      .add(cCancel, 100);
  // Hidden on screen: the grid only holds the cells that GmGridPrint1 prints.
  table.Visible = false;

  kit::bindAction(refreshAction, "更新收據", "F5", [this](TObject* s) { refreshClick(s); });
  kit::bindAction(zoomInAction, "放大", "F8", [this](TObject* s) { zoomInClick(s); });
  kit::bindAction(zoomOutAction, "縮小", "F9", [this](TObject* s) { zoomOutClick(s); });
  kit::bindAction(printAction, "列印收據", "F11", [this](TObject* s) { printButtonClick(s); });
  kit::bindAction(exitAction, "退出", "F12", [this](TObject* s) { cCancelClick(s); });
  refresh.setAction(&refreshAction);
  refresh.Caption = "預覽收據";
  zoomIn.setAction(&zoomInAction);
  zoomOut.setAction(&zoomOutAction);
  printButton.setAction(&printAction);
  printButton.Caption = "列印";
  cCancel.setAction(&exitAction);
  helpButton.Caption = "說明";
  helpButton.OnClick = [this](TObject* s) { helpButtonClick(s); };

  // Each font button: the dialog on its block's font; the sample follows
  // whether or not OK was pressed.
  for (auto [button, font] : {std::pair{&chineseBlock.font, &chineseFont}, {&englishBlock.font, &englishFont},
                              {&titleBlock.font, &titleFont}, {&footFontButton, &footFont},
                              {&tableFontButton, &tableFont}}) {
    // The handler outlives this loop, so it captures a pointer to the form's own font member and
    // not the loop's binding.
    TFont* f = font;
    button->OnClick = [this, f](TObject* s) {
      layout_editing::chooseFont(*f);
      refreshClick(s);
    };
  }
  for (TCheckBox* box : {&printLineBox, &printRemarkBox, &isEnglishBox})
    box->OnClick = [this](TObject* s) { refreshClick(s); };
  imageButton.OnClick = [this](TObject*) {
    // The top picture may be a JPEG or a bitmap and the bottom one only a bitmap; FormClose stores
    // the first as JPEG and the second as BMP.
    layout_editing::choosePicture(this, layout_editing::jpegOrBitmapFilter, true, image);
    pictureChanged();
  };
  deleteImageButton.OnClick = [this](TObject*) {
    image = TBitmap();
    pictureChanged();
  };
  XiButton1.OnClick = [this](TObject*) {
    layout_editing::choosePicture(this, layout_editing::bitmapFilter, false, image2);
    pictureChanged();
  };
  XiButton2.OnClick = [this](TObject*) {
    image2 = TBitmap();
    pictureChanged();
  };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };

  GmGridPrint1.Preview = &preview;
  GmGridPrint1.Grid = &table;
  GmGridPrint1.OnDrawCell = [this](TObject* s, int col, int row, TRect rect, TCanvas& canvas) {
    GmGridPrint1DrawCell(s, col, row, rect, canvas);
  };

  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  printerBox.Items = printerNames();
  printer = defaultPrinterIndex();
  if (localDatabase().isOpen()) {
    dbCursor<POSReceiptSetup> rows;
    dbQuery typeZero;
    typeZero = "type=0";
    if (rows.select(typeZero) > 0) loadLayout(*rows.current());
  }
  type = 0;
  showLayout();
  loadLanguageFile();
}

// Copies a stored row into the fields and shows it. The row's type is not taken over, so a caller
// that loads another kind of layout has to set `type` itself.
void TPOSReceiptForm::loadLayout(const POSReceiptSetup& r) {
  chinese = r.chinese;
  english = r.english;
  title = r.title;
  foot = r.foot;
  chineseLeft = r.chineseLeft;
  chineseTop = r.chineseTop;
  englishLeft = r.englishLeft;
  englishTop = r.englishTop;
  titleLeft = r.titleLeft;
  titleTop = r.titleTop;
  footLeft = r.footLeft;
  pageWidth = r.pageWidth;
  tableLeft = r.tableLeft;
  tableTop = r.tableTop;
  tableHeight = r.tableHeight;
  idWidth = r.idWidth;
  productWidth = r.productWidth;
  quantityWidth = r.quantityWidth;
  unitPriceWidth = r.unitPriceWidth;
  priceWidth = r.priceWidth;
  charCount = std::max<int>(10, r.charCount);
  printer = r.printer;
  printLine = r.printLine;
  printRemark = r.printRemark;
  printCount = r.printCount;
  isEnglish = r.isEnglish;
  // The current font is the fallback, so a record too short to decode leaves the font as it was.
  chineseFont = storedFont(r.chineseFont, r.chineseColor, chineseFont);
  englishFont = storedFont(r.englishFont, r.englishColor, englishFont);
  titleFont = storedFont(r.titleFont, r.titleColor, titleFont);
  footFont = storedFont(r.footFont, r.footColor, footFont);
  tableFont = storedFont(r.tableFont, r.tableColor, tableFont);
  // A bottom picture that cannot be decoded stays empty, without a word.
  image = layout_editing::storedPicture(r.image);
  image2 = layout_editing::storedPicture(r.image2);
  imageLeft = r.imageLeft;
  imageTop = r.imageTop;
  image2Left = r.image2Left;
  image2Top = r.image2Top;
  showLayout();
}

void TPOSReceiptForm::showLayout() {
  // Setting the boxes may fire their click handlers, and refreshClick would then read half-filled
  // boxes back into the fields; it returns at once while this is set.
  showing_ = true;
  const std::tuple<Block*, const std::string*, int, int> blocks[] = {
      {&chineseBlock, &chinese, chineseTop, chineseLeft},
      {&englishBlock, &english, englishTop, englishLeft},
      {&titleBlock, &title, titleTop, titleLeft}};
  for (const auto& [block, text, top, left] : blocks) {
    block->text.setText(*text);
    block->top.setText(std::to_string(top));
    block->left.setText(std::to_string(left));
  }
  footBox.setText(foot);
  footLeftBox.setText(std::to_string(footLeft));
  pageWidthBox.setText(layout_editing::decimalText(pageWidth));
  printCountBox.setText(std::to_string(printCount));
  // An index beyond the installed printers selects nothing: with two printers a stored 3 shows an
  // empty choice, and the next successful takeEdits sets `printer` to -1.
  printerBox.setItemIndex(printer >= 0 && printer < static_cast<int>(printerBox.Items.size()) ? printer : -1);
  printLineBox.setChecked(printLine);
  printRemarkBox.setChecked(printRemark);
  isEnglishBox.setChecked(isEnglish);
  const std::pair<TEdit*, int> numbers[] = {
      {&tableTopBox, tableTop},         {&tableLeftBox, tableLeft},       {&tableHeightBox, tableHeight},
      {&charCountBox, charCount},       {&idWidthBox, idWidth},           {&productWidthBox, productWidth},
      {&unitPriceWidthBox, unitPriceWidth}, {&quantityWidthBox, quantityWidth}, {&priceWidthBox, priceWidth},
      {&imageTopBox, imageTop},         {&imageLeftBox, imageLeft},       {&image2TopBox, image2Top},
      {&image2LeftBox, image2Left}};
  for (const auto& [box, value] : numbers) box->setText(std::to_string(value));
  imageBox.Picture.Bitmap = image;
  image2Box.Picture.Bitmap = image2;
  showing_ = false;
}

// Reads each number into a local first and assigns the fields only once the whole set has parsed,
// so a bad box leaves the layout as it was. The reader is asked about errors once, at the end, and
// `error` is set only when the result is false.
bool TPOSReceiptForm::takeEdits(std::string& error) {
  layout_editing::NumberReader n;
  const int newChineseTop = n.whole(chineseBlock.top, "公司名稱 (中): 直(mm)");
  const int newChineseLeft = n.whole(chineseBlock.left, "公司名稱 (中): 橫(mm)");
  const int newEnglishTop = n.whole(englishBlock.top, "公司名稱 (英): 直(mm)");
  const int newEnglishLeft = n.whole(englishBlock.left, "公司名稱 (英): 橫(mm)");
  const int newTitleTop = n.whole(titleBlock.top, "標題: 直(mm)");
  const int newTitleLeft = n.whole(titleBlock.left, "標題: 橫(mm)");
  const int newFootLeft = n.whole(footLeftBox, "尾部: 橫(mm)");
  const double newPageWidth = n.decimal(pageWidthBox, "紙張寬度:");
  // The upper limit is what the 8-bit value in formToRecord can hold.
  const int newPrintCount = n.whole(printCountBox, "列印張數:", 0, 127);
  const int newTableTop = n.whole(tableTopBox, "表格 直(mm):");
  const int newTableLeft = n.whole(tableLeftBox, "表格 橫(mm):", -2147483647L, 2147483647L);
  const int newTableHeight = n.whole(tableHeightBox, "行高:");
  // Limited to the range of an 8-bit value; a number below 10 is accepted here and raised further
  // down.
  int newCharCount = n.whole(charCountBox, "行字數:", -128, 127);
  const int newIdWidth = n.whole(idWidthBox, "編號寬度:");
  const int newProductWidth = n.whole(productWidthBox, "貨名寬度:");
  const int newUnitPriceWidth = n.whole(unitPriceWidthBox, "單價寬度:");
  const int newQuantityWidth = n.whole(quantityWidthBox, "量寬度:");
  const int newPriceWidth = n.whole(priceWidthBox, "金額寬度:");
  const int newImageTop = n.whole(imageTopBox, "圖案頂部 直:");
  const int newImageLeft = n.whole(imageLeftBox, "圖案頂部 橫:");
  const int newImage2Top = n.whole(image2TopBox, "圖案底部 直:");
  const int newImage2Left = n.whole(image2LeftBox, "圖案底部 橫:");
  if (!n.ok()) {
    error = n.message();
    return false;
  }
  // Fewer than 10 bytes a line is not enough for a name: 10.
  if (newCharCount < 10) {
    // The box is corrected along with the value, so that the screen shows what is used: 5 becomes
    // 10.
    newCharCount = 10;
    charCountBox.setText("10");
  }
  chinese = chineseBlock.text.Text();
  english = englishBlock.text.Text();
  title = titleBlock.text.Text();
  foot = footBox.Text();
  chineseTop = newChineseTop;
  chineseLeft = newChineseLeft;
  englishTop = newEnglishTop;
  englishLeft = newEnglishLeft;
  titleTop = newTitleTop;
  titleLeft = newTitleLeft;
  footLeft = newFootLeft;
  pageWidth = newPageWidth;
  printCount = newPrintCount;
  tableTop = newTableTop;
  tableLeft = newTableLeft;
  tableHeight = newTableHeight;
  charCount = newCharCount;
  idWidth = newIdWidth;
  productWidth = newProductWidth;
  unitPriceWidth = newUnitPriceWidth;
  quantityWidth = newQuantityWidth;
  priceWidth = newPriceWidth;
  imageTop = newImageTop;
  imageLeft = newImageLeft;
  image2Top = newImage2Top;
  image2Left = newImage2Left;
  printer = printerBox.ItemIndex();
  printLine = printLineBox.Checked();
  printRemark = printRemarkBox.Checked();
  isEnglish = isEnglishBox.Checked();
  return true;
}

// Takes the boxes into the fields and then the fields into `r`; on false `r` is untouched. The
// type, the two pictures and `used` are not set here, and FormClose adds them before it stores the
// row.
bool TPOSReceiptForm::formToRecord(POSReceiptSetup& r, std::string& error) {
  if (!takeEdits(error)) return false;
  r.chinese = chinese.c_str();
  r.english = english.c_str();
  r.title = title.c_str();
  r.foot = foot.c_str();
  r.chineseLeft = static_cast<std::int16_t>(chineseLeft);
  r.chineseTop = static_cast<std::int16_t>(chineseTop);
  r.englishLeft = static_cast<std::int16_t>(englishLeft);
  r.englishTop = static_cast<std::int16_t>(englishTop);
  r.titleLeft = static_cast<std::int16_t>(titleLeft);
  r.titleTop = static_cast<std::int16_t>(titleTop);
  r.footLeft = static_cast<std::int16_t>(footLeft);
  r.pageWidth = static_cast<float>(pageWidth);
  r.tableLeft = tableLeft;
  r.tableTop = static_cast<std::int16_t>(tableTop);
  r.tableHeight = static_cast<std::int16_t>(tableHeight);
  r.idWidth = static_cast<std::int16_t>(idWidth);
  r.productWidth = static_cast<std::int16_t>(productWidth);
  r.quantityWidth = static_cast<std::int16_t>(quantityWidth);
  r.unitPriceWidth = static_cast<std::int16_t>(unitPriceWidth);
  r.priceWidth = static_cast<std::int16_t>(priceWidth);
  r.charCount = static_cast<std::int8_t>(std::max(10, charCount));
  r.printer = printer;
  r.printLine = printLine;
  r.printRemark = printRemark;
  r.printCount = static_cast<std::int8_t>(printCount);
  r.isEnglish = isEnglish;
  r.imageLeft = static_cast<std::int16_t>(imageLeft);
  r.imageTop = static_cast<std::int16_t>(imageTop);
  r.image2Left = static_cast<std::int16_t>(image2Left);
  r.image2Top = static_cast<std::int16_t>(image2Top);
  layout_editing::storeFont(chineseFont, r.chineseFont, r.chineseColor);
  layout_editing::storeFont(englishFont, r.englishFont, r.englishColor);
  layout_editing::storeFont(titleFont, r.titleFont, r.titleColor);
  layout_editing::storeFont(footFont, r.footFont, r.footColor);
  layout_editing::storeFont(tableFont, r.tableFont, r.tableColor);
  return true;
}

// The table's left edge is in millimetres but the column widths are in screen pixels, so only the
// sum of the widths is converted: a left of 5 and widths adding up to 240 give 5 + 63.5 = 68.5.
double TPOSReceiptForm::tableRight() const {
  return tableLeft +
         layout_drawing::pixelsToMm(idWidth + productWidth + quantityWidth + unitPriceWidth + priceWidth);
}

// Splits a name into lines of at most `count` bytes, at a blank where there is one; the blank at
// the break is dropped. A count below 1 is taken as 1. The last piece is pushed even when empty,
// so the result has at least one line: buildReceipt needs it to print an unnamed line, and
// refreshClick to fill its last row.
std::vector<std::string> TPOSReceiptForm::wrapName(const std::string& name, int count) {
  const std::size_t n = static_cast<std::size_t>(std::max(1, count));
  std::vector<std::string> lines;
  std::string rest = name;
  while (rest.size() > n) {
    // A blank just after a full line: "ABCD EFGH" at 4 gives ABCD and EFGH. The index exists
    // because `rest` is longer than n.
    if (rest[n] == ' ') {
      lines.push_back(rest.substr(0, n));
      rest = rest.substr(n + 1);
      continue;
    }
    // Otherwise the last blank inside the line: "AB CDEF" at 4 breaks at index 2 into AB and CDEF.
    const std::size_t blank = rest.find_last_of(' ', n - 1);
    if (blank != std::string::npos) {
      lines.push_back(rest.substr(0, blank));
      rest = rest.substr(blank + 1);
      continue;
    }
    // No blank: cut at n bytes, one earlier when that would split a
    // two-byte character.
    std::size_t i = 0, cut = 0;
    // `cut` trails `i` by one character. Three two-byte characters at n = 5 move i through 2, 4
    // and 6, which overshoots, and cut stays at 4. When i lands exactly on n, the full n bytes are
    // used.
    while (i < n) {
      cut = i;
      i += static_cast<unsigned char>(rest[i]) >= 0x81 ? 2 : 1;
    }
    if (i == n) cut = n;
    // A two-byte character at n = 1 would give an empty cut and the loop would never shorten
    // `rest`, so one byte is taken.
    if (cut == 0) cut = n;
    lines.push_back(rest.substr(0, cut));
    rest = rest.substr(cut);
  }
  lines.push_back(rest);
  return lines;
}

std::array<std::string, 5> TPOSReceiptForm::headers(bool emptyForTickets) const {
  if (!isEnglish) return {"貨號", "貨品", "量", "單價", "總額"};
  // A held order or a pick list in English keeps only the number's head.
  if (emptyForTickets && (type == 1 || type == 2)) return {"ID", "", "", "", ""};
  return {"ID", "ITEM(S)", "QTY", "PRICE", "AMOUNT"};
}

// Draws the top picture and the three heading texts. The canvas may be left in another font, so
// callers set their own before they write or measure anything.
void TPOSReceiptForm::drawHeader(TCanvas& c) {
  if (!image.Empty()) {
    const int x = mmToPagePixels(imageLeft), y = mmToPagePixels(imageTop);
    // The picture takes half its pixel size in page pixels: 400 x 200 is drawn as 200 x 100.
    c.StretchDraw({x, y, x + image.Width() / 2, y + image.Height() / 2}, image);
  }
  auto header = [&](const std::string& text, int left, int top, const TFont& font) {
    // A top of 0 or less switches the text off.
    if (top <= 0) return;
    c.Font = font;
    textAt(c, left, top, text);
  };
  header(chinese, chineseLeft, chineseTop, chineseFont);
  header(english, englishLeft, englishTop, englishFont);
  header(title, titleLeft, titleTop, titleFont);
}

// Fills the hidden grid with the head and the rows and prints it at the layout's position. Print
// runs the cell callback, which sets tableBottomUnits, so this must come before anything that is
// placed below the table.
void TPOSReceiptForm::drawTable(const std::array<std::string, 5>& head,
                                const std::vector<std::array<std::string, 5>>& rows) {
  table.setColCount(5);
  table.setRowCount(static_cast<int>(rows.size()) + 1);
  table.setFixedCols(0);
  table.setFixedRows(0);
  table.ColWidths = {idWidth, productWidth, quantityWidth, unitPriceWidth, priceWidth};
  table.setDefaultRowHeight(std::max(1, tableHeight));
  for (int col = 0; col < 5; ++col) {
    table.Cells[col][0] = head[static_cast<std::size_t>(col)];
    for (std::size_t r = 0; r < rows.size(); ++r) table.Cells[col][static_cast<int>(r) + 1] = rows[r][col];
  }
  tableLeftMm = tableLeft;
  tableTopMm = tableTop;
  // Start value for the case that the last row has no cell wide enough to report its bottom.
  tableBottomUnits = pagePixelsToUnits(mmToPagePixels(tableTop));
  GmGridPrint1.Font = tableFont;
  GmGridPrint1.FixedFont = tableFont;
  GmGridPrint1.Options = 0;
  GmGridPrint1.BottomMarginMm = 0;
  GmGridPrint1.Print(mmToPagePixels(tableLeft), mmToPagePixels(tableTop));
}

// Draws one cell for the grid printer. The rules are drawn cell by cell and join up across the
// columns, and the last row's bottom edge goes to tableBottomUnits in 1/100 mm.
void TPOSReceiptForm::GmGridPrint1DrawCell(TObject*, int col, int row, TRect rect, TCanvas& canvas) {
  // Cells narrower than 6 mm return before the rules and the bottom edge are handled, so they add
  // to neither.
  const TRect units = pagePixelsToUnits(rect);
  // A narrow column (the item number's 0 at first) prints nothing at all.
  if (units.Right - units.Left < narrowestCellUnits) return;
  canvas.Pen.Color = clWhite;
  const std::string& text = table.cell(col, row);
  if (col >= 2) TGridPrinter::DrawCellText(canvas, rect, text, TAlignment::taRightJustify, TTextLayout::tlCenter);
  else TGridPrinter::DrawCellText(canvas, rect, text, TAlignment::taLeftJustify, TTextLayout::tlTop);
  auto rule = [&](int y) {
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(rect.Left, y);
    canvas.LineTo(rect.Right, y);
  };
  if (row == 0 && printLine) rule(rect.Top);
  if (row == table.RowCount() - 1) {
    tableBottomUnits = units.Bottom;
    if (printLine) rule(rect.Bottom);
  }
}

// Draws a receipt down to the end of the table: the heading, the rows, and the number and date
// above the table. Totals and foot are not drawn here; tableBottomUnits tells where the table
// ended, and the page is still 600 mm long on return.
void TPOSReceiptForm::buildReceipt(const layout_drawing::LineRows& lines, const std::string& date,
                                   const std::string& number, bool cancelled) {
  page.Clear();
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  // A width of 0 or less falls back to 70 mm.
  page.setCustomPaperSize(pageWidth > 0 ? pageWidth : 70, 600);
  TCanvas& c = page.Canvas();
  c.Brush.Style = TBrushStyle::bsClear;
  const std::string shownTitle = title;
  // drawHeader reads the field, so the mark is added to `title` for that one call and taken off
  // again right after.
  if (cancelled) title += " (已取消)";
  drawHeader(c);
  title = shownTitle;

  // The table's rows: the numbers on a line's first row, the name wrapped
  // over it and its continuation rows.
  std::vector<std::array<std::string, 5>> rows;
  for (const auto& l : lines) {
    std::array<std::string, 5> row = {l[1], "", l[3], l[4], l[5]};
    if (isEnglish) {
      // Every line at its regular price: the discount is a line of the
      // totals block.
      orders::Money list, quantity;
      try {
        // A price or quantity that does not parse leaves the default value in place and the line
        // is still printed; an empty quantity counts as 0.
        list = orders::Money::parse(l[8]);
        quantity = orders::Money::whole(std::stoll(l[3].empty() ? "0" : l[3]));
      } catch (const std::exception&) {
      }
      row[3] = orders::formatMoney(list, true, 2);
      // Dividing the units by the scale gives back the plain count, so a quantity of 3 multiplies
      // the list price by 3.
      row[4] = orders::formatMoney(list * (quantity.units() / orders::Money::scale), true, 2);
    }
    const auto name = wrapName(l[2], charCount);
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (i > 0) row = {};
      row[1] = name[i];
      rows.push_back(row);
    }
  }
  drawTable(headers(true), rows);
  if (!isEnglish) {
    c.Font = titleFont;
    textAt(c, tableLeft, tableTop - 14, "單號: " + number);
  }
  if (type == 0) {
    TFont dateFont = footFont;
    dateFont.Style |= fsBold;
    c.Font = dateFont;
    textAt(c, tableLeft, tableTop - 4, (isEnglish ? "DATE: " : "日期: ") + date);
  }
}

// Prints the page as last drawn, from page 1 to its last. The printer index is looked up in the
// current list of names, and an index outside it passes an empty name.
bool TPOSReceiptForm::printReceipt() {
  const std::vector<std::string> names = printerNames();
  const std::string name =
      printer >= 0 && printer < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(printer)] : "";
  return page.Print(name, 1, page.PageCount());
}

// ---- the editor ---------------------------------------------------------------------------

void TPOSReceiptForm::refreshClick(TObject*) {
  if (showing_) return;
  std::string error;
  if (!takeEdits(error)) {
    ShowMessage(error);
    return;
  }
  // The sample line: a number, a name long enough to wrap, its figures on
  // the name's last row.
  std::vector<std::array<std::string, 5>> rows;
  const auto name = wrapName("123456789012345678901234567890", charCount);
  for (std::size_t i = 0; i < name.size(); ++i) rows.push_back({i == 0 ? "0001" : "", name[i], "", "", ""});
  rows.back()[2] = "2";
  rows.back()[3] = "4000";
  rows.back()[4] = "8000";
  const double right = tableRight();

  page.Clear();
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  // The height is provisional, to have room to draw on; the real one is set at the end, when y is
  // known.
  page.setCustomPaperSize(pageWidth > 0 ? pageWidth : 70, 600);
  TCanvas& c = page.Canvas();
  c.Brush.Style = TBrushStyle::bsClear;
  drawHeader(c);
  drawTable(headers(false), rows);
  double y = tableTop - 14;
  if (!isEnglish) {
    c.Font = titleFont;
    textAt(c, tableLeft, y, "銷售編號: 123456");
  }
  y += 10;
  TFont bold = tableFont;
  bold.Style |= fsBold;
  TFont regular = tableFont;
  regular.Style &= ~fsBold;
  c.Font = bold;
  if (type == 0) textAt(c, tableLeft, y, std::string(isEnglish ? "DATE: " : "日期: ") + sampleDate);
  // From hundredths of a millimetre to millimetres, plus a 5 mm gap: a bottom of 8400 gives 89.
  y = tableBottomUnits / 100 + 5;
  if (!image2.Empty()) {
    // image2Top counts from this point below the table, and the picture does not move the texts
    // that follow.
    const int x = mmToPagePixels(image2Left), top = mmToPagePixels(y + image2Top);
    c.StretchDraw({x, top, x + image2.Width() / 2, top + image2.Height() / 2}, image2);
  }
  if (type == 0) {
    double last = y;
    if (isEnglish) {
      for (const char* line : {"DISCOUNT: 0", "TOTAL: 4000.00", "PAYMENT: 5000.00", "CHANGE: 1000.00"}) {
        textAt(c, tableLeft, last, line);
        last += 5;
      }
      // Back to the last line written, since the code after this block adds the step itself.
      last -= 5;
    } else {
      // The right-hand column: captions where the widest total begins,
      // amounts ending 10 mm inside the table's edge.
      const double captionX = right - std::trunc(layout_drawing::widthMm(c, "總額: 1000.00") + 10);
      const std::pair<const char*, const char*> totals[] = {
          {"總額:", "4000.00"}, {"收取:", "5000.00"}, {"找贖:", "1000.00"}};
      for (const auto& [caption, amount] : totals) {
        textAt(c, captionX, last, caption);
        textEndingAt(c, right - 10, last, amount);
        last += 5;
      }
      last -= 5;
      c.Font = regular;
      double left = y;
      textAt(c, tableLeft, left, "員工: 陳大文");
      left += 5;
      textAt(c, tableLeft, left, "客戶: 黃小姐");
      if (printRemark) {
        left += 5;
        textAt(c, tableLeft, left, "備註:");
      }
      last = std::max(last, left);
    }
    y = last;
  }
  y += 5;
  if (type == 1 || type == 2) {
    textAt(c, std::trunc((pageWidth - layout_drawing::widthMm(c, sampleDate)) / 2), y, sampleDate);
    y += 5;
  }
  // A left position of 0 or less leaves the foot out.
  if (footLeft > 0) {
    c.Font = footFont;
    for (const std::string& line : layout_drawing::blockLines(foot)) {
      textAt(c, footLeft, y, line);
      y += 4;
    }
  }
  // Cuts the paper to what was drawn: y = 112 after the last foot line gives a page 117 mm long.
  page.setCustomPaperSize(pageWidth > 0 ? pageWidth : 70, y + 5);
  preview.Invalidate();
}

void TPOSReceiptForm::pictureChanged() {
  imageBox.Picture.Bitmap = image;
  image2Box.Picture.Bitmap = image2;
  refreshClick(this);
}

void TPOSReceiptForm::printButtonClick(TObject* sender) {
  // Printing sends whatever the page holds, so the sample is redrawn from the boxes first.
  refreshClick(sender);
  printReceipt();
}

void TPOSReceiptForm::zoomInClick(TObject*) { layout_editing::zoomIn(preview); }

void TPOSReceiptForm::zoomOutClick(TObject*) { layout_editing::zoomOut(preview); }

// Leaves by the normal close, so FormCloseQuery checks the boxes and FormClose stores the layout:
// this button does not discard edits.
void TPOSReceiptForm::cCancelClick(TObject*) { Close(); }

void TPOSReceiptForm::helpButtonClick(TObject*) { layout_editing::openHelp("/help/pos.htm"); }

// Hiding the box does not clear it: takeEdits still reads its state, so a stored English layout
// stays English.
void TPOSReceiptForm::FormShow(TObject*) { isEnglishBox.Visible = clientSettings().englishReceiptOption; }

// A trial run into a throwaway record: a bad number is reported and keeps the form open, where
// FormClose could only leave without storing.
void TPOSReceiptForm::FormCloseQuery(TObject*, bool& canClose) {
  POSReceiptSetup probe;
  std::string error;
  if (formToRecord(probe, error)) return;
  ShowMessage(error);
  canClose = false;
}

// Stores the layout by replacing the rows of the current type with one new row, committed
// together. Nothing is stored when the local database is not open.
void TPOSReceiptForm::FormClose(TObject*, TCloseAction&) {
  if (!localDatabase().isOpen()) return;
  // The new row is whole before the old one goes.
  POSReceiptSetup row;
  std::string error;
  if (!formToRecord(row, error)) return;
  row.type = type;
  layout_editing::storeJpeg(image, row.image);
  layout_editing::storeBmp(image2, row.image2);
  // Removing rows through a cursor needs one opened for update.
  dbCursor<POSReceiptSetup> rows(dbCursorForUpdate);
  dbQuery ofType;
  ofType = "type=", type;
  if (rows.select(ofType) > 0) {
    // The receipt settings' choice of the layout stays with it.
    row.used = rows.current()->used;
    // `used` has to be read before this, while the cursor still has its row. If several rows share
    // the type, they go together and one remains.
    rows.removeAllSelected();
  }
  insert(row);
  localDatabase().commit();
}
