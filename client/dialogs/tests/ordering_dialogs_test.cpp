// The ordering dialogs driven as a cashier uses them: the split-bill dialog
// headless on a filled order grid (no server); the stop-sale and quick
// select dialogs against a real ZorvantaServer seeded with categories and
// products, read through the real product picker, the screen width set per
// case and the tiles' drawing read from the recorded canvas calls.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/dialogs/quick_select_form.h"
#include "client/dialogs/split_form.h"
#include "client/dialogs/stop_form.h"
#include "client/dialogs/touch_tiles.h"
#include "client/tests/product_shop.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "ui/forms.h"

namespace {

using Row = std::array<std::string, 16>;

// An order line in the order screen's 16 columns.
Row line(const std::string& oid, const std::string& name, const std::string& qty, const std::string& price,
         const std::string& amount, const std::string& group, const std::string& mark = "0") {
  // Column 1 stays blank here because fill writes the line number into it. The price is repeated
  // in columns 7 and 8, the mark is column 6 and the set group is column 15, the column the tests
  // read back.
  return {oid, "", name, qty, price, amount, mark, price, price, "NA", "B" + oid, "", "", "Y", "N", group};
}

// Starts at row 1 to skip the title row, so a grid holding nothing but its title gives an empty
// list.
std::vector<std::string> column(const ui::TStringGrid& g, int col) {
  std::vector<std::string> out;
  for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.cell(col, r));
  return out;
}

// The fill colour of the first FillRect at a point.
ui::TColor fillAt(const std::vector<ui::CanvasOp>& ops, const ui::TRect& cell) {
  // The rectangle must match exactly, and the first match wins: a later fill of the same cell, or
  // a fill covering several cells, is not seen.
  for (const ui::CanvasOp& op : ops) {
    if (op.kind == ui::CanvasOpKind::FillRect && op.rect == cell) return op.brushColor;
  }
  // Marks a cell that was not filled; it differs from the colours the tests expect, so a missing
  // fill fails the comparison.
  return static_cast<ui::TColor>(-1);
}

// Gives each split-bill test its own local database in a temp folder. The dialog takes its stored
// column widths from that database, so a test can insert widths before it builds the form.
class SplitDialog : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    TLForm::setWorkingFolder(dir.path());
    ASSERT_TRUE(localDatabase().open("ZorvantaClient", dir.file("ZorvantaClient.jov").c_str()));
  }
  // The temp folder is a member and is destroyed after TearDown, so the database is committed and
  // closed while its folder still exists.
  void TearDown() override {
    HeadlessTest::TearDown();
    localDatabase().commit();
    localDatabase().close();
  }
  // The order screen's part: its rows copied into the left grid.
  static void fill(TSplitForm& f, const std::vector<Row>& rows) {
    // One row more than the order lines, for the title row: five lines give a RowCount of 6, with
    // line r in row r + 1.
    f.grid.setRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (int c = 0; c < 16; ++c) f.grid.Cells[c][static_cast<int>(r) + 1] = rows[r][static_cast<std::size_t>(c)];
      // Overwrites the blank that line left in column 1 with a number counted from 1, which the
      // dialog must keep gapless as lines move.
      f.grid.Cells[1][static_cast<int>(r) + 1] = std::to_string(r + 1);
    }
    f.grid.setFixedRows(1);
  }
  // Shows the dialog modally with act as the cashier. The answer has to be registered before
  // ShowModal, which returns once the form has a result; the return value is that result.
  int show(TSplitForm& f, std::function<void(TSplitForm&)> act) {
    responder().expectForm("分單資料").answer([act](ui::TForm& form) {
      auto& s = dynamic_cast<TSplitForm&>(form);
      act(s);
      // Ends the modal call when act has left the form open. A returned mrCancel can therefore
      // also mean that act set no result.
      if (s.ModalResult == 0) s.ModalResult = ui::mrCancel;
    });
    return f.ShowModal();
  }
  // Queues the answer to one message box, so it must be called before the action that opens the
  // box. Several calls are used up in the order they were made.
  void expectBox(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = ui::mrOk;
    });
  }
  testing_support::TempDir dir;
};

