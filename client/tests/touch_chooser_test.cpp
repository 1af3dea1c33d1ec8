// The touch product chooser driven as a cashier uses it: a real
// ZorvantaServer with categories, set-meal types and products, the one
// product list as start-up leaves it, the chooser shown modally and tapped
// (cells and buttons clicked, keys pressed); the cells' drawing read from
// the headless canvas.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/catalogue/touch_chooser_form.h"
#include "client/tests/product_shop.h"
#include "platform/big5.h"

namespace {

// Each helper writes to two places: the server, through admin or link(), and the combos of the
// shared `list`, which the chooser reads and changes. A test therefore adds its categories, types
// and products first, opens the chooser through show(), and afterwards reads the outcome from
// `list`.
class TouchChooser : public product_shop::ProductShopTest {
 protected:
  // The name and its oid are pushed together so that the two lists grow in step; pushing only one
  // would pair later names with the wrong oid.
  std::int32_t category(const std::string& name) {
    const std::int32_t oid = product_shop::addCategory(admin, name.c_str());
    list.category.Items.push_back(name);
    list.categoryOids.push_back(oid);
    return oid;
  }
  std::int32_t brand(const std::string& name) {
    const std::int32_t oid = product_shop::addBrand(admin, name.c_str());
    list.brand.Items.push_back(name);
    list.brandOids.push_back(oid);
    return oid;
  }
  // A `type` of 0 leaves the product without a set-meal type. The barcode is "B" plus the id, so
  // "P33" gets "BP33"; it is a named string so that its characters still exist when addProduct
  // reads `p`.
  std::int32_t product(std::int32_t cat, std::int32_t type, const std::string& id, const std::string& name) {
    const std::string barcode = "B" + id;
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(cat));
    if (type != 0) p.brand = dbReference<ProductBrand>(static_cast<oid_t>(type));
    p.id = id.c_str();
    p.name = name.c_str();
    p.barcode = barcode.c_str();
    return product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, 1, 10));
  }
  void SetUp() override {
    // The base goes first, because link() and branchOids are used just below.
    ProductShopTest::SetUp();
    list.connection = &link();
    // assign replaces whatever the combo held, so "所有" is entry 0 and the first category a test
    // adds is entry 1.
    list.category.Items.assign(1, "所有");
    list.brand.Items.assign(1, "所有");
    for (std::size_t i = 0; i < branchOids.size(); ++i) list.branchList.Items.push_back("分店" + std::to_string(i));
    list.category.setItemIndex(0);
    list.brand.setItemIndex(0);
    list.branchList.setItemIndex(0);
  }
  // Reads row by row, so cell (c, r) lands at r * ColCount + c. In the seven-column product grid,
  // cell (6, 6) is entry 48.
  static std::vector<std::string> cells(const ui::TStringGrid& g) {
    std::vector<std::string> out;
    for (int r = 0; r < g.RowCount(); ++r)
      for (int c = 0; c < g.ColCount(); ++c) out.push_back(g.cell(c, r));
    return out;
  }
  // Shows the chooser in `mode`; `act` runs while it is open. The modal result.
  int show(TSOTouchForm& chooser, int mode, std::function<void(TSOTouchForm&)> act) {
    chooser.chooserMode = mode;
    // The answer has to be registered before ShowModal, which returns only once the form has a
    // modal result.
    responder().expectForm("銷售貨品觸選").answer([act](ui::TForm& f) {
      auto& t = dynamic_cast<TSOTouchForm&>(f);
      act(t);
      // If `act` chose nothing, or a failed ASSERT left it early, the form is still open;
      // cancelling here lets ShowModal return.
      if (t.ModalResult == 0) t.ModalResult = ui::mrCancel;
    });
    return chooser.ShowModal();
  }
  // Pads to two digits: ("P", 5) gives "P05".
  static std::string code(const char* prefix, int i) {
    char s[16];
    std::snprintf(s, sizeof s, "%s%02d", prefix, i);
    return s;
  }

  // The choosers point at this list. They are locals of the test bodies, so they are gone before
  // the fixture destroys it.
  TProductListForm list{nullptr};
};

