// Goods received, purchase orders, held notes, transfers and the stock
// reset, through a real server and a raw client.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "server/protocol/commands/tests/link_fixture.h"

namespace staff_testing {
namespace {

// Checks insert requests from both ends: the reply bytes the client gets and the records the
// database holds afterwards. A test stores products with their branch stock lines directly, then
// sends a record's wire bytes followed by a counted list of lines. SetUp leaves the branch
// counters, a second branch and two suppliers behind for the helpers and tests, so products can be
// made only after it. An accepted note answers with a positive oid, a refused one with status -2
// and a text, and after a refusal the tests look for leftovers in stock, counters and tables.
class StockInserts : public LinkFixture {
 protected:
  void SetUp() override {
    // The base set-up goes first, since the next step changes the record behind branchOid, which
    // the base class provides.
    LinkFixture::SetUp();
    // Known starting counters let a test see whether a number was used up: after refusals poId
    // must still be 7 and shiftId 15, and the first accepted transfer must be SH15.
    change<Branch>(branchOid, [](Branch& b) {
      b.po = "PO";
      b.poId = 7;
      b.shift = "SH";
      b.shiftId = 15;
    });
    Branch second;
    second.name = "分店";
    secondOid = store(second);
    Supplier s;
    s.name = "供應商";
    supplierOid = store(s);
    // Products start out with this supplier, so a received note naming the other one visibly
    // replaces it.
    Supplier usual;
    usual.name = "舊供應商";
    usualOid = store(usual);
  }

  // A product stored as it stands, with stock lines {branch, quantity}.
  std::int32_t product(const char* name, std::int32_t quantity, double averageCost,
                       std::initializer_list<std::pair<std::int32_t, std::int32_t>> lines, bool noStock = false) {
    // The stock lines are inserted before the product because it holds references to them. The
    // product's quantity is not derived from the lines; callers pass matching figures, such as 7
    // for lines of 5 and 2.
    return inDatabase([&] {
      std::vector<dbReference<BranchInfo>> refs;
      for (auto [branch, q] : lines) {
        BranchInfo info;
        info.branch = dbReference<Branch>(static_cast<oid_t>(branch));
        info.quantity = q;
        refs.push_back(insert(info));
      }
      Product p;
      p.name = name;
      p.quantity = quantity;
      p.averageCost = averageCost;
      p.noStock = noStock;
      p.supplier = dbReference<Supplier>(static_cast<oid_t>(usualOid));
      p.branchInfos.assign(refs.data(), refs.size());
      const auto oid = static_cast<std::int32_t>(insert(p).getOid());
      // The oid is known only after the insert, so a second pass through an update cursor writes
      // it into the record's own field.
      dbCursor<Product> c(dbCursorForUpdate);
      c.at(dbReference<Product>(static_cast<oid_t>(oid)))->oid = oid;
      c.update();
      return oid;
    });
  }
  // Gives -999 when the product has no line at the branch, which keeps a missing line apart from
  // one that holds 0. The product itself must exist, as its record is dereferenced directly.
  std::int32_t stockIn(std::int32_t product, std::int32_t branch) {
    return inDatabase([&] {
      dbCursor<Product> products;
      dbCursor<BranchInfo> lines;
      const BranchInfo* line = findBranchLine(lines, *products.at(dbReference<Product>(static_cast<oid_t>(product))),
                                              static_cast<oid_t>(branch));
      return line != nullptr ? line->quantity : -999;
    });
  }
  template <class Line>
  static std::string lines(std::initializer_list<Line> items) {
    // The count goes ahead of the lines as a 32-bit integer.
    std::string bytes = bytesOf<std::int32_t>(static_cast<std::int32_t>(items.size()));
    for (const Line& l : items) bytes += wire(l);
    return bytes;
  }
  // The price is a float, so 1.2 is sent as the nearest float; expected amounts have to start from
  // the same rounded value.
  static PItem goodsLine(std::int32_t product, std::int32_t q, float price) {
    PItem l;
    l.product = dbReference<Product>(static_cast<oid_t>(product));
    l.quantity = q;
    l.price = price;
    return l;
  }
  // A note's record as sent.
  std::string note(double ratio = 1.0, bool withSupplier = true) const {
    PO n;
    if (withSupplier) n.supplier = dbReference<Supplier>(static_cast<oid_t>(supplierOid));
    n.branch = dbReference<Branch>(static_cast<oid_t>(branchOid));
    n.ratio = ratio;
    n.transDate = dbDateTime::fromTime(0);
    return wire(n);
  }
  // A target of 0 makes a reference to no branch, which the transfer test uses for its
  // missing-branch refusal.
  static std::string transfer(std::int32_t from, std::int32_t to) {
    Shift s;
    s.from = dbReference<Branch>(static_cast<oid_t>(from));
    s.to = dbReference<Branch>(static_cast<oid_t>(to));
    s.transDate = dbDateTime::fromTime(0);
    return wire(s);
  }
  static ShItem transferLine(std::int32_t product, std::int32_t q) {
    ShItem l;
    l.product = dbReference<Product>(static_cast<oid_t>(product));
    l.quantity = q;
    return l;
  }
  // Looks at the whole table, so a record stored earlier in the same test counts too.
  template <class T>
  bool anyStored() {
    return inDatabase([] {
      dbCursor<T> c;
      return c.selectAll() > 0;
    });
  }

