/*
 * Lays out, previews and prints a sheet of barcode labels, and exchanges the shop's layout with
 * the server. Values pass from a BarcodeSetup record into the boxes, from the boxes into sheet_
 * and offsets_ through takeSheet, and from there onto the preview's document through drawLabel;
 * storeSettings goes the other way. Drawing uses the numbers taken last, so an edited box has no
 * effect on positions until takeSheet runs again, while texts, fonts and check boxes are read
 * live. A label printer calls loadSetup, then refreshPreview, then drawLabel for each cell with
 * newPage between sheets, and prints last.
 */
#include "client/setup/barcode_net_form.h"

#include <cmath>
#include <fstream>
#include <functional>

#include "client/layouts/label_barcode.h"
#include "client/layouts/layout_editing.h"
#include "client/orders/core/link_exchange.h"
#include "client/setup/layout_drawing.h"
#include "client/session/kept_record.h"
#include "platform/big5.h"
#include "schema/defaults.h"
#include "schema/label_layout.h"
#include "link/records/catalogue_orders.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;
namespace lb = label_barcode;

namespace {

// Index of the custom entry in the paper list, one past the last element of papers, so it must not
// be used to index that array.
constexpr int customPaper = 8;
// Same order as the first eight entries of pageSize.Items: the list index, which is also what the
// record stores, selects the paper here.
const TPaperSize papers[] = {TPaperSize::psA3, TPaperSize::psA4, TPaperSize::psA5,     TPaperSize::psA6,
                             TPaperSize::psB5, TPaperSize::psC5, TPaperSize::psLetter, TPaperSize::psLegal};
const char* const tableName = "BarcodeSetup";

// Cuts the fraction off instead of rounding. Bars and their text use this conversion, while the
// picture and cellOrigin go through mmToPagePixels.
int mmToPixelsCut(double mm) { return static_cast<int>(mm * kPagePixelsPerInch / 25.4); }

// Pieces of `count` bytes of a Big5 text, never one that ends inside a
// two-byte character.
std::vector<std::string> pieces(const std::string& text, std::size_t count) {
  // Example with count 3 and two two-byte characters: the first takes bytes 0 and 1, the second
  // would end at byte 4 and exceed 3, so the result is two pieces of 2 bytes. Empty text gives no
  // pieces.
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at, i = at;
    while (i < text.size() && i - at < count) {
      // A lead byte standing last in the text has no partner and counts as a single byte, which
      // keeps substr and the index inside the text.
      const std::size_t step = platform::isBig5Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
      // The end > at test lets the first character of a piece through even when it is wider than
      // count: with count 1 a two-byte character still makes one piece of 2 bytes.
      if (i + step - at > count && end > at) break;
      i += step;
      end = i;
    }
    // Reached only when the inner loop took nothing, which happens for count 0; moving on by one
    // byte keeps the outer loop from running forever.
    if (end == at) end = at + 1;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

}  // namespace

// Both an edit and a memo are built for every text, and the one not used is hidden. The one in use
// gets the plain name and the other a suffix, so the two names differ; box() returns the one in
// use, and takeSheet puts its name into error messages.
TBarcodeNetForm::Text::Text(TBarcodeNetForm* form, const char* name, bool isMemo)
    : memo(isMemo),
      edit(form, isMemo ? std::string(name) + "Line" : std::string(name)),
      lines(form, isMemo ? std::string(name) : std::string(name) + "Lines"),
      h(form, std::string(name) + "H"),
      v(form, std::string(name) + "V"),
      font(form, std::string(name) + "F") {
  (memo ? static_cast<TControl&>(edit) : static_cast<TControl&>(lines)).Visible = false;
  lines.WordWrap = false;
}

// Places the controls, fills the lists, connects the handlers, and last loads the default layout.
// The lists must be filled before loadSettings, which selects entries in them by index.
TBarcodeNetForm::TBarcodeNetForm(TComponent* owner) : TForm(owner) {
  Name = "BarcodeNetForm";
  Caption = "條碼設定";
  Position = TPosition::poScreenCenter;
  setClientSize(1000, 700);

  // The boxes on the left: a line per text (text, across, down, font),
  // the bars, the sheet; the preview on the right.
  const char* captions[11] = {"貨品名稱:", "摘要一:", "摘要二:", "字一", "字二", "字三",
                              "字四",      "字五",    "編號:",   "價錢:", "價錢代碼:"};
  // Captions on the left, then each box; across and down in millimetres.
  auto caption = [this](const char* text, int x, int y) {
    // A deque keeps its elements where they are as it grows, so labels already placed on the form
    // stay valid. The 4 added to y lowers the caption towards the middle of its box.
    kit::label(captionLabels_.emplace_back(this, "caption" + std::to_string(captionLabels_.size())), text, x, y + 4);
  };
  // The -4 cancels the 4 that caption adds, which puts the two column headings at the very top.
  caption("橫(mm)", 212, -4);
  caption("直(mm)", 260, -4);
  // The rows flow down from here: ten plain texts take 28 each, the memo 56 and its spacing row
  // 28, so the barcode row lands at 18 + 280 + 56 + 28 = 382. Changing one height moves everything
  // below it.
  int y = 18;
  for (int k = 0; k < 11; ++k) {
    Text& t = *texts_[k];
    caption(captions[k], 8, y);
    kit::place(t.box(), 76, y, 130, t.memo ? 52 : 24);
    kit::place(t.h, 210, y, 44, 24);
    kit::place(t.v, 258, y, 44, 24);
    kit::place(t.font, 306, y, 36, 24).Caption = "字型";
    t.font.Hint = captions[k];
    // The pointer is captured by value because the loop's variables are gone when the click comes;
    // the box itself is a member of the form and lives as long as the button.
    TCustomEdit* box = &t.box();
    t.font.OnClick = [box](TObject*) { layout_editing::chooseFont(box->Font); };
    y += t.memo ? 56 : 28;
    if (t.memo) {
      // The memo's line spacing (mm) and the bytes of a piece.
      caption("行距, 字數:", 76, y);
      kit::place(space3, 210, y, 44, 24);
      kit::place(len, 258, y, 44, 24);
      y += 28;
    }
  }
  // Slots 3 to 7 are the five free texts; their font buttons replace the names given in Text's
  // constructor with XiButton1 to XiButton5.
  for (int k = 0; k < 5; ++k) texts_[3 + k]->font.Name = "XiButton" + std::to_string(k + 1);
  caption("條碼:", 8, y);
  kit::place(barcode, 76, y, 130, 24);
  kit::place(horizontal, 210, y, 44, 24);
  kit::place(vertical, 258, y, 44, 24);
  kit::place(fontButton, 306, y, 36, 24).Caption = "字型";
  fontButton.OnClick = [this](TObject*) { layout_editing::chooseFont(barcode.Font); };
  y += 28;
  caption("類型:", 8, y);
  kit::place(code, 76, y, 100, 24).Style = TComboBoxStyle::csDropDownList;
  caption("高度:", 182, y);
  kit::place(height, 222, y, 40, 24);
  kit::place(heightUpDown, 264, y, 16, 24);
  heightUpDown.Associate = &height;
  heightUpDown.Min = 1;
  y += 28;
  caption("文字位置:", 8, y);
  kit::place(barcodeAlign, 76, y, 70, 24).Style = TComboBoxStyle::csDropDownList;
  kit::place(display, 152, y, 100, 24).Caption = "文字顯示";
  y += 28;
  kit::place(printBarcode, 8, y, 100, 24).Caption = "列印條碼";
  kit::place(printString, 110, y, 100, 24).Caption = "列印字串";
  kit::place(printBarcodeValue, 212, y, 120, 24).Caption = "列印條碼字";
  y += 28;
  caption("紙張:", 8, y);
  kit::place(pageSize, 76, y, 70, 24).Style = TComboBoxStyle::csDropDownList;
  kit::place(pageHeight, 150, y, 50, 24);
  kit::place(pageWidth, 204, y, 50, 24);
  caption("張數", 258, y);
  kit::place(pageNo, 296, y, 40, 24);
  y += 28;
  caption("頁緣距離:", 8, y);
  kit::Row(*this, 76, y, 24, 4).add(top, 62).add(left, 62).add(right, 62).add(bottom, 62);
  y += 28;
  caption("單元設定:", 8, y);
  kit::Row(*this, 76, y, 24, 4).add(cellHeight, 62).add(cellWidth, 62).add(col, 62).add(row, 62);
  y += 28;
  caption("列印機:", 8, y);
  kit::place(printer, 76, y, 266, 24).Style = TComboBoxStyle::csDropDownList;
  caption("圖案:", 350, 8);
  kit::place(image, 390, 8, 80, 60).Stretch = true;
  kit::place(imageButton, 476, 8, 30, 28).Hint = "加入圖案";
  kit::place(deleteImageButton, 476, 40, 30, 28).Hint = "刪除圖案";
  imageButton.Caption = "+";
  deleteImageButton.Caption = "-";
  caption("直:", 512, 8);
  kit::place(imageTop, 530, 8, 40, 24);
  caption("橫:", 576, 8);
  kit::place(imageLeft, 594, 8, 40, 24);
  kit::place(Preview1, 350, 76, 642, 540);
  kit::label(hint, "提示: 更改在左邊的設定, 然後按[預覽]鈕制預覽, 最後按[列印]鈕列印條碼.", 350, 620);
  kit::Row(*this, 350, 650, 36, 4)
      .add(refreshButton, 70)
      .add(printButton, 80)
      .add(downloadButton, 130)
      .add(uploadButton, 130)
      .add(saveBarcodeButton, 60)
      .add(zoomIn, 50)
      .add(zoomOut, 50);
  kit::place(helpButton, 8, 650, 80, 36);
  kit::place(cancelButton, 92, 650, 80, 36);
  refreshButton.Caption = "預覽";
  downloadButton.Caption = "由伺服器下載設定";
  uploadButton.Caption = "上載設定至伺服器";
  saveBarcodeButton.Caption = "儲存";
  zoomIn.Caption = "放大";
  zoomOut.Caption = "縮小";

  // The list index is used directly as the symbology number by lb::modules, drawLabel and the
  // record, so the entries have to keep the order of lb's constants.
  code.Items.assign(std::begin(lb::symbologyNames), std::end(lb::symbologyNames));
  pageSize.Items = {"A3", "A4", "A5", "A6", "B5", "C5", "Letter", "Legal", "自定"};
  // drawLabel reads these by index: 0 centres the text under the bars, 1 puts it at their left
  // edge, 2 at their right edge.
  barcodeAlign.Items = {"置中", "置左", "置右"};

  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TBarcodeNetForm::printActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1",
                  [](TObject*) { layout_editing::openHelp("/client_help/setting.htm"); });
  kit::bindAction(cancelAction, "關閉 Esc", "Esc", [this](TObject*) { Close(); });
  printButton.setAction(&printAction);
  helpButton.setAction(&helpAction);
  cancelButton.setAction(&cancelAction);
  refreshButton.OnClick = [this](TObject* s) { refreshClick(s); };
  downloadButton.OnClick = [this](TObject* s) { downloadButtonClick(s); };
  uploadButton.OnClick = [this](TObject* s) { uploadButtonClick(s); };
  saveBarcodeButton.OnClick = [this](TObject* s) { saveBarcodeButtonClick(s); };
  zoomIn.OnClick = [this](TObject*) { layout_editing::zoomIn(Preview1); };
  zoomOut.OnClick = [this](TObject*) { layout_editing::zoomOut(Preview1); };
  imageButton.OnClick = [this](TObject* s) {
    layout_editing::choosePicture(this, layout_editing::bitmapFilter, false, image.Picture.Bitmap);
    refreshClick(s);
  };
  deleteImageButton.OnClick = [this](TObject* s) {
    image.Picture.Clear();
    refreshClick(s);
  };
  pageSize.OnChange = [this](TObject* s) { pageSizeChange(s); };
  code.OnChange = [this](TObject* s) { codeChange(s); };
  barcodeAlign.OnChange = [this](TObject* s) { refreshClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };

