// The night-market screen's payments, fees, discounts, offers and touch
// grids as its cashier works them: a real ZorvantaServer process on a
// loopback port, the till logged in through its main window, the screen
// headless with every pad and question answered by the responder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/number_pads.h"
#include "client/orders/night/sos_form.h"
#include "client/orders/tests/board_seeds.h"
#include "client/orders/tests/order_screen_test.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "schema/promotion.h"
#include "schema/category_code.h"
#include "ui/headless.h"
#include "link/records/sales_orders.h"

namespace {

class NightScreen : public OrderScreenTest {
 protected:
  void seed() override {
    food = addCategory("小吃");
    drinks = addCategory("飲料");
    ASSERT_GT(drinks, 0);
    onlyPaymentMethods({paymentMethod("現金", true), paymentMethod("信用卡", false, 0.03f),
                        paymentMethod("禮券", false)});
    // The sales categories: a take-away one first.
    removeAllOf("SOCategory");
    for (const char* name : {"外帶", "內用"}) {
      SOCategory c;
      c.name = name;
      ASSERT_GT(admin->insert("SOCategory", c), 0);
    }
  }
  // What the board seeds need of a fixture.
  WWWconnection& con() { return admin->connection(); }
  std::int32_t exchange(std::int32_t command) {
    if (!sendCommand(con(), command) || !receiveMessage(con())) return INT32_MIN;
    return getValue<std::int32_t>(con());
  }
  std::int32_t productCategory = 0;
  void SetUp() override {
    OrderScreenTest::SetUp();
    if (HasFatalFailure()) return;
    addProduct("一百", "P100", 100, food);
    addProduct("二百", "P200", 200, food);
    addProduct("三十", "P30", 30, food);
    addProduct("四五", "P45", 45, food);
    addProduct("紅茶", "T30", 30, drinks);
    addProduct("奶茶", "M25", 25, drinks);
  }
  std::unique_ptr<TSOSForm> openNight() {
    auto f = std::make_unique<TSOSForm>(main.get());
    f->prepareOpening(main->branch.ItemIndex());
    EXPECT_TRUE(f->askEmployee());  // the logged-in employee's rights
    f->Show();
    return f;
  }
  static std::vector<std::string> prices(TSOSForm& f) {
    std::vector<std::string> out;
    for (int r = 1; r < f.grid.RowCount() && !f.grid.cell(0, r).empty(); ++r) out.push_back(f.grid.cell(4, r));
    return out;
  }
  // A text typed into a box of the screen and Enter pressed there.
  static void enter(TSOSForm& f, ui::TEdit& box, const std::string& text) {
    box.setText(text);
    char key = '\r';
    if (&box == &f.discountRate) f.discountRateKeyPress(&box, key);
    else if (&box == &f.feeRate) f.feeRateKeyPress(&box, key);
    else box.OnKeyPress(&box, key);
  }
  // The night market's pad, answered by a discount key.
  void discountKey(const char* caption) {
    responder().expectForm("TNumPadSForm").answer([caption](ui::TForm& form) {
      auto& pad = dynamic_cast<TNumPadSForm&>(form);
      EXPECT_FALSE(pad.Panel1.Visible);  // only the discount keys
      ASSERT_NE(pad.discountKey(caption), nullptr) << caption;
      ASSERT_TRUE(pad.discountKey(caption)->click());
    });
  }
  std::int32_t food = 0, drinks = 0;
};

TEST_F(NightScreen, DiscountKeysAndTypedRatesWorkFromListOrCurrentPrices) {
  auto f = openNight();
  scan(*f, "P100");
  scan(*f, "P45");
  ASSERT_TRUE(f->discountRate.Enabled);
  discountKey("九折");
  f->Label8Click(&f->Label8);
  EXPECT_EQ(f->discountRate.Text(), "0.90");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"90", "41"}));
  discountKey("原價");
  f->Label8Click(&f->Label8);
  EXPECT_EQ(f->discountRate.Text(), "0");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"100", "45"}));
  // "T": ten percent off the prices as they stand, twice over.
  enter(*f, f->discountRate, "T0.9");
  EXPECT_EQ(f->discountRate.Text(), "0.9");
  enter(*f, f->discountRate, "T0.9");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"81", "37"}));
  // Not a number: the prices stay.
  question("單價錯誤.", true);
  enter(*f, f->discountRate, "九折");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"81", "37"}));
}