// Follows one order through a chain of moves. Each click uses the row numbers left by the move
// before it, so steps cannot be reordered or dropped without recounting the rows.
TEST_F(SplitDialog, SetMealsMoveWholeIntoANewGroupAndPlainLinesRenumberBothGrids) {
  TSplitForm f(nullptr);
  fill(f, {line("11", "咖啡", "2", "500", "1,000.00", "0"), line("21", "套A湯", "1", "0", "0", "1"),
           line("22", "套A飯", "1", "300", "300", "1"), line("12", "蛋糕", "1", "250", "250", "0"),
           line("31", "套B飯", "1", "280", "280", "2")});
  EXPECT_EQ(show(f,
                 [](TSplitForm& s) {
                   // The quantities are 2 + 1 + 1 + 1 + 1 = 6 and the amounts 1,000 + 0 + 300 +
                   // 250 + 280 = 1,830, so the thousands separator in the cell text must not cut
                   // the number short.
                   EXPECT_EQ(s.fromQ.Caption, "總數量: 6");
                   EXPECT_EQ(s.fromA.Caption, "總金額: 1,830.00");
                   EXPECT_EQ(s.toQ.Caption, "總數量: 0");
                   // The title row does nothing.
                   ASSERT_TRUE(s.grid.clickCell(2, 0));
                   EXPECT_EQ(s.grid.RowCount(), 6);
                   // A line of set A takes the whole set along, as group 1.
                   ASSERT_TRUE(s.grid.clickCell(2, 3));
                   // Row 3 is the second line of set A, yet the line above it moves too, and the
                   // two keep their order.
                   EXPECT_EQ(column(s.sgrid, 2), (std::vector<std::string>{"套A湯", "套A飯"}));
                   EXPECT_EQ(column(s.sgrid, 15), (std::vector<std::string>{"1", "1"}));
                   EXPECT_EQ(column(s.sgrid, 1), (std::vector<std::string>{"1", "2"}));
                   EXPECT_EQ(column(s.grid, 2), (std::vector<std::string>{"咖啡", "蛋糕", "套B飯"}));
                   EXPECT_EQ(column(s.grid, 1), (std::vector<std::string>{"1", "2", "3"}));
                   EXPECT_EQ(s.sgrid.FixedRows(), 1);
                   // Set B goes one above the right grid's largest group.
                   ASSERT_TRUE(s.grid.clickCell(2, 3));
                   EXPECT_EQ(column(s.sgrid, 15), (std::vector<std::string>{"1", "1", "2"}));
                   // A plain line out, and back: line numbers follow in both grids.
                   ASSERT_TRUE(s.grid.clickCell(2, 1));
                   // Moved lines are appended at the end of the other grid, whatever row they came
                   // from.
                   EXPECT_EQ(column(s.sgrid, 2), (std::vector<std::string>{"套A湯", "套A飯", "套B飯", "咖啡"}));
                   EXPECT_EQ(column(s.sgrid, 1), (std::vector<std::string>{"1", "2", "3", "4"}));
                   EXPECT_EQ(column(s.grid, 1), (std::vector<std::string>{"1"}));
                   ASSERT_TRUE(s.sgrid.clickCell(2, 4));
                   // The coffee was row 1 before it went out and comes back as row 2: a line does
                   // not return to its old place.
                   EXPECT_EQ(column(s.grid, 2), (std::vector<std::string>{"蛋糕", "咖啡"}));
                   EXPECT_EQ(column(s.grid, 1), (std::vector<std::string>{"1", "2"}));
                   EXPECT_EQ(column(s.sgrid, 1), (std::vector<std::string>{"1", "2", "3"}));
                   // Set A back to the left: its group follows the left grid's.
                   ASSERT_TRUE(s.sgrid.clickCell(2, 1));
                   EXPECT_EQ(column(s.grid, 2), (std::vector<std::string>{"蛋糕", "咖啡", "套A湯", "套A飯"}));
                   // The returning set is numbered 2 although the other left lines are group 0,
                   // and set B on the right drops from 2 to 1. Group numbers change as sets move,
                   // so they cannot serve as lasting ids.
                   EXPECT_EQ(column(s.grid, 15), (std::vector<std::string>{"0", "0", "2", "2"}));
                   EXPECT_EQ(column(s.sgrid, 15), (std::vector<std::string>{"1"}));
                   EXPECT_EQ(s.toQ.Caption, "總數量: 1");
                   EXPECT_EQ(s.toA.Caption, "總金額: 280.00");
                   // F4 closes with mrOk here because four lines remain on the left and one on the
                   // right.
                   s.pressKey(ui::vk::F4);
                 }),
            ui::mrOk);
  // Both grids still hold their rows after the dialog has closed, which is how the caller reads
  // the split.
  EXPECT_EQ(column(f.sgrid, 2), (std::vector<std::string>{"套B飯"}));
}