// With "所有" in front there are 31 entries, and category i is entry i. Page one holds entries 0-20
// and page two 21-30, which puts "套" (entry 25) in cell 4 of page two, out of reach of the
// preselection.
TEST_F(TouchChooser, CategoryPagesHoldTwentyOneCellsAndModeZeroLooksOnThePageShownOnly) {
  for (int i = 1; i <= 30; ++i) category(i == 25 ? "套" : code("類", i));
  TSOTouchForm chooser(nullptr, &list);
  EXPECT_EQ(show(chooser, 0,
                 [&](TSOTouchForm& t) {
                   std::vector<std::string> page = cells(t.categoryGrid);
                   // Fatal, because the fixed indexes below need all 21 cells. Inside the lambda
                   // it leaves only the lambda, not the test.
                   ASSERT_EQ(page.size(), 21u);
                   EXPECT_EQ(page[0], "所有");
                   EXPECT_EQ(page[1], "類01");
                   EXPECT_EQ(page[20], "類20");
                   // "套" sits on the second page: nothing was preselected.
                   EXPECT_EQ(list.category.ItemIndex(), 0);
                   ASSERT_TRUE(t.nextCatButton.click());
                   page = cells(t.categoryGrid);
                   EXPECT_EQ(page[0], "類21");
                   EXPECT_EQ(page[4], "套");
                   EXPECT_EQ(page[9], "類30");
                   for (std::size_t i = 10; i < 21; ++i) EXPECT_EQ(page[i], "") << i;
                   // The first cell of a new page is chosen as if tapped.
                   EXPECT_EQ(list.category.Text(), "類21");
                   // On the last page the button still takes the click, but neither the page nor
                   // categoryStart moves.
                   ASSERT_TRUE(t.nextCatButton.click());
                   EXPECT_EQ(cells(t.categoryGrid), page);
                   EXPECT_EQ(t.categoryStart, 21);
                   ASSERT_TRUE(t.prevCatButton.click());
                   EXPECT_EQ(t.categoryGrid.cell(0, 0), "所有");
                   t.pressKey(ui::vk::Escape);
                 }),
            ui::mrCancel);
}

// Sixty products fill list pages of 25, 25 and 10 rows, while a panel shows 49 cells, so panels
// and list pages never end together. The first thirty products are lunch, the rest dinner.
TEST_F(TouchChooser, ProductPanelsRunAcrossTheListsPagesAndATapOnAUniqueNameChooses) {
  const std::int32_t other = category("湯類");
  const std::int32_t sets = category("套");
  const std::int32_t lunch = brand("午餐");
  const std::int32_t dinner = brand("晚餐");
  for (int i = 1; i <= 60; ++i) ASSERT_GT(product(sets, i <= 30 ? lunch : dinner, code("P", i), code("餐", i)), 0);
  ASSERT_GT(product(other, 0, "S01", "餐01"), 0);  // the same name in another category
  TSOTouchForm chooser(nullptr, &list);
  EXPECT_EQ(show(chooser, 0,
                 [&](TSOTouchForm& t) {
                   // "套" is entry 2, on the first category page, so this time opening the chooser
                   // preselects it.
                   EXPECT_EQ(list.category.Text(), "套");
                   EXPECT_EQ(t.brandGrid.cell(0, 0), "所有");
                   EXPECT_EQ(t.brandGrid.cell(1, 0), "午餐");
                   // 25-row pages: rows 1-25 of page 1, 1-24 of page 2.
                   std::vector<std::string> panel = cells(t.productGrid);
                   for (int i = 0; i < 49; ++i) EXPECT_EQ(panel[static_cast<std::size_t>(i)], code("餐", i + 1)) << i;
                   // The first panel used 24 rows of page 2, so the next one starts at that page's
                   // row 25, which is product 25 + 25 = 50.
                   EXPECT_EQ(t.productPosition, 25);
                   ASSERT_TRUE(t.nextProductButton.click());
                   panel = cells(t.productGrid);
                   // Eleven products remain, 餐50 to 餐60: the last row of page 2 and the ten of
                   // page 3.
                   for (int i = 0; i < 11; ++i) EXPECT_EQ(panel[static_cast<std::size_t>(i)], code("餐", i + 50)) << i;
                   EXPECT_EQ(panel[11], "");
                   // At the end: "下頁" does nothing.
                   ASSERT_TRUE(t.nextProductButton.click());
                   EXPECT_EQ(t.productGrid.cell(0, 0), "餐50");
                   // Back: the panel before the one shown.
                   ASSERT_TRUE(t.prevProductButton.click());
                   EXPECT_EQ(t.productGrid.cell(0, 0), "餐01");
                   EXPECT_EQ(t.productGrid.cell(6, 6), "餐49");
                   // A set-meal type narrows the products.
                   ASSERT_TRUE(t.brandGrid.clickCell(2, 0));
                   EXPECT_EQ(list.brand.Text(), "晚餐");
                   EXPECT_EQ(t.productGrid.cell(0, 0), "餐31");
                   EXPECT_EQ(t.productGrid.cell(2, 4), "");
                   // F10 with nothing tapped and thirty products: still open.
                   t.pressKey(ui::vk::F10);
                   EXPECT_EQ(t.ModalResult, 0);
                   ASSERT_TRUE(t.productGrid.clickCell(2, 0));  // "餐33"
                 }),
            ui::mrOk);
  // Choosing narrows the shared list to the tapped product. Rows count from 1, so product(1) is
  // that product.
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.product(1).name, "餐33");
  EXPECT_EQ(list.product(1).barcode, "BP33");
}

