// Codes scanned or typed into an order against the real server program:
// lookups, price barcodes, equal lines, price codes, quantity and option
// prices, held orders by their barcode.
#include <gtest/gtest.h>

#include "client/orders/core/held_order_request.h"
#include "client/orders/core/item_entry.h"
#include "client/orders/core/tests/order_shop.h"
#include "client/orders/core/tests/order_test_support.h"
#include "schema/held_order.h"
#include "schema/order_option.h"

namespace {

using orders::EntryKind;
using orders::EntryPlace;
using orders::formatMoney;
using orders::Money;
using orders_test::ask;
using orders_test::LinkSession;
using orders_test::money;
using orders_test::Till;

// Two decimals with thousands separators, and a zero comes out as "0" rather than "0.00"; the
// expected strings below depend on that.
std::string shown(Money m) { return formatMoney(m, false, 2); }

// A till whose link breaks at its n-th request (1 = the first).
class BreakingSession : public LinkSession {
 public:
  // Logs in like an ordinary session; breakAt counts from 1, so 3 lets two requests through and
  // cuts the third.
  BreakingSession(int port, int breakAt) : LinkSession(port, "ADMIN", "OPEN"), breakAt_(breakAt) {}
  // Counts the times the connection is fetched, which matches the number of requests as long as
  // the core fetches it once for each. The socket is shut down before the connection is handed
  // out, so the chosen request itself fails instead of the one after it. A connection without a
  // socket is left as it is.
  WWWconnection& link() override {
    WWWconnection& con = LinkSession::link();
    if (++calls_ == breakAt_ && con.socket) con.socket->shutdown();
    return con;
  }

 private:
  int breakAt_;
  // Raised before it is compared, so the first fetch is number 1.
  int calls_ = 0;
};

// Fixture for entries against a live server. The add helpers insert rows through the admin
// connection and return the server's number, which the tests check to be above 0 before they rely
// on the row. A till then finds these rows through a session of its own.
class ItemEntryTest : public orders_test::OrderShop {
 protected:
  // The baseline most tests start from: new lines go to the end, and a scanned held order joins
  // the order on screen instead of replacing it. Tests change their own copy before building the
  // till.
  orders::OrderSettings settings() {
    orders::OrderSettings s;
    s.insertTail = true;
    s.toAppend = true;
    return s;
  }
  // An order whose branch is still 0 is started first; one that has a branch is left alone, so
  // repeated calls add to the same lines.
  orders::EntryResult enter(Till& till, const std::string& code, EntryPlace place = {}) {
    if (till.order().branch == 0) startOrder(till.order());
    return till.core.enterCode(code, place);
  }
  // A price that holds from the given quantity of the product on: with 3 and 15, two pieces stay
  // at their own price and the third brings all three to 15. The request is written as table name,
  // owning product, then record, and the server reads it in that order.
  std::int32_t addBreak(std::int32_t product, std::int32_t quantity, float price) {
    ProductDiscount d;
    d.quantity = quantity;
    d.price = price;
    return ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "ProductDiscount");
      putValue<std::int32_t>(c, product);
      writeRecord(d, c);
    });
  }
  std::int32_t addOption(const char* name, float price, std::int8_t group = 0) {
    ProductCategoryOption o;
    o.name = name;
    o.price = price;
    // The record's category field carries the option's group number. The product category that
    // owns the option is a different value, sent ahead of the record below.
    o.category = group;
    o.show = true;
    return ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "ProductCategoryOption");
      putValue<std::int32_t>(c, category);
      writeRecord(o, c);
    });
  }
  // The price is what the product costs with this option, not a surcharge: tea at 19.99 with an
  // entry of 25 is charged 25.00, whatever the option's own price says.
  std::int32_t addOptionPrice(std::int32_t product, std::int32_t option, float price) {
    ProductCategoryOptionPrice p;
    p.option = dbReference<ProductCategoryOption>(static_cast<oid_t>(option));
    p.price = price;
    return ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "ProductCategoryOptionPrice");
      putValue<std::int32_t>(c, product);
      writeRecord(p, c);
    });
  }
  // A product in a category without discounts.
  std::int32_t addNoDiscountProduct(const char* name, const char* barcode, float price) {
    ProductCategory plain;
    plain.name = "不打折";
    plain.noDiscount = true;
    // insertProduct takes no category argument, so the fixture's category is swapped for that one
    // call. It has to be put back, or products and options added later in the test would land in
    // the category without discounts.
    const std::int32_t saved = category;
    category = ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "ProductCategory");
      writeRecord(plain, c);
      // For a category the number follows the record, the reverse of the inserts above, where the
      // owner comes first.
      putValue<std::int32_t>(c, 0);
    });
    const std::int32_t oid = insertProduct(name, barcode, price, 10);
    category = saved;
    return oid;
  }
  // A held order of tea lines stored through the core; its object id.
  std::int32_t holdTea(int quantity, const char* remark = "") {
    // Uses a session and a till of its own, so neither the order nor the request count of the till
    // under test is affected.
    LinkSession s(port, "ADMIN", "OPEN");
    Till t(s, settings());
    enter(t, "4710001");
    t.order().lines[0].quantity = quantity;
    t.order().remark = remark;
    // The quantity was changed directly on the line, so the totals must be computed again before
    // the header is filled; otherwise they would still be those of a single piece.
    EXPECT_TRUE(t.core.computeTotals());
    TO header;
    t.core.fillTO(header);
    header.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    std::vector<std::int32_t> none;
    const auto answer = orders::storeHeldOrder(
        s.link(), header, [&](WWWconnection& c) { t.core.putLineBlocks(c, true); }, "", none);
    EXPECT_TRUE(answer.stored) << answer.refusal;
    // Kept as a side effect for the tests, which scan this number as the barcode.
    heldNumber = answer.number;
    // The stored answer is used for its number; the object id comes from this second request,
    // which looks the number up.
    const std::int32_t n = ask(s.link(), LISTRECORD, [&](WWWconnection& c) {
      putString(c, "TO_B");
      putString(c, answer.number.c_str());
    });
    return n;
  }
  // Number of the order last stored by holdTea; empty until holdTea has run.
  std::string heldNumber;
};

