#pragma once
// The page layouts of printed sales (sheets of paper), kept on the server
// for every till of the shop. The form has three roles. Start-up holds one
// hidden for the whole session with the branch's layout. The sales screens
// make one for one print: they load the layout their branch names, build
// the pages of a sale from their line grid, draw their totals block on the
// last page and print. The receipt settings show it as the designer: it
// lists the shop's layouts, shows the chosen one as a sample page, and
// adds, changes and removes layouts on the server; closing it stores
// nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "client/setup/layout_drawing.h"
#include "client/session/kept_record.h"
#include "common/lang_form.h"
#include "schema/receipt_setup.h"
#include "ui/grids.h"
#include "ui/printers.h"
#include "ui/stdctrls.h"

class TReceiptForm : public TLForm {
  UI_CLASS(TReceiptForm, TLForm)
  explicit TReceiptForm(ui::TComponent* owner);

  // ---- the layout ----
  // The object id of the branch's layout (0: none).
  std::int32_t setupOid = 0;
  // Takes the layout record at the connection's read position (a SELECT
  // "ReceiptSetup" reply) into the form.
  void loadLayout(WWWconnection& con);
  // The layout the form holds: the designer's defaults until one is loaded.
  const ReceiptSetup& layout() const { return layout_.record; }
  bool layoutLoaded() const { return loaded_; }
  // The designer's boxes into the layout the form holds (not its name or
  // object id; its id and version are those of the layout loaded last).
  // False, with nothing taken, when a box holds no number or the row count
  // is below 1: `error` tells which.
  bool formToRecord(std::string& error);
  // The id and version of the layout loaded last; an accepted change
  // counts the version up.
  std::string layoutId;
  std::int32_t layoutVersion = 0;

  // ---- building and printing a sale ----
  // The pages of the last build (or the designer's sample); the sales
  // screen draws its totals on the current (last) page.
  ui::TPrintPreview preview{this, "preview"};
  ui::TPrintDocument& page = preview.Document;
  // The remark line's text ("備註: " and the order's remark).
  std::string remark = "備註: 這行列出銷售單內的備註";
  // The table's origin (mm), the bottom of the last item row drawn (1/100
  // mm) and the item table's right edge (mm, cut to a whole number).
  std::int32_t tableLeftMm = 0, tableTopMm = 0;
  std::int32_t tableBottomUnits = 0;
  std::int32_t tableRightMm = 0;
  // The pages of one sale: `row` item rows a page (a stored row count
  // below 1 counts as 1), the layout's texts, picture and head lines.
  void buildInvoice(const layout_drawing::LineRows& lines, const std::string& customer, const std::string& date,
                    const std::string& number);
  // A4 without margins, every page once to that printer (empty: the
  // default); the page then takes the layout's size again. False when
  // the printer did not take it.
  bool printInvoice(const std::string& printer);
  // The item table's font (the sales screens write their totals with it).
  ui::TFont tableFont() const;

