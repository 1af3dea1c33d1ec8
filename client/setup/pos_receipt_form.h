#pragma once
// The roll-paper receipt layout of one print kind (0 receipt, 1 held order,
// 2 pick list), kept per terminal in the local POSReceiptSetup table. The
// form has two roles. The sales screens make it for one print, never shown:
// it loads the layout, builds the header and the item table of a sale onto
// a page as wide as the roll, and prints; the screens draw their totals,
// the order barcode and the footer onto the same page and cut it to its
// content. The receipt settings show it as the layout's editor: a sample
// receipt in the preview follows the edits, and closing the window stores
// the layout of its kind.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/setup/layout_drawing.h"
#include "common/lang_form.h"
#include "ui/grids.h"
#include "ui/printers.h"
#include "ui/stdctrls.h"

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

  // ---- the editor's window ----
  // One text block: its text, top and left (mm) and its font button.
  struct Block {
    Block(TPOSReceiptForm* form, const char* name);
    ui::TLabel caption;
    ui::TEdit text, top, left;
    ui::TButton font;
  };
  ui::TGroupBox positionGroup{this, "positionGroup"};  // "位置設定"
  ui::TLabel topHead{this, "topHead"}, leftHead{this, "leftHead"};
  Block chineseBlock{this, "chinese"}, englishBlock{this, "english"}, titleBlock{this, "title"};
  ui::TLabel footCaption{this, "footCaption"}, footLeftCaption{this, "footLeftCaption"};
  ui::TMemo footBox{this, "foot"};
  ui::TEdit footLeftBox{this, "footLeft"};
  ui::TButton footFontButton{this, "footFont"};
  ui::TLabel pageWidthCaption{this, "pageWidthCaption"}, printerCaption{this, "printerCaption"},
      printCountCaption{this, "printCountCaption"};
  ui::TEdit pageWidthBox{this, "pageWidth"}, printCountBox{this, "printCount"};
  ui::TComboBox printerBox{this, "printer"};
  ui::TCheckBox printLineBox{this, "printLine"}, printRemarkBox{this, "printRemark"}, isEnglishBox{this, "isEnglish"};
  ui::TGroupBox tableGroup{this, "tableGroup"};  // "表格設定"
  ui::TLabel tableCaptions[9] = {{this, "tableTopCaption"},      {this, "tableLeftCaption"},
                                 {this, "tableHeightCaption"},   {this, "charCountCaption"},
                                 {this, "idWidthCaption"},       {this, "productWidthCaption"},
                                 {this, "unitPriceWidthCaption"}, {this, "quantityWidthCaption"},
                                 {this, "priceWidthCaption"}};
  ui::TEdit tableTopBox{this, "tableTop"}, tableLeftBox{this, "tableLeft"}, tableHeightBox{this, "tableHeight"},
      charCountBox{this, "charCount"}, idWidthBox{this, "idWidth"}, productWidthBox{this, "productWidth"},
      unitPriceWidthBox{this, "unitPriceWidth"}, quantityWidthBox{this, "quantityWidth"},
      priceWidthBox{this, "priceWidth"};
  ui::TButton tableFontButton{this, "tableFont"};
  // The pictures: the top one (logo) and the bottom one below the table.
  ui::TLabel imageCaption{this, "imageCaption"}, image2Caption{this, "image2Caption"};
  ui::TImage imageBox{this, "image"}, image2Box{this, "image2"};
  ui::TButton imageButton{this, "imageButton"}, deleteImageButton{this, "deleteImageButton"};
  ui::TButton XiButton1{this, "XiButton1"}, XiButton2{this, "XiButton2"};
  ui::TLabel imagePlaceCaptions[4] = {{this, "imageTopCaption"}, {this, "imageLeftCaption"},
                                      {this, "image2TopCaption"}, {this, "image2LeftCaption"}};
  ui::TEdit imageTopBox{this, "imageTop"}, imageLeftBox{this, "imageLeft"}, image2TopBox{this, "image2Top"},
      image2LeftBox{this, "image2Left"};
  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TButton refresh{this, "refresh"}, zoomIn{this, "zoomIn"}, zoomOut{this, "zoomOut"},
      printButton{this, "printButton"}, cCancel{this, "cCancel"}, helpButton{this, "helpButton"};
  ui::TAction refreshAction{this, "refreshAction", &ActionList}, zoomInAction{this, "zoomInAction", &ActionList},
      zoomOutAction{this, "zoomOutAction", &ActionList}, printAction{this, "printAction", &ActionList},
      exitAction{this, "exitAction", &ActionList};
  // The sample receipt (editor) or the receipt being printed.
  ui::TPrintPreview preview{this, "preview"};
  ui::TPrintDocument& page = preview.Document;
  // The item table (five columns, row 0 the header) and the printer that
  // lays it onto the page cell by cell.
  ui::TStringGrid table{this, "table"};
  ui::TGridPrinter GmGridPrint1{this, "GmGridPrint1"};

  TBarcode128 Barcode1;
  // The table's origin of the last build (mm) and the bottom of its last
  // row (1/100 mm).
  std::int32_t tableLeftMm = 0, tableTopMm = 0;
  std::int32_t tableBottomUnits = 0;

  // Copies the record's layout into the form (not its type or `used`).
  void loadLayout(const POSReceiptSetup& record);
  // The form's layout into the record (not the pictures, its type or
  // `used`). False, with nothing written, when an edit holds no number:
  // `error` then tells which.
  bool formToRecord(POSReceiptSetup& record, std::string& error);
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

  // ---- the editor's actions ----
  // The sample receipt from the edits (a box without a number: its
  // message, and the preview stays).
  void refreshClick(ui::TObject* sender);
  void printButtonClick(ui::TObject* sender);
  void zoomInClick(ui::TObject* sender);
  void zoomOutClick(ui::TObject* sender);
  void cCancelClick(ui::TObject* sender);
  void helpButtonClick(ui::TObject* sender);
  void FormShow(ui::TObject* sender);
  // A box without a number keeps the window open with its message: the
  // stored layout stays as it was.
  void FormCloseQuery(ui::TObject* sender, bool& canClose);
  // Replaces the stored layout of the form's type (changed or not).
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);

  // A name cut into lines of at most `count` bytes, at a blank where there
  // is one, never inside a two-byte character.
  static std::vector<std::string> wrapName(const std::string& name, int count);

 private:
  // The layout into the edits, and back (false: an edit holds no number;
  // nothing taken).
  void showLayout();
  // Set while the boxes are being filled: their click events rebuild
  // nothing then.
  bool showing_ = false;
  bool takeEdits(std::string& error);
  // Header texts and the top picture, as the build and the sample share.
  void drawHeader(ui::TCanvas& canvas);
  // The item table at (tableLeft, tableTop): the header row and `rows`,
  // each cell by the roll's cell rules; records tableBottomUnits.
  void drawTable(const std::array<std::string, 5>& headers, const std::vector<std::array<std::string, 5>>& rows);
  std::array<std::string, 5> headers(bool emptyForTickets) const;
  void pictureChanged();
  void GmGridPrint1DrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TCanvas& canvas);
};