// Tries both ways of closing, F4 and the save-and-print button, with the right grid empty, then
// with the left grid empty, then with lines on both sides.
TEST_F(SplitDialog, ClosingNeedsLinesOnBothSidesAndTotalsReadAsAmounts) {
  TSplitForm f(nullptr);
  fill(f, {line("11", "咖啡", "2", "500", "1,000.00", "0"), line("12", "蛋糕", "1", "250", "250", "0")});
  EXPECT_EQ(show(f,
                 [this](TSplitForm& s) {
                   // All four boxes are queued up front: the first two answer F4 and the button
                   // while nothing has been moved, the last two answer them once everything has.
                   expectBox("必須選擇貨品.");
                   expectBox("必須選擇貨品.");
                   expectBox("不能把所有貨品移去右側.");
                   expectBox("不能把所有貨品移去右側.");
                   s.pressKey(ui::vk::F4);
                   s.savePrintButton.click();
                   EXPECT_EQ(s.ModalResult, 0);
                   ASSERT_TRUE(s.grid.clickCell(2, 1));
                   // Row 1 again, since the first move brought the second line up into it.
                   ASSERT_TRUE(s.grid.clickCell(2, 1));
                   EXPECT_EQ(s.toQ.Caption, "總數量: 3");
                   // 1,000.00 + 250 reads with two decimals, while the emptied side reads as a
                   // bare 0.
                   EXPECT_EQ(s.toA.Caption, "總金額: 1,250.00");
                   EXPECT_EQ(s.fromA.Caption, "總金額: 0");
                   s.pressKey(ui::vk::F4);
                   s.savePrintButton.click();
                   EXPECT_EQ(s.ModalResult, 0);
                   // The right grid holds coffee, then cake, so row 2 sends the cake back and both
                   // sides have a line. The button then closes with mrYes, where F4 would give
                   // mrOk.
                   ASSERT_TRUE(s.sgrid.clickCell(2, 2));
                   s.savePrintButton.click();
                 }),
            ui::mrYes);
  EXPECT_EQ(column(f.grid, 2), (std::vector<std::string>{"蛋糕"}));
  // Esc: nothing changes for the caller.
  TSplitForm g(nullptr);
  fill(g, {line("11", "咖啡", "2", "500", "1,000.00", "0")});
  EXPECT_EQ(show(g, [](TSplitForm& s) { s.pressKey(ui::vk::Escape); }), ui::mrCancel);
}

TEST_F(SplitDialog, StoredWidthsApplyButHiddenColumnsStayHiddenAndRowsAreColoured) {
  // Columns 6 and 12 are the hidden ones: they get stored widths of 50 and 30 to show that a
  // stored width cannot bring them back. Column 11 gets none and keeps its 80.
  for (auto [col, width] : {std::pair{2, 200}, {6, 50}, {9, 40}, {12, 30}}) {
    ColWidth w;
    w.type = 13;
    w.col = static_cast<std::int8_t>(col);
    w.width = static_cast<std::int16_t>(width);
    insert(w);
  }
  // The widths must be in the database before the form is built, because they are checked right
  // after construction, without showing the dialog.
  localDatabase().commit();
  TSplitForm f(nullptr);
  for (const ui::TStringGrid* g : {&f.grid, &f.sgrid}) {
    EXPECT_EQ(g->ColWidths[2], 200);
    EXPECT_EQ(g->ColWidths[6], 0);
    EXPECT_EQ(g->ColWidths[9], 40);
    EXPECT_EQ(g->ColWidths[12], 0);
    EXPECT_EQ(g->ColWidths[11], 80);
  }
  // One row for each colour case: group 1, group 2, a negative line with mark -1, and a plain line
  // of group 0.
  fill(f, {line("21", "套A湯", "1", "0", "0", "1"), line("31", "套B飯", "1", "280", "280", "2"),
           line("41", "折扣", "1", "-50", "-50", "0", "-1"), line("12", "蛋糕", "1", "250", "250", "0")});
  show(f, [](TSplitForm& s) {
    const std::vector<ui::CanvasOp> ops = ui::headless::paint(s.grid);
    EXPECT_EQ(fillAt(ops, s.grid.CellRect(2, 1)), ui::clAqua);
    EXPECT_EQ(fillAt(ops, s.grid.CellRect(2, 2)), ui::clLime);
    EXPECT_EQ(fillAt(ops, s.grid.CellRect(2, 3)), static_cast<ui::TColor>(0xBFFFFF));
    EXPECT_EQ(fillAt(ops, s.grid.CellRect(2, 4)), static_cast<ui::TColor>(0xC4FFC4));
    // Amounts end 5 pixels inside the cell's right edge.
    const ui::TRect amount = s.grid.CellRect(5, 4);
    // The same text 250 is also in the price column, so the search is limited to points inside the
    // amount cell. The flag makes the test fail if no such text was drawn, when the loop would
    // otherwise check nothing.
    bool found = false;
    for (const ui::CanvasOp& op : ops) {
      if (op.kind == ui::CanvasOpKind::TextOut && op.text == "250" && op.y > amount.Top && op.y < amount.Bottom &&
          op.x > amount.Left && op.x < amount.Right) {
        EXPECT_EQ(op.x, amount.Right - 5 - s.grid.Canvas.TextWidth("250"));
        found = true;
      }
    }
    EXPECT_TRUE(found);
  });
}