  BarcodeSetup initial;
  fillInitialBarcodeSetup(initial);
  loadSettings(initial);
  // loadSettings fills the boxes but does not touch the preview's paper, so it is applied here.
  pageSizeChange(this);
}

// ---- the layout and the boxes ---------------------------------------------------------------

void TBarcodeNetForm::loadSettings(const BarcodeSetup& r) {
  // These arrays run parallel to texts_, offsets_ and captions_: slots 0 to 2 are name and
  // descriptions, 3 to 7 the free texts, 8 to 10 number, price and cost. An entry moved in one of
  // them has to move in all, here and in storeSettings.
  const char* values[11] = {r.string1, r.string2, r.string3, r.string4, r.string5, r.string6,
                            r.string7, r.string8, r.id,      r.price,   r.cost};
  const double hs[11] = {r.string1H, r.string2H, r.string3H, r.string4H, r.string5H, r.string6H,
                         r.string7H, r.string8H, r.idH,      r.priceH,   r.costH};
  const double vs[11] = {r.string1V, r.string2V, r.string3V, r.string4V, r.string5V, r.string6V,
                         r.string7V, r.string8V, r.idV,      r.priceV,   r.costV};
  const dbArray<signed char>* fonts[11] = {&r.string1Font, &r.string2Font, &r.string3Font, &r.string4Font,
                                           &r.string5Font, &r.string6Font, &r.string7Font, &r.string8Font,
                                           &r.idFont,      &r.priceFont,   &r.costFont};
  const std::int32_t colors[11] = {r.string1Color, r.string2Color, r.string3Color, r.string4Color,
                                   r.string5Color, r.string6Color, r.string7Color, r.string8Color,
                                   r.idColor,      r.priceColor,   r.costColor};
  for (int k = 0; k < 11; ++k) {
    Text& t = *texts_[k];
    t.box().setText(values[k]);
    t.h.setText(layout_editing::decimalText(hs[k]));
    t.v.setText(layout_editing::decimalText(vs[k]));
    // A record without a stored font leaves the box with the font it already has.
    if (fonts[k]->length() > 0) t.box().Font = layout_drawing::storedFont(*fonts[k], colors[k], t.box().Font);
    // Captions belong to the label printers' use only. Clearing them here means that loadSetup has
    // to set its own after this call.
    captions_[k].clear();
  }
  barcode.setText(r.barcode);
  if (r.barcodeFont.length() > 0) barcode.Font = layout_drawing::storedFont(r.barcodeFont, r.barcodeColor, barcode.Font);
  height.setText(std::to_string(r.height));
  heightUpDown.setPosition(r.height);
  // An index outside the list falls back to a valid entry: the first symbology, centred text, and
  // entry 1 (A4) for the paper, so a stored page size of 9 becomes A4.
  code.setItemIndex(r.code >= 0 && r.code < lb::symbologyCount ? r.code : 0);
  barcodeAlign.setItemIndex(r.barcodeAlign >= 0 && r.barcodeAlign < 3 ? r.barcodeAlign : 0);
  pageSize.setItemIndex(r.pageSize >= 0 && r.pageSize <= customPaper ? r.pageSize : 1);
  display.setChecked(r.display);
  horizontal.setText(layout_editing::decimalText(r.horizontal));
  vertical.setText(layout_editing::decimalText(r.vertical));
  space3.setText(layout_editing::decimalText(r.space3));
  pageHeight.setText(layout_editing::decimalText(r.pageHeight));
  pageWidth.setText(layout_editing::decimalText(r.pageWidth));
  pageNo.setText(std::to_string(r.pageNo));
  top.setText(layout_editing::decimalText(r.top));
  left.setText(layout_editing::decimalText(r.left));
  right.setText(layout_editing::decimalText(r.right));
  bottom.setText(layout_editing::decimalText(r.bottom));
  cellHeight.setText(layout_editing::decimalText(r.cellHeight));
  cellWidth.setText(layout_editing::decimalText(r.cellWidth));
  col.setText(std::to_string(r.col));
  row.setText(std::to_string(r.row));
  // The stored index chooses among this terminal's printers.
  printer.Items = printerNames();
  // The index counts within this terminal's own list, so one beyond its end becomes -1, no
  // selection.
  printerIndex_ = r.printer >= 0 && r.printer < static_cast<int>(printer.Items.size()) ? r.printer : -1;
  printer.setItemIndex(printerIndex_);
  // A record without a picture assigns an empty bitmap, so the picture of the layout loaded before
  // does not stay behind.
  image.Picture.Bitmap = r.image.length() > 0 ? layout_editing::storedPicture(r.image) : TBitmap();
  printBarcode.setChecked(r.printBarcode);
  printString.setChecked(r.printString);
  printBarcodeValue.setChecked(r.printBarcodeValue);
  imageTop.setText(std::to_string(r.imageTop));
  imageLeft.setText(std::to_string(r.imageLeft));
  len.setText(std::to_string(r.len));
  // Brings sheet_ and offsets_ in line with the new boxes, so that drawLabel can follow without a
  // refreshClick. If a box does not parse, the previous numbers stay in force and no message is
  // shown.
  std::string ignored;
  takeSheet(ignored);
}

