#include "ui/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/big5.h"
#include "ui/printers.h"

namespace ui {

namespace {

// Distinct colours that read on white and on paper: red, green, gold, blue,
// magenta, teal, orange, navy, lime, maroon, purple, olive, aqua, grey,
// pink, dark green.
const TColor kPalette[TChart::kPaletteSize] = {
    RGB(0xE0, 0x20, 0x20), RGB(0x20, 0xA0, 0x20), RGB(0xF0, 0xC0, 0x00), RGB(0x20, 0x50, 0xD0),
    RGB(0xD0, 0x30, 0xD0), RGB(0x00, 0x90, 0x90), RGB(0xF0, 0x80, 0x10), RGB(0x10, 0x20, 0x80),
    RGB(0x80, 0xE0, 0x20), RGB(0x90, 0x10, 0x10), RGB(0x70, 0x20, 0x90), RGB(0x90, 0x90, 0x10),
    RGB(0x30, 0xC0, 0xE0), RGB(0x80, 0x80, 0x80), RGB(0xF0, 0x90, 0xB0), RGB(0x10, 0x60, 0x30),
};

constexpr int kGap = 6;          // pixels between the chart's parts
constexpr int kAxisTick = 4;     // length of an axis tick
constexpr int kMaxLabelRows = 3; // labels too wide for their bar take turns on up to this many lines

// A number with `decimals` decimals at most (trailing zeros dropped) and
// thousands separators.
std::string numberText(double value, int decimals) {
  if (!std::isfinite(value)) return "NAN";
  decimals = std::clamp(decimals, 0, 6);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
  std::string digits = buf;
  std::string fraction;
  if (const auto dot = digits.find('.'); dot != std::string::npos) {
    fraction = digits.substr(dot + 1);
    digits.resize(dot);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  }
  std::string grouped;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) grouped += ',';
    grouped += digits[static_cast<std::size_t>(i)];
  }
  const bool zero = grouped == "0" && fraction.empty();
  std::string text = (value < 0 && !zero ? "-" : "") + grouped;
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

// A step of 1, 2 or 5 times a power of ten, at least `raw`.
double niceStep(double raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw * (1 - 1e-9)) return m * power;
  }
  return 10 * power;
}

// Decimals an axis step needs (0 for whole steps).
int stepDecimals(double step) {
  int decimals = 0;
  while (decimals < 6 && std::fabs(step - std::round(step)) > 1e-9 * std::max(1.0, std::fabs(step))) {
    step *= 10;
    ++decimals;
  }
  return decimals;
}

// The longest start of a Big5 text no wider than `width` on the canvas
// (whole characters only).
std::string fitText(const TCanvas& canvas, const std::string& text, int width) {
  if (canvas.TextWidth(text) <= width) return text;
  std::size_t bytes = text.size();
  while (bytes > 0) {
    bytes = platform::big5Prefix(text, bytes - 1);
    const std::string part = text.substr(0, bytes);
    if (canvas.TextWidth(part) <= width) return part;
  }
  return {};
}

}  // namespace

// ---- series -----------------------------------------------------------------------------

