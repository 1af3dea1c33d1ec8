// The order screens as the seat map opens them: a real ZorvantaServer
// process on a loopback port with a floor plan and two branches, the client
// logged in through its main window as an employee of every branch or of
// one, the screen reached by a tap on a seat and driven by its keys, pads,
// taps and menus while it shows; every dialog answered by the scripted
// responder.
#include "client/orders/tests/screen_reach.h"

namespace {

using namespace screen_reach;

// ---- the keypad tab ---------------------------------------------------------------------------

TEST_F(ScreenReach, TheKeypadsLettersTypeIntoTheTappedBoxAndW95DiscountsTheWholeOrder) {
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    atSeat<TSOForm>(1, 0, "TSOForm", [&](TSOForm& f) {
      ASSERT_TRUE(f.PageControl1.selectTab(7));  // 數字
      for (ui::TButton* k : {&f.keyW95, &f.keyW, &f.keyT, &f.keyD, &f.keyA, &f.keyC, &f.keyB, &f.keyE, &f.keyF,
                             &f.keyG, &f.keyH, &f.keyI, &f.keyJ})
        EXPECT_TRUE(k->Visible) << k->Name;
      // The letters type as the digits do; "C" is a letter here and only
      // "清除" clears.
      ASSERT_TRUE(f.barcode.click());
      for (ui::TButton* k : {&f.keyA, &f.keyC, &f.key1, &f.keyJ}) ASSERT_TRUE(k->click()) << k->Name;
      EXPECT_EQ(f.barcode.Text(), "AC1J");
      ASSERT_TRUE(f.keyClear.click());
      EXPECT_EQ(f.barcode.Text(), "");
      scan(f, "4710001");
      ASSERT_EQ(f.order().lines.size(), 1u);
      // "W95": the whole-order code entered as if scanned.
      ASSERT_TRUE(f.keyW95.click());
      EXPECT_EQ(f.remark.Text(), "W95");
      EXPECT_EQ(f.discountRate.Text(), "0.95");
      EXPECT_EQ(f.saleAmount.Text(), "38.00");
      EXPECT_EQ(f.keypadTarget, &f.barcode);
      // A tap on a line's quantity (its pad cancelled) takes the keypad
      // from the box: the keys then type into the cell.
      responder().expectForm("TNumPadPForm").answer(ui::mrCancel);
      ASSERT_TRUE(f.grid.clickCell(3, 1));
      EXPECT_EQ(f.keypadTarget, nullptr);
      ASSERT_TRUE(f.PageControl1.selectTab(7));
      ASSERT_TRUE(f.key3.click());
      EXPECT_EQ(f.grid.cell(3, 1), "3");
    });
  }
}

TEST_F(ScreenReach, TheSetMealAndNightScreensKeypadsHaveOnlyWTAndDAndTheirCClears) {
  changeOptions([](SystemOption& o) { o.packagePop = true; });
  logIn();
  atSeat<TSOForm>(1, 0, "TSOForm", [&](TSOForm& f) {
    responder().expectForm("TSOTForm").answer([](ui::TForm& form) {
      auto& s = dynamic_cast<TSOTForm&>(form);
      EXPECT_TRUE(s.keyW.Visible && s.keyT.Visible && s.keyD.Visible && s.keyW95.Visible);
      EXPECT_EQ(s.keyClear.Caption, "C");
      for (ui::TButton* k : {&s.keyA, &s.keyC, &s.keyB, &s.keyE, &s.keyJ}) EXPECT_FALSE(k->Visible) << k->Name;
      form.ModalResult = ui::mrCancel;
    });
    ASSERT_TRUE(f.packagePanel.click());
  });
  useScreen(true);
  atSeat<TSOSForm>(1, 0, "TSOSForm", [&](TSOSForm& f) {
    EXPECT_FALSE(f.keyC.Visible);
    EXPECT_EQ(f.keyClear.Caption, "C");
    EXPECT_EQ(f.keyEnter.Caption, "Enter");
    ASSERT_TRUE(f.PageControl1.selectTab(7));
    ASSERT_TRUE(f.barcode.click());
    ASSERT_TRUE(f.keyW.click());
    ASSERT_TRUE(f.keyD.click());
    EXPECT_EQ(f.barcode.Text(), "WD");
    ASSERT_TRUE(f.keyClear.click());
    EXPECT_EQ(f.barcode.Text(), "");
  });
}

