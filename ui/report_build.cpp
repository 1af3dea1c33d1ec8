// Building a report's pages from its template and data set.
//
// Page flow: the first page starts with the report titles, every page with
// its page headers; each master data band prints once per record, each band
// followed by its child band (when visible: a value callback may hide or
// show it while the band's values are asked); then the summaries. Page
// footers stand at the bottom of each page. A band that does not fit above
// the footers starts a new page. An endless roll is one page as long as its
// content, its footers right after the last band.
//
// A band's values are asked once, when it is about to be placed; page
// numbers are filled in when the pages are drawn, so a band moved to the
// next page shows that page's number and "[TotalPages#]" the final count.
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "ui/date_time.h"
#include "ui/report.h"

namespace ui {

namespace {

// Stand-ins for the page numbers until the pages are drawn (control
// characters never occur in Big5 text).
constexpr char kPageMark = '\x01';
constexpr char kTotalMark = '\x02';
constexpr int kTextInset = 2;  // report units between a text box's edge and its text

struct Placed {
  TReportObjectKind kind = TReportObjectKind::Text;
  TRect box;
  std::vector<std::string> lines;  // text
  int lineHeight = 0;
  TFont font;
  TAlignment alignment = TAlignment::taLeftJustify;
  bool frame = false;
  int pen = 1;
  TColor color = clBlack;
  std::shared_ptr<const TBitmap> bitmap;
  bool stretch = true;  // picture: scaled into the box, keeping its proportions
};

struct EvaluatedBand {
  std::vector<Placed> items;  // relative to the band's top-left corner
  int height = 0;
};

bool isLead(char c) { return static_cast<unsigned char>(c) >= 0x81 && static_cast<unsigned char>(c) <= 0xFE; }

// Splits at line breaks; with a width, long lines break at the last blank
// that fits (or between characters), never inside a double-byte character.
std::vector<std::string> textLines(const std::string& text, const TFont& font, int width, bool wrap) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (wrap && width > 0 && !line.empty() && measureText(font, line).cx > width) {
      std::size_t fit = 0, blank = std::string::npos, i = 0;
      while (i < line.size()) {
        std::size_t next = i + ((isLead(line[i]) && i + 1 < line.size()) ? 2 : 1);
        if (measureText(font, std::string_view(line).substr(0, next)).cx > width) break;
        if (line[i] == ' ') blank = i;
        fit = next;
        i = next;
      }
      if (fit == 0) fit = (isLead(line[0]) && line.size() > 1) ? 2 : 1;
      std::size_t cut = (blank != std::string::npos && blank > 0 && fit < line.size()) ? blank : fit;
      out.push_back(line.substr(0, cut));
      line.erase(0, cut);
      if (!line.empty() && line[0] == ' ') line.erase(0, 1);
    }
    out.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// A Code 128 symbol as black bars on white, `height` high, with a quiet
// zone of ten modules each side, each module as many pixels wide as the
// box allows (at least one).
std::shared_ptr<const TBitmap> code128(const std::string& text, int boxWidth, int height) {
  if (text.empty() || height <= 0) return nullptr;
  zint_symbol* symbol = ZBarcode_Create();
  if (!symbol) return nullptr;
  symbol->symbology = BARCODE_CODE128;
  std::shared_ptr<TBitmap> bmp;
  int rc = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (rc < ZINT_ERROR && symbol->width > 0) {
    const int modules = symbol->width;
    const int quiet = 10;
    const int scale = std::max(1, boxWidth / (modules + 2 * quiet));
    bmp = std::make_shared<TBitmap>();
    bmp->setSize((modules + 2 * quiet) * scale, height);
    for (int m = 0; m < modules; ++m) {
      if (!((symbol->encoded_data[0][m / 8] >> (m % 8)) & 1)) continue;
      for (int x = (quiet + m) * scale; x < (quiet + m + 1) * scale; ++x)
        for (int y = 0; y < height; ++y) bmp->setPixel(x, y, 0xFF000000u);
    }
  }
  ZBarcode_Delete(symbol);
  return bmp;
}

class Builder {
 public:
  explicit Builder(TReport& report) : r_(report), ds_(report.DataSet) {
    TDateTime now = Now();
    date_ = DateToStr(now);
    time_ = TimeToStr(now);
    pageWidth_ = mmToPagePixels(r_.Page.WidthMm);
    pageHeight_ = mmToPagePixels(r_.Page.HeightMm);
    left_ = mmToPagePixels(r_.Page.MarginLeft);
    top_ = mmToPagePixels(r_.Page.MarginTop);
    bottom_ = mmToPagePixels(r_.Page.MarginBottom);
    for (const auto& b : r_.Bands)
      if (b->Kind == TBandKind::PageFooter && b->Visible) footerReserve_ += b->Height;
  }