TEST_F(NightScreen, TheActualAmountIsTakenAsTypedAndItsProfitIsAShortMoneyText) {
  currentEmployee->productCost = true;
  auto f = openNight();
  scan(*f, "P100");
  scan(*f, "P45");
  responder().expectForm("TNumPadSForm").answer([](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadSForm&>(form);
    EXPECT_EQ(pad.num.Text(), "145.00");
    pad.num.setText("155");
    form.ModalResult = ui::mrOk;
  });
  f->noChangeButtonClick(&f->noChangeButton);
  EXPECT_EQ(f->stockLeft.Caption, "利潤: 10");
  EXPECT_EQ(f->totalAmount.Text(), "155.00");
}

TEST_F(NightScreen, AnAmountOffLeavesTheOrderExactlyThatMuchBelowTheSale) {
  auto f = openNight();
  scan(*f, "P30");
  scan(*f, "T30");
  scan(*f, "P45");
  enter(*f, f->discountRate, "100");
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"2", "1", "2"}));
  EXPECT_EQ(f->saleAmount.Text(), "5.00");
}

TEST_F(NightScreen, TheFirstMethodsFeeIsEveryLinesSurchargeAndAFreeMethodTakesThemOff) {
  auto f = openNight();
  scan(*f, "P100");
  scan(*f, "P200");
  f->payment.setItemIndex(1);  // 信用卡, fee 0.03
  f->paymentChange(&f->payment);
  EXPECT_EQ(f->feeRate.Text(), "3.00");
  EXPECT_EQ(f->grid.cell(7, 1), "3");
  EXPECT_EQ(f->grid.cell(7, 2), "6");
  EXPECT_EQ(f->receive.Text(), f->totalAmount.Text());
  // The handling fee is not added on top of line surcharges.
  enter(*f, f->feeRate, "5");
  EXPECT_EQ(f->totalAmount.Text(), "300.00");
  f->payment.setItemIndex(0);  // 現金, no fee
  f->paymentChange(&f->payment);
  EXPECT_EQ(f->feeRate.Text(), "0");
  EXPECT_EQ(f->grid.cell(7, 1), "0");
  EXPECT_EQ(f->grid.cell(7, 2), "0");
}

TEST_F(NightScreen, TheHandlingFeeIsARateOfWhatMethodsWithAFeeBringAndTheLastPaymentTakesIt) {
  auto f = openNight();
  scan(*f, "P100");
  scan(*f, "P200");
  f->payment.setItemIndex(1);   // 信用卡 (fee), chosen without its surcharge
  f->payment2.setItemIndex(0);  // 現金
  f->receive.setText("200");
  f->receive2.setText("100");
  enter(*f, f->feeRate, "5");
  EXPECT_EQ(f->totalFee.Text(), "10");
  EXPECT_EQ(f->totalAmount.Text(), "310.00");
  EXPECT_EQ(f->receive2.Text(), "110.00");
  // A rate that is no number changes nothing.
  f->receive2.setText("100");
  question("手續費率錯誤.", true);
  enter(*f, f->feeRate, "五");
  EXPECT_EQ(f->receive2.Text(), "100");
  EXPECT_EQ(f->totalAmount.Text(), "310.00");
}

