#pragma once
// Drink stickers: small labels printed on the bar's printer, one per unit of
// every bar line of an order, laid out by the terminal's local
// BarReceiptSetup row (page size in millimetres, the place, font and colour
// of each text, a footer block of captions, a picture), or by the built-in
// design when the terminal has none. The ticket printing of the sales
// screens makes the form hidden for each bar line, writes the line into
// its fields, chooses the printer and prints; the layout editor's controls
// come with the setup screens.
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

  // One text of the sticker: its edit (text and font) and its place in
  // millimetres; a field whose top is 0 or less is not printed.
  struct Field {
    Field(TBarReceiptForm* form, const char* name, const char* sample, int left, int top);
    ui::TEdit edit;
    int left = 0, top = 0;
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

  // The page as last built.
  ui::TPrintDocument page;

  // The stored layout into the form (not the texts of the data fields).
  void loadLayout(const BarReceiptSetup& record);
  // Draws the sticker from the fields onto `page`.
  void refreshClick(ui::TObject* sender);
  // Draws the sticker and prints it once on the printer chosen in `printer`
  // (none chosen: the system's default). False when the printer refused it.
  bool printActionExecute(ui::TObject* sender);
};