// ---- the stop-sale and quick select dialogs ----------------------------------------------

class PickerDialogs : public product_shop::ProductShopTest {
 protected:
  // Fills the picker by hand: an entry for all categories and all brands at index 0, both
  // selected, and the first branch for prices. The categories of a test are added after these.
  void SetUp() override {
    ProductShopTest::SetUp();
    list.connection = &link();
    list.category.Items.assign(1, "所有");
    list.brand.Items.assign(1, "所有");
    list.category.setItemIndex(0);
    list.brand.setItemIndex(0);
    list.priceBranch = branchOids[0];
    currentFloorPlan.clear();
  }
  void TearDown() override {
    // The floor plan is shared between tests, so it is cleared here as well; otherwise
    // showQuantity, set by one of them, would reach the next.
    currentFloorPlan.clear();
    ProductShopTest::TearDown();
  }
  std::int32_t category(const std::string& name) {
    const std::int32_t oid = product_shop::addCategory(admin, name.c_str());
    list.category.Items.push_back(name);
    // The name and its object id are appended together so that the two lists stay in step.
    list.categoryOids.push_back(oid);
    return oid;
  }
  // Only what a case differs in needs to be given: a third value of 0 means out of stock, and a
  // negative fourth value, a price of -0.1, makes a product that is not sold at the branch.
  struct Item {
    std::string id, name;
    std::int32_t stock = 5;
    float price = 30;
    bool noStock = false;
  };
  std::int32_t product(std::int32_t cat, const Item& item) {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(cat));
    // Kept in a named variable because p.barcode is set from its pointer; a temporary string would
    // be gone before addProduct runs.
    const std::string barcode = "B" + item.id;
    p.id = item.id.c_str();
    p.name = item.name.c_str();
    p.barcode = barcode.c_str();
    p.noStock = item.noStock;
    // 0x00C0FF is 49407 in decimal, the number found in the expected tile texts.
    p.productColor = 0x00C0FF;
    return product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, item.stock, item.price));
  }
  // The server reads the fields in the order they are written: the name, the 32-bit object id,
  // then one byte for the flag. Returns the request's status.
  std::int32_t setStopped(std::int32_t oid, bool on) {
    return ask(UPDATE, [&](WWWconnection& c) {
      putString(c, "ProductStop");
      putValue<std::int32_t>(c, oid);
      putValue<std::int8_t>(c, on ? 1 : 0);
    });
  }
  // The stopped flag as the server keeps it.
  bool stoppedOnServer(std::int32_t oid) {
    // A request that fails gives false, the same answer as a product that is not stopped.
    if (ask(SELECT, [&](WWWconnection& c) {
          putString(c, "Product");
          putValue<std::int32_t>(c, oid);
        }) != STATUS_DONE)
      return false;
    Product p;
    readRecord(p, link());
    return p.stopped;
  }
  int showStop(TStopForm& f, std::function<void(TStopForm&)> act) {
    f.connection = &link();
    responder().expectForm("暫停銷售表").answer([act](ui::TForm& form) {
      auto& s = dynamic_cast<TStopForm&>(form);
      act(s);
      if (s.ModalResult == 0) s.ModalResult = ui::mrCancel;
    });
    return f.ShowModal();
  }
  int showQuick(TQuickSelectForm& f, std::function<void(TQuickSelectForm&)> act) {
    responder().expectForm("快速選擇").answer([act](ui::TForm& form) {
      auto& q = dynamic_cast<TQuickSelectForm&>(form);
      act(q);
      if (q.ModalResult == 0) q.ModalResult = ui::mrCancel;
    });
    return f.ShowModal();
  }
  // Reads row by row from row 0, since these boards have no title row. Entry i is the cell in
  // column i % ColCount and row i / ColCount.
  static std::vector<std::string> cells(const ui::TStringGrid& g) {
    std::vector<std::string> out;
    for (int r = 0; r < g.RowCount(); ++r)
      for (int c = 0; c < g.ColCount(); ++c) out.push_back(g.cell(c, r));
    return out;
  }
  // The picker narrowed to a category, as the order screen leaves it.
  bool narrow(const std::string& name) {
    list.actionPanel.Visible = false;
    return touch_tiles::searchCategory(list, name);
  }
  // The cell holding a tile whose name is `name`.
  static std::pair<int, int> tileOf(const ui::TStringGrid& g, const std::string& name) {
    // The marks around the name make it match whole: searching for 奶茶 does not find 大 奶茶. With two
    // tiles of one name the first is returned, and with none the result is -1, -1.
    for (int r = 0; r < g.RowCount(); ++r)
      for (int c = 0; c < g.ColCount(); ++c)
        if (g.cell(c, r).find("@#" + name + "##") != std::string::npos) return {c, r};
    return {-1, -1};
  }
  // Passed to the dialogs by pointer. Quick select narrows this same list, so tests read the
  // chosen product from it after the dialog has closed.
  TProductListForm list{nullptr};
};

