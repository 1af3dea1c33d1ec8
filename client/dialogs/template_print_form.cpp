/*
 * Common ground of the forms that print a grid and hidden labels through a report template stored
 * in the client's start folder. A form loads its template with loadFixedTemplate(), the report
 * asks ArrayDSGetValue() for its values, and runPrint() carries out a print as the given steps
 * demand. The definition in kept_ is what gets written back to the file. The printing flag links
 * runPrint(), the waiting loop and the destructor, so a form isn't torn down at once while a print
 * is under way.
 */
#include "client/dialogs/template_print_form.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "client/dialogs/qr_bitmap.h"
#include "client/session/session.h"
#include "platform/clock.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"
#include "ui/printers.h"

using namespace ui;

namespace {
bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Read as binary, so that comparisons see the exact bytes; a file that can't be opened gives an
// empty string.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

TTemplatePrintForm::TTemplatePrintForm(TComponent* owner, int columns, const std::vector<const char*>& labels)
    : TForm(owner) {
  setClientSize(640, 420);
  kit::place(grid, 8, 8, 620, 200);
  grid.setColCount(columns);
  grid.setRowCount(2);
  grid.setFixedCols(0);
  kit::place(printer, 8, 220, 300, 24).Style = TComboBoxStyle::csDropDownList;
  kit::place(designButton, 320, 216, 96, 32).Caption = "設計";
  designButton.OnClick = std::bind_front(&TTemplatePrintForm::designButtonClick, this);
  kit::place(printButton, 424, 216, 96, 32).Caption = "列印";
  printButton.OnClick = [this](TObject*) {};  // each form wires its own print
  kit::place(saveButton, 528, 216, 96, 32).Caption = "關閉";
  saveButton.OnClick = std::bind_front(&TTemplatePrintForm::saveButtonClick, this);
  kit::place(image, 8, 256, 105, 105).Visible = false;
  int left = 120, top = 256;
  for (const char* name : labels) {
    auto l = std::make_unique<TLabel>(this, name);
    l->setParent(this);
    l->setBounds(left, top, 80, 16);
    l->Visible = false;
    labels_.push_back(std::move(l));
    left += 84;
    // Six labels fit in a row, at 120, 204, 288, 372, 456 and 540; the next would start at 624, so
    // it wraps to 18 pixels lower.
    if (left > 560) left = 120, top += 18;
  }
  frxReport1.DataSet = &ArrayDS;
  // The call goes through the virtual method, so a derived form answers with its own values.
  ArrayDS.OnGetValue = [this](const std::string& name, std::string& value) { ArrayDSGetValue(name, value); };
}

TReportObject& addTemplateText(TReport& r, TReportBand& band, int left, int top, int width, int height,
                               const std::string& content, int fontHeight, TAlignment alignment) {
  TReportObject& o = r.addObject(band, TReportObjectKind::Text, r.uniqueName("Memo"), left, top, width, height);
  o.Text = content;
  o.Font.Height = fontHeight;
  o.Alignment = alignment;
  return o;
}

EPrintFailed::EPrintFailed() : std::runtime_error("無法列印.") {}

// A form still busy with a print waits for it (5 s at most) before it goes.
TTemplatePrintForm::~TTemplatePrintForm() { waitWhilePrinting(5); }

std::string TTemplatePrintForm::templatePath(const std::string& name) { return clientStartDirectory + "/" + name; }

// An unknown name throws here, as the caller needs a label to write to; labelText() gives an empty
// text instead.
TLabel& TTemplatePrintForm::label(const std::string& name) {
  for (auto& l : labels_)
    if (l->Name == name) return *l;
  throw std::out_of_range("no label " + name);
}

std::string TTemplatePrintForm::labelText(const std::string& name) const {
  for (const auto& l : labels_)
    if (l->Name == name) return l->Caption;
  return {};
}

// Fills in one sample line that adds up (2 at 1000 makes 2000). The titles stop at the grid's last
// column, but the sample cells need columns 1 to 5 and row 1 to exist.
void TTemplatePrintForm::setDemoGrid() {
  static const kit::GridColumn titles[] = {{"ID", 1},     {"貨品編號", 80}, {"貨品名稱", 150},
                                           {"數量", 40}, {"單價", 80},     {"金額", 80}};
  for (int c = 0; c < 6 && c < grid.ColCount(); ++c) {
    grid.Cells[c][0] = titles[c].header;
    grid.ColWidths[static_cast<std::size_t>(c)] = titles[c].width;
  }
  grid.Cells[1][1] = "A0001";
  grid.Cells[2][1] = "範例貨品";
  grid.Cells[3][1] = "2";
  grid.Cells[4][1] = "1000";
  grid.Cells[5][1] = "2000";
}

std::string TTemplatePrintForm::chosenPrinter() const {
  const int i = printer.ItemIndex();
  return i >= 0 && i < static_cast<int>(printer.Items.size()) ? printer.Items[static_cast<std::size_t>(i)]
                                                              : std::string();
}

// Runs one print in a fixed order: wait for the one before, prepare, print, wait again. When it is
// given up after the flag was set, the flag is cleared, or later waits would run their full time
// for nothing.
void TTemplatePrintForm::runPrint(const PrintSteps& steps) {
  waitWhilePrinting(steps.waitBefore);
  if (steps.skipBelowOneCopy && frxReport1.Copies < 1) return;
  if (steps.busy) printing = true;
  // The title row is no record: a grid of 4 rows prints 3.
  if (steps.setRecordCount) ArrayDS.RecordCount = grid.RowCount() - 1;
  const std::string chosen = steps.useChosenPrinter ? chosenPrinter() : std::string();
  frxReport1.prepare();
  // Checked again after preparing, whatever the steps say about copies, so a count below one never
  // reaches the printer.
  if (frxReport1.Copies < 1) {
    printing = false;
    return;
  }
  if (!(chosen.empty() ? frxReport1.print() : frxReport1.print(chosen))) {
    printing = false;
    // Either the caller gets an exception or the user gets a message, not both.
    if (!steps.showFailure) throw EPrintFailed();
    // Without any printer the print layer has said why already.
    if (!printerNames().empty()) ShowMessage("無法列印.");
    return;
  }
  waitWhilePrinting(steps.waitAfter);
}

void TTemplatePrintForm::fillPrinters() {
  printer.Items = printerNames();
  printer.setItemIndex(defaultPrinterIndex());
}

// The template must already be built in frxReport1 when this is called, since on the fallback path
// that definition is kept and written out.
void TTemplatePrintForm::loadFixedTemplate(const std::string& name) {
  templateFile = name;
  const std::string path = templatePath(name);
  if (fileExists(path) && frxReport1.load(path)) {
    keepDefinition();
    return;
  }
  // Missing (or not a template we can read, which is then replaced by a
  // sound one): the built-in template, written under that name.
  keepDefinition();
  writeKeptTo(path);
  // Set by hand because nothing was loaded from there; designButtonClick() looks for the file
  // under this name.
  frxReport1.FileName = path;
}

bool TTemplatePrintForm::writeKeptTo(const std::string& path) {
  // A temporary report does the saving, so the file gets the kept definition and not whatever
  // frxReport1 holds by now. False means that it couldn't be read or saved.
  TReport copy(nullptr, "copy");
  return copy.loadFromString(kept_) && copy.save(path);
}

void TTemplatePrintForm::writeBack() {
  if (templateFile.empty() || kept_.empty()) return;
  const std::string path = templatePath(templateFile);
  // Unchanged definitions leave the file alone (a shop's copy byte for byte).
  if (fileExists(path) && readWhole(path) == kept_) return;
  writeKeptTo(path);
}

void TTemplatePrintForm::designButtonClick(TObject*) {
  const std::string path = frxReport1.FileName;
  // The bytes from before are the one sign that the designer saved something; a file that didn't
  // exist counts as empty, so a newly written one is noticed too.
  const std::string before = fileExists(path) ? readWhole(path) : std::string();
  frxReport1.design();
  // What the designer saved is now the definition to keep; a design left
  // without saving keeps the one loaded.
  if (fileExists(path) && readWhole(path) != before) keepDefinition();
}

void TTemplatePrintForm::saveButtonClick(TObject*) { Close(); }

// Waits in steps of a second until printing is cleared or the time is up, and returns in both
// cases without touching the flag. With 0 seconds it returns at once.
void TTemplatePrintForm::waitWhilePrinting(int seconds) {
  for (int i = 0; i < seconds && printing; ++i) {
    // A fixed clock is moved forward instead of sleeping, so the wait takes no real time there.
    if (platform::clock::isFixed()) platform::clock::advanceMillis(1000);
    else std::this_thread::sleep_for(std::chrono::seconds(1));
    // Events have to be handled between the steps, or a handler that clears the flag would never
    // get to run.
    Application().ProcessMessages();
  }
}

void TTemplatePrintForm::putQRCode(TReport& report, const std::string& name, const std::string& text) {
  TReportObject* picture = report.findView(name);
  // A template without such an object, or with another kind under that name, is left as it is.
  if (!picture || picture->Kind != TReportObjectKind::Picture) return;
  if (!writeQRCodeBitmap(text.c_str(), "data.bmp", 3)) return;
  if (image.Picture.LoadFromFile("data.bmp")) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is loaded again below.
    std::ofstream("data.jpg", std::ios::binary | std::ios::trunc) << encodeJpeg(image.Picture.Bitmap, 95);
    TPicture back;
    if (back.LoadFromFile("data.jpg")) picture->setPicture(back.Bitmap);
  }
  // Both names are fixed and relative to the working folder, so the files are removed after each
  // use; removing one that was never written does no harm.
  std::remove("data.bmp");
  std::remove("data.jpg");
}
