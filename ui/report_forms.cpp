/*
 * Shows a built report in a preview window and lets a user edit its template in a designer window,
 * both working directly on the caller's TReport. In the designer, a row of the list picks the
 * page, a band or an object, and a list of getter and setter pairs for it fills the property grid
 * and takes what is typed there. Changes go straight into the report, set modified_ and build the
 * preview again. The list rows and entries_ run in parallel and hold plain pointers into the
 * report, so adding, removing or moving has to refill them before the next selection is read.
 */
#include "ui/report_forms.h"
#include "ui/printers.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <iterator>

#include "ui/backend.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

namespace ui {

namespace {

// Takes the text only if all of it is a number within lo..hi, and writes out only then, so a
// refused text leaves the old value alone. With 1..200, "12" gives 12, while "12a" stops before
// the end and is refused, as are "", " 12" and "+12", because from_chars skips no blanks and takes
// no plus sign. A number too big for int comes back as an error in ec.
bool toInt(const std::string& s, int& out, int lo, int hi) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool toMm(const std::string& s, double& out, double lo, double hi) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The range test is written as a negated "inside" so that "nan", which from_chars accepts, fails
  // it too: comparisons with NaN are false.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

std::string mmText(double v) {
  char buf[32];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // double: 210.0 becomes "210" and 0.1 stays "0.1". 32 bytes are enough for any double in this
  // form. The text has no terminating zero, so the string is built from the end pointer.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

// Only "1" and "0" count; anything else, the empty text of a cleared cell included, leaves out as
// it was.
bool toFlag(const std::string& s, bool& out) {
  if (s == "1") out = true;
  else if (s == "0") out = false;
  else return false;
  return true;
}

const char* kAlignNames[] = {"left", "right", "center"};  // TAlignment's order

// One row of the property grid: its caption, how it reads and how a typed
// value is taken (false: not a value of that property; the old one stays).
struct Property {
  const char* caption;
  std::function<std::string()> get;
  std::function<bool(const std::string&)> set;
};

// The getters and setters hold references into the report, so a list must not outlive the report
// or the band or object it was made for. The callers build a new list for each use and drop it at
// once.
std::vector<Property> pageProperties(TReport& r) {
  auto mm = [](const char* caption, double& v, double lo, double hi) {
    return Property{caption, [&v] { return mmText(v); }, [&v, lo, hi](const std::string& s) { return toMm(s, v, lo, hi); }};
  };
  return {mm("Width", r.Page.WidthMm, 1, 2000),
          mm("Height", r.Page.HeightMm, 0, 2000),
          mm("MarginLeft", r.Page.MarginLeft, 0, 500),
          mm("MarginTop", r.Page.MarginTop, 0, 500),
          mm("MarginRight", r.Page.MarginRight, 0, 500),
          mm("MarginBottom", r.Page.MarginBottom, 0, 500),
          {"Printer", [&r] { return r.PrinterName; }, [&r](const std::string& s) { return r.PrinterName = s, true; }},
          {"Copies", [&r] { return std::to_string(r.Copies); },
           [&r](const std::string& s) { return toInt(s, r.Copies, 0, 99); }}};
}

Property intProperty(const char* caption, int& v, int lo, int hi) {
  return {caption, [&v] { return std::to_string(v); }, [&v, lo, hi](const std::string& s) { return toInt(s, v, lo, hi); }};
}

Property flagProperty(const char* caption, bool& v) {
  return {caption, [&v] { return std::string(v ? "1" : "0"); }, [&v](const std::string& s) { return toFlag(s, v); }};
}

Property nameProperty(TReport& r, TReportComponent& c) {
  return {"Name", [&c] { return c.Name; },
          [&r, &c](const std::string& s) {
            // Keeping the present name is allowed, since findObject could otherwise find the
            // component itself; a name found elsewhere is refused. Unique names matter because
            // showNamed finds its row by name and takes the first match.
            if (s.empty() || (s != c.Name && r.findObject(s))) return false;
            c.Name = s;
            return true;
          }};
}

std::vector<Property> bandProperties(TReport& r, TReportBand& b) {
  // Kind is shown but not editable: its setter refuses every text.
  return {nameProperty(r, b),
          {"Kind", [&b] { return std::string(bandKindName(b.Kind)); }, [](const std::string&) { return false; }},
          intProperty("Height", b.Height, 0, 100000),
          flagProperty("Visible", b.Visible),
          {"Child", [&b] { return b.Child; }, [&b](const std::string& s) { return b.Child = s, true; }}};
}

// The order here is the order of the grid's rows, and the set depends on the object's kind, so a
// row number means something only together with the object it was listed for.
std::vector<Property> objectProperties(TReport& r, TReportObject& o) {
  std::vector<Property> p = {nameProperty(r, o),
                             intProperty("Left", o.Left, -100000, 100000),
                             intProperty("Top", o.Top, -100000, 100000),
                             intProperty("Width", o.Width, 0, 100000),
                             intProperty("Height", o.Height, 0, 100000),
                             flagProperty("Visible", o.Visible)};
  if (o.Kind == TReportObjectKind::Text || o.Kind == TReportObjectKind::Barcode)
    p.push_back({"Text", [&o] { return o.Text; }, [&o](const std::string& s) { return o.Text = s, true; }});
  if (o.Kind == TReportObjectKind::Text) {
    p.push_back({"Font", [&o] { return o.Font.Name; }, [&o](const std::string& s) { return o.Font.Name = s, !s.empty(); }});
    p.push_back({"FontSize", [&o] { return std::to_string(o.Font.Size()); },
                 [&o](const std::string& s) {
                   int size = 0;
                   // The size is read into a local first because the font takes it through
                   // setSize, not through a plain int that toInt could fill.
                   if (!toInt(s, size, 1, 200)) return false;
                   o.Font.setSize(size);
                   return true;
                 }});
    p.push_back({"Bold", [&o] { return std::string(o.Font.bold() ? "1" : "0"); },
                 [&o](const std::string& s) {
                   bool bold = false;
                   if (!toFlag(s, bold)) return false;
                   // Only the bold bit changes; the other style bits keep their state.
                   o.Font.Style = bold ? (o.Font.Style | fsBold) : (o.Font.Style & ~fsBold);
                   return true;
                 }});
    p.push_back({"Alignment", [&o] { return std::string(kAlignNames[static_cast<int>(o.Alignment)]); },
                 [&o](const std::string& s) {
                   auto it = std::find(std::begin(kAlignNames), std::end(kAlignNames), s);
                   if (it == std::end(kAlignNames)) return false;
                   // The position in kAlignNames is the enum's value: "right" is found at 1 and
                   // becomes TAlignment 1, the same index the getter uses.
                   o.Alignment = static_cast<TAlignment>(it - std::begin(kAlignNames));
                   return true;
                 }});
    p.push_back(flagProperty("Frame", o.Frame));
    p.push_back(flagProperty("GrowToText", o.GrowToText));
    p.push_back(flagProperty("WordWrap", o.WordWrap));
  }
  if (o.Kind != TReportObjectKind::Picture) p.push_back(intProperty("PenWidth", o.PenWidth, 0, 100));
  return p;
}

}  // namespace

// ---- preview --------------------------------------------------------------------------

TReportPreviewForm::TReportPreviewForm(TComponent* owner, TReport& report) : TForm(owner), report_(report) {
  Name = "ReportPreviewForm";
  Caption = "預覽列印";
  setClientSize(800, 700);
  KeyPreview = true;
  kit::dock(toolPanel, TAlign::alTop, 44);
  kit::Row(toolPanel, 6, 6, 32)
      .add(printButton, 80)
      .add(pdfButton, 80)
      .add(firstButton, 50)
      .add(prevButton, 50)
      .add(nextButton, 50)
      .add(lastButton, 50)
      .add(pageLabel, 90)
      .add(closeButton, 100);
  printButton.Caption = "列印";
  pdfButton.Caption = "PDF";
  firstButton.Caption = "|<";
  prevButton.Caption = "<";
  nextButton.Caption = ">";
  lastButton.Caption = ">|";
  kit::dock(preview, TAlign::alClient);
  printButton.OnClick = std::bind_front(&TReportPreviewForm::printButtonClick, this);
  pdfButton.OnClick = std::bind_front(&TReportPreviewForm::pdfButtonClick, this);
  firstButton.OnClick = [this](TObject*) { showPage(1); };
  prevButton.OnClick = [this](TObject*) { showPage(preview.Document.CurrentPage() - 1); };
  nextButton.OnClick = [this](TObject*) { showPage(preview.Document.CurrentPage() + 1); };
  lastButton.OnClick = [this](TObject*) { showPage(preview.Document.PageCount()); };
  kit::bindAction(closeAction, "關閉 Esc", "Esc", [this](TObject*) { ModalResult = mrCancel; });
  kit::bindAction(nextAction, "", "PgDn", [this](TObject*) { showPage(preview.Document.CurrentPage() + 1); });
  kit::bindAction(prevAction, "", "PgUp", [this](TObject*) { showPage(preview.Document.CurrentPage() - 1); });
  closeButton.setAction(&closeAction);
  // The controls are laid out before the pages are first shown, because the pages are zoomed to
  // the preview's width.
  realign();
  report_.showPrepared(preview);
  OnResize = [this](TObject*) {
    // The page is noted before the pages are shown again at the new size, then chosen again, so
    // that resizing keeps the reader's place.
    int page = preview.Document.CurrentPage();
    report_.showPrepared(preview);
    showPage(page);
  };
  showPage(1);
}

// The label is read back from the document after setPage instead of using the argument, so it
// tells the page the preview really shows. The buttons pass neighbours without checking the ends:
// on page 1 the previous button asks for page 0.
void TReportPreviewForm::showPage(int page) {
  preview.setPage(page);
  pageLabel.Caption =
      std::to_string(preview.Document.CurrentPage()) + " / " + std::to_string(preview.Document.PageCount());
}

// print runs first; the list of printers is asked for only when it has failed.
void TReportPreviewForm::printButtonClick(TObject*) {
  // Without any printer the print layer has said why already.
  if (!report_.print() && !printerNames().empty()) ShowMessage("無法列印.");
}

void TReportPreviewForm::pdfButtonClick(TObject*) {
  TSaveDialog dialog(this, "pdfDialog");
  dialog.Filter = "PDF|*.pdf";
  dialog.DefaultExt = "pdf";
  if (!dialog.Execute()) return;
  // The PDF gets the pages already built, with the paper taken from the same document; nothing is
  // prepared again here.
  const TPrintDocument& doc = report_.Prepared();
  PrintJob job;
  job.title = doc.Title;
  job.paper = doc.PaperSize();
  job.paperWidthMm = doc.PaperWidthMm();
  job.paperHeightMm = doc.PaperHeightMm();
  job.orientation = doc.Orientation();
  // The document's pages count from 1, so the loop includes PageCount.
  for (int p = 1; p <= doc.PageCount(); ++p) job.pages.push_back(doc.Page(p));
  if (!backend().writePdf(job, dialog.FileName)) ShowMessage("無法寫入PDF檔.");
}

// The form only shows prepared pages and never calls prepare, so the pages are those built before
// this call. It blocks until the window closes and returns its modal result.
int TReport::showPreview() {
  TReportPreviewForm form(nullptr, *this);
  return form.ShowModal();
}

// ---- designer ---------------------------------------------------------------------------

TReportDesignerForm::TReportDesignerForm(TComponent* owner, TReport& report)
    : TForm(owner), report_(report), original_(report.saveToString()) {
  // By now original_ holds the template as text, taken before any edit; closing without saving
  // loads it back.
  Name = "ReportDesignerForm";
  Caption = "報表設計";
  setClientSize(1000, 700);
  KeyPreview = true;
  kit::dock(toolPanel, TAlign::alTop, 44);
  bandKind.Style = TComboBoxStyle::csDropDownList;
  // The items are added in enum order up to PageFooter, so an item's index is the kind's value and
  // addBandButtonClick can cast it back. A kind placed after PageFooter would not be offered.
  for (int k = 0; k <= static_cast<int>(TBandKind::PageFooter); ++k)
    bandKind.Items.push_back(bandKindName(static_cast<TBandKind>(k)));
  bandKind.setItemIndex(static_cast<int>(TBandKind::MasterData));
  objectKind.Style = TComboBoxStyle::csDropDownList;
  // The same holds for the object kinds up to Rectangle, whose index also picks the row of
  // kDefaults.
  for (int k = 0; k <= static_cast<int>(TReportObjectKind::Rectangle); ++k)
    objectKind.Items.push_back(objectKindName(static_cast<TReportObjectKind>(k)));
  objectKind.setItemIndex(0);
  kit::Row(toolPanel, 6, 8, 28)
      .add(bandKind, 110)
      .add(addBandButton, 70)
      .add(objectKind, 90)
      .add(addObjectButton, 70)
      .add(removeButton, 60)
      .add(upButton, 50)
      .add(downButton, 50)
      .add(pictureButton, 80)
      .add(saveButton, 90)
      .add(closeButton, 90);
  addBandButton.Caption = "加區段";
  addObjectButton.Caption = "加物件";
  removeButton.Caption = "刪除";
  upButton.Caption = "上移";
  downButton.Caption = "下移";
  pictureButton.Caption = "載入圖片";
  kit::dock(leftPanel, TAlign::alLeft, 320);
  kit::dock(tree, leftPanel, TAlign::alTop, 300);
  kit::dock(props, leftPanel, TAlign::alClient);
  kit::setColumns(props, {{"屬性", 100}, {"值", 200}});
  // The caption column is fixed, which leaves only column 1 for typing.
  props.setFixedCols(1);
  props.Options |= goEditing;
  kit::dock(preview, TAlign::alClient);
  preview.Color = clGray;

  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TReportDesignerForm::saveActionExecute, this));
  kit::bindAction(closeAction, "關閉 Esc", "Esc", std::bind_front(&TReportDesignerForm::closeActionExecute, this));
  saveButton.setAction(&saveAction);
  closeButton.setAction(&closeAction);
  addBandButton.OnClick = std::bind_front(&TReportDesignerForm::addBandButtonClick, this);
  addObjectButton.OnClick = std::bind_front(&TReportDesignerForm::addObjectButtonClick, this);
  removeButton.OnClick = std::bind_front(&TReportDesignerForm::removeButtonClick, this);
  upButton.OnClick = std::bind_front(&TReportDesignerForm::upButtonClick, this);
  downButton.OnClick = std::bind_front(&TReportDesignerForm::downButtonClick, this);
  pictureButton.OnClick = std::bind_front(&TReportDesignerForm::pictureButtonClick, this);
  tree.OnClick = std::bind_front(&TReportDesignerForm::treeClick, this);
  props.OnSetEditText = std::bind_front(&TReportDesignerForm::propsSetEditText, this);
  realign();
  fillTree(0);
  refreshPreview();
}

