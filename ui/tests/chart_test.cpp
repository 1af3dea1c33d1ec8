// The bar chart: its series model, what it draws (read from the recorded
// canvas calls at the headless back end's fixed text metrics) and its
// landscape page.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ui/chart.h"
#include "ui/headless.h"
#include "ui/printers.h"
#include "ui/testing/ui_test.h"

namespace {

using namespace ui;

class ChartTest : public ui::testing::HeadlessTest {
 protected:
  TForm form{nullptr};
  TChart chart{&form, "Chart1"};
  TBarSeries series{&form, "Series1"};

  void SetUp() override {
    HeadlessTest::SetUp();
    chart.setParent(&form);
    chart.setBounds(0, 0, 800, 500);
    series.setParentChart(&chart);
  }

  static std::vector<CanvasOp> of(const std::vector<CanvasOp>& ops, CanvasOpKind kind) {
    std::vector<CanvasOp> out;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(out), [&](const CanvasOp& op) { return op.kind == kind; });
    return out;
  }
  // The filled rectangles in a bar's colour.
  static std::vector<CanvasOp> barsOf(const std::vector<CanvasOp>& ops, const TBarSeries& s) {
    std::vector<CanvasOp> out;
    for (const CanvasOp& op : of(ops, CanvasOpKind::Rectangle)) {
      for (const TChartBar& b : s.bars())
        if (op.brushColor == b.color && !op.brushClear) {
          out.push_back(op);
          break;
        }
    }
    return out;
  }
  static const CanvasOp* textOp(const std::vector<CanvasOp>& ops, const std::string& text) {
    for (const CanvasOp& op : ops)
      if ((op.kind == CanvasOpKind::TextOut || op.kind == CanvasOpKind::TextRect) && op.text == text) return &op;
    return nullptr;
  }
};

TEST_F(ChartTest, SeriesKeepsBarsAndTakesThePaletteByPosition) {
  EXPECT_EQ(series.ParentChart(), &chart);
  ASSERT_EQ(chart.SeriesCount(), 1);
  EXPECT_EQ(series.Add(10, "一"), 0);
  EXPECT_EQ(series.Add(20, "二", clBlack), 1);
  series.Add(30, "三");
  ASSERT_EQ(series.Count(), 3);
  EXPECT_EQ(series.Bar(0).color, TChart::DefaultColor(0));
  EXPECT_EQ(series.Bar(1).color, clBlack);
  EXPECT_EQ(series.Bar(2).color, TChart::DefaultColor(2));
  EXPECT_EQ(series.Bar(1).label, "二");
  EXPECT_DOUBLE_EQ(series.Bar(2).value, 30);
  // The palette is fixed, its colours differ, and it goes round.
  std::vector<TColor> palette;
  for (int i = 0; i < TChart::kPaletteSize; ++i) palette.push_back(TChart::DefaultColor(i));
  std::sort(palette.begin(), palette.end());
  EXPECT_EQ(std::unique(palette.begin(), palette.end()), palette.end());
  EXPECT_EQ(TChart::DefaultColor(TChart::kPaletteSize + 3), TChart::DefaultColor(3));
  series.Clear();
  EXPECT_EQ(series.Count(), 0);
}

TEST_F(ChartTest, MarksShowTheValueWithSeparatorsAndNoTrailingZeros) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0, 2, "0"},          {1250.5, 2, "1,250.5"}, {1234567.891, 2, "1,234,567.89"}, {-980, 2, "-980"},
      {-0.001, 2, "0"},     {12.345, 0, "12"},      {999.999, 2, "1,000"},            {0.125, 3, "0.125"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "NAN"},
  };
  for (const Case& c : cases) {
    series.MarksDecimals = c.decimals;
    EXPECT_EQ(series.markText(c.value), c.text) << c.value;
  }
}