TEST_F(PickerDialogs, StopSaleSwitchesTheTouchedProductAndShowsStockZeroAsStopped) {
  const std::int32_t drinks = category("飲品");
  const std::int32_t snacks = category("小食");
  const std::int32_t tea = product(drinks, {"D1", "紅茶"});
  const std::int32_t green = product(drinks, {"D2", "綠茶", 0});
  const std::int32_t shake = product(drinks, {"D3", "奶昔"});
  ASSERT_GT(product(drinks, {"D4", "水", 5, 10, true}), 0);
  ASSERT_GT(product(drinks, {"D5", "停賣", 5, -0.1f}), 0);
  const std::int32_t twin1 = product(drinks, {"D6", "同名"});
  const std::int32_t twin2 = product(drinks, {"D7", "同名"});
  ASSERT_GT(product(snacks, {"S1", "薯條"}), 0);
  // Stopped before the dialog opens, so its tile loads as stopped and shows 0 in spite of a stock
  // of 5.
  ASSERT_EQ(setStopped(shake, true), STATUS_DONE);
  TStopForm f(nullptr, &list);
  showStop(f, [&](TStopForm& s) {
    EXPECT_EQ(s.category.cell(0, 0), "飲品");
    EXPECT_EQ(s.category.cell(1, 0), "小食");
    // A tile's text holds a leading mark, < for selling and @ for not, then the colour, the name
    // and, after ##, the stock. The product kept without stock reads 999. Seven drinks minus the
    // unsold one leave six tiles, so entry 6 is blank.
    std::vector<std::string> tiles = cells(s.product);
    // No tile for the product not sold here; stock 0 and stopped both "@".
    const std::vector<std::string> expected{"<#49407@#紅茶##5", "@#49407@#綠茶##0", "@#49407@#奶昔##0",
                                            "<#49407@#水##999", "<#49407@#同名##5", "<#49407@#同名##5"};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tiles[i], expected[i]) << i;
    EXPECT_EQ(tiles[6], "");
    // Stock 0 but not stopped: the touch sells it again, the tile turns.
    auto [gc, gr] = tileOf(s.product, "綠茶");
    ASSERT_TRUE(s.product.clickCell(gc, gr));
    EXPECT_EQ(s.product.cell(gc, gr)[0], '<');
    EXPECT_FALSE(stoppedOnServer(green));
    // A selling tile stops its product on the server.
    ASSERT_TRUE(s.product.clickCell(0, 0));
    EXPECT_EQ(s.product.cell(0, 0)[0], '@');
    EXPECT_TRUE(stoppedOnServer(tea));
    // The second of two products named alike: that one, not the first.
    ASSERT_TRUE(s.product.clickCell(5 % s.product.ColCount(), 5 / s.product.ColCount()));
    EXPECT_TRUE(stoppedOnServer(twin2));
    EXPECT_FALSE(stoppedOnServer(twin1));
    // A product gone meanwhile: refused, the tile stays.
    ASSERT_EQ(ask(REMOVE,
                  [&](WWWconnection& c) {
                    putString(c, "Product");
                    putValue<std::int32_t>(c, shake);
                  }),
              STATUS_DONE);
    // The product was removed on the server while its tile was still on the board, so the touch
    // ends in this box and the tile text must not change.
    expectBox("無法更改");
    const std::string before = s.product.cell(2, 0);
    ASSERT_TRUE(s.product.clickCell(2, 0));
    EXPECT_EQ(s.product.cell(2, 0), before);
    // Another category.
    ASSERT_TRUE(s.category.clickCell(1, 0));
    EXPECT_EQ(s.product.cell(0, 0), "<#49407@#薯條##5");
    // The blank second cell shows that the tiles of the larger category were cleared.
    EXPECT_EQ(s.product.cell(1, 0), "");
    s.pressKey(ui::vk::Escape);
  });
  // Loaded again: stock 0 still reads "0" from the server.
  TStopForm again(nullptr, &list);
  // The earlier touch turned the tile only on that open board. A new dialog works the mark out
  // from the stock of 0 again, so the @ is back.
  showStop(again, [&](TStopForm& s) { EXPECT_EQ(s.product.cell(1, 0), "@#49407@#綠茶##0"); });
}

