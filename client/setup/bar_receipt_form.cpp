/*
 * Lays out a bar sticker from placed texts, a footer block and a picture, and moves that layout
 * between the form's fields, the editor's boxes and a BarReceiptSetup row. The constructor loads
 * the stored row; once the window has been shown, takeEdits reads the boxes back into the fields
 * before any drawing or saving. refreshClick draws the page, and printActionExecute calls it
 * before printing. On closing, FormCloseQuery checks the boxes first, then FormClose replaces the
 * stored layout and commits.
 */
#include "client/setup/bar_receipt_form.h"


#include "client/layouts/layout_editing.h"
#include "client/setup/layout_drawing.h"
#include "client/session/session.h"
#include "engine/cursor.h"
#include "schema/terminal_setup.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;
using layout_drawing::makeFont;
using layout_drawing::storedFont;
using layout_drawing::textAt;

namespace {

// Where each field of the sticker is kept in the stored row.
struct StoredField {
  // Pointers to members let one loop copy the place, colour and font of each field, in either
  // direction between form and row.
  TBarReceiptForm::Field TBarReceiptForm::*field;
  std::int16_t BarReceiptSetup::*left;
  std::int16_t BarReceiptSetup::*top;
  std::int32_t BarReceiptSetup::*color;
  dbArray<signed char> BarReceiptSetup::*font;
};
// Relies on the row's members being named after the form's field: STORED(title) pairs title with
// titleLeft, titleTop, titleColor and titleFont.
#define STORED(f) \
  { &TBarReceiptForm::f, &BarReceiptSetup::f##Left, &BarReceiptSetup::f##Top, &BarReceiptSetup::f##Color, &BarReceiptSetup::f##Font }
const StoredField storedFields[] = {STORED(title),   STORED(id),     STORED(seat),   STORED(item),
                                    STORED(itemTotal), STORED(product), STORED(productCategory),
                                    STORED(option),  STORED(price),  STORED(amount), STORED(remark),
                                    STORED(soCategory)};
#undef STORED

}  // namespace

// The helper controls take their names from the field's, so "title" gets titleCaption, titleLeft,
// titleTop and titleFontButton.
TBarReceiptForm::Field::Field(TBarReceiptForm* form, const char* name, const char* sample, int l, int t)
    : edit(form, name),
      left(l),
      top(t),
      caption(form, std::string(name) + "Caption"),
      leftBox(form, std::string(name) + "Left"),
      topBox(form, std::string(name) + "Top"),
      fontButton(form, std::string(name) + "FontButton") {
  edit.setText(sample);
  edit.Font = makeFont("細明體", 16, false);
}

TBarReceiptForm::TBarReceiptForm(TComponent* owner) : TLForm(owner) {
  Name = "BarReceiptForm";
  Caption = "水吧單設定";
  setClientSize(900, 580);
  title.edit.Font = makeFont("細明體", 24, true);
  foot.Font = makeFont("細明體", 16, false);
  foot.setText("單號:\r\n\r\n座位:\r\n\r\n項目:  /\r\n\r\n單價:\r\n\r\n金額:");

  // The editor: a line per field (text, left, top, font), the footer,
  // the page, the copies, the printer and the picture; the sticker beside.
  const char* captions[12] = {"標題:", "單號:", "座位:", "項目:", "總數:", "貨品:",
                              "類別:", "選項:", "單價:", "金額:", "備註:", "銷售類別:"};
  kit::label(leftHead, "橫(mm)", 196, 4);
  kit::label(topHead, "直(mm)", 244, 4);
  int y = 24;
  // captions and fields_ are matched by index, so a change in the order of one needs the same
  // change in the other. Rows are 28 apart from 24 down, which puts the footer at 24 + 12 * 28 =
  // 360.
  for (int k = 0; k < 12; ++k) {
    Field* f = fields_[k];
    kit::label(f->caption, captions[k], 8, y + 4);
    kit::place(f->edit, 72, y, 118, 24);
    kit::place(f->leftBox, 196, y, 44, 24);
    kit::place(f->topBox, 244, y, 44, 24);
    kit::place(f->fontButton, 292, y, 40, 24).Caption = "字型";
    // f is captured by value; it points at a member of this form, so it stays good after the loop
    // has ended.
    f->fontButton.OnClick = [this, f](TObject* s) {
      layout_editing::chooseFont(f->edit.Font);
      refreshClick(s);
    };
    y += 28;
  }
  kit::label(footCaption, "尾部:", 8, y + 4);
  kit::place(foot, 72, y, 118, 80);
  kit::place(footLeftBox, 196, y, 44, 24);
  kit::place(footTopBox, 244, y, 44, 24);
  kit::place(footFontButton, 292, y, 40, 24).Caption = "字型";
  footFontButton.OnClick = [this](TObject* s) {
    layout_editing::chooseFont(foot.Font);
    refreshClick(s);
  };
  y += 86;
  kit::label(pageWidthCaption, "紙張寬度:", 340, 12);
  kit::place(pageWidthBox, 410, 8, 50, 24);
  kit::label(pageHeightCaption, "紙張高度:", 470, 12);
  kit::place(pageHeightBox, 540, 8, 50, 24);
  kit::label(printCountCaption, "列印張數:", 600, 12);
  kit::place(printCountBox, 670, 8, 40, 24);
  kit::label(printerCaption, "列印機:", 340, 44);
  kit::place(printer, 410, 40, 300, 24).Style = TComboBoxStyle::csDropDownList;
  kit::label(imageCaption, "圖案:", 340, 76);
  kit::place(image, 410, 72, 100, 60).Stretch = true;
  kit::place(imageButton, 516, 72, 40, 28).Hint = "加入圖案";
  kit::place(deleteImageButton, 516, 104, 40, 28).Hint = "刪除圖案";
  imageButton.Caption = "+";
  deleteImageButton.Caption = "-";
  kit::place(imageLeftBox, 562, 72, 44, 24);
  kit::place(imageTopBox, 610, 72, 44, 24);
  kit::place(preview, 340, 140, 550, 380);
  kit::place(buttonPanel, 340, 526, 550, 44);
  kit::Row(buttonPanel, 0, 6, 30)
      .add(refresh, 100)
      .add(zoomIn, 70)
      .add(zoomOut, 70)
      .add(printButton, 90)
      .add(helpButton, 70)
      .add(cCancel, 90);
  kit::bindAction(refreshAction, "更新收據", nullptr, [this](TObject* s) { refreshClick(s); });
  kit::bindAction(printAction, "列印收據", nullptr, [this](TObject* s) { printActionExecute(s); });
  kit::bindAction(exitAction, "退出", nullptr, [this](TObject*) { Close(); });
  refresh.setAction(&refreshAction);
  refresh.Caption = "預覽收據";
  printButton.setAction(&printAction);
  printButton.Caption = "列印";
  cCancel.setAction(&exitAction);
  zoomIn.Caption = "放大";
  zoomOut.Caption = "縮小";
  helpButton.Caption = "說明";
  zoomIn.OnClick = [this](TObject* s) { zoomInClick(s); };
  zoomOut.OnClick = [this](TObject* s) { zoomOutClick(s); };
  helpButton.OnClick = [](TObject*) { layout_editing::openHelp("/help/pos.htm"); };
  imageButton.OnClick = [this](TObject* s) {
    layout_editing::choosePicture(this, layout_editing::jpegOrBitmapFilter, true, picture);
    image.Picture.Bitmap = picture;
    refreshClick(s);
  };
  deleteImageButton.OnClick = [this](TObject* s) {
    // An empty bitmap stands for no picture: refreshClick tests Empty() before it draws one.
    picture = TBitmap();
    image.Picture.Bitmap = picture;
    refreshClick(s);
  };
  OnShow = [this](TObject*) {
    // From here on the boxes count as the layout. A form made only for printing is not shown, so
    // takeEdits leaves the values its caller set alone.
    editing_ = true;
    showLayout();
  };
  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };

  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  printer.Items = printerNames();
  printer.setItemIndex(defaultPrinterIndex());
  picture = TBitmap();
  // Only the first row is used. With the database closed or no row stored, the defaults of the
  // members remain.
  if (localDatabase().isOpen()) {
    dbCursor<BarReceiptSetup> rows;
    if (rows.selectAll() > 0) loadLayout(*rows.current());
  }
  // Fills the boxes when no row was loaded; after loadLayout it only repeats the same values.
  showLayout();
  loadLanguageFile();
}