// ---- a stored order's controls ----------------------------------------------------------------

TEST_F(ScreenReach, AStoredOrderShowsItsExchangeBoxesAndASettledOneKeepsItsFeeAndItsSeatOnly) {
  struct Case {
    const char* name;
    bool splitOption, settled;
    bool split, seatKeys;  // 分單; 分座, 換座 and 併單
  };
  const Case cases[] = {
      {"open, split allowed", true, false, true, true},
      {"open, split not allowed", false, false, false, true},
      {"settled keeping its seat", true, true, false, false},
  };
  std::int16_t col = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    changeOptions([&c](SystemOption& o) {
      o.split = c.splitOption;
      o.holdSeat = true;
    });
    SO so;
    so.id = 700 + col;
    so.startDate = dbDateTime::current();
    so.completed = c.settled;
    so.hasTicket = c.settled;
    so.totalFee = 7.0f;
    const std::int32_t oid = storeOrder(so, {{2}});
    DeskTicket t;
    t.row = 1;
    t.col = col;
    t.so = dbReference<SO>(static_cast<oid_t>(oid));
    ASSERT_GE(insertRecord("DeskTicket", t), 0);
    for (const Login& who : {everyBranch, oneBranch}) {
      SCOPED_TRACE(who.id);
      logIn(who.id, who.password);
      atSeat<TSOForm>(col, 1, "TSOForm", [&](TSOForm& f) {
        EXPECT_EQ(f.order().orderOid, oid);
        EXPECT_EQ(f.splitButton.Visible, c.split);
        for (ui::TButton* b : {&f.breakButton, &f.changeButton, &f.mergeButton}) EXPECT_EQ(b->Visible, c.seatKeys);
        // No sales brief, no held orders, no deal offers; the exchange
        // boxes instead.
        EXPECT_FALSE(f.saleReportButton.Visible);
        EXPECT_FALSE(f.toButton.Visible);
        EXPECT_FALSE(f.discount.Visible);
        EXPECT_FALSE(f.clearButton.Visible);
        EXPECT_TRUE(f.exPanel.Visible);
        EXPECT_TRUE(f.mark.Visible);
        // A settled order's fee stays as stored, its box shut.
        EXPECT_EQ(f.totalFee.Enabled, !c.settled);
        EXPECT_EQ(f.holdSeatButton.Caption, c.settled ? "取消佔位" : "結帳佔位");
        EXPECT_EQ(f.deleteButton.Visible, !c.settled);
        EXPECT_EQ(f.saveButton.Visible, !c.settled);
        EXPECT_EQ(f.savePrintButton.Visible, !c.settled);
        if (c.settled) {
          EXPECT_EQ(f.totalFee.Text(), "7.00");
          ASSERT_TRUE(f.feeLabel.click());  // the fee box ticked off and on: still the stored fee
          ASSERT_TRUE(f.feeLabel.click());
          EXPECT_EQ(f.totalFee.Text(), "7.00");
          // Closed, the seat map asks whether the settled order's seat goes.
          expectQuestion("這張單己結帳, 是否刪除座位?", false);
        }
      });
    }
    ++col;
  }
}

