// The alternate order screen by touch: its boards, set meals, deals, the
// discount box, held orders, the number pad, the tender pad with stored
// value, and its layout on closing, against a real ZorvantaServer.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/orders/alt/tests/sol_board_test.h"
#include "client/orders/tests/back_office_lists.h"
#include "client/orders/tests/board_seeds.h"
#include "client/records/code_table_lists.h"
#include "client/forms/list_form.h"
#include "schema/promotion.h"
#include "link/records/wire_record.h"

namespace {

class SOLTouch : public SOLBoardTest {
 protected:
  // The keys of the 數字 page pressed one after another.
  static void press(TSOLForm& f, std::initializer_list<const char*> captions) {
    f.PageControl1.Visible = true;
    f.PageControl1.setActivePageIndex(7);
    for (const char* caption : captions) {
      bool found = false;
      for (auto& key : f.padKeys)
        if (key->Caption == caption) found = key->click();
      ASSERT_TRUE(found) << caption;
    }
  }
  static std::vector<std::string> prices(TSOLForm& f) {
    std::vector<std::string> out;
    for (const orders::OrderLine& l : f.order().lines)
      if (l.product != 0) out.push_back(orders::formatMoney(l.price, false, 2) + "x" + std::to_string(l.quantity));
    return out;
  }
  // A deal over a category (0: any), with its items (product, listed price).
  std::int32_t deal(const char* name, float amount, std::int32_t quantity, std::int32_t category,
                    const std::vector<std::pair<std::int32_t, float>>& items) {
    Discount d;
    d.name = name;
    d.amount = amount;
    d.quantity = quantity;
    d.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    return admin->request(INSERT, [&](WWWconnection& c) {
      putString(c, "Discount");
      writeRecord(d, c);
      putValue<std::int32_t>(c, static_cast<std::int32_t>(items.size()));
      for (auto [product, price] : items) {
        DiscountItem item;
        item.quantity = 1;
        item.price = price;
        item.product = dbReference<Product>(static_cast<oid_t>(product));
        writeRecord(item, c);
      }
    });
  }
  // A member with stored value and a stored-value password.
  std::int32_t member(const char* password, float couponLeft) {
    CustomerCategory members;
    members.name = "會員";
    const std::int32_t category = admin->insert("CustomerCategory", members);
    if (category <= 0) return category;
    Customer c;
    c.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
    c.id = "C9";
    c.name = "林小姐";
    c.couponLeft = couponLeft;
    return admin->request(INSERT, [&](WWWconnection& link) {
      putString(link, "Customer");
      const WireOrder& fields = wireOrderOf(static_cast<const Customer*>(nullptr));
      for (const WireField* field = fields.fields; field != fields.fields + fields.count; ++field) {
        if (std::string(field->name) == "password") putString(link, password);
        else writeWireRecord(link, &c, WireOrder{fields.table, field, 1});
      }
      putValue<std::int32_t>(link, 0);
    });
  }
  // A held order of `quantity` pieces stored by another till; its object
  // id and number.
  std::pair<std::int32_t, std::string> held(std::int32_t product, std::int32_t quantity) {
    auto other = openForm();
    other->FormShow(nullptr);
    other->order().lines = {lineOf(product, "30", quantity)};
    TO t;
    other->takeHeader();
    other->core().fillTO(t);
    t.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
    std::vector<std::int32_t> loaded;
    const orders::HeldOrderAnswer a = orders::storeHeldOrder(
        main->connection, t, [&](WWWconnection& c) { other->core().putLineBlocks(c, true); }, "", loaded);
    EXPECT_TRUE(a.stored) << a.refusal;
    // The held order not seen before (the reply names only its number).
    std::int32_t oid = 0;
    for (std::int32_t candidate = 1; candidate < 100000 && oid == 0; ++candidate)
      if (seenHeldOrders.count(candidate) == 0 && heldOrderStored(candidate)) oid = candidate;
    seenHeldOrders.insert(oid);
    putString(con(), "TO");
    putValue<std::int32_t>(con(), oid);
    if (exchange(SELECT) != STATUS_DONE) return {0, {}};
    TO stored;
    readRecord(stored, con());
    return {oid, std::string(stored.barcode)};
  }
  std::set<std::int32_t> seenHeldOrders;
  bool heldOrderStored(std::int32_t oid) {
    putString(con(), "TO");
    putValue<std::int32_t>(con(), oid);
    return exchange(SELECT) == STATUS_DONE;
  }
};

// ---- boards ----------------------------------------------------------------------------------

TEST_F(SOLTouch, ASoldOutButtonAddsOnlyBelowZeroAndANameOfNoProductGoesToItemEntryAsTyped) {
  const std::int32_t soldOut = product({"售完", "P2", 30, 0});
  const std::int32_t tea = product({"奶茶", "P4", 25, 12});
  ASSERT_GT(tea, 0);
  auto f = shown();
  const auto [sc, sr] = cellOf(f->product, "售完");
  ASSERT_GE(sc, 0);
  ASSERT_EQ(f->product.cell(sc, sr).substr(0, 2), "@#");
  ASSERT_TRUE(f->product.clickCell(sc, sr));
  EXPECT_TRUE(f->grid.cell(0, 1).empty());
  currentSystemOption->allowNegative = true;
  ASSERT_TRUE(f->product.clickCell(sc, sr));
  EXPECT_EQ(f->grid.cell(0, 1), std::to_string(soldOut));
  // A button whose name is no product's and no set meal's: item entry
  // takes the text itself (here a barcode).
  f->product.Cells[0][0] = "0@#P4##1";
  ASSERT_TRUE(f->product.clickCell(0, 0));
  EXPECT_EQ(f->grid.cell(0, 2), std::to_string(tea));
  EXPECT_EQ(f->totalAmount.Text(), "55.00");
}

TEST_F(SOLTouch, ASetMealLeavesOutItsHiddenItemAndAPlaceholderBecomesItsProduct) {
  const std::int32_t rice = product({"白飯", "S1", 20});
  const std::int32_t sauce = product({"醬汁", "S3", 5});
  const std::int32_t tea = product({"檸茶", "S4", 12});
  const std::int32_t rate = product({"九折", "D9", -0.9f});
  ASSERT_GT(setMeal("午餐", "A餐", {{rice, 1, 50}, {sauce, 1, 3, true}, {tea, 2, 10}}), 0);
  ASSERT_GT(setMeal("午餐", "折扣餐", {{rice, 1, 100}, {rate, 1, -0.9f}}), 0);
  auto f = shown();
  ASSERT_TRUE(f->packagePanel.click());
  EXPECT_EQ(f->packagePanel.BevelOuter, ui::TBevelCut::bvLowered);
  EXPECT_EQ(f->productPanel.BevelOuter, ui::TBevelCut::bvRaised);
  ASSERT_EQ(f->category.cell(0, 0), "午餐");
  const auto [mc, mr] = cellOf(f->product, "A餐");
  ASSERT_GE(mc, 0) << f->product.cell(0, 0);
  ASSERT_TRUE(f->product.clickCell(mc, mr));
  EXPECT_EQ(column(f->grid, 2), (std::vector<std::string>{"白飯", "檸茶"}));
  EXPECT_EQ(column(f->grid, 15), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(f->totalAmount.Text(), "70.00");
  // The last item priced as a rate of the order: entered as that product.
  f->clearOrder();
  const auto [dc, dr] = cellOf(f->product, "折扣餐");
  ASSERT_GE(dc, 0);
  ASSERT_TRUE(f->product.clickCell(dc, dr));
  EXPECT_EQ(column(f->grid, 2), (std::vector<std::string>{"白飯", "九折"}));
  EXPECT_EQ(f->grid.cell(15, 2), "0");
  EXPECT_EQ(f->totalAmount.Text(), "90.00");
}

TEST_F(SOLTouch, ATapOnASetMealLineListsItsTypeAndTheNextButtonSwapsItIn) {
  ProductBrand drinks;
  drinks.name = "飲品類";
  const std::int32_t brand = admin->insert("ProductBrand", drinks);
  ASSERT_GT(brand, 0);
  // The picker learns of the new type as a running till does: the list of
  // types opened and closed from the back-office menu.
  order_screen_test::visitCodeTable(responder(), *main, &TMainSetupForm::productBrandButton, "TProductBrandListForm",
                                    "飲品類");
  const std::int32_t rice = product({"白飯", "S1", 20});
  const std::int32_t tea = product({"檸茶", "S4", 12, 100, false, 0, {}, brand});
  const std::int32_t coffee = product({"咖啡", "S5", 18, 100, false, 5, {}, brand});
  ASSERT_GT(coffee, 0);
  ASSERT_GT(setMeal("午餐", "A餐", {{rice, 1, 50}, {tea, 1, 10}}), 0);
  auto f = shown();
  ASSERT_TRUE(f->packagePanel.click());
  const auto [mc, mr] = cellOf(f->product, "A餐");
  ASSERT_GE(mc, 0) << f->product.cell(0, 0);
  ASSERT_TRUE(f->product.clickCell(mc, mr));
  ASSERT_EQ(column(f->grid, 2), (std::vector<std::string>{"白飯", "檸茶"}));
  // A tap on the tea's name: the set-meal panel pressed, its type's products
  // on the board.
  ASSERT_TRUE(f->productPanel.click());
  ASSERT_TRUE(f->grid.clickCell(2, 2));
  EXPECT_EQ(f->currentRow, 2);
  EXPECT_EQ(f->packagePanel.BevelOuter, ui::TBevelCut::bvLowered);
  EXPECT_TRUE(f->packageSlotMode);
  const auto [cc, cr] = cellOf(f->product, "咖啡");
  ASSERT_GE(cc, 0) << f->product.cell(0, 0);
  EXPECT_LT(cellOf(f->product, "白飯").first, 0);
  // The coffee takes its place at the set price plus its surcharge.
  ASSERT_TRUE(f->product.clickCell(cc, cr));
  EXPECT_EQ(f->grid.cell(0, 2), std::to_string(coffee));
  EXPECT_EQ(f->grid.cell(2, 2), "咖啡");
  EXPECT_EQ(f->grid.cell(4, 2), "15.00");
  EXPECT_EQ(f->grid.cell(15, 2), "1");
  EXPECT_FALSE(f->packageSlotMode);
  // A line outside a set meal presses the product panel.
  ASSERT_TRUE(f->packagePanel.click());
  scan(*f, "S1");
  ASSERT_TRUE(f->grid.clickCell(2, 3));
  EXPECT_EQ(f->productPanel.BevelOuter, ui::TBevelCut::bvLowered);
  EXPECT_FALSE(f->packageSlotMode);
}

TEST_F(SOLTouch, F9MakesAFreeLineWhenThereIsNoneAndNothingOnAReadOnlyOrder) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  ASSERT_GT(tea, 0);
  auto f = shown();
  scan(*f, "T1");
  ASSERT_EQ(f->order().lines.size(), 1u);
  f->pressKey(ui::vk::F9);
  EXPECT_EQ(f->order().lines.size(), 2u);
  EXPECT_EQ(f->currentRow, 2);
  EXPECT_EQ(f->grid.RowCount(), 3);
  f->pressKey(ui::vk::F9);  // the free line is taken again
  EXPECT_EQ(f->order().lines.size(), 2u);
  f->savePrintButton.Visible = false;
  f->currentRow = 1;
  f->idActionExecute(nullptr);
  EXPECT_EQ(f->currentRow, 1);
}

// ---- the discount box ------------------------------------------------------------------------

TEST_F(SOLTouch, AnAmountOffSpreadsOverTheLinesAndRatesFollowTheShopsSwitches) {
  const std::int32_t a = product({"禮盒", "G1", 120});
  const std::int32_t b = product({"茶包", "G2", 40});
  ASSERT_GT(b, 0);
  auto f = shown();
  scan(*f, "G1");
  scan(*f, "G2");
  expectPad("2");
  ASSERT_TRUE(f->grid.clickCell(3, 2));
  ASSERT_EQ(prices(*f), (std::vector<std::string>{"120.00x1", "40.00x2"}));
  // 50 on the pad into the discount box, Enter on the pad.
  ASSERT_TRUE(f->discountRate.Enabled);
  f->PageControl1.setActivePageIndex(0);
  ASSERT_TRUE(f->discountRate.click());
  press(*f, {"5", "0", "Enter"});
  EXPECT_EQ(prices(*f), (std::vector<std::string>{"90.00x1", "30.00x2"}));
  EXPECT_EQ(f->keypadTarget, &f->barcode);
  // A rate of 0 puts the list prices back (changeDiscount, orginalPriceDiscount),
  // but not on a refill line.
  currentSystemOption->changeDiscount = true;
  currentSystemOption->orginalPriceDiscount = true;
  auto g = shown();
  scan(*g, "G1");
  scan(*g, "G2");
  g->order().lines[1].optionNames = "續杯";
  g->order().lines[1].price = orders::Money::parse("20");
  g->order().lines[0].price = orders::Money::parse("100");
  g->showLines();
  g->discountRate.setText("0");
  char enter = '\r';
  g->discountRateKeyPress(&g->discountRate, enter);
  EXPECT_EQ(prices(*g), (std::vector<std::string>{"120.00x1", "20.00x1"}));
  // Without changeDiscount a second rate leaves the lines the first one changed.
  currentSystemOption->changeDiscount = false;
  auto h = shown();
  scan(*h, "G1");
  scan(*h, "G2");
  h->discountRate.setText("0.9");
  enter = '\r';
  h->discountRateKeyPress(&h->discountRate, enter);
  ASSERT_EQ(prices(*h), (std::vector<std::string>{"108.00x1", "36.00x1"}));
  h->discountRate.setText("0.5");
  enter = '\r';
  h->discountRateKeyPress(&h->discountRate, enter);
  EXPECT_EQ(prices(*h), (std::vector<std::string>{"108.00x1", "36.00x1"}));
  // The label's pad: 85 is 0.85, 100 the list price.
  expectPad("85");
  ASSERT_TRUE(h->Label8.click());
  EXPECT_EQ(h->discountRate.Text(), "0.85");
}

// ---- deals -----------------------------------------------------------------------------------

TEST_F(SOLTouch, AnAmountDealUsesTheFewestPiecesAndAFreeCheapestItemTakesTheCheapestPrice) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  const std::int32_t cake = product({"蛋糕", "K1", 50});
  const std::int32_t pie = product({"派", "K2", 40});
  const std::int32_t gift = product({"贈品", "F1", 0});
  ASSERT_GT(deal("滿100送", 100, 0, productCategory, {{gift, 0}}), 0);
  ASSERT_GT(deal("兩件平一件", 0, 2, productCategory, {{gift, -0.1f}}), 0);
  ASSERT_GT(deal("無門檻", 0, 0, productCategory, {{gift, 0}}), 0);
  ASSERT_GT(tea + cake + pie, 0);
  auto f = shown();
  scan(*f, "T1");
  expectPad("5");
  ASSERT_TRUE(f->grid.clickCell(3, 1));
  // Both reached; the one without thresholds never.
  EXPECT_EQ(f->discount.cell(0, 0), "滿100送");
  EXPECT_EQ(f->discount.cell(0, 1), "兩件平一件");
  EXPECT_EQ(f->discount.RowCount(), 2);
  // Opened: its one item is applied at once.
  f->discount.setRow(0);
  f->discountClick(&f->discount);
  // 100 of 30 a piece: four pieces used, one left to count again.
  ASSERT_EQ(f->order().lines.size(), 3u);
  EXPECT_EQ(f->order().lines[0].quantity, 4);
  EXPECT_EQ(f->order().lines[0].mark, 0);
  EXPECT_EQ(f->order().lines[1].quantity, 1);
  EXPECT_EQ(f->order().lines[1].mark, productCategory);
  EXPECT_EQ(f->order().lines[2].name, "贈品");
  EXPECT_EQ(f->order().lines[2].mark, -1);
  EXPECT_FALSE(f->dealOpen);
  // "重新計算優惠": the deal lines go and the lines count again.
  expectQuestion("是否清除所有優惠?", ui::mrOk);
  f->PageControl1.Visible = true;
  f->PageControl1.setActivePageIndex(5);
  ASSERT_TRUE(f->clearButton.click());
  ASSERT_EQ(f->order().lines.size(), 2u);
  EXPECT_EQ(f->order().lines[0].mark, productCategory);
  EXPECT_EQ(f->order().lines[1].mark, productCategory);
  EXPECT_EQ(f->discount.RowCount(), 2);  // both reached again, none opened