// Rebuilds the list and entries_ together, one entry for each row in the same order: the page with
// two null pointers, then each band followed by its objects. With two bands, the first holding two
// objects, the rows are 0 page, 1 band, 2 and 3 objects, 4 band.
void TReportDesignerForm::fillTree(int select) {
  entries_.clear();
  tree.Items.clear();
  entries_.push_back({});
  tree.Items.push_back("Page");
  for (const auto& b : report_.Bands) {
    entries_.push_back({b.get(), nullptr});
    tree.Items.push_back(b->Name + " (" + bandKindName(b->Kind) + ")");
    for (const auto& o : b->Objects) {
      entries_.push_back({b.get(), o.get()});
      tree.Items.push_back("    " + o->Name + " (" + objectKindName(o->Kind) + ")");
    }
  }
  // The page row is there even in an empty report, so the upper bound is never below 0 and a row
  // past the end falls on the last one.
  tree.setItemIndex(std::clamp(select, 0, static_cast<int>(entries_.size()) - 1));
  fillProps();
}

void TReportDesignerForm::showNamed(const std::string& name) {
  // The rows have to be rebuilt first, because rowOf searches entries_. A name that is not found
  // selects the page.
  fillTree(0);
  tree.setItemIndex(std::max(0, rowOf(name)));
  fillProps();
}

