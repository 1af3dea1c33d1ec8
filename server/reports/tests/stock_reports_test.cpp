// The stock reports through a real server: the shop's stock now (STOCK,
// inflated as the client inflates it), the stock at a moment (B_STOCK),
// transfers (B_SHIFT), one product's stock card (B_PRODUCT) and its
// documents (B_PRODUCT_SO, B_PRODUCT_PO, B_PRODUCT_STOCK), over a shop
// stored through the record rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/amount_format.h"
#include "common/zlib_stream.h"
#include "server/reports/tests/stock_fixture.h"

namespace {

using namespace report_testing;

using Texts = std::vector<std::string>;

// Stores products and stock movements through the fixture, asks the server for a report over the
// binary protocol and compares the decoded reply with expected rows. StockReports::SetUp prepares
// the branch, category, supplier and a client that sees costs; the tests then place movements
// around the moment or period they ask for. Replies go through inflated(), stockRows() or
// cardOf(), or straight to a ReplyReader, so reads must follow the reply's field order. Much of
// the arithmetic runs backwards: a product's lines hold the stock now, and an earlier stock is
// that figure with the later movements undone.
const std::int64_t hour = 3600, day = 86400;

class StockReports : public StockFixture {
 protected:
  // The prefixes given to the branch here come back in the document numbers on the stock card: MK
  // before a sale's id, PO before a goods-received note's and SH before a transfer's.
  void SetUp() override {
    StockFixture::SetUp();
    shop = branch("旺角店", 0, "MK");
    change<Branch>(shop, [](Branch& b) {
      b.po = "PO";
      b.shift = "SH";
    });
    drinks = productCategory("飲品");
    acme = supplier("大昌");
    // This changes the signed-in employee and then replaces client with a new login, so requests
    // through the default client get real costs. Tests of withheld costs log in a second employee
    // instead.
    seeCosts();
  }

