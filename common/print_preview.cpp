/*
 * Shows a report before it is printed: it is drawn into the preview's document, paged and zoomed
 * on screen, printed in a page range, or exported as a file. A caller first draws with setTitles
 * and printGrid, which also keep the titles and a pointer to the grid for the export, and then
 * shows the form, where FormShow counts the pages. The constructor loads the paper setting through
 * a store shared by the whole program, and FormClose saves it back. The caller's grid must outlive
 * the form's use of it, since cell drawing and export read it again.
 */
#include "common/print_preview.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <functional>
#include <system_error>

#include "common/amount_format.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "common/grid_export.h"
#include "common/grid_import.h"
#include "engine/cursor.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Built at the first call, so it can be set from code that runs before main. Both users test load
// or store before calling it, so a program that sets no store simply keeps no paper setting.
PrintPreviewSetupStore& setupStore() {
  static PrintPreviewSetupStore store;
  return store;
}

// The order is part of the data: pageSizeChange casts the index to TPaperSize and FormClose stores
// it as a number. A name put in the middle would shift the meaning of settings already stored.
const char* const kPaperNames[] = {"A3", "A4", "A5", "A6", "B5", "C5", "Letter", "Legal", "自定"};
// Index of the last name above; it has no TPaperSize of its own here and takes its size from the
// two boxes.
constexpr int kCustomPaper = 8;

