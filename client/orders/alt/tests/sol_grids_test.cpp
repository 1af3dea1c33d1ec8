// The alternate order screen's touch grids against a real ZorvantaServer:
// the set-meal screen's lines handed over as one set, paging, the drawing
// of option and product cells, and the sales category's service fee.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/orders/alt/tests/sol_board_test.h"
#include "client/orders/face_touch.h"
#include "client/orders/sot_form.h"
#include "client/orders/tests/board_seeds.h"
#include "schema/floor_plan.h"

namespace {

TEST(FeeFreeHours, BothEndsAreTodaysAndOnlyAnEndBeforeTheStartMovesToTomorrow) {
  auto at = [](int day, const char* time) {
    dbDateTime d = dbDateTime::fromDate(2026, 12, day);
    d.setTimeOfDay(time);
    return d;
  };
  const struct {
    const char* from;
    const char* to;
    const char* now;
    bool inside;
  } cases[] = {
      {"22:00", "02:00", "23:30", true}, {"22:00", "02:00", "01:00", false},
      {"14:00", "17:00", "15:00", true}, {"14:00", "17:00", "17:01", false}, {"14:00", "17:00", "14:00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.to + " at " + c.now);
    // The hours are given on day 1 and the clock on day 17, so only their times of day may count.
    // 22:00 to 02:00 becomes the 17th 22:00 to the 18th 02:00: 23:30 lies inside, while 01:00 on
    // the 17th is still before the start. The start itself counts as inside.
    EXPECT_EQ(orders::insideFeeFreeHours(at(17, c.now), at(1, c.from), at(1, c.to)),
              c.inside);
  }
}

class SOLGrids : public SOLBoardTest {
 protected:
  // The set-meal screen answered with these lines (none: cancelled).
  void setMealScreenGives(const std::vector<std::int32_t>& products) {
    // The answer runs only when the screen opens, after this function has returned, so it holds
    // its own copy of the products. Queue it before the click that opens the screen.
    responder().expectForm("TSOTForm").answer([products](ui::TForm& form) {
      auto& s = dynamic_cast<TSOTForm&>(form);
      s.order().lines.clear();
      for (std::int32_t p : products) {
        orders::OrderLine l;
        l.product = p;
        l.name = "套餐項";
        l.quantity = 1;
        l.price = l.actualPrice = l.listPrice = orders::Money::parse("10");
        // A number that fits no row here: the rows must come out as 1 to 4, so the hand-over has
        // to number the lines itself.
        l.item = 99;
        s.order().lines.push_back(l);
      }
      form.ModalResult = products.empty() ? ui::mrCancel : ui::mrOk;
    });
  }
};

TEST_F(SOLGrids, TheSetMealScreensLinesComeAfterTheLastRowAsOneSetAndTheNextSetIsNumberedOn) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  const std::int32_t rice = product({"白飯", "S1", 20});
  const std::int32_t soup = product({"例湯", "S2", 15});
  // With this switch the set-meal panel opens TSOTForm instead of listing the set meals on the
  // board.
  currentSystemOption->packagePop = true;
  auto f = shown();
  scan(*f, "T1");
  setMealScreenGives({rice, soup, tea});
  ASSERT_TRUE(f->packagePanel.click());
  ASSERT_EQ(f->order().lines.size(), 4u);
  EXPECT_EQ(column(f->grid, 1), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(column(f->grid, 15), (std::vector<std::string>{"0", "1", "1", "1"}));
  // 30 for the scanned tea and 3 x 10 for the set: the prices the set-meal screen gave are kept,
  // not the products' own 20, 15 and 30.
  EXPECT_EQ(f->totalAmount.Text(), "60.00");
  // The hand-over ends on the product panel.
  EXPECT_EQ(f->productPanel.BevelOuter, ui::TBevelCut::bvLowered);
  // Cancelled: nothing joins, the set number stays.
  setMealScreenGives({});
  ASSERT_TRUE(f->packagePanel.click());
  EXPECT_EQ(f->order().lines.size(), 4u);
  setMealScreenGives({rice});
  ASSERT_TRUE(f->packagePanel.click());
  // Row 5 follows the scanned line and the three of the first set. Its set is 2, not 3, because
  // the cancelled screen used up no number.
  EXPECT_EQ(f->grid.cell(15, 5), "2");
  EXPECT_EQ(f->grid.cell(1, 5), "5");
}

TEST_F(SOLGrids, PagingNeverScrollsTheHeaderInAndStopsAtTheLastPage) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  ASSERT_GT(tea, 0);
  auto f = shown();
  for (int i = 0; i < 30; ++i) f->order().lines.push_back(lineOf(tea, "30"));
  f->showLines();
  // Ten rows of height hold the header and nine lines, so a page down moves the top from row 1 to
  // row 10.
  f->grid.Height = 10 * f->grid.DefaultRowHeight();
  ASSERT_TRUE(f->pageDownButton.click());
  EXPECT_EQ(f->grid.TopRow(), 10);
  ASSERT_TRUE(f->pageUpButton.click());
  ASSERT_TRUE(f->pageUpButton.click());
  // The second page up has nowhere left to go: row 0 is the header, so the top stays at 1.
  EXPECT_EQ(f->grid.TopRow(), 1);
  f->grid.setTopRow(f->grid.RowCount() - 1);
  // Read back rather than assumed, since the grid may settle on another top row than the one asked
  // for.
  const int last = f->grid.TopRow();
  // Room for more than the 30 lines, so a further page down must leave the top row alone.
  f->grid.Height = 40 * f->grid.DefaultRowHeight();
  ASSERT_TRUE(f->pageDownButton.click());
  EXPECT_EQ(f->grid.TopRow(), last);
}

TEST_F(SOLGrids, OptionAndProductCellsDrawTheirNamesMarksAndStock) {
  auto f = shown();
  // A name of 16 bytes without blanks, wider than its column of eight.
  f->option.setColCount(8);
  f->option.setRowCount(1);
  f->option.DefaultColWidth = 40;
  for (int& w : f->option.ColWidths) w = 40;
  // Only the text after "@" is drawn; at 40 pixels it breaks into 12 and 4 characters.
  f->option.Cells[0][0] = "5;0@ABCDEFGHIJKLMNOP";
  // The "<" before the name marks the cell: it is painted yellow and the sign itself is not drawn.
  f->option.Cells[1][0] = "6;0@<加辣";
  f->option.Visible = true;
  std::vector<std::string> texts;
  ui::TColor markFill = ui::clNone;
  for (const ui::CanvasOp& op : ui::headless::paint(f->option)) {
    if (op.kind == ui::CanvasOpKind::TextOut) texts.push_back(op.text);
    // The last fill of exactly this cell's rectangle counts here; the product loop below keeps the
    // first one instead.
    if (op.kind == ui::CanvasOpKind::FillRect && op.rect == f->option.CellRect(1, 0)) markFill = op.brushColor;
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), "ABCDEFGHIJKL"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "MNOP"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "加辣"), texts.end());
  EXPECT_EQ(markFill, ui::clYellow);

  // Products: "@" silver whatever its colour, "999" as "n".
  currentFloorPlan->showQuantity = true;
  f->product.setRowCount(1);
  f->product.Cells[0][0] = "<255@#清水##999";
  f->product.Cells[1][0] = "@#255@#售完##0";
  f->product.Cells[2][0] = "255@#奶茶##12";
  std::vector<std::string> stock;
  std::vector<ui::TColor> fills(3, ui::clNone);
  for (const ui::CanvasOp& op : ui::headless::paint(f->product)) {
    // Purple text is how the test tells a stock figure from a product name.
    if (op.kind == ui::CanvasOpKind::TextOut && op.font.Color == ui::clPurple) stock.push_back(op.text);
    for (int c = 0; c < 3; ++c)
      if (op.kind == ui::CanvasOpKind::FillRect && op.rect == f->product.CellRect(c, 0) && fills[c] == ui::clNone)
        fills[static_cast<std::size_t>(c)] = op.brushColor;
  }
  EXPECT_EQ(fills[1], ui::clSilver);
  // Two figures for three cells: the sold-out product's 0 is not drawn.
  EXPECT_EQ(stock, (std::vector<std::string>{"n", "12"}));
  // The cells still hold their stock; the switch alone keeps it from being drawn.
  currentFloorPlan->showQuantity = false;
  stock.clear();
  for (const ui::CanvasOp& op : ui::headless::paint(f->product))
    if (op.kind == ui::CanvasOpKind::TextOut && op.font.Color == ui::clPurple) stock.push_back(op.text);
  EXPECT_TRUE(stock.empty());
}

TEST_F(SOLGrids, ATakeAwayCategoryTheServerDoesNotKnowChargesNoFee) {
  currentFloorPlan->hasServiceCharge = true;
  auto f = shown();
  f->soCategory.Items = {"外帶", "堂食"};
  // Matched to the names by position, under ids the server is expected not to have.
  f->soCategoryIds = {999999, 999998};
  // Ticked beforehand, so that the first tap has a fee to take off.
  f->feeLabel.setChecked(true);
  bool canSelect = true;
  f->catGridSelectCell(&f->catGrid, 0, 0, canSelect);
  EXPECT_FALSE(f->feeLabel.Checked());
  f->catGridSelectCell(&f->catGrid, 1, 0, canSelect);
  // Eating in puts the fee back, except during the fee-free hours. The test runs at the real time
  // of day, so within those hours either state passes.
  EXPECT_TRUE(f->feeLabel.Checked() ||
              orders::insideFeeFreeHours(dbDateTime::current(), currentFloorPlan->feeFrom, currentFloorPlan->feeTo));
}

}  // namespace
