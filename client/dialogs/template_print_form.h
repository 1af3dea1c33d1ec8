#pragma once
// What the report-template print forms share (receipts and the customer
// display, kitchen and bar tickets, the invoice summary, the picture
// lists): a hidden window holding a template, the data set the template
// asks its values of, a grid the caller fills with one row per record
// (row 0 holds the titles; record r reads row r + 1), labels the caller
// fills with the values printed once per document (read back by name), a
// printer list and the design, print and close buttons.
//
// Templates lie in the program folder; a missing file is written from the
// form's built-in template. What a print changes in the report (a band
// shown or hidden, a QR picture) is never written back: the file gets the
// definition as loaded, or as the designer last saved it.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/report.h"
#include "ui/stdctrls.h"

class WWWconnection;

// A print the printer refused, from the forms that leave that to their
// caller (the invoice summary and the picture lists); what() is "無法列印.".
class EPrintFailed : public std::runtime_error {
 public:
  EPrintFailed();
};

// A text object of a built-in template, named "MemoN" in the order made.
ui::TReportObject& addTemplateText(ui::TReport& report, ui::TReportBand& band, int left, int top, int width,
                                   int height, const std::string& content, int fontHeight = -12,
                                   ui::TAlignment alignment = ui::TAlignment::taLeftJustify);

class TTemplatePrintForm : public ui::TForm {
  UI_CLASS(TTemplatePrintForm, ui::TForm)
  ~TTemplatePrintForm() override;

  ui::TAdvStringGrid grid{this, "grid"};
  ui::TReportDataSet ArrayDS{this, "ArrayDS"};
  ui::TReport frxReport1{this, "frxReport1"};
  ui::TComboBox printer{this, "printer"};
  ui::TButton designButton{this, "designButton"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton saveButton{this, "saveButton"};
  // Scratch space for turning a QR bitmap into a JPEG.
  ui::TImage image{this, "image"};

  // The template file name last given (empty until one is).
  std::string templateFile;
  // Set while a print is on its way; the report's events clear it.
  bool printing = false;
  // The client's link to the server, for forms that ask it; never freed here.
  WWWconnection* connection = nullptr;

  // The caption of the document label of that name ("" when there is none).
  std::string labelText(const std::string& name) const;
  // The label of that name; throws std::out_of_range for an unknown name.
  ui::TLabel& label(const std::string& name);

  void designButtonClick(ui::TObject* sender);
  void saveButtonClick(ui::TObject* sender);

  // "<program folder>/<name>".
  static std::string templatePath(const std::string& name);
  // The printer chosen in `printer` ("" when none is).
  std::string chosenPrinter() const;

 protected:
  // columns: the grid's column count; labels: the document labels' names.
  TTemplatePrintForm(ui::TComponent* owner, int columns, const std::vector<const char*>& labels);
  // The first six titles and a demo row, so the designer shows sample data.
  void setDemoGrid();
  // Fills `printer` with the system's printers (the default chosen).
  void fillPrinters();
  // The fixed template of a form: loaded when the file exists, else the
  // built-in one (the report as it stands) is written under that name.
  void loadFixedTemplate(const std::string& name);
  // Writes the kept definition under that name (a template being switched
  // to a file that is not there yet starts as a copy of the one loaded).
  bool writeKeptTo(const std::string& path);
  // Remembers the report's definition as the one written back.
  void keepDefinition() { kept_ = frxReport1.saveToString(); }
  // Writes the kept definition to the current template file.
  void writeBack();
  // Waits while `printing` is set, at most `seconds` waits of one second on
  // the one clock, each followed by a round of the message loop.
  void waitWhilePrinting(int seconds);
  // Puts the QR code of `text` into the report's picture object `name`
  // through "data.bmp" and "data.jpg" in the current folder (both removed
  // afterwards); a code that cannot be made leaves the picture as it was.
  void putQRCode(ui::TReport& report, const std::string& name, const std::string& text);
  // How a form prints (its printButtonClick): the steps each form takes.
  struct PrintSteps {
    int waitBefore = 0;             // waits of 1 s for a print still busy
    bool skipBelowOneCopy = false;  // a copy count below 1: nothing at all
    bool setRecordCount = true;     // grid rows - 1 records, else the data set's own
    bool useChosenPrinter = false;  // the combo's printer, else the template's
    bool busy = true;               // the form keeps the busy flag
    int waitAfter = 0;              // waits of 1 s for this print
    bool showFailure = true;        // "無法列印." shown; else EPrintFailed thrown
  };
  // Builds frxReport1 and prints it as the steps say. A template whose copy
  // count is below 1 is built but never sent (not a failure). An empty
  // chosen printer leaves the template's own (its own empty: the system's
  // default).
  void runPrint(const PrintSteps& steps);
  // Answers a template variable for the current record.
  virtual void ArrayDSGetValue(const std::string& name, std::string& value) = 0;
  // The grid row of the data set's current record.
  int currentRow() const { return ArrayDS.RecNo + 1; }

 private:
  std::vector<std::unique_ptr<ui::TLabel>> labels_;
  std::string kept_;
};
