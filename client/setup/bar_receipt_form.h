#pragma once
// Drink stickers: small labels printed on the bar's printer, one per unit of
// every bar line of an order, laid out by the terminal's local
// BarReceiptSetup row (page size in millimetres, the place, font and colour
// of each text, a footer block of captions, a picture), or by the built-in
// design when the terminal has none. The ticket printing of the sales
// screens makes the form hidden for each bar line, writes the line into
// its fields, chooses the printer and prints; the receipt settings show it
// as the sticker's editor, and closing that window stores the layout.
#include <string>

#include "common/lang_form.h"
#include "ui/printers.h"
#include "ui/stdctrls.h"

struct BarReceiptSetup;

class TBarReceiptForm : public TLForm {
  UI_CLASS(TBarReceiptForm, TLForm)
  // Zero margins, the system's printers with the default chosen, no
  // picture, then the terminal's first BarReceiptSetup row when there is one.
  explicit TBarReceiptForm(ui::TComponent* owner);

  // One text of the sticker: its edit (text and font), its place in
  // millimetres and the editor's boxes for it; a field whose top is 0 or
  // less is not printed.
  struct Field {
    Field(TBarReceiptForm* form, const char* name, const char* sample, int left, int top);
    ui::TEdit edit;
    int left = 0, top = 0;
    ui::TLabel caption;
    ui::TEdit leftBox, topBox;
    ui::TButton fontButton;
  };

  Field title{this, "title", "OSTIX SHOP", 10, 1};
  Field id{this, "id", "1234", 40, 10};
  Field seat{this, "seat", "13", 40, 18};
  Field item{this, "item", "1", 40, 26};
  Field itemTotal{this, "itemTotal", "3", 48, 26};
  Field product{this, "product", "Soft Drink", 1, 18};
  Field productCategory{this, "productCategory", "DRINK", 1, 10};
  Field option{this, "option", "多冰少糖", 1, 26};
  Field price{this, "price", "30", 40, 34};
  Field amount{this, "amount", "90", 40, 40};
  Field remark{this, "remark", "快些出", 1, 34};
  Field soCategory{this, "soCategory", "外賣", 1, 40};
  // The footer captions, one a line, 4 mm apart from footTop down.
  ui::TMemo foot{this, "foot"};
  int footLeft = 30, footTop = 10;
  double pageWidth = 70, pageHeight = 50;
  ui::TBitmap picture;
  int imageLeft = 10, imageTop = 5;
  int printCount = 1;
  ui::TComboBox printer{this, "printer"};

  // ---- the editor's window ----
  ui::TLabel leftHead{this, "leftHead"}, topHead{this, "topHead"};
  ui::TLabel footCaption{this, "footCaption"}, pageWidthCaption{this, "pageWidthCaption"},
      pageHeightCaption{this, "pageHeightCaption"}, printCountCaption{this, "printCountCaption"},
      printerCaption{this, "printerCaption"}, imageCaption{this, "imageCaption"};
  ui::TEdit footLeftBox{this, "footLeft"}, footTopBox{this, "footTop"};
  ui::TButton footFontButton{this, "footFont"};
  ui::TEdit pageWidthBox{this, "pageWidth"}, pageHeightBox{this, "pageHeight"}, printCountBox{this, "printCount"};
  ui::TImage image{this, "image"};
  ui::TEdit imageLeftBox{this, "imageLeft"}, imageTopBox{this, "imageTop"};
  ui::TButton imageButton{this, "imageButton"}, deleteImageButton{this, "deleteImageButton"};
  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TButton refresh{this, "refresh"}, zoomIn{this, "zoomIn"}, zoomOut{this, "zoomOut"},
      printButton{this, "printButton"}, helpButton{this, "helpButton"}, cCancel{this, "cCancel"};
  ui::TAction refreshAction{this, "refreshAction", &ActionList}, printAction{this, "printAction", &ActionList},
      exitAction{this, "exitAction", &ActionList};

  // The sticker as last built.
  ui::TPrintPreview preview{this, "preview"};
  ui::TPrintDocument& page = preview.Document;

  // The stored layout into the form (not the texts of the data fields).
  void loadLayout(const BarReceiptSetup& record);
  // The form's layout into the record. False, with nothing written, when a
  // box holds no number: `error` tells which.
  bool formToRecord(BarReceiptSetup& record, std::string& error);
  // Draws the sticker from the fields onto `page`.
  void refreshClick(ui::TObject* sender);
  // Draws the sticker and prints it once on the printer chosen in `printer`
  // (none chosen: the system's default). False when the printer refused it.
  bool printActionExecute(ui::TObject* sender);
  void zoomInClick(ui::TObject* sender);
  void zoomOutClick(ui::TObject* sender);
  void FormCloseQuery(ui::TObject* sender, bool& canClose);
  // Replaces the stored layout (on every closing of the editor).
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);

 private:
  Field* fields_[12] = {&title, &id,     &seat,   &item,   &itemTotal, &product, &productCategory,
                        &option, &price, &amount, &remark, &soCategory};
  void showLayout();
  bool takeEdits(std::string& error);
  bool editing_ = false;  // shown as the editor: the boxes are the layout
};