// The back office's sales list ("銷售記錄 F3" of the menu behind "設定"): a
// sale double-clicked opens on the terminal's screen, whose own loading
// decides a stored order's keys; the list only narrows them beforehand.
TEST_F(ScreenReach, ASaleOpenedFromTheSalesListKeepsTheKeysTheScreensLoadingLeaves) {
  registerSalesRecordForms();
  struct Case {
    const char* name;
    bool settled, keptSeat;
    bool keys;  // 儲存 and 結帳
  };
  const Case cases[] = {
      {"open", false, false, true},
      {"settled", true, false, true},
      {"settled keeping its seat", true, true, false},
  };
  std::vector<std::int32_t> oids;
  std::int16_t col = 0;
  for (const Case& c : cases) {
    SO so;
    so.id = 800 + col;
    so.transDate = so.startDate = dbDateTime::current();
    so.completed = c.settled;
    so.hasTicket = c.keptSeat;
    oids.push_back(storeOrder(so, {{2}}));
    if (c.keptSeat) {
      DeskTicket t;
      t.row = 1;
      t.col = col;
      t.so = dbReference<SO>(static_cast<oid_t>(oids.back()));
      ASSERT_GE(insertRecord("DeskTicket", t), 0);
    }
    ++col;
  }
  changeOptions([](SystemOption& o) { o.holdSeat = true; });
  // Every key of the list's screen is checked on both faces; a key that
  // is hidden also does nothing when its function key is pressed.
  auto check = [&](auto& f, const Case& c, std::int32_t oid) {
    EXPECT_EQ(f.order().orderOid, oid);
    EXPECT_EQ(f.saveButton.Visible, c.keys);
    EXPECT_EQ(f.savePrintButton.Visible, c.keys);
    EXPECT_EQ(f.holdSeatButton.Caption, c.keptSeat ? "取消佔位" : "結帳佔位");
    EXPECT_EQ(f.totalFee.Enabled, !c.settled);
    // The list on screen keeps the seat keys and the delete to the seat map.
    for (ui::TButton* b : {&f.deleteButton, &f.breakButton, &f.changeButton, &f.mergeButton, &f.splitButton})
      EXPECT_FALSE(b->Visible) << b->Name;
    if (!c.keys) {
      for (int key : {ui::vk::F2, ui::vk::F3}) {
        f.pressKey(key);
        EXPECT_EQ(f.ModalResult, 0) << key;
      }
    }
  };
  for (bool alternate : {false, true}) {
    SCOPED_TRACE(alternate ? "alternate screen" : "order screen");
    for (const Login& who : {everyBranch, oneBranch}) {
      SCOPED_TRACE(who.id);
      logIn(who.id, who.password);
      useScreen(false, alternate);
      responder().expectForm("TMainSetupForm").answer([&](ui::TForm& menu) {
        responder().expectForm("銷售列表").answer([&](ui::TForm& form) {
          auto& list = dynamic_cast<TSOListForm&>(form);
          ASSERT_TRUE(list.actionPanel.Visible);
          for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            int row = 0;
            for (int r = 1; r <= list.dataRowCount(); ++r)
              if (list.grid.cell(0, r) == std::to_string(oids[i])) row = r;
            ASSERT_GT(row, 0) << "listed";
            bool shown = false;
            responder().expectForm(alternate ? "TSOLForm" : "TSOForm").answer([&](ui::TForm& f) {
              shown = true;
              if (alternate) check(dynamic_cast<TSOLForm&>(f), cases[i], oids[i]);
              else check(dynamic_cast<TSOForm&>(f), cases[i], oids[i]);
              if (f.ModalResult == 0) f.ModalResult = so_result::cancelled;
            });
            ASSERT_TRUE(list.grid.clickCell(3, row));
            ASSERT_TRUE(list.grid.dblClickCell(3, row));
            EXPECT_TRUE(shown) << ::testing::PrintToString(responder().messages());
          }
          list.ModalResult = ui::mrCancel;
        });
        menu.pressKey(ui::vk::F3);
        if (menu.ModalResult == 0) menu.ModalResult = ui::mrCancel;
      });
      ASSERT_TRUE(main->settingButton.click());
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    }
  }
  // Nothing was stored again: the sales stand as they were.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(stored(oids[i]).completed, cases[i].settled) << cases[i].name;
    EXPECT_EQ(stored(oids[i]).id, 800 + static_cast<std::int32_t>(i)) << cases[i].name;
  }
}