  // The free cheapest item after lines at 50 and 40.
  auto g = shown();
  scan(*g, "K1");
  scan(*g, "K2");
  // "兩件平一件" offered on its own with one item: applied at once.
  ASSERT_EQ(g->order().lines.size(), 3u);
  EXPECT_EQ(g->grid.cell(4, 3), "-40.00");
  EXPECT_EQ(g->grid.cell(13, 3), "N");
  EXPECT_EQ(g->totalAmount.Text(), "50.00");
}

// ---- held orders -----------------------------------------------------------------------------

TEST_F(SOLTouch, HeldOrdersShowAsButtonsOrInTheChooserAndDeletingSaysWhichTheServerKept) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  const auto [first, firstNumber] = held(tea, 1);
  const auto [second, secondNumber] = held(tea, 2);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  currentEmployee->toOnly = true;  // the held-order button shows
  auto f = shown();
  ASSERT_TRUE(f->toButton.Visible);
  ASSERT_TRUE(f->toButton.click());
  std::vector<std::string> buttons;
  for (int c = 0; c < f->product.ColCount(); ++c)
    if (!f->product.cell(c, 0).empty()) buttons.push_back(f->product.cell(c, 0).substr(0, f->product.cell(c, 0).find("@@")));
  std::sort(buttons.begin(), buttons.end());
  EXPECT_EQ(buttons, (std::vector<std::string>{firstNumber, secondNumber}));
  // With toShow the chooser lists them.
  currentSystemOption->toShow = true;
  responder().expectForm("TTOListForm").answer([&](ui::TForm& form) {
    auto& chooser = dynamic_cast<TTOListForm&>(form);
    EXPECT_EQ(chooser.Caption, "銷售暫存單");
    ASSERT_EQ(chooser.grid.RowCount(), 3);
    chooser.grid.setRow(chooser.grid.cell(0, 1) == firstNumber ? 1 : 2);
    form.ModalResult = ui::mrOk;
  });
  ASSERT_TRUE(f->toButton.click());
  scan(*f, secondNumber);
  ASSERT_EQ(f->order().heldOrderIds.size(), 2u);
  ASSERT_EQ(f->toButton.Caption, "刪除暫存單");
  // One of the two went meanwhile: the server refuses it, the other goes.
  ASSERT_EQ(remove("TO", first), STATUS_DONE);
  expectQuestion("刪除個暫存單2?", ui::mrOk);
  expectMessage("無法刪除1個暫存單.");
  ASSERT_TRUE(f->toButton.click());
  EXPECT_FALSE(heldOrderStored(second));
  EXPECT_TRUE(f->order().heldOrderIds.empty());
  EXPECT_EQ(f->toButton.Caption, "顯示暫存單");
}