  std::int32_t shop = 0, drinks = 0, acme = 0;
};

// What the client does with the STOCK reply: inflate it whole.
std::string inflated(const std::string& reply) {
  ui::TMemoryStream packed, plain;
  packed.Write(reply.data(), static_cast<std::int64_t>(reply.size()));
  // Writing leaves the position behind the last byte, so it goes back to the start before
  // decompress reads the stream.
  packed.setPosition(0);
  TZlib zlib;
  EXPECT_EQ(zlib.decompress(packed, plain), 0);
  return plain.str();
}

// ---- STOCK ----------------------------------------------------------------------------------

TEST_F(StockReports, StockIsOneZlibStreamOfEveryProductWithStock) {
  const std::int32_t unnamed = productCategory("");  // the rules allow one empty name
  // Three cases: a stock below zero is listed with a negative value (-3 x 2.5 = -7.5), a stock of
  // exactly zero is left out, and the lines of two branches are added up (4 + 1 = 5, worth 5 x 0.5
  // = 2.5).
  stockProduct({.name = "欠貨", .category = drinks, .lines = {{shop, -3}}, .averageCost = 2.5});
  stockProduct({.name = "零存", .category = drinks, .lines = {{shop, 0}}, .averageCost = 9});
  stockProduct({.name = "冷門", .category = unnamed, .lines = {{shop, 4}, {branchOid, 1}}, .averageCost = 0.5});
  const std::string reply = ask(reportRequest("STOCK", ""));
  ASSERT_GE(reply.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(reply[0]), 0x78);  // zlib header, level 6
  ReplyReader r(inflated(reply));
  // A row is category, name, quantity and value, with no row count in front; an empty text where a
  // category is due ends the list.
  EXPECT_EQ(r.text(), "飲品");
  EXPECT_EQ(r.text(), "欠貨");
  EXPECT_EQ(r.value<std::int32_t>(), -3);
  EXPECT_EQ(r.value<float>(), -7.5f);
  // The unnamed category travels as a single space, because an empty text in this place would end
  // the list before its product.
  EXPECT_EQ(r.text(), " ");  // not the end mark
  EXPECT_EQ(r.text(), "冷門");
  EXPECT_EQ(r.value<std::int32_t>(), 5);
  EXPECT_EQ(r.value<float>(), 2.5f);
  EXPECT_EQ(r.text(), "");
  EXPECT_TRUE(r.atEnd());

  auto general = login();
  // The branch reports bit alone does not admit an employee to STOCK, which adds up the stock of
  // several branches.
  employee("BRANCH", 1 << useBranchReports);
  auto branchOnly = login("BRANCH");
  ASSERT_NE(branchOnly, nullptr);
  EXPECT_EQ(ask(*branchOnly, reportRequest("STOCK", "")), emptyList);  // refused, uncompressed
}

// Derives from StockFixture directly, so StockReports::SetUp does not run; the test itself stores
// no product.
class EmptyShop : public StockFixture {};

TEST_F(EmptyShop, StockOfNoProductsIsTheCompressedEndMark) {
  const std::string reply = ask(reportRequest("STOCK", ""));
  // An admitted request is answered with a compressed stream even when nothing is listed, while a
  // refusal is the bare empty list. The two replies therefore differ in bytes although they mean
  // the same list.
  EXPECT_NE(reply, emptyList);
  EXPECT_EQ(inflated(reply), emptyList);
}

// ---- B_STOCK --------------------------------------------------------------------------------

struct StockRow {
  // The members stand in the order the reply carries them, and the brace-initialised rows in the
  // tests rely on that order.
  std::string oid, barcode;
  std::int32_t quantity;
  std::string category, name, description1, description2, supplier;
  float value;
  // The float is compared exactly, so an expected value has to be rounded in the same steps as the
  // server's.
  bool operator==(const StockRow&) const = default;
};
// Used by the test library to print rows when a comparison fails. Category and descriptions are
// left out, so two rows that print alike may still differ there.
std::ostream& operator<<(std::ostream& os, const StockRow& r) {
  return os << r.oid << "/" << r.barcode << "/" << r.quantity << "/" << r.name << "/" << r.supplier << "/" << r.value;
}
std::vector<StockRow> stockRows(const std::string& reply) {
  ReplyReader r(reply);
  std::vector<StockRow> rows;
  for (;;) {
    StockRow row;
    row.oid = r.text();
    // An empty oid is the end mark. The atEnd() test stops the loop on a reply that is cut off:
    // text() then returns a non-empty placeholder, and without the test rows would be added
    // without end.
    if (row.oid.empty() || r.atEnd()) break;
    row.barcode = r.text();
    row.quantity = r.value<std::int32_t>();
    row.category = r.text();
    row.name = r.text();
    row.description1 = r.text();
    row.description2 = r.text();
    row.supplier = r.text();
    row.value = r.value<float>();
    rows.push_back(row);
  }
  EXPECT_TRUE(r.atEnd());
  return rows;
}

TEST_F(StockReports, StockAtAMomentUndoesTheMovementsSinceThen) {
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 12}, {branchOid, 3}},
                                          .supplier = acme, .averageCost = 2});
  const std::int64_t moment = morning - 2 * day;
  // The request holds the branch (0 for the whole shop), the category (0 for no filter), a byte
  // that also lets in products with a stock below one, and the moment.
  const auto request = [&](std::int32_t b, std::int64_t at, std::int8_t all = 0) {
    return reportRequest("B_STOCK", i32(b) + i32(0) + bytesOf(all) + i32(at));
  };
  // No movement is stored yet, so this is the plain stock of the branch: 12 at an average cost of
  // 2 is 24. The 3 in the other branch do not count.
  const StockRow now{id(cola), "可樂", 12, "飲品", "可樂", "說明", "", "大昌", 24.0f};
  EXPECT_EQ(stockRows(ask(request(shop, morning + day))), std::vector<StockRow>{now});

  order(shop, Order().dated(moment + hour).with(cola, 2, 5));                  // adds 2 back, at 5
  receive(shop, acme, moment + 2 * hour, {{cola, 5, 3}});                        // takes 5 away, at 3
  const std::int32_t plusOne = adjust(shop, cola, 1, moment + 3 * hour);        // takes 1 away, at its cost
  transfer(branchOid, shop, moment + 4 * hour, {{cola, 2}});                     // 2 in: taken away
  transfer(shop, branchOid, moment + 5 * hour, {{cola, 3}});                     // 3 out: added back
  // adjust() sets no cost, so the one the report works with is read back from the stored
  // correction.
  const double correctionCost = read<Stock>(plusOne, [](Stock& s) { return s.cost; });
  // Read after the movements, because goods received at 3 can move the average away from the 2 the
  // product started with.
  const double a = averageCostOf(cola);
  // The branch now holds 15. Undoing the movements gives 15 + 2 - 5 - 1 - 2 + 3 = 12, the quantity
  // expected below.
  ASSERT_EQ(stockAt(cola, shop), 12 - 2 + 5 + 1 + 2 - 3);
  const std::vector<StockRow> before = stockRows(ask(request(shop, moment)));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].quantity, 12);
  // Each change rounded to a 4-byte real, sales, goods in, corrections, transfers.
  float value = static_cast<float>(15 * a);
  // The order of the changes matters: the sum is cut to a float after each step, so another order
  // could end in a slightly different value and fail the exact comparison.
  for (double change : {2 * 5.0, -5 * 3.0, -1 * correctionCost, -2 * a, 3 * a}) value = static_cast<float>(value + change);
  EXPECT_EQ(before[0].value, value);
  // Over all branches transfers change nothing.
  const std::vector<StockRow> shopWide = stockRows(ask(request(0, moment)));
  ASSERT_EQ(shopWide.size(), 1u);
  // Both branches together now hold 15 - 2 + 5 + 1 = 19; undoing the sale, the goods and the
  // correction gives 15 again.
  EXPECT_EQ(shopWide[0].quantity, 15);

  // Without the costs right the value is 0.
  employee("BRANCH", 1 << useBranchReports, false);
  auto clerk = login("BRANCH");
  ASSERT_NE(clerk, nullptr);
  EXPECT_EQ(stockRows(ask(*clerk, request(shop, moment)))[0].value, 0.0f);
}

