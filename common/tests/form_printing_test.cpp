// A record form printed as it looks, headless: controls laid on a form,
// drawn on the print preview's page, and the page's recorded calls read
// back (texts and where they stand, frames, lines, pictures, pages).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/print_preview.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"
#include "ui/testing/ui_test.h"

namespace {

using namespace ui;

class FormPrintingTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->setClientSize(700, 900);
    preview = std::make_unique<TPrintPreviewForm>(nullptr);
  }
  void TearDown() override {
    controls.clear();
    preview.reset();
    form.reset();
    HeadlessTest::TearDown();
  }
  // A control of the form (or of a panel on it) at a place.
  template <class C>
  C& add(int left, int top, int width, int height, TWinControl* parent = nullptr) {
    auto c = std::make_unique<C>(form.get(), "c" + std::to_string(controls.size()));
    c->setParent(parent ? parent : form.get());
    c->setBounds(left, top, width, height);
    C& ref = *c;
    controls.push_back(std::move(c));
    return ref;
  }
  void print() { preview->addControls(form.get(), 50, 50, false); }
  const PrintedPage& page(int n = 1) { return preview->Preview1.Document.Page(n); }
  // The calls of one kind on a page.
  std::vector<CanvasOp> ops(CanvasOpKind kind, int n = 1) {
    std::vector<CanvasOp> out;
    for (const CanvasOp& op : page(n).ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }
  // Where a text was written (x, y); (-1, -1) when it was not.
  TPoint textAt(const std::string& text, int n = 1) {
    for (const CanvasOp& op : page(n).ops)
      if ((op.kind == CanvasOpKind::TextOut || op.kind == CanvasOpKind::TextRect) && op.text == text)
        return {op.x, op.y};
    return {-1, -1};
  }
  int width(const std::string& text, const TFont& font) { return measureText(font, text).cx; }

  std::unique_ptr<TForm> form;
  std::unique_ptr<TPrintPreviewForm> preview;
  std::vector<std::unique_ptr<TControl>> controls;
};

TEST_F(FormPrintingTest, LabelsEditsAndPanelsPrintWhereTheyStand) {
  TLabel& grey = add<TLabel>(10, 10, 80, 16);
  grey.Caption = "灰色";
  grey.Font.Color = clGray;
  add<TLabel>(10, 30, 80, 16).Caption = "";
  TLabel& left = add<TLabel>(10, 50, 80, 16);
  left.Caption = "名稱:";
  TLabel& right = add<TLabel>(10, 70, 80, 16);
  right.Caption = "金額";
  right.Alignment = TAlignment::taRightJustify;
  TLabel& centre = add<TLabel>(10, 90, 80, 16);
  centre.Caption = "中";
  centre.Alignment = TAlignment::taCenter;
  TALEdit& amount = add<TALEdit>(20, 110, 100, 22);
  amount.setText("1,234.50");
  amount.Alignment = TAlignment::taRightJustify;
  TALEdit& centred = add<TALEdit>(20, 140, 100, 22);
  centred.setText("置中");
  centred.Alignment = TAlignment::taCenter;
  add<TEdit>(200, 110, 100, 22).setText("王小明");
  TComboBox& combo = add<TComboBox>(200, 140, 100, 22);
  combo.Items = {"現金", "信用卡"};
  combo.setItemIndex(1);
  TPanel& hidden = add<TPanel>(300, 10, 200, 100);
  hidden.Visible = false;
  add<TLabel>(5, 5, 80, 16, &hidden).Caption = "看不見";
  TPanel& plain = add<TPanel>(300, 200, 200, 100);
  plain.BevelOuter = TBevelCut::bvNone;
  add<TLabel>(5, 5, 80, 16, &plain).Caption = "無框";
  TGroupBox& group = add<TGroupBox>(300, 400, 200, 100);
  group.Caption = "地址";
  add<TLabel>(10, 20, 80, 16, &group).Caption = "台北";
  form->realign();
  print();

  EXPECT_EQ(textAt("灰色").X, -1);
  EXPECT_EQ(textAt("看不見").X, -1) << "a hidden panel prints no child";
  EXPECT_EQ(textAt("名稱:"), (TPoint{60, 100}));
  EXPECT_EQ(textAt("金額").X + width("金額", right.Font), 50 + right.Left + right.Width);
  EXPECT_EQ(textAt("中").X, 50 + centre.Left + centre.Width / 2 - width("中", centre.Font) / 2);
  EXPECT_EQ(textAt("1,234.50").X + width("1,234.50", amount.Font), 50 + 120);
  EXPECT_EQ(textAt("1,234.50").Y, 160);
  EXPECT_EQ(textAt("置中"), (TPoint{70, 190})) << "a centred box prints left-aligned";
  EXPECT_EQ(textAt("王小明"), (TPoint{250, 160}));
  EXPECT_EQ(textAt("信用卡"), (TPoint{250, 190}));
  // A panel without bevels: no frame, its children at its offset; a group
  // box: always framed in silver, the caption on its top line.
  EXPECT_EQ(textAt("無框"), (TPoint{355, 255}));
  EXPECT_EQ(textAt("台北"), (TPoint{360, 470}));
  EXPECT_EQ(textAt(" 地址 "), (TPoint{370, 443}));
  std::vector<CanvasOp> frames = ops(CanvasOpKind::Rectangle);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].rect, (TRect{350, 450, 550, 550}));
  EXPECT_EQ(frames[0].penColor, clSilver);
  // Nothing else was written: no empty texts.
  for (const CanvasOp& op : page().ops)
    if (op.kind == CanvasOpKind::TextOut) EXPECT_FALSE(op.text.empty());
}

