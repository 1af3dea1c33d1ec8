// The alternate order screen's kitchen and bar paper as a till prints it:
// the ticket shop of the order screens (a real ZorvantaServer process,
// products with kitchen and bar printers, headless printers, templates that
// print every field) with TSOLForm in front.
#include "client/orders/alt/sol_form.h"
#include "client/orders/alt/tests/sol_till.h"
#include "client/orders/tests/ticket_shop.h"

namespace {

using namespace ticket_test;

class AltTicketPrint : public TicketShop {
 protected:
  std::unique_ptr<TSOLForm> openAlt() { return sol_test::showSolForm(sol_test::openSolForm(*main)); }
};

TEST_F(AltTicketPrint, EveryLineShowsItsQuantityAndProductOrderKeepsTheLinesNumbers) {
  // The terminal would leave "X1" off; this screen never does.
  setting([](ReceiptSetting& r) { r.oneNoPrint = true; });
  auto f = openAlt();
  for (const char* code : {"9002", "9001", "9002", "9001"}) scan(*f, code);
  ASSERT_EQ(f->order().lines.size(), 4u);
  groups(*f, {2, 0, 1, 1});
  std::vector<Ticket> one = on(kitchenOnly(reprint(*f)), "廚房一");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].column(2), (Fields{"水餃X1", "牛肉麵X1", "水餃X1", "牛肉麵X1"}));
  EXPECT_EQ(one[0].column(1), (Fields{"1", "2", "3", "4"}));

  // packageSort (packagePop off): in product order only, each line keeping
  // the number it was given.
  currentSystemOption->packageSort = true;
  currentSystemOption->packagePop = false;
  one = on(kitchenOnly(reprint(*f)), "廚房一");
  currentSystemOption->packageSort = false;
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].column(2), (Fields{"牛肉麵X1", "牛肉麵X1", "水餃X1", "水餃X1"}));
  EXPECT_EQ(one[0].column(1), (Fields{"2", "4", "1", "3"}));
  EXPECT_EQ(one[0].column(7), (Fields{"0", "1", "2", "1"}));
}

TEST_F(AltTicketPrint, SetMealsAddedUpLinesAndBarTicketsNumberedAcrossTheOrder) {
  // Sets 1, 1, 2 with packagePrint: a ticket per set, "-" inside a set.
  setting([](ReceiptSetting& r) { r.packagePrint = true; });
  auto f = openAlt();
  for (const char* code : {"9001", "9002", "9002"}) scan(*f, code);
  groups(*f, {1, 1, 2});
  std::vector<Ticket> one = on(kitchenOnly(reprint(*f)), "廚房一");
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].column(1), (Fields{"1", "-"}));
  EXPECT_EQ(one[1].column(1), (Fields{"2"}));

  // accuPrint: the same dumplings of 1 and 2 pieces are one row "X3".
  setting([](ReceiptSetting& r) {
    r.packagePrint = false;
    r.accuPrint = true;
  });
  f = openAlt();
  scan(*f, "9002");
  scan(*f, "9003");
  scan(*f, "9002");
  f->order().lines[2].quantity = 2;
  one = on(kitchenOnly(reprint(*f)), "廚房一");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].column(2), (Fields{"水餃X3"}));

  // Bar tickets piece by piece: a line of 3 after three pieces prints 4, 5
  // and 6; a burst setting without seconds never pauses.
  platform::clock::setFixed(1'800'000'000);
  setting([](ReceiptSetting& r) {
    r.accuPrint = false;
    r.sleepCount = 2;
    r.sleepSecond = 0;
  });
  f = openAlt();
  scan(*f, "9003");
  scan(*f, "9004");
  for (orders::OrderLine& l : f->order().lines) l.quantity = 3;
  const std::uint64_t start = platform::clock::tickCount();
  const std::vector<Ticket> bar = barOnly(reprint(*f));
  ASSERT_EQ(bar.size(), 6u);
  Fields items, names;
  for (const Ticket& t : bar) {
    items.push_back(t.head[1]);
    names.push_back(t.head[3]);
    EXPECT_EQ(t.tick, start) << "no pause";
    EXPECT_EQ(t.head[2], "6") << "every piece marked for the bar";
  }
  EXPECT_EQ(items, (Fields{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(names, (Fields{"紅茶", "紅茶", "紅茶", "酸辣湯", "酸辣湯", "酸辣湯"}));
}

TEST_F(AltTicketPrint, ALineRemovedAfterItsTicketGoesToTheBarPrinterOncePerKitchenName) {
  setting([](ReceiptSetting& r) { r.deletePrint = 2; });
  auto f = openAlt();
  scan(*f, "9001");  // two kitchens and the bar
  scan(*f, "9002");  // kitchen 1, no bar printer
  // Sent to the kitchen already, then taken off the order.
  for (orders::OrderLine& l : f->order().lines) l.ticketMark = 'N';
  f->showLines();
  f->removeProductButton.Visible = true;
  for (int i = 0; i < 2; ++i) {
    f->currentRow = 1;
    ASSERT_TRUE(f->removeProductButton.click());
  }
  ASSERT_EQ(f->order().removedLines.size(), 2u);
  ASSERT_EQ(f->dgrid.RowCount(), 3);
  EXPECT_EQ(f->dgrid.cell(2, 1), "牛肉麵");
  scan(*f, "9003");

  // No removal template: nothing, and no file is made.
  jobs().clear();
  tillPrinting().printTickets(f->core(), f->receiptScreen());
  EXPECT_FALSE(fs::exists(folder + "/kitchenDel.fr3"));
  for (const ui::PrintJob& j : jobs()) EXPECT_NE(ticketOf(j).head.at(0), "D");

  // The beef noodles name two kitchens: the bar printer gets a removal
  // ticket for each; the dumplings have no bar printer.
  saveTemplate(folder + "/kitchenDel.fr3", "D|[invoice_no]|[seatNo]|[printer_name]", kitchenLine);
  jobs().clear();
  tillPrinting().printTickets(f->core(), f->receiptScreen());
  std::vector<Ticket> removals = printedTickets("D");
  ASSERT_EQ(removals.size(), 2u);
  for (const Ticket& t : removals) {
    EXPECT_EQ(t.printer, "水吧");
    EXPECT_EQ(t.column(2), (Fields{"牛肉麵X1"}));
    EXPECT_EQ(t.column(1), (Fields{"1"}));
  }
}

TEST_F(AltTicketPrint, TheSaveKeySendsTheMarkedLinesToTheKitchenUnderTheStoredNumber) {
  auto f = openAlt();
  scan(*f, "9002");
  scan(*f, "9004");
  f->order().lines[1].ticketMark = 'N';
  jobs().clear();
  f->saveActionExecute(nullptr);
  ASSERT_EQ(f->ModalResult, sol_result::saved) << ::testing::PrintToString(responder().messages());
  ASSERT_FALSE(f->id.Text().empty());
  const std::vector<Ticket> kitchen = printedTickets("H");
  ASSERT_EQ(kitchen.size(), 1u);
  EXPECT_EQ(kitchen[0].printer, "廚房一");
  EXPECT_EQ(kitchen[0].column(2), (Fields{"水餃X1"}));
  EXPECT_EQ(kitchen[0].head[1], f->id.Text());
}

}  // namespace