TEST_F(StockReports, StockAtAMomentListsNothingOrEverythingBelowOne) {
  const std::int32_t empty = stockProduct({.name = "空", .category = drinks, .lines = {{shop, 0}}, .barcode = ""});
  const std::int32_t owed = stockProduct({.name = "欠", .category = drinks, .lines = {{shop, -1}}, .averageCost = 4});
  change<Product>(empty, [](Product& p) { p.barcode = ""; });  // the insert rule fills one in
  product("服務", drinks);  // keeps no stock: never listed
  const auto request = [&](std::int32_t b, std::int8_t all) {
    return reportRequest("B_STOCK", i32(b) + i32(0) + bytesOf(all) + i32(morning));
  };
  // The two products hold -1 and 0 at this moment, so without the byte set neither is listed.
  EXPECT_EQ(ask(request(shop, 0)), emptyList);
  // By category, then name.
  const std::vector<StockRow> all = {{id(owed), "欠", -1, "飲品", "欠", "說明", "", "", -4.0f},
                                     {id(empty), "BLANK", 0, "飲品", "空", "說明", "", "", 0.0f}};
  EXPECT_EQ(stockRows(ask(request(shop, 1))), all);
  // A branch that does not exist: every product at 0.
  std::vector<StockRow> nowhere = all;
  // With no branch line to read, the owed product shows 0 instead of -1, and its value falls from
  // -4 to 0.
  nowhere[0].quantity = 0;
  nowhere[0].value = 0;
  EXPECT_EQ(stockRows(ask(request(99999, 1))), nowhere);
  // One category.
  EXPECT_EQ(ask(reportRequest("B_STOCK", i32(shop) + i32(productCategory("其他")) + bytesOf<std::int8_t>(1) + i32(morning))),
            emptyList);
}

// ---- B_SHIFT --------------------------------------------------------------------------------

