// The kitchen and bar paper of the order screen as a till prints it: a real
// ZorvantaServer process on a loopback port with products naming kitchen
// printers and a bar printer, the client logged in through its main window,
// the screen driven headless, the terminal's printers installed by the test.
// The templates of the folder print every field they are given, so each
// recorded job tells what the ticket carried; the pauses between bursts are
// read from the one clock, which the pass moves instead of sleeping.
#include "client/orders/tests/ticket_shop.h"

namespace {

using namespace ticket_test;
using TicketPrint = TicketShop;

// ---- kitchen tickets --------------------------------------------------------------------------

TEST_F(TicketPrint, AProductOfTwoKitchensPrintsOnBothAndOnlyWhereTheTerminalHasThePrinter) {
  auto f = openForm();
  f->seatNo.setText("A3");
  scan(*f, "9001", 2);  // two lines of the beef noodles
  scan(*f, "9002");
  ASSERT_EQ(f->order().lines.size(), 3u);
  std::vector<Ticket> kitchen = kitchenOnly(reprint(*f));
  ASSERT_EQ(kitchen.size(), 2u);
  const Ticket& one = kitchen[0];
  const Ticket& two = kitchen[1];
  EXPECT_EQ(one.printer, "廚房一");
  EXPECT_EQ(two.printer, "廚房二");
  EXPECT_EQ(one.column(2), (Fields{"牛肉麵X1", "牛肉麵X1", "水餃X1"}));
  EXPECT_EQ(one.column(1), (Fields{"1", "2", "3"}));
  EXPECT_EQ(two.column(2), (Fields{"牛肉麵X1", "牛肉麵X1"}));
  // The category from the client's list, the price as shown, the wide
  // name (or the name), the seat, the number of lines.
  EXPECT_EQ(one.lines[0][4], "麵食");
  EXPECT_EQ(one.lines[0][5], "120.00");
  EXPECT_EQ(one.lines[0][6], "牛肉麵WX1");
  EXPECT_EQ(one.lines[2][6], "水餃X1");
  ASSERT_GE(one.head.size(), 11u);
  EXPECT_EQ(one.head[3], "A3");
  EXPECT_EQ(one.head[6], "3");
  EXPECT_EQ(one.head[10], "廚房一");

  // A terminal without the second kitchen's printer prints only the first.
  ui::headless::current().printers = {"廚房一", "水吧"};
  f = openForm();
  scan(*f, "9001");
  kitchen = kitchenOnly(reprint(*f));
  ASSERT_EQ(kitchen.size(), 1u);
  EXPECT_EQ(kitchen[0].printer, "廚房一");
  EXPECT_TRUE(responder().messages().empty()) << ::testing::PrintToString(responder().messages());
}

TEST_F(TicketPrint, OneNoPrintLeavesTheOneOffAndOnePrintGivesEveryLineItsOwnTicket) {
  struct Case {
    bool oneNoPrint, onePrint;
    std::vector<Fields> tickets;  // names per ticket on 廚房一
  };
  const Case cases[] = {
      {true, false, {{"水餃", "牛肉麵X2"}}},
      {false, false, {{"水餃X1", "牛肉麵X2"}}},
      {false, true, {{"水餃X1"}, {"牛肉麵X2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.oneNoPrint << c.onePrint);
    setting([&](ReceiptSetting& r) {
      r.oneNoPrint = c.oneNoPrint;
      r.onePrint = c.onePrint;
    });
    auto f = openForm();
    scan(*f, "9002");
    scan(*f, "9001");
    f->order().lines[1].quantity = 2;
    const std::vector<Ticket> one = on(kitchenOnly(reprint(*f)), "廚房一");
    ASSERT_EQ(one.size(), c.tickets.size());
    // The line numbers run on over a printer's tickets.
    for (std::size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(one[i].column(2), c.tickets[i]) << i;
      EXPECT_EQ(one[i].column(1).front(), std::to_string(i + 1));
    }
  }
}

TEST_F(TicketPrint, SetMealGroupsSplitTicketsOrMarkTheirFollowingLinesAndSortByGroup) {
  // Two set meals in a row: beef + dumpling (group 1), dumpling + beef (group 2).
  auto order = [&] {
    auto f = openForm();
    for (const char* code : {"9001", "9002", "9002", "9001"}) scan(*f, code);
    groups(*f, {1, 1, 2, 2});
    return f;
  };
  setting([](ReceiptSetting& r) { r.packagePrint = true; });
  auto f = order();
  std::vector<Ticket> one = on(kitchenOnly(reprint(*f)), "廚房一");
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].column(1), (Fields{"1", "-"}));
  EXPECT_EQ(one[0].column(2), (Fields{"牛肉麵X1", "水餃X1"}));
  EXPECT_EQ(one[0].head[9], "1");
  EXPECT_EQ(one[1].column(1), (Fields{"2", "-"}));
  EXPECT_EQ(one[1].head[9], "2");
  EXPECT_EQ(one[1].head[8], "2") << "the order's sets";
  // The second kitchen (only the beef of each set) takes the groups where
  // the first left them: set 1 was begun there, so its beef reads "-"; set
  // 2 starts anew and is numbered from 1 (numbers run per printer).
  std::vector<Ticket> two = on(kitchenOnly(reprint(*f)), "廚房二");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].column(1), (Fields{"-"}));
  EXPECT_EQ(two[1].column(1), (Fields{"1"}));