// ---- the pads --------------------------------------------------------------------------------

TEST_F(SOLTouch, PadKeysTypeIntoTheTargetOrTheLineButNeverTheAmountOrAPriceWithoutTheRight) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  ASSERT_GT(tea, 0);
  auto f = shown();
  scan(*f, "T1");
  scan(*f, "T1");
  ASSERT_EQ(f->order().lines.size(), 2u);
  // "C" on the first tender box: the total.
  f->PageControl1.setActivePageIndex(1);
  ASSERT_TRUE(f->receive.click());
  press(*f, {"C"});
  EXPECT_EQ(f->receive.Text(), f->totalAmount.Text());
  // No target: the keys go into the current cell; never the amount column,
  // the price only with the right.
  f->keypadTarget = nullptr;
  f->currentRow = 1;
  f->currentCol = 5;
  press(*f, {"9"});
  EXPECT_EQ(f->grid.cell(5, 1), "30.00");
  currentEmployee->updatePermission &= ~128;
  f->currentCol = 4;
  press(*f, {"9"});
  EXPECT_EQ(f->grid.cell(4, 1), "30.00");
  // "C" without a target: the current line goes.
  f->keypadTarget = nullptr;
  f->removeProductButton.Visible = true;
  f->lineDeletePermission |= 4096;
  press(*f, {"C"});
  EXPECT_EQ(f->order().lines.size(), 1u);
}