// ---- customers, the fee-rate label, the grid's menu, the main tab's panel ----------------------

TEST_F(ScreenReach, NewAndShowCustomerOpenTheCustomerFormAndTheNewOneBecomesTheOrders) {
  CustomerCategory members;
  members.name = "會員";
  ASSERT_GT(insertRecord("CustomerCategory", members), 0);
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    const std::string name = std::string("新客") + who.id;
    atSeat<TSOForm>(2, 0, "TSOForm", [&](TSOForm& f) {
      ASSERT_TRUE(f.PageControl1.selectTab(3));  // 客戶
      // Nothing to show before the order has a customer.
      ASSERT_TRUE(f.showCustomerButton.click());
      responder().expectForm("TCustomerForm").answer([name](ui::TForm& form) {
        auto& c = dynamic_cast<TCustomerForm&>(form);
        c.category.setItemIndex(0);
        c.id.setText(std::string("N") + name.substr(name.size() - 4));
        c.name_.setText(name);
        c.pressKey(ui::vk::F2);
      });
      ASSERT_TRUE(f.insertCustomerButton.click());
      ASSERT_NE(f.order().customer, 0);
      EXPECT_EQ(f.customer.Text(), name);
      // "顯示客戶": the same customer in the form; closed without saving.
      responder().expectForm("TCustomerForm").answer([name](ui::TForm& form) {
        EXPECT_EQ(dynamic_cast<TCustomerForm&>(form).name_.Text(), name);
        form.ModalResult = ui::mrCancel;
      });
      ASSERT_TRUE(f.showCustomerButton.click());
      // Cancelled, "新增" leaves the order's customer.
      const std::int32_t kept = f.order().customer;
      responder().expectForm("TCustomerForm").answer(ui::mrCancel);
      ASSERT_TRUE(f.insertCustomerButton.click());
      EXPECT_EQ(f.order().customer, kept);
    });
  }
}

TEST_F(ScreenReach, TheFeeRateLabelOpensTheDiscountKeysAndTheGridsMenuRemovesTheTappedLine) {
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    atSeat<TSOForm>(0, 0, "TSOForm", [&](TSOForm& f) {
      scan(f, "4710001");
      // "手續費率:": only the pad's discount keys; "85" is 0.85.
      responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
        auto& pad = dynamic_cast<TNumPadPForm&>(form);
        EXPECT_FALSE(pad.Panel1.Visible);
        pad.num.setText("85");
        form.ModalResult = ui::mrOk;
      });
      ASSERT_TRUE(f.PageControl1.selectTab(2));  // 銷售
      ASSERT_TRUE(f.Label30.click());
      EXPECT_EQ(f.discountRate.Text(), "0.85");
      EXPECT_EQ(f.saleAmount.Text(), "34.00");
      // "刪除 (&D)" of the line grid's menu takes the line tapped.
      EXPECT_EQ(f.grid.PopupMenu, &f.gridMenu);
      ASSERT_TRUE(f.grid.clickCell(1, 1));
      ASSERT_TRUE(f.removeLine.click());
      EXPECT_TRUE(f.order().lines.empty() || f.order().lines.front().product == 0);
      EXPECT_EQ(f.grid.cell(0, 1), "");
    });
  }
}