  // useHypen alone: one ticket, the lines after a group's first "-".
  setting([](ReceiptSetting& r) {
    r.packagePrint = false;
    r.useHypen = true;
  });
  f = order();
  one = on(kitchenOnly(reprint(*f)), "廚房一");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].column(1), (Fields{"1", "-", "2", "-"}));
  two = on(kitchenOnly(reprint(*f)), "廚房二");
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].column(1), (Fields{"-", "1"})) << "set 1 begun on the first kitchen";

  // packageSort (packagePop off): by group, then product id, numbered again.
  currentSystemOption->packageSort = true;
  currentSystemOption->packagePop = false;
  setting([](ReceiptSetting& r) { r.useHypen = false; });
  f = openForm();
  for (const char* code : {"9002", "9001", "9002", "9001"}) scan(*f, code);
  groups(*f, {2, 0, 1, 1});
  one = on(kitchenOnly(reprint(*f)), "廚房一");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].column(7), (Fields{"0", "1", "1", "2"}));
  EXPECT_EQ(one[0].column(2), (Fields{"牛肉麵X1", "牛肉麵X1", "水餃X1", "水餃X1"}));
  EXPECT_EQ(one[0].column(1), (Fields{"1", "2", "-", "3"}));
  // packagePop on: the order as entered.
  currentSystemOption->packagePop = true;
  one = on(kitchenOnly(reprint(*f)), "廚房一");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].column(7), (Fields{"2", "0", "1", "1"}));
  currentSystemOption->packageSort = currentSystemOption->packagePop = false;
}

TEST_F(TicketPrint, AccuPrintAddsUpEqualLinesOnTheKitchenTicketAndTheBarTicket) {
  setting([](ReceiptSetting& r) { r.accuPrint = true; });
  auto f = openForm();
  scan(*f, "9003");
  scan(*f, "9002");
  scan(*f, "9003");
  f->order().lines[2].quantity = 2;
  scan(*f, "9001");
  const std::vector<Ticket> all = reprint(*f);
  const std::vector<Ticket> bar = barOnly(all);
  ASSERT_EQ(bar.size(), 2u) << "one ticket for the teas, one for the beef noodles";
  EXPECT_EQ(bar[0].head[3], "紅茶X3");
  EXPECT_EQ(bar[0].head[1], "1");
  // Every piece marked for the bar, whether its product has a bar printer or not.
  EXPECT_EQ(bar[0].head[2], "5");
  EXPECT_EQ(bar[0].head[4], "紅茶X3");
  EXPECT_EQ(bar[0].head[5], "飲料");
  EXPECT_EQ(bar[0].head[7], "90.00");
  EXPECT_EQ(bar[1].head[4], "牛肉麵WX1");
  EXPECT_EQ(bar[1].head[1], "2");
  // Without accuPrint: one bar ticket per piece.
  setting([](ReceiptSetting& r) { r.accuPrint = false; });
  EXPECT_EQ(barOnly(reprint(*f)).size(), 4u);

  // The kitchen: two rows of the same noodles at one price are one line.
  setting([](ReceiptSetting& r) { r.accuPrint = true; });
  f = openForm();
  scan(*f, "9002");
  scan(*f, "9001");
  scan(*f, "9002");
  const std::vector<Ticket> one = on(kitchenOnly(reprint(*f)), "廚房一");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].column(2), (Fields{"水餃X2", "牛肉麵X1"}));
}

