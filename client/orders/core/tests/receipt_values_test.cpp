// The named values and lines of the template receipt and the customer
// display, against the real server for the product and customer lookups.
#include <gtest/gtest.h>

#include "client/orders/core/receipt_values.h"
#include "client/orders/core/tests/order_shop.h"
#include "client/orders/core/tests/order_test_support.h"

namespace {

using namespace orders_test;
using orders::Money;
using orders::ReceiptScreen;
using orders::ReceiptSwitches;
using orders::ReceiptValues;
using orders::ValuesFor;

// ---- texts without a server --------------------------------------------------------------------

TEST(ReceiptTexts, DiscountRateAndPercentTexts) {
  struct Case {
    const char* rate;
    const char* text;
  };
  // A rate between 0 and 1 is worded as the part of the price still paid, with a trailing zero
  // dropped: 0.85 gives 85折 and 0.9 gives 9折. From 1 upwards the value is an amount taken off, so
  // 1 prints as -1.00. Zero and negative values print nothing.
  for (const Case& c : {Case{"0.85", "85折"}, Case{"0.9", "9折"}, Case{"0.5", "5折"}, Case{"0.95", "95折"},
                        Case{"20", "-20.00"}, Case{"1", "-1.00"}, Case{"0", ""}, Case{"-3", ""}})
    EXPECT_EQ(orders::discountText(money(c.rate), 2), c.text) << c.rate;
  // A multiple of 5 stays (a 10 % discount is not printed as 15 %).
  for (auto [p, shown] : {std::pair{0, 0}, {3, 0}, {4, 0}, {5, 5}, {10, 10}, {12, 15}, {15, 15}, {16, 20}, {-7, 0}})
    EXPECT_EQ(orders::discountPercentShown(p), shown) << p;
  // The percentage is what was taken off relative to the first amount, then rounded as above: 10
  // stays 10, 3 falls to 0 and 12 goes up to 15. A first amount of 0 gives an empty text, as there
  // is nothing to divide by.
  EXPECT_EQ(orders::discountOffText(money("100"), money("90")), "Discount 10% off");
  EXPECT_EQ(orders::discountOffText(money("100"), money("97")), "Discount 0% off");
  EXPECT_EQ(orders::discountOffText(money("100"), money("88")), "Discount 15% off");
  EXPECT_EQ(orders::discountOffText(money("0"), money("88")), "");
}

TEST(ReceiptTexts, InvoiceAndCallNumbers) {
  // The number is padded to eight digits. If either the letters or the number is missing, the text
  // is empty, not a partial number.
  EXPECT_EQ(orders::invoiceText("AB", 123), "AB00000123");
  EXPECT_EQ(orders::invoiceText("", 123), "");
  EXPECT_EQ(orders::invoiceText("AB", 0), "");
  // The flag shortens the number to its last four characters; one that has just four is returned
  // whole.
  EXPECT_EQ(orders::invoiceNumberShown("S12345678", true), "5678");
  EXPECT_EQ(orders::invoiceNumberShown("S12345678", false), "S12345678");
  EXPECT_EQ(orders::invoiceNumberShown("1234", true), "1234");
  // The first argument wins when it is usable: "0042" is shown as it is. An empty one, or the
  // five-character "00042", falls back to the last three characters of the order number, or to all
  // of it when it is shorter.
  EXPECT_EQ(orders::callNumberShown("", "12345"), "345");
  EXPECT_EQ(orders::callNumberShown("0042", "12345"), "0042");
  EXPECT_EQ(orders::callNumberShown("00042", "12345"), "345");
  EXPECT_EQ(orders::callNumberShown("", "12"), "12");
  // A negative stamp gives midnight and not a time worked out from it.
  EXPECT_EQ(orders::timeOfDayText(-1), "00:00");
  EXPECT_EQ(orders::timeOfDayText(dbDateTime::fromDate(2024, 3, 5, 9, 7).stamp), "09:07");
}

TEST(ReceiptTexts, EqualRowsInARowGroupAsOneLine) {
  std::vector<orders::OrderLine> lines = {line(7, 1, "30"), line(7, 2, "30"), line(7, 1, "30"), line(7, 1, "25"),
                                          line(8, 1, "10"), line(7, 1, "25")};
  // line() does not fill in the amount, and the groups add amounts up: 30 + 60 + 30 = 120 for the
  // first three rows.
  for (auto& l : lines) l.amount = l.price * l.quantity;
  const auto groups = orders::groupEqualRows(lines, 2);
  ASSERT_EQ(groups.size(), 4u);
  // The group keeps the index of its first row, not a copy of it, so it is of use only together
  // with the same list of lines.
  EXPECT_EQ(groups[0].first, 0u);
  EXPECT_EQ(groups[0].quantity, 4);
  EXPECT_EQ(groups[0].amount, money("120"));
  EXPECT_EQ(groups[1].first, 3u);  // another price
  EXPECT_EQ(groups[2].first, 4u);
  // Rows 3 and 5 have the same product and price, but row 4 lies between them. Grouping looks at
  // neighbours, so they stay apart and the printed order is kept.
  EXPECT_EQ(groups[3].first, 5u);  // a row between
}

// ---- against the server ------------------------------------------------------------------------

class ReceiptValuesTest : public OrderShop {
 protected:
  void SetUp() override {
    OrderShop::SetUp();
    // A fatal failure in the base SetUp returns from that function alone. Without this check the
    // inserts below would run against a shop that was not set up.
    if (HasFatalFailure()) return;
    // Price 0 and the last argument false make the product that the template leaves out when it is
    // given away.
    freebie = insertProduct("贈品", "4710003", 0.0f, 100, "", false);
    // The fifth argument is a separate receipt name. The tests expect 珍奶 in column 2 and the
    // product's own name 奶茶 in column 12.
    named = insertProduct("奶茶", "4710004", 25.0f, 100, "珍奶");
    ASSERT_GT(freebie, 0);
    ASSERT_GT(named, 0);
  }
  orders::OrderLine sold(std::int32_t product, std::int32_t quantity, const char* price, const char* list = "",
                         const char* options = "") {
    orders::OrderLine l = line(product, quantity, price, list);
    // The template joins a line to the one above only if that one's mark is above 0, so lines made
    // here can merge unless a test clears the mark.
    l.mark = category;
    l.optionNames = options;
    // Differs from every name stored on the server, so a test can see whether a cell was filled
    // from the order line or from the product lookup.
    l.name = "grid name";
    return l;
  }
  // Reads one cell from each printed line. In these tests 0 is the barcode, 2 the printed name, 3
  // the quantity, 5 the amount, 11 the options and 12 the product's name.
  static std::vector<std::string> column(const ReceiptValues& v, int c) {
    std::vector<std::string> out;
    for (const auto& l : v.lines) out.push_back(l.cells[c]);
    return out;
  }
  std::int32_t freebie = 0, named = 0;
};

TEST_F(ReceiptValuesTest, TemplateLinesMergePrintPackagesAndKeepEveryPaidLine) {
  LinkSession session(port, "ADMIN", "OPEN");
  Till till(session);
  startOrder(till.order());
  orders::Order& o = till.order();
  o.lines = {sold(tea, 1, "30", "30", "少冰"), sold(tea, 1, "30", "30", "去糖"), sold(freebie, 1, "0"),
             sold(named, 2, "25", "25")};
  o.lines[3].package = 1;
  // This must run before receiptValues, since sold() leaves the line amounts unset and
  // computeTotals fills them in.
  ASSERT_TRUE(till.core.computeTotals());
  ReceiptSwitches sw;
  sw.combinePrint = true;
  sw.printPackage = true;
  ReceiptValues v = till.core.receiptValues(ReceiptScreen{}, sw, ValuesFor::templateReceipt);
  // The two teas merge, options joined; the free gift without printReceipt
  // is absent.
  EXPECT_EQ(column(v, 2), (std::vector<std::string>{"grid name", "1) 珍奶"}));
  EXPECT_EQ(column(v, 3), (std::vector<std::string>{"2", "2"}));
  EXPECT_EQ(column(v, 5), (std::vector<std::string>{"60.00", "50.00"}));
  EXPECT_EQ(column(v, 11), (std::vector<std::string>{"少冰/去糖", ""}));
  EXPECT_EQ(column(v, 0), (std::vector<std::string>{"4710001", "4710004"}));
  EXPECT_EQ(column(v, 12), (std::vector<std::string>{"紅茶", "奶茶"}));
  // Two teas and two of the named product. The gift that was not printed is not counted, unlike on
  // the alternate screen.
  EXPECT_EQ(v.value("totalQuantity"), "4");
  EXPECT_EQ(v.value("newAmount"), "110.00");
  EXPECT_EQ(v.value("totalAmount"), "110.00");
  EXPECT_EQ(v.value("octopus"), "");
  // A row after a line whose mark is not above 0 never merges into it.
  o.lines = {sold(tea, 1, "30", "30"), sold(tea, 1, "30", "30"), sold(tea, 1, "30", "30")};
  // Only the first line loses its mark. The second cannot join it and starts a row of its own,
  // which the third then joins, giving quantities 1 and 2.
  o.lines[0].mark = 0;
  ASSERT_TRUE(till.core.computeTotals());
  v = till.core.receiptValues(ReceiptScreen{}, sw, ValuesFor::templateReceipt);
  EXPECT_EQ(column(v, 3), (std::vector<std::string>{"1", "2"}));
  // A package of three: "1) name", then "- name".
  o.lines = {sold(tea, 1, "30"), sold(named, 1, "25"), sold(tea, 1, "0")};
  for (auto& l : o.lines) l.package = 1;
  ASSERT_TRUE(till.core.computeTotals());
  sw.combinePrint = false;
  v = till.core.receiptValues(ReceiptScreen{}, sw, ValuesFor::templateReceipt);
  // The tea at price 0 is printed, although the gift at price 0 was not: a zero price alone does
  // not remove a line whose product can be looked up.
  EXPECT_EQ(column(v, 2), (std::vector<std::string>{"1) grid name", "- 珍奶", "- grid name"}));
  // A product the server cannot give (the lookup fails; the server ends
  // the session on an unknown object id) still prints when paid, under the
  // screen's name, so the lines add up to the total; at price 0 it does not.
  o.lines = {sold(999999, 1, "5"), sold(999999, 1, "0")};
  ASSERT_TRUE(till.core.computeTotals());
  v = till.core.receiptValues(ReceiptScreen{}, sw, ValuesFor::templateReceipt);
  EXPECT_EQ(column(v, 2), (std::vector<std::string>{"grid name"}));
  EXPECT_EQ(column(v, 12), (std::vector<std::string>{"grid name"}));
  EXPECT_EQ(column(v, 5), (std::vector<std::string>{"5.00"}));
  EXPECT_EQ(v.value("newAmount"), "5.00");
}

// The alternate screen's template receipt: a line joins the one above it
// whatever that line's mark, and the total quantity is the order's.
TEST_F(ReceiptValuesTest, TheAlternateScreensTemplateJoinsTheLineAboveAndCountsTheOrder) {
  LinkSession session(port, "ADMIN", "OPEN");
  orders::OrderSettings settings;
  settings.face = orders::FaceRules::alternate();
  Till till(session, settings);
  startOrder(till.order());
  orders::Order& o = till.order();
  // The first two lines join as 1 + 2 = 3 with options A/B. The third has the same list price but
  // sells at 35, which is enough to keep it apart.
  o.lines = {sold(tea, 1, "30", "30", "A"), sold(tea, 2, "30", "30", "B"), sold(tea, 1, "35", "30"),
             sold(freebie, 3, "0")};
  o.lines[0].mark = 0;  // used by a deal: the main screen would not join the next line to it
  ASSERT_TRUE(till.core.computeTotals());
  ReceiptSwitches sw;
  sw.combinePrint = true;
  const ReceiptValues v = till.core.receiptValues(ReceiptScreen{}, sw, ValuesFor::templateReceipt);
  EXPECT_EQ(column(v, 3), (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(column(v, 11), (std::vector<std::string>{"A/B", ""}));
  // 1 + 2 + 1 + 3 = 7, while the printed quantities add up to 4.
  EXPECT_EQ(v.value("totalQuantity"), "7") << "the order's pieces, the unprinted gift included";
}

TEST_F(ReceiptValuesTest, OnlyFreeLinesStillGiveHeaderAndTotalsAndNoProductPrintGivesNoLines) {
  LinkSession session(port, "ADMIN", "OPEN");
  Till till(session);
  startOrder(till.order());
  orders::Order& o = till.order();
  o.id = "S12345";
  o.lines = {sold(freebie, 2, "0")};
  ASSERT_TRUE(till.core.computeTotals());
  ReceiptValues v = till.core.receiptValues(ReceiptScreen{}, ReceiptSwitches{}, ValuesFor::templateReceipt);
  EXPECT_TRUE(v.lines.empty());
  EXPECT_EQ(v.value("invoice_no"), "S12345");
  // With no tid on the order, the short number is the last three digits of the order id.
  EXPECT_EQ(v.value("invoice_no3"), "345");
  EXPECT_EQ(v.value("totalPayment"), "0");
  o.lines = {sold(tea, 2, "27", "30")};
  ASSERT_TRUE(till.core.computeTotals());
  ReceiptScreen screen;
  // Leaving out the products also empties the totals that are summed from printed lines. The list
  // amount is then 0, so the discount text is empty and not "0% off".
  screen.noProductPrint = true;
  v = till.core.receiptValues(screen, ReceiptSwitches{}, ValuesFor::templateReceipt);
  EXPECT_TRUE(v.lines.empty());
  EXPECT_EQ(v.value("totalQuantity"), "0");
  EXPECT_EQ(v.value("totalOrgAmount"), "0");
  EXPECT_EQ(v.value("totalDiscountOff"), "");
  // Printed, 27 of 30 is 10 % off.
  v = till.core.receiptValues(ReceiptScreen{}, ReceiptSwitches{}, ValuesFor::templateReceipt);
  // List 2 x 30 = 60 against 2 x 27 = 54 paid: 6 off, which is 10 % of 60.
  EXPECT_EQ(v.value("totalOrgAmount"), "60.00");
  EXPECT_EQ(v.value("totalDiscountAmount"), "6.00");
  EXPECT_EQ(v.value("totalDiscountOff"), "Discount 10% off");
}

TEST_F(ReceiptValuesTest, EarlierLinesOnlyCountAfterASaveWithTheNewSetting) {
  LinkSession session(port, "ADMIN", "OPEN");
  Till till(session);
  startOrder(till.order());
  orders::Order& o = till.order();
  o.lines = {sold(tea, 1, "30"), sold(named, 1, "25")};
  // The mark has an effect only together with useNewSetting and a saved screen. The line then goes
  // unprinted and its 30 moves to oldAmount, leaving 25 in newAmount.
  o.lines[0].ticketMark = 'N';
  ASSERT_TRUE(till.core.computeTotals());
  ReceiptSwitches sw;
  sw.useNewSetting = true;
  ReceiptScreen screen;
  screen.saved = true;
  ReceiptValues v = till.core.receiptValues(screen, sw, ValuesFor::templateReceipt);
  EXPECT_EQ(column(v, 2), (std::vector<std::string>{"珍奶"}));
  EXPECT_EQ(v.value("oldAmount"), "30.00");
  EXPECT_EQ(v.value("newAmount"), "25.00");
  // The order and its mark are unchanged; clearing saved alone brings both lines back and returns
  // oldAmount to 0.
  screen.saved = false;
  v = till.core.receiptValues(screen, sw, ValuesFor::templateReceipt);
  EXPECT_EQ(v.lines.size(), 2u);
  EXPECT_EQ(v.value("oldAmount"), "0");
}

TEST_F(ReceiptValuesTest, CustomerFieldsAndPointsAreEmptyWithoutACustomer) {
  LinkSession session(port, "ADMIN", "OPEN");
  Till till(session);
  startOrder(till.order());
  orders::Order& o = till.order();
  o.lines = {sold(tea, 1, "30")};
  ASSERT_TRUE(till.core.computeTotals());
  ReceiptValues v = till.core.receiptValues(ReceiptScreen{}, ReceiptSwitches{}, ValuesFor::templateReceipt);
  // The points are expected to be empty here and not "0", so a receipt can tell no customer from a
  // customer with no points.
  for (const char* name : {"customer_name", "customer_id", "customer_telephone", "mark", "customer_markLeft"})
    EXPECT_EQ(v.value(name), "") << name;
  // Loads the customer from the server into the order; the receipt fields checked next depend on
  // this call.
  till.core.showCustomer(customer);
  v = till.core.receiptValues(ReceiptScreen{}, ReceiptSwitches{}, ValuesFor::templateReceipt);
  EXPECT_EQ(v.value("customer_name"), "王小明");
  EXPECT_EQ(v.value("customer_id"), "C001");
  EXPECT_EQ(v.value("customer_telephone"), "0912345678");
  EXPECT_EQ(v.value("mark"), "0");
  ReceiptScreen screen;
  screen.markText = "12";  // the points box shows: its text
  v = till.core.receiptValues(screen, ReceiptSwitches{}, ValuesFor::templateReceipt);
  EXPECT_EQ(v.value("mark"), "12");
}

TEST_F(ReceiptValuesTest, TheDisplayMergesByThePreviousRowAndRaisesTheRegularPrice) {
  LinkSession session(port, "ADMIN", "OPEN");
  Till till(session);
  startOrder(till.order());
  orders::Order& o = till.order();
  o.tid = "0042";
  o.id = "S12345";
  o.lines = {sold(tea, 1, "120", "100", "少冰"), sold(tea, 1, "120", "100", "去糖"), sold(tea, 1, "97", "100")};
  o.lines[0].mark = o.lines[1].mark = 0;  // the display merges whatever the mark
  ASSERT_TRUE(till.core.computeTotals());
  // Set after computeTotals, so the totals checked below were worked out before this rate was in
  // place.
  o.discountRate = money("0.85");  // the discount box as typed
  ReceiptSwitches sw;
  sw.combinePrint = true;
  ReceiptValues v = till.core.receiptValues(ReceiptScreen{}, sw, ValuesFor::customerDisplay);
  // receiptValues changes the order it reads: the list price of 100 is raised to the selling price
  // of 120. Otherwise a line sold above its list price would count as a negative discount.
  EXPECT_EQ(o.lines[0].listPrice, money("120"));
  EXPECT_EQ(column(v, 3), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(column(v, 11), (std::vector<std::string>{"少冰/去糖", ""}));
  // The order's tid is used here and not the 345 that its id would give.
  EXPECT_EQ(v.value("invoice_no3"), "0042");
  EXPECT_EQ(v.value("discountString"), "85折");
  EXPECT_EQ(v.value("octopus"), "歡迎使用八達通");
  // 337 of 340: under 1 % off shows 0.
  EXPECT_EQ(v.value("totalOrgAmount"), "340.00");
  EXPECT_EQ(v.value("totalDiscountOff"), "Discount 0% off");
  struct Case {
    const char* price;
    const char* off;
  };
  // The typed rate is cleared so that the cases below depend on the line prices alone.
  o.discountRate = Money();
  for (const Case& c : {Case{"97", "Discount 0% off"}, Case{"88", "Discount 15% off"}, Case{"90", "Discount 10% off"}}) {
    // Fresh lines for each price, because the display call may have raised list prices in the old
    // ones. Off a list price of 100, the 3 shows as 0, the 12 as 15 and the 10 as 10.
    o.lines = {sold(tea, 1, c.price, "100")};
    ASSERT_TRUE(till.core.computeTotals());
    v = till.core.receiptValues(ReceiptScreen{}, sw, ValuesFor::customerDisplay);
    EXPECT_EQ(v.value("totalDiscountOff"), c.off) << c.price;
  }
}

}  // namespace