// Places, fonts and colours of the fields come through storedFields. Of the field texts only the
// title is taken, as it belongs to the layout; the others keep their samples until a caller writes
// them.
void TBarReceiptForm::loadLayout(const BarReceiptSetup& r) {
  pageWidth = r.pageWidth;
  pageHeight = r.pageHeight;
  for (const StoredField& k : storedFields) {
    Field& f = this->*k.field;
    f.left = r.*k.left;
    f.top = r.*k.top;
    f.edit.Font = storedFont(r.*k.font, r.*k.color, f.edit.Font);
  }
  title.edit.setText(r.title);
  foot.setText(r.foot);
  footLeft = r.footLeft;
  footTop = r.footTop;
  foot.Font = storedFont(r.footFont, r.footColor, foot.Font);
  // The stored index chooses among the printers there are now.
  printer.setItemIndex(r.printer >= 0 && r.printer < static_cast<int>(printer.Items.size()) ? r.printer : -1);
  imageLeft = r.imageLeft;
  imageTop = r.imageTop;
  printCount = r.printCount;
  picture = layout_editing::storedPicture(r.image);
  showLayout();
}

// The opposite of takeEdits: it writes the members into the boxes, so anything typed but not yet
// taken is lost.
void TBarReceiptForm::showLayout() {
  for (Field* f : fields_) {
    f->leftBox.setText(std::to_string(f->left));
    f->topBox.setText(std::to_string(f->top));
  }
  footLeftBox.setText(std::to_string(footLeft));
  footTopBox.setText(std::to_string(footTop));
  pageWidthBox.setText(layout_editing::decimalText(pageWidth));
  pageHeightBox.setText(layout_editing::decimalText(pageHeight));
  printCountBox.setText(std::to_string(printCount));
  imageLeftBox.setText(std::to_string(imageLeft));
  imageTopBox.setText(std::to_string(imageTop));
  image.Picture.Bitmap = picture;
}