// Reads every number into locals first and copies them to sheet_ and offsets_ only when all of
// them parsed. A failure therefore leaves the last good sheet whole, never a mix of old and new
// numbers.
bool TBarcodeNetForm::takeSheet(std::string& error) {
  layout_editing::NumberReader n;
  Sheet s;
  s.barHeight = n.whole(height, "高度:");
  s.horizontal = n.decimal(horizontal, "橫距:");
  s.vertical = n.decimal(vertical, "直距:");
  s.space3 = n.decimal(space3, "行距:");
  s.pageNo = n.whole(pageNo, "列印張數:");
  s.top = n.decimal(top, "頁緣距離 上:");
  s.left = n.decimal(left, "頁緣距離 左:");
  // The right and bottom margins are checked but not kept in the sheet, since no drawing depends
  // on them; storeSettings reads their boxes itself.
  n.decimal(right, "頁緣距離 右:");
  n.decimal(bottom, "頁緣距離 下:");
  s.cellHeight = n.decimal(cellHeight, "單元高度:");
  s.cellWidth = n.decimal(cellWidth, "單元寬度:");
  s.cols = n.whole(col, "列:");
  s.rows = n.whole(row, "行:");
  // A decimal is accepted but cut to whole millimetres: 5.7 becomes 5. The record holds these two
  // offsets as integers.
  s.imageTop = static_cast<int>(n.decimal(imageTop, "圖案 直:"));
  s.imageLeft = static_cast<int>(n.decimal(imageLeft, "圖案 橫:"));
  n.whole(len, "字數:");
  // Checked as a number above but kept as text, which drawLabel and storeSettings convert when
  // they need it.
  s.len = len.Text();
  // For a listed paper the size boxes are read-only and filled by pageSizeChange, so only the
  // custom entry needs them checked.
  if (pageSize.ItemIndex() == customPaper) {
    n.decimal(pageHeight, "高度:");
    n.decimal(pageWidth, "寬度:");
  }
  Offsets o[11];
  for (int k = 0; k < 11; ++k) {
    o[k].h = n.decimal(texts_[k]->h, texts_[k]->box().Name + " 橫:");
    o[k].v = n.decimal(texts_[k]->v, texts_[k]->box().Name + " 直:");
  }
  if (!n.ok()) {
    error = n.message();
    return false;
  }
  sheet_ = s;
  for (int k = 0; k < 11; ++k) offsets_[k] = o[k];
  return true;
}