// ---- stickers and bursts ----------------------------------------------------------------------

TEST_F(TicketPrint, StickersComeOnePerPieceWithAPauseAfterEachBurst) {
  platform::clock::setFixed(1'800'000'000);
  setting([](ReceiptSetting& r) {
    r.barType = 1;
    r.sleepCount = 2;
    r.sleepSecond = 1.5f;
  });
  auto f = openForm();
  scan(*f, "9003");
  f->order().lines[0].quantity = 4;
  scan(*f, "9004");
  const std::uint64_t start = platform::clock::tickCount();
  reprint(*f);
  std::vector<ui::PrintJob> stickers;
  for (const ui::PrintJob& j : jobs())
    if (j.printer == "水吧") stickers.push_back(j);
  ASSERT_EQ(stickers.size(), 5u);
  // The sticker's number follows its title on the built-in layout.
  auto number = [](const ui::PrintJob& j) {
    const std::vector<std::string> texts = j.pages.at(0).texts();
    for (std::size_t i = 0; i + 8 < texts.size(); ++i)
      if (texts[i] == "OSTIX SHOP") return texts[i + 7] + "/" + texts[i + 8];
    return std::string("?");
  };
  Fields numbers;
  std::vector<std::uint64_t> at;
  for (const ui::PrintJob& j : stickers) {
    numbers.push_back(number(j));
    at.push_back(j.tick - start);
  }
  EXPECT_EQ(numbers, (Fields{"1/5", "2/5", "3/5", "4/5", "5/5"}));
  // 1, a pause, 2 and 3, a pause, 4 and the soup's 5.
  EXPECT_EQ(at, (std::vector<std::uint64_t>{0, 1500, 1500, 3000, 3000}));
  EXPECT_DOUBLE_EQ(stickers[0].paperWidthMm, 70);
  EXPECT_DOUBLE_EQ(stickers[0].paperHeightMm, 50);
}

// ---- removal tickets ----------------------------------------------------------------------------

TEST_F(TicketPrint, ARemovedLineGoesToTheBarPrinterOnlyWhenTheProductHasAKitchen) {
  setting([](ReceiptSetting& r) { r.deletePrint = 2; });
  auto f = openForm();
  scan(*f, "9004");  // kitchen 2 and the bar
  scan(*f, "9003");  // the bar only
  scan(*f, "9002");  // kitchen 1, no bar printer
  // Sent to the kitchen already (switched off), then taken off the order.
  f->grid.setLeftCol(10);
  for (int row : {1, 2, 3}) ASSERT_TRUE(f->grid.clickCell(13, row));
  f->removeProductButton.Visible = true;
  for (int i = 0; i < 3; ++i) {
    f->currentRow = 1;
    ASSERT_TRUE(f->removeProductButton.click());
  }
  ASSERT_EQ(f->order().removedLines.size(), 3u);
  ASSERT_EQ(f->dgrid.RowCount(), 4);
  // No removal template: nothing, and no file is made.
  scan(*f, "9002");
  jobs().clear();
  tillPrinting().printTickets(f->core(), f->receiptScreen());
  EXPECT_FALSE(fs::exists(folder + "/kitchenDel.fr3"));
  for (const ui::PrintJob& j : jobs()) EXPECT_NE(ticketOf(j).head.at(0), "D");

  saveTemplate(folder + "/kitchenDel.fr3", "D|[invoice_no]|[seatNo]|[printer_name]", kitchenLine);
  jobs().clear();
  tillPrinting().printTickets(f->core(), f->receiptScreen());
  std::vector<Ticket> removals = printedTickets("D");
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(removals[0].printer, "水吧");
  EXPECT_EQ(removals[0].column(2), (Fields{"酸辣湯X1"}));
  EXPECT_EQ(removals[0].column(1), (Fields{"1"})) << "the row of the removed-lines grid";

  // deletePrint 1: the kitchen printers of the removed lines.
  setting([](ReceiptSetting& r) { r.deletePrint = 1; });
  jobs().clear();
  tillPrinting().printTickets(f->core(), f->receiptScreen());
  removals = printedTickets("D");
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_EQ(removals[0].printer, "廚房一");
  EXPECT_EQ(removals[0].column(1), (Fields{"3"}));
  EXPECT_EQ(removals[1].printer, "廚房二");
  EXPECT_EQ(removals[1].column(2), (Fields{"酸辣湯X1"}));
}

// ---- the switches, the reprint and the size reset ---------------------------------------------

TEST_F(TicketPrint, TheKitchenSwitchTurnsEveryLineOffAndOnAndACheckoutFollowsIt) {
  auto f = openForm();
  EXPECT_EQ(f->noPrintButton.Caption, "單不印");
  EXPECT_EQ(f->noPrintButton2.Caption, "貼不印");
  scan(*f, "9002", 2);
  ASSERT_TRUE(f->noPrintButton.click());
  EXPECT_EQ(f->noPrintButton.Caption, "單全印");
  EXPECT_EQ(f->grid.Cells[13][1], "N");
  EXPECT_EQ(f->grid.Cells[13][2], "N");
  ASSERT_TRUE(f->noPrintButton.click());
  EXPECT_EQ(f->noPrintButton.Caption, "單不印");
  EXPECT_EQ(f->grid.Cells[13][2], "Y");
  ASSERT_TRUE(f->noPrintButton.click());

  // The checkout prints the receipt but no kitchen ticket.
  responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadPForm&>(form);
    pad.num.setText("160");
    ASSERT_TRUE(pad.YesButton.click());
  });
  jobs().clear();
  f->pressKey(ui::vk::F3);
  EXPECT_EQ(f->ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());
  EXPECT_FALSE(jobs().empty()) << "the receipt";
  EXPECT_TRUE(kitchenOnly([&] {
                std::vector<Ticket> all;
                for (const ui::PrintJob& j : jobs()) all.push_back(ticketOf(j));
                return all;
              }())
                  .empty());
  const std::int32_t stored = -f->order().orderOid;
  ASSERT_GT(stored, 0);

  // Opened again: every line "N", the captions print all; pressed and
  // reprinted, every line goes to the kitchen again.
  auto again = std::make_unique<TSOForm>(main.get());
  again->prepareOpening(main->branch.ItemIndex());
  ASSERT_TRUE(again->openStoredOrder(stored, true));
  again->Show();
  EXPECT_EQ(again->noPrintButton.Caption, "單全印");
  EXPECT_EQ(again->noPrintButton2.Caption, "貼全印");
  // Nothing marked: the reprint asks only about the receipt.
  question("重印收據碼?", false);
  jobs().clear();
  ASSERT_TRUE(again->rePrintButton.click());
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_TRUE(jobs().empty());
  ASSERT_TRUE(again->noPrintButton.click());
  EXPECT_EQ(again->noPrintButton.Caption, "單不印");
  const std::vector<Ticket> kitchen = kitchenOnly(reprint(*again));
  ASSERT_EQ(kitchen.size(), 1u);
  EXPECT_EQ(kitchen[0].column(2), (Fields{"水餃X1", "水餃X1"}));
}