// How 9123456012345 is cut: with barcode9 the six digits after the 9 are the product, 123456, and
// the next five the price, 01234, so 1234. With barcode947 four digits are the product, 1234, and
// seven the price, 5601234. The last digit belongs to neither. A length of 12 or 14, another first
// digit, or a letter inside gives no price barcode.
TEST(PriceBarcodes, OnlyThirteenCharactersStartingWithNineCarryAPrice) {
  const struct {
    const char* code;
    bool barcode9, barcode947;
    const char* product;  // nullptr: no price barcode
    const char* price;
  } cases[] = {
      {"9123456012345", true, false, "123456", "1234"},
      {"9123456012345", false, true, "1234", "5601234"},
      {"9123456012345", true, true, "123456", "1234"},  // barcode9 is tested first
      {"9123456012345", false, false, nullptr, ""},
      {"912345601234", true, false, nullptr, ""},
      {"91234560123456", true, false, nullptr, ""},
      {"8123456012345", true, true, nullptr, ""},
      {"91234560123x5", true, false, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + (c.barcode9 ? " 9" : "") + (c.barcode947 ? " 947" : ""));
    const auto p = orders::priceBarcodeOf(c.code, c.barcode9, c.barcode947);
    // Asserted before the value is read, so a missing result ends the test instead of being
    // dereferenced.
    ASSERT_EQ(p.has_value(), c.product != nullptr);
    if (!p) continue;
    EXPECT_EQ(p->productCode, c.product);
    EXPECT_EQ(p->price, money(c.price));
  }
  // As the line shows it with one decimal.
  EXPECT_EQ(orders::groupThousands(orders::formatNumber(money("1234"), 1)), "1,234.0");
  EXPECT_EQ(orders::groupThousands(orders::formatNumber(money("5601234"), 1)), "5,601,234.0");
}

