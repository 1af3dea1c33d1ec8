// The purchasing and stock lists through a real server and a raw client.
#include <initializer_list>
#include <string>
#include <vector>

#include "schema/branch.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/protocol/lists/tests/list_server.h"

namespace list_testing {
namespace {

// Fixture that gives each test two branches and one supplier, with builders that store records and
// return their oids. The prefixes and the 30 days to pay set here come back in expected cells such
// as "PO3" and "SH15".
class StockLists : public ListServerTest {
 protected:
  void SetUp() override {
    ListServerTest::SetUp();
    write([&] {
      Branch main;
      main.name = "總店";
      main.po = "PO";
      main.shift = "SH";
      mainOid = store(main);
      Branch second;
      second.name = "分店";
      secondOid = store(second);
      Supplier s;
      s.name = "供應商";
      s.payDay = 30;
      supplierOid = store(s);
    });
  }
  // Stores the branch lines first, since the product holds references to them. The name doubles as
  // the id, and the average cost of 1.5 is what the transfer lists show as "1.50".
  std::int32_t product(const char* name, const char* barcode,
                       std::initializer_list<BranchInfo> lines = {}) {
    std::int32_t oid = 0;
    write([&] {
      std::vector<dbReference<BranchInfo>> refs;
      for (BranchInfo info : lines) refs.emplace_back(static_cast<oid_t>(store(info)));
      Product p;
      p.id = name;
      p.name = name;
      p.barcode = barcode;
      p.averageCost = 1.5;
      p.branchInfos.assign(refs.data(), refs.size());
      oid = store(p);
    });
    return oid;
  }
  // Only builds the record; product() stores it. In the ShiftAuto cases the bound is the stock
  // level the destination is filled up to, and 0 proposes nothing.
  BranchInfo line(std::int32_t branch, std::int32_t quantity, std::int32_t bound = 0, float price = 0) {
    BranchInfo info;
    info.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    info.quantity = quantity;
    info.bound = bound;
    info.price = price;
    return info;
  }
  // Stores a goods received note of one line, from the fixture's supplier to the main branch. The
  // line goes in first because the note refers to it.
  std::int32_t goodsNote(std::int32_t when, std::int32_t id, std::int32_t product, std::int32_t q, float price,
                         double ratio = 1.0) {
    std::int32_t oid = 0;
    write([&] {
      PItem l;
      l.product = dbReference<Product>(static_cast<oid_t>(product));
      l.quantity = q;
      l.price = price;
      const dbReference<PItem> ref(static_cast<oid_t>(store(l)));
      PO n;
      n.id = id;
      n.transDate.stamp = when;
      n.supplier = dbReference<Supplier>(static_cast<oid_t>(supplierOid));
      n.branch = dbReference<Branch>(static_cast<oid_t>(mainOid));
      n.ratio = ratio;
      n.pItems.assign(&ref, 1);
      oid = store(n);
    });
    return oid;
  }

