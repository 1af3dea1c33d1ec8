// Editing lines of an order: marks, quantities under the stored-line
// right, set meals, prices, removals logged on the real server.
#include <gtest/gtest.h>

#include "client/orders/core/tests/order_shop.h"
#include "client/orders/core/tests/order_test_support.h"

namespace {

using orders::formatMoney;
using orders::Money;
using orders_test::LinkSession;
using orders_test::line;
using orders_test::money;
using orders_test::OfflineSession;
using orders_test::Till;

// These tests drive the order core through a Till: each fills the order's lines directly, calls
// one editing method with the line's index, then reads back the lines, the totals and the recorded
// prompts. Most run on an offline session; the removal of a stored order's line needs the real
// server, which the fixture starts. Lines are held by reference, so edits by the core show at
// once. Amounts are compared as text with two decimals.
std::string shown(Money m) { return formatMoney(m, false, 2); }

// The limit applies only to mark 0: without the right 3 may become 5 but not 2, 0 or -1, while
// marks 7 and -7 may shrink freely. A refusal keeps the old quantity and shows exactly one
// message.
TEST(LineEditing, AStoredLineOnlyGrowsWithoutTheRight) {
  OfflineSession s;
  const struct {
    std::int32_t mark, from, to;
    bool right, accepted;
  } cases[] = {
      {0, 3, 2, false, false}, {0, 3, 0, false, false}, {0, 3, -1, false, false}, {0, 3, 5, false, true},
      {0, 3, 2, true, true},   {7, 3, 1, false, true},  {-7, 3, -1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mark) + ": " + std::to_string(c.from) + " -> " + std::to_string(c.to));
    Till till(s);
    till.order().lines = {line(1, c.from, "30", "30")};
    till.order().lines[0].mark = c.mark;
    EXPECT_EQ(till.core.setLineQuantity(0, c.to, c.right), c.accepted);
    EXPECT_EQ(till.order().lines[0].quantity, c.accepted ? c.to : c.from);
    EXPECT_EQ(till.prompts.messages.size(), c.accepted ? 0u : 1u);
    if (!c.accepted) EXPECT_EQ(till.prompts.messages[0], "沒有權限減少已儲存單的數量.");
  }
}

TEST(LineEditing, ASetHeadScalesItsComponentsInWholePieces) {
  OfflineSession s;
  Till till(s);
  auto& lines = till.order().lines;
  lines = {line(1, 2, "100", "100"), line(2, 2, "0"), line(3, 1, "0"), line(4, 1, "10"), line(5, 3, "0")};
  lines[0].package = lines[1].package = lines[2].package = 1;
  lines[4].package = 2;
  ASSERT_TRUE(till.core.setLineQuantity(0, 4, true));
  // Going from 2 to 4 doubles the components: 2 becomes 4 and 1 becomes 2.
  EXPECT_EQ(lines[1].quantity, 4);
  EXPECT_EQ(lines[2].quantity, 2);
  EXPECT_EQ(lines[3].quantity, 1);
  EXPECT_EQ(lines[4].quantity, 3);
  // 4 -> 3: 4 x 3/4 = 3, 2 x 3/4 = 1.5 -> 2 (never a fraction the save would cut).
  ASSERT_TRUE(till.core.setLineQuantity(0, 3, true));
  EXPECT_EQ(lines[1].quantity, 3);
  EXPECT_EQ(lines[2].quantity, 2);
  // A component is no head: the others keep theirs.
  ASSERT_TRUE(till.core.setLineQuantity(1, 5, true));
  EXPECT_EQ(lines[0].quantity, 3);
  EXPECT_EQ(lines[2].quantity, 2);
  // From 0 the ratio is 1.
  lines[0].quantity = 0;
  ASSERT_TRUE(till.core.setLineQuantity(0, 6, true));
  // The 5 typed on the component itself survives: with ratio 1 the head's step from 0 to 6
  // multiplies it by one, and no division by zero arises.
  EXPECT_EQ(lines[1].quantity, 5);
}

TEST(LineEditing, ThePricePadOpensByRightRefillAndListPrice) {
  OfflineSession s;
  Till till(s);
  auto& lines = till.order().lines;
  lines = {line(1, 1, "50", "50"), line(1, 1, "45", "50"), line(1, 1, "0", "50"), line(2, 1, "30", "30"),
           line(3, 1, "30", "30")};
  lines[0].mark = lines[1].mark = lines[2].mark = -4;
  lines[3].mark = 4;
  lines[4].optionNames = "續杯";
  EXPECT_FALSE(till.core.mayRepriceLine(0, true));  // no discount, at its list price
  // The same no-discount mark does not block a line whose price already differs from its list
  // price: 45 against 50 here, and 0 against 50 on the next line.
  EXPECT_TRUE(till.core.mayRepriceLine(1, true));
  EXPECT_TRUE(till.core.mayRepriceLine(2, true));
  EXPECT_TRUE(till.core.mayRepriceLine(3, true));
  EXPECT_FALSE(till.core.mayRepriceLine(3, false));
  // The option text "續杯" (refill) closes the pad even for a cashier who has the right.
  EXPECT_FALSE(till.core.mayRepriceLine(4, true));

  // The name decides the sign: on a line named like this a typed -100 is stored as 100.00, while
  // the ordinary product below keeps its -5.00.
  lines[3].name = "八達通增值服務";
  till.core.setLinePrice(3, money("-100"));
  EXPECT_EQ(shown(lines[3].price), "100.00");
  lines[1].name = "紅茶";
  till.core.setLinePrice(1, money("-5"));
  EXPECT_EQ(shown(lines[1].price), "-5.00");
  // Repricing also brings the received amount in line with the new payable amount.
  EXPECT_EQ(till.order().receive, till.order().payable);
}