  void run(TPrintDocument& doc) {
    int count = ds_ ? std::max(0, ds_->RecordCount) : 1;
    setRecord(0);
    startPage(true);
    for (const auto& b : r_.Bands)
      if (b->Kind == TBandKind::MasterData)
        for (int rec = 0; rec < count; ++rec) {
          setRecord(rec);
          placeBand(*b, 0);
        }
    for (const auto& b : r_.Bands)
      if (b->Kind == TBandKind::Summary) placeBand(*b, 0);
    finishPage();
    draw(doc);
  }

 private:
  void setRecord(int rec) {
    if (ds_) ds_->RecNo = rec;
  }

  std::string value(const std::string& name) {
    if (name == "Page#") return std::string(1, kPageMark);
    if (name == "TotalPages#") return std::string(1, kTotalMark);
    if (name == "Date") return date_;
    if (name == "Time") return time_;
    std::string v;
    if (ds_ && ds_->OnGetValue) ds_->OnGetValue(name, v);
    return v;
  }

  // "[name]" replaced by its value; the scan steps over double-byte
  // characters, whose second byte may be a bracket.
  std::string expand(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
      if (text[i] == '[') {
        std::size_t j = i + 1;
        while (j < text.size() && text[j] != ']' && text[j] != '[') j += (isLead(text[j]) && j + 1 < text.size()) ? 2 : 1;
        if (j < text.size() && text[j] == ']') {
          out += value(text.substr(i + 1, j - i - 1));
          i = j + 1;
          continue;
        }
      }
      std::size_t n = (isLead(text[i]) && i + 1 < text.size()) ? 2 : 1;
      out.append(text, i, n);
      i += n;
    }
    return out;
  }

  // The band's values are asked first (texts and barcodes, in the band's
  // order), its pictures taken after: a value callback may put a picture
  // (a QR code of the value) into the band being placed.
  EvaluatedBand evaluate(const TReportBand& band) {
    std::vector<std::optional<Placed>> slots(band.Objects.size());
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t i = 0; i < band.Objects.size(); ++i)
        if ((band.Objects[i]->Kind == TReportObjectKind::Picture) == (pass == 1))
          slots[i] = place(*band.Objects[i]);
    EvaluatedBand e;
    e.height = band.Height;
    for (std::optional<Placed>& p : slots) {
      if (!p) continue;
      e.height = std::max(e.height, p->box.Bottom);
      e.items.push_back(std::move(*p));
    }
    return e;
  }

  // One object as it prints; nothing for a hidden or empty one.
  std::optional<Placed> place(const TReportObject& object) {
    const TReportObject* o = &object;
    if (!o->Visible) return std::nullopt;
    Placed p;
    p.kind = o->Kind;
    p.box = TRect{o->Left, o->Top, o->Left + o->Width, o->Top + o->Height};
    p.pen = o->PenWidth;
    p.color = o->Color;
    switch (o->Kind) {
      case TReportObjectKind::Text: {
        p.font = o->Font;
        p.alignment = o->Alignment;
        p.frame = o->Frame;
        p.lineHeight = std::max(1, measureText(o->Font, "Ag").cy);
        p.lines = textLines(expand(o->Text), o->Font, o->Width - 2 * kTextInset, o->WordWrap);
        if (o->GrowToText)
          p.box.Bottom = std::max(p.box.Bottom, p.box.Top + static_cast<int>(p.lines.size()) * p.lineHeight + 2);
        break;
      }
      case TReportObjectKind::Picture:
        if (o->Picture().Empty()) return std::nullopt;
        p.bitmap = std::make_shared<const TBitmap>(o->Picture());
        break;
      case TReportObjectKind::Barcode:
        p.bitmap = code128(expand(o->Text), o->Width, o->Height);
        p.stretch = false;
        if (!p.bitmap) return std::nullopt;
        break;
      case TReportObjectKind::Line:
      case TReportObjectKind::Rectangle:
        break;
    }
    return p;
  }

  void put(const EvaluatedBand& e) {
    for (Placed p : e.items) {
      p.box = TRect{p.box.Left + left_, p.box.Top + y_, p.box.Right + left_, p.box.Bottom + y_};
      pages_.back().push_back(std::move(p));
    }
    y_ += e.height;
  }

  // A band (and its child) in the flow, starting a new page when it does
  // not fit above the footers.
  void placeBand(const TReportBand& band, int depth) {
    if (!band.Visible) return;
    EvaluatedBand e = evaluate(band);
    if (!endless() && y_ > contentTop_ && y_ + e.height > pageHeight_ - bottom_ - footerReserve_) {
      finishPage();
      startPage(false);
    }
    put(e);
    if (band.Child.empty() || depth > 16) return;
    if (TReportBand* child = r_.findBand(band.Child); child && child->Kind == TBandKind::Child && child != &band)
      placeBand(*child, depth + 1);
  }

  void startPage(bool first) {
    pages_.emplace_back();
    y_ = top_;
    if (first)
      for (const auto& b : r_.Bands)
        if (b->Kind == TBandKind::ReportTitle && b->Visible) put(evaluate(*b));
    for (const auto& b : r_.Bands)
      if (b->Kind == TBandKind::PageHeader && b->Visible) put(evaluate(*b));
    contentTop_ = y_;
  }

