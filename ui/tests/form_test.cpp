#include <gtest/gtest.h>

#include <memory>

#include "ui/testing/ui_test.h"
#include "ui/tests/sample_form.h"

namespace {

using namespace ui;
using sample::TSampleForm;
using Log = std::vector<std::string>;

class SampleFormTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    form = std::make_unique<TSampleForm>(nullptr);
    form->Show();
  }
  void TearDown() override {
    form.reset();
    HeadlessTest::TearDown();
  }
  std::unique_ptr<TSampleForm> form;
};

TEST_F(SampleFormTest, TypingReachesTheEditAndEnterIsSwallowed) {
  form->barcode.type("ab12");
  form->barcode.pressKey(vk::Return);
  EXPECT_EQ(form->barcode.Text(), "AB12");  // upper-case edit
  EXPECT_EQ(form->log, Log{"enter:AB12"});

  // Double-byte characters arrive whole; backspace takes a whole character.
  form->barcode.type("中文");
  EXPECT_EQ(form->barcode.Text(), "AB12中文");
  form->barcode.pressKey(vk::Back);
  EXPECT_EQ(form->barcode.Text(), "AB12中");

  // The length limit counts bytes and never lets half a character in.
  form->barcode.MaxLength = 7;
  form->barcode.type("文x");
  EXPECT_EQ(form->barcode.Text(), "AB12中X");

  // Focus from the program selects the text; typing replaces it.
  form->saveButton.SetFocus();
  form->barcode.SetFocus();
  EXPECT_EQ(form->barcode.SelLength(), 7);
  form->type("9");
  EXPECT_EQ(form->barcode.Text(), "9");
}