TEST_F(NightScreen, ThePaymentPadOffersTheMethodsAndTheThirdStartsFromTheSecond) {
  auto f = openNight();
  scan(*f, "P100");
  responder().expectForm("TNumPadSForm").answer([](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadSForm&>(form);
    EXPECT_EQ(pad.grid.cell(0, 0), "現金");
    EXPECT_EQ(pad.grid.cell(1, 0), "信用卡");
    EXPECT_TRUE(pad.noProductPrint.Visible);
    EXPECT_EQ(pad.num.Text(), "100");
    pad.num.setText("60");
    pad.noProductPrint.setChecked(true);
    form.ModalResult = ui::mrOk;
  });
  f->receiveLabelClick(&f->receiveLabel);
  EXPECT_TRUE(f->skipProductPrint);
  // The receipt lists no lines; the kitchen tickets still print.
  EXPECT_TRUE(f->receiptScreen().noProductPrint);
  EXPECT_FALSE(f->noProductPrint);
  EXPECT_EQ(f->receive.Text(), "60.00");
  EXPECT_EQ(f->receive2.Text(), "40.00");
  responder().expectForm("TNumPadSForm").answer([](ui::TForm& form) {
    EXPECT_EQ(dynamic_cast<TNumPadSForm&>(form).num.Text(), "40.00");
    form.ModalResult = ui::mrCancel;
  });
  f->receiveLabelClick(&f->receiveLabel3);
  // "C" on the first payment: the order's total, nothing typed after it.
  f->discountRateClick(&f->receive);
  f->Button1Click(&f->keyClear);
  EXPECT_EQ(f->receive.Text(), f->totalAmount.Text());
}

TEST_F(NightScreen, OtherPaymentsAreTypedOnTheNightPadWithItsDiscountKeys) {
  auto f = openNight();
  scan(*f, "P100");
  for (ui::TLabel* label : {&f->payLabel, &f->couponDiscountLabel, &f->markDiscountLabel}) {
    responder().expectForm("TNumPadSForm").answer([](ui::TForm& form) {
      auto& pad = dynamic_cast<TNumPadSForm&>(form);
      EXPECT_TRUE(pad.dPanel.Visible);
      EXPECT_EQ(pad.num.Text(), "0");
      pad.num.setText("10");
      form.ModalResult = ui::mrOk;
    });
    f->receive.setText("55");
    f->payLabelClick(label);
  }
  EXPECT_EQ(f->couponDiscount.Text(), "10.00");
  EXPECT_EQ(f->markDiscount.Text(), "10.00");
  // Each entry starts the tender again from the amount payable.
  EXPECT_EQ(f->receive.Text(), f->payable.Text());
}

TEST_F(NightScreen, TheGuestsAreTypedOnTheNightPadStartingFromTheBox) {
  auto f = openNight();
  f->personCount.setText("2");
  responder().expectForm("TNumPadSForm").answer([](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadSForm&>(form);
    EXPECT_FALSE(pad.dPanel.Visible);
    EXPECT_EQ(pad.num.Text(), "2");
    pad.num.setText("6");
    form.ModalResult = ui::mrOk;
  });
  f->Label6Click(&f->Label6);
  EXPECT_EQ(f->personCount.Text(), "6");
  EXPECT_EQ(f->order().personCount, 6);
}

TEST_F(NightScreen, DeleteAsksAndTheSeatButtonsEndTheScreenOnlyWhileShown) {
  auto f = openNight();
  question("刪除此單嗎?", false);
  f->deleteButtonClick(&f->deleteButton);
  EXPECT_EQ(f->ModalResult, 0);
  question("刪除此單嗎?", true);
  f->deleteButtonClick(&f->deleteButton);
  EXPECT_EQ(f->ModalResult, so_result::deleted);
  f->ModalResult = 0;
  f->breakButton.Visible = f->changeButton.Visible = false;
  f->breakButtonClick(nullptr);
  f->changeButtonClick(nullptr);
  EXPECT_EQ(f->ModalResult, 0);
  f->breakButton.Visible = true;
  f->breakButtonClick(nullptr);
  EXPECT_EQ(f->ModalResult, so_result::hold);
  f->changeButton.Visible = true;
  f->changeButtonClick(nullptr);
  EXPECT_EQ(f->ModalResult, so_result::changeSeat);
}