  // ---- the designer's window ----
  // The client's server link (set by the opener) and the listed layouts'
  // object ids, in the order of `category`'s entries.
  WWWconnection* serverLink = nullptr;
  std::vector<std::int32_t> layoutOids;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel categoryCaption{this, "categoryCaption"};
  ui::TComboBox category{this, "category"};
  ui::TButton insertCategory{this, "insertCategory"}, updateCategory{this, "updateCategory"},
      deleteCategory{this, "deleteCategory"}, BitBtn1{this, "BitBtn1"};
  // One text block: its text, top and left (mm) and its font button.
  struct Block {
    Block(TReceiptForm* form, const char* name, bool lines);
    ui::TLabel caption;
    ui::TMemo text;  // one line, or several for the address and the footer
    ui::TEdit top, left;
    ui::TButton font;
  };
  ui::TGroupBox positionGroup{this, "positionGroup"};  // "位置設定"
  ui::TLabel topHead{this, "topHead"}, leftHead{this, "leftHead"};
  Block chinese{this, "chinese", false}, english{this, "english", false}, address{this, "address", true},
      title{this, "title", false}, foot{this, "foot", true}, remarkBlock{this, "remark", false};
  ui::TLabel imageCaption{this, "imageCaption"}, imageTopCaption{this, "imageTopCaption"},
      imageLeftCaption{this, "imageLeftCaption"};
  ui::TImage image{this, "image"};
  ui::TButton imageButton{this, "imageButton"}, deleteImageButton{this, "deleteImageButton"};
  ui::TEdit imageTop{this, "imageTop"}, imageLeft{this, "imageLeft"};
  ui::TGroupBox tableGroup{this, "tableGroup"};  // "表格設定"
  ui::TLabel tableCaptions[4] = {{this, "tableTopCaption"}, {this, "tableLeftCaption"}, {this, "rowCaption"},
                                 {this, "tableHeightCaption"}};
  ui::TEdit tableTop{this, "tableTop"}, tableLeft{this, "tableLeft"}, row{this, "row"},
      tableHeight{this, "tableHeight"};
  ui::TButton tableFontButton{this, "tableFont"};
  ui::TGroupBox paperGroup{this, "paperGroup"};  // "紙張設定"
  ui::TLabel paperCaptions[3] = {{this, "pageHeightCaption"}, {this, "pageWidthCaption"},
                                 {this, "printCountCaption"}};
  ui::TLabel paperUnits[2] = {{this, "pageHeightUnit"}, {this, "pageWidthUnit"}};
  ui::TEdit pageHeight{this, "pageHeight"}, pageWidth{this, "pageWidth"}, printCount{this, "printCount"};
  ui::TCheckBox background{this, "background"};
  // The item grid: its column widths are dragged here (the amount column
  // keeps 80 pixels); the check boxes of the sales screens' totals block.
  ui::TStringGrid table{this, "table"};
  ui::TGridPrinter GmGridPrint1{this, "GmGridPrint1"};
  ui::TCheckBox printMethod{this, "printMethod"}, printEmployee{this, "printEmployee"};
  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TButton refresh{this, "refresh"}, zoomIn{this, "zoomIn"}, zoomOut{this, "zoomOut"},
      printButton{this, "printButton"}, cCancel{this, "cCancel"};
  ui::TAction refreshAction{this, "refreshAction", &ActionList}, zoomInAction{this, "zoomInAction", &ActionList},
      zoomOutAction{this, "zoomOutAction", &ActionList}, printAction{this, "printAction", &ActionList},
      cancelAction{this, "cancelAction", &ActionList}, helpAction{this, "helpAction", &ActionList};

  // Lists the server's layouts and loads the first.
  void FormShow(ui::TObject* sender);
  // Loads the chosen layout from the server.
  void categoryChange(ui::TObject* sender);
  // "加入", "更改", "刪除": one request each, answered at once.
  void insertCategoryClick(ui::TObject* sender);
  void updateCategoryClick(ui::TObject* sender);
  void deleteCategoryClick(ui::TObject* sender);
  // The sample page from the boxes (a box without a number: its message,
  // and the sample stays).
  void refreshClick(ui::TObject* sender);
  void printButtonClick(ui::TObject* sender);
  void zoomInClick(ui::TObject* sender);
  void zoomOutClick(ui::TObject* sender);

 private:
  void computeTableRight();
  void showLayout();
  // Set while the boxes are being filled: their click events rebuild
  // nothing then.
  bool showing_ = false;
  bool takeEdits(std::string& error);
  // One page: the layout's fixed content, `rows` item rows from `lines`
  // (past their end: empty rows) and the head lines.
  void drawPage(const layout_drawing::LineRows& lines, std::size_t& next, const std::string& customer,
                const std::string& date, const std::string& number);
  void drawFixedContent(ui::TCanvas& canvas);
  void GmGridPrint1DrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TCanvas& canvas);
  // Sends the held layout under `code` (INSERT, or UPDATE of `oid`) named
  // `name`; answers the reply's number (-2 when the link broke).
  std::int32_t sendLayout(std::int32_t code, std::int32_t oid, const std::string& name);
  // Asks the server for a layout and loads it (false: refused, nothing
  // changes).
  bool fetchLayout(std::int32_t oid);
  void fontButton(dbArray<signed char> ReceiptSetup::*font, std::int32_t ReceiptSetup::*color,
                  const ui::TFont& fallback);
  KeptRecord<ReceiptSetup> layout_;
  ui::TBitmap picture_;
  bool loaded_ = false;
};
