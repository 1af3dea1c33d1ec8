// The order's totals and its records, with no server and no screen.
#include <gtest/gtest.h>

#include <cstring>

#include "client/orders/core/order.h"
#include "client/orders/core/tests/order_test_support.h"
#include "schema/held_order.h"
#include "link/records/sales_orders.h"
#include "link/message/message.h"

namespace {

using orders::formatMoney;
using orders::Money;
using orders::OrderSettings;
using orders_test::line;
using orders_test::money;
using orders_test::OfflineSession;
using orders_test::Till;

// Long form with two decimals. Zero comes out as "0", not "0.00", so the checks below expect "0"
// for empty amounts.
std::string shown(Money m) { return formatMoney(m, false, 2); }

// The percentage is given as text so that it goes through the same exact parse as the prices. The
// method number picks the amount the fee is taken from, and the other settings keep their
// defaults.
OrderSettings feeSettings(const char* percent, int method) {
  OrderSettings s;
  s.serviceCharge = money(percent);
  s.serviceChargeMethod = method;
  return s;
}

TEST(OrderTotals, LineFiguresAndFeeBases) {
  OfflineSession session;
  // Price 10 without a list price: no discount rate; the line counts at
  // its price for the higher-price fee base and not at all for the list one.
  for (auto [method, fee] : {std::pair{0, "0"}, std::pair{1, "1.00"}, std::pair{2, "1.00"}}) {
    // The settings go in through the constructor, so each method needs its own till. 10 % of 10
    // gives 1.00 for methods 1 and 2, while method 0 has a base of 0.
    Till till(session, feeSettings("10", method));
    till.order().lines = {line(1, 1, "10")};
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_EQ(till.order().lines[0].discountRate, "NA");
    EXPECT_EQ(shown(till.order().totalFee), fee) << "method " << method;
  }
  // Price 8, list 10: rate 80, the list amount counts the list price.
  Till till(session);
  // Two pieces at 8 against a list price of 10: 8 / 10 gives rate 80, the line amount is 2 x 8 =
  // 16 and the list amount 2 x 10 = 20.
  till.order().lines = {line(1, 2, "8", "10")};
  ASSERT_TRUE(till.core.computeTotals());
  EXPECT_EQ(till.order().lines[0].discountRate, "80");
  EXPECT_EQ(shown(till.order().lines[0].amount), "16.00");
  EXPECT_EQ(shown(till.order().orgAmount), "20.00");
  EXPECT_EQ(shown(till.order().saleAmount), "16.00");
}

TEST(OrderTotals, ServiceFeeRoundsHalfUpAndSkipsGiftsAndTakeAway) {
  OfflineSession session;
  OrderSettings s = feeSettings("10", 2);
  // With this switch on, a line whose options contain 外帶 is left out of the fee base but still
  // counts in the goods.
  s.serviceChargeOutNo = true;
  Till till(session, s);
  orders::OrderLine takeAway = line(3, 1, "40");
  takeAway.optionNames = "少冰 外帶";
  till.order().lines = {line(1, 1, "100"), line(2, 1, "55"), line(4, 2, "0"), takeAway};
  ASSERT_TRUE(till.core.computeTotals());
  EXPECT_EQ(shown(till.order().totalFee), "16.00");  // 15.5 of 155
  // The take-away 40 is back in here: 100 + 55 + 40 = 195 of goods, plus the rounded fee of 16.
  EXPECT_EQ(shown(till.order().totalAmount), "211.00");
  // Unticked, or a fee typed by hand, is not recomputed the same way.
  till.order().feeOn = false;
  ASSERT_TRUE(till.core.computeTotals());
  EXPECT_EQ(shown(till.order().totalFee), "0");
  // A disabled fee box means the amount in it was typed. computeTotals then leaves the 7 alone,
  // even though feeOn is still false from the step above and would otherwise have brought the fee
  // to 0.
  till.order().totalFeeEnabled = false;
  till.order().totalFee = money("7");
  ASSERT_TRUE(till.core.computeTotals());
  EXPECT_EQ(shown(till.order().totalFee), "7.00");
}

TEST(OrderTotals, RoundingSwitchesOnTheGoods) {
  OfflineSession session;
  struct Case {
    bool roundTotal, roundAll;
    // Goods of 12.6 under each pair of switches. roundTotal rounds to the nearest whole, 13,
    // whatever roundAll says; roundAll alone cuts the decimals off, giving 12; with neither the
    // amount stays 12.60.
    const char* goods;
  } cases[] = {{true, true, "13.00"}, {false, true, "12.00"}, {true, false, "13.00"}, {false, false, "12.60"}};
  for (const Case& c : cases) {
    OrderSettings s;
    s.roundTotal = c.roundTotal;
    s.roundAll = c.roundAll;
    Till till(session, s);
    till.order().lines = {line(1, 1, "12.6")};
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_EQ(shown(till.order().saleAmount), c.goods) << c.roundTotal << c.roundAll;
  }
}

TEST(OrderTotals, TenderAndChange) {
  OfflineSession session;
  {
    // The whole total on account: nothing left to pay.
    OrderSettings s;
    // With this setting computeTotals books the full 100 to ar. The same sum shows in other, which
    // is taken off the total, so payable, receive and change all end at 0.
    s.ar = true;
    Till till(session, s);
    till.order().lines = {line(1, 1, "100")};
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_EQ(shown(till.order().ar), "100.00");
    EXPECT_EQ(shown(till.order().other), "100.00");
    EXPECT_EQ(shown(till.order().payable), "0");
    EXPECT_EQ(shown(till.order().receive), "0");
    EXPECT_EQ(shown(till.order().change), "0");
  }
  {
    // A tender under way keeps what was entered and follows with the change.
    Till till(session);
    till.order().lines = {line(1, 4, "80")};
    // Clearing receiveEnabled marks the received amount as entered. If it stayed set,
    // computeTotals would overwrite the 500 with the 320 payable and no change would be due.
    till.order().receiveEnabled = false;
    till.order().receive = money("500");
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_EQ(shown(till.order().payable), "320.00");
    EXPECT_EQ(shown(till.order().receive), "500.00");
    EXPECT_EQ(shown(till.order().change), "180.00");
  }
  {
    // Before the tender, payment 1 is the amount payable.
    Till till(session);
    till.order().lines = {line(1, 4, "80")};
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_EQ(shown(till.order().receive), "320.00");
    EXPECT_EQ(shown(till.order().change), "0");
    // The pole display shows the total with the shop's decimals.
    ASSERT_FALSE(till.pole.lines.empty());
    EXPECT_EQ(till.pole.lines.back(), std::make_tuple(0, std::string("320.00"), 1));
  }
  {
    // A return: the money handed back shows as change.
    Till till(session);
    // The negative quantity makes the payable -50. The received amount does not follow it below
    // zero but stays 0, and the 50 owed to the customer appears as positive change.
    till.order().lines = {line(1, -1, "50")};
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_EQ(shown(till.order().payable), "-50.00");
    EXPECT_EQ(shown(till.order().receive), "0");
    EXPECT_EQ(shown(till.order().change), "50.00");
  }
}

TEST(OrderTotals, AverageAndZeroQuantity) {
  OfflineSession session;
  Till till(session);
  // A return cancelling a sale: no pieces, no average.
  till.order().lines = {line(1, 1, "30"), line(1, -1, "30")};
  ASSERT_TRUE(till.core.computeTotals());
  // The quantities 1 and -1 add up to 0, which cannot be divided by. The average is an optional
  // for this case, so code that reads it must check it first, as the dereference further down
  // relies on it being set.
  EXPECT_FALSE(till.order().average.has_value());
  till.order().lines = {line(1, 3, "10"), line(2, 1, "5")};
  ASSERT_TRUE(till.core.computeTotals());
  EXPECT_EQ(shown(*till.order().average), "9.00");  // 35 / 4 = 8.75
  // Quantity 0 on the second line stops with the row number.
  till.order().lines = {line(1, 1, "7.255"), line(2, 0, "5"), line(3, 1, "9")};
  // A false return does not undo anything, so a caller must not take the order's figures as
  // complete or as unchanged after it. The row in the message counts from 1, hence 2 for index 1.
  EXPECT_FALSE(till.core.computeTotals());
  ASSERT_EQ(till.prompts.messages.size(), 1u);
  EXPECT_EQ(till.prompts.messages[0], "行的數量不能少於0: 2");
  EXPECT_EQ(shown(till.order().lines[0].price), "7.26");  // lines before it are already rewritten
}

TEST(OrderTotals, ExactSums) {
  OfflineSession session;
  Till till(session);
  till.order().lines.assign(1000, line(1, 1, "0.10"));
  ASSERT_TRUE(till.core.computeTotals());
  // Compared as Money and not as text, because formatting to two decimals would hide a small
  // drift. Adding 0.10 a thousand times in binary floating point would not give exactly 100.
  EXPECT_EQ(till.order().saleAmount, Money::whole(100));
  EXPECT_EQ(shown(till.order().totalAmount), "100.00");
  // 3 x 19.99 = 59.97, and the single cent brings it to 59.98.
  till.order().lines = {line(1, 3, "19.99"), line(2, 1, "0.01")};
  ASSERT_TRUE(till.core.computeTotals());
  EXPECT_EQ(till.order().saleAmount, money("59.98"));
  EXPECT_EQ(shown(till.order().payable), "59.98");
}

TEST(OrderTotals, WeightLeftOutOnABrokenLink) {
  OfflineSession session;
  OrderSettings s;
  s.weighOrders = true;
  s.face.lineWeights = true;
  Till till(session, s);
  // An old weight is put in first so that the test can tell a cleared value from one that was
  // never set. The failed weight request must not leave the 3 standing, nor make computeTotals
  // fail.
  till.order().weight = money("3");
  till.order().lines = {line(1, 1, "10")};
  ASSERT_TRUE(till.core.computeTotals());
  EXPECT_FALSE(till.order().weight.has_value());
}

TEST(OrderLoading, AWalkInAsksNothing) {
  OfflineSession session;
  Till till(session);
  // The previous customer's name shows whether showCustomer(0) touches the field. It must not: the
  // name stays, and the request count of 0 shows that the link was not even taken.
  till.order().customerName = "上一位";
  till.core.showCustomer(0);
  EXPECT_EQ(session.requests, 0);
  EXPECT_EQ(till.order().customer, 0);
  EXPECT_EQ(till.order().customerName, "上一位");
  EXPECT_TRUE(till.prompts.messages.empty());
}

// ---- records ----

std::string sent(WWWconnection& con) {
  std::string bytes(con.sendBuffer.get(), con.sendLength);
  con.sendLength = 0;
  return bytes;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes are read as unsigned. Where char is signed, a byte of 0x80 or more would be
  // negative, and the shift would give an index before the start of the digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Appends the four bytes of each value as they lie in memory, so the expected bytes follow the
// byte order of the machine running the test.
std::string int32s(std::initializer_list<std::int32_t> values) {
  std::string out;
  for (std::int32_t v : values) out.append(reinterpret_cast<const char*>(&v), 4);
  return out;
}

TEST(OrderRecords, OptionCellsAndNumbers) {
  struct Case {
    // Cells are split at semicolons, and a part that is empty or not a number is dropped without
    // stopping the rest: "7;x;9" still gives 7 and 9.
    const char* cell;
    std::vector<std::int32_t> ids;
  } cases[] = {{"12;15", {12, 15}}, {"3;", {3}}, {"", {}}, {"7;x;9", {7, 9}}, {";;", {}}};
  for (const Case& c : cases) EXPECT_EQ(orders::optionIdsOf(c.cell), c.ids) << c.cell;
  // A leading letter is skipped before the digits are read. Without digits the result is 0, so 0
  // means no number.
  EXPECT_EQ(orders::orderNumberOf("S10001"), 10001);
  EXPECT_EQ(orders::orderNumberOf("10002"), 10002);
  EXPECT_EQ(orders::orderNumberOf(""), 0);
  EXPECT_EQ(orders::orderNumberOf("S"), 0);

  // Each line block ends its options with 0.
  OfflineSession session;
  Till till(session);
  for (const char* cell : {"12;15", "3;", ""}) {
    orders::OrderLine l = line(5, 1, "1");
    l.optionIds = cell;
    till.order().lines.push_back(l);
  }
  till.core.putLineBlocks(session.con, false);
  // This has to be drained before the expected bytes are built, because writeRecord below writes
  // to the same connection.
  const std::string bytes = sent(session.con);
  // The block opens with the number of lines. For each line the record follows, then its option
  // ids, then the closing 0, which is there even when the line has no options.
  std::string expected = int32s({3});
  const std::vector<std::vector<std::int32_t>> ids = {{12, 15, 0}, {3, 0}, {0}};
  for (const auto& lineIds : ids) {
    SItem record;
    record.product = dbReference<Product>(static_cast<oid_t>(5));
    record.quantity = 1;
    record.price = record.fee = 1.0f;
    // The record's own bytes come from writeRecord, so this test checks how the blocks are put
    // together and not the layout of an SItem.
    writeRecord(record, session.con);
    expected += sent(session.con);
    for (std::int32_t id : lineIds) expected += int32s({id});
  }
  EXPECT_EQ(bytes, expected);
}

TEST(OrderRecords, HeaderFieldsAndTwoLineOrderBytes) {
  OfflineSession session;
  Till till(session);
  orders::Order& o = till.order();
  o.id = "";
  o.remark = "窗邊";
  o.seatNo = "A1";
  o.payments = {3, 0, 0};
  o.soCategory = 4;
  o.employee = 2;
  o.customer = 9;
  o.customerRemark = "常客";
  o.personCount = 2;
  // Fixed times keep the request the same on every run; a clock value here would break the byte
  // comparison.
  o.transDate = dbDateTime::fromTime(1800000000);
  o.startStamp = dbDateTime::fromTime(1799999000);
  orders::OrderLine first = line(11, 2, "19.99", "21");
  first.optionNames = "少冰";
  first.optionIds = "12;15";
  orders::OrderLine second = line(12, 1, "0.10");
  second.package = 2;
  o.lines = {first, second};
  o.receiveEnabled = false;
  o.receive = money("100");
  ASSERT_TRUE(till.core.computeTotals());
  // The goods come to 2 x 19.99 + 0.10 = 40.08, and 100 - 40.08 leaves 59.92.
  EXPECT_EQ(shown(o.change), "59.92");

  SO so;
  till.core.fillSO(so);
  EXPECT_EQ(so.receive1, 40.08f);  // received less change
  EXPECT_EQ(so.id, 0);
  EXPECT_EQ(so.personCount, 2);
  TO to;
  till.core.fillTO(to);
  EXPECT_EQ(to.receive1, 40.08f);
  EXPECT_STREQ(to.remark, "窗邊");

  // Both fields are set after fillSO, so whatever it put there is replaced before the request is
  // written.
  so.branch = dbReference<Branch>(static_cast<oid_t>(1));
  so.transDate = dbDateTime::fromTime(0);
  till.core.putOrderRequest(session.con, so);
  // "SO"; the header (窗邊, A1, start 1799999000, customer 9, employee 2, branch 1,
  // payment 3, category 4, receive1 40.08, 2 guests); 2 lines (紅茶 2 x 19.99 with
  // options 12 and 15, 0.1 in set meal 2); the customer's remark 常客.
  const std::string golden =
      "534f00b5a1c3e4004131000000000000000000000000000018ce496b0900000002000000010000000300000000000000"
      "0000000004000000000000000000000000000000000000000000000000000000000000000000000000000000ec512042"
      "0000000000000000000000000000000000000000000000000000000002000000000000000002000000a4d6a642000b00"
      "000085eb9f410200000085eb9f41000c0000000f00000000000000000c000000cdcccc3d01000000cdcccc3d02000000"
      "00b160abc800";
  // The whole request is compared at once, so a change in the order or width of any field fails
  // here, even if writer and reader were changed together.
  EXPECT_EQ(hex(sent(session.con)), golden);
}

}  // namespace