  void finishPage() {
    if (!endless()) y_ = pageHeight_ - bottom_ - footerReserve_;
    for (const auto& b : r_.Bands)
      if (b->Kind == TBandKind::PageFooter && b->Visible) put(evaluate(*b));
    contentBottom_ = y_;
  }

  bool endless() const { return r_.Page.endless(); }

  static std::string numbered(const std::string& line, int page, int total) {
    std::string out;
    for (char c : line) {
      if (c == kPageMark) out += std::to_string(page);
      else if (c == kTotalMark) out += std::to_string(total);
      else out += c;
    }
    return out;
  }

  void draw(TPrintDocument& doc) {
    double heightMm = endless() ? pagePixelsToMm(std::max(1, contentBottom_ + bottom_)) : r_.Page.HeightMm;
    doc.setCustomPaperSize(r_.Page.WidthMm, heightMm);
    doc.setOrientation(TPrinterOrientation::poPortrait);
    doc.MarginLeft = r_.Page.MarginLeft;
    doc.MarginTop = r_.Page.MarginTop;
    doc.MarginRight = r_.Page.MarginRight;
    doc.MarginBottom = r_.Page.MarginBottom;
    doc.Title = r_.Name;
    doc.Clear();
    const int total = static_cast<int>(pages_.size());
    TCanvas& c = doc.Canvas();
    for (int page = 1; page <= total; ++page) {
      if (page > 1) doc.NewPage();
      for (const Placed& p : pages_[static_cast<std::size_t>(page - 1)]) {
        c.Pen.Color = p.color;
        c.Pen.Width = std::max(1, p.pen);
        c.Brush.Style = TBrushStyle::bsClear;
        switch (p.kind) {
          case TReportObjectKind::Text: {
            c.Font = p.font;
            for (std::size_t i = 0; i < p.lines.size(); ++i) {
              std::string line = numbered(p.lines[i], page, total);
              if (line.empty()) continue;
              int w = c.TextWidth(line);
              int x = p.box.Left + kTextInset;
              if (p.alignment == TAlignment::taCenter) x = p.box.Left + (p.box.Width() - w) / 2;
              else if (p.alignment == TAlignment::taRightJustify) x = p.box.Right - kTextInset - w;
              c.TextRect(p.box, x, p.box.Top + 1 + static_cast<int>(i) * p.lineHeight, line);
            }
            if (p.frame && p.pen > 0) c.Rectangle(p.box);
            break;
          }
          case TReportObjectKind::Picture:
          case TReportObjectKind::Barcode: {
            const TBitmap& b = *p.bitmap;
            if (!p.stretch) {
              c.StretchDraw(TRect{p.box.Left, p.box.Top, p.box.Left + b.Width(), p.box.Top + b.Height()}, b);
              break;
            }
            double scale = std::min(static_cast<double>(p.box.Width()) / b.Width(),
                                    static_cast<double>(p.box.Height()) / b.Height());
            int w = std::max(1, static_cast<int>(std::lround(b.Width() * scale)));
            int h = std::max(1, static_cast<int>(std::lround(b.Height() * scale)));
            int x = p.box.Left + (p.box.Width() - w) / 2, y = p.box.Top + (p.box.Height() - h) / 2;
            c.StretchDraw(TRect{x, y, x + w, y + h}, b);
            break;
          }
          case TReportObjectKind::Line:
            if (p.pen > 0) {
              c.MoveTo(p.box.Left, p.box.Top);
              c.LineTo(p.box.Right, p.box.Bottom);
            }
            break;
          case TReportObjectKind::Rectangle:
            if (p.pen > 0) c.Rectangle(p.box);
            break;
        }
      }
    }
    doc.setCurrentPage(1);
  }

  TReport& r_;
  TReportDataSet* ds_;
  std::string date_, time_;
  int pageWidth_ = 0, pageHeight_ = 0, left_ = 0, top_ = 0, bottom_ = 0, footerReserve_ = 0;
  int y_ = 0, contentTop_ = 0, contentBottom_ = 0;
  std::vector<std::vector<Placed>> pages_;
};

}  // namespace

void TReport::prepare() {
  Builder(*this).run(*prepared_);
  if (OnEndDoc) OnEndDoc(this);
}

bool TReport::print() { return print(PrinterName); }

bool TReport::print(const std::string& printer) {
  if (Copies < 1) return false;
  bool ok = prepared_->Print(printer, 1, prepared_->PageCount(), Copies);
  if (OnAfterPrint) OnAfterPrint(this);
  return ok;
}

void TReport::showPrepared(TPrintPreview& preview) const {
  preview.Document.assign(*prepared_);
  int room = preview.Width - 2 * TPrintPreview::kPageGap - 17;
  int page = std::max(1, preview.Document.PageWidth());
  preview.Zoom = std::max(10, room * 100 / page);
  preview.setPage(1);
}

std::shared_ptr<const TBitmap> code128Symbol(const std::string& text, int boxWidth, int height) {
  return code128(text, boxWidth, height);
}

}  // namespace ui