// With no row chosen the result is an empty Entry, the same as the page row gives, so callers then
// treat the page as selected.
TReportDesignerForm::Entry TReportDesignerForm::selected() const {
  int i = tree.ItemIndex();
  return i >= 0 && i < static_cast<int>(entries_.size()) ? entries_[static_cast<std::size_t>(i)] : Entry{};
}

int TReportDesignerForm::rowOf(const std::string& name) const {
  // Row 0 is skipped because the page has no component to compare.
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    const TReportComponent* c = entries_[i].object ? static_cast<const TReportComponent*>(entries_[i].object)
                                                   : entries_[i].band;
    if (c && c->Name == name) return static_cast<int>(i);
  }
  return -1;
}

namespace {
std::vector<Property> propertiesOf(TReport& r, TReportBand* band, TReportObject* object) {
  // The object is tested first, since an object's entry carries its band as well.
  if (object) return objectProperties(r, *object);
  if (band) return bandProperties(r, *band);
  return pageProperties(r);
}
}  // namespace

void TReportDesignerForm::fillProps() {
  Entry e = selected();
  auto list = propertiesOf(report_, e.band, e.object);
  // One row more than there are properties: row 0 is the heading, so property i stands in row i +
  // 1.
  props.setRowCount(static_cast<int>(list.size()) + 1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    props.Cells[0][static_cast<int>(i) + 1] = list[i].caption;
    props.Cells[1][static_cast<int>(i) + 1] = list[i].get();
  }
  // The cell editor is closed before the cursor goes to the first value, so an edit begun for the
  // former selection does not carry on in the new one.
  props.EditorMode = false;
  props.setCol(1);
  props.setRow(1);
}