// takeSheet runs before the first write to the record, which is why a refused box leaves the
// record as it was.
bool TBarcodeNetForm::storeSettings(BarcodeSetup& r, std::string& error) {
  if (!takeSheet(error)) return false;
  // The record holds plain char pointers into these strings. A deque does not move its elements
  // when more are added, so pointers handed out earlier stay valid; in a vector, growth would
  // break them. The record must not be used after the form or its strings are gone.
  auto keep = [this](const std::string& text) { return strings.emplace_back(text).c_str(); };
  const char** values[11] = {&r.string1, &r.string2, &r.string3, &r.string4, &r.string5, &r.string6,
                             &r.string7, &r.string8, &r.id,      &r.price,   &r.cost};
  double* hs[11] = {&r.string1H, &r.string2H, &r.string3H, &r.string4H, &r.string5H, &r.string6H,
                    &r.string7H, &r.string8H, &r.idH,      &r.priceH,   &r.costH};
  double* vs[11] = {&r.string1V, &r.string2V, &r.string3V, &r.string4V, &r.string5V, &r.string6V,
                    &r.string7V, &r.string8V, &r.idV,      &r.priceV,   &r.costV};
  dbArray<signed char>* fonts[11] = {&r.string1Font, &r.string2Font, &r.string3Font, &r.string4Font,
                                     &r.string5Font, &r.string6Font, &r.string7Font, &r.string8Font,
                                     &r.idFont,      &r.priceFont,   &r.costFont};
  std::int32_t* colors[11] = {&r.string1Color, &r.string2Color, &r.string3Color, &r.string4Color,
                              &r.string5Color, &r.string6Color, &r.string7Color, &r.string8Color,
                              &r.idColor,      &r.priceColor,   &r.costColor};
  // Caption and box text are joined again. After loadSetup the layout's text sits in the caption
  // and the box is empty, so the record still gets the full layout text; otherwise the caption is
  // empty.
  for (int k = 0; k < 11; ++k) {
    *values[k] = keep(captions_[k] + texts_[k]->box().Text());
    *hs[k] = offsets_[k].h;
    *vs[k] = offsets_[k].v;
    layout_editing::storeFont(texts_[k]->box().Font, *fonts[k], *colors[k]);
  }
  r.barcode = keep(barcode.Text());
  layout_editing::storeFont(barcode.Font, r.barcodeFont, r.barcodeColor);
  r.height = static_cast<std::int16_t>(sheet_.barHeight);
  r.code = static_cast<std::int8_t>(code.ItemIndex());
  r.display = display.Checked();
  r.horizontal = sheet_.horizontal;
  r.vertical = sheet_.vertical;
  r.space3 = sheet_.space3;
  r.len = static_cast<std::int16_t>(std::atoi(sheet_.len.c_str()));
  r.pageSize = static_cast<std::int8_t>(pageSize.ItemIndex());
  // Page size and the right and bottom margins are not part of sheet_, so they are converted from
  // their boxes here.
  r.pageHeight = std::atof(pageHeight.Text().c_str());
  r.pageWidth = std::atof(pageWidth.Text().c_str());
  r.pageNo = static_cast<std::int16_t>(sheet_.pageNo);
  r.top = sheet_.top;
  r.left = sheet_.left;
  r.right = std::atof(right.Text().c_str());
  r.bottom = std::atof(bottom.Text().c_str());
  r.cellHeight = sheet_.cellHeight;
  r.cellWidth = sheet_.cellWidth;
  r.col = static_cast<std::int16_t>(sheet_.cols);
  r.row = static_cast<std::int16_t>(sheet_.rows);
  r.printBarcode = printBarcode.Checked();
  r.printString = printString.Checked();
  r.printBarcodeValue = printBarcodeValue.Checked();
  r.barcodeAlign = static_cast<std::int8_t>(barcodeAlign.ItemIndex());
  r.printer = printer.ItemIndex();
  r.imageTop = static_cast<std::int16_t>(sheet_.imageTop);
  r.imageLeft = static_cast<std::int16_t>(sheet_.imageLeft);
  layout_editing::storeBmp(image.Picture.Bitmap, r.image);
  return true;
}