// ---- the touch grids ---------------------------------------------------------------------------

// A line as the tests compare it.
struct Line {
  std::string name;
  std::int32_t quantity;
  std::int32_t mark;
  bool operator==(const Line&) const = default;
};
void PrintTo(const Line& l, std::ostream* os) { *os << l.name << " x" << l.quantity << " m" << l.mark; }

class NightBoards : public BoardSeeds<NightScreen> {
 protected:
  void SetUp() override {
    NightScreen::SetUp();
    if (HasFatalFailure()) return;
    seedBoards();
  }
  void TearDown() override {
    currentSystemOption.clear();
    NightScreen::TearDown();
  }
  static void tap(TSOSForm& f, int col, int row) {
    f.product.setCol(col);
    f.product.setRow(row);
    f.productClick(nullptr);
  }
  // A deal on a category (its quantity or amount) with one reward item.
  void addDeal(const char* name, std::int32_t category, std::int32_t quantity, float amount, std::int32_t reward) {
    Discount deal;
    deal.name = name;
    deal.quantity = quantity;
    deal.amount = amount;
    deal.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    ASSERT_GT(admin->request(INSERT, [&](WWWconnection& c) {
      putString(c, "Discount");
      writeRecord(deal, c);
      putValue<std::int32_t>(c, 1);
      DiscountItem item;
      item.quantity = 1;
      item.price = 0;
      item.product = dbReference<Product>(static_cast<oid_t>(reward));
      writeRecord(item, c);
    }), 0);
  }
  static std::vector<Line> lines(TSOSForm& f) {
    std::vector<Line> out;
    for (const orders::OrderLine& l : f.order().lines)
      if (l.product != 0) out.push_back({l.name, l.quantity, l.mark});
    return out;
  }
};


TEST_F(NightBoards, TilesAreColourAndNameAndOnlySellableTapsAdd) {
  ASSERT_GT(product({"售完", "P2", 30, 0}), 0);
  ASSERT_GT(product({"清水", "P3", 10, 0, true}), 0);
  ASSERT_GT(product({"奶茶", "P4", 25, 12}), 0);
  auto f = openNight();
  // The category's tiles.
  bool found = false;
  for (int r = 0; r < f->category.RowCount() && !found; ++r)
    for (int c = 0; c < f->category.ColCount() && !found; ++c)
      if (f->category.cell(c, r) == "餐點") {
        f->category.setCol(c);
        f->category.setRow(r);
        f->categoryClick(nullptr);
        found = true;
      }
  ASSERT_TRUE(found);
  const std::string face = std::to_string(static_cast<std::int32_t>(0x8000000Fu));
  EXPECT_EQ(f->product.cell(0, 0), "@" + face + "@售完");
  EXPECT_EQ(f->product.cell(1, 0), "<" + face + "@清水");
  EXPECT_EQ(f->product.cell(2, 0), face + "@奶茶");
  f->product.setDefaultRowHeight(80);
  const std::vector<ui::CanvasOp> ops = ui::headless::paint(f->product);
  auto fill = [&](int col) {
    for (const ui::CanvasOp& op : ops)
      if (op.kind == ui::CanvasOpKind::FillRect && op.rect == f->product.CellRect(col, 0)) return op.brushColor;
    return static_cast<ui::TColor>(-1);
  };
  EXPECT_EQ(fill(0), ui::clSilver);
  EXPECT_EQ(fill(1), ui::clYellow);
  bool nameDrawn = false;
  for (const ui::CanvasOp& op : ops) nameDrawn = nameDrawn || (op.kind == ui::CanvasOpKind::TextOut && op.text == "奶茶");
  EXPECT_TRUE(nameDrawn);
  // Sold out: a touch does nothing; "999" is chosen as any other.
  tap(*f, 0, 0);
  EXPECT_TRUE(lines(*f).empty());
  tap(*f, 1, 0);
  EXPECT_EQ(lines(*f), (std::vector<Line>{{"清水", 1, productCategory}}));
  // With enterQuantity the line is added first and the night market's own
  // quantity pad opens on it.
  currentSystemOption->enterQuantity = true;
  TSOSForm& screen = *f;
  responder().expectForm("TNumPadSForm").answer([&screen](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadSForm&>(form);
    EXPECT_EQ(lines(screen).size(), 2u);  // already on the order
    EXPECT_EQ(screen.currentRow, 2);
    EXPECT_EQ(pad.num.Text(), "1");
    EXPECT_FALSE(pad.dPanel.Visible);
    pad.num.setText("3");
    form.ModalResult = ui::mrOk;
  });
  tap(*f, 2, 0);
  ASSERT_EQ(lines(*f).size(), 2u);
  EXPECT_EQ(lines(*f)[1].quantity, 3);
  EXPECT_EQ(f->grid.cell(3, 2), "3");
  // Touched again, the product joins its line and the pad opens on that
  // line; cancelled, the line keeps what the touch gave it.
  responder().expectForm("TNumPadSForm").answer([&screen](ui::TForm& form) {
    EXPECT_EQ(screen.currentRow, 1);
    EXPECT_EQ(dynamic_cast<TNumPadSForm&>(form).num.Text(), "2");
    form.ModalResult = ui::mrCancel;
  });
  tap(*f, 1, 0);
  EXPECT_EQ(lines(*f), (std::vector<Line>{{"清水", 2, productCategory}, {"奶茶", 3, productCategory}}));
}