TEST_F(TicketPrint, ASavedOrderSendsItsMarkedLinesToTheKitchen) {
  auto f = openForm();
  scan(*f, "9002");
  scan(*f, "9004");
  jobs().clear();
  f->pressKey(ui::vk::F2);
  ASSERT_EQ(f->ModalResult, so_result::saved) << ::testing::PrintToString(responder().messages());
  const std::vector<Ticket> kitchen = printedTickets("H");
  ASSERT_EQ(kitchen.size(), 2u);
  EXPECT_EQ(kitchen[0].column(2), (Fields{"水餃X1"}));
  EXPECT_EQ(kitchen[1].column(2), (Fields{"酸辣湯X1"}));
  // The stored order's number on the ticket.
  EXPECT_EQ(kitchen[0].head[1], f->order().id);
}

TEST_F(TicketPrint, ALanguageFileThatRewordsTheStartingCaptionMakesTheFirstPressMarkAll) {
  std::string path;
  {
    auto f = openForm();
    path = f->languageFilePath();
    // Known before the shop rewords the starting caption.
    EXPECT_EQ(f->getString("NoPrintReceipt", "單不印"), "單不印");
  }
  ASSERT_TRUE(ui::TIniFile(path).WriteString("STRING", "PrintReceiptNo", "開始不印"));
  auto f = openForm();
  EXPECT_EQ(f->noPrintButton.Caption, "開始不印");
  scan(*f, "9002", 2);
  f->grid.setLeftCol(10);
  ASSERT_TRUE(f->grid.clickCell(13, 1));
  ASSERT_EQ(f->grid.Cells[13][1], "N");
  ASSERT_TRUE(f->noPrintButton.click());
  EXPECT_EQ(f->grid.Cells[13][1], "Y");
  EXPECT_EQ(f->grid.Cells[13][2], "Y");
  EXPECT_EQ(f->noPrintButton.Caption, "單不印");
}