// W100 is accepted although it has three digits, while D100 and W1000 are not. A small letter
// gives the same kind as the capital one.
TEST(PriceCodes, OnlyALetterAndOneOrTwoDigitsAreACode) {
  const struct {
    const char* code;
    char kind;
  } cases[] = {{"D80", 'D'}, {"d5", 'D'}, {"W95", 'W'}, {"w100", 'W'}, {"D100", 0}, {"W1000", 0}, {"W10", 'W'}, {"D8x", 0},
               {"D", 0},     {"W", 0},    {"X80", 0},   {"D-1", 0},  {"D 8", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto pc = orders::priceCodeOf(c.code);
    // No code is compared as kind 0, so refused codes fit in the same table.
    EXPECT_EQ(pc ? pc->kind : 0, c.kind);
  }
}

TEST_F(ItemEntryTest, APriceBarcodeAddsItsProductAtThePrintedPriceAndChangesNoOtherLine) {
  // The barcode has to equal the six product digits of the scanned code. The catalogue price of 50
  // differs from the printed 1234 to show which of the two ends up on the line.
  const std::int32_t weighed = insertProduct("秤重肉", "123456", 50.0f, 10);
  ASSERT_GT(weighed, 0);
  LinkSession s(port, "ADMIN", "OPEN");
  auto set = settings();
  set.barcode9 = true;
  Till till(s, set);
  ASSERT_EQ(enter(till, "4710001").kind, EntryKind::added);
  auto r = enter(till, "  9123456012345 ");
  ASSERT_EQ(r.kind, EntryKind::added);
  ASSERT_EQ(till.order().lines.size(), 2u);
  const orders::OrderLine& l = till.order().lines[1];
  EXPECT_EQ(l.product, weighed);
  EXPECT_EQ(shown(l.price), "1,234.00");
  EXPECT_EQ(shown(l.listPrice), "1,234.00");
  EXPECT_EQ(l.mark, 0);
  // The blanks around the scanned text are gone from the code reported back.
  EXPECT_EQ(r.code, "9123456012345");

  // A product code that finds nothing (the picker cancelled): the line the
  // cashier was on keeps its price.
  till.order().currentLine = 0;
  r = enter(till, "9999999012345");
  EXPECT_EQ(r.kind, EntryKind::nothing);
  EXPECT_EQ(shown(till.order().lines[0].price), "19.99");
  EXPECT_EQ(shown(till.order().lines[1].price), "1,234.00");
  // The picker is given the product part, 999999, not the whole barcode.
  EXPECT_EQ(till.prompts.pickerCodes, std::vector<std::string>{"999999"});
}

// Two pieces at 19.99 share a line; each later entry differs from that line in one respect and so
// opens a new one.
TEST_F(ItemEntryTest, EqualLinesMergeOnlyAtTheSamePriceUnprintedAndWithDiscounts) {
  const std::int32_t plain = addNoDiscountProduct("礦泉水", "4710009", 10.0f);
  ASSERT_GT(plain, 0);
  LinkSession s(port, "ADMIN", "OPEN");
  auto set = settings();
  set.sellSameLine = true;
  Till till(s, set);
  enter(till, "4710001");
  auto r = enter(till, "4710001");
  ASSERT_EQ(r.kind, EntryKind::added);
  ASSERT_EQ(till.order().lines.size(), 1u);
  EXPECT_EQ(till.order().lines[0].quantity, 2);
  EXPECT_EQ(shown(till.order().lines[0].amount), "39.98");
  EXPECT_EQ(r.line, 0);

  // Another price from the product panel: a new line.
  EntryPlace panel;
  panel.fromPanel = true;
  // The price waiting from the panel, 15, differs from the 19.99 on the first line, so the same
  // product may not join it.
  panel.pendingPrice = money("15");
  enter(till, "4710001", panel);
  ASSERT_EQ(till.order().lines.size(), 2u);
  EXPECT_EQ(shown(till.order().lines[1].price), "15.00");

  // A printed line takes no more.
  till.order().lines[0].ticketMark = 'N';
  enter(till, "4710001");
  ASSERT_EQ(till.order().lines.size(), 3u);
  EXPECT_EQ(till.order().lines[2].quantity, 1);

  // A category without discounts never merges.
  enter(till, "4710009");
  enter(till, "4710009");
  ASSERT_EQ(till.order().lines.size(), 5u);
  // Lines from a category without discounts carry a negative mark.
  EXPECT_LT(till.order().lines[4].mark, 0);
  // 39.98 + 15.00 + 19.99 + 10.00 + 10.00 = 94.97 over the five lines.
  EXPECT_EQ(shown(till.order().saleAmount), "94.97");
}

// Without sellSameLine the two teas stay separate lines. Each till then puts the cashier back on
// the first line before the cake is entered, so its position tells the two settings apart: index 2
// at the end, index 1 below the current line.
TEST_F(ItemEntryTest, NewLinesGoToTheEndWithInsertTailAndBelowTheCurrentLineWithout) {
  LinkSession s(port, "ADMIN", "OPEN");
  auto set = settings();
  Till tail(s, set);
  EntryPlace place;
  place.productPanelActive = true;
  enter(tail, "4710001", place);
  enter(tail, "4710001", place);
  tail.order().currentLine = 0;
  enter(tail, "4710002", place);
  EXPECT_EQ(tail.order().lines[2].product, cake);
  // The current line moves to the new one, away from the line the cashier was on.
  EXPECT_EQ(tail.order().currentLine, 2);

  set.insertTail = false;
  Till below(s, set);
  enter(below, "4710001", place);
  enter(below, "4710001", place);
  below.order().currentLine = 0;
  enter(below, "4710002", place);
  ASSERT_EQ(below.order().lines.size(), 3u);
  EXPECT_EQ(below.order().lines[1].product, cake);
  EXPECT_EQ(below.order().lines[1].item, 2);
  // The second tea was pushed down and renumbered, so item numbers still follow the positions.
  EXPECT_EQ(below.order().lines[2].item, 3);

  // Into the set meal of the current line: the group is copied.
  below.order().lines[0].package = 7;
  below.order().currentLine = 0;
  place.packageInsertMode = true;
  enter(below, "4710002", place);
  EXPECT_EQ(below.order().lines[1].package, 7);
  // The new line sits directly below the one whose group it copied, and becomes the current line.
  EXPECT_EQ(below.order().currentLine, 1);
}

// A D code reprices a line, while a W code sets the rate of the order, writes itself into the
// remark and tells the view the rate. Both are ignored on an empty order, without opening the
// picker.
TEST_F(ItemEntryTest, DAndWCodesChangePricesOnlyWhenTheOrderHasLines) {
  LinkSession s(port, "ADMIN", "OPEN");
  Till till(s, settings());
  // An empty order: nothing changes, nothing is picked.
  EXPECT_EQ(enter(till, "D80").kind, EntryKind::nothing);
  EXPECT_TRUE(till.order().lines.empty());
  EXPECT_TRUE(till.prompts.pickerCodes.empty());

  enter(till, "4710001");
  EXPECT_EQ(enter(till, "D80").kind, EntryKind::priceCode);
  EXPECT_EQ(shown(till.order().lines[0].price), "16.00");  // 19.99 x 0.8 = 15.992, a whole number

  EXPECT_EQ(enter(till, "W95").kind, EntryKind::priceCode);
  EXPECT_EQ(till.order().discountRate, money("0.95"));
  EXPECT_EQ(till.order().remark, "W95");
  ASSERT_EQ(till.views.appliedRates.size(), 1u);
  EXPECT_EQ(till.views.appliedRates[0], money("0.95"));
  enter(till, "W100");
  // Full price is stored as a zero rate, not as 1, so code that reads the rate must treat zero as
  // no discount.
  EXPECT_EQ(till.order().discountRate, Money());

  // Not a number after the letter: no code, the picker.
  EXPECT_EQ(enter(till, "D8x").kind, EntryKind::nothing);
  EXPECT_EQ(till.prompts.pickerCodes, std::vector<std::string>{"D8x"});
  EXPECT_EQ(shown(till.order().lines[0].price), "16.00");
}

// The quantity is counted over the lines of the product, not per line: three lines of one piece
// reach the break of 3, and the two earlier lines drop from 19.99 to 15.00 as well.
TEST_F(ItemEntryTest, AQuantityPriceRepricesEveryLineOfTheProduct) {
  ASSERT_GT(addBreak(tea, 3, 15.0f), 0);
  LinkSession s(port, "ADMIN", "OPEN");
  Till till(s, settings());
  enter(till, "4710001");
  enter(till, "4710001");
  EXPECT_EQ(shown(till.order().lines[1].price), "19.99");
  enter(till, "4710001");
  ASSERT_EQ(till.order().lines.size(), 3u);
  for (const auto& l : till.order().lines) EXPECT_EQ(shown(l.price), "15.00");
  EXPECT_EQ(shown(till.order().saleAmount), "45.00");
}

TEST_F(ItemEntryTest, TheNightMarketJoinsALineAtTheQuantityPriceOfOneMore) {
  ASSERT_GT(addBreak(tea, 2, 15.0f), 0);
  LinkSession s(port, "ADMIN", "OPEN");
  auto set = settings();
  set.face = orders::FaceRules::nightMarket();
  Till till(s, set);
  // The first piece at its own price; its fee column is the (empty) surcharge.
  enter(till, "4710001");
  ASSERT_EQ(till.order().lines.size(), 1u);
  EXPECT_EQ(shown(till.order().lines[0].price), "19.99");
  EXPECT_TRUE(till.order().lines[0].actualPrice.isZero());
  // The second joins the line at the server's price for two.
  auto r = enter(till, "4710001");
  ASSERT_EQ(till.order().lines.size(), 1u);
  EXPECT_EQ(till.order().lines[0].quantity, 2);
  EXPECT_EQ(shown(till.order().lines[0].price), "15.00");
  EXPECT_EQ(r.line, 0);
  // Without a quantity price a line takes one more at its own price even
  // without sellSameLine; at another price, or with options, it does not.
  enter(till, "4710002");
  enter(till, "4710002");
  ASSERT_EQ(till.order().lines.size(), 2u);
  EXPECT_EQ(till.order().lines[1].quantity, 2);
  till.order().lines[1].price = money("1");
  enter(till, "4710002");
  ASSERT_EQ(till.order().lines.size(), 3u);
  till.order().lines[2].optionNames = "少冰";
  enter(till, "4710002");
  // Neither earlier cake line can take the piece: one now costs 1 and the other has an option.
  EXPECT_EQ(till.order().lines.size(), 4u);
  // No line may lose pieces without the right, counted or not.
  EXPECT_FALSE(till.core.setLineQuantity(0, 1, false));
  ASSERT_EQ(till.prompts.messages.size(), 1u);
  EXPECT_EQ(till.prompts.messages[0], "沒有權限減少數量.");
  EXPECT_TRUE(till.core.setLineQuantity(0, 3, false));
}

TEST_F(ItemEntryTest, OptionPricesAreOfferedAndTheChoiceGoesToTheLineThatTookTheProduct) {
  const std::int32_t large = addOption("大杯", 5.0f);
  ASSERT_GT(large, 0);
  // The tea's own price for the option, 25, differs from 19.99 + 5 = 24.99, so the result shows
  // which one was used.
  ASSERT_GT(addOptionPrice(tea, large, 25.0f), 0);
  LinkSession s(port, "ADMIN", "OPEN");
  auto set = settings();
  set.sellSameLine = true;
  Till till(s, set);
  enter(till, "4710002");
  enter(till, "4710001");  // cancelled: the looked-up price stays
  ASSERT_EQ(till.prompts.offeredPrices.size(), 1u);
  ASSERT_EQ(till.prompts.offeredPrices[0].size(), 1u);
  EXPECT_EQ(till.prompts.offeredPrices[0][0].name, "大杯");
  EXPECT_EQ(till.prompts.offeredPrices[0][0].price, money("25"));
  EXPECT_EQ(shown(till.order().lines[1].price), "19.99");

  // Merged into line 2 while the cashier is on line 1: line 2 takes it.
  till.order().currentLine = 0;
  // Picks the first offered price; until here the prompt answered as cancelled.
  till.prompts.optionChoice = 0;
  const auto r = enter(till, "4710001");
  EXPECT_EQ(r.line, 1);
  EXPECT_EQ(till.order().lines[1].quantity, 2);
  // The chosen price applies to the merged line as a whole, so the piece already on it now costs
  // 25.00 too.
  EXPECT_EQ(shown(till.order().lines[1].price), "25.00");
  EXPECT_EQ(till.order().lines[1].optionNames, "大杯");
  EXPECT_EQ(till.order().lines[1].optionIds, std::to_string(large));
  // The cake line was the current one and must keep its price and stay without options.
  EXPECT_EQ(shown(till.order().lines[0].price), "0.10");
  EXPECT_TRUE(till.order().lines[0].optionNames.empty());
}

TEST_F(ItemEntryTest, WholeOrderPricesChargeAShareOfTheGoodsBefore) {
  // A price between -1 and 0 is a share of the order, not an amount: -0.9 leaves nine tenths to
  // pay, so the line takes off one tenth.
  const std::int32_t ninety = insertProduct("九折", "DISC90", -0.9f, 0);
  // The special value -0.01 makes the order free instead of leaving one per cent. After the first
  // discount 39.98 - 4.00 = 35.98 remains, and exactly that is taken off, unrounded, so the sale
  // amount ends at zero.
  const std::int32_t free = insertProduct("全單免費", "FREE", -0.01f, 0);
  ASSERT_GT(ninety, 0);
  ASSERT_GT(free, 0);
  LinkSession s(port, "ADMIN", "OPEN");
  Till till(s, settings());
  enter(till, "4710001");
  enter(till, "4710001");  // 39.98
  enter(till, "DISC90");
  const auto& d = till.order().lines[2];
  EXPECT_EQ(d.mark, -1);
  EXPECT_EQ(shown(d.price), "-4.00");  // -(39.98 x 0.1), at the receipt's 0 decimals
  EXPECT_EQ(shown(d.listPrice), "0");
  enter(till, "FREE");
  EXPECT_EQ(shown(till.order().lines[3].price), "-35.98");
  EXPECT_EQ(shown(till.order().saleAmount), "0");
}

// A joined order brings its lines, its id, its number and its remark. The id kept in the order
// records what has joined, and a second scan of the same number is refused with a message.
TEST_F(ItemEntryTest, AHeldOrderScannedJoinsOnceOrReplacesTheOrder) {
  const std::int32_t held = holdTea(2, "新客");
  ASSERT_GT(held, 0);
  LinkSession s(port, "ADMIN", "OPEN");
  Till till(s, settings());
  enter(till, "4710002");
  auto r = enter(till, heldNumber);
  ASSERT_EQ(r.kind, EntryKind::heldOrder);
  ASSERT_EQ(till.order().lines.size(), 2u);
  EXPECT_EQ(till.order().lines[1].product, tea);
  EXPECT_EQ(till.order().lines[1].quantity, 2);
  // The joined line is numbered after the cake already on screen.
  EXPECT_EQ(till.order().lines[1].item, 2);
  EXPECT_EQ(till.order().heldOrderIds, std::vector<std::int32_t>{held});
  EXPECT_EQ(till.order().tid, heldNumber);
  EXPECT_EQ(till.order().remark, "新客");
  EXPECT_EQ(r.addedLines, std::vector<int>{1});
  EXPECT_EQ(till.views.clears, 0);

  // Again: refused, nothing added.
  r = enter(till, heldNumber);
  EXPECT_EQ(r.kind, EntryKind::heldRefused);
  ASSERT_EQ(till.prompts.messages.size(), 1u);
  EXPECT_EQ(till.prompts.messages[0], "此暫存單已加入, 不能再加入.");
  EXPECT_EQ(till.order().lines.size(), 2u);

  // Without toAppend the held order replaces the order on screen.
  auto set = settings();
  set.toAppend = false;
  Till replace(s, set);
  enter(replace, "4710002");
  r = enter(replace, heldNumber);
  ASSERT_EQ(r.kind, EntryKind::heldOrder);
  // The view is cleared once and the cake is gone, leaving the held tea as the single line.
  EXPECT_EQ(replace.views.clears, 1);
  ASSERT_EQ(replace.order().lines.size(), 1u);
  EXPECT_EQ(replace.order().lines[0].product, tea);
}

// The held order must be read before anything on screen is cleared. With toAppend off a successful
// scan would replace the cake, so the cake's survival shows that the failed read came first.
TEST_F(ItemEntryTest, AHeldOrderThatCannotBeReadLeavesTheOrderAndItsIdsAlone) {
  const std::int32_t held = holdTea(1);
  ASSERT_GT(held, 0);
  auto set = settings();
  set.toAppend = false;
  // Requests: 1 the lookup, 2 the held order's barcode, 3 the held order.
  BreakingSession s(port, 3);
  Till till(s, set);
  startOrder(till.order());
  // The line is added by hand because entering a code would send requests and shift the count at
  // which the link breaks.
  till.order().lines.push_back(orders_test::line(cake, 1, "0.1", "0.1"));
  const auto r = enter(till, heldNumber);
  EXPECT_EQ(r.kind, EntryKind::nothing);
  EXPECT_EQ(till.views.clears, 0);
  EXPECT_TRUE(till.order().heldOrderIds.empty());
  ASSERT_EQ(till.order().lines.size(), 1u);
  EXPECT_EQ(till.order().lines[0].product, cake);
}

// Blanks count as an empty entry. The port from the settings, 2, reaches the pole together with
// the total as text.
TEST_F(ItemEntryTest, AnEmptyEntryAsksForPaymentAndShowsTheTotal) {
  LinkSession s(port, "ADMIN", "OPEN");
  auto set = settings();
  set.polePort = 2;
  Till till(s, set);
  enter(till, "4710001");
  EXPECT_EQ(enter(till, "   ").kind, EntryKind::payment);
  ASSERT_FALSE(till.pole.lines.empty());
  EXPECT_EQ(till.pole.lines.back(), std::make_tuple(2, std::string("19.99"), 1));
}

// Options of group 1 exclude each other, while group 0 can be chosen again. A cell reads
// id;price@name, and the first cell, with id 0, clears the choice.
TEST_F(ItemEntryTest, OptionsOfAGroupExcludeEachOtherUntilCleared) {
  const std::int32_t hot = addOption("熱", 0.0f, 1);
  const std::int32_t cold = addOption("冰", 0.0f, 1);
  const std::int32_t big = addOption("大杯", 5.0f, 0);
  ASSERT_GT(hot, 0);
  ASSERT_GT(cold, 0);
  ASSERT_GT(big, 0);
  LinkSession s(port, "ADMIN", "OPEN");
  Till till(s, settings());
  enter(till, "4710001");
  auto cells = till.core.optionCells(0);
  ASSERT_TRUE(cells);
  const std::vector<std::string> all = {"0;清除選項", std::to_string(hot) + ";0@熱", std::to_string(cold) + ";0@冰",
                                        std::to_string(big) + ";5.00@大杯"};
  EXPECT_EQ(*cells, all);
  till.core.chooseOption(0, all[1]);
  till.core.chooseOption(0, all[3]);
  EXPECT_EQ(till.order().lines[0].optionNames, "熱 大杯");
  EXPECT_EQ(till.order().lines[0].optionIds, std::to_string(hot) + ";" + std::to_string(big));
  // 19.99 + 0 for the first option + 5.00 for the second.
  EXPECT_EQ(shown(till.order().lines[0].price), "24.99");
  cells = till.core.optionCells(0);
  ASSERT_TRUE(cells);
  // Choosing one option of group 1 removes both of that group from the offer.
  EXPECT_EQ(*cells, (std::vector<std::string>{all[0], all[3]}));  // group 0 stays offered
  till.core.chooseOption(0, all[0]);
  EXPECT_EQ(till.order().lines[0].optionNames, "");
  EXPECT_EQ(shown(till.order().lines[0].price), "19.99");
  EXPECT_EQ(*till.core.optionCells(0), all);
}

// A value above 0 and below 1 multiplies, rounded half up to a whole number: 33 x 0.8 = 26.4 gives
// 26, and 25 x 0.5 = 12.5 gives 13. Other values are added, so -0.5 turns 30 into 29.50. The
// exception is -0.01, which makes both price and list price zero.
TEST_F(ItemEntryTest, AnOptionsPriceIsAnAmountAFactorOrFree) {
  LinkSession s(port, "ADMIN", "OPEN");
  const struct {
    const char* price;
    const char* option;
    bool feeAdd, max0;
    const char* after;
    const char* list;
  } cases[] = {
      {"30", "5", false, false, "35.00", "30.00"}, {"30", "5", true, false, "35.00", "35.00"},
      {"33", "0.8", false, false, "26.00", "33.00"}, {"30", "-0.01", false, false, "0", "0"},
      {"30", "-0.5", false, false, "29.50", "30.00"}, {"30", "-50", false, true, "0", "30.00"},
      {"30", "-50", false, false, "-20.00", "30.00"}, {"30", "0", false, false, "30.00", "30.00"},
      {"30", "0.9", false, false, "27.00", "30.00"}, {"25", "0.5", false, false, "13.00", "25.00"},
      {"5", "-10", false, false, "-5.00", "5.00"},   {"5", "-10", false, true, "0", "5.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " on " + c.price);
    auto set = settings();
    // Raises the list price along with the price: 30 + 5 gives 35.00 in both.
    set.optionFeeAdd = c.feeAdd;
    // Stops a price at zero: 5 - 10 gives 0 with it and -5.00 without.
    set.discountMax0 = c.max0;
    Till till(s, set);
    startOrder(till.order());
    till.order().lines = {orders_test::line(tea, 1, c.price, c.price)};
    // The cell is written by hand and no option 77 is inserted here, so the price applied is the
    // one in the text between the semicolon and the at sign.
    till.core.chooseOption(0, "77;" + std::string(c.option) + "@選項");
    EXPECT_EQ(shown(till.order().lines[0].price), c.after);
    EXPECT_EQ(shown(till.order().lines[0].listPrice), c.list);
  }
}

// There are three sources for the restored price: a set line falls back on its own actualPrice, a
// plain line asks the server for the branch's price, and the set-meal face takes the list price.
TEST_F(ItemEntryTest, ClearingOptionsRestoresThePriceFromTheBranchOrForASetFromTheLine) {
  orders_test::OfflineSession s;
  Till set(s, settings());
  startOrder(set.order());
  set.order().lines = {orders_test::line(tea, 1, "35", "35")};
  set.order().lines[0].actualPrice = money("12");
  // A group number other than 0 makes this a set line, which is what keeps the clearing offline.
  set.order().lines[0].package = 3;
  set.order().lines[0].optionNames = "大杯";
  set.core.chooseOption(0, "0;清除選項");
  EXPECT_EQ(shown(set.order().lines[0].price), "12.00");
  EXPECT_EQ(shown(set.order().lines[0].listPrice), "12.00");
  EXPECT_TRUE(set.order().lines[0].optionNames.empty());
  EXPECT_TRUE(set.prompts.messages.empty());
  EXPECT_EQ(s.requests, 0);  // a set line asks the server nothing

  LinkSession live(port, "ADMIN", "OPEN");
  Till till(live, settings());
  startOrder(till.order());
  till.order().lines = {orders_test::line(tea, 1, "35", "35")};
  // Set to 12 so that the 19.99 expected below can only have come from the server.
  till.order().lines[0].actualPrice = money("12");
  till.core.chooseOption(0, "0;清除選項");
  EXPECT_EQ(shown(till.order().lines[0].price), "19.99");  // the branch's price

  // The set-meal screen: the price before discount comes back, unasked,
  // on any line; the line's own price stays.
  auto setMealRules = settings();
  setMealRules.face = orders::FaceRules::setMeal();
  orders_test::OfflineSession quiet;
  Till meal(quiet, setMealRules);
  startOrder(meal.order());
  meal.order().lines = {orders_test::line(tea, 1, "40", "35")};
  // Differs from the list price of 35, so the test can tell that this face restores the list price
  // and leaves actualPrice untouched.
  meal.order().lines[0].actualPrice = money("12");
  meal.order().lines[0].optionNames = "大杯";
  meal.order().lines[0].optionIds = "5";
  meal.core.chooseOption(0, "0;清除選項");
  EXPECT_EQ(shown(meal.order().lines[0].price), "35.00");
  EXPECT_EQ(shown(meal.order().lines[0].actualPrice), "12.00");
  EXPECT_TRUE(meal.order().lines[0].optionIds.empty());
  EXPECT_EQ(quiet.requests, 0);
}

}  // namespace
