#pragma once
// A bar chart drawn by the model itself: TChart is a control that paints
// its title lines, a value axis with grid lines, the bars of its series with
// their marks (each bar's value above it) and the bars' labels under the
// axis, all through TCanvas, so the headless back end records the calls and
// the Qt back end paints them. The same drawing lays the chart out on a
// landscape print page.
//
//   TChart Chart1{this, "Chart1"};
//   TBarSeries Series1{this, "Series1"};
//   Series1.setParentChart(&Chart1);
//   Series1.Clear();
//   Series1.Add(1250.5, "1", TChart::DefaultColor(1));
//   Chart1.Title = {"每日銷售額分析報表", " 分店: 台北", "總數: 1,250.50"};
#include <string>
#include <vector>

#include "ui/controls.h"

namespace ui {

class TChart;
class TPrintDocument;

// One bar: its value, the label under it and its colour.
struct TChartBar {
  double value = 0;
  std::string label;  // Big5
  TColor color = clNone;
};

class TBarSeries : public TComponent {
  UI_CLASS(TBarSeries, TComponent, "TChartSeries")
  TBarSeries(TComponent* owner, std::string name);
  ~TBarSeries() override;

  // Each bar's value written above it.
  bool MarksVisible = true;
  // Marks show at most this many decimals (trailing zeros dropped) with
  // thousands separators.
  int MarksDecimals = 2;

  TChart* ParentChart() const { return chart_; }
  // Draws the series on that chart (null: on none).
  void setParentChart(TChart* chart);

  void Clear();
  // Appends a bar and answers its index; clNone takes the default
  // palette's colour for the bar's position.
  int Add(double value, const std::string& label, TColor color = clNone);
  int Count() const { return static_cast<int>(bars_.size()); }
  const TChartBar& Bar(int i) const { return bars_.at(static_cast<std::size_t>(i)); }
  const std::vector<TChartBar>& bars() const { return bars_; }
  // The text the mark of a value shows.
  std::string markText(double value) const;

 private:
  friend class TChart;
  TChart* chart_ = nullptr;
  std::vector<TChartBar> bars_;
};

class TChart : public TCustomControl {
  UI_CLASS(TChart, TCustomControl, "TCustomChart")
  TChart(TComponent* owner, std::string name);
  ~TChart() override;

  // The title lines, centred at the top; an empty line keeps its place.
  TStrings Title;
  TFont TitleFont;
  // The plotting area's colour (the control's Color is around it).
  TColor BackColor = clWhite;

  int SeriesCount() const { return static_cast<int>(series_.size()); }
  TBarSeries* Series(int i) const { return series_.at(static_cast<std::size_t>(i)); }

  // The fixed default palette, cycled by position.
  static constexpr int kPaletteSize = 16;
  static TColor DefaultColor(int index);

  // Draws the whole chart inside `area` of a canvas, on the control's
  // Color unless another background is given (white on paper).
  void draw(TCanvas& canvas, const TRect& area, TColor background = clDefault) const;
  void paint(TCanvas& canvas) override;

  // The chart on the document's current page, turned landscape, inside the
  // page's margins (10 mm where the document has none).
  void PrintLandscape(TPrintDocument& document) const;
  // A one-page landscape job on a printer (empty: the system's default);
  // answers whether the printer took it.
  bool PrintLandscape(const std::string& printer) const;

 private:
  friend class TBarSeries;
  void attach(TBarSeries* series);
  void detach(TBarSeries* series);
  std::vector<TBarSeries*> series_;
};

}  // namespace ui
