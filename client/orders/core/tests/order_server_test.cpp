// Saving and loading orders against the real server program.
#include <gtest/gtest.h>

#include "client/orders/core/tests/order_shop.h"
#include "client/orders/core/tests/order_test_support.h"

namespace {

using orders::formatMoney;
using orders::Money;
using orders_test::ask;
using orders_test::LinkSession;
using orders_test::line;
using orders_test::money;
using orders_test::Till;

// Tills with their own logged-in links save and load orders on a server process started afresh for
// each test, so the branch's first order is numbered 10001 every time. The usual path is
// startOrder, set the lines, computeTotals, then saveOrder; the totals must be worked out again
// after a line changes. What was really stored is checked from outside the saving till, by opening
// the order on another link or by asking the server over the manager's link. Shared state such as
// stock, tickets and order numbers lives in the server, so the order of steps within a test
// matters.
std::string shown(Money m) { return formatMoney(m, false, 2); }

// Adds requests made over the manager's link, so that tickets are checked and opened without going
// through the order core under test.
class OrderServerTest : public orders_test::OrderShop {
 protected:
  // SELECT "Desk": whether the branch has a ticket of the order numbered so.
  bool ticketOf(const std::string& number) {
    return ask(admin(), SELECT, [&](WWWconnection& c) {
             putString(c, "Desk");
             // The ticket is looked up by the bare number and the branch, so the prefix must come
             // off first: "S10001" is asked for as 10001.
             putValue<std::int32_t>(c, orders::orderNumberOf(number));
             putValue<std::int32_t>(c, branch);
           }) == STATUS_DONE;
  }
  // A ticket opened at table (1, 1): the seat it was given.
  std::int32_t openTicket() {
    DeskTicket t;
    t.col = 1;
    t.row = 1;
    t.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    // The seat is left for the server to choose and comes back as the reply's first number,
    // counted from 0. A failed exchange gives INT32_MIN, which no seat number can be mistaken for.
    return ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "DeskTicket");
      writeRecord(t, c);
    });
  }
  orders::OrderLine teaLine(std::int32_t quantity) {
    // Product, price, name and barcode agree with what stock() gave the server for this product.
    orders::OrderLine l = line(tea, quantity, "19.99", "19.99");
    l.name = "紅茶";
    l.barcode = "4710001";
    return l;
  }
};

TEST_F(OrderServerTest, FirstSaveInsertsAndLaterSavesUpdate) {
  LinkSession session(port, "ADMIN", "OPEN");
  Till till(session);
  startOrder(till.order());
  till.order().lines = {teaLine(3), line(cake, 1, "0.1")};
  till.order().lines[1].optionIds = "";
  ASSERT_TRUE(till.core.computeTotals());
  ASSERT_TRUE(till.core.saveOrder(false)) << (till.prompts.messages.empty() ? "" : till.prompts.messages[0]);
  orders::Order& o = till.order();
  EXPECT_GT(o.orderOid, 0);
  EXPECT_TRUE(o.savedStamp.isSet());
  EXPECT_TRUE(o.startStamp.isSet());
  // The number is the branch's prefix "S" followed by its first counter value, 10001; the session
  // is told the bare number once.
  EXPECT_EQ(o.id, "S10001");
  EXPECT_EQ(session.numbers, std::vector<std::int32_t>{10001});
  EXPECT_EQ(o.orderVersion, 0);
  // Saved unpaid without a seat: a ticket of its own.
  EXPECT_TRUE(ticketOf(o.id));

  o.lines[0].quantity = 4;
  ASSERT_TRUE(till.core.computeTotals());
  const std::int32_t oid = o.orderOid;
  ASSERT_TRUE(till.core.saveOrder(false));
  EXPECT_EQ(o.orderOid, oid);
  // The second save keeps the object id and raises the version from 0 to 1, which shows that the
  // stored order was updated and no second one inserted.
  EXPECT_EQ(o.orderVersion, 1);
  EXPECT_TRUE(till.prompts.messages.empty());

  // Another till opens it as stored.
  LinkSession other(port, "ADMIN", "OPEN");
  Till viewer(other);
  ASSERT_TRUE(viewer.core.openOrder(oid));
  EXPECT_EQ(viewer.order().id, "S10001");
  EXPECT_EQ(viewer.order().orderVersion, 1);
  ASSERT_EQ(viewer.order().lines.size(), 2u);
  EXPECT_EQ(viewer.order().lines[0].quantity, 4);
  EXPECT_EQ(viewer.order().lines[0].name, "紅茶");
  // 4 x 19.99 = 79.96, plus 0.10 for the cake.
  EXPECT_EQ(shown(viewer.order().saleAmount), "80.06");
  EXPECT_EQ(viewer.order().payments[0], payment);
  EXPECT_EQ(viewer.order().soCategory, soCategory);
}