TEST_F(SampleFormTest, ButtonsAndShortcutsRunTheirActions) {
  struct Case {
    const char* what;
    void (*act)(TSampleForm&);
    Log expected;
  };
  const Case cases[] = {
      {"click", [](TSampleForm& f) { EXPECT_TRUE(f.saveButton.click()); }, {"save:"}},
      {"F2", [](TSampleForm& f) { f.barcode.pressKey(vk::F2); }, {"save:"}},
      {"Esc", [](TSampleForm& f) { f.barcode.pressKey(vk::Escape); }, {"cancel"}},
      {"Ctrl+A", [](TSampleForm& f) { f.barcode.pressKey('A', ssCtrl); }, {"insert"}},
      {"F2 on the form", [](TSampleForm& f) { f.pressKey(vk::F2); }, {"save:"}},
      {"plain A types", [](TSampleForm& f) { f.barcode.pressKey('A'); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form->log.clear();
    c.act(*form);
    EXPECT_EQ(form->log, c.expected);
  }
  EXPECT_EQ(form->barcode.Text(), "A");
  EXPECT_EQ(form->saveButton.Caption, "儲存 F2");

  // A disabled action disables its button and ignores its key.
  form->log.clear();
  form->saveAction.setEnabled(false);
  EXPECT_FALSE(form->saveButton.Enabled);
  EXPECT_FALSE(form->saveButton.click());
  form->barcode.pressKey(vk::F2);
  EXPECT_TRUE(form->log.empty());

  // Check boxes run their click when a person or the program changes them.
  form->printCheck.click();
  form->printCheck.setChecked(false);
  form->takeAway.click();
  EXPECT_EQ(form->log, (Log{"print:on", "print:off"}));
  EXPECT_FALSE(form->dineIn.Checked());
}

TEST_F(SampleFormTest, GridSelectionHonoursOnSelectCell) {
  TStringGrid& g = form->grid;
  EXPECT_TRUE(g.clickCell(1, 2));
  EXPECT_EQ(g.Row(), 2);
  EXPECT_EQ(g.Selection(), (TGridRect{0, 2, 3, 2}));  // whole-row selection
  form->log.clear();

  // The refused row keeps the old cell, by mouse and by keyboard.
  g.clickCell(2, 3);
  EXPECT_EQ(g.Row(), 2);
  g.pressKey(vk::Down);
  EXPECT_EQ(g.Row(), 2);
  g.pressKey(vk::Up);
  EXPECT_EQ(g.Row(), 1);
  EXPECT_EQ(form->log, (Log{"select:2,3:refused", "select:1,3:refused", "select:1,1"}));

  EXPECT_EQ(g.Cells[1][1], "咖啡");
  EXPECT_EQ(form->title.Caption, "銷售單");
  EXPECT_EQ(form->mainSheet.Caption, "主頁");
}

TEST_F(SampleFormTest, HeaderClicksSortNumbersAndTexts) {
  TStringGrid& g = form->grid;
  auto column = [&g](int c) {
    Log out;
    for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.Cells[c][r]);
    return out;
  };
  struct Case {
    int col;
    Log quantities;
  };
  const Case cases[] = {
      {2, {"9", "10", "100"}},   // numbers compare as numbers
      {2, {"100", "10", "9"}},   // a second click turns the order round
      {3, {"9", "10", "100"}},   // texts compare byte by byte: a, b, c
      {0, {"9", "10", "100"}},   // refused by OnCanSort: nothing moves
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    g.clickCell(c.col, 0);
    EXPECT_EQ(column(2), c.quantities);
  }
  EXPECT_EQ(column(1), (Log{"紅茶", "咖啡", "奶茶"}));  // rows move whole

  // Byte order for texts that look like numbers only in part.
  g.Cells[2][1] = "10";
  g.Cells[2][2] = "9";
  g.Cells[2][3] = "x";
  g.SortByColumn(2);
  EXPECT_EQ(column(2), (Log{"10", "9", "x"}));

  // A fixed footer stays at the bottom.
  g.setRowCount(5);
  g.Cells[2][4] = "1";
  g.FixedFooters = 1;
  g.SortByColumn(2, TSortDirection::sdDescending);
  EXPECT_EQ(column(2), (Log{"x", "9", "10", "1"}));
}

TEST_F(SampleFormTest, TimerFiresWhenTheClockReachesItsInterval) {
  advanceClock(29999);
  EXPECT_TRUE(form->log.empty());
  advanceClock(1);
  EXPECT_EQ(form->log, Log{"poll"});
  advanceClock(29999);
  EXPECT_EQ(form->log, Log{"poll"});
  advanceClock(1);
  EXPECT_EQ(form->log, (Log{"poll", "poll"}));
  form->pollTimer.setEnabled(false);
  advanceClock(60000);
  EXPECT_EQ(form->log.size(), 2u);
}

TEST_F(SampleFormTest, ClassNamesComponentsAndLayout) {
  // Language files tell controls apart by class name or an ancestor's.
  EXPECT_STREQ(form->grid.ClassName(), "TAdvStringGrid");
  EXPECT_TRUE(form->grid.InheritsFrom("TStringGrid"));
  EXPECT_TRUE(form->saveButton.InheritsFrom("TButtonControl"));
  EXPECT_TRUE(form->printCheck.InheritsFrom("TButtonControl"));
  EXPECT_TRUE(form->title.InheritsFrom("TCustomLabel"));
  EXPECT_FALSE(form->barcode.InheritsFrom("TLabel"));
  ASSERT_GE(form->ComponentCount(), 3);
  EXPECT_EQ(form->Components(0)->Name, "topPanel");
  EXPECT_EQ(form->Components(1)->Name, "title");
  EXPECT_EQ(form->FindComponent("grid"), &form->grid);

  // Aligned controls fill the client area in order.
  EXPECT_EQ(form->topPanel.BoundsRect(), (TRect{0, 0, 800, 80}));
  EXPECT_EQ(form->status.BoundsRect(), (TRect{0, 581, 800, 600}));
  EXPECT_EQ(form->pages.BoundsRect(), (TRect{540, 80, 800, 581}));
  EXPECT_EQ(form->grid.BoundsRect(), (TRect{0, 80, 540, 581}));
  EXPECT_EQ(form->ControlAtPos({100, 200}, false, true), &form->grid);
  EXPECT_EQ(form->topPanel.ControlAtPos({10, 10}, false), &form->title);
  EXPECT_EQ(form->topPanel.ControlAtPos({10, 10}, false, true), nullptr);

  // Hidden tab sheets hide their controls; a tab click shows them.
  EXPECT_TRUE(form->remark.Showing());
  EXPECT_TRUE(form->pages.selectTab(1));
  EXPECT_FALSE(form->remark.Showing());
  EXPECT_FALSE(form->remark.click());

  // The wheel scrolls the focused grid one row when the form leaves it.
  form->grid.setRowCount(100);
  form->grid.SetFocus();
  form->mouseWheel(-120, form->grid.ClientToScreen({10, 40}));
  EXPECT_EQ(form->grid.TopRow(), 2);
  form->OnMouseWheel = [](TObject*, TShiftState, int, TPoint&, bool& handled) { handled = true; };
  form->mouseWheel(-120, {});
  EXPECT_EQ(form->grid.TopRow(), 2);
}

}  // namespace
