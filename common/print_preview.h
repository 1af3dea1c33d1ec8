#pragma once
// The one print preview of both programs. A caller creates it (owner: the
// calling form), may set the members below, lays out a title block
// (setTitles) and a string grid (printGrid), shows it modally and frees it.
// In the window the user pages through the result, zooms, picks a printer,
// a paper size and a page range, prints all or the current page, and exports
// the grid to a spreadsheet (.xls), CSV, HTML or Word (.doc) file. The export
// also runs without showing the window (set printedGrid, call
// exportButtonClick).
//
// The chosen paper is remembered in the program's database; the form reaches
// it only through the store set with setPrintPreviewSetupStore (none set:
// no database is open, the preview starts on A4 and stores nothing).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "schema/print_preview_setup.h"  // the paper setting as the database keeps it
#include "ui/actions.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/printers.h"
#include "ui/stdctrls.h"

// Where the paper setting lives. `load` answers the stored record (nothing
// when there is none); `store` replaces it (removes the current record and
// inserts this one, inside the program's current transaction).
struct PrintPreviewSetupStore {
  std::function<std::optional<PrintPreviewSetup>()> load;
  std::function<void(const PrintPreviewSetup&)> store;
};
// Set when the program's database opens; an empty store when it closes.
void setPrintPreviewSetupStore(PrintPreviewSetupStore store);
// The store in the program's database: the first PrintPreviewSetup record,
// read and replaced in the calling thread's transaction (nothing commits).
PrintPreviewSetupStore databasePrintPreviewSetupStore();

class TPrintPreviewForm : public ui::TForm {
  UI_CLASS(TPrintPreviewForm, ui::TForm)
  explicit TPrintPreviewForm(ui::TComponent* owner);
  ~TPrintPreviewForm() override;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TComboBox printer{this, "printer"};
  ui::TComboBox pageSize{this, "pageSize"};
  ui::TEdit pageHeight{this, "pageHeight"};
  ui::TEdit pageWidth{this, "pageWidth"};
  ui::TEdit fromPage{this, "fromPage"};
  ui::TEdit toPage{this, "toPage"};
  ui::TButton uFirst{this, "uFirst"};
  ui::TButton uPrevious{this, "uPrevious"};
  ui::TButton uNext{this, "uNext"};
  ui::TButton uLast{this, "uLast"};
  ui::TButton zoomIn{this, "zoomIn"};
  ui::TButton zoomOut{this, "zoomOut"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton printCurrentButton{this, "printCurrentButton"};
  ui::TButton exportButton{this, "exportButton"};
  ui::TButton Button1{this, "Button1"};
  ui::TStatusBar StatusBar1{this, "StatusBar1"};
  ui::TPrintPreview Preview1{this, "Preview1"};
  ui::TGridPrinter GridPrint1{this, "GridPrint1"};
  ui::TAdvStringGrid eGrid{this, "eGrid"};    // export buffer
  ui::TAdvStringGrid eGrid2{this, "eGrid2"};  // second import buffer
  ui::TSaveDialog SaveDialog2{this, "SaveDialog2"};
  ui::TOpenDialog OpenDialog1{this, "OpenDialog1"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction NoAction{this, "NoAction", &ActionList1};

  // Set by callers.
  std::string title1, title2, title3;
  ui::TStringGrid* printedGrid = nullptr;  // not owned
  int lastTextColumn = -1;                 // columns up to it are text; -1: all
  std::vector<int> leftAlignedColumns;     // number columns printed left-aligned
  // Columns whose cells hold a colour number (a product's button colour):
  // printed as the screen shows them, filled with it and named "底色".
  std::vector<int> colourColumns;
  int gridBottom = 0;                      // after printGrid: bottom of the last row
  bool showGridLines = false;
  bool shadeEvenRows = false;
  bool centerAllCells = false;
  bool centerHeaderRow = false;
  bool maximizeOnTitles = true;
  bool paginateText = true;
  double textBottomReserve = 80.0;
  bool saveSettingsOnClose = true;
  std::string importFileName;

  // Draws the title block on the current page and remembers the titles.
  void setTitles(const std::string& t1, const std::string& t2, const std::string& t3);
  // Lays the grid out from (x, y) over as many pages as it needs.
  void printGrid(int x, int y, ui::TStringGrid& grid, int lastTextColumn);
  // A form printed as it looks (the client's record forms): every control
  // of the container drawn on the current page at (x, y) plus its own place
  // — by the components it owns, in their order, when byComponents is set,
  // else by its child controls, in their order. Labels, edits, combo boxes,
  // memos (a page break below textBottomReserve, or the rest cut when
  // paginateText is off), check and radio boxes, dates, grids (printGrid
  // with lastTextColumn), panels and group boxes (a silver frame, the
  // caption, the children), check lists, shapes and pictures; hidden
  // controls and other kinds print nothing. A form wider than the paper
  // from x on is drawn smaller to fit it, as a wide grid is.
  void addControls(ui::TComponent* container, int x, int y, bool byComponents);
  void drawControl(ui::TControl* control, int x, int y, bool byComponents);
  // Prints every page without showing the preview.
  void showPageCountAndPrint();
  // Asks for a spreadsheet, keeps its name in importFileName and reads it
  // into eGrid (Big5 texts). The form is not used.
  void importXls(ui::TForm* form);
  // Reads importFileName (asked for first when empty; Cancel reads nothing)
  // into eGrid2, each text cell also kept as wide text (eGrid2.WideCell).
  void importExcel();

  void FormShow(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);
  void uFirstClick(ui::TObject* sender);
  void uPreviousClick(ui::TObject* sender);
  void uNextClick(ui::TObject* sender);
  void uLastClick(ui::TObject* sender);
  void zoomInClick(ui::TObject* sender);
  void zoomOutClick(ui::TObject* sender);
  void fromPageKeyPress(ui::TObject* sender, char& key);
  void printButtonClick(ui::TObject* sender);
  void printCurrentButtonClick(ui::TObject* sender);
  void exportButtonClick(ui::TObject* sender);
  void pageSizeChange(ui::TObject* sender);
  void pageHeightKeyPress(ui::TObject* sender, char& key);
  void NoActionExecute(ui::TObject* sender);
  void GridPrint1DrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TCanvas& canvas);
  void GridPrint1GridNewPage(ui::TObject* sender, double& topMm);

  // Opens a written export file the way the desktop opens documents; the
  // program may replace it (tests do).
  static std::function<void(const std::string& path)>& documentOpener();

 private:
  // Lines of text one step apart from (x, y), on to new pages (or cut)
  // below the page height less `reserve`.
  void drawLines(const std::vector<std::string>& lines, int x, int y, int step, double reserve);
  void showCurrentPage();
  void updateNavigation(bool first, bool last);
  // A form wider than the paper from its offset is drawn smaller, all of
  // it by one factor (set by the outermost addControls).
  double formScale_ = 1.0;
  int formDepth_ = 0;
  std::string printerName() const;
  // Prints the pages on the chosen printer; a refused job is said.
  void printPages(int from, int to);
};