// A millimetre size as the boxes show it: "297", "215.9".
std::string mmText(double mm) {
  // Without a format argument to_chars writes the shortest text that reads back as the same
  // number, with a point whatever the locale, and 32 bytes are enough for any double.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mm);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The cast matters for UTF-8: where char is signed, bytes above 127 are negative and would be cut
// off as if they were blanks. A text of blanks only gives an empty one.
std::string trimmedText(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

void showError(const std::exception& e) { MessageDlg(e.what(), MsgType::mtError, MsgButtons::mbOK); }

}  // namespace

// To have its setting loaded, a store must be set before the form is constructed; FormClose looks
// the store up again when it saves.
void setPrintPreviewSetupStore(PrintPreviewSetupStore store) { setupStore() = std::move(store); }

// Keeps the setting as a table row: load takes the row the cursor stands on after selecting all,
// and an empty table counts as no setting.
PrintPreviewSetupStore databasePrintPreviewSetupStore() {
  PrintPreviewSetupStore store;
  store.load = []() -> std::optional<PrintPreviewSetup> {
    dbCursor<PrintPreviewSetup> setups;
    if (setups.selectAll() == 0) return std::nullopt;
    return *setups.current();
  };
  store.store = [](const PrintPreviewSetup& setup) {
    dbCursor<PrintPreviewSetup> setups(dbCursorForUpdate);
    // Replaces rather than updates: the current row goes and a new one is inserted. With an empty
    // table there is nothing to remove and only the insert runs.
    if (setups.selectAll() != 0) setups.removeCurrent();
    insert(setup);
  };
  return store;
}

// Returns a reference, so a caller can put another opener in place for this form alone, without
// touching the one the program shares.
std::function<void(const std::string&)>& TPrintPreviewForm::documentOpener() {
  // The desktop's opener, which the program shares (common/desktop.h).
  static std::function<void(const std::string&)> opener = [](const std::string& path) {
    // The leading colons are needed: without them the name means this class's own function, and
    // the opener would call itself without end. The shared opener is looked up at each call, so
    // one set later is still used.
    if (::documentOpener()) ::documentOpener()(path);
  };
  return opener;
}

// The steps at the end depend on their order: A4 is set first as the fallback, and the stored
// setting then overrides it.
TPrintPreviewForm::TPrintPreviewForm(TComponent* owner) : TForm(owner) {
  Name = "PrintPreviewForm";
  Caption = "列印報表";
  setClientSize(1000, 700);
  KeyPreview = false;

  topPanel.Align = TAlign::alTop;
  topPanel.Height = 72;
  kit::Row(topPanel, 8, 8, 26)
      .add(printer, 200)
      .add(pageSize, 80)
      .add(pageHeight, 60)
      .add(pageWidth, 60)
      .add(fromPage, 40)
      .add(toPage, 40);
  kit::Row(topPanel, 8, 38, 30)
      .add(uFirst, 60)
      .add(uPrevious, 60)
      .add(uNext, 60)
      .add(uLast, 60)
      .add(zoomIn, 60)
      .add(zoomOut, 60)
      .add(printButton, 70)
      .add(printCurrentButton, 80)
      .add(exportButton, 60)
      .add(Button1, 80);

  printer.Style = TComboBoxStyle::csDropDownList;
  pageSize.Style = TComboBoxStyle::csDropDownList;
  pageSize.Items.assign(std::begin(kPaperNames), std::end(kPaperNames));
  pageSize.OnChange = std::bind_front(&TPrintPreviewForm::pageSizeChange, this);
  pageHeight.setText("297");
  pageWidth.setText("210");
  // The boxes start locked because A4 is chosen; pageSizeChange unlocks them for the custom paper
  // only.
  for (TEdit* box : {&pageHeight, &pageWidth}) {
    box->ReadOnly = true;
    box->Color = clSilver;
    box->OnKeyPress = std::bind_front(&TPrintPreviewForm::pageHeightKeyPress, this);
  }
  fromPage.setText("1");
  fromPage.OnKeyPress = std::bind_front(&TPrintPreviewForm::fromPageKeyPress, this);
  toPage.setText("1");

  // The button is held by reference, so the copies made in the list below still change the form's
  // own buttons.
  struct Nav {
    TButton& button;
    const char* caption;
    const char* hint;
    void (TPrintPreviewForm::*handler)(TObject*);
  };
  for (const Nav& n : {Nav{uFirst, "最前", "最前一頁", &TPrintPreviewForm::uFirstClick},
                       Nav{uPrevious, "前頁", "前一頁", &TPrintPreviewForm::uPreviousClick},
                       Nav{uNext, "後頁", "後一頁", &TPrintPreviewForm::uNextClick},
                       Nav{uLast, "最後", "最後一頁", &TPrintPreviewForm::uLastClick}}) {
    n.button.Caption = n.caption;
    n.button.Hint = n.hint;
    n.button.ShowHint = true;
    // Disabled until updateNavigation knows the page and the page count.
    n.button.Enabled = false;
    n.button.OnClick = std::bind_front(n.handler, this);
  }
  zoomIn.Caption = "放大T";
  zoomIn.OnClick = std::bind_front(&TPrintPreviewForm::zoomInClick, this);
  zoomOut.Caption = "縮小";
  zoomOut.OnClick = std::bind_front(&TPrintPreviewForm::zoomOutClick, this);
  printButton.Caption = "列印";
  printButton.Font.Name = "細明體";
  printButton.OnClick = std::bind_front(&TPrintPreviewForm::printButtonClick, this);
  printCurrentButton.Caption = "列印此頁";
  printCurrentButton.OnClick = std::bind_front(&TPrintPreviewForm::printCurrentButtonClick, this);
  exportButton.Caption = "輸出";
  exportButton.OnClick = std::bind_front(&TPrintPreviewForm::exportButtonClick, this);
  kit::bindAction(NoAction, "關閉 Esc", "Esc", std::bind_front(&TPrintPreviewForm::NoActionExecute, this));
  Button1.setAction(&NoAction);

  StatusBar1.Align = TAlign::alBottom;
  StatusBar1.Height = 22;
  StatusBar1.Panels = {{"", 100, TAlignment::taLeftJustify}, {"", 100, TAlignment::taLeftJustify}};
  Preview1.Align = TAlign::alClient;
  GridPrint1.Preview = &Preview1;
  GridPrint1.Options = 0;  // no grid lines, no border
  GridPrint1.OnDrawCell = std::bind_front(&TPrintPreviewForm::GridPrint1DrawCell, this);
  GridPrint1.OnGridNewPage = std::bind_front(&TPrintPreviewForm::GridPrint1GridNewPage, this);
  eGrid.Visible = false;
  eGrid2.Visible = false;
  SaveDialog2.DefaultExt = ".xls";
  SaveDialog2.Filter = "Excel File|*.xls|Comma 分隔檔案|*.csv|HTML|*.htm|DOC|*.doc";
  OpenDialog1.DefaultExt = ".xls";
  OpenDialog1.Filter = kWorkbookOpenFilter;
  OnShow = std::bind_front(&TPrintPreviewForm::FormShow, this);
  OnClose = std::bind_front(&TPrintPreviewForm::FormClose, this);

  // 1. An empty preview with 5 mm margins.
  Preview1.Document.Clear();
  Preview1.Document.MarginLeft = Preview1.Document.MarginTop = 5;
  Preview1.Document.MarginRight = Preview1.Document.MarginBottom = 5;
  Preview1.Zoom = 80;
  Preview1.ZoomStep = 10;
  // 2. The installed printers, the system's current one chosen.
  try {
    std::vector<std::string> names = printerNames();
    printer.Items = names;
    // An index outside the list falls back to the first printer; with no printers nothing is
    // chosen and printerName gives an empty text.
    int current = defaultPrinterIndex();
    if (current >= 0 && current < static_cast<int>(names.size())) printer.setItemIndex(current);
    else if (!names.empty()) printer.setItemIndex(0);
  } catch (const std::exception&) {
    // The list stays as far as it got.
  }
  // 3. A4, the preview's own paper.
  pageSize.setItemIndex(1);
  Preview1.Document.setPaperSize(TPaperSize::psA4);
  // 4. The stored paper setting.
  if (setupStore().load) {
    if (std::optional<PrintPreviewSetup> setup = setupStore().load()) {
      // The boxes are filled before pageSizeChange runs, because for the custom paper it reads the
      // size from them. For a named paper it overwrites them with that paper's size.
      pageSize.setItemIndex(setup->pageSize);
      pageHeight.setText(mmText(setup->pageHeight));
      pageWidth.setText(mmText(setup->pageWidth));
      pageSizeChange(&pageSize);
    }
  }
  realign();
}

TPrintPreviewForm::~TPrintPreviewForm() = default;

// ---- showing and paging ------------------------------------------------------------

void TPrintPreviewForm::FormShow(TObject*) {
  // The count is taken once, at this moment, so the report must be drawn before the form is shown.
  int pages = Preview1.Document.PageCount();
  StatusBar1.Panels[0].Text = "總 " + std::to_string(pages) + " 頁";
  toPage.setText(std::to_string(pages));
  uFirstClick(&uFirst);
  exportButton.Visible = printedGrid != nullptr;
}

// The arguments say which directions the caller allows, and the page number then narrows that.
// Going back from page 2 to page 1 passes true for both, yet the two backward buttons stay
// disabled because the page is 1; on page 2 of 3 all four are enabled.
void TPrintPreviewForm::updateNavigation(bool first, bool last) {
  for (TButton* b : {&uFirst, &uPrevious, &uNext, &uLast}) b->Enabled = false;
  int page = Preview1.Document.CurrentPage();
  if (first && page != 1) uFirst.Enabled = uPrevious.Enabled = true;
  if (last && page != Preview1.Document.PageCount()) uNext.Enabled = uLast.Enabled = true;
  showCurrentPage();
}

void TPrintPreviewForm::showCurrentPage() {
  StatusBar1.Panels[1].Text = "第 " + std::to_string(Preview1.Document.CurrentPage()) + " 頁";
}

void TPrintPreviewForm::uFirstClick(TObject*) {
  Preview1.FirstPage();
  updateNavigation(false, true);
}

void TPrintPreviewForm::uPreviousClick(TObject*) {
  Preview1.PrevPage();
  updateNavigation(true, true);
}

void TPrintPreviewForm::uNextClick(TObject*) {
  Preview1.NextPage();
  updateNavigation(true, true);
}

void TPrintPreviewForm::uLastClick(TObject*) {
  Preview1.LastPage();
  updateNavigation(true, false);
}

void TPrintPreviewForm::zoomInClick(TObject*) {
  Preview1.Zoom += Preview1.ZoomStep;
  Preview1.Invalidate();
}

void TPrintPreviewForm::zoomOutClick(TObject*) {
  // Keeps the zoom above zero: from 80 in steps of 10 it goes down to 10, where 10 > 10 fails and
  // it stays.
  if (Preview1.Zoom > Preview1.ZoomStep) Preview1.Zoom -= Preview1.ZoomStep;
  Preview1.Invalidate();
}

// Enter makes the first-page box double as a "go to page" box; other keys pass through untouched.
void TPrintPreviewForm::fromPageKeyPress(TObject*, char& key) {
  if (key != 13) return;
  key = 0;
  try {
    int n = parseIntText(fromPage.Text());
    if (n > Preview1.Document.PageCount()) {
      showMessageBox("頁數不能太過總頁數.", this);
    } else if (n <= 0) {
      showMessageBox("頁數不能少過零.", this);
    } else {
      // Reached only with a number from 1 to the page count.
      Preview1.setPage(n);
      showCurrentPage();
    }
  } catch (const EConvertError&) {
    // Not a number: nothing to go to.
  }
  // Done after a refused number as well, so that the next typing replaces the old text.
  fromPage.SelectAll();
  fromPage.SetFocus();
}

// ---- paper ---------------------------------------------------------------------------

void TPrintPreviewForm::pageSizeChange(TObject*) {
  // -1 means nothing is chosen, and the paper stays as it is.
  int i = pageSize.ItemIndex();
  if (i < 0) return;
  TPrintDocument& doc = Preview1.Document;
  if (i == kCustomPaper) {
    // Both texts are parsed before the size is set, so a bad one leaves the document's earlier
    // size. The boxes are unlocked all the same, so that it can be corrected.
    try {
      doc.setCustomPaperSize(parseAmount(pageWidth.Text()), parseAmount(pageHeight.Text()));
    } catch (const EConvertError&) {
    }
    for (TEdit* box : {&pageHeight, &pageWidth}) {
      box->ReadOnly = false;
      box->Color = clWhite;
    }
  } else {
    // Relies on kPaperNames having the order of TPaperSize. The boxes are then filled from the
    // document, not from a table here.
    doc.setPaperSize(static_cast<TPaperSize>(i));
    pageHeight.setText(mmText(doc.PaperHeightMm()));
    pageWidth.setText(mmText(doc.PaperWidthMm()));
    for (TEdit* box : {&pageHeight, &pageWidth}) {
      box->ReadOnly = true;
      box->Color = clSilver;
    }
  }
  Preview1.Invalidate();
}

// Serves both boxes. Enter in either applies width and height together, and if one is no number
// neither is applied.
void TPrintPreviewForm::pageHeightKeyPress(TObject*, char& key) {
  if (key != 13) return;
  key = 0;
  try {
    double width = parseAmount(pageWidth.Text());
    double height = parseAmount(pageHeight.Text());
    Preview1.Document.setCustomPaperSize(width, height);
    Preview1.Invalidate();
  } catch (const EConvertError& e) {
    showError(e);
  }
}

// ---- printing --------------------------------------------------------------------------

std::string TPrintPreviewForm::printerName() const {
  // An empty text stands for no choice; printPages passes it on to the document.
  int i = printer.ItemIndex();
  return i >= 0 && i < static_cast<int>(printer.Items.size()) ? printer.Items[i] : std::string();
}

// The document says itself when there is no printer or no such printer; a
// job that an installed printer (or the print system for it) refused is
// said here, rather than passing as printed.
void TPrintPreviewForm::printPages(int from, int to) {
  TPrintDocument& doc = Preview1.Document;
  // A range without pages is no failure and gets no message: from 5 to 3 compares 5 > 3 and
  // returns. A start below 1 counts as 1.
  if (doc.Print(printerName(), from, to) || std::max(1, from) > std::min(to, doc.PageCount())) return;
  const std::vector<std::string> installed = printerNames();
  const std::string name = printerName();
  // These are the cases the document has already reported. An empty name with printers installed
  // is not among them and gets the message below.
  if (installed.empty() || (!name.empty() && std::find(installed.begin(), installed.end(), name) == installed.end()))
    return;
  showMessageBox("無法列印.", this);
}

void TPrintPreviewForm::printButtonClick(TObject*) {
  TPrintDocument& doc = Preview1.Document;
  try {
    // A custom size of 210 by 297 mm is turned into the named A4 before printing.
    if (amountsEqual(doc.PaperHeightMm(), 297) && amountsEqual(doc.PaperWidthMm(), 210))
      doc.setPaperSize(TPaperSize::psA4);
    // Both boxes are parsed before anything is printed, so a bad number stops the whole job.
    int from = parseIntText(fromPage.Text());
    int to = parseIntText(toPage.Text());
    doc.Title = title1.empty() ? Caption : title1;
    // An end past the last page is cut back: 99 with 12 pages prints up to 12.
    printPages(from, std::min(to, doc.PageCount()));
  } catch (const EConvertError& e) {
    showError(e);
  }
}

void TPrintPreviewForm::printCurrentButtonClick(TObject*) {
  TPrintDocument& doc = Preview1.Document;
  doc.Title = title1.empty() ? Caption : title1;
  printPages(doc.CurrentPage(), doc.CurrentPage());
}

// A file that cannot be read leaves the grid empty, with the reason shown.
static void importInto(const std::string& path, TAdvStringGrid& grid, bool keepWide, TComponent* owner) {
  try {
    readGridXls(path, grid, keepWide);
  } catch (const std::exception& e) {
    grid.clearWideCells();
    grid.setRowCount(1);
    grid.setColCount(1);
    grid.Cells[0][0].clear();
    showMessageBox(e.what(), owner);
  }
}

// Asks for a file each time and remembers its name for importExcel. The export uses eGrid as its
// work sheet, so what was imported here is gone after an export.
void TPrintPreviewForm::importXls(TForm*) {
  if (!OpenDialog1.Execute()) return;
  importFileName = OpenDialog1.FileName;
  importInto(importFileName, eGrid, false, this);
}

void TPrintPreviewForm::importExcel() {
  // A name left by importXls or an earlier call is used without asking. A cancelled dialog leaves
  // the name empty, so the next call asks again.
  if (importFileName.empty()) {
    if (!OpenDialog1.Execute()) return;
    importFileName = OpenDialog1.FileName;
  }
  importInto(importFileName, eGrid2, true, this);
}

// Prints without the form having been shown: it fills in the page count as FormShow does, then
// goes through the button's handler, which reads the range from the boxes.
void TPrintPreviewForm::showPageCountAndPrint() {
  int pages = Preview1.Document.PageCount();
  StatusBar1.Panels[0].Text = "總 " + std::to_string(pages) + " 頁";
  toPage.setText(std::to_string(pages));
  printButtonClick(&printButton);
}

// ---- laying out ------------------------------------------------------------------------

void TPrintPreviewForm::setTitles(const std::string& t1, const std::string& t2, const std::string& t3) {
  if (maximizeOnTitles) WindowState = TWindowState::wsMaximized;
  title1 = t1;
  title2 = t2;
  title3 = t3;
  TPrintDocument& doc = Preview1.Document;
  TCanvas& canvas = doc.Canvas();
  // Hides the edit box of the same name; this is the page's width in canvas units, not the paper's
  // in millimetres.
  const int pageWidth = doc.PageWidth();
  // The titles take the button's typeface, so a change to that button's font changes the printed
  // report too.
  canvas.Font = printButton.Font;
  canvas.Font.Color = clBlack;
  canvas.Brush.Style = TBrushStyle::bsClear;
  auto centred = [&](const std::string& text, int points, int y) {
    // The size must be set before the width is measured. On a page 800 wide a text of 200 starts
    // at 300.
    canvas.Font.setSize(points);
    canvas.TextOut((pageWidth - canvas.TextWidth(text)) / 2, y, text);
  };
  centred(t1, 18, 50);
  // A title of blanks only counts as missing, so it takes no line.
  bool has2 = !trimmedText(t2).empty();
  bool has3 = !trimmedText(t3).empty();
  if (has2) centred(t2, 14, 75);
  if (has3) centred(t3, 12, 100);
  // With both lower titles the double rule lies at 120 and 125, with only the second at 100 and
  // 105, with neither at 80 and 85.
  int rule = has2 && has3 ? 120 : has2 ? 100 : 80;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Pen.Color = clBlack;
  canvas.Pen.Width = 1;
  for (int y : {rule, rule + 5}) {
    canvas.MoveTo(50, y);
    canvas.LineTo(pageWidth - 50, y);
  }
  Preview1.Invalidate();
}

void TPrintPreviewForm::printGrid(int x, int y, TStringGrid& grid, int last) {
  // The grid is not copied; the pointer is used for drawing cells and again for the export.
  printedGrid = &grid;
  // -1 makes all columns text columns: with 6 columns the last one is 5. Columns up to this index
  // are left-aligned when drawn.
  lastTextColumn = last == -1 ? grid.ColCount() - 1 : last;
  GridPrint1.Grid = &grid;
  GridPrint1.Font = grid.Font;
  GridPrint1.FixedFont = grid.Font;
  // A sliver of a first column is a key column the screen hides.
  int keptWidth = grid.ColCount() > 0 ? grid.ColWidths[0] : 0;
  // The width is changed in the caller's own grid, only for the time of printing. It is put back
  // on both ways out, or the caller's column would stay altered after a failed print.
  bool narrowFirst = grid.ColCount() > 0 && keptWidth < 5;
  if (narrowFirst) grid.ColWidths[0] = 0;
  if (grid.FixedRows() > 0) GridPrint1.Options |= gpFixedRowPerPage;
  GridPrint1.BottomMarginMm = 5;
  // A list runs onto the paper whole: wider than the page, it is drawn smaller.
  GridPrint1.FitToPageWidth = true;
  try {
    // GridPrint1DrawCell also sets gridBottom when it draws the last row; the value Print returns
    // is stored over that.
    gridBottom = GridPrint1.Print(x, y);
  } catch (...) {
    if (narrowFirst) grid.ColWidths[0] = keptWidth;
    throw;
  }
  if (narrowFirst) grid.ColWidths[0] = keptWidth;
  Preview1.Invalidate();
}

// The grid goes on 15 mm from the top of a new page, as the titles are not drawn again there.
void TPrintPreviewForm::GridPrint1GridNewPage(TObject*, double& topMm) { topMm = 15; }

void TPrintPreviewForm::GridPrint1DrawCell(TObject*, int col, int row, TRect rect, TCanvas& canvas) {
  if (!printedGrid) {
    GridPrint1.DefaultDrawCell(col, row, rect, canvas);
    return;
  }
  // Without grid lines the frame is still drawn, but in white, so it does not show on unshaded
  // cells.
  canvas.Pen.Color = showGridLines ? clBlack : clWhite;
  if (shadeEvenRows && row % 2 == 0) canvas.Brush.Color = RGB(234, 234, 234);
  // Heading rows are left out, so that a colour column keeps its heading text.
  const bool colour = row >= printedGrid->FixedRows() &&
                      std::find(colourColumns.begin(), colourColumns.end(), col) != colourColumns.end();
  // The cell holds the colour as a decimal number, and atol gives 0 for text that is none. Set
  // after the row shading, it wins over it; the number itself is not printed, a fixed caption
  // takes its place.
  if (colour) canvas.Brush.Color = static_cast<TColor>(std::atol(printedGrid->cell(col, row).c_str()));
  canvas.Rectangle(rect);
  if (colour) {
    TGridPrinter::DrawCellText(canvas, rect, "底色", TAlignment::taCenter, TTextLayout::tlCenter);
    return;
  }
  TAlignment align = TAlignment::taRightJustify;
  TTextLayout layout = TTextLayout::tlCenter;
  bool leftAligned = std::find(leftAlignedColumns.begin(), leftAlignedColumns.end(), col) != leftAlignedColumns.end();
  // Centring is tested first and so wins over left alignment. With lastTextColumn 2, columns 0 to
  // 2 of an ordinary row go left and top, and column 3 goes right and middle unless it is listed
  // in leftAlignedColumns.
  if ((row == 0 && centerHeaderRow) || centerAllCells) {
    align = TAlignment::taCenter;
  } else if (col <= lastTextColumn || leftAligned) {
    align = TAlignment::taLeftJustify;
    layout = TTextLayout::tlTop;
  }
  TGridPrinter::DrawCellText(canvas, rect, printedGrid->cell(col, row), align, layout);
  if (row == printedGrid->RowCount() - 1) gridBottom = rect.Bottom;
}

// ---- export --------------------------------------------------------------------------------

void TPrintPreviewForm::exportButtonClick(TObject*) {
  // Copies the titles and the visible columns into the hidden eGrid and hands that to the writer
  // chosen by the file's extension, so the caller's grid is only read.
  if (!printedGrid) {
    showMessageBox("無法使用這功能.", this);
    return;
  }
  if (!SaveDialog2.Execute()) return;
  const std::string fileName = SaveDialog2.FileName;
  if (!mayReplaceFile(fileName, this)) return;
  std::error_code ec;

  bool written = false;
  {
    // Lives in its own block, so that it is gone before the closing question is asked.
    BusyCursor busy;
    TStringGrid& g = *printedGrid;
    // The columns a person sees (hidden ones are 5 pixels wide or less).
    std::vector<int> shown;
    for (int c = 0; c < g.ColCount(); ++c)
      if (g.ColWidths[c] > 5) shown.push_back(c);
    int titles = 0;
    for (const std::string* t : {&title1, &title2, &title3})
      if (!t->empty()) ++titles;
    // Rows the data is moved down by: the titles and two blank rows. Two titles give 4, so they
    // fill rows 0 and 1 and the grid's row 0 lands in row 4.
    int t = titles > 0 ? titles + 2 : 0;
    eGrid.setFixedRows(0);
    eGrid.setFixedCols(0);
    // At least one column, because the titles go into column 0 even when no column is visible.
    eGrid.setColCount(std::max<int>(1, static_cast<int>(shown.size())));
    eGrid.setRowCount(g.RowCount() + t);
    // The sheet is reused, so texts of an earlier export or import must go first.
    eGrid.ClearCells();
    int row = 0;
    for (const std::string* title : {&title1, &title2, &title3})
      if (!title->empty()) eGrid.Cells[0][row++] = *title;
    for (std::size_t k = 0; k < shown.size(); ++k) eGrid.ColWidths[k] = g.ColWidths[shown[k]];
    for (int j = 0; j < g.RowCount(); ++j)
      for (std::size_t k = 0; k < shown.size(); ++k) eGrid.Cells[static_cast<int>(k)][j + t] = g.cell(shown[k], j);
    // Text columns counted among the columns written.
    int hidden = 0;
    // lastTextColumn counts the printed grid's columns, but the writer needs it in written ones.
    // With widths 0, 80, 60, 90 and lastTextColumn 2, one column is hidden and the value becomes
    // 1: written columns 0 and 1 are text.
    for (int c = 0; c <= lastTextColumn && c < g.ColCount(); ++c)
      if (g.ColWidths[c] <= 5) ++hidden;
    if (hidden >= lastTextColumn) hidden = 0;
    // Changed only for the writer; both ways out add it back, since cell drawing needs the printed
    // grid's index.
    lastTextColumn -= hidden;

    std::string ext = fileName.size() >= 3 ? fileName.substr(fileName.size() - 3) : fileName;
    // Lower case, so "A.XLS" is known too. The unsigned char parameter matters, as tolower is
    // undefined for the negative values that UTF-8 bytes can have.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    try {
      // The comma sets written only after the writer has returned; one that throws goes to the
      // handler below and the question is never asked.
      if (ext == "xls") written = (writeGridXls(eGrid, fileName, lastTextColumn), true);
      else if (ext == "csv") written = (writeGridCsv(eGrid, fileName), true);
      else if (ext == "htm") written = (writeGridHtml(eGrid, fileName), true);
      else if (ext == "doc") written = (writeGridDoc(eGrid, fileName), true);
    } catch (const std::exception& e) {
      lastTextColumn += hidden;
      showError(e);
      return;
    }
    lastTextColumn += hidden;
  }
  // Counts the printed grid's rows less one, not those of eGrid, which also holds the title rows.
  if (written && askYesNo(std::to_string(printedGrid->RowCount() - 1) + " 個資料已成功輸出到" + fileName + ", 開啟嗎?", this))
    if (documentOpener()) documentOpener()(fileName);
}

// ---- closing -------------------------------------------------------------------------------

void TPrintPreviewForm::NoActionExecute(TObject*) { Close(); }

void TPrintPreviewForm::FormClose(TObject*, TCloseAction&) {
  // The form can be told not to save, which leaves the stored setting untouched.
  if (!setupStore().store || !saveSettingsOnClose) return;
  PrintPreviewSetup setup;
  // The setting is filled completely before it is stored, so a half-read one never replaces the
  // old.
  try {
    setup.pageSize = pageSize.ItemIndex();
    setup.pageHeight = parseAmount(pageHeight.Text());
    setup.pageWidth = parseAmount(pageWidth.Text());
  } catch (const EConvertError&) {
    return;  // a size box that is no number: the stored setting stays as it was
  }
  setupStore().store(setup);
}
