#pragma once
// The label printer of the shop's label sheet (TBarcodeNetForm): it takes
// the terminal's BarcodeSetup (the sheet: paper, margins, labels across
// and down, each label's size; the design: where the product number,
// three texts, the price, the coded cost and the bar code stand in a
// label, with their captions), holds the texts of the label to print in
// its boxes, draws one label at a (column, row) cell of the sheet on its
// preview, starts a new page on request and prints the preview.
//
// Editing the design belongs to the label designer's own screen; this is
// what printing needs of it.
#include <string>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/printers.h"
#include "ui/stdctrls.h"

struct BarcodeSetup;

class TBarcodeNetForm : public ui::TForm {
  UI_CLASS(TBarcodeNetForm, ui::TForm)
  explicit TBarcodeNetForm(ui::TComponent* owner);

  ui::TEdit id{this, "id"};
  ui::TEdit string1{this, "string1"}, string2{this, "string2"}, string3{this, "string3"};
  ui::TEdit price{this, "price"};
  ui::TEdit cost{this, "cost"};
  ui::TEdit barcode{this, "barcode"};
  ui::TPrintPreview Preview1{this, "Preview1"};
  ui::TButton printButton{this, "printButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // The sheet and the design to print with.
  void loadSetup(const BarcodeSetup& setup);
  // An empty preview of one page of the sheet's paper.
  void refreshPreview();
  // One label with the boxes' texts in cell (col, row) of the current page.
  void drawLabel(int col, int row);
  void newPage();
  // Prints every page of the preview on the sheet's printer.
  void printActionExecute(ui::TObject* sender);

  // Where a label's cell starts on the page, in page pixels.
  ui::TPoint cellOrigin(int col, int row) const;

 private:
  struct Place {
    std::string caption;
    double h = 0, v = 0;  // millimetres from the label's corner
  };
  Place id_, string1_, string2_, string3_, price_, cost_;
  double barcodeH_ = 0, barcodeV_ = 0;
  int barcodeHeight_ = 0;  // millimetres
  bool printBarcode_ = true, printBarcodeValue_ = true;
  double top_ = 0, left_ = 0, cellWidth_ = 0, cellHeight_ = 0;
  double pageWidth_ = 210, pageHeight_ = 297;
  int printer_ = -1;
  ui::TPoint at(int col, int row, double h, double v) const;
  void text(const Place& place, const std::string& value, int col, int row);
};
