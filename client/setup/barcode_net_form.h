#pragma once
// The shop's label sheet (TBarcodeNetForm, "條碼設定"): a page of `row` x
// `col` equal cells, each a label carrying bars of one of eight
// symbologies, the product's name, two descriptions, five free texts, a
// number, a price, a price in code letters and a picture, each placed by
// its own offsets in millimetres inside the cell. The form is the layout's
// designer (the boxes, the sample sheet, the exchange of the shop's layout
// with the server) and the label printer of the product and purchasing
// screens: they load the layout, clear the preview, draw one label per
// cell with the texts standing in the boxes, start new pages and print.
#include <cstdint>
#include <deque>
#include <string>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/printers.h"
#include "ui/stdctrls.h"

struct BarcodeSetup;
class WWWconnection;

class TBarcodeNetForm : public ui::TForm {
  UI_CLASS(TBarcodeNetForm, ui::TForm)
  // The default layout (the one the server and a terminal without any
  // store) in the boxes, A4, "Code 128B".
  explicit TBarcodeNetForm(ui::TComponent* owner);

  // A placed text: its box (text, font and colour) and its offsets.
  struct Text {
    Text(TBarcodeNetForm* form, const char* name, bool memo = false);
    ui::TCustomEdit& box() { return memo ? static_cast<ui::TCustomEdit&>(lines) : edit; }
    bool memo;
    ui::TEdit edit;
    ui::TMemo lines;
    ui::TEdit h, v;
    ui::TButton font;
  };
  // The texts a label printer fills.
  ui::TEdit& id = idText.edit;
  ui::TEdit& string1 = string1Text.edit;
  ui::TEdit& string2 = string2Text.edit;
  ui::TMemo& string3 = string3Text.lines;
  ui::TEdit& price = priceText.edit;
  ui::TEdit& cost = costText.edit;
  ui::TEdit barcode{this, "barcode"};

  Text string1Text{this, "string1"}, string2Text{this, "string2"}, string3Text{this, "string3", true},
      string4{this, "string4"}, string5{this, "string5"}, string6{this, "string6"}, string7{this, "string7"},
      string8{this, "string8"}, idText{this, "id"}, priceText{this, "price"}, costText{this, "cost"};
  // The bars: font, height (with its up-down), type, text shown, offsets,
  // the human-readable text's place.
  ui::TButton fontButton{this, "fontButton"};
  ui::TEdit height{this, "height"};
  ui::TUpDown heightUpDown{this, "heightUpDown"};
  ui::TComboBox code{this, "code"};
  ui::TCheckBox display{this, "display"};
  ui::TEdit horizontal{this, "horizontal"}, vertical{this, "vertical"};
  ui::TComboBox barcodeAlign{this, "barcodeAlign"};
  ui::TEdit space3{this, "space3"}, len{this, "len"};
  // The sheet.
  ui::TComboBox pageSize{this, "pageSize"};
  ui::TEdit pageHeight{this, "pageHeight"}, pageWidth{this, "pageWidth"}, pageNo{this, "pageNo"};
  ui::TEdit top{this, "top"}, left{this, "left"}, right{this, "right"}, bottom{this, "bottom"};
  ui::TEdit cellHeight{this, "cellHeight"}, cellWidth{this, "cellWidth"}, col{this, "col"}, row{this, "row"};
  ui::TCheckBox printBarcode{this, "printBarcode"}, printString{this, "printString"},
      printBarcodeValue{this, "printBarcodeValue"};
  ui::TComboBox printer{this, "printer"};
  ui::TImage image{this, "image"};
  ui::TEdit imageTop{this, "imageTop"}, imageLeft{this, "imageLeft"};
  ui::TButton imageButton{this, "imageButton"}, deleteImageButton{this, "deleteImageButton"};
  ui::TButton refreshButton{this, "refreshButton"}, downloadButton{this, "downloadButton"},
      uploadButton{this, "uploadButton"}, saveBarcodeButton{this, "saveBarcodeButton"}, zoomIn{this, "zoomIn"},
      zoomOut{this, "zoomOut"}, printButton{this, "printButton"}, helpButton{this, "helpButton"},
      cancelButton{this, "cancelButton"};
  ui::TLabel hint{this, "hint"};
  ui::TPrintPreview Preview1{this, "Preview1"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction printAction{this, "printAction", &ActionList1}, helpAction{this, "helpAction", &ActionList1},
      cancelAction{this, "cancelAction", &ActionList1};

  // The caller's server link (not owned), for the download and upload.
  WWWconnection* connection = nullptr;

  // The record into the boxes, and the boxes into a record (texts kept in
  // `strings`; `type`, `oid`, `version` and `printPrice` left as they
  // were). storeSettings answers false, with the record unchanged, when a
  // number box holds no number (`error` says which).
  void loadSettings(const BarcodeSetup& record);
  bool storeSettings(BarcodeSetup& record, std::string& error);
  std::deque<std::string> strings;

  // The paper list applied to the page (and to the size boxes).
  void pageSizeChange(ui::TObject* sender);
  // Type, text place, bar height and page applied; a sample sheet of
  // every cell drawn. False when a box holds no number (its message).
  bool refreshClick(ui::TObject* sender);
  // One label with the boxes' texts in cell (c, r) of the current page.
  void drawLabel(int c, int r);
  // Every page of the preview, `pageNo` times, on the chosen printer.
  void printActionExecute(ui::TObject* sender);
  void codeChange(ui::TObject* sender);
  void saveBarcodeButtonClick(ui::TObject* sender);
  void downloadButtonClick(ui::TObject* sender);
  void uploadButtonClick(ui::TObject* sender);
  void FormShow(ui::TObject* sender);

  // The label printers' way in: the layout with each text printed after
  // its caption (the layout's text) and the value boxes empty; the
  // preview emptied; a further page.
  void loadSetup(const BarcodeSetup& setup);
  void refreshPreview();
  void newPage();
  // Where a label's cell starts on the page, in page pixels.
  ui::TPoint cellOrigin(int c, int r) const;

 private:
  // The sheet as last taken from the boxes.
  struct Sheet {
    double top = 15.15, left = 10, cellWidth = 63.33, cellHeight = 26.7;
    double horizontal = 5, vertical = 12, space3 = 1;
    int barHeight = 10, imageTop = 5, imageLeft = 10, pageNo = 1, cols = 3, rows = 10;
    std::string len = "0";
  } sheet_;
  bool takeSheet(std::string& error);
  // The offset boxes of a text as read last.
  struct Offsets {
    double h = 0, v = 0;
  };
  Offsets offsets_[11];
  Text* texts_[11] = {&string1Text, &string2Text, &string3Text, &string4,  &string5,  &string6,
                      &string7,     &string8,     &idText,      &priceText, &costText};
  // Captions the label printers print before each text (loadSetup).
  std::string captions_[11];
  void place(const Text& t, const std::string& caption, double x, double y);
  bool digitsRefused(int type);
  int printerIndex_ = -1;
  std::deque<ui::TLabel> captionLabels_;
};