TEST(LineEditing, MarksFlip) {
  OfflineSession s;
  Till till(s);
  till.order().lines = {line(1, 1, "30")};
  auto& l = till.order().lines[0];
  till.core.flipMark(0, false);
  EXPECT_EQ(l.ticketMark, 'N');
  till.core.flipMark(0, false);
  EXPECT_EQ(l.ticketMark, 'Y');
  // A blank mark counts as not set, so the flip turns it to 'Y' rather than 'N'.
  l.stickerMark = ' ';
  till.core.flipMark(0, true);
  EXPECT_EQ(l.stickerMark, 'Y');
}

class LineRemoval : public orders_test::OrderShop {};

TEST_F(LineRemoval, AStoredOrdersLineGoesOnlyOnceTheServerLoggedIt) {
  LinkSession s(port, "ADMIN", "OPEN");
  Till till(s);
  startOrder(till.order());
  till.order().lines = {line(tea, 3, "19.99", "19.99"), line(cake, 1, "0.1", "0.1")};
  ASSERT_TRUE(till.core.computeTotals());
  ASSERT_TRUE(till.core.saveOrder(false));
  const std::int32_t stored = till.order().orderOid;
  ASSERT_GT(stored, 0);
  // 'N' stands for a line already printed; removing such a line must leave a copy in removedLines.
  till.order().lines[0].ticketMark = 'N';

  // Refused (the order is gone from the server): the line stays.
  till.order().orderOid = 999999;
  EXPECT_FALSE(till.core.removeLine(0, true));
  ASSERT_EQ(till.prompts.messages.size(), 1u);
  EXPECT_EQ(till.prompts.messages[0], "無法刪除.");
  EXPECT_EQ(till.order().lines.size(), 2u);
  // The copy is made only after the server has accepted the removal, so a refusal leaves no trace
  // in the order.
  EXPECT_TRUE(till.order().removedLines.empty());

  till.order().orderOid = stored;
  // A stored line (mark 0) without the right is not removed at all.
  till.order().lines[0].mark = 0;
  EXPECT_FALSE(till.core.removeLine(0, false));
  EXPECT_EQ(till.prompts.messages.back(), "沒有權限刪除已儲存單的數量.");
  ASSERT_TRUE(till.core.removeLine(0, true));
  ASSERT_EQ(till.order().lines.size(), 1u);
  EXPECT_EQ(till.order().lines[0].product, cake);
  // The remaining line moves up from item 2 to item 1, and the sale falls from 60.07 (3 x 19.99 +
  // 0.10) to 0.10.
  EXPECT_EQ(till.order().lines[0].item, 1);
  ASSERT_EQ(till.order().removedLines.size(), 1u);
  EXPECT_EQ(till.order().removedLines[0].product, tea);
  EXPECT_EQ(shown(till.order().saleAmount), "0.10");
  // An unprinted line goes without a copy.
  ASSERT_TRUE(till.core.removeLine(0, true));
  EXPECT_TRUE(till.order().lines.empty());
  EXPECT_EQ(till.order().removedLines.size(), 1u);
}

TEST(LineEditing, RemovingASetHeadTakesTheSetAndRenumbersTheRest) {
  OfflineSession s;
  {
    Till till(s);
    auto& lines = till.order().lines;
    lines = {line(9, 1, "5"), line(1, 1, "100"), line(2, 1, "0"), line(3, 1, "80"), line(4, 1, "0")};
    lines[1].package = lines[2].package = 4;
    lines[3].package = lines[4].package = 6;
    // The sets are written straight into the lines, so the counter of the last set number has to
    // be put in step by hand.
    till.order().lastPackageNo = 6;
    ASSERT_TRUE(till.core.removeLine(1, true));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].product, 3);
    // The first line is in no set: the sets are numbered from 2.
    EXPECT_EQ(lines[1].package, 2);
    EXPECT_EQ(lines[2].package, 2);
    EXPECT_EQ(till.order().lastPackageNo, 2);
    // Items are renumbered without gaps too: the last line was fifth and is now third.
    EXPECT_EQ(lines[2].item, 3);
  }
  {
    Till till(s);
    till.order().lines = {line(1, 1, "100"), line(2, 1, "0")};
    till.order().lines[0].package = till.order().lines[1].package = 1;
    till.order().lastPackageNo = 1;
    ASSERT_TRUE(till.core.removeLine(0, true));
    EXPECT_TRUE(till.order().lines.empty());
    // With no set left the counter returns to 0.
    EXPECT_EQ(till.order().lastPackageNo, 0);
  }
}

}  // namespace