TEST_F(OrderServerTest, AStaleVersionShowsTheServersTextAndChangesNothing) {
  LinkSession a(port, "ADMIN", "OPEN"), b(port, "ADMIN", "OPEN");
  Till first(a), second(b);
  startOrder(first.order());
  first.order().lines = {teaLine(1)};
  ASSERT_TRUE(first.core.computeTotals());
  ASSERT_TRUE(first.core.saveOrder(false));
  // The second till opens the order at version 0. The first till's next save makes it version 1 on
  // the server, so the second till then saves from an outdated copy.
  ASSERT_TRUE(second.core.openOrder(first.order().orderOid));

  first.order().lines[0].quantity = 2;
  ASSERT_TRUE(first.core.computeTotals());
  ASSERT_TRUE(first.core.saveOrder(false));

  second.order().lines[0].quantity = 9;
  ASSERT_TRUE(second.core.computeTotals());
  EXPECT_FALSE(second.core.saveOrder(false));
  ASSERT_EQ(second.prompts.messages.size(), 1u);
  EXPECT_EQ(second.prompts.messages[0], "此單已被更改了, 不能執行此功能.");
  // The refused till keeps its old version, so its copy is not passed off as current.
  EXPECT_EQ(second.order().orderVersion, 0);

  // A third link reads what the server holds: the first till's quantity 2 at version 1, not the
  // refused 9.
  LinkSession c(port, "ADMIN", "OPEN");
  Till check(c);
  ASSERT_TRUE(check.core.openOrder(first.order().orderOid));
  EXPECT_EQ(check.order().lines.at(0).quantity, 2);
  EXPECT_EQ(check.order().orderVersion, 1);
}

TEST_F(OrderServerTest, SeatTickets) {
  LinkSession session(port, "ADMIN", "OPEN");
  {
    // Checked out at once, without a seat: no ticket.
    Till till(session);
    startOrder(till.order());
    till.order().lines = {teaLine(1)};
    till.order().completed = true;
    ASSERT_TRUE(till.core.computeTotals());
    ASSERT_TRUE(till.core.saveOrder(true));
    // An order completed when first saved needs no ticket, unlike the unpaid one without a seat in
    // FirstSaveInsertsAndLaterSavesUpdate.
    EXPECT_FALSE(ticketOf(till.order().id));
  }
  // Three parties at table (1, 1): seats 0, 1 and 2.
  ASSERT_EQ(openTicket(), 0);
  ASSERT_EQ(openTicket(), 1);
  ASSERT_EQ(openTicket(), 2);
  // Settles a new completed order at the given seat of table (1, 1). The column, row, seat and
  // branch together name the ticket opened before, and holdSeat decides whether it outlives the
  // payment.
  auto seatOrder = [&](std::int8_t seat, bool holdSeat) {
    Till till(session);
    startOrder(till.order());
    till.order().lines = {teaLine(1)};
    till.order().completed = true;
    till.order().seatTicket.col = 1;
    till.order().seatTicket.row = 1;
    till.order().seatTicket.seat = seat;
    till.order().seatTicket.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    till.order().holdSeatShown = holdSeat;
    EXPECT_TRUE(till.core.computeTotals());
    EXPECT_TRUE(till.core.saveOrder(true)) << (till.prompts.messages.empty() ? "" : till.prompts.messages[0]);
  };
  // Seat 1 settled under "佔位" keeps its ticket, seat 2 settled plainly
  // gives its ticket up: the next party at the table gets seat 2 again.
  seatOrder(1, true);
  seatOrder(2, false);
  // A 3 here would mean that seat 2 was still held after its plain settlement.
  EXPECT_EQ(openTicket(), 2);
}