// ---- the page ----------------------------------------------------------------------------------

void TBarcodeNetForm::pageSizeChange(TObject*) {
  const int index = pageSize.ItemIndex();
  // No selection (-1) counts as custom, which keeps a negative index away from papers.
  const bool custom = index == customPaper || index < 0;
  for (TEdit* box : {&pageHeight, &pageWidth}) {
    box->ReadOnly = !custom;
    box->Color = custom ? clWhite : clSilver;
  }
  TPrintDocument& doc = Preview1.Document;
  if (!custom) {
    const PaperDimensions d = paperDimensions(papers[index]);
    pageHeight.setText(layout_editing::decimalText(d.heightMm));
    pageWidth.setText(layout_editing::decimalText(d.widthMm));
    doc.setPaperSize(papers[index]);
  } else {
    // The document takes width before height, the reverse of the order of the boxes on the form.
    doc.setCustomPaperSize(std::atof(pageWidth.Text().c_str()), std::atof(pageHeight.Text().c_str()));
  }
  Preview1.Invalidate();
}

bool TBarcodeNetForm::refreshClick(TObject* sender) {
  std::string error;
  // Checked before the document is cleared, so after a refused number the old preview is still
  // there.
  if (!takeSheet(error)) {
    ShowMessage(error);
    return false;
  }
  Screen().setCursor(TCursor::crHourGlass);
  TPrintDocument& doc = Preview1.Document;
  doc.Clear();
  pageSizeChange(sender);
  // The sample sheet repeats the same label in every cell, row by row, on a single page.
  for (int r = 0; r < sheet_.rows; ++r)
    for (int c = 0; c < sheet_.cols; ++c) drawLabel(c, r);
  Screen().setCursor(TCursor::crDefault);
  Preview1.Invalidate();
  return true;
}

