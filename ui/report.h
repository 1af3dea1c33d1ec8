#pragma once
// Report templates: receipts, tickets and lists laid out in bands that the
// shop can redesign, filled from a data set and printed, previewed, written
// as PDF or sent to a raw receipt printer.
//
// A template holds the page (millimetres; a height of 0 is an endless roll
// whose page is as long as its content), the printer and copy count, and
// bands in order. Each band has a kind, a height and named objects placed in
// report units of 1/96 inch (the page pixel of ui/printers.h) from the
// band's top-left corner, which stands at the page's left margin:
//
//   TReportDataSet ArrayDS{this, "ArrayDS"};
//   TReport frxReport1{this, "frxReport1"};
//   frxReport1.DataSet = &ArrayDS;
//   ArrayDS.OnGetValue = [&](const std::string& name, std::string& value) { ... };
//   frxReport1.load(path);
//   ArrayDS.RecordCount = grid.RowCount() - 1;
//   frxReport1.prepare();
//   frxReport1.print();
//
// Texts carry [name] for a value of the data set (a name the program does
// not answer prints empty) and the built-ins [Page#], [TotalPages#], [Date]
// (yyyy/MM/dd) and [Time] (HH:mm:ss). Templates are data: nothing in a file
// is run. The file is our own XML (UTF-8): see report.cpp.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/graphics.h"
#include "ui/printers.h"

namespace ui {

// The records a report runs over: the program sets the count and answers
// each variable by name for the current record (RecNo, 0-based).
class TReportDataSet : public TComponent {
  UI_CLASS(TReportDataSet, TComponent, "TfrxUserDataSet")
  TReportDataSet(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}
  int RecordCount = 1;
  int RecNo = 0;
  // The names the designer offers for texts.
  std::vector<std::string> Fields;
  // Sets value (Big5) for a name; a name left unanswered stays empty.
  std::function<void(const std::string& name, std::string& value)> OnGetValue;
};

enum class TBandKind { ReportTitle, PageHeader, MasterData, Child, Summary, PageFooter };
enum class TReportObjectKind { Text, Picture, Barcode, Line, Rectangle };

const char* bandKindName(TBandKind kind);
const char* objectKindName(TReportObjectKind kind);

// What bands and objects share: a name and a box. For a band only Height
// and Visible count (it spans the page between the margins).
class TReportComponent {
 public:
  virtual ~TReportComponent() = default;
  std::string Name;
  int Left = 0, Top = 0, Width = 0, Height = 0;  // report units
  bool Visible = true;
};

class TReportObject : public TReportComponent {
 public:
  TReportObjectKind Kind = TReportObjectKind::Text;
  // Text: what it prints; Barcode: what it encodes (Code 128). Both may
  // hold [variables].
  std::string Text;
  TFont Font;  // text
  TAlignment Alignment = TAlignment::taLeftJustify;
  bool Frame = false;       // text: a line around its box
  bool GrowToText = false;  // text: the box grows to hold every line
  bool WordWrap = false;    // text: long lines break at the box's width
  int PenWidth = 1;         // line, rectangle, frame
  TColor Color = clBlack;   // line, rectangle, frame

  // Picture: the image bytes as set (JPEG or BMP) and the decoded picture.
  const std::string& PictureData() const { return pictureData_; }
  const TBitmap& Picture() const { return picture_; }
  // False, leaving the picture as it was, when the bytes are not a picture
  // the layer can decode.
  bool setPictureData(std::string bytes);
  void setPicture(const TBitmap& bmp);
  void clearPicture();

 private:
  std::string pictureData_;
  TBitmap picture_;
};

class TReportBand : public TReportComponent {
 public:
  TBandKind Kind = TBandKind::MasterData;
  // The band printed right after this one (a Child band), empty for none.
  std::string Child;
  std::vector<std::unique_ptr<TReportObject>> Objects;
};

struct TReportPageSetup {
  double WidthMm = 210, HeightMm = 297;  // HeightMm 0: endless roll
  double MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10;
  bool endless() const { return HeightMm <= 0; }
};

class TReport : public TComponent {
  UI_CLASS(TReport, TComponent, "TfrxReport")
  TReport(TComponent* owner, std::string name);
  ~TReport() override;

  // The largest template file read: a bigger one is refused whole.
  static constexpr std::size_t kMaxTemplateBytes = 1024000;

  TReportPageSetup Page;
  std::string PrinterName;  // empty: the system's default
  int Copies = 1;
  std::vector<std::unique_ptr<TReportBand>> Bands;
  TReportDataSet* DataSet = nullptr;
  // Fired when the pages are built, and after a print was handed on.
  TNotifyEvent OnEndDoc;
  TNotifyEvent OnAfterPrint;
  // The file last loaded or saved; why the last load or save failed.
  std::string FileName;
  std::string LastError;

  // ---- the definition ----
  void clear();
  TReportBand& addBand(TBandKind kind, std::string name, int height);
  TReportObject& addObject(TReportBand& band, TReportObjectKind kind, std::string name, int left, int top,
                           int width, int height);
  // A band or an object by name (nullptr: none).
  TReportComponent* findObject(const std::string& name) const;
  TReportBand* findBand(const std::string& name) const;
  TReportObject* findView(const std::string& name) const;
  // A name of that stem not used yet: "Memo" -> "Memo3".
  std::string uniqueName(const std::string& stem) const;

  // The file: the whole template is read and checked before anything
  // changes, so a damaged file leaves the report as it was (false, with
  // LastError). Saving writes a temporary file and renames it over the old.
  bool load(const std::string& path);
  bool save(const std::string& path);
  bool loadFromString(const std::string& xml);
  std::string saveToString() const;

  // ---- building and printing ----
  // Builds the pages from the data set with the previous result cleared,
  // then fires OnEndDoc.
  void prepare();
  const TPrintDocument& Prepared() const { return *prepared_; }
  int PageCount() const { return prepared_->PageCount(); }
  // Prints the built pages on the template's printer (or the one given)
  // with the template's copy count; a count below 1 prints nothing. False
  // when there is nothing to print or the printer refused the job.
  bool print();
  bool print(const std::string& printer);
  // Shows the built pages in the control, zoomed to the page's width.
  void showPrepared(TPrintPreview& preview) const;
  // The modal preview of the built pages (print, PDF, pages, close).
  int showPreview();
  // The modal designer on this template; F2 saves it to FileName.
  int design();

 private:
  std::unique_ptr<TPrintDocument> prepared_;
};

// A Code 128 symbol as black bars on white, `height` pixels high, each
// module as wide as `boxWidth` allows; null for an empty text.
std::shared_ptr<const TBitmap> code128Symbol(const std::string& text, int boxWidth, int height);

}  // namespace ui