TBarSeries::TBarSeries(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

TBarSeries::~TBarSeries() {
  // Going with its form: the chart forgets it without a repaint.
  if (chart_ != nullptr) chart_->series_.erase(std::remove(chart_->series_.begin(), chart_->series_.end(), this),
                                               chart_->series_.end());
}

void TBarSeries::setParentChart(TChart* chart) {
  if (chart == chart_) return;
  if (chart_ != nullptr) chart_->detach(this);
  chart_ = chart;
  if (chart_ != nullptr) chart_->attach(this);
}

void TBarSeries::Clear() {
  bars_.clear();
  if (chart_ != nullptr) chart_->Invalidate();
}

int TBarSeries::Add(double value, const std::string& label, TColor color) {
  const int index = Count();
  bars_.push_back({value, label, color == clNone ? TChart::DefaultColor(index) : color});
  if (chart_ != nullptr) chart_->Invalidate();
  return index;
}

std::string TBarSeries::markText(double value) const { return numberText(value, MarksDecimals); }

// ---- chart ------------------------------------------------------------------------------

TChart::TChart(TComponent* owner, std::string name) : TCustomControl(owner, std::move(name)) {
  TabStop = false;
  Color = clBtnFace;
  TitleFont.Height = -13;
  TitleFont.Style = fsBold;
  TitleFont.Color = clNavy;
}

TChart::~TChart() {
  for (TBarSeries* s : series_) s->chart_ = nullptr;
}

void TChart::attach(TBarSeries* series) {
  series_.push_back(series);
  Invalidate();
}

void TChart::detach(TBarSeries* series) {
  series_.erase(std::remove(series_.begin(), series_.end(), series), series_.end());
  Invalidate();
}

TColor TChart::DefaultColor(int index) {
  const int i = ((index % kPaletteSize) + kPaletteSize) % kPaletteSize;
  return kPalette[i];
}

void TChart::paint(TCanvas& canvas) { draw(canvas, ClientRect()); }

void TChart::draw(TCanvas& canvas, const TRect& area, TColor background) const {
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = background == clDefault ? Color : background;
  canvas.FillRect(area);

  // Title lines, centred; a line wider than the chart starts at its left.
  canvas.Font = TitleFont;
  canvas.Brush.Style = TBrushStyle::bsClear;
  int y = area.Top + kGap;
  const int titleHeight = canvas.TextHeight("Wg") + 2;
  for (const std::string& line : Title) {
    if (!line.empty()) {
      const int x = std::max(area.Left + kGap, area.Left + (area.Width() - canvas.TextWidth(line)) / 2);
      canvas.TextRect(area, x, y, line);
    }
    y += titleHeight;
  }

  // What the bars span: zero always lies on the axis.
  int slots = 0;
  double low = 0, high = 0;
  bool marks = false;
  for (const TBarSeries* s : series_) {
    slots = std::max(slots, s->Count());
    marks = marks || s->MarksVisible;
    for (const TChartBar& b : s->bars()) {
      if (!std::isfinite(b.value)) continue;
      low = std::min(low, b.value);
      high = std::max(high, b.value);
    }
  }
  canvas.Font = Font;
  canvas.Font.Color = clBlack;
  const int textHeight = canvas.TextHeight("Wg");
  const int markHeight = textHeight + 4;

  // The plotting area: left of it the axis texts, below it the labels.
  TRect plot{area.Left + kGap, y + kGap, area.Right - 2 * kGap, area.Bottom - kGap};
  const double range = high - low;
  const int roughRows = std::max(1, (plot.Height() - 4 * textHeight) / (3 * textHeight));
  const double step = niceStep(range > 0 ? range / roughRows : 1);
  const double axisLow = std::floor(low / step + 1e-9) * step;
  const double axisHigh = std::max(axisLow + step, std::ceil(high / step - 1e-9) * step);
  const int decimals = stepDecimals(step);
  int axisWidth = 0;
  for (double v = axisLow; v <= axisHigh + step / 2; v += step)
    axisWidth = std::max(axisWidth, canvas.TextWidth(numberText(v, decimals)));
  plot.Left += axisWidth + kAxisTick + 2;

  // Label lines: as many as the widest label needs, at most kMaxLabelRows.
  const double slot = slots > 0 ? static_cast<double>(plot.Width()) / slots : plot.Width();
  int widest = 0;
  for (const TBarSeries* s : series_)
    for (const TChartBar& b : s->bars()) widest = std::max(widest, canvas.TextWidth(b.label));
  const int labelRows =
      slots == 0 ? 1 : std::clamp(static_cast<int>(std::ceil((widest + 4) / std::max(1.0, slot))), 1, kMaxLabelRows);
  plot.Bottom -= labelRows * (textHeight + 2) + kAxisTick;

  // Marks above the highest bar and below the lowest; marks wider than a
  // bar's place take turns on two levels.
  int markWidest = 0;
  for (const TBarSeries* s : series_)
    if (s->MarksVisible)
      for (const TChartBar& b : s->bars()) markWidest = std::max(markWidest, canvas.TextWidth(s->markText(b.value)) + 4);
  const int markLevels = marks && markWidest > slot / std::max<std::size_t>(1, series_.size()) - 2 ? 2 : 1;
  const int topPad = marks && high > 0 ? markLevels * (markHeight + 2) + 2 : 0;
  const int bottomPad = marks && low < 0 ? markLevels * (markHeight + 2) + 2 : 0;
  if (plot.Height() < topPad + bottomPad + 10 || plot.Width() < 10) return;  // too small to draw

  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = BackColor;
  canvas.Pen.Color = clGray;
  canvas.Pen.Width = 1;
  canvas.Rectangle(plot);

  const int valueTop = plot.Top + topPad, valueBottom = plot.Bottom - 1 - bottomPad;
  const auto yOf = [&](double v) {
    return valueBottom - static_cast<int>(std::lround((v - axisLow) / (axisHigh - axisLow) * (valueBottom - valueTop)));
  };

  // The value axis: a grid line and a text per step.
  canvas.Brush.Style = TBrushStyle::bsClear;
  for (int i = 0;; ++i) {
    const double v = axisLow + i * step;
    if (v > axisHigh + step / 2) break;
    const int ly = yOf(v);
    canvas.Pen.Color = std::fabs(v) < step / 2 ? clBlack : clSilver;
    canvas.MoveTo(plot.Left + 1, ly);
    canvas.LineTo(plot.Right - 1, ly);
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(plot.Left - kAxisTick, ly);
    canvas.LineTo(plot.Left, ly);
    const std::string text = numberText(std::fabs(v) < step / 2 ? 0 : v, decimals);
    canvas.TextOut(plot.Left - kAxisTick - 2 - canvas.TextWidth(text), ly - textHeight / 2, text);
  }

  if (slots == 0) return;
  const int groups = static_cast<int>(series_.size());
  const double barWidth = slot * 0.7 / groups;
  const int zeroY = yOf(0);
  for (int g = 0; g < groups; ++g) {
    const TBarSeries& s = *series_[static_cast<std::size_t>(g)];
    for (int i = 0; i < s.Count(); ++i) {
      const TChartBar& b = s.Bar(i);
      const double v = std::isfinite(b.value) ? b.value : 0;
      const int left = plot.Left + static_cast<int>(std::lround(i * slot + slot * 0.15 + g * barWidth));
      const int right = std::max(left + 1, plot.Left + static_cast<int>(std::lround(i * slot + slot * 0.15 + (g + 1) * barWidth)));
      const int top = std::min(yOf(v), zeroY), bottom = std::max(yOf(v), zeroY);
      if (bottom > top) {
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.Brush.Color = b.color;
        canvas.Pen.Color = clBlack;
        canvas.Rectangle({left, top, right, bottom + 1});
      }
      if (!s.MarksVisible) continue;
      const std::string mark = s.markText(b.value);
      const int w = canvas.TextWidth(mark) + 4;
      const int level = markLevels > 1 ? i % 2 : 0;
      const int markLeft = (left + right) / 2 - w / 2;
      const int markTop = v < 0 ? bottom + 3 + level * (markHeight + 2) : top - 2 - markHeight - level * (markHeight + 2);
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.Brush.Color = RGB(0xFF, 0xFF, 0xE0);
      canvas.Pen.Color = clGray;
      canvas.Rectangle({markLeft, markTop, markLeft + w, markTop + markHeight});
      canvas.Brush.Style = TBrushStyle::bsClear;
      canvas.TextOut(markLeft + 2, markTop + 2, mark);
    }
  }

  // The labels of the first series under their bars, taking turns on the
  // label lines when they are wider than a bar's place.
  const TBarSeries* labelled = nullptr;
  for (const TBarSeries* s : series_)
    if (labelled == nullptr || s->Count() > labelled->Count()) labelled = s;
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.Pen.Color = clBlack;
  const int room = static_cast<int>(slot * labelRows) - 4;
  for (int i = 0; i < labelled->Count(); ++i) {
    const std::string text = fitText(canvas, labelled->Bar(i).label, room);
    const int centre = plot.Left + static_cast<int>(std::lround((i + 0.5) * slot));
    canvas.MoveTo(centre, plot.Bottom);
    canvas.LineTo(centre, plot.Bottom + kAxisTick);
    const int ly = plot.Bottom + kAxisTick + 1 + (i % labelRows) * (textHeight + 2);
    canvas.TextOut(centre - canvas.TextWidth(text) / 2, ly, text);
  }
}

void TChart::PrintLandscape(TPrintDocument& document) const {
  document.setOrientation(TPrinterOrientation::poLandscape);
  const auto margin = [](double mm) { return mmToPagePixels(mm > 0 ? mm : 10); };
  const TRect area{margin(document.MarginLeft), margin(document.MarginTop),
                   document.PageWidth() - margin(document.MarginRight),
                   document.PageHeight() - margin(document.MarginBottom)};
  draw(document.Canvas(), area, clWhite);
}

bool TChart::PrintLandscape(const std::string& printer) const {
  TPrintDocument document;
  document.Title = Title.empty() ? Name : Title.front();
  PrintLandscape(document);
  return document.Print(printer, 1, 1);
}

}  // namespace ui