// The bar switch and the bar marks.
TEST_F(TicketPrint, TheBarSwitchTurnsTheBarMarksOffAndOn) {
  auto f = openForm();
  scan(*f, "9003", 2);
  ASSERT_EQ(f->grid.Cells[14][1], "Y");
  ASSERT_TRUE(f->noPrintButton2.click());
  EXPECT_EQ(f->noPrintButton2.Caption, "貼全印");
  EXPECT_EQ(f->grid.Cells[14][1], "N");
  EXPECT_EQ(f->grid.Cells[14][2], "N");
  EXPECT_EQ(f->grid.Cells[13][1], "Y") << "the kitchen marks stay";
  EXPECT_TRUE(barOnly(reprint(*f)).empty());
  ASSERT_TRUE(f->noPrintButton2.click());
  EXPECT_EQ(f->noPrintButton2.Caption, "貼不印");
  EXPECT_EQ(barOnly(reprint(*f)).size(), 2u);
}

TEST_F(TicketPrint, CtrlRPutsTheGridAndPanelsBackToTheirStandardSizes) {
  auto f = openForm();
  f->grid.ColWidths[4] = 77;
  f->grid.ColWidths[15] = 33;
  f->category.Height = 120;
  const std::vector<int> before = [&] {
    std::vector<int> w;
    for (int c = 0; c < 16; ++c) w.push_back(f->grid.ColWidths[c]);
    return w;
  }();
  const int panel3 = f->Panel3.Height;
  question("重設高度和闊度嗎?", false);
  f->pressKey('R', ui::ssCtrl);
  EXPECT_TRUE(responder().pending().empty());
  for (int c = 0; c < 16; ++c) EXPECT_EQ(f->grid.ColWidths[c], before[static_cast<std::size_t>(c)]) << c;
  EXPECT_EQ(f->category.Height, 120);
  EXPECT_EQ(f->Panel3.Height, panel3);

  question("重設高度和闊度嗎?", true);
  f->pressKey('R', ui::ssCtrl);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->category.Height, 247);
  EXPECT_EQ(f->Panel3.Height, 250);
  const int standard[] = {1, 45, 165, 30, 50, 50, 0, 0, 0, 0, 0, 80, 0, 30, 30, 33};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(f->grid.ColWidths[c], standard[c]) << c;
}

}  // namespace