TEST_F(OrderServerTest, ShortStockOffersATransfer) {
  const std::int32_t scarce = insertProduct("咖啡豆", "4710009", 300.0f, 2);
  const std::int32_t none = insertProduct("茶葉", "4710010", 200.0f, 0);
  LinkSession session(port, "ADMIN", "OPEN");
  // Each attempt must fail and leave the object id at 0: arranging a transfer does not store the
  // order, even when the cashier agrees to it.
  auto order = [&](Till& till, std::int32_t product, std::int32_t quantity) {
    startOrder(till.order());
    till.order().lines = {line(product, quantity, "300")};
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_FALSE(till.core.saveOrder(false));
    EXPECT_EQ(till.order().orderOid, 0);
  };
  {
    Till till(session);
    till.prompts.answers = {true};
    // The prompt answers yes and then picks the shop's own branch, the only one with stock of this
    // product.
    till.prompts.chosenSource = branch;
    order(till, scarce, 3);
    ASSERT_EQ(till.prompts.questions.size(), 1u);
    EXPECT_EQ(till.prompts.questions[0], "咖啡豆 沒有足夠庫存, 現在由另一分店調入?");
    ASSERT_EQ(till.prompts.offeredSources.size(), 1u);
    ASSERT_EQ(till.prompts.offeredSources[0].size(), 1u);
    EXPECT_EQ(till.prompts.offeredSources[0][0].branch, branch);
    EXPECT_EQ(till.prompts.offeredSources[0][0].name, "本店");
    EXPECT_EQ(till.prompts.offeredSources[0][0].quantity, 2);
    ASSERT_EQ(till.prompts.transfers.size(), 1u);
    // The transfer names the source branch, the order's branch and the barcode; source and order's
    // branch are the same here because the shop has just one.
    EXPECT_EQ(till.prompts.transfers[0], std::make_tuple(branch, branch, std::string("4710009")));
  }
  {
    Till till(session);
    till.prompts.answers = {true};
    order(till, none, 1);
    EXPECT_TRUE(till.prompts.offeredSources.empty());
    // The cashier is asked first; only after the yes does the search for stock come up empty and
    // end in this message.
    EXPECT_EQ(till.prompts.messages, std::vector<std::string>{"沒有分店有庫存可調貨."});
  }
  {
    // A warehouse branch is the source without asking.
    session.warehouse = 77;
    Till till(session);
    till.prompts.answers = {true};
    order(till, scarce, 3);
    EXPECT_TRUE(till.prompts.offeredSources.empty());
    ASSERT_EQ(till.prompts.transfers.size(), 1u);
    // The source is the session's warehouse number itself, although the shop has no such branch in
    // its list.
    EXPECT_EQ(std::get<0>(till.prompts.transfers[0]), 77);
    // The session is shared by all the blocks, so the warehouse must be cleared before the next
    // one.
    session.warehouse = 0;
  }
  {
    // Without the transfer right only the server's text.
    session.takeInsertBits(session.insertPermission() & ~2);
    Till till(session);
    order(till, scarce, 3);
    EXPECT_TRUE(till.prompts.questions.empty());
    EXPECT_EQ(till.prompts.messages, std::vector<std::string>{"咖啡豆 沒有足夠庫存"});
  }
  // Nothing was stored: the branch still numbers its first order 10001.
  Till till(session);
  startOrder(till.order());
  till.order().lines = {teaLine(1)};
  ASSERT_TRUE(till.core.computeTotals());
  ASSERT_TRUE(till.core.saveOrder(false));
  // Had a refused save used up a number, this order would be S10002 or higher.
  EXPECT_EQ(till.order().id, "S10001");
}