TPoint TBarcodeNetForm::cellOrigin(int c, int r) const {
  // c and r count from 0. With left 10, top 15.15 and cells of 63.33 x 26.7, cell (1, 2) starts at
  // 73.33 mm across and 68.55 mm down.
  return {mmToPagePixels(sheet_.left + c * sheet_.cellWidth), mmToPagePixels(sheet_.top + r * sheet_.cellHeight)};
}

void TBarcodeNetForm::place(const Text& t, const std::string& caption, double x, double y) {
  // box() is not const, hence the cast; nothing is changed through it.
  const std::string value = const_cast<Text&>(t).box().Text();
  // An empty value suppresses its caption as well, so a label never shows a caption with nothing
  // after it.
  if (value.empty()) return;
  TCanvas& canvas = Preview1.Document.Canvas();
  canvas.Font = const_cast<Text&>(t).box().Font;
  layout_drawing::textAt(canvas, x, y, caption + value);
}

bool TBarcodeNetForm::digitsRefused(int type) {
  // The last message serves every type other than the two EANs; drawLabel, the only caller, passes
  // just code25 besides them.
  const char* message = type == lb::ean13 ? "EAN13 條碼的首字串必須是數字."
                        : type == lb::ean8 ? "EAN8 條碼的首字串必須是數字."
                                           : "Code 25 條碼的首字串必須是數字.";
  // Returns true when the text was refused. The box has then been emptied, so the caller must not
  // go on with the text it read before.
  if (lb::allDigits(barcode.Text())) return false;
  ShowMessage(message);
  barcode.setText("");
  // drawLabel can be called while the form is not on screen, so the focus moves only when it is
  // showing.
  if (Showing()) barcode.SetFocus();
  return true;
}

