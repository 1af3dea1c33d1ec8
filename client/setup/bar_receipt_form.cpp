#include "client/setup/bar_receipt_form.h"

#include "client/setup/layout_drawing.h"
#include "client/shell/session.h"
#include "engine/cursor.h"
#include "schema/terminal_setup.h"

using namespace ui;
using layout_drawing::makeFont;
using layout_drawing::storedFont;
using layout_drawing::textAt;

TBarReceiptForm::Field::Field(TBarReceiptForm* form, const char* name, const char* sample, int l, int t)
    : edit(form, name), left(l), top(t) {
  edit.setText(sample);
  edit.Font = makeFont("細明體", 16, false);
}

TBarReceiptForm::TBarReceiptForm(TComponent* owner) : TLForm(owner) {
  Name = "BarReceiptForm";
  Caption = "水吧單設定";
  title.edit.Font = makeFont("細明體", 24, true);
  foot.Font = makeFont("細明體", 16, false);
  foot.setText("單號:\r\n\r\n座位:\r\n\r\n項目:  /\r\n\r\n單價:\r\n\r\n金額:");
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  printer.Items = printerNames();
  printer.setItemIndex(defaultPrinterIndex());
  picture = TBitmap();
  if (localDatabase().isOpen()) {
    dbCursor<BarReceiptSetup> rows;
    if (rows.selectAll() > 0) loadLayout(*rows.current());
  }
}

void TBarReceiptForm::loadLayout(const BarReceiptSetup& r) {
  pageWidth = r.pageWidth;
  pageHeight = r.pageHeight;
  auto place = [](Field& f, int left, int top, const dbArray<signed char>& font, int color) {
    f.left = left;
    f.top = top;
    f.edit.Font = storedFont(font, color, f.edit.Font);
  };
  place(title, r.titleLeft, r.titleTop, r.titleFont, r.titleColor);
  title.edit.setText(r.title);
  place(id, r.idLeft, r.idTop, r.idFont, r.idColor);
  place(seat, r.seatLeft, r.seatTop, r.seatFont, r.seatColor);
  place(item, r.itemLeft, r.itemTop, r.itemFont, r.itemColor);
  place(itemTotal, r.itemTotalLeft, r.itemTotalTop, r.itemTotalFont, r.itemTotalColor);
  place(product, r.productLeft, r.productTop, r.productFont, r.productColor);
  place(productCategory, r.productCategoryLeft, r.productCategoryTop, r.productCategoryFont,
        r.productCategoryColor);
  place(option, r.optionLeft, r.optionTop, r.optionFont, r.optionColor);
  place(price, r.priceLeft, r.priceTop, r.priceFont, r.priceColor);
  place(amount, r.amountLeft, r.amountTop, r.amountFont, r.amountColor);
  place(remark, r.remarkLeft, r.remarkTop, r.remarkFont, r.remarkColor);
  place(soCategory, r.soCategoryLeft, r.soCategoryTop, r.soCategoryFont, r.soCategoryColor);
  foot.setText(r.foot);
  footLeft = r.footLeft;
  footTop = r.footTop;
  foot.Font = storedFont(r.footFont, r.footColor, foot.Font);
  // The stored index chooses among the printers there are now.
  printer.setItemIndex(r.printer >= 0 && r.printer < static_cast<int>(printer.Items.size()) ? r.printer : -1);
  imageLeft = r.imageLeft;
  imageTop = r.imageTop;
  printCount = r.printCount;
  picture = TBitmap();
  if (r.image.length() > 0) decodeImage({reinterpret_cast<const char*>(r.image.base()), r.image.length()}, picture);
}

void TBarReceiptForm::refreshClick(TObject*) {
  // A size that is no page keeps the one set before.
  page.setCustomPaperSize(pageWidth, pageHeight);
  page.Clear();
  TCanvas& c = page.Canvas();
  if (!picture.Empty()) {
    const int x = mmToPagePixels(imageLeft), y = mmToPagePixels(imageTop);
    c.StretchDraw({x, y, x + picture.Width() / 2, y + picture.Height() / 2}, picture);
  }
  if (footTop > 0) {
    c.Font = foot.Font;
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
}

bool TBarReceiptForm::printActionExecute(TObject* sender) {
  refreshClick(sender);
  const int chosen = printer.ItemIndex();
  const std::string name = chosen >= 0 ? printer.Items[static_cast<std::size_t>(chosen)] : std::string();
  return page.Print(name, 1, 1);
}
