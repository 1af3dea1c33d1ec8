#pragma once
// The roll-paper receipt layout of one print kind (0 receipt, 1 held order,
// 2 pick list), kept per terminal in the local POSReceiptSetup table. The
// sales screens make the form for one print: it loads the layout, builds
// the header and the item table of a sale onto a page as wide as the roll,
// and prints; the screens draw their totals, the order barcode and the
// footer onto the same page and cut it to its content. The designer's
// controls come with the setup screens.
#include <cstdint>
#include <string>
#include <vector>

#include "client/setup/layout_drawing.h"
#include "common/lang_form.h"
#include "ui/printers.h"

struct POSReceiptSetup;

// The order number as Code 128 bars (set B), drawn on a canvas: one module
// `module` page pixels wide, `height` pixels high.
struct TBarcode128 {
  int module = 1;
  int height = 40;
  // The modules of the symbol, dark ones true (empty when the text cannot
  // be coded in set B).
  static std::vector<bool> modules(const std::string& text);
  // Width in page pixels.
  int width(const std::string& text) const { return static_cast<int>(modules(text).size()) * module; }
  // Draws the bars with their top-left corner at (x, y) page pixels.
  void draw(ui::TCanvas& canvas, int x, int y, const std::string& text) const;
};

class TPOSReceiptForm : public TLForm {
  UI_CLASS(TPOSReceiptForm, TLForm)
  // Zero margins, the system's default printer, the local layout of
  // "type=0" when there is one; type 0.
  explicit TPOSReceiptForm(ui::TComponent* owner);

  // The layout as the form holds it (the editor's starting values until
  // one is loaded).
  std::string chinese = "示範有限公司", english = "Demo Company Limited", title = "收據";
  std::string foot = "       歡迎再次光臨\r\n** THANK YOU - COME AGAIN **";
  int chineseLeft = 17, chineseTop = 1, englishLeft = 7, englishTop = 7, titleLeft = 27, titleTop = 13;
  int footLeft = 13;
  double pageWidth = 70;
  int tableLeft = 2, tableTop = 33, tableHeight = 15;
  int idWidth = 0, productWidth = 100, quantityWidth = 40, unitPriceWidth = 50, priceWidth = 60;
  int charCount = 16;
  int printer = -1;  // index in the system's printer list; -1 the default
  bool printLine = true, printRemark = false, isEnglish = false;
  int printCount = 1;
  ui::TBitmap image, image2;
  int imageLeft = 10, imageTop = 5, image2Left = 10, image2Top = 5;
  ui::TFont chineseFont, englishFont, titleFont, footFont, tableFont;
  std::int8_t type = 0;

  ui::TPrintDocument page;
  TBarcode128 Barcode1;
  // The table's origin of the last build (mm) and the bottom of its last
  // row (1/100 mm).
  std::int32_t tableLeftMm = 0, tableTopMm = 0;
  std::int32_t tableBottomUnits = 0;

  // Copies the record's layout into the form (not its type or `used`).
  void loadLayout(const POSReceiptSetup& record);
  // The header, the item table (names wrapped at charCount bytes; an
  // English receipt at regular prices), the order number and, for type 0,
  // the date, on a fresh page pageWidth x 600 mm.
  void buildReceipt(const layout_drawing::LineRows& lines, const std::string& date, const std::string& number,
                    bool cancelled);
  // The table's right edge: tableLeft and the five widths in millimetres.
  double tableRight() const;
  // Prints the page once on the chosen printer (a printer beyond the list:
  // the default). False when the printer did not take it.
  bool printReceipt();

  // A name cut into lines of at most `count` bytes, at a blank where there
  // is one, never inside a two-byte character.
  static std::vector<std::string> wrapName(const std::string& name, int count);
};