void TBarcodeNetForm::drawLabel(int c, int r) {
  TCanvas& canvas = Preview1.Document.Canvas();
  // With a clear brush, text is drawn without a filled rectangle behind it that would cover what
  // lies underneath.
  canvas.Brush.Style = TBrushStyle::bsClear;
  // The cell's corner stays in millimetres; offsets are added first and the sum is converted once,
  // so rounding does not add up from cell to cell.
  const double x0 = sheet_.left + c * sheet_.cellWidth, y0 = sheet_.top + r * sheet_.cellHeight;
  const std::string data = barcode.Text();
  const int type = code.ItemIndex();
  if (printBarcode.Checked()) {
    // A refusal ends the whole label: its texts and picture are not drawn either.
    if ((type == lb::ean13 || type == lb::ean8 || type == lb::code25) && digitsRefused(type)) return;
    // An empty text draws no bars and no code: never a label of zeros.
    const std::vector<bool> bars = lb::modules(type, data);
    if (!bars.empty()) {
      const int x = mmToPixelsCut(x0 + sheet_.horizontal), y = mmToPixelsCut(y0 + sheet_.vertical);
      const int barHeight = mmToPixelsCut(sheet_.barHeight);
      // Each module is 1 pixel wide, so bars.size() is also the width in pixels that the alignment
      // below works with.
      lb::drawModules(canvas, x, y, bars, 1, barHeight);
      if (printBarcodeValue.Checked()) {
        const std::string shown = type == lb::ean13 ? lb::eanText(data, 13) : type == lb::ean8 ? lb::eanText(data, 8) : data;
        canvas.Font = barcode.Font;
        const int width = canvas.TextWidth(shown), barsWidth = static_cast<int>(bars.size());
        const int align = barcodeAlign.ItemIndex();
        // With bars 95 wide and text 75 wide, centred text starts 10 pixels in and right-aligned
        // text 20. Text wider than the bars gives a negative difference when centred or
        // right-aligned and starts to the left of them: at width 115, centred, 10 pixels before x.
        const int textX = align == 1 ? x : align == 2 ? x + barsWidth - width : x + (barsWidth - width) / 2;
        canvas.TextOut(textX, y + barHeight + 1, shown);
      }
    }
  } else if (printBarcodeValue.Checked() && !data.empty()) {
    // Without bars the code's text moves up to the place where the bars would start.
    layout_drawing::textAt(canvas, x0 + sheet_.horizontal, y0 + sheet_.vertical, data);
  }
  // This switch covers slots 0 to 2 only; the picture and slots 3 to 10 further down are drawn
  // whether it is on or off.
  if (printString.Checked()) {
    // The name centred in the cell when its offset is 0.
    const std::string name = captions_[0] + string1.Text();
    if (!string1.Text().empty()) {
      // The font has to be set before widthMm measures the name. In a cell 63.33 mm wide, a name
      // 43.33 mm wide with offset 0 starts 10 mm from the cell's left edge.
      canvas.Font = string1.Font;
      const double x =
          offsets_[0].h == 0 ? x0 + (sheet_.cellWidth - layout_drawing::widthMm(canvas, name)) / 2 : x0 + offsets_[0].h;
      layout_drawing::textAt(canvas, x, y0 + offsets_[0].v, name);
    }
    place(string2Text, captions_[1], x0 + offsets_[1].h, y0 + offsets_[1].v);
    // The caption is joined before the text is split, so its bytes count towards the length of the
    // first piece.
    const std::string memo = captions_[2] + string3.Text();
    if (!string3.Text().empty()) {
      canvas.Font = string3.Font;
      // A length of 0 or less leaves the splitting to blockLines; a positive one cuts the text
      // into pieces of at most that many bytes, apart from a two-byte character when the length is
      // 1.
      const int count = std::atoi(sheet_.len.c_str());
      const std::vector<std::string> lines = sheet_.len == "0" || count <= 0
                                                 ? layout_drawing::blockLines(memo)
                                                 : pieces(memo, static_cast<std::size_t>(count));
      // space3 is the distance from one line's top to the next, not the gap between them: with a
      // down offset of 8 and spacing 3, the lines start at 8, 11 and 14 mm.
      for (std::size_t k = 0; k < lines.size(); ++k)
        layout_drawing::textAt(canvas, x0 + offsets_[2].h, y0 + offsets_[2].v + static_cast<double>(k) * sheet_.space3,
                               lines[k]);
    }
  }
  const TBitmap& picture = image.Picture.Bitmap;
  if (!picture.Empty()) {
    // The offsets are millimetres but the size comes from the bitmap's pixels, halved: a 200 x 100
    // picture covers 100 x 50 page pixels.
    const int x = mmToPagePixels(x0 + sheet_.imageLeft), y = mmToPagePixels(y0 + sheet_.imageTop);
    canvas.StretchDraw({x, y, x + picture.Width() / 2, y + picture.Height() / 2}, picture);
  }
  // The free texts and the number and prices, only where placed across.
  for (int k = 3; k < 11; ++k)
    if (offsets_[k].h > 0) place(*texts_[k], captions_[k], x0 + offsets_[k].h, y0 + offsets_[k].v);
}

void TBarcodeNetForm::printActionExecute(TObject*) {
  const std::vector<std::string> printers = printerNames();
  // With an empty list box the index remembered by loadSettings applies. The index is then looked
  // up in a freshly fetched list, and one that does not fit there gives an empty name.
  const int chosen = printer.Items.empty() ? printerIndex_ : printer.ItemIndex();
  const std::string name =
      chosen >= 0 && chosen < static_cast<int>(printers.size()) ? printers[static_cast<std::size_t>(chosen)] : "";
  TPrintDocument& doc = Preview1.Document;
  // Copies are separate print calls over all pages, counted by the sheet taken last; a count of 0
  // prints nothing.
  for (int copy = 0; copy < sheet_.pageNo; ++copy) doc.Print(name, 1, doc.PageCount());
}

void TBarcodeNetForm::codeChange(TObject*) {
  // Relies on the order of the symbologies: code25 and everything after it accept digits only,
  // everything before it is left alone.
  if (code.ItemIndex() < lb::code25 || lb::allDigits(barcode.Text())) return;
  ShowMessage("條碼的首字串必須是數字.");
  barcode.setText("");
  if (Showing()) barcode.SetFocus();
}

void TBarcodeNetForm::saveBarcodeButtonClick(TObject*) {
  TSaveDialog dialog(this, "SaveDialog1");
  dialog.Filter = "Bitmaps (*.bmp)|*.bmp";
  dialog.DefaultExt = ".bmp";
  if (!dialog.Execute()) return;
  std::string error;
  // The bar height must come from the box as it stands now, not from the last preview.
  if (!takeSheet(error)) {
    ShowMessage(error);
    return;
  }
  const std::vector<bool> bars = lb::modules(code.ItemIndex(), barcode.Text());
  const int barHeight = mmToPixelsCut(sheet_.barHeight);
  TBitmap picture;
  // The 30 extra rows stay white below the bars: a bar height of 40 gives a picture 70 high. The
  // minimum width of 1 keeps the bitmap valid when there are no bars.
  picture.setSize(std::max<int>(1, static_cast<int>(bars.size())), barHeight + 30);
  for (int yy = 0; yy < picture.Height(); ++yy)
    for (int xx = 0; xx < picture.Width(); ++xx)
      picture.setPixel(xx, yy, yy < barHeight && xx < static_cast<int>(bars.size()) && bars[static_cast<std::size_t>(xx)]
                                   ? 0xFF000000u
                                   : 0xFFFFFFFFu);
  // Binary mode matters: on Windows, text mode would expand newline bytes and damage the bitmap.
  std::ofstream(dialog.FileName, std::ios::binary) << encodeBmp(picture);
}