// At each screen width drink mode gives more and smaller tiles: 10 columns against 5 at 1366, 12
// against 7 at 1920 and 8 against 4 at 1024. Both boards of the dialog share one layout.
TEST_F(PickerDialogs, StopSaleLaysTheBoardsOutByScreenWidthAndDrinkMode) {
  const std::int32_t drinks = category("飲品");
  ASSERT_GT(product(drinks, {"D1", "紅茶"}), 0);
  ASSERT_GT(product(drinks, {"D4", "水", 5, 10, true}), 0);
  struct Case {
    int width;
    bool drinkMode;
    int columns, columnWidth, rowHeight, font;
  } cases[] = {{1366, true, 10, 75, 40, 10},  {1920, false, 7, 190, 80, 24}, {1920, true, 12, 112, 50, 12},
               {1366, false, 5, 140, 80, 24}, {1024, true, 8, 60, 35, 8},    {1024, false, 4, 190, 70, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.drinkMode ? " drink" : ""));
    // Width and mode are set before the form is built, and each case builds a new form.
    ui::Screen().Width = c.width;
    currentSystemOption->drinkMode = c.drinkMode;
    TStopForm f(nullptr, &list);
    showStop(f, [&](TStopForm& s) {
      for (const ui::TStringGrid* g : {&s.category, &s.product}) {
        EXPECT_EQ(g->ColCount(), c.columns);
        EXPECT_EQ(g->ColWidths[0], c.columnWidth);
        EXPECT_EQ(g->DefaultRowHeight(), c.rowHeight);
        EXPECT_EQ(g->Font.Size(), c.font);
      }
      EXPECT_EQ(s.Memo1.Width, c.columnWidth);
    });
  }
  // The stock drawn in purple at the corner, "999" as "n", with showQuantity.
  ui::Screen().Width = 1366;
  currentSystemOption->drinkMode = false;
  currentFloorPlan->showQuantity = true;
  TStopForm f(nullptr, &list);
  showStop(f, [&](TStopForm& s) {
    const std::vector<ui::CanvasOp> ops = ui::headless::paint(s.product);
    std::vector<std::string> purple;
    for (const ui::CanvasOp& op : ops) {
      if (op.kind == ui::CanvasOpKind::TextOut && op.font.Color == ui::clPurple) purple.push_back(op.text);
    }
    // The tea has a stock of 5; the water is kept without stock, so its 999 is drawn as n.
    EXPECT_EQ(purple, (std::vector<std::string>{"5", "n"}));
    // A selling tile of colour 0x00C0FF (its own colour over the yellow).
    EXPECT_EQ(fillAt(ops, s.product.CellRect(0, 0)), static_cast<ui::TColor>(0x00C0FF));
  });
}