TEST_F(StockReports, TransfersInOrOutPerProduct) {
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 20}, {branchOid, 20}},
                                          .supplier = acme, .averageCost = 2});
  const std::int32_t tea = stockProduct({.name = "檸茶", .category = drinks, .lines = {{shop, 20}, {branchOid, 20}}, .averageCost = 1.5});
  const std::int32_t even = stockProduct({.name = "雪碧", .category = drinks, .lines = {{shop, 20}, {branchOid, 20}}});
  transfer(branchOid, shop, morning - 3 * hour, {{tea, 3}, {cola, 2}, {even, 4}});
  // Negative lines count against positive ones: the third product nets 4 - 4 = 0 and drops out of
  // the report, while cola adds up to 2 + 1 = 3.
  transfer(branchOid, shop, morning - 2 * hour, {{cola, 1}, {even, -4}});
  transfer(shop, branchOid, morning - hour, {{cola, 5}});
  const std::string period = i32(morning - day) + i32(morning);
  // The byte after the branch picks the direction, 0 for transfers in and 1 for transfers out. A
  // product without a supplier reads NA, and a whole amount has no decimals: 3 x 1.50 is 4.50, but
  // 3 x 2 is 6.
  EXPECT_EQ(textsOf(ask(reportRequest("B_SHIFT", i32(shop) + bytesOf<std::int8_t>(0) + period))),
            (Texts{productId(tea), "飲品", "檸茶", "NA", "3", "1.50", "4.50",  //
                   productId(cola), "飲品", "可樂", "大昌", "3", "2", "6", ""}));
  EXPECT_EQ(textsOf(ask(reportRequest("B_SHIFT", i32(shop) + bytesOf<std::int8_t>(1) + period))),
            (Texts{productId(cola), "飲品", "可樂", "大昌", "5", "2", "10", ""}));
  employee("BRANCH", 1 << useBranchReports, false);
  auto clerk = login("BRANCH");
  ASSERT_NE(clerk, nullptr);
  EXPECT_EQ(textsOf(ask(*clerk, reportRequest("B_SHIFT", i32(shop) + bytesOf<std::int8_t>(1) + period))),
            (Texts{productId(cola), "飲品", "可樂", "大昌", "5", "0", "0", ""}));
}

// ---- B_PRODUCT ------------------------------------------------------------------------------

struct Entry {
  std::int32_t stamp;
  std::string kind, number, party, price;
  std::int32_t quantity;
  std::string document;
  bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << e.stamp << "/" << e.kind << "/" << e.number << "/" << e.party << "/" << e.price << "/" << e.quantity << "/"
            << e.document;
}
struct Card {
  std::vector<Entry> entries;
  std::int32_t closing = -1;
};
// Reads entries until a zero stamp; the closing stock follows that stamp. A card without entries
// is thus 8 bytes, a zero stamp and the closing stock.
Card cardOf(const std::string& reply) {
  ReplyReader r(reply);
  Card card;
  for (;;) {
    Entry e;
    e.stamp = r.value<std::int32_t>();
    if (e.stamp == 0 || r.atEnd()) break;
    e.kind = r.text();
    e.number = r.text();
    e.party = r.text();
    e.price = r.text();
    e.quantity = r.value<std::int32_t>();
    e.document = r.text();
    card.entries.push_back(e);
  }
  card.closing = r.value<std::int32_t>();
  EXPECT_TRUE(r.atEnd());
  return card;
}