TEST_F(FormPrintingTest, ShapesPicturesAndBoxes) {
  TShape& rule = add<TShape>(10, 10, 300, 1);
  rule.Pen.Color = clRed;
  TShape& round = add<TShape>(10, 20, 100, 40);
  round.Shape = TShapeType::stRoundRect;
  TShape& ellipse = add<TShape>(120, 20, 100, 40);
  ellipse.Shape = TShapeType::stCircle;
  TImage& scaled = add<TImage>(10, 100, 100, 100);
  scaled.Picture.Bitmap.setSize(200, 100);
  TImage& natural = add<TImage>(200, 100, 100, 100);
  natural.Picture.Bitmap.setSize(200, 100);
  natural.AutoSize = true;
  add<TImage>(400, 100, 100, 100);  // no picture
  TCheckBox& ticked = add<TCheckBox>(30, 250, 100, 20);
  ticked.Caption = "含稅";
  ticked.setChecked(true);
  TCheckBox& clear = add<TCheckBox>(30, 280, 100, 20);
  clear.Caption = "停用";
  TRadioButton& radio = add<TRadioButton>(200, 250, 100, 20);
  radio.Caption = "男";
  radio.setChecked(true);
  preview->Preview1.Document.Canvas().Pen.Color = clBlue;
  print();

  std::vector<CanvasOp> lines = ops(CanvasOpKind::Line);
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0].rect, (TRect{60, 60, 360, 60})) << "a shape 1 high prints as a line";
  EXPECT_EQ(lines[0].penColor, clRed);
  std::vector<CanvasOp> rounded = ops(CanvasOpKind::RoundRect);
  ASSERT_EQ(rounded.size(), 1u);
  EXPECT_EQ(rounded[0].rect, (TRect{60, 70, 160, 110}));
  std::vector<CanvasOp> ellipses = ops(CanvasOpKind::Ellipse);
  ASSERT_GE(ellipses.size(), 1u);
  EXPECT_EQ(ellipses[0].rect, (TRect{170, 70, 270, 110}));
  std::vector<CanvasOp> pictures = ops(CanvasOpKind::StretchDraw);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].rect, (TRect{60, 150, 160, 200})) << "scale 0.5";
  EXPECT_EQ(pictures[1].rect, (TRect{250, 150, 450, 250})) << "auto-sized: scale 1";
  // Check boxes: the text 20 to the right, a box from -10 to +10, a tick
  // of two lines on the checked one only; the radio's filled circle.
  EXPECT_EQ(textAt("含稅"), (TPoint{100, 300}));
  EXPECT_EQ(lines.size(), 3u) << "the rule and the one tick";
  EXPECT_EQ(lines[1].rect, (TRect{73, 307, 77, 317}));
  EXPECT_EQ(lines[2].rect, (TRect{77, 317, 87, 303}));
  std::vector<CanvasOp> boxes = ops(CanvasOpKind::Rectangle);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rect, (TRect{70, 300, 90, 320}));
  EXPECT_EQ(boxes[0].penColor, clBlack);
  EXPECT_EQ(textAt("男"), (TPoint{273, 300}));
  ASSERT_EQ(ellipses.size(), 3u);
  EXPECT_EQ(ellipses[1].rect, (TRect{253, 303, 267, 317}));
  EXPECT_EQ(ellipses[2].rect, (TRect{257, 307, 263, 313}));
  EXPECT_EQ(ellipses[2].brushColor, clBlack);
  // The shape's pen was the shape's own; the canvas has its pen back.
  EXPECT_EQ(preview->Preview1.Document.Canvas().Pen.Color, clBlack) << "the last box's black pen";
}