// Both "雙拼飯" lie in the preselected "套", so a tap on the name leaves two rows and no decision.
// "單品" holds a single product, which even a tap on a blank cell can settle.
TEST_F(TouchChooser, ASharedNameStaysOpenAndAnEmptyCellTakesTheOnlyProduct) {
  const std::int32_t sets = category("套");
  const std::int32_t one = category("單品");
  for (const char* id : {"A1", "A2"}) ASSERT_GT(product(sets, 0, id, "雙拼飯"), 0);
  ASSERT_GT(product(one, 0, "U1", "獨一"), 0);
  TSOTouchForm chooser(nullptr, &list);
  EXPECT_EQ(show(chooser, 0,
                 [&](TSOTouchForm& t) {
                   ASSERT_TRUE(t.productGrid.clickCell(0, 0));
                   EXPECT_EQ(t.ModalResult, 0);
                   EXPECT_EQ(list.dataRowCount(), 2);
                   // F10 repeats the tap: the name is still shared.
                   t.pressKey(ui::vk::F10);
                   EXPECT_EQ(t.ModalResult, 0);
                   ASSERT_TRUE(t.categoryGrid.clickCell(2, 0));  // "單品"
                   ASSERT_TRUE(t.productGrid.clickCell(3, 3));   // an empty cell
                 }),
            ui::mrOk);
  EXPECT_EQ(list.product(1).name, "獨一");
  // Another mode than 0-2 and 6 leaves the chooser empty.
  TSOTouchForm empty(nullptr, &list);
  // Nothing is tapped here; the mrCancel comes from show() itself.
  EXPECT_EQ(show(empty, 4, [](TSOTouchForm& t) { EXPECT_EQ(t.categoryGrid.cell(0, 0), ""); }), ui::mrCancel);
  // Mode 6 chooses no category: every product is listed.
  TSOTouchForm all(nullptr, &list);
  show(all, 6, [&](TSOTouchForm& t) {
    // "單品" was tapped in this same list earlier, yet the index is back at 0 and all three products
    // are listed: the two "雙拼飯", then "獨一".
    EXPECT_EQ(list.category.ItemIndex(), 0);
    EXPECT_EQ(t.productGrid.cell(1, 0), "雙拼飯");
    EXPECT_EQ(t.productGrid.cell(2, 0), "獨一");
  });
}

// ---- drawing ------------------------------------------------------------------------------