void TReportDesignerForm::refreshPreview() {
  // The pages are built anew from the edited template before they are shown; showPrepared alone
  // would show the old ones.
  report_.prepare();
  report_.showPrepared(preview);
}

void TReportDesignerForm::treeClick(TObject*) { fillProps(); }

// Takes the text as it is typed, not just when the edit ends. Typing 150 as the page's Width
// passes through 1, 15 and 150; all lie within 1..2000, so each is stored and previewed in turn.
// The property list is built again from the selection and matches the grid as long as the
// selection is the one fillProps last showed.
void TReportDesignerForm::propsSetEditText(TObject*, int col, int row, const std::string& value) {
  if (col != 1 || row < 1) return;
  Entry e = selected();
  auto list = propertiesOf(report_, e.band, e.object);
  if (row > static_cast<int>(list.size())) return;
  const Property& p = list[static_cast<std::size_t>(row) - 1];
  if (!p.set(value)) return;  // not (yet) a value of this property: the template keeps the old one
  modified_ = true;
  if (std::string(p.caption) == "Name") {
    // The list follows the new name; the grid keeps the text being typed.
    int at = tree.ItemIndex();
    // Only this row's text is rewritten. Calling fillTree would run fillProps, which closes the
    // editor in the middle of typing. The page has no Name property, so without an object there is
    // a band here.
    tree.Items[static_cast<std::size_t>(at)] =
        e.object ? "    " + e.object->Name + " (" + objectKindName(e.object->Kind) + ")"
                 : e.band->Name + " (" + bandKindName(e.band->Kind) + ")";
  }
  refreshPreview();
}