  // These stay 0 until SetUp has stored the records.
  std::int32_t secondOid = 0;
  std::int32_t supplierOid = 0;
  std::int32_t usualOid = 0;
};

TEST_F(StockInserts, GoodsReceivedReaveragesTheCostAndBooksTheStock) {
  struct Case {
    std::int32_t quantity;
    double averageCost;
    std::int32_t onOrder;
    double ratio;
    std::int32_t q;
    float price;
    double newCost;
    std::int32_t newQuantity;
    std::int32_t newOnOrder;
  };
  // First row: 10 held at 5.0 and 10 received at 8.0 make 130 over 20, so 6.5. Second row: nothing
  // held, so the new cost is the price times the note's ratio, 3.0 * 7.8 = 23.4.
  const Case cases[] = {
      {10, 5.0, 0, 1.0, 10, 8.0f, 6.5, 20, 0},
      {0, 0.0, 0, 7.8, 4, 3.0f, 23.4, 4, 0},
      // Stock comes to zero: nothing to average over, the cost stays.
      {-5, 2.0, 0, 1.0, 5, 9.0f, 2.0, 0, 0},
      // More received than was on order: nothing left on order, not -2.
      {0, 0.0, 3, 1.0, 5, 1.0f, 1.0, 5, 0},
      {0, 0.0, 9, 1.0, 5, 1.0f, 1.0, 5, 4},
  };
  for (const Case& c : cases) {
    // A new product for each row keeps costs and stock apart, though the notes' numbers run on
    // from row to row.
    const std::int32_t p = product("米", c.quantity, c.averageCost, {{branchOid, c.quantity}});
    change<Product>(p, [&](Product& x) { x.purchase = c.onOrder; });
    const std::string r = ask(insertRequest("PO", (note(c.ratio)) + lines({goodsLine(p, c.q, c.price)})));
    std::int32_t oid = 0;
    // The oid takes the first four bytes, so a shorter reply must stop the test before the copy.
    ASSERT_GE(r.size(), 4u);
    std::memcpy(&oid, r.data(), 4);
    ASSERT_GT(oid, 0) << r.substr(4);
    read<Product>(p, [&](Product& x) {
      EXPECT_NEAR(x.averageCost, c.newCost, 1e-6) << c.q;
      EXPECT_EQ(x.quantity, c.newQuantity);
      EXPECT_EQ(x.purchase, c.newOnOrder);
      EXPECT_EQ(x.supplier.getOid(), static_cast<oid_t>(supplierOid)) << "the note's supplier is the usual one now";
      return 0;
    });
    // The branch line moves by the full amount received even where the cost stays: -5 + 5 = 0.
    EXPECT_EQ(stockIn(p, branchOid), c.quantity + c.q);
    read<PO>(oid, [&](PO& n) {
      // Compared with the stored note's own id, as the number differs from row to row.
      EXPECT_EQ(r.substr(4), text("PO" + std::to_string(n.id)));
      EXPECT_EQ(n.oid, oid);
      EXPECT_EQ(n.payDate.stamp, 0);
      EXPECT_EQ(n.transDate.stamp, morning) << "a stamp of 0 is dated now";
      EXPECT_EQ(n.pItems.length(), 1u);
      return 0;
    });
  }
}

// The list reads what a note's lines come to from the note: kept when it is
// stored, in the supplier's currency, and untouched by its header changes.
TEST_F(StockInserts, ANoteKeepsTheTotalsOfItsLines) {
  const std::int32_t rice = product("米", 10, 5.0, {{branchOid, 10}});
  const std::int32_t tea = product("茶", 0, 0.0, {{branchOid, 0}});
  const std::string r =
      ask(insertRequest("PO", note(7.8) + lines({goodsLine(rice, 3, 2.5f), goodsLine(tea, 4, 1.2f)})));
  std::int32_t oid = 0;
  ASSERT_GE(r.size(), 4u);
  std::memcpy(&oid, r.data(), 4);
  ASSERT_GT(oid, 0) << r.substr(4);
  // Read once after storing and again after the header updates, so both are held against the same
  // pair.
  auto totals = [&] {
    return read<PO>(oid, [](PO& n) {
      NoteLineTotals t;
      EXPECT_TRUE(n.lineTotals(t));
      return std::pair(t.quantity, t.amount);
    });
  };
  // Quantity is 3 + 4 = 7 and the amount about 12.3; the ratio of 7.8 is not applied, which would
  // give about 95.94. The float 1.2f is widened as it is because the pairs are compared exactly.
  const auto stored = std::pair(std::int64_t{7}, 3 * 2.5 + 4 * static_cast<double>(1.2f));
  EXPECT_EQ(totals(), stored);

  // The update sends the whole record back with a new remark, not just the changed field.
  const std::string changed = read<PO>(oid, [](PO& n) {
    n.remark = "D-1";
    return wire(n);
  });
  EXPECT_EQ(ask(updateRequest("PO", oid, changed)), status(-1));
  // Only the leading status is compared here; the rest of the reply is left open.
  EXPECT_EQ(ask(updateRequest("POPAY", oid, bytesOf<std::int32_t>(morning))).substr(0, 4), status(-1));
  EXPECT_EQ(read<PO>(oid, [](PO& n) { return std::string(n.remark); }), "D-1");
  EXPECT_EQ(totals(), stored);
}

TEST_F(StockInserts, ARefusedNoteOrLineLeavesEverythingAsItWas) {
  const std::int32_t rice = product("米", 10, 5.0, {{branchOid, 10}});
  // Has neither stock lines nor stock of its own, and is refused by name in notes and orders.
  const std::int32_t service = product("服務", 0, 0.0, {}, /*noStock=*/true);
  struct Case {
    const char* what;
    std::string sent;
    std::string lines;
    std::string reply;
  };
  // In the product refusals a good rice line comes before the bad one, so a server that booked
  // line by line would leave rice at 11. The supplier's oid stands in for a product: a record that
  // exists but is of another type.
  const Case cases[] = {
      {"no supplier", note(1.0, false), lines({goodsLine(rice, 1, 1)}), "找不到供應商或分店."},
      {"no product", note(), lines({goodsLine(rice, 1, 1), goodsLine(supplierOid, 1, 1)}), "貨品錯誤, 不能儲存."},
      {"not a stock item", note(), lines({goodsLine(rice, 1, 1), goodsLine(service, 1, 1)}),
       "貨品 '服務' 不是存貨類, 不能入貨."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ask(insertRequest("PO", c.sent + c.lines)), status(-2) + text(c.reply)) << c.what;
    EXPECT_EQ(read<Product>(rice, [](Product& x) { return x.quantity; }), 10) << c.what;
    EXPECT_EQ(stockIn(rice, branchOid), 10);
    // A refused note must not use up a number.
    EXPECT_EQ(read<Branch>(branchOid, [](Branch& b) { return b.poId; }), 7);
    EXPECT_FALSE(anyStored<PO>());
    // Lines are looked for separately, since they could be left behind without their note.
    EXPECT_FALSE(anyStored<PItem>());
  }
  // The same refusals hold for purchase orders and held notes.
  Purchase order;
  order.supplier = dbReference<Supplier>(static_cast<oid_t>(supplierOid));
  PurchaseItem line;
  line.product = dbReference<Product>(static_cast<oid_t>(service));
  EXPECT_EQ(ask(insertRequest("Purchase", wire(order) + lines({line}))),
            status(-2) + text("貨品 '服務' 不是存貨類, 不能入貨."));
  TPO held;
  held.supplier = order.supplier;
  TPItem heldLine;
  heldLine.product = dbReference<Product>(static_cast<oid_t>(supplierOid));
  // The held note has no branch and its line has a bad product; the reply shows that the branch is
  // checked first.
  EXPECT_EQ(ask(insertRequest("TPO", wire(held) + lines({heldLine}))), status(-2) + text("找不到供應商或分店."));
  // With the branch filled in, the same line now gets as far as the product check.
  held.branch = dbReference<Branch>(static_cast<oid_t>(branchOid));
  EXPECT_EQ(ask(insertRequest("TPO", wire(held) + lines({heldLine}))), status(-2) + text("貨品錯誤, 不能儲存."));
  EXPECT_FALSE(anyStored<Purchase>());
  EXPECT_FALSE(anyStored<TPO>());
}

TEST_F(StockInserts, APurchaseOrderIsDatedNowAndItsProductsKeepTheDateSent) {
  const std::int32_t rice = product("米", 0, 0.0, {{branchOid, 0}});
  Purchase order;
  order.supplier = dbReference<Supplier>(static_cast<oid_t>(supplierOid));
  order.employee = dbReference<Employee>(static_cast<oid_t>(me));
  // One day before the current stamp, so the order's date and the product's poDate can be told
  // apart.
  order.transDate = dbDateTime::fromTime(morning - 86400);
  PurchaseItem line;
  line.product = dbReference<Product>(static_cast<oid_t>(rice));
  line.quantity = 12;
  const std::string r = ask(insertRequest("Purchase", wire(order) + lines({line})));
  std::int32_t oid = 0;
  std::memcpy(&oid, r.data(), 4);
  ASSERT_GT(oid, 0);
  EXPECT_EQ(r.substr(4), text("10000"));
  read<Purchase>(oid, [&](Purchase& o) {
    EXPECT_EQ(o.transDate.stamp, morning);
    EXPECT_EQ(o.items.length(), 1u);
    return 0;
  });
  read<Product>(rice, [&](Product& x) {
    // Ordering raises only what is on order, from 0 to 12; the quantity in stock stays 0.
    EXPECT_EQ(x.purchase, 12);
    EXPECT_EQ(x.poDate.stamp, morning - 86400);
    EXPECT_EQ(x.poEmployee.getOid(), static_cast<oid_t>(me));
    EXPECT_EQ(x.quantity, 0);
    return 0;
  });

  // A held note moves nothing and gets its ticket's barcode.
  TPO held;
  held.supplier = order.supplier;
  held.branch = dbReference<Branch>(static_cast<oid_t>(branchOid));
  TPItem heldLine;
  heldLine.product = line.product;
  heldLine.quantity = 5;
  const std::int32_t heldOid = askForInt(insertRequest("TPO", wire(held) + lines({heldLine})));
  ASSERT_GT(heldOid, 0);
  EXPECT_EQ(read<TPO>(heldOid, [](TPO& n) { return std::string(n.barcode) + "/" + std::to_string(n.items.length()); }),
            "TP10000/1");
  // Still 0 + 12; booking the held 5 as stock or as ordered would make it 17.
  EXPECT_EQ(read<Product>(rice, [](Product& x) { return x.quantity + x.purchase; }), 12);
}

TEST_F(StockInserts, ATransferNeverTakesABranchBelowZeroOrCreatesStock) {
  const std::int32_t rice = product("米", 7, 1.0, {{branchOid, 5}, {secondOid, 2}});
  // Tea has no line at the first branch, unlike rice, whose line there is merely too small for 6.
  const std::int32_t tea = product("茶", 4, 1.0, {{secondOid, 4}});
  // Refused lines: short stock, and a source without a stock line (it holds
  // nothing, so the target cannot gain from nothing).
  struct Refusal {
    std::int32_t product;
    std::int32_t q;
    const char* reply;
  };
  const Refusal refusals[] = {{rice, 6, "米 沒有足夠庫存"}, {tea, 1, "茶 沒有足夠庫存"}};
  for (const Refusal& c : refusals) {
    // The first line could be carried out alone, so the unchanged stock below shows that a later
    // bad line undoes the whole transfer.
    EXPECT_EQ(ask(insertRequest("Shift", (transfer(branchOid, secondOid)) +
                                             lines({transferLine(rice, 1), transferLine(c.product, c.q)}))),
              status(-2) + text(c.reply));
    EXPECT_EQ(stockIn(rice, branchOid), 5);
    EXPECT_EQ(stockIn(rice, secondOid), 2);
    EXPECT_EQ(stockIn(tea, secondOid), 4);
    EXPECT_EQ(read<Branch>(branchOid, [](Branch& b) { return b.shiftId; }), 15);
    EXPECT_FALSE(anyStored<Shift>());
  }

  const std::string r =
      ask(insertRequest("Shift", (transfer(branchOid, secondOid)) + lines({transferLine(rice, 5)})));
  std::int32_t oid = 0;
  std::memcpy(&oid, r.data(), 4);
  ASSERT_GT(oid, 0);
  EXPECT_EQ(r.substr(4), text("SH15"));
  // Taking exactly what is there is allowed: 5 - 5 = 0 here and 2 + 5 = 7 at the target, while the
  // product's total stays 7.
  EXPECT_EQ(stockIn(rice, branchOid), 0);
  EXPECT_EQ(stockIn(rice, secondOid), 7);
  EXPECT_EQ(read<Product>(rice, [](Product& x) { return x.quantity; }), 7);
  EXPECT_EQ(read<Shift>(oid, [](Shift& s) { return std::pair(s.transDate.stamp, s.oid); }),
            std::pair(static_cast<std::int32_t>(morning), oid));

  // To itself: taken off and put back.
  ASSERT_GT(askForInt(insertRequest("Shift", (transfer(secondOid, secondOid)) + lines({transferLine(rice, 7)}))), 0);
  EXPECT_EQ(stockIn(rice, secondOid), 7);

  // A target without a stock line for the product gets one: the goods
  // arrive instead of leaving one branch for none.
  ASSERT_GT(askForInt(insertRequest("Shift", (transfer(secondOid, branchOid)) + lines({transferLine(tea, 3)}))), 0);
  // 4 - 3 = 1 stays behind and the new line holds 3, so the total is still 4.
  EXPECT_EQ(stockIn(tea, secondOid), 1);
  EXPECT_EQ(stockIn(tea, branchOid), 3);
  EXPECT_EQ(read<Product>(tea, [](Product& x) { return x.quantity; }), 4);

  // The source line holds 0, so this transfer is short as well; the reply shows that the noStock
  // check comes before the stock check.
  const std::int32_t service = product("服務", 0, 0.0, {{secondOid, 0}}, /*noStock=*/true);
  EXPECT_EQ(ask(insertRequest("Shift", (transfer(secondOid, branchOid)) + lines({transferLine(service, 1)}))),
            status(-2) + text("貨品 '服務' 不是存貨類, 不能調貨."));
  // The source holds 7 rice by now, so stock is no reason to refuse and the missing target
  // decides.
  EXPECT_EQ(ask(insertRequest("Shift", (transfer(secondOid, 0)) + lines({transferLine(rice, 1)}))),
            status(-2) + text("找不到分店或付款方式."));
}

TEST_F(StockInserts, StockZeroAdjustsEveryStockLineThatIsNotZero) {
  // The request carries an employee and a branch, where 0 stands for every branch. Without
  // products the count in the reply is 0 and no adjustment is stored.
  EXPECT_EQ(askForInt(insertRequest("StockZero", bytesOf<std::int32_t>(me) + bytesOf<std::int32_t>(0))), 0);
  EXPECT_FALSE(anyStored<Stock>());

  const std::int32_t rice = product("米", 7, 2.5, {{branchOid, 5}, {secondOid, 2}});
  const std::int32_t tea = product("茶", 0, 1.0, {{branchOid, 0}, {secondOid, 0}});
  // Its line of 3 must stay out of the counts below, because the product is not a stock item.
  product("服務", 3, 0.0, {{branchOid, 3}}, /*noStock=*/true);
  const std::int32_t soap = product("皂", -4, 1.0, {{secondOid, -4}});

  Employee other;
  other.id = "B2";
  const std::int32_t otherOid = store(other);
  // The reply counts adjusted lines: rice at 2 and soap at -4. Tea's line is already 0 and is
  // passed over.
  EXPECT_EQ(askForInt(insertRequest("StockZero", bytesOf<std::int32_t>(otherOid) + bytesOf<std::int32_t>(secondOid))),
            2);
  // The other branch keeps its 5, since the request named only the second one.
  EXPECT_EQ(stockIn(rice, branchOid), 5);
  EXPECT_EQ(stockIn(rice, secondOid), 0);
  EXPECT_EQ(stockIn(soap, secondOid), 0);

  // Only rice at the first branch is left to adjust, so 1; the service's 3 is not counted.
  EXPECT_EQ(askForInt(insertRequest("StockZero", bytesOf<std::int32_t>(me) + bytesOf<std::int32_t>(0))), 1);
  EXPECT_EQ(stockIn(rice, branchOid), 0);
  // The product's total follows its lines: 7 - 2 - 5 = 0.
  EXPECT_EQ(read<Product>(rice, [](Product& x) { return x.quantity; }), 0);
  EXPECT_EQ(stockIn(tea, branchOid), 0);

  inDatabase([&] {
    dbCursor<Stock> c;
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(c.selectAll(), 0u);
    for (const Stock* s = c.first(); s != nullptr; s = c.next()) {
      EXPECT_STREQ(s->remark, "庫存歸零");
      EXPECT_EQ(s->employee.getOid(), static_cast<oid_t>(me)) << "the session's employee, not the one sent";
      EXPECT_EQ(s->oid, static_cast<std::int32_t>(c.currentId()));
      EXPECT_EQ(s->transDate.stamp, morning);
      if (s->product.getOid() == static_cast<oid_t>(rice)) {
        // The adjustment carries the product's average cost, which zeroing the stock does not
        // change.
        EXPECT_DOUBLE_EQ(s->cost, 2.5);
      }
    }
  });
}

}  // namespace
}  // namespace staff_testing