TEST_F(StockReports, StockCardListsTheMovementsKindByKindAndTheClosingStock) {
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 12}, {branchOid, 10}}, .averageCost = 2});
  const std::int64_t from = morning - 3 * day, to = morning - day;
  const auto card = [&] { return cardOf(ask(reportRequest("B_PRODUCT", i32(cola) + i32(shop) + i32(from) + i32(to)))); };
  // Nothing in the period, a sale of 2 after it: the stock at its end was 14.
  order(shop, Order().dated(to + hour).with(cola, 2, 5));
  Card c = card();
  EXPECT_TRUE(c.entries.empty());
  EXPECT_EQ(c.closing, 12);  // 12 stored; 10 now + 2 sold after
  // Kept as the base for the stock check at the end of the movements: 12 - 2 = 10.
  const std::int32_t now = stockAt(cola, shop);

  const std::int32_t mary = customer("陳小姐");
  const std::int32_t sale = order(shop, Order().dated(to - hour).with(cola, 3, 6.5f));
  const std::int32_t theirs = order(shop, Order().dated(to - 2 * hour).of(mary).with(cola, 1, 7));
  const std::int32_t note = receive(shop, acme, from + hour, {{cola, 10, 3}});
  const std::int32_t correction = adjust(shop, cola, -4, from + 2 * hour);
  // A transfer from the branch to itself touches the card twice, once out and once in, and leaves
  // the stock unchanged.
  const std::int32_t loop = transfer(shop, shop, from + 3 * hour, {{cola, 2}});
  order(shop, Order().dated(from + 4 * hour).with(cola, 5, 5).cancelled());
  const std::string soNumber = "MK" + std::to_string(read<SO>(sale, [](SO& s) { return s.id; }));
  const std::string theirNumber = "MK" + std::to_string(read<SO>(theirs, [](SO& s) { return s.id; }));
  const std::string poNumber = "PO" + std::to_string(read<PO>(note, [](PO& p) { return p.id; }));
  const std::string shNumber = "SH" + std::to_string(read<Shift>(loop, [](Shift& s) { return s.id; }));
  const std::string correctionCost =
      formatAmount(read<Stock>(correction, [](Stock& s) { return s.cost; }), true);
  c = card();
  // Entries are in order of time within a kind, not across kinds: the earlier sale comes first
  // although it was stored second, and goods received days before follow both sales. A sale
  // without a customer carries the walk-in name, and the cancelled order does not appear.
  const std::vector<Entry> entries = {
      {static_cast<std::int32_t>(to - 2 * hour), "銷售", theirNumber, "陳小姐", "7", -1, id(theirs)},
      {static_cast<std::int32_t>(to - hour), "銷售", soNumber, "街客", "6.50", -3, id(sale)},
      {static_cast<std::int32_t>(from + hour), "入貨", poNumber, "大昌", "3", 10, id(note)},
      {static_cast<std::int32_t>(from + 2 * hour), "存貨更正", "", "", correctionCost, -4, id(correction)},
      {static_cast<std::int32_t>(from + 3 * hour), "調貨出到旺角店", shNumber, "", "", -2, id(loop)},
      {static_cast<std::int32_t>(from + 3 * hour), "由旺角店調貨入", shNumber, "", "", 2, id(loop)}};
  EXPECT_EQ(c.entries, entries);
  // The stock is now 10 - 4 + 10 - 4 = 12. The sale of 2 after the period is undone, so the card
  // closes at 14.
  EXPECT_EQ(c.closing, stockAt(cola, shop) + 2);
  EXPECT_EQ(stockAt(cola, shop), now - 4 + 10 - 4);

  // An unknown product or branch: the empty card; no stock line: closing 0.
  EXPECT_EQ(ask(reportRequest("B_PRODUCT", i32(99999) + i32(shop) + i32(from) + i32(to))), std::string(8, '\0'));
  EXPECT_EQ(ask(reportRequest("B_PRODUCT", i32(cola) + i32(99999) + i32(from) + i32(to))), std::string(8, '\0'));
  // This branch exists but has no line for the product, so the reply is the same 8 zero bytes as
  // for an unknown branch.
  EXPECT_EQ(ask(reportRequest("B_PRODUCT", i32(cola) + i32(branch("新店")) + i32(from) + i32(to))), std::string(8, '\0'));
}

TEST_F(StockReports, StockAtAMomentAndTheCardAreOfOneStateWhileTillsSell) {
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 12}}, .averageCost = 2});
  const std::int64_t moment = morning - 2 * day;
  order(shop, Order().dated(moment + hour).with(cola, 2, 5));
  // Every step ends the hold; between the first two a till sells 3 more.
  bool sold = false;
  reportSlicing().snapshots = false;
  reportSlicing().endEveryHold = true;
  // The hook can run many times within one report; the flag limits it to one sale, so the expected
  // stock stays known.
  reportSlicing().betweenHolds = [&] {
    if (sold) return;
    sold = true;
    order(shop, Order().dated(morning - hour).with(cola, 3, 5));
  };
  const std::vector<StockRow> rows =
      stockRows(ask(reportRequest("B_STOCK", i32(shop) + i32(0) + bytesOf<std::int8_t>(0) + i32(moment))));
  // Without this check the test could pass with no sale having come in between.
  ASSERT_TRUE(sold);
  ASSERT_EQ(rows.size(), 1u);
  // The right answer is 10 + 2 from before the new sale, or 7 + 2 + 3 from after it. Mixing the
  // two states would give 7 + 2 = 9 or 10 + 2 + 3 = 15.
  EXPECT_EQ(rows[0].quantity, 12);
  ASSERT_EQ(stockAt(cola, shop), 7);

  // Clearing the flag lets the hook sell 3 more during the card, so the same mixing is tried on
  // the second report.
  sold = false;
  const Card card = cardOf(ask(reportRequest("B_PRODUCT", i32(cola) + i32(shop) + i32(moment - day) + i32(moment))));
  ASSERT_TRUE(sold);
  EXPECT_TRUE(card.entries.empty());
  EXPECT_EQ(card.closing, 12);
}