TEST_F(NightBoards, OptionCellsFollowTheEmployeeAndTheShopsSmallPrint) {
  auto f = openNight();
  f->option.setFixedRows(0);
  f->option.setFixedCols(0);
  f->option.DefaultColWidth = 64;
  f->option.setColCount(2);
  f->option.setRowCount(1);
  f->option.ColWidths.assign(2, 64);
  f->option.setDefaultRowHeight(60);
  const std::string spaced = "ABCDEFGHIJKLMNO QRSTUVWXYZ", solid = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  struct Case {
    bool heldOnly, compact;
    std::string name;
    std::vector<std::pair<int, std::string>> drawn;  // y below the cell's top, text
    int fontSize;                                    // 0: the grid's own
  };
  const int own = f->option.Font.Size();
  const std::vector<Case> cases = {
      // Held orders only: broken at the blank before byte 23, big lines.
      {true, false, spaced, {{15, "ABCDEFGHIJKLMNO"}, {45, "QRSTUVWXYZ"}}, 0},
      {true, true, solid, {{15, solid.substr(0, 22)}, {45, solid.substr(22)}}, 0},
      {true, false, "SHORTNAME LONGER", {{-1, "SHORTNAME LONGER"}}, 0},
      // The shop's small print: broken before byte 20, size 8 kept.
      {false, true, spaced, {{5, "ABCDEFGHIJKLMNO"}, {25, "QRSTUVWXYZ"}}, 8},
      {false, true, solid, {{5, solid.substr(0, 19)}, {25, solid.substr(19)}}, 8},
      // Neither: one line, whatever its width.
      {false, false, solid, {{-1, solid}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.heldOnly ? " held only" : "") + (c.compact ? " compact" : ""));
    currentEmployee->toOnly = c.heldOnly;
    clientSettings().compactOptionCells = c.compact;
    f->option.Font.setSize(own);
    f->option.Cells[0][0] = "7;10@" + c.name;
    f->option.Cells[1][0] = "";
    const ui::TRect cell = f->option.CellRect(0, 0);
    std::vector<std::pair<int, std::string>> drawn;
    for (const ui::CanvasOp& op : ui::headless::paint(f->option))
      if ((op.kind == ui::CanvasOpKind::TextOut || op.kind == ui::CanvasOpKind::TextRect) && !op.text.empty() &&
          op.x == cell.Left + 1 && op.y >= cell.Top && op.y < cell.Bottom)
        drawn.emplace_back(c.drawn.size() == 1 ? -1 : op.y - cell.Top, op.text);
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(f->option.Font.Size(), c.fontSize == 0 ? own : c.fontSize);
  }
  currentEmployee->toOnly = false;
  clientSettings().compactOptionCells = false;
}