TEST_F(ChartTest, SeriesAndChartLetGoOfEachOther) {
  {
    TBarSeries second(&form, "Series2");
    second.setParentChart(&chart);
    EXPECT_EQ(chart.SeriesCount(), 2);
  }
  EXPECT_EQ(chart.SeriesCount(), 1);
  auto lone = std::make_unique<TChart>(&form, "lone");
  TBarSeries kept(&form, "kept");
  kept.setParentChart(lone.get());
  lone.reset();
  EXPECT_EQ(kept.ParentChart(), nullptr);
  kept.Add(1, "x");  // no chart to tell
}

TEST_F(ChartTest, DrawsTitleLinesBarsMarksAndLabels) {
  chart.Title = {"每日銷售額分析報表", "", "總數: 600"};
  series.Add(100, "1");
  series.Add(300, "2");
  series.Add(200, "3");
  series.Add(0, "4");
  const std::vector<CanvasOp> ops = headless::paint(chart);

  // Three title lines, centred, one under the other; the empty one keeps
  // its place.
  const CanvasOp* first = textOp(ops, "每日銷售額分析報表");
  const CanvasOp* third = textOp(ops, "總數: 600");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(first->font.Height, chart.TitleFont.Height);
  const int titleWidth = 18 * (13 / 2);  // 18 bytes at the fixed metrics
  EXPECT_EQ(first->x, (800 - titleWidth) / 2);
  EXPECT_EQ(third->y - first->y, 2 * (13 + 2));

  // One rectangle per bar with a height, in its colour, left to right,
  // heights in proportion to the values, all standing on one base line.
  const std::vector<CanvasOp> bars = barsOf(ops, series);
  ASSERT_EQ(bars.size(), 3u);
  for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_EQ(bars[i].brushColor, series.Bar(static_cast<int>(i)).color);
  EXPECT_LT(bars[0].rect.Right, bars[1].rect.Left);
  EXPECT_LT(bars[1].rect.Right, bars[2].rect.Left);
  EXPECT_EQ(bars[0].rect.Bottom, bars[1].rect.Bottom);
  const int h0 = bars[0].rect.Height() - 1, h1 = bars[1].rect.Height() - 1, h2 = bars[2].rect.Height() - 1;
  EXPECT_NEAR(h1, 3 * h0, 2);
  EXPECT_NEAR(h2, 2 * h0, 2);

  // Each bar's value in a mark just above it, the zero bar's too; the
  // labels under the bars, centred on them.
  for (int i = 0; i < 3; ++i) {
    const CanvasOp* mark = textOp(ops, series.markText(series.Bar(i).value));
    ASSERT_NE(mark, nullptr) << i;
    EXPECT_LT(mark->y, bars[static_cast<std::size_t>(i)].rect.Top);
    const CanvasOp* label = textOp(ops, series.Bar(i).label);
    ASSERT_NE(label, nullptr) << i;
    const int centre = (bars[static_cast<std::size_t>(i)].rect.Left + bars[static_cast<std::size_t>(i)].rect.Right) / 2;
    EXPECT_NEAR(label->x + label->rect.Width() / 2, centre, 3);
    EXPECT_GT(label->y, bars[0].rect.Bottom);
  }
  EXPECT_NE(textOp(ops, "0"), nullptr);
  // The value axis runs from 0 (nothing below it) past the highest bar in
  // round steps.
  EXPECT_NE(textOp(ops, "300"), nullptr);
  for (const CanvasOp& op : of(ops, CanvasOpKind::TextOut)) EXPECT_NE(op.text.front(), '-') << op.text;
}

TEST_F(ChartTest, NegativeBarsHangBelowTheZeroLine) {
  series.Add(500, "賺");
  series.Add(-250, "虧");
  const std::vector<CanvasOp> ops = headless::paint(chart);
  const std::vector<CanvasOp> bars = barsOf(ops, series);
  ASSERT_EQ(bars.size(), 2u);
  // The loss starts where the gain ends (the zero line) and goes down half as far.
  EXPECT_EQ(bars[1].rect.Top, bars[0].rect.Bottom - 1);
  EXPECT_NEAR(bars[1].rect.Height(), bars[0].rect.Height() / 2, 2);
  const CanvasOp* lossMark = textOp(ops, "-250");
  ASSERT_NE(lossMark, nullptr);
  EXPECT_GT(lossMark->y, bars[1].rect.Bottom);
}