TEST_F(ScreenReach, ATapOnTheTotalsPanelPutsTheOptionGridAway) {
  ASSERT_GT(addOption(categoryOf(product), "大杯", 5.0f), 0);
  logIn();
  // The night market's option panel shows the grid beside the tabs; a tap
  // on the totals panel hides it and leaves the tabs as they are.
  useScreen(true);
  atSeat<TSOSForm>(0, 1, "TSOSForm", [&](TSOSForm& f) {
    scan(f, "4710001");
    // A tap on the line's number puts the tabs back; the option panel then
    // shows the grid beside them.
    ASSERT_TRUE(f.grid.clickCell(1, 1));
    ASSERT_TRUE(f.PageControl1.Visible);
    if (!f.option.Visible) ASSERT_TRUE(f.optionPanel.click());
    ASSERT_TRUE(f.option.Visible);
    ASSERT_TRUE(f.PageControl1.Visible);
    ASSERT_TRUE(f.PageControl1.selectTab(0));
    ASSERT_TRUE(f.Panel7.click());
    EXPECT_FALSE(f.option.Visible);
    EXPECT_FALSE(f.upOption.Visible);
    EXPECT_FALSE(f.nextOption.Visible);
    EXPECT_TRUE(f.PageControl1.Visible);
    EXPECT_EQ(f.PageControl1.ActivePageIndex(), 0);
  });
}

// ---- option captions, weights, the set-meal screen's order ---------------------------------------

TEST_F(ScreenReach, OptionCaptionsTakeTheShopsSmallPrintAndAWideOneBreaksWithinItsBytes) {
  const std::int32_t food = categoryOf(product);
  ASSERT_GT(addOption(food, "大杯", 5.0f), 0);
  // Captions too wide for their cells (in a grid of other than three columns): a
  // first line holds at most 12 bytes, broken at a blank standing at most
  // one byte past them, never inside a double-byte character.
  const struct {
    const char* name;
    std::vector<std::string> lines;
  } wide[] = {
      {"ABCDEFGHIJKLM NOPQRSTUVWXYZ", {"ABCDEFGHIJKL", "M NOPQRSTUVWXYZ"}},
      {"ABCDEFGHIJKL MNOPQRSTUVWXYZ", {"ABCDEFGHIJKL", "MNOPQRSTUVWXYZ"}},
      {"ABCDEFG HIJKL MNOPQRSTUVWXYZ", {"ABCDEFG", "HIJKL MNOPQRSTUVWXYZ"}},
      {"A特大杯加珍珠加椰果加布丁", {"A特大杯加珍", "珠加椰果加布丁"}},
  };
  for (const auto& w : wide) ASSERT_GT(addOption(food, w.name, 0.0f), 0);
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    for (bool nightMarket : {false, true}) {
      SCOPED_TRACE(nightMarket ? "night market" : "order screen");
      useScreen(nightMarket);
      atSeat<TSOForm>(0, 0, nightMarket ? "TSOSForm" : "TSOForm", [&](TSOForm& f) {
        scan(f, "4710001");
        if (!f.option.Visible) ASSERT_TRUE(f.optionPanel.click());
        ASSERT_TRUE(f.option.Visible);
        ASSERT_GE(f.option.ColCount(), 3);
        const int own = f.option.Font.Size();
        clientSettings().compactOptionCells = false;
        EXPECT_EQ(drawnOption(f.option, 1), (std::vector<std::pair<std::string, int>>{{"大杯", own}}));
        if (!nightMarket) {
          const int cols = f.option.ColCount();
          ASSERT_NE(cols, 3);  // three columns would allow 14 bytes
          for (std::size_t i = 0; i < std::size(wide); ++i) {
            SCOPED_TRACE(wide[i].name);
            const int at = static_cast<int>(i) + 2;  // after the clear cell and 大杯
            std::vector<std::pair<std::string, int>> lines;
            for (const std::string& l : wide[i].lines) lines.emplace_back(l, own);
            EXPECT_EQ(drawnOption(f.option, at % cols, at / cols), lines);
          }
        }
        clientSettings().compactOptionCells = true;
        EXPECT_EQ(drawnOption(f.option, 1), (std::vector<std::pair<std::string, int>>{{"大杯", 8}}));
        clientSettings().compactOptionCells = false;
        f.option.Font.setSize(own);
      });
    }
  }
}