TEST_F(NightBoards, ADealSplitsTheLineItCountsAndOnlyAReachedDealAddsItsReward) {
  const std::int32_t tea = product({"奶茶", "P4", 30});
  const std::int32_t gift = product({"小菜", "G1", 15});
  ASSERT_GT(gift, 0);
  addDeal("三杯送一", productCategory, 3, 0, gift);
  addDeal("飲料滿百", drinks, 0, 100, gift);
  struct Case {
    std::vector<std::pair<const char*, std::int32_t>> scans;  // code, quantity
    std::vector<Line> after;
  };
  const std::vector<Case> cases = {
      // 3 of the category against a line of 5: 3 counted, 2 left, the reward.
      {{{"P4", 5}}, {{"奶茶", 3, 0}, {"奶茶", 2, productCategory}, {"小菜", 1, -1}}},
      // Against 1 and 1 the deal is not reached: nothing changes.
      {{{"P4", 1}, {"G1", 1}}, {{"奶茶", 1, productCategory}, {"小菜", 1, productCategory}}},
      // 100 against 4 x 30: four pieces reach it, the line stays whole.
      {{{"T30", 4}}, {{"紅茶", 4, 0}, {"小菜", 1, -1}}},
  };
  for (const Case& c : cases) {
    auto f = openNight();
    for (const auto& [code, quantity] : c.scans) {
      scan(*f, code);
      f->order().lines.back().quantity = quantity;
    }
    f->recomputeTotals();
    f->showLines();
    f->findDiscounts();
    if (f->dealOpen) tap(*f, 0, 0);
    EXPECT_EQ(lines(*f), c.after) << c.scans.front().first;
    (void)tea;
  }
}

TEST_F(NightBoards, TheLineGridPagesWholePagesTheOptionPanelTogglesAndTakeAwayHasNoFee) {
  auto f = openNight();
  f->grid.setRowCount(40);
  f->grid.Height = f->grid.DefaultRowHeight() * 10;
  f->grid.setTopRow(1);
  f->pageDownButtonClick(nullptr);
  EXPECT_EQ(f->grid.TopRow(), 11);
  f->pageUpButtonClick(nullptr);
  EXPECT_EQ(f->grid.TopRow(), 1);
  f->pageUpButtonClick(nullptr);
  EXPECT_EQ(f->grid.TopRow(), 1);
  // The option panel shows and hides the option grid; the pages stay.
  const bool pages = f->PageControl1.Visible;
  const bool options = f->option.Visible;
  f->optionPanelClick(nullptr);
  EXPECT_EQ(f->option.Visible, !options);
  EXPECT_EQ(f->nextOption.Visible, !options);
  f->optionPanelClick(nullptr);
  EXPECT_EQ(f->option.Visible, options);
  EXPECT_EQ(f->PageControl1.Visible, pages);
  // "外帶" unticks the fee, any other category ticks it.
  ASSERT_EQ(f->soCategory.Items.size(), 2u);
  bool canSelect = true;
  for (int round = 0; round < 2; ++round) {
    for (int col = 0; col < 2; ++col) {
      f->catGridSelectCell(&f->catGrid, col, 0, canSelect);
      EXPECT_EQ(f->feeLabel.Checked(), f->soCategory.Items[static_cast<std::size_t>(col)] != "外帶");
    }
  }
}