TEST(TouchCellText, LongNamesBreakAtBlanksAndNeverInsideACharacter) {
  // Two bytes a character holds in Big5; the same literal in UTF-8 would take nine bytes and shift
  // the break positions expected below.
  const std::string big5 = "漢堡餐";  // 6 bytes
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    // True where the text stays on one line that is too long for the cell: twenty letters without
    // a blank are cut, sixteen are not.
    bool cut;
  } cases[] = {
      {"ABCDEFGHIJKLMNOP", {"ABCDEFGHIJKLMNOP"}, false},
      {"ABCDEFGHI KLMNOPQRST", {"ABCDEFGHI", "KLMNOPQRST"}, false},
      {"ABCDEFGHIJKLMNOPQRST", {"ABCDEFGHIJKLMNOPQRST"}, true},
      {"ABCD EFGHIJKL MNOPQRSTUVW", {"ABCD EFGHIJKL", "MNOPQRSTUVW"}, false},
      {"ABCDEFGHIJ KLMNOPQR STUVWXYZ", {"ABCDEFGHIJ", "KLMNOPQR", "STUVWXYZ"}, false},
      // Double-byte names: the blank after the third character (byte 19)
      // is past the window, so the name stays one cut line.
      {big5 + big5 + big5 + " X", {big5 + big5 + big5 + " X"}, true},
      {big5 + " " + big5 + big5, {big5, big5 + big5}, false},
  };
  for (const Case& c : cases) {
    const TouchCellText t = touchCellText(c.text);
    EXPECT_EQ(t.lines, c.lines) << c.text;
    EXPECT_EQ(t.cut, c.cut) << c.text;
    for (const std::string& line : t.lines) {
      // big5Prefix gives less than the full size when the last byte is only half of a double-byte
      // character.
      EXPECT_EQ(platform::big5Prefix(line, line.size()), line.size()) << "a line ends inside a character";
    }
  }
}

// The form is never shown: texts go straight into Cells[column][row] and the draw handler is
// called by hand, so the recorder holds the operations of that one cell.
TEST_F(TouchChooser, CellsAreDrawnCentredOnTheirLinesOrLeftAlignedAndCut) {
  TSOTouchForm chooser(nullptr, &list);
  ui::TStringGrid& g = chooser.productGrid;
  g.Cells[1][0] = "ABCDEFGHI KLMNOPQRST";
  g.Cells[2][0] = "ABCDEFGHIJKLMNOPQRST";
  g.Cells[3][0] = "湯";
  auto draw = [&](int col) {
    // Operations pile up on the canvas, so they are cleared before each cell.
    g.Canvas.recorder().ops.clear();
    chooser.productDrawCell(&g, col, 0, g.CellRect(col, 0), 0);
    std::vector<ui::CanvasOp> texts;
    // Background fills are left out, so the count that remains is the number of text lines drawn.
    for (const ui::CanvasOp& op : g.Canvas.recorder().ops)
      if (op.kind != ui::CanvasOpKind::FillRect) texts.push_back(op);
    return texts;
  };
  const ui::TRect r1 = g.CellRect(1, 0);
  std::vector<ui::CanvasOp> two = draw(1);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].text, "ABCDEFGHI");
  EXPECT_EQ(two[1].text, "KLMNOPQRST");
  EXPECT_EQ(two[0].y, r1.Top + 2);
  EXPECT_GT(two[1].y, two[0].y);
  // Equal space left and right of the text means it is centred.
  EXPECT_EQ(two[0].x - r1.Left, r1.Right - (two[0].x + g.Canvas.TextWidth("ABCDEFGHI")));
  const ui::TRect r2 = g.CellRect(2, 0);
  std::vector<ui::CanvasOp> cut = draw(2);
  ASSERT_EQ(cut.size(), 1u);
  // A cut name is drawn as a clipped text: it starts at the cell's left edge and ends at its right
  // edge instead of running into the next cell.
  EXPECT_EQ(cut[0].kind, ui::CanvasOpKind::TextRect);
  EXPECT_EQ(cut[0].x, r2.Left);
  EXPECT_EQ(cut[0].rect.Right, r2.Right);
  // The first cell is the chosen one: white on the highlight.
  g.Canvas.recorder().ops.clear();
  chooser.productDrawCell(&g, 0, 0, g.CellRect(0, 0), 0);
  ASSERT_FALSE(g.Canvas.recorder().ops.empty());
  // The fill comes first, so operation 0 carries the background colour.
  EXPECT_EQ(g.Canvas.recorder().ops[0].brushColor, ui::clHighlight);
  // Drawn right after the highlighted cell on the same canvas, so this also shows that the white
  // font does not carry over.
  std::vector<ui::CanvasOp> one = draw(3);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].font.Color, ui::clBlack);
}

}  // namespace