void TReportDesignerForm::addBandButtonClick(TObject*) {
  // ItemIndex is -1 when nothing is chosen; max then gives the first kind.
  auto kind = static_cast<TBandKind>(std::max(0, bandKind.ItemIndex()));
  TReportBand& b = report_.addBand(kind, report_.uniqueName(bandKindName(kind)), 20);
  modified_ = true;
  // The new band has no entry until the list is refilled, and its unique name leads to its row.
  showNamed(b.Name);
  refreshPreview();
}

void TReportDesignerForm::addObjectButtonClick(TObject*) {
  Entry e = selected();
  // An object's row also carries its band, so with an object selected the new one joins the same
  // band.
  if (!e.band) {
    ShowMessage("請先選擇區段.");
    return;
  }
  auto kind = static_cast<TReportObjectKind>(std::max(0, objectKind.ItemIndex()));
  static const struct {
    const char* stem;
    int w, h;
    const char* text;
  } kDefaults[] = {{"Memo", 120, 18, "Memo"}, {"Picture", 100, 100, ""}, {"BarCode", 200, 50, "123456"},
                   {"Line", 200, 0, ""},      {"Shape", 100, 50, ""}};
  // The rows of kDefaults must follow the order of TReportObjectKind, as the kind is the index.
  const auto& d = kDefaults[static_cast<int>(kind)];
  TReportObject& o = report_.addObject(*e.band, kind, report_.uniqueName(d.stem), 0, 0, d.w, d.h);
  o.Text = d.text;
  // The new object sits at the band's top, so the band grows to its height if it is lower: a
  // barcode of 50 raises a band of 20 to 50, and a line of height 0 leaves it at 20. A band is
  // never made smaller.
  e.band->Height = std::max(e.band->Height, d.h);
  modified_ = true;
  showNamed(o.Name);
  refreshPreview();
}

void TReportDesignerForm::removeButtonClick(TObject*) {
  Entry e = selected();
  int at = tree.ItemIndex();
  if (e.object) {
    auto& objs = e.band->Objects;
    // The search finds its object because the entry was taken from this same list. After the erase
    // e.object must not be used again, and entries_ still holds the old pointer until fillTree
    // runs.
    objs.erase(std::find_if(objs.begin(), objs.end(), [&](const auto& o) { return o.get() == e.object; }));
  } else if (e.band) {
    auto& bands = report_.Bands;
    // The band's objects go with it, so all their rows disappear as well.
    bands.erase(std::find_if(bands.begin(), bands.end(), [&](const auto& b) { return b.get() == e.band; }));
  } else {
    return;
  }
  modified_ = true;
  // Selects the row above the removed one, which always exists because the page, row 0, cannot be
  // removed.
  fillTree(at - 1);
  refreshPreview();
}