  std::int32_t mainOid = 0;
  std::int32_t secondOid = 0;
  std::int32_t supplierOid = 0;
};

// Three notes of 1, 2 and 3 units at 10.00 make a total of 60.00, which must come back with the
// count of 3 on each page, whatever rows it holds.
TEST_F(StockLists, GoodsReceivedPagesWithTheTotalOfAllAndTheDaysToPay) {
  EXPECT_EQ(list(text("PORatio")).texts(2), (std::vector<std::string>{"1", ""}));
  const std::int32_t rice = product("米", "4711");
  // Received today, 31 and 32 days ago, with a supplier allowing 30 days.
  goodsNote(stamp(2024, 3, 10, 8, 0), 3, rice, 1, 10.0f, 7.8);
  // The expected days fit a due time less today's midnight, cut toward zero to whole days: 8
  // February 01:00 plus 30 days falls 23 hours before it and gives 0, while 7 February 23:00 falls
  // 25 hours before and gives -1.
  goodsNote(stamp(2024, 2, 8, 1, 0), 2, rice, 2, 10.0f);
  goodsNote(stamp(2024, 2, 7, 23, 0), 1, rice, 3, 10.0f);
  // Two rows a page splits the three notes, so start 0 gives two rows, start 2 the last one and
  // start 3 none.
  listPageSize = 2;
  const std::int32_t from = stamp(2024, 1, 1);
  const std::int32_t to = stamp(2024, 12, 31);

  struct Page {
    std::int32_t start;
    std::vector<std::string> days;  // per row, newest first
  };
  const Page pages[] = {{0, {"30", "0"}}, {2, {"-1"}}, {3, {}}};
  for (const Page& p : pages) {
    ListReply r = list(text("PO") + datedPage(from, to, "", p.start));
    EXPECT_EQ(r.int32(), 3);
    EXPECT_DOUBLE_EQ(r.real8(), 60.0);
    for (const std::string& days : p.days) {
      r.text();  // oid
      r.int32();
      const std::vector<std::string> cells = r.texts(9);
      EXPECT_EQ(cells[1], "供應商");
      EXPECT_EQ(cells[5], "未付");
      EXPECT_EQ(cells[8], days) << cells[0];
    }
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(r.atEnd()) << p.start;
  }
  ListReply first = list(text("PO") + datedPage(from, to, "and branch=" + std::to_string(mainOid) +
                                                            " and exists i:(pItems[i].product.barcode='4711')",
                                                0));
  EXPECT_EQ(first.int32(), 3);
  first.real8();
  first.text();
  first.int32();
  EXPECT_EQ(first.texts(9), (std::vector<std::string>{"PO3", "供應商", "否", "", "", "未付", "1", "10.00", "30"}));
  // The note with 7.8 was stored first but has the newest date, so the ratio does not come from
  // the note stored last, which has 1.
  EXPECT_EQ(list(text("PORatio")).texts(2), (std::vector<std::string>{"7.8", ""}));
}

// A note that keeps its totals is listed with them; one stored before they
// were kept has its lines read (the notes above keep none).
TEST_F(StockLists, GoodsReceivedTotalsComeFromTheNoteWhenItKeepsThem) {
  const std::int32_t rice = product("米", "4711");
  goodsNote(stamp(2024, 3, 9), 1, rice, 2, 10.0f);
  const std::int32_t kept = goodsNote(stamp(2024, 3, 10), 2, rice, 1, 10.0f);
  write([&] {
    dbCursor<PO> notes(dbCursorForUpdate);
    // The note's line says 1 for 10.00 while the kept totals say 6 for 33.50, and the difference
    // shows which of the two the list used. The sum of 53.50 is 33.50 kept plus 20.00 from the
    // other note's line.
    notes.at(dbReference<PO>(static_cast<oid_t>(kept)))->keepLineTotals({6, 33.5});
    notes.update();
  });
  ListReply r = list(text("PO") + datedPage(stamp(2024, 1, 1), stamp(2024, 12, 31), "", 0));
  EXPECT_EQ(r.int32(), 2);
  EXPECT_DOUBLE_EQ(r.real8(), 53.5);
  for (const char* cells : {"6 33.50", "2 20.00"}) {
    r.text();
    r.int32();
    const std::vector<std::string> row = r.texts(9);
    EXPECT_EQ(row[6] + " " + row[7], cells);
  }
}

TEST_F(StockLists, NoteAndOrderLinesAndTheBarcodeOfAPurchaseFilter) {
  // This barcode ends in 4711, so the filter for '4711' further down would find the order if it
  // matched part of a barcode, which it must not.
  const std::int32_t rice = product("米", "94711");
  const std::int32_t tea = product("茶", "123");
  const std::int32_t note = goodsNote(stamp(2024, 3, 1), 1, rice, 2, 1.25f);
  write([&] {
    SystemOption o;
    // With this option on, the goods received line shows its price as 1.2500, while the purchase
    // line further down still shows 2.00.
    o.po4Decimal = true;
    store(o);
  });
  ListReply lines = list(text("PItem") + bytesOf(note));
  EXPECT_EQ(lines.texts(7), (std::vector<std::string>{std::to_string(rice), "米", "米", "", "2", "1.2500", ""}));

  std::int32_t order = 0;
  write([&] {
    std::vector<dbReference<PurchaseItem>> refs;
    for (auto [p, q] : {std::pair(rice, 3), std::pair(tea, 5)}) {
      PurchaseItem l;
      l.product = dbReference<Product>(static_cast<oid_t>(p));
      l.quantity = q;
      l.price = 2.0f;
      refs.emplace_back(static_cast<oid_t>(store(l)));
    }
    Purchase o;
    o.id = 10000;
    o.transDate.stamp = stamp(2024, 3, 2);
    o.supplier = dbReference<Supplier>(static_cast<oid_t>(supplierOid));
    o.employee = dbReference<Employee>(static_cast<oid_t>(employee));
    o.items.assign(refs.data(), refs.size());
    order = store(o);
  });
  ListReply items = list(text("PurchaseItem") + bytesOf(order));
  EXPECT_EQ(items.texts(6), (std::vector<std::string>{std::to_string(rice), "米", "米", "", "3", "2.00"}));

  struct Case {
    const char* filter;
    std::vector<std::string> sums;  // quantity, amount
  };
  // A barcode filter narrows the sums as well as the orders: without one the row adds both lines,
  // 3 + 5 = 8 at 2.00 for 16.00, and with the rice barcode it counts the rice line alone, 3 for
  // 6.00.
  const Case cases[] = {
      {" and cancel=false", {"8", "16.00"}},
      {" and exists i:(items[i].product.barcode='4711')", {}},
      {" and exists i:(items[i].product.barcode='94711')", {"3", "6.00"}},
  };
  for (const Case& c : cases) {
    ListReply r = list(text("Purchase") + datedPage(stamp(2024, 1, 1), stamp(2024, 12, 31), c.filter, 0));
    EXPECT_EQ(r.int32(), c.sums.empty() ? 0 : 1) << c.filter;
    if (c.sums.empty()) continue;
    r.text();
    r.int32();
    const std::vector<std::string> cells = r.texts(9);
    EXPECT_EQ(cells[0], "10000");
    EXPECT_EQ(cells[6], "經理");
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 7, cells.end()), c.sums) << c.filter;
  }
}