// A name such as 大 奶茶 is split at the blank into the variant 大 and the base name 奶茶. Products
// sharing a base name get one tile, and the variants are offered after it is touched.
TEST_F(PickerDialogs, QuickSelectShowsBaseNamesThenVariantsAndClosesOnOneProduct) {
  const std::int32_t drinks = category("飲品");
  const std::int32_t plain = category("單品");
  ASSERT_GT(product(drinks, {"Q1", "大 奶茶"}), 0);
  ASSERT_GT(product(drinks, {"Q2", "小 奶茶"}), 0);
  ASSERT_GT(product(drinks, {"Q3", "奶茶"}), 0);
  ASSERT_GT(product(drinks, {"Q4", "熱 咖啡", 0}), 0);
  ASSERT_GT(product(plain, {"U1", "蛋糕"}), 0);
  ASSERT_GT(product(plain, {"U2", "大 麵包"}), 0);

  ASSERT_TRUE(narrow("飲品"));
  TQuickSelectForm f(nullptr, &list);
  EXPECT_EQ(showQuick(f,
                      [&](TQuickSelectForm& q) {
                        // Three products share this tile and each has a stock of 5, yet it shows 5
                        // and not the sum of 15.
                        EXPECT_EQ(q.product.cell(0, 0), "49407@#奶茶##5");
                        EXPECT_EQ(q.product.cell(1, 0), "@#49407@#咖啡##0");
                        EXPECT_EQ(q.product.cell(2, 0), "");
                        ASSERT_TRUE(q.product.clickCell(0, 0));
                        // Three products still match, so the dialog stays open and offers the
                        // variants.
                        EXPECT_EQ(q.ModalResult, 0);
                        EXPECT_EQ(list.dataRowCount(), 3);
                        // "奶茶" alone has no blank: no variant of its own.
                        EXPECT_EQ(cells(q.category), (std::vector<std::string>{"大", "小"}));
                        // A sold-out tile does nothing without allowNegative.
                        ASSERT_TRUE(q.product.clickCell(1, 0));
                        EXPECT_EQ(q.ModalResult, 0);
                        // The touch on the sold-out tile left the earlier choice in place, so the
                        // variant touched next still belongs to 奶茶.
                        EXPECT_EQ(q.baseName, "奶茶");
                        ASSERT_TRUE(q.category.clickCell(0, 0));
                      }),
            ui::mrOk);
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.product(1).name, "大 奶茶");

  // With allowNegative the sold-out tile is chosen like any other.
  currentSystemOption->allowNegative = true;
  // The last dialog left the picker on a single product, so it is narrowed to the whole category
  // again before each new one.
  ASSERT_TRUE(narrow("飲品"));
  TQuickSelectForm g(nullptr, &list);
  EXPECT_EQ(showQuick(g, [&](TQuickSelectForm& q) { ASSERT_TRUE(q.product.clickCell(1, 0)); }), ui::mrOk);
  EXPECT_EQ(list.product(1).name, "熱 咖啡");

  // Unique base names close at the first touch; below the tiles: Cancel.
  ASSERT_TRUE(narrow("單品"));
  TQuickSelectForm h(nullptr, &list);
  // 麵包 has a variant in its name but is the only product with that base name, so no second touch
  // is needed.
  EXPECT_EQ(showQuick(h, [&](TQuickSelectForm& q) { ASSERT_TRUE(q.product.clickCell(1, 0)); }), ui::mrOk);
  EXPECT_EQ(list.product(1).name, "大 麵包");
  ASSERT_TRUE(narrow("單品"));
  TQuickSelectForm k(nullptr, &list);
  EXPECT_EQ(showQuick(k,
                      [&](TQuickSelectForm& q) {
                        const ui::TRect last = q.product.CellRect(0, q.product.RowCount() - 1);
                        // The point lies 20 pixels under the bottom edge of the last row, outside
                        // the cells.
                        ASSERT_TRUE(q.product.clickAt(last.Left + 5, last.Bottom + 20));
                      }),
            ui::mrCancel);
}

}  // namespace