// ---- B_PRODUCT_SO, B_PRODUCT_PO, B_PRODUCT_STOCK --------------------------------------------

TEST_F(StockReports, ProductDocumentsOldestFirst) {
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 50}}, .averageCost = 2});
  const std::int64_t from = morning - 3 * day, to = morning;
  Order late = Order().dated(to - hour).with(cola, 2, 5);
  late.remark = "外賣";
  const std::int32_t second = order(shop, late);
  // Dated earlier but stored later than the other order, so sorting by storage would show. Its two
  // lines of the same product must give two rows, not one of 4.
  const std::int32_t first = order(shop, Order().dated(from + hour).with(cola, 1, 4).with(cola, 3, 4));
  order(shop, Order().dated(from + 2 * hour).with(cola, 9, 9).cancelled());
  const auto number = [&](std::int32_t o) { return "MK" + std::to_string(read<SO>(o, [](SO& s) { return s.id; })); };
  const std::string period = i32(cola) + i32(shop) + i32(from) + i32(to);
  ReplyReader r(ask(reportRequest("B_PRODUCT_SO", period)));
  for (const auto& [o, at, q, price, remark] :
       std::vector<std::tuple<std::int32_t, std::int64_t, std::string, std::string, std::string>>{
           {first, from + hour, "1", "4", ""}, {first, from + hour, "3", "4", ""}, {second, to - hour, "2", "5", "外賣"}}) {
    EXPECT_EQ(r.value<std::int32_t>(), at);
    EXPECT_EQ(r.text(), number(o));
    EXPECT_EQ(r.text(), "街客");
    EXPECT_EQ(r.text(), remark);
    EXPECT_EQ(r.text(), price);
    EXPECT_EQ(r.text(), q);
    EXPECT_EQ(r.text(), formatAmount(std::stod(q) * std::stod(price), true));
    EXPECT_EQ(r.text(), id(o));
  }
  // The list ends with 8 zero bytes, read here as two integers and further down as one 64-bit
  // value.
  EXPECT_EQ(r.value<std::int32_t>(), 0);
  EXPECT_EQ(r.value<std::int32_t>(), 0);
  EXPECT_TRUE(r.atEnd());

  const std::int32_t note = receive(shop, acme, from + 5 * hour, {{cola, 10, 3}});
  ReplyReader goods(ask(reportRequest("B_PRODUCT_PO", period)));
  EXPECT_EQ(goods.value<std::int32_t>(), from + 5 * hour);
  goods.text();
  EXPECT_EQ(goods.text(), "大昌");
  goods.text();
  EXPECT_EQ(goods.text(), "3");
  EXPECT_EQ(goods.text(), "10");
  EXPECT_EQ(goods.text(), "30");
  EXPECT_EQ(goods.text(), id(note));
  EXPECT_EQ(goods.value<std::int64_t>(), 0);
  EXPECT_TRUE(goods.atEnd());

  const std::int32_t correction = adjust(shop, cola, -4, from + 6 * hour);
  const std::string stock = ask(reportRequest("B_PRODUCT_STOCK", period));
  ReplyReader s(stock);
  EXPECT_EQ(s.value<std::int32_t>(), from + 6 * hour);
  const double cost = read<Stock>(correction, [](Stock& c) { return c.cost; });
  // A correction has neither number nor party: after the stamp come cost, quantity, amount and
  // oid.
  EXPECT_EQ(s.text(), formatAmount(cost, true));
  EXPECT_EQ(s.text(), "-4");
  EXPECT_EQ(s.text(), formatAmount(-4 * cost, true));
  EXPECT_EQ(s.text(), id(correction));
  EXPECT_EQ(s.value<std::int64_t>(), 0);

  // No documents, or an unknown product: exactly 8 zero bytes.
  EXPECT_EQ(ask(reportRequest("B_PRODUCT_SO", i32(cola) + i32(shop) + i32(from - 9 * day) + i32(from - 8 * day))),
            std::string(8, '\0'));
  EXPECT_EQ(ask(reportRequest("B_PRODUCT_PO", i32(99999) + i32(shop) + i32(from) + i32(to))), std::string(8, '\0'));
}

}  // namespace
