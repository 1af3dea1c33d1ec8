// The window layer's controls as a cashier uses them, headless: keys of the
// keypad and punctuation, the clipboard, grids (kept cells, whole-row
// selection, scroll bars, lines, column sizing), splitters, panel bevels,
// parents' fonts and colours, labels that fit their text, date picker keys,
// message box captions, the destroy handler, and the form kit.
#include <gtest/gtest.h>

#include <memory>

#include "ui/testing/ui_test.h"
#include "ui/tests/sample_form.h"
#include "ui/tests/showcase_form.h"

namespace {

using namespace ui;
using sample::TShowcaseForm;
using Log = std::vector<std::string>;

class ControlsTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    form = std::make_unique<TShowcaseForm>(nullptr);
    form->Show();
  }
  void TearDown() override {
    form.reset();
    HeadlessTest::TearDown();
  }
  std::unique_ptr<TShowcaseForm> form;
};

TEST_F(ControlsTest, KeypadAndPunctuationKeysHaveTheirCodesAndCharacters) {
  struct Case {
    const char* what;
    std::function<void(TEdit&)> act;
    Log keys;
    std::string text;
  };
  const Case cases[] = {
      {"typed '.' and '-'", [](TEdit& e) { e.type("1.5-"); }, {"key:49", "key:190", "key:53", "key:189"}, "1.5-"},
      {"keypad digits", [](TEdit& e) { e.pressKey(vk::Numpad0 + 7); e.pressKey(vk::Decimal); }, {"key:103", "key:110"}, "7."},
      {"keypad operators", [](TEdit& e) { e.pressKey(vk::Subtract); e.pressKey(vk::Add); }, {"key:109", "key:107"}, "-+"},
      {"shifted symbols", [](TEdit& e) { e.type("!:"); }, {"key:49", "key:186"}, "!:"},
      // A keyboard reports the key and what it typed on its layout.
      {"a stroke with its text", [](TEdit& e) { e.keyStroke(vk::OemPeriod, 0, "."); }, {"key:190"}, "."},
      {"input method text", [](TEdit& e) { e.keyStroke(0, 0, "中"); }, {}, "中"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form->barcode.Clear();
    form->log.clear();
    c.act(form->barcode);
    EXPECT_EQ(form->log, c.keys);
    EXPECT_EQ(form->barcode.Text(), c.text);
  }
  EXPECT_EQ(charOfKey(vk::OemMinus, ssShift), '_');
  EXPECT_EQ(charOfKey(vk::Numpad9, 0), '9');
  EXPECT_EQ(charOfKey(vk::F2, 0), 0);
}

TEST_F(ControlsTest, EditsCutCopyAndPasteThroughTheClipboard) {
  TEdit& e = form->barcode;
  Clipboard().setAsText("471000123\r\nsecond line");
  e.pressKey('V', ssCtrl);
  EXPECT_EQ(e.Text(), "471000123");  // one line only

  // Copy and cut take the selection; Shift+Insert pastes it back.
  e.setSelStart(3);
  e.setSelLength(3);
  e.pressKey('C', ssCtrl);
  EXPECT_EQ(Clipboard().AsText(), "000");
  e.pressKey(vk::Delete, ssShift);
  EXPECT_EQ(e.Text(), "471123");
  e.pressKey(vk::End);
  e.pressKey(vk::Insert, ssShift);
  EXPECT_EQ(e.Text(), "471123000");

  // What a box takes: its case, its length (whole characters), never a
  // password, nothing when read-only.
  struct Case {
    const char* what;
    std::function<void(TEdit&)> setUp;
    std::string clip;
    std::string text;
    int beeps;
  };
  const Case cases[] = {
      // The second byte of 兀 is an 'a': a character is never cut or changed.
      {"upper case", [](TEdit& x) { x.CharCase = TEditCharCase::ecUpperCase; }, "ab兀c", "AB兀C", 0},
      {"max length", [](TEdit& x) { x.MaxLength = 5; }, "ab中文", "ab中", 1},
      {"read-only", [](TEdit& x) { x.ReadOnly = true; }, "abc", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TEdit box(form.get(), "box");
    c.setUp(box);
    int beeps = headless::current().beeps;
    Clipboard().setAsText(c.clip);
    box.pressKey('V', ssCtrl);
    EXPECT_EQ(box.Text(), c.text);
    EXPECT_EQ(headless::current().beeps - beeps, c.beeps);
  }
  TEdit secret(form.get(), "secret");
  secret.PasswordChar = '*';
  secret.setText("1234");
  secret.SelectAll();
  Clipboard().setAsText("kept");
  secret.pressKey('C', ssCtrl);
  secret.pressKey('X', ssCtrl);
  EXPECT_EQ(Clipboard().AsText(), "kept");
  EXPECT_EQ(secret.Text(), "1234");

  // A memo keeps the lines, with CR LF between them.
  Clipboard().setAsText("a\nb");
  form->remark.Clear();
  form->remark.pressKey('V', ssCtrl);
  EXPECT_EQ(form->remark.Text(), "a\r\nb");

  // A handler that swallows Ctrl+V's character stops the paste.
  form->barcode.Clear();
  form->barcode.OnKeyPress = [](TObject*, char& key) {
    if (key == 22) key = 0;
  };
  form->barcode.pressKey('V', ssCtrl);
  EXPECT_EQ(form->barcode.Text(), "");
}

// A memo's view: a new text shows its top, as the native box does; a view
// kept on the end (endLine) scrolls up from the last line, and never past it.
TEST_F(ControlsTest, MemoViewGoesToTheTopWithANewTextAndScrollsFromItsEnd) {
  TMemo& m = form->remark;
  m.setText("a\r\nb\r\nc");
  ASSERT_EQ(m.Lines().size(), 3u);
  EXPECT_EQ(m.lineCountOf("a\r\nb"), 2);
  m.TopLine = 2;
  m.setText("a\r\nb\r\nc\r\nd");
  EXPECT_EQ(m.TopLine, 0);
  m.TopLine = TMemo::endLine;
  m.setText("a\r\nb\r\nc");
  EXPECT_EQ(m.TopLine, 0) << "the same text set again shows its top as well";
  m.TopLine = TMemo::endLine;
  m.vScroll(SB_LINEUP);
  EXPECT_EQ(m.TopLine, 1);
  m.TopLine = TMemo::endLine;
  m.vScroll(SB_LINEDOWN);
  EXPECT_EQ(m.TopLine, 2);
}

TEST_F(ControlsTest, GridKeepsCellsSelectsWholeRowsAndScrollsToTheLastRow) {
  TStringGrid& g = form->lines;
  // Shrinking hides cells, growing shows them again.
  g.setRowCount(3);
  EXPECT_EQ(g.Cells[2][50], "卡布奇諾");
  g.setRowCount(101);
  EXPECT_EQ(g.cell(2, 50), "卡布奇諾");
  g.setColCount(2);
  g.setColCount(6);
  EXPECT_EQ(g.cell(5, 3), "60");

  // Row selection switched on after creation takes the whole row.
  EXPECT_TRUE(g.clickCell(2, 3));
  EXPECT_EQ(g.Selection(), (TGridRect{0, 3, 5, 3}));
  int highlighted = 0;
  for (const CanvasOp& op : headless::paint(g))
    if (op.kind == CanvasOpKind::FillRect && op.brushColor == clHighlight) ++highlighted;
  EXPECT_EQ(highlighted, 6);

  // Neither the hundred rows nor the six columns fit: both bars show and
  // take their room from the client area; a grid that fits has none.
  bool h = false, v = false;
  g.scrollBarsShown(h, v);
  EXPECT_TRUE(v);
  EXPECT_TRUE(h);
  EXPECT_EQ(g.ClientWidth(), g.Width - kScrollBarSize);
  EXPECT_EQ(g.ClientHeight(), g.Height - kScrollBarSize);
  form->category.ScrollBars = TScrollStyle::ssBoth;
  form->category.scrollBarsShown(h, v);
  EXPECT_FALSE(h || v);

  // By keyboard to the last row; the wheel back up and down again.
  g.SetFocus();
  g.pressKey(vk::End, ssCtrl);
  EXPECT_EQ(g.Row(), 100);
  EXPECT_EQ(g.TopRow(), g.maxTopRow());
  EXPECT_EQ(g.TopRow() + g.VisibleRowCount() - 1, 100);
  for (int i = 0; i < 200; ++i) form->mouseWheel(120, {});
  EXPECT_EQ(g.TopRow(), 1);
  for (int i = 0; i < 200; ++i) form->mouseWheel(-120, {});
  EXPECT_EQ(g.TopRow(), g.maxTopRow());

  // Lines between cells: silver in the gaps, none on a surface grid.
  auto lineOps = [](TStringGrid& grid) {
    int n = 0;
    for (const CanvasOp& op : headless::paint(grid))
      if (op.kind == CanvasOpKind::FillRect && (op.brushColor == clSilver || op.brushColor == clGray)) ++n;
    return n;
  };
  EXPECT_GT(lineOps(g), 0);
  EXPECT_EQ(lineOps(form->product), 0);
}

TEST_F(ControlsTest, ColumnBordersInTheHeaderAreDraggedToNewWidths) {
  TStringGrid& g = form->lines;
  TRect name = g.CellRect(2, 0);
  EXPECT_EQ(g.cursorAt(name.Right, 5), TCursor::crHSplit);
  EXPECT_EQ(g.cursorAt(name.Right, 40), TCursor::crDefault);  // not in the header
  g.mouseDown(TMouseButton::mbLeft, ssLeft, name.Right, 5);
  g.mouseMove(ssLeft, name.Right + 40, 5);
  g.mouseUp(TMouseButton::mbLeft, 0, name.Right + 40, 5);
  EXPECT_EQ(g.ColWidths[2], 165 + 40);
  EXPECT_EQ(g.Row(), 1);  // sizing selects nothing
  // Past the left edge the column keeps one pixel.
  g.mouseDown(TMouseButton::mbLeft, ssLeft, g.CellRect(3, 0).Right, 5);
  g.mouseMove(ssLeft, 0, 5);
  g.mouseUp(TMouseButton::mbLeft, 0, 0, 5);
  EXPECT_EQ(g.ColWidths[3], 1);
  // Without goColSizing the header is clicked, not sized.
  g.Options &= ~goColSizing;
  EXPECT_EQ(g.cursorAt(g.CellRect(2, 0).Right, 5), TCursor::crDefault);
}

TEST_F(ControlsTest, SplittersResizeTheirNeighbourWithinLimits) {
  Log moved;
  form->boardSplitter.OnMoved = [&](TObject*) { moved.push_back("moved"); };
  EXPECT_EQ(form->boardSplitter.resizedControl(), &form->category);
  EXPECT_EQ(form->boardSplitter.cursorAt(0, 0), TCursor::crVSplit);
  EXPECT_TRUE(form->boardSplitter.dragBy(50));
  EXPECT_EQ(form->category.Height, 170);
  EXPECT_EQ(form->boardSplitter.Top, 170);
  EXPECT_EQ(form->product.Top, 176);
  EXPECT_EQ(moved, Log{"moved"});
  // Never below MinSize, never leaving less than MinSize for the rest.
  form->boardSplitter.dragBy(-1000);
  EXPECT_EQ(form->category.Height, 30);
  form->boardSplitter.dragBy(5000);
  EXPECT_EQ(form->category.Height, form->boards.ClientHeight() - 6 - 30);
  // OnCanResize may refuse.
  form->boardSplitter.OnCanResize = [](TObject*, int&, bool& accept) { accept = false; };
  int before = form->category.Height;
  form->boardSplitter.dragBy(-40);
  EXPECT_EQ(form->category.Height, before);
  // The side splitter widens the boards and the lines grid gives way.
  int linesWidth = form->lines.Width;
  EXPECT_TRUE(form->sideSplitter.dragBy(30));
  EXPECT_EQ(form->boards.Width, 310);
  EXPECT_EQ(form->lines.Width, linesWidth - 30);
}

TEST_F(ControlsTest, PanelsDrawTheirBevelsAndKeepAlignedChildrenInside) {
  auto edgeColours = [](TPanel& p) {
    std::vector<TColor> top, bottom;
    for (const CanvasOp& op : headless::paint(p)) {
      if (op.kind != CanvasOpKind::FillRect) continue;
      if (op.rect.Height() == 1 && op.rect.Top == 0) top.push_back(op.brushColor);
      if (op.rect.Height() == 1 && op.rect.Bottom == p.Height) bottom.push_back(op.brushColor);
    }
    return std::make_pair(top, bottom);
  };
  auto [top, bottom] = edgeColours(form->productPanel);  // the active board: lowered
  EXPECT_EQ(top, std::vector<TColor>{clBtnShadow});
  EXPECT_EQ(bottom, std::vector<TColor>{clBtnHighlight});
  form->packagePanel.click();
  std::tie(top, bottom) = edgeColours(form->productPanel);
  EXPECT_EQ(top, std::vector<TColor>{clBtnHighlight});
  EXPECT_EQ(form->packagePanel.BevelOuter, TBevelCut::bvLowered);
  EXPECT_EQ(form->category.Color, sample::kPackageBoardColor);

  // An aligned child stays inside the bevels.
  TPanel outer(form.get(), "outer");
  outer.setBounds(0, 0, 100, 100);
  outer.BevelOuter = TBevelCut::bvRaised;
  outer.BevelInner = TBevelCut::bvLowered;
  outer.BevelWidth = 2;
  TPanel inner(form.get(), "inner");
  inner.setParent(&outer);
  inner.Align = TAlign::alClient;
  outer.realign();
  EXPECT_EQ(inner.BoundsRect(), (TRect{4, 4, 96, 96}));
}

TEST_F(ControlsTest, ControlsTakeTheirParentsColourAndFontUntilGivenTheirOwn) {
  // The label on the coloured panel paints the panel's colour.
  EXPECT_EQ(form->barcodeLabel.Color, sample::kTopPanelColor);
  EXPECT_EQ(headless::paint(form->barcodeLabel).front().brushColor, sample::kTopPanelColor);
  EXPECT_EQ(form->barcode.Color, clWindow);  // edits keep their own
  EXPECT_EQ(form->amountLabel.Color, form->totals.Color);

  // A font set on the form reaches every control that kept its parent's;
  // a font set in code stays.
  form->Font.Name = "新細明體";
  form->Font.Height = -16;
  form->realign();
  EXPECT_EQ(form->barcode.Font.Name, "新細明體");
  EXPECT_EQ(form->amountLabel.Font.Height, -16);  // through the page and group box
  EXPECT_FALSE(form->totalLabel.ParentFont);
  EXPECT_EQ(form->totalLabel.Font.Size(), 12);

  // A colour set in code stays; ParentColor set again takes the parent's.
  form->barcodeLabel.Color = clRed;
  form->realign();
  EXPECT_EQ(form->barcodeLabel.Color, clRed);
  EXPECT_FALSE(form->barcodeLabel.ParentColor);
  form->barcodeLabel.ParentColor = true;
  form->topPanel.Color = clAqua;
  form->realign();
  EXPECT_EQ(form->barcodeLabel.Color, clAqua);
}

TEST_F(ControlsTest, LabelsTakeTheSizeOfTheirText) {
  // 5 pixels a byte at the default font, 11 high.
  EXPECT_EQ(form->barcodeLabel.Width, 25);
  EXPECT_EQ(form->barcodeLabel.Height, 11);
  TLabel right(form.get(), "right");
  right.setBounds(100, 0, 80, 20);
  right.Alignment = TAlignment::taRightJustify;
  right.Caption = "總額:";
  TLabel wrapped(form.get(), "wrapped");
  wrapped.setBounds(0, 40, 30, 50);
  wrapped.WordWrap = true;
  wrapped.Caption = "abcdefghij";
  TLabel fixed(form.get(), "fixed");
  fixed.setBounds(0, 100, 20, 20);
  fixed.AutoSize = false;
  fixed.Caption = "a long caption";
  form->realign();
  EXPECT_EQ(right.BoundsRect(), (TRect{155, 0, 180, 11}));  // the right edge stays
  EXPECT_EQ(wrapped.BoundsRect(), (TRect{0, 40, 30, 62}));  // two lines, width kept
  EXPECT_EQ(fixed.BoundsRect(), (TRect{0, 100, 20, 120}));  // clipped, as asked
}

TEST_F(ControlsTest, DatePickerTakesKeysFieldByField) {
  TDateTimePicker& d = form->transDate;
  int changes = 0;
  d.OnChange = [&](TObject*) { ++changes; };
  auto ymd = [&] {
    int y, m, day;
    DecodeDate(d.DateTime(), y, m, day);
    return std::to_string(y) + "/" + std::to_string(m) + "/" + std::to_string(day);
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string date;
  };
  const Case cases[] = {
      {"up steps the year", [&] { d.pressKey(vk::Up); }, "2025/5/17"},
      {"right, down: the month", [&] { d.pressKey(vk::Right); d.pressKey(vk::Down); }, "2025/4/17"},
      {"the month wraps", [&] { for (int i = 0; i < 4; ++i) d.pressKey(vk::Down); }, "2025/12/17"},
      {"two digits of the day", [&] { d.pressKey(vk::Right); d.type("31"); }, "2025/12/31"},
      {"the day fits the month", [&] { d.pressKey(vk::Left); d.type("2"); }, "2025/2/28"},
      {"a year typed whole", [&] { d.pressKey(vk::Left); d.pressKey(vk::Left); d.type("2024"); }, "2024/2/28"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(ymd(), c.date);
  }
  EXPECT_EQ(changes, 10);
  int h, mi, s, ms;
  DecodeTime(d.DateTime(), h, mi, s, ms);
  EXPECT_EQ(h * 100 + mi, 1230);  // the time stays
}

TEST_F(ControlsTest, MessageBoxesCarryTheirButtonCaptions) {
  responder().expectMessage("介面位置改了, 是否儲存?").answer(mrNo);
  EXPECT_EQ(MessageDlg("介面位置改了, 是否儲存?", MsgType::mtConfirmation, MsgButtons::mbYesNo), mrNo);
  responder().expectMessage("列印收據?").answer(mrYes);
  MessageDlg("列印收據?", MsgType::mtConfirmation, MsgButtons::mbYesNoCancel, {"列印", "", "返回"});
  const auto& t = responder().transcript();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].buttons, (Log{"是", "否"}));
  EXPECT_EQ(t[1].buttons, (Log{"列印", "否", "返回"}));
}

TEST_F(ControlsTest, DestroyHandlerRunsOnceAndMenusBelongToTheirForm) {
  EXPECT_EQ(form->Menu, &form->MainMenu1);
  EXPECT_TRUE(form->isShortCut(vk::F2, 0));  // the menu's item runs the action
  form->exitMenu.click();
  EXPECT_EQ(form->log.back(), "exit");

  int destroyed = 0;
  {
    TForm other(nullptr);
    TMainMenu menu(&other, "menu");
    EXPECT_EQ(other.Menu, &menu);
    other.OnDestroy = [&](TObject*) { ++destroyed; };
    other.DoDestroy();
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 1);
  {
    TForm other(nullptr);
    other.OnDestroy = [&](TObject*) { ++destroyed; };
  }
  EXPECT_EQ(destroyed, 2);
}

TEST_F(ControlsTest, TheKitPlacesDocksAndWires) {
  TForm f(nullptr);
  TPanel bar(&f, "bar");
  TButton a(&f, "a"), b(&f, "b");
  TLabel l(&f, "l");
  TAction act(&f, "act");
  TStringGrid g(&f, "g");
  kit::dock(bar, TAlign::alBottom, 50);
  kit::Row(bar, 8, 4, 40, 10).add(a, 100).skip(20).add(b, 80);
  kit::label(l, bar, "合計:", 300, 10);
  kit::bindAction(act, "儲存 F2", "F2", [](TObject*) {});
  kit::setColumns(g, {{"ID", 1}, {"名稱", 120}, {"金額", 0}});
  f.realign();
  EXPECT_EQ(bar.BoundsRect(), (TRect{0, 250, 400, 300}));
  EXPECT_EQ(a.BoundsRect(), (TRect{8, 4, 108, 44}));
  EXPECT_EQ(b.BoundsRect(), (TRect{138, 4, 218, 44}));
  EXPECT_EQ(b.Parent(), &bar);
  EXPECT_EQ(l.Parent(), &bar);
  EXPECT_EQ(act.ShortCut, TextToShortCut("F2"));
  EXPECT_EQ(g.ColCount(), 3);
  EXPECT_EQ(g.ColWidths, (std::vector<int>{1, 120, 0}));
  EXPECT_EQ(g.Cells[1][0], "名稱");
}

}  // namespace