TEST_F(FormPrintingTest, ALongMemoRunsOnToTheNextPage) {
  TMemo& memo = add<TMemo>(0, 0, 400, 300);
  std::string text;
  for (int i = 1; i <= 200; ++i) text += (i > 1 ? "\r\n" : "") + std::string("第") + std::to_string(i) + "行";
  memo.setText(text);
  add<TLabel>(10, 320, 80, 16).Caption = "備註";
  const int step = memo.Font.pixelHeight() + 3;
  const int limit = static_cast<int>(preview->Preview1.Document.PageHeight() - preview->textBottomReserve);
  print();

  const int pages = preview->Preview1.Document.PageCount();
  ASSERT_GE(pages, 2);
  // Page 1: lines from y 50 until the first one below the limit.
  const int onFirst = (limit - 50) / step + 2;
  EXPECT_EQ(textAt("第1行"), (TPoint{50, 50}));
  const std::string lastOnFirst = "第" + std::to_string(onFirst) + "行";
  ASSERT_NE(textAt(lastOnFirst).Y, -1);
  EXPECT_GT(textAt(lastOnFirst).Y, limit);
  EXPECT_LE(textAt(lastOnFirst).Y - step, limit);
  // Page 2: the next line one step below 50, the rest under it, and the
  // controls after the memo at their own places.
  EXPECT_EQ(textAt("第" + std::to_string(onFirst + 1) + "行", 2), (TPoint{50, 50 + step}));
  EXPECT_NE(textAt("第200行", pages).Y, -1);
  EXPECT_EQ(textAt("備註", pages), (TPoint{60, 370}));

  // Without paging the memo is cut at the limit.
  preview = std::make_unique<TPrintPreviewForm>(nullptr);
  preview->paginateText = false;
  print();
  EXPECT_EQ(preview->Preview1.Document.PageCount(), 1);
  EXPECT_NE(textAt(lastOnFirst).Y, -1);
  EXPECT_EQ(textAt("第" + std::to_string(onFirst + 1) + "行").Y, -1);
  EXPECT_EQ(textAt("第200行").Y, -1);
  EXPECT_EQ(textAt("備註"), (TPoint{60, 370}));
}

TEST_F(FormPrintingTest, CheckListColumnsAndGridsThatShareTheTextColumn) {
  TCheckListBox& list = add<TCheckListBox>(10, 10, 400, 120);
  for (int i = 0; i < 7; ++i) list.Items.push_back("項目" + std::to_string(i));
  list.Columns = 2;
  list.setChecked(5, true);
  print();
  const int step = list.Font.pixelHeight() + 2;
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const int column = i < 4 ? 0 : 1, v = 1 + (i < 4 ? i : i - 4) * step;
    EXPECT_EQ(textAt("項目" + std::to_string(i)), (TPoint{60 + 200 * column + 30, 60 + v}));
  }
  std::vector<CanvasOp> ticks = ops(CanvasOpKind::Line);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0].rect, (TRect{266, 61 + step + 5, 270, 61 + step + 15}));
  // Column count 0: one column.
  list.Columns = 0;
  preview = std::make_unique<TPrintPreviewForm>(nullptr);
  print();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(textAt("項目" + std::to_string(i)), (TPoint{90, 61 + i * step})) << i;

  // Two grids: the second gets the text-column limit the first left.
  controls.clear();
  TStringGrid& first = add<TStringGrid>(10, 10, 300, 60);
  first.setColCount(2);
  first.setRowCount(2);
  first.Cells[0][1] = "A";
  first.Cells[1][1] = "B";
  TStringGrid& second = add<TStringGrid>(10, 200, 400, 60);
  second.setColCount(3);
  second.setRowCount(2);
  second.Cells[0][1] = "甲";
  second.Cells[1][1] = "12";
  second.Cells[2][1] = "34";
  preview = std::make_unique<TPrintPreviewForm>(nullptr);
  print();
  EXPECT_EQ(preview->lastTextColumn, 1);
  // Column 1 is text (left, at its cell's start); column 2 a number, right.
  const int col1 = 60 + second.ColWidths[0], col2 = col1 + second.ColWidths[1];
  EXPECT_EQ(textAt("12").X, col1 + TGridPrinter::kTextInset);
  EXPECT_EQ(textAt("34").X, col2 + second.ColWidths[2] - TGridPrinter::kTextInset - width("34", second.Font));
}

}  // namespace