// ---- the shop's layout on the server ----------------------------------------------------------

void TBarcodeNetForm::downloadButtonClick(TObject* sender) {
  if (connection == nullptr) return;
  if (MessageDlg("由伺服器下載以上設定嗎?", MsgType::mtConfirmation, MsgButtons::mbYesNo) != mrYes) return;
  WWWconnection& con = *connection;
  KeptRecord<BarcodeSetup> shop;
  try {
    // The request goes out as table name, then number, then the exchange; the reply is read as
    // status, then record. The status is read only if the exchange succeeded, and the record only
    // after STATUS_DONE.
    putString(con, tableName);
    putValue<std::int32_t>(con, 0);
    if (!orders::exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return;
    shop.read(con);
  } catch (const LinkError&) {
    // Nothing has been loaded yet at this point, so a broken link leaves all boxes as they were.
    return;
  }
  // The printer and the picture stay the terminal's own.
  const int chosen = printer.ItemIndex();
  // Taken as a copy, and before loadSettings, which replaces the picture, its offsets and the
  // printer selection with the record's.
  const TBitmap picture = image.Picture.Bitmap;
  const std::string pictureTop = imageTop.Text(), pictureLeft = imageLeft.Text();
  loadSettings(shop.record);
  printer.setItemIndex(chosen);
  // loadSettings has also reset the remembered index, so it is put back together with the list's
  // selection.
  printerIndex_ = chosen;
  image.Picture.Bitmap = picture;
  imageTop.setText(pictureTop);
  imageLeft.setText(pictureLeft);
  // refreshClick applies the paper too, but only once all boxes parse; this call sets it in any
  // case. The refresh then takes the restored picture offsets into sheet_.
  pageSizeChange(sender);
  refreshClick(sender);
  ShowMessage("己成功由伺服器下載以上設定.");
}

void TBarcodeNetForm::uploadButtonClick(TObject*) {
  if (connection == nullptr) return;
  if (MessageDlg("把以上的設定上載到伺服器嗎?", MsgType::mtConfirmation, MsgButtons::mbYesNo) != mrYes) return;
  BarcodeSetup r;
  std::string error;
  if (!storeSettings(r, error)) {
    ShowMessage(error);
    return;
  }
  // A sheet without rows or columns has no cells to print on, so such a layout is kept from
  // reaching the shop's record.
  if (r.row <= 0 || r.col <= 0) {
    ShowMessage("行列數量錯誤, 不能更改.");
    return;
  }
  WWWconnection& con = *connection;
  // Starts as refused, so a link that breaks before the status arrives ends in the failure
  // message.
  std::int32_t status = STATUS_REFUSED;
  try {
    putString(con, tableName);
    putValue<std::int32_t>(con, 0);
    writeRecord(r, con);
    orders::exchange(con, UPDATE);
    status = getValue<std::int32_t>(con);
  } catch (const LinkError&) {
  }
  ShowMessage(status == STATUS_DONE ? "已成功把以上的設定上載到伺服器." : "不能更改.");
}

void TBarcodeNetForm::FormShow(TObject*) {
  // loadSettings normally fills the list already, and its selection is then kept. Only an empty
  // list is fetched again, this time with the default printer selected.
  if (!printer.Items.empty()) return;
  printer.Items = printerNames();
  printer.setItemIndex(defaultPrinterIndex());
}

// ---- the label printers' way in ------------------------------------------------------------------

void TBarcodeNetForm::loadSetup(const BarcodeSetup& setup) {
  // Must come first, because it clears captions_ and fills the boxes that the loop below empties.
  loadSettings(setup);
  // The label printers fill the values; the layout's texts print before
  // them.
  const char* layoutTexts[6] = {setup.string1, setup.string2, setup.string3, setup.id, setup.price, setup.cost};
  // The free texts in slots 3 to 7 are left out: they are fixed parts of the layout and stay in
  // their boxes. For the others, a layout text "No. " and a value "123" print as "No. 123".
  const int slots[6] = {0, 1, 2, 8, 9, 10};
  for (int k = 0; k < 6; ++k) {
    captions_[slots[k]] = layoutTexts[k];
    texts_[slots[k]]->box().setText("");
  }
}

void TBarcodeNetForm::refreshPreview() {
  // Empties the pages and applies the paper without drawing a sample. It does not read the number
  // boxes again, so the sheet taken by loadSettings stays in force.
  TPrintDocument& doc = Preview1.Document;
  doc.Clear();
  pageSizeChange(this);
  Preview1.Invalidate();
}

// Cell positions depend only on column and row, so the caller starts again at cell (0, 0) after
// this.
void TBarcodeNetForm::newPage() { Preview1.Document.NewPage(); }