namespace {

class DropDownKeys : public ui::testing::HeadlessTest {};

// Esc in an open drop-down list closes the list and leaves the form and
// what was typed in it; Enter closes it keeping the chosen item. With the
// list shut Esc is the form's again.
TEST_F(DropDownKeys, EscAndEnterCloseAnOpenListNotTheForm) {
  sample::TSampleForm form(nullptr);
  form.Show();
  form.barcode.setText("4711");
  ASSERT_TRUE(form.payment.select(1));
  form.payment.pressKey(ui::vk::F4);
  ASSERT_TRUE(form.payment.DroppedDown);
  form.payment.pressKey(ui::vk::Escape);
  EXPECT_FALSE(form.payment.DroppedDown);
  EXPECT_TRUE(form.log.empty()) << "the form's Esc did not run";
  EXPECT_EQ(form.barcode.Text(), "4711");
  EXPECT_EQ(form.payment.ItemIndex(), 1);
  form.payment.pressKey(ui::vk::F4);
  form.payment.pressKey(ui::vk::Return);
  EXPECT_FALSE(form.payment.DroppedDown);
  EXPECT_TRUE(form.log.empty()) << "Enter closed only the list";
  EXPECT_EQ(form.payment.ItemIndex(), 1);
  form.payment.pressKey(ui::vk::Escape);
  EXPECT_EQ(form.log, std::vector<std::string>{"cancel"});
}

}  // namespace