TEST_F(ChartTest, WideLabelsTakeTurnsOnLinesAndStayWholeCharacters) {
  chart.setBounds(0, 0, 250, 400);
  const std::vector<std::string> names = {"台北信義旗艦店", "台中公益店", "高雄夢時代店", "新竹店"};
  for (const std::string& n : names) series.Add(100, n);
  const std::vector<CanvasOp> ops = headless::paint(chart);
  std::vector<CanvasOp> labels;
  for (const std::string& n : names) {
    const CanvasOp* l = textOp(ops, n);
    ASSERT_NE(l, nullptr) << n;  // whole, not cut
    labels.push_back(*l);
  }
  // Neighbours sit on different lines, so none overlaps the next.
  EXPECT_NE(labels[0].y, labels[1].y);
  EXPECT_NE(labels[1].y, labels[2].y);

  // A label wider than the lines allow is cut at a character's end.
  series.Clear();
  chart.setBounds(0, 0, 400, 400);
  for (int i = 0; i < 30; ++i) series.Add(i, i == 0 ? "非常非常長的貨品類別名稱" : std::to_string(i));
  bool found = false;
  for (const CanvasOp& op : of(headless::paint(chart), CanvasOpKind::TextOut)) {
    if (op.text.rfind("非", 0) == 0) {
      found = true;
      EXPECT_EQ(op.text.size() % 2, 0u);
      EXPECT_LT(op.text.size(), std::string("非常非常長的貨品類別名稱").size());
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(ChartTest, AnEmptyChartDrawsItsTitleAndAxisOnly) {
  chart.Title = {"無資料"};
  const std::vector<CanvasOp> ops = headless::paint(chart);
  EXPECT_NE(textOp(ops, "無資料"), nullptr);
  EXPECT_TRUE(barsOf(ops, series).empty());
  EXPECT_NE(textOp(ops, "0"), nullptr);
  // A control too small for a plot draws its background and title only.
  chart.setBounds(0, 0, 30, 30);
  EXPECT_NO_THROW(headless::paint(chart));
}

TEST_F(ChartTest, PrintsOnOneLandscapePageInsideTheMargins) {
  chart.Title = {"每月銷售量分析報表", " 分店: 台北", "總數: 60"};
  for (int m = 1; m <= 12; ++m) series.Add(m * 10 % 70, std::to_string(m));
  headless::current().printers = {"辦公室印表機"};
  ASSERT_TRUE(chart.PrintLandscape(std::string("辦公室印表機")));
  const std::vector<PrintJob>& jobs = headless::current().printJobs;
  ASSERT_EQ(jobs.size(), 1u);
  const PrintJob& job = jobs.front();
  EXPECT_EQ(job.printer, "辦公室印表機");
  EXPECT_EQ(job.orientation, TPrinterOrientation::poLandscape);
  EXPECT_EQ(job.title, "每月銷售量分析報表");
  ASSERT_EQ(job.pages.size(), 1u);
  const std::vector<std::string> texts = job.pages[0].texts();
  for (const char* t : {"每月銷售量分析報表", " 分店: 台北", "總數: 60", "1", "12"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
  // Everything lies inside the 10 mm margins of a landscape A4 page.
  const int margin = mmToPagePixels(10), width = mmToPagePixels(297), height = mmToPagePixels(210);
  for (const CanvasOp& op : job.pages[0].ops) {
    EXPECT_GE(op.rect.Left, margin);
    EXPECT_LE(op.rect.Right, width - margin);
    EXPECT_GE(op.rect.Top, margin);
    EXPECT_LE(op.rect.Bottom, height - margin);
  }
  // Bars on paper, white behind them.
  EXPECT_EQ(barsOf(job.pages[0].ops, series).size(), 11u);  // month 7 is 0
  EXPECT_EQ(job.pages[0].ops.front().brushColor, clWhite);
}

}  // namespace