// Reads every box into locals and assigns the members only once all of them have parsed, so one
// bad entry leaves the previous layout whole. Before the window has been shown it changes nothing
// and succeeds.
bool TBarReceiptForm::takeEdits(std::string& error) {
  if (!editing_) return true;
  layout_editing::NumberReader n;
  int lefts[12], tops[12];
  for (int k = 0; k < 12; ++k) {
    lefts[k] = n.whole(fields_[k]->leftBox, fields_[k]->edit.Name + " 橫:");
    tops[k] = n.whole(fields_[k]->topBox, fields_[k]->edit.Name + " 直:");
  }
  const int newFootLeft = n.whole(footLeftBox, "尾部 橫:"), newFootTop = n.whole(footTopBox, "尾部 直:");
  const double width = n.decimal(pageWidthBox, "紙張寬度:"), height = n.decimal(pageHeightBox, "紙張高度:");
  // The row keeps the count in a std::int8_t, hence the limits; a larger number is refused here
  // instead of being cut by the cast in formToRecord.
  const int copies = n.whole(printCountBox, "列印張數:", -128, 127);
  const int picLeft = n.whole(imageLeftBox, "圖案 橫:"), picTop = n.whole(imageTopBox, "圖案 直:");
  if (!n.ok()) {
    error = n.message();
    return false;
  }
  for (int k = 0; k < 12; ++k) {
    fields_[k]->left = lefts[k];
    fields_[k]->top = tops[k];
  }
  footLeft = newFootLeft;
  footTop = newFootTop;
  pageWidth = width;
  pageHeight = height;
  printCount = copies;
  imageLeft = picLeft;
  imageTop = picTop;
  return true;
}

// takeEdits comes first, so a failure returns before the record is touched. The title and footer
// texts are not filled in: the caller sets them from strings it keeps alive, as FormClose does.
bool TBarReceiptForm::formToRecord(BarReceiptSetup& r, std::string& error) {
  if (!takeEdits(error)) return false;
  r.pageWidth = static_cast<float>(pageWidth);
  r.pageHeight = static_cast<float>(pageHeight);
  for (const StoredField& k : storedFields) {
    const Field& f = this->*k.field;
    r.*k.left = static_cast<std::int16_t>(f.left);
    r.*k.top = static_cast<std::int16_t>(f.top);
    layout_editing::storeFont(f.edit.Font, r.*k.font, r.*k.color);
  }
  r.footLeft = static_cast<std::int16_t>(footLeft);
  r.footTop = static_cast<std::int16_t>(footTop);
  layout_editing::storeFont(foot.Font, r.footFont, r.footColor);
  r.printer = printer.ItemIndex();
  r.imageLeft = static_cast<std::int16_t>(imageLeft);
  r.imageTop = static_cast<std::int16_t>(imageTop);
  r.printCount = static_cast<std::int8_t>(printCount);
  layout_editing::storeJpeg(picture, r.image);
  return true;
}

