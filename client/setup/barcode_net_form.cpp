#include "client/setup/barcode_net_form.h"

#include <functional>

#include "schema/label_layout.h"
#include "ui/form_kit.h"
#include "ui/report.h"

using namespace ui;

TBarcodeNetForm::TBarcodeNetForm(TComponent* owner) : TForm(owner) {
  Name = "BarcodeNetForm";
  Caption = "條碼設定";
  Position = TPosition::poScreenCenter;
  setClientSize(900, 640);
  struct Box {
    TEdit* box;
    int top;
  };
  const Box boxes[] = {{&id, 8}, {&string1, 40}, {&string2, 72}, {&string3, 104},
                       {&price, 136}, {&cost, 168}, {&barcode, 200}};
  for (const Box& b : boxes) kit::place(*b.box, 8, b.top, 200, 28);
  kit::place(Preview1, 220, 8, 672, 560);
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TBarcodeNetForm::printActionExecute, this));
  kit::place(printButton, 8, 580, 120, 44);
  printButton.setAction(&printAction);
}

void TBarcodeNetForm::loadSetup(const BarcodeSetup& s) {
  id_ = {s.id, s.idH, s.idV};
  string1_ = {s.string1, s.string1H, s.string1V};
  string2_ = {s.string2, s.string2H, s.string2V};
  string3_ = {s.string3, s.string3H, s.string3V};
  price_ = {s.price, s.priceH, s.priceV};
  cost_ = {s.cost, s.costH, s.costV};
  barcodeH_ = s.horizontal;
  barcodeV_ = s.vertical;
  barcodeHeight_ = s.height;
  printBarcode_ = s.printBarcode;
  printBarcodeValue_ = s.printBarcodeValue;
  top_ = s.top;
  left_ = s.left;
  cellWidth_ = s.cellWidth;
  cellHeight_ = s.cellHeight;
  if (s.pageWidth > 0 && s.pageHeight > 0) {
    pageWidth_ = s.pageWidth;
    pageHeight_ = s.pageHeight;
  }
  printer_ = s.printer;
}

void TBarcodeNetForm::refreshPreview() {
  TPrintDocument& doc = Preview1.Document;
  doc.Clear();
  doc.setCustomPaperSize(pageWidth_, pageHeight_);
  Preview1.Invalidate();
}

void TBarcodeNetForm::newPage() { Preview1.Document.NewPage(); }

TPoint TBarcodeNetForm::cellOrigin(int col, int row) const {
  return {mmToPagePixels(left_ + col * cellWidth_), mmToPagePixels(top_ + row * cellHeight_)};
}

TPoint TBarcodeNetForm::at(int col, int row, double h, double v) const {
  // Millimetres added up first and rounded once, so that every label of a
  // sheet lands on the same grid.
  return {mmToPagePixels(left_ + col * cellWidth_ + h), mmToPagePixels(top_ + row * cellHeight_ + v)};
}

void TBarcodeNetForm::text(const Place& place, const std::string& value, int col, int row) {
  if (value.empty()) return;
  const TPoint p = at(col, row, place.h, place.v);
  Preview1.Document.Canvas().TextOut(p.X, p.Y, place.caption + value);
}

void TBarcodeNetForm::drawLabel(int col, int row) {
  TCanvas& canvas = Preview1.Document.Canvas();
  canvas.Brush.Color = clWhite;
  canvas.Font.Color = clBlack;
  text(id_, id.Text(), col, row);
  text(string1_, string1.Text(), col, row);
  text(string2_, string2.Text(), col, row);
  text(string3_, string3.Text(), col, row);
  text(price_, price.Text(), col, row);
  text(cost_, cost.Text(), col, row);
  if (!printBarcode_ || barcode.Text().empty()) return;
  const TPoint symbolAt = at(col, row, barcodeH_, barcodeV_);
  const int x = symbolAt.X;
  const int y = symbolAt.Y;
  const int height = mmToPagePixels(barcodeHeight_ > 0 ? barcodeHeight_ : 10);
  if (auto symbol = code128Symbol(barcode.Text(), mmToPagePixels(cellWidth_) - mmToPagePixels(barcodeH_), height)) {
    canvas.Draw(x, y, *symbol);
  }
  if (printBarcodeValue_) canvas.TextOut(x, y + height + 2, barcode.Text());
}

void TBarcodeNetForm::printActionExecute(TObject*) {
  const std::vector<std::string> printers = printerNames();
  const std::string printer =
      printer_ >= 0 && printer_ < static_cast<int>(printers.size()) ? printers[static_cast<std::size_t>(printer_)] : "";
  Preview1.Document.Print(printer, 1, Preview1.Document.PageCount());
}