TEST_F(NightBoards, AHeldOrderCellLoadsThatOrder) {
  // Held on another screen as the seat map holds an order: the seat's
  // screen, a scan, 分座.
  responder().expectForm("TSOForm").answer([](ui::TForm& s) {
    auto& other = dynamic_cast<TSOForm&>(s);
    scan(other, "T30");
    ASSERT_TRUE(other.breakButton.click());
  });
  registerOrderScreens();
  // A free seat of the main window, as its seat map opens one.
  SeatTicket seat;
  seat.desk.col = seat.desk.row = 9;
  main->openSaleForSeat(*main->mainMenu, "", seat);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  auto f = openNight();
  f->toButton.Visible = true;
  f->toButton.Caption = "顯示暫存單";
  f->toButtonClick(&f->toButton);
  ASSERT_FALSE(f->product.cell(0, 0).empty());
  tap(*f, 0, 0);
  EXPECT_EQ(lines(*f), (std::vector<Line>{{"紅茶", 1, drinks}}));
  EXPECT_EQ(f->order().heldOrderIds.size(), 1u);
}

// The board cell whose tile shows `name` (a product's "colour@name", or a
// tile of the boards' common form); -1, -1 when none.
std::pair<int, int> tileOf(const ui::TStringGrid& g, const std::string& name) {
  for (int r = 0; r < g.RowCount(); ++r)
    for (int c = 0; c < g.ColCount(); ++c) {
      const std::string& t = g.cell(c, r);
      if (t == name || t.find("@#" + name + "##") != std::string::npos ||
          (t.size() > name.size() && t.ends_with("@" + name)))
        return {c, r};
    }
  return {-1, -1};
}

TEST_F(NightBoards, InPackageModeATapOnALineListsItsCategoryAndTheNextTileSwapsItsProduct) {
  const std::int32_t rice = product({"白飯", "S1", 20});
  const std::int32_t tea = product({"檸茶", "S4", 12});
  const std::int32_t coffee = product({"咖啡", "S5", 18});
  ASSERT_GT(coffee, 0);
  ASSERT_GT(setMeal("午餐", "A餐", {{rice, 1, 50}, {tea, 1, 10}}), 0);
  auto f = openNight();
  ASSERT_TRUE(f->packagePanel.click());
  // The set-meal board's one tile.
  ASSERT_FALSE(f->product.cell(0, 0).empty());
  ASSERT_TRUE(f->product.clickCell(0, 0));
  ASSERT_EQ(column(f->grid, 2), (std::vector<std::string>{"白飯", "檸茶"}));
  const std::string teaPrice = f->grid.cell(4, 2);
  // A tap on the tea's name: the board stays in package mode and lists the
  // products of the tea's category.
  ASSERT_TRUE(f->grid.clickCell(2, 2));
  EXPECT_EQ(f->currentRow, 2);
  EXPECT_TRUE(f->packagePanelActive);
  EXPECT_TRUE(f->packageSlotMode);
  const auto [cc, cr] = tileOf(f->product, "咖啡");
  ASSERT_GE(cc, 0) << f->product.cell(0, 0);
  EXPECT_GE(tileOf(f->product, "白飯").first, 0);
  // The coffee takes the tea's place; the line keeps its price.
  ASSERT_TRUE(f->product.clickCell(cc, cr));
  EXPECT_EQ(f->grid.cell(0, 2), std::to_string(coffee));
  EXPECT_EQ(f->grid.cell(2, 2), "咖啡");
  EXPECT_EQ(f->grid.cell(4, 2), teaPrice);
  EXPECT_EQ(column(f->grid, 2), (std::vector<std::string>{"白飯", "咖啡"}));
  // On the product panel a tap on a line's name swaps nothing: the next
  // tile is a new line.
  ASSERT_TRUE(f->productPanel.click());
  ASSERT_TRUE(f->grid.clickCell(2, 1));
  EXPECT_FALSE(f->packageSlotMode);
  EXPECT_TRUE(f->productPanelActive);
}

}  // namespace