TEST_F(SOLTouch, StoredValueIsOfferedUpToTheTotalAfterTheServerCheckedThePassword) {
  const std::int32_t tea = product({"禮盒", "G1", 250});
  ASSERT_GT(tea, 0);
  const std::int32_t customer = member("1234", 300);
  ASSERT_GT(customer, 0);
  auto f = shown();
  scan(*f, "G1");
  ASSERT_GT(customer, 0);
  chooseCustomer(*f, "C9");
  ASSERT_EQ(f->couponLeft.Text(), "300.00");
  // A wrong password: "密碼錯誤." and nothing changes.
  responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadPForm&>(form);
    EXPECT_TRUE(pad.couponPanel.Visible);
    EXPECT_EQ(pad.couponUse.Text(), "250.00");
    EXPECT_EQ(pad.num.Text(), "0");
    form.ModalResult = ui::mrOk;
  });
  responder().expectForm("請輸入密碼").answer([](ui::TForm& form) {
    dynamic_cast<TNumPadPForm&>(form).num.setText("0000");
    form.ModalResult = ui::mrOk;
  });
  expectMessage("密碼錯誤.");
  f->PageControl1.setActivePageIndex(1);
  ASSERT_TRUE(f->receiveLabel.click());
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->couponUse.Text(), "0");
  // The right one: the stored value pays the order.
  responder().expectForm("TNumPadPForm").answer(ui::mrOk);
  responder().expectForm("請輸入密碼").answer([](ui::TForm& form) {
    dynamic_cast<TNumPadPForm&>(form).num.setText("1234");
    form.ModalResult = ui::mrOk;
  });
  ASSERT_TRUE(f->receiveLabel.click());
  EXPECT_EQ(f->order().couponUse, orders::Money::parse("250"));
  EXPECT_EQ(f->payable.Text(), "0");
  // A top-up in the order: no stored-value panel; a second purchase
  // replaces the first.
  for (const char* value : {"550", "1100"}) {
    responder().expectForm("TCouponBuyListForm").answer([value](ui::TForm& form) {
      auto& list = dynamic_cast<TCouponBuyListForm&>(form);
      EXPECT_TRUE(list.amountPanel.Visible);
      list.amount.setText(std::string(value) == "550" ? "500" : "1000");
      list.value.setText(value);
      form.ModalResult = ui::mrOk;
    });
    f->couponBuyButtonClick(&f->couponBuyButton);
  }
  EXPECT_EQ(f->order().couponValue, orders::Money::parse("1100"));
  EXPECT_EQ(f->order().couponLeft, orders::Money::parse("1400"));
  responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
    EXPECT_FALSE(dynamic_cast<TNumPadPForm&>(form).couponPanel.Visible);
    form.ModalResult = ui::mrCancel;
  });
  ASSERT_TRUE(f->receiveLabel.click());
  EXPECT_TRUE(responder().pending().empty());
}

// ---- closing ---------------------------------------------------------------------------------

TEST_F(SOLTouch, ClosingKeepsTheWidthsTheNextOpeningAppliesWithoutPilingUpRows) {
  for (int round = 0; round < 2; ++round) {
    auto f = shown();
    f->grid.ColWidths[2] = 200 + round;
    f->category.Height = 300;
    f->Close();
  }
  dbCursor<ColWidth> rows;
  dbQuery q;
  q = "type=13";
  auto f = openForm();
  EXPECT_EQ(rows.select(q), static_cast<std::size_t>(f->grid.ColCount() + 2));
  localDatabase().commit();
  f->Show();
  EXPECT_EQ(f->grid.ColWidths[2], 201);
  EXPECT_EQ(f->category.Height, 300);
}

}  // namespace