// Swaps the selected item with its neighbour in its own list: an object stays within its band, and
// a band takes its objects along. At either end nothing changes and the template is not marked as
// modified: with three objects, moving the last down gives j = 3 and returns.
void TReportDesignerForm::move(int delta) {
  Entry e = selected();
  std::string name;
  if (e.object) {
    auto& objs = e.band->Objects;
    auto it = std::find_if(objs.begin(), objs.end(), [&](const auto& o) { return o.get() == e.object; });
    long i = it - objs.begin(), j = i + delta;
    if (j < 0 || j >= static_cast<long>(objs.size())) return;
    std::swap(objs[static_cast<std::size_t>(i)], objs[static_cast<std::size_t>(j)]);
    name = e.object->Name;
  } else if (e.band) {
    auto& bands = report_.Bands;
    auto it = std::find_if(bands.begin(), bands.end(), [&](const auto& b) { return b.get() == e.band; });
    long i = it - bands.begin(), j = i + delta;
    if (j < 0 || j >= static_cast<long>(bands.size())) return;
    std::swap(bands[static_cast<std::size_t>(i)], bands[static_cast<std::size_t>(j)]);
    name = e.band->Name;
  } else {
    return;
  }
  modified_ = true;
  // The row is found by name because a moved band can shift by several rows, depending on how many
  // objects its neighbour has.
  showNamed(name);
  refreshPreview();
}

void TReportDesignerForm::upButtonClick(TObject*) { move(-1); }
void TReportDesignerForm::downButtonClick(TObject*) { move(1); }

void TReportDesignerForm::pictureButtonClick(TObject*) {
  Entry e = selected();
  if (!e.object || e.object->Kind != TReportObjectKind::Picture) {
    ShowMessage("請先選擇圖片物件.");
    return;
  }
  TOpenDialog dialog(this, "pictureDialog");
  dialog.Filter = "JPEG, BMP|*.jpg;*.jpeg;*.bmp";
  if (!dialog.Execute()) return;
  // Binary mode keeps the bytes as they are, with no line-end translation on Windows.
  std::ifstream in(dialog.FileName, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) bytes.clear();
  // The size is checked before the data is offered to the object. Either refusal leaves modified_
  // as it was.
  if (bytes.size() > TReport::kMaxTemplateBytes / 2 || !e.object->setPictureData(std::move(bytes))) {
    ShowMessage("無法讀取圖片.");
    return;
  }
  modified_ = true;
  // The list and the grid stay as they are, since neither shows the picture's data.
  refreshPreview();
}

// Cancelling the dialog or failing to write returns with modified_ unchanged; closeActionExecute
// relies on that to tell whether the save went through.
void TReportDesignerForm::saveActionExecute(TObject*) {
  std::string path = report_.FileName;
  if (path.empty()) {
    TSaveDialog dialog(this, "saveDialog");
    dialog.Filter = "Report|*.fr3";
    dialog.DefaultExt = "fr3";
    if (!dialog.Execute()) return;
    path = dialog.FileName;
  }
  if (!report_.save(path)) {
    ShowMessage("無法儲存範本.");
    return;
  }
  // The saved state becomes the new starting point, so a later close without saving goes back to
  // this save and not to the state at opening.
  original_ = report_.saveToString();
  modified_ = false;
  saved_ = true;
}

void TReportDesignerForm::closeActionExecute(TObject*) {
  if (modified_) {
    int answer = MessageDlg("範本已修改, 是否儲存?", MsgType::mtConfirmation, MsgButtons::mbYesNoCancel);
    if (answer == mrCancel) return;
    if (answer == mrYes) {
      saveActionExecute(nullptr);
      // Still modified means the save was cancelled or failed, so the designer stays open and the
      // edits are not lost.
      if (modified_) return;
    } else {
      // The file name is kept aside and put back, so reloading the old template does not change
      // which file the report belongs to.
      std::string name = report_.FileName;
      report_.loadFromString(original_);
      report_.FileName = name;
    }
  }
  // mrOk means the template was saved at least once in this session, even if later changes were
  // dropped.
  ModalResult = saved_ ? mrOk : mrCancel;
}

// Edits this report in place and returns mrOk if anything was saved, otherwise mrCancel when
// closed through the close action.
int TReport::design() {
  TReportDesignerForm form(nullptr, *this);
  return form.ShowModal();
}

}  // namespace ui