// With the shop's salesByCountry the order, set-meal and night screens
// weigh their orders; the alternate screen has a switch of its own for the
// weight, its "實際貨額" key and its "銷售國家" caption.
TEST_F(ScreenReach, EveryScreenWeighsItsOrderUnderItsShopSwitch) {
  ASSERT_GT(addWeighedProduct("米", "RICE1", 1.5f), 0);
  changeOptions([](SystemOption& o) { o.packagePop = true; });
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    clientSettings().salesByCountry = true;
    clientSettings().showOrderWeight = clientSettings().showActualAmountButton = false;
    clientSettings().salesCountryLabel = false;
    useScreen(false);
    atSeat<TSOForm>(1, 1, "TSOForm", [&](TSOForm& f) {
      scan(f, "RICE1");
      EXPECT_TRUE(f.weight.Visible);
      EXPECT_EQ(f.weight.Caption, "重量: 1.50");
      EXPECT_EQ(f.Label18.Caption, "銷售國家");
      responder().expectForm("TSOTForm").answer([](ui::TForm& form) {
        auto& s = dynamic_cast<TSOTForm&>(form);
        scan(s, "RICE1");
        scan(s, "RICE1");
        EXPECT_TRUE(s.weight.Visible);
        EXPECT_EQ(s.weight.Caption, "重量: 3.00");
        form.ModalResult = ui::mrCancel;
      });
      ASSERT_TRUE(f.packagePanel.click());
    });
    useScreen(true);
    atSeat<TSOSForm>(1, 1, "TSOSForm", [&](TSOSForm& f) {
      scan(f, "RICE1");
      EXPECT_TRUE(f.weight.Visible);
      EXPECT_EQ(f.weight.Caption, "重量: 1.50");
    });
    // The alternate screen: salesByCountry alone shows none of its three.
    useScreen(false, true);
    atSeat<TSOLForm>(1, 1, "TSOLForm", [&](TSOLForm& f) {
      scan(f, "RICE1");
      EXPECT_FALSE(f.weight.Visible);
      EXPECT_FALSE(f.noChangeButton.Visible);
      EXPECT_EQ(f.Label18.Caption, "銷售類別:");
    });
    clientSettings().salesByCountry = false;
    struct Case {
      bool weight, actualKey, countryCaption;
    };
    for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
      clientSettings().showOrderWeight = c.weight;
      clientSettings().showActualAmountButton = c.actualKey;
      clientSettings().salesCountryLabel = c.countryCaption;
      atSeat<TSOLForm>(1, 1, "TSOLForm", [&](TSOLForm& f) {
        scan(f, "RICE1");
        EXPECT_EQ(f.weight.Visible, c.weight);
        if (c.weight) EXPECT_EQ(f.weight.Caption, "重量: 1.50");
        EXPECT_EQ(f.noChangeButton.Visible, c.actualKey);
        EXPECT_EQ(f.Label18.Caption, c.countryCaption ? "銷售國家" : "銷售類別:");
      });
    }
  }
}

TEST_F(ScreenReach, TheSetMealScreenKeepsItsLinesInProductOrderWhenTheShopSortsThem) {
  const std::int32_t rice = addWeighedProduct("白飯", "RICE1", 0.0f);
  ASSERT_GT(rice, 0);
  // Product order: by object id.
  const std::vector<std::string> byProduct =
      rice < product ? std::vector<std::string>{"白飯", "紅茶"} : std::vector<std::string>{"紅茶", "白飯"};
  for (bool sorting : {true, false}) {
    SCOPED_TRACE(sorting ? "packageSort" : "as entered");
    changeOptions([sorting](SystemOption& o) {
      o.packagePop = true;
      o.packageSort = sorting;
    });
    logIn();
    atSeat<TSOForm>(2, 1, "TSOForm", [&](TSOForm& f) {
      responder().expectForm("TSOTForm").answer([&](ui::TForm& form) {
        auto& s = dynamic_cast<TSOTForm&>(form);
        scan(s, "RICE1");
        scan(s, "4710001");
        const std::vector<std::string> names{s.grid.cell(2, 1), s.grid.cell(2, 2)};
        const std::vector<std::string> items{s.grid.cell(1, 1), s.grid.cell(1, 2)};
        EXPECT_EQ(names, sorting ? byProduct : (std::vector<std::string>{"白飯", "紅茶"}));
        EXPECT_EQ(items, (std::vector<std::string>{"1", "2"}));
        // The line just entered stays the current one.
        EXPECT_EQ(s.grid.cell(2, s.currentRow), "紅茶");
        form.ModalResult = ui::mrCancel;
      });
      ASSERT_TRUE(f.packagePanel.click());
    });
  }
}