// A bad entry ends the call before Clear(), so the sticker drawn last stays on the page. The
// picture goes down first, then the footer and the fields, so texts land on top of it.
void TBarReceiptForm::refreshClick(TObject*) {
  std::string error;
  if (!takeEdits(error)) {
    ShowMessage(error);
    return;
  }
  // A size that is no page keeps the one set before.
  page.setCustomPaperSize(pageWidth, pageHeight);
  page.Clear();
  TCanvas& c = page.Canvas();
  if (!picture.Empty()) {
    const int x = mmToPagePixels(imageLeft), y = mmToPagePixels(imageTop);
    // The picture's pixel size is halved on the page: a 200 by 100 bitmap covers 100 by 50 page
    // pixels from its top left corner.
    c.StretchDraw({x, y, x + picture.Width() / 2, y + picture.Height() / 2}, picture);
  }
  // The footer follows the same rule as the fields: a top of 0 or less leaves it out.
  if (footTop > 0) {
    c.Font = foot.Font;
    // Each line is placed by its index: with footTop at 10, the third line is drawn at 10 + 4 * 2
    // = 18 mm.
    const std::vector<std::string> lines = layout_drawing::blockLines(foot.Text());
    for (std::size_t i = 0; i < lines.size(); ++i)
      textAt(c, footLeft, footTop + 4.0 * static_cast<double>(i), lines[i]);
  }
  for (const Field* f : {&title, &id, &product, &productCategory, &option, &remark, &soCategory, &item, &itemTotal,
                         &price, &amount, &seat}) {
    if (f->top <= 0) continue;
    c.Font = f->edit.Font;
    textAt(c, f->left, f->top, f->edit.Text());
  }
  preview.Invalidate();
}

// Draws again first, so that texts a caller has just written into the fields reach the page.
// printCount plays no part here.
bool TBarReceiptForm::printActionExecute(TObject* sender) {
  refreshClick(sender);
  const int chosen = printer.ItemIndex();
  // The index is tested before the cast, since -1 as a std::size_t would be a huge position in
  // Items.
  const std::string name = chosen >= 0 ? printer.Items[static_cast<std::size_t>(chosen)] : std::string();
  return page.Print(name, 1, 1);
}

void TBarReceiptForm::zoomInClick(TObject*) { layout_editing::zoomIn(preview, 200); }

void TBarReceiptForm::zoomOutClick(TObject*) { layout_editing::zoomOut(preview); }

// Runs the full conversion into a throwaway record just to test the boxes. When one fails, its
// message is shown and the window stays open for a correction.
void TBarReceiptForm::FormCloseQuery(TObject*, bool& canClose) {
  BarReceiptSetup probe;
  std::string error;
  if (formToRecord(probe, error)) return;
  ShowMessage(error);
  canClose = false;
}

void TBarReceiptForm::FormClose(TObject*, TCloseAction&) {
  // With no open local database the window still closes, and the layout is not stored.
  if (!localDatabase().isOpen()) return;
  // The new row is whole before the old one goes.
  BarReceiptSetup row;
  std::string error;
  if (!formToRecord(row, error)) return;
  // Named strings keep the characters alive until insert has stored the row; the result of Text()
  // used directly could be gone by then.
  const std::string titleText = title.edit.Text(), footText = foot.Text();
  row.title = titleText.c_str();
  row.foot = footText.c_str();
  dbCursor<BarReceiptSetup> rows(dbCursorForUpdate);
  // All stored rows go, not just the first, so one layout is left after the insert. Removal and
  // insert share the single commit below.
  if (rows.selectAll() > 0) rows.removeAllSelected();
  insert(row);
  localDatabase().commit();
}