TEST_F(OrderServerTest, TheNightMarketOffersOnlyBranchesOfTwoAndStoresAnOrderOnce) {
  const std::int32_t single = insertProduct("茶包", "4710011", 50.0f, 1);
  const std::int32_t pair = insertProduct("咖啡粉", "4710012", 50.0f, 2);
  LinkSession session(port, "ADMIN", "OPEN");
  orders::OrderSettings night;
  night.face = orders::FaceRules::nightMarket();
  struct Case {
    std::int32_t product;
    std::size_t offered;
  } cases[] = {{single, 0}, {pair, 1}};
  for (const Case& c : cases) {
    Till till(session, night);
    till.prompts.answers = {true};
    startOrder(till.order());
    till.order().lines = {line(c.product, 3, "50")};
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_FALSE(till.core.saveOrder(false));
    ASSERT_EQ(till.prompts.offeredSources.size(), c.offered);
    if (c.offered == 0) EXPECT_EQ(till.prompts.messages, std::vector<std::string>{"沒有分店有庫存可調貨."});
  }
  // Stored once: a second save sends nothing.
  Till till(session, night);
  startOrder(till.order());
  till.order().lines = {teaLine(1)};
  ASSERT_TRUE(till.core.computeTotals());
  ASSERT_TRUE(till.core.saveOrder(false));
  const std::string first = till.order().id;
  till.order().lines = {teaLine(2)};
  // The save reports success although the changed quantity is not sent, so a caller cannot take
  // true to mean that the edit was stored.
  ASSERT_TRUE(till.core.saveOrder(false));
  Till next(session, night);
  startOrder(next.order());
  next.order().lines = {teaLine(1)};
  ASSERT_TRUE(next.core.computeTotals());
  ASSERT_TRUE(next.core.saveOrder(false));
  // The next order directly follows the first; if the second save had inserted another order, the
  // gap would be 2.
  EXPECT_EQ(orders::orderNumberOf(next.order().id), orders::orderNumberOf(first) + 1);
}

TEST_F(OrderServerTest, LoadingShowsTheCustomerBeforeTheOrderAndTheSetMealGroups) {
  LinkSession session(port, "ADMIN", "OPEN");
  Till till(session);
  startOrder(till.order());
  till.core.showCustomer(customer);
  EXPECT_EQ(till.order().customerName, "王小明");
  const Money before = till.order().balance;
  EXPECT_EQ(shown(before), "100.00");
  orders::OrderLine first = teaLine(1), second = line(cake, 2, "0.1", "0.1");
  // The set numbers have a gap on purpose: loading must take the highest, 5, as lastPackageNo and
  // not the number of sets.
  first.package = 2;
  second.package = 5;
  till.order().lines = {first, second};
  // Charging 50 and paying 20 moves the customer's stored balance from 100 to 100 + 50 - 20 = 130,
  // which loading has to undo for display: 130 - 50 + 20 = 100.
  till.order().ar = money("50");
  till.order().pay = money("20");
  ASSERT_TRUE(till.core.computeTotals());
  ASSERT_TRUE(till.core.saveOrder(false));

  LinkSession other(port, "ADMIN", "OPEN");
  Till viewer(other);
  viewer.views.shown = true;
  ASSERT_TRUE(viewer.core.openOrder(till.order().orderOid));
  // Stored balance 130 less this order's charge plus its payment.
  EXPECT_EQ(shown(viewer.order().balance), "100.00");
  EXPECT_EQ(shown(viewer.order().ar), "50.00");
  EXPECT_EQ(viewer.order().lastPackageNo, 5);
  for (const orders::OrderLine& l : viewer.order().lines) {
    // Loaded lines come back with both marks at 'N', so reopening an order does not mark its lines
    // for printing again.
    EXPECT_EQ(l.ticketMark, 'N');
    EXPECT_EQ(l.stickerMark, 'N');
  }
  EXPECT_EQ(viewer.order().customerId, "C001");
}

TEST_F(OrderServerTest, ABrokenLinkWhileLoadingOpensNothing) {
  LinkSession session(port, "ADMIN", "OPEN");
  Till till(session);
  startOrder(till.order());
  till.order().lines = {teaLine(2)};
  ASSERT_TRUE(till.core.computeTotals());
  ASSERT_TRUE(till.core.saveOrder(false));
  const std::int32_t oid = till.order().orderOid;

  LinkSession other(port, "ADMIN", "OPEN");
  Till viewer(other);
  // The viewer holds a line of its own with quantity 7, so that a load which replaced or emptied
  // the lines before failing would show.
  viewer.order().lines = {teaLine(7)};
  server->signal(SIGKILL);
  // Waiting for the process to end makes sure the link is dead before the load is tried.
  server->wait();
  EXPECT_FALSE(viewer.core.loadOrderLines(oid));
  EXPECT_EQ(viewer.prompts.messages, std::vector<std::string>{"無法檢視."});
  // The failed load leaves the order on screen as it was.
  ASSERT_EQ(viewer.order().lines.size(), 1u);
  EXPECT_EQ(viewer.order().lines[0].quantity, 7);
  // A save on the broken link is refused with the link's own text.
  EXPECT_FALSE(viewer.core.saveOrder(false));
  EXPECT_EQ(viewer.prompts.messages.back(), "Server disconnected.");
}

}  // namespace