TEST_F(StockLists, ShiftAutoProposesWhatTheDestinationLacksAndTheSourceHas) {
  EXPECT_EQ(list(text("ShiftAuto") + bytesOf(mainOid) + bytesOf(secondOid)).texts(2),
            (std::vector<std::string>{"", ""}));
  struct Case {
    std::int32_t source;
    std::int32_t destination;
    std::int32_t bound;
    const char* proposed;  // null: no row
  };
  // The proposal is the smaller of the source's stock and the destination's shortfall, bound less
  // quantity: 3 against 10 - 4 = 6 gives 3, and 8 against 6 gives 6. No shortfall, a bound of 0 or
  // an empty source gives no row.
  const Case cases[] = {
      {3, 4, 10, "3"}, {8, 4, 10, "6"}, {8, 10, 10, nullptr}, {8, 4, 0, nullptr}, {0, 4, 10, nullptr},
  };
  for (const Case& c : cases) {
    // Clears the product of the case before, so that the reply holds at most one row.
    write([&] {
      dbCursor<Product> all(dbCursorForUpdate);
      if (all.selectAll() > 0) all.removeAllSelected();
    });
    const std::int32_t p =
        product("米", "1", {line(mainOid, c.source), line(secondOid, c.destination, c.bound, 12.5f)});
    ListReply r = list(text("ShiftAuto") + bytesOf(mainOid) + bytesOf(secondOid));
    if (c.proposed != nullptr) {
      EXPECT_EQ(r.texts(7), (std::vector<std::string>{std::to_string(p), "米", c.proposed, "12.50", "米",
                                                      std::to_string(c.source), "1.50"}));
    }
    // The list ends with two empty texts, the same pair that is the whole reply when no product is
    // stored.
    EXPECT_EQ(r.texts(2), (std::vector<std::string>{"", ""})) << c.source << " " << c.destination;
    EXPECT_TRUE(r.atEnd());
  }
}

TEST_F(StockLists, TransfersAndAdjustmentsNewestFirst) {
  // The only branch line is the destination's, so the 9.00 in the transfer's line list is the
  // price there.
  const std::int32_t rice = product("米", "1", {line(secondOid, 0, 0, 9.0f)});
  std::int32_t transfer = 0;
  write([&] {
    ShItem l;
    l.product = dbReference<Product>(static_cast<oid_t>(rice));
    l.quantity = 4;
    const dbReference<ShItem> ref(static_cast<oid_t>(store(l)));
    Shift s;
    s.id = 15;
    s.transDate.stamp = stamp(2024, 3, 5);
    s.from = dbReference<Branch>(static_cast<oid_t>(mainOid));
    s.to = dbReference<Branch>(static_cast<oid_t>(secondOid));
    s.items.assign(&ref, 1);
    transfer = store(s);
    for (int day : {3, 4}) {
      Stock a;
      a.transDate.stamp = stamp(2024, 3, day);
      a.branch = s.to;
      a.product = l.product;
      a.employee = dbReference<Employee>(static_cast<oid_t>(employee));
      a.quantity = day;
      // The later adjustment is the cancelled one, so 是 before 否 shows that the newest comes first
      // and that cancelled ones stay listed.
      a.cancel = day == 4;
      a.remark = "點貨";
      store(a);
    }
  });
  const std::int32_t from = stamp(2024, 1, 1);
  const std::int32_t to = stamp(2024, 12, 31);
  ListReply shifts = list(text("Shift") + datedPage(from, to, "and (from=" + std::to_string(secondOid) +
                                                                 " or to=" + std::to_string(secondOid) +
                                                                 ") and id=15 and cancel=false",
                                                     0));
  EXPECT_EQ(shifts.int32(), 1);
  EXPECT_EQ(shifts.text(), std::to_string(transfer));
  EXPECT_EQ(shifts.int32(), stamp(2024, 3, 5));
  EXPECT_EQ(shifts.texts(6), (std::vector<std::string>{"SH15", "總店", "分店", "否", "4", ""}));

  EXPECT_EQ(list(text("ShItem") + bytesOf(transfer)).texts(7),
            (std::vector<std::string>{std::to_string(rice), "米", "4", "9.00", "米", "1.50", ""}));
  // An oid that belongs to a product rather than a transfer gives an empty list, only the end
  // text.
  EXPECT_EQ(list(text("ShItem") + bytesOf(rice)).texts(1), (std::vector<std::string>{""}));

  ListReply adjustments = list(text("Stock") + datedPage(from, to, "and product.id like '%米%'", 0));
  EXPECT_EQ(adjustments.int32(), 2);
  for (const char* flag : {"是", "否"}) {
    adjustments.text();
    adjustments.int32();
    const std::vector<std::string> cells = adjustments.texts(7);
    EXPECT_EQ(cells[0], "分店");
    EXPECT_EQ(cells[3], flag);
    EXPECT_EQ(cells[5], "經理");
  }
  EXPECT_EQ(adjustments.text(), "");
}

}  // namespace
}  // namespace list_testing