// ---- the alternate screen's option grid ------------------------------------------------------

TEST_F(ScreenReach, OnTheAlternateAndSetMealScreensAnOptionsFeeAlsoMovesTheLinesOwnPriceAndCaptionsTakeTheSmallPrint) {
  const std::int32_t food = categoryOf(product);
  ASSERT_GT(addOption(food, "大杯", 5.0f), 0);
  ASSERT_GT(addOption(food, "九折", 0.9f), 0);
  // The option cells tapped on a face's line: columns 4 (price), 7 (price
  // without options, the line's fee) and 8 (list price) after each.
  const auto tapOptions = [&](auto& f, bool feeAdd, const std::string& cents) {
    scan(f, "4710001");
    if (!f.option.Visible) ASSERT_TRUE(f.optionPanel.click());
    ASSERT_TRUE(f.option.Visible);
    auto prices = [&f] { return std::vector<std::string>{f.grid.cell(4, 1), f.grid.cell(7, 1), f.grid.cell(8, 1)}; };
    auto cellOf = [&f](const std::string& name) {
      for (int c = 0; c < f.option.ColCount(); ++c)
        if (f.option.cell(c, 0).ends_with("@" + name)) return c;
      return -1;
    };
    const std::string p40 = "40" + cents, p45 = "45" + cents, p41 = "41" + cents;
    ASSERT_GE(cellOf("大杯"), 0);
    ASSERT_TRUE(f.option.clickCell(cellOf("大杯"), 0));
    EXPECT_EQ(prices(), feeAdd ? (std::vector<std::string>{p45, p45, p45}) : (std::vector<std::string>{p45, p40, p40}));
    ASSERT_GE(cellOf("九折"), 0);
    ASSERT_TRUE(f.option.clickCell(cellOf("九折"), 0));  // 45 x 0.9 = 40.5, a whole 41
    EXPECT_EQ(prices(), feeAdd ? (std::vector<std::string>{p41, p41, p41}) : (std::vector<std::string>{p41, p40, p40}));
    // The shop's small print on a caption that fits.
    clientSettings().compactOptionCells = true;
    const auto drawn = drawnOption(f.option, cellOf("大杯"));
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front().second, 8);
    clientSettings().compactOptionCells = false;
  };
  for (bool feeAdd : {true, false}) {
    SCOPED_TRACE(feeAdd ? "optionFeeAdd" : "options on the price only");
    changeOptions([feeAdd](SystemOption& o) {
      o.optionFeeAdd = feeAdd;
      o.packagePop = true;
    });
    for (const Login& who : {everyBranch, oneBranch}) {
      SCOPED_TRACE(who.id);
      logIn(who.id, who.password);
      useScreen(false, true);
      atSeat<TSOLForm>(0, 1, "TSOLForm", [&](TSOLForm& f) { tapOptions(f, feeAdd, ".00"); });
      // The set-meal screen, from the order screen's "套餐".
      useScreen(false);
      atSeat<TSOForm>(0, 1, "TSOForm", [&](TSOForm& f) {
        responder().expectForm("TSOTForm").answer([&](ui::TForm& form) {
          tapOptions(dynamic_cast<TSOTForm&>(form), feeAdd, "");
          form.ModalResult = ui::mrCancel;
        });
        ASSERT_TRUE(f.packagePanel.click());
      });
    }
  }
}

}  // namespace
