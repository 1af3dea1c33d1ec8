// Stored documents and held documents over a real shop database served on a
// loopback port to a raw client: the sales order with its printed number,
// order numbers, the seat of an open order, held orders and held
// goods-received notes read with their line texts, replaced whole, and
// listed, counted and found by their ticket text; purchase orders replaced
// with their on-order quantities; the payment date of a goods-received note.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/floor_plan.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "server/protocol/lists/tests/list_server.h"
#include "link/records/sales_orders.h"
#include "link/records/stock_orders.h"
#include "link/records/wire_record.h"

namespace {

using list_testing::bytesOf;
using list_testing::ListReply;
using list_testing::text;

// Writes the record into a connection that serves as a plain buffer and copies out its sendLength
// bytes. The tests use the result both to build requests and as the record part of expected
// replies.
template <class T>
std::string wireBytes(const T& record) {
  WWWconnection out;
  writeRecord(record, out);
  return std::string(out.sendBuffer.get(), out.sendLength);
}

// Builds a SELECT payload: the name with its ending NUL, the key as four bytes, then `more` as it
// stands, so extra arguments must already be in wire form.
std::string select(const std::string& name, std::int32_t key, const std::string& more = "") {
  return text(name) + bytesOf(key) + more;
}

// One line for either kind of held document. heldNote reads the product, quantity and price alone,
// and heldOrderUpdate leaves out fee and package, so setting those there has no effect.
struct HeldLine {
  std::int32_t product;
  std::int32_t quantity;
  float price;
  float fee = 0;
  std::int8_t package = 0;
  std::vector<std::int32_t> options = {};
};

// Stores the same small shop before each test and keeps the object ids. heldOrder, heldNote,
// remove, storedBytes and onOrder each open their own transaction through write, so they are
// called outside one; store and addProduct open none and belong inside a write.
class HeldDocuments : public list_testing::ListServerTest {
 protected:
  // The base SetUp comes first because it opens the database that write works on. Within the
  // transaction the branches and categories come before the products, which refer to them by id.
  void SetUp() override {
    ListServerTest::SetUp();
    write([&] {
      Branch b;
      b.so = "S";
      b.po = "PO-";
      b.shift = "X";
      // The value SO_NextID is expected to answer for this branch.
      b.soId = 77;
      branch = store(b);
      Branch other;
      otherBranch = store(other);
      ProductCategory plain;
      category = store(plain);
      ProductCategory fixed;
      fixed.noDiscount = true;
      noDiscount = store(fixed);
      Supplier s;
      s.name = "大華";
      supplier = store(s);
      apple = addProduct("A1", "蘋果", "111", category, 12.5f);
      pear = addProduct("P1", "梨", "222", noDiscount, 8.0f);
      gone = addProduct("G1", "舊", "333", category, 1.0f);
      service = addProduct("SV", "服務", "444", category, 0.0f, true);
    });
  }

  // Stores a product with a price row for each branch. The other branch's row, at 99, goes in
  // first, so code that took the first row instead of matching the branch would show 99 where the
  // held-order test expects 12.5.
  std::int32_t addProduct(const char* id, const char* name, const char* barcode, std::int32_t cat, float price,
                          bool noStock = false) {
    BranchInfo otherRow;
    otherRow.branch = dbReference<Branch>(otherBranch);
    otherRow.price = 99.0f;
    BranchInfo row;
    row.branch = dbReference<Branch>(branch);
    row.price = price;
    Product p;
    p.id = id;
    p.name = name;
    p.barcode = barcode;
    p.noStock = noStock;
    p.category = dbReference<ProductCategory>(cat);
    p.branchInfos.append(insert(otherRow));
    p.branchInfos.append(insert(row));
    return store(p);
  }

  // Deletes one record and leaves references to it in place. The held-document tests use this to
  // get lines whose product no longer exists.
  template <class T>
  void remove(std::int32_t oid) {
    write([&] {
      dbCursor<T> c(dbCursorForUpdate);
      c.at(dbReference<T>(oid));
      c.removeCurrent();
    });
  }

  // A held order as the insert leaves it: numbered, with its lines.
  std::int32_t heldOrder(const char* barcode, const std::vector<HeldLine>& lines, std::int32_t at = 0,
                         std::int32_t cat = 0, std::int32_t customer = 0, std::int32_t br = 0) {
    std::int32_t oid = 0;
    write([&] {
      TO o;
      // Every order made here has the number 12 whatever its barcode, so tests tell orders apart
      // by barcode or object id.
      o.id = 12;
      o.barcode = barcode;
      // A 0 for `br` or `at` selects the default, the main branch or the fixed time. A 0 for the
      // category or customer is stored as it is and means none.
      o.branch = dbReference<Branch>(br != 0 ? br : branch);
      o.transDate = dbDateTime::fromTime(at != 0 ? at : fixedNow);
      o.soCategory = dbReference<SOCategory>(cat);
      o.customer = dbReference<Customer>(customer);
      o.remark = "備註";
      for (const HeldLine& l : lines) {
        TItem item;
        item.product = dbReference<Product>(l.product);
        item.quantity = l.quantity;
        item.price = l.price;
        item.fee = l.fee;
        item.package = l.package;
        // The option numbers become references directly, with no option records stored for them;
        // the tests check that the same numbers come back.
        for (std::int32_t option : l.options) item.options.append(dbReference<ProductCategoryOption>(option));
        // Lines are records of their own, and the order holds references to them. Each is
        // therefore inserted first, and a test can count the whole line table to find leftovers.
        o.items.append(insert(item));
      }
      oid = store(o);
    });
    return oid;
  }

  // The counterpart of heldOrder for goods-received notes, with the number 10000, the main branch
  // and the one supplier. Fees, packages and options in the lines are ignored.
  std::int32_t heldNote(const char* barcode, const std::vector<HeldLine>& lines, std::int32_t at = 0) {
    std::int32_t oid = 0;
    write([&] {
      TPO n;
      n.id = 10000;
      n.barcode = barcode;
      n.branch = dbReference<Branch>(branch);
      n.supplier = dbReference<Supplier>(supplier);
      n.transDate = dbDateTime::fromTime(at != 0 ? at : fixedNow);
      for (const HeldLine& l : lines) {
        TPItem item;
        item.product = dbReference<Product>(l.product);
        item.quantity = l.quantity;
        item.price = l.price;
        // Comes back as the fourth text of a line in the TPO reply.
        item.remark = "r";
        n.items.append(insert(item));
      }
      oid = store(n);
    });
    return oid;
  }

  // Reads the record as it stands now and gives its wire form. Call it before a request to keep a
  // snapshot, or after one to compare the reply with what was really stored.
  template <class T>
  std::string storedBytes(std::int32_t oid) {
    std::string bytes;
    write([&] {
      dbCursor<T> c;
      bytes = wireBytes(*c.at(dbReference<T>(oid)));
    });
    return bytes;
  }

  // Reads the product's `purchase` field, the on-order quantity that saving a purchase order
  // adjusts.
  std::int32_t onOrder(std::int32_t product) {
    std::int32_t q = 0;
    write([&] {
      dbCursor<Product> c;
      q = c.at(dbReference<Product>(product))->purchase;
    });
    return q;
  }

  // Object ids kept as 32-bit integers, the width in which keys travel in the requests. SetUp
  // fills them anew for each test.
  std::int32_t branch = 0, otherBranch = 0, category = 0, noDiscount = 0, supplier = 0;
  std::int32_t apple = 0, pear = 0, gone = 0, service = 0;
};

// ---- sales orders, numbers, goods-received notes, transfers ----------------------------------

TEST_F(HeldDocuments, OrdersAndNotesCarryTheirBranchPrefixedNumbers) {
  std::int32_t order = 0, note = 0, transfer = 0;
  write([&] {
    SO so;
    so.id = 123;
    // SO_ID answers this version as a single byte after the order's object id.
    so.version = 5;
    so.branch = dbReference<Branch>(branch);
    so.transDate = dbDateTime::fromTime(fixedNow - 60);
    order = store(so);
    PO po;
    po.id = 4;
    po.branch = dbReference<Branch>(branch);
    note = store(po);
    Shift sh;
    sh.id = 9;
    sh.from = dbReference<Branch>(branch);
    sh.to = dbReference<Branch>(otherBranch);
    transfer = store(sh);
  });

  // The SO reply opens with the order's transDate stamp, where PO and Shift open with STATUS_DONE.
  // The printed number is the branch's prefix and the id: "S" and 123 give "S123".
  EXPECT_EQ(request(SELECT, select("SO", order)).bytes(),
            bytesOf<std::int32_t>(fixedNow - 60) + storedBytes<SO>(order) + text("S123"));
  EXPECT_EQ(request(SELECT, select("PO", note)).bytes(), bytesOf(STATUS_DONE) + storedBytes<PO>(note) + text("PO-4"));
  EXPECT_EQ(request(SELECT, select("Shift", transfer)).bytes(),
            bytesOf(STATUS_DONE) + storedBytes<Shift>(transfer) + text("X9"));

  // The number in its own branch finds the order and the version an update
  // must carry; in another branch nothing. The next number is only read.
  EXPECT_EQ(request(SELECT, select("SO_ID", 123, bytesOf(branch))).bytes(),
            bytesOf(order) + bytesOf<std::int8_t>(5));
  // Asked twice, because a look-up that also took the number would answer 78 the second time.
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(request(SELECT, select("SO_NextID", branch)).bytes(), bytesOf<std::int32_t>(77));
  }
  // Keys that name nothing, or a record of another table.
  const struct {
    std::string request;
  } misses[] = {
      {select("SO_ID", 123, bytesOf(otherBranch))},
      {select("SO", note)},
      {select("SO_NextID", order)},
      {select("PO", order)},
      {select("Shift", 0)},
      {select("TO", order)},
      {select("TPO", note)},
  };
  for (const auto& m : misses) {
    EXPECT_EQ(request(SELECT, m.request).bytes(), bytesOf(STATUS_REFUSED)) << m.request;
  }
}

// The key 1234 matches three tickets in different ways: as the order's id, inside the tid
// "T-1234-9", and inside the telephone 91234567. They are stored in the reverse of the expected
// preference, so insertion order can't produce the right answers.
TEST_F(HeldDocuments, DeskPrefersTheOrderNumberThenTheTidThenTheTelephone) {
  write([&] {
    Customer c;
    c.telephone = "91234567";
    const std::int32_t customer = store(c);
    auto ticket = [&](const char* name, std::int32_t br, std::int32_t id, const char* tid, std::int32_t cust) {
      std::int32_t order = 0;
      // A negative id stores no order, which leaves the ticket with a reference of 0.
      if (id >= 0) {
        SO so;
        so.id = id;
        so.tid = tid;
        so.branch = dbReference<Branch>(br);
        so.customer = dbReference<Customer>(cust);
        order = store(so);
      }
      DeskTicket t;
      t.idStr = name;
      t.branch = dbReference<Branch>(br);
      t.so = dbReference<SO>(order);
      store(t);
    };
    ticket("none", branch, -1, "", 0);          // no order
    ticket("other", otherBranch, 1234, "", 0);  // another branch
    ticket("phone", branch, 1, "", customer);
    ticket("tid", branch, 2, "T-1234-9", 0);
    ticket("number", branch, 1234, "", 0);
  });
  for (const char* expected : {"number", "tid", "phone"}) {
    ListReply r = request(SELECT, select("Desk", 1234, bytesOf(branch)));
    ASSERT_EQ(r.int32(), STATUS_DONE);
    EXPECT_EQ(r.text(), expected);
    // The found ticket goes, so the next look-up falls back a step.
    write([&] {
      dbCursor<DeskTicket> c(dbCursorForUpdate);
      dbQuery q;
      // The ticket names are unique in this test, so the query selects exactly the ticket just
      // found. Its order stays stored, but without the ticket it no longer turns up.
      const char* name = expected;
      q = "idStr=", name;
      c.select(q);
      c.removeCurrent();
    });
  }
  // The tickets "none" and "other" are still stored. The refusal shows that neither a ticket
  // without an order nor another branch's order 1234 is taken as a last resort.
  EXPECT_EQ(request(SELECT, select("Desk", 1234, bytesOf(branch))).bytes(), bytesOf(STATUS_REFUSED));
}

// ---- held documents read ---------------------------------------------------------------------

TEST_F(HeldDocuments, HeldOrderLinesAsTextsLeaveOutDeletedProducts) {
  // The product to be deleted sits in the middle, so the test also shows that the lines on both
  // sides of it keep their order. The pear line has package 1, which makes it part of a set meal.
  const std::int32_t held = heldOrder("T012", {{apple, 2, 10.0f, 1.5f, 0, {31, 32}},
                                               {gone, 1, 1.0f},
                                               {pear, 3, 7.25f, 0, 1}});
  remove<Product>(gone);
  ListReply r = request(SELECT, select("TO", held));
  ASSERT_EQ(r.int32(), STATUS_DONE);
  const std::string record = storedBytes<TO>(held);
  EXPECT_EQ(r.bytes().substr(4, record.size()), record);
  // The line texts start after the four status bytes and the record, whose length depends on its
  // contents; hence the offset is computed from the stored bytes.
  ListReply lines(r.bytes().substr(4 + record.size()));
  // Without a set meal the list price is the branch's current one, in a set
  // meal the line's own; a no-discount category is marked with "-".
  const std::vector<std::vector<std::string>> expected = {
      {std::to_string(apple), "A1", "蘋果", "2", formatAmount(10.0), std::to_string(category), formatAmount(1.5),
       formatAmount(12.5), "100", "111", "", "31;32", "0"},
      {std::to_string(pear), "P1", "梨", "3", formatAmount(7.25), "-" + std::to_string(noDiscount), formatAmount(0),
       formatAmount(7.25), "100", "222", "", "", "1"},
  };
  // Each line takes 13 texts, and one empty text ends the list. Apple shows the branch's 12.50
  // beside its own 10.00, while pear shows 7.25 twice although its branch price is 8.00.
  for (const auto& line : expected) EXPECT_EQ(lines.texts(13), line);
  EXPECT_EQ(lines.text(), "");
  EXPECT_TRUE(lines.atEnd());
}

TEST_F(HeldDocuments, HeldGoodsReceivedLinesAsTexts) {
  const std::int32_t held = heldNote("TP10000", {{gone, 1, 1.0f}, {apple, 4, 3.5f}});
  remove<Product>(gone);
  ListReply r = request(SELECT, select("TPO", held));
  ASSERT_EQ(r.int32(), STATUS_DONE);
  const std::string record = storedBytes<TPO>(held);
  ListReply lines(r.bytes().substr(4 + record.size()));
  // The deleted product's line came first and leaves no trace. Seven texts, the last of them
  // empty, use up the whole reply.
  EXPECT_EQ(lines.texts(7), (std::vector<std::string>{std::to_string(apple), "A1", "蘋果", "r", "4",
                                                      formatAmount(3.5), ""}));
  EXPECT_TRUE(lines.atEnd());
}

// ---- held documents replaced -------------------------------------------------------------------

std::string heldOrderUpdate(std::int32_t oid, const char* barcode, std::int32_t id, std::int32_t stamp,
                            const std::vector<HeldLine>& lines) {
  // Builds a re-save request: the name, the object id, the order record, the number of lines, then
  // each line followed by its option ids. The barcode and id passed in are what the client claims,
  // which the server is expected to ignore.
  TO o;
  o.barcode = barcode;
  o.id = id;
  o.remark = "新";
  o.transDate = dbDateTime::fromTime(stamp);
  std::string b = text("TO") + bytesOf(oid) + wireBytes(o) + bytesOf(static_cast<std::int32_t>(lines.size()));
  for (const HeldLine& l : lines) {
    TItem item;
    item.product = dbReference<Product>(l.product);
    item.quantity = l.quantity;
    item.price = l.price;
    b += wireBytes(item);
    for (std::int32_t option : l.options) b += bytesOf(option);
    // A zero ends the option ids of each line, so it is sent even for a line without options.
    b += bytesOf<std::int32_t>(0);
  }
  return b;
}

TEST_F(HeldDocuments, HeldOrderReSaveKeepsItsNumberAndTicketAndReplacesTheLines) {
  // The first pass replaces one line with two, and the second replaces those two again, so
  // leftovers from either save would raise the final count.
  const std::int32_t held = heldOrder("T012", {{apple, 1, 1.0f}});
  // A stamp of 0 is now; any other is kept as sent.
  for (const std::int32_t sent : {0, 1700000000}) {
    ListReply r = request(UPDATE, heldOrderUpdate(held, "T999", 999, sent, {{pear, 2, 3.0f, 0, 0, {7}}, {apple, 1, 2.0f}}));
    EXPECT_EQ(r.bytes(), bytesOf(STATUS_DONE) + text("T012"));
    write([&] {
      dbCursor<TO> c;
      const TO* o = c.at(dbReference<TO>(held));
      EXPECT_EQ(o->id, 12);
      EXPECT_STREQ(o->barcode, "T012");
      EXPECT_STREQ(o->remark, "新");
      EXPECT_EQ(o->oid, held);
      EXPECT_EQ(o->transDate.getStamp(), sent == 0 ? fixedNow : sent);
      ASSERT_EQ(o->items.length(), 2u);
      dbCursor<TItem> lines;
      // The lines keep the order in which they were sent, pear before apple, and not that of the
      // object ids or of the old lines.
      const TItem* first = lines.at(o->items[0]);
      EXPECT_EQ(first->product.getOid(), static_cast<oid_t>(pear));
      ASSERT_EQ(first->options.length(), 1u);
      EXPECT_EQ(first->options[0].getOid(), 7u);
      // Counts the whole line table. Old lines that were dropped from the order but not deleted
      // would make it more than 2.
      dbCursor<TItem> all;
      EXPECT_EQ(all.selectAll(), 2u) << "the old lines are gone";
    });
  }
}

TEST_F(HeldDocuments, HeldDocumentRefusalsLeaveTheStoredOneAsItWas) {
  const std::int32_t order = heldOrder("T012", {{apple, 1, 1.0f}});
  const std::int32_t note = heldNote("TP10000", {{apple, 1, 1.0f}});
  const std::string orderBefore = storedBytes<TO>(order);
  const std::string noteBefore = storedBytes<TPO>(note);
  TPO sentNote;
  // Declares two lines and sends a blank one with no product ahead of the one under test.
  auto noteUpdate = [&](std::int32_t oid, std::int32_t product) {
    TPItem item;
    item.product = dbReference<Product>(product);
    return text("TPO") + bytesOf(oid) + wireBytes(sentNote) + bytesOf<std::int32_t>(2) + wireBytes(TPItem{}) +
           wireBytes(item);
  };
  const std::int32_t nowhere = 999999;
  // Covers an id that names nothing and an id that belongs to another table, for the document and
  // for a line's product. In the third case a good line precedes the bad one, so a save that
  // stored lines as it read them would leave one behind.
  const struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {heldOrderUpdate(nowhere, "", 0, 0, {}), "找不到暫存單"},
      {heldOrderUpdate(note, "", 0, 0, {}), "找不到暫存單"},
      {heldOrderUpdate(order, "", 0, 0, {{pear, 1, 1.0f}, {nowhere, 1, 1.0f}}), "貨品錯誤, 不能儲存."},
      {heldOrderUpdate(order, "", 0, 0, {{supplier, 1, 1.0f}}), "貨品錯誤, 不能儲存."},
      {noteUpdate(nowhere, apple), "找不到暫存單"},
      {noteUpdate(note, nowhere), "貨品錯誤, 不能儲存."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(request(UPDATE, c.request).bytes(), bytesOf(STATUS_REFUSED) + text(c.reply)) << c.reply;
  }
  // Equal bytes show that the documents are untouched; the counts below show that no stray line
  // records remain from the refused saves.
  EXPECT_EQ(storedBytes<TO>(order), orderBefore);
  EXPECT_EQ(storedBytes<TPO>(note), noteBefore);
  write([&] {
    dbCursor<TItem> a;
    EXPECT_EQ(a.selectAll(), 1u);
    dbCursor<TPItem> b;
    EXPECT_EQ(b.selectAll(), 1u);
  });
}

TEST_F(HeldDocuments, HeldGoodsReceivedReSaveKeepsItsNumberAndTicket) {
  // The request sends the number 1, the ticket TP1 and a stamp of 0. The stored note must keep
  // 10000 and TP10000, and its date becomes the fixed time.
  const std::int32_t note = heldNote("TP10000", {{apple, 1, 1.0f}});
  TPO sent;
  sent.barcode = "TP1";
  sent.id = 1;
  sent.remark = "改";
  sent.transDate = dbDateTime::fromTime(0);
  TPItem line;
  line.product = dbReference<Product>(pear);
  line.quantity = 6;
  EXPECT_EQ(request(UPDATE, text("TPO") + bytesOf(note) + wireBytes(sent) + bytesOf<std::int32_t>(1) + wireBytes(line))
                .bytes(),
            bytesOf(STATUS_DONE) + text("TP10000"));
  write([&] {
    dbCursor<TPO> c;
    const TPO* n = c.at(dbReference<TPO>(note));
    EXPECT_EQ(n->id, 10000);
    EXPECT_STREQ(n->remark, "改");
    EXPECT_EQ(n->transDate.getStamp(), fixedNow);
    ASSERT_EQ(n->items.length(), 1u);
    dbCursor<TPItem> lines;
    EXPECT_EQ(lines.at(n->items[0])->quantity, 6);
  });
}

// ---- purchase orders and payment dates ---------------------------------------------------------

TEST_F(HeldDocuments, PurchaseOrderReSaveMovesTheOnOrderQuantities) {
  // store applies no record rules, so the setup calls onInsert and orderPurchaseLine itself. That
  // puts 5 apples on order before the first re-save.
  std::int32_t order = 0;
  write([&] {
    Purchase p;
    p.supplier = dbReference<Supplier>(supplier);
    EXPECT_TRUE(Purchase::onInsert(p));
    PurchaseItem line;
    line.product = dbReference<Product>(apple);
    line.quantity = 5;
    p.items.append(insert(line));
    EXPECT_TRUE(orderPurchaseLine(p, line).done());
    order = store(p);
  });
  // Sends the whole order again with the given product and quantity pairs, since a re-save
  // replaces all lines and doesn't add to them.
  auto resave = [&](std::vector<std::pair<std::int32_t, std::int32_t>> lines) {
    Purchase sent;
    sent.supplier = dbReference<Supplier>(supplier);
    sent.cancel = true;  // never taken from a re-save
    std::string b = text("Purchase") + bytesOf(order) + wireBytes(sent) + bytesOf(static_cast<std::int32_t>(lines.size()));
    for (auto [product, quantity] : lines) {
      PurchaseItem item;
      item.product = dbReference<Product>(product);
      item.quantity = quantity;
      b += wireBytes(item);
    }
    return request(UPDATE, b).bytes();
  };
  // The old line's 5 come off as the new line's 5 go on, so the quantity stays 5; adding without
  // taking back would give 10.
  EXPECT_EQ(resave({{apple, 5}}), bytesOf(STATUS_DONE));
  EXPECT_EQ(onOrder(apple), 5);
  // A line of something kept out of stock refuses it all.
  EXPECT_EQ(resave({{pear, 3}, {service, 1}}), bytesOf(STATUS_REFUSED) + text("貨品 '服務' 不是存貨類, 不能採購."));
  // Pear stands before the refused service line in the request, so its 0 shows that a line already
  // accepted has no effect when a later one fails.
  EXPECT_EQ(onOrder(apple), 5);
  EXPECT_EQ(onOrder(pear), 0);
  // Replacing apple with pear takes the 5 apples off order and puts 3 pears on.
  EXPECT_EQ(resave({{pear, 3}}), bytesOf(STATUS_DONE));
  EXPECT_EQ(onOrder(apple), 0);
  EXPECT_EQ(onOrder(pear), 3);
  write([&] {
    dbCursor<Purchase> orders;
    EXPECT_FALSE(orders.at(dbReference<Purchase>(order))->cancel);
    dbCursor<PurchaseItem> lines;
    EXPECT_EQ(lines.selectAll(), 1u) << "the replaced lines are gone";
  });
  // The payload stops after the id, which belongs to a product, so the answer has to come before
  // any record or line is read.
  EXPECT_EQ(request(UPDATE, text("Purchase") + bytesOf(apple)).bytes(), bytesOf(STATUS_REFUSED) + text("找不到採購單"));
}

TEST_F(HeldDocuments, PaymentDateOfAGoodsReceivedNote) {
  std::int32_t note = 0;
  write([&] {
    PO po;
    po.branch = dbReference<Branch>(branch);
    // A payment date leaves this version at 3, so it doesn't count as a change to the note's
    // contents.
    po.version = 3;
    note = store(po);
  });
  const std::int32_t paid = fixedNow - 86400;
  ListReply r = request(UPDATE, text("POPAY") + bytesOf(note) + bytesOf(paid));
  // storedBytes runs after the reply has arrived, so the record in the reply must already carry
  // the new payment date.
  EXPECT_EQ(r.bytes(), bytesOf(STATUS_DONE) + storedBytes<PO>(note));
  write([&] {
    dbCursor<PO> c;
    EXPECT_EQ(c.at(dbReference<PO>(note))->payDate.getStamp(), paid);
    EXPECT_EQ(c.at(dbReference<PO>(note))->version, 3);
  });
  EXPECT_EQ(request(UPDATE, text("POPAY") + bytesOf(apple) + bytesOf(paid)).bytes(), bytesOf(STATUS_REFUSED));
}

// ---- held-order lists ---------------------------------------------------------------------------

TEST_F(HeldDocuments, HeldListsComeOldestFirstWithTheirSums) {
  std::int32_t customer = 0;
  write([&] {
    Customer c;
    c.name = "王";
    customer = store(c);
  });
  // The newer order is stored first, so listing by insertion would put T2 ahead of T1. Its sums
  // are 2 + 1 = 3 pieces and 2 × 10 + 1.5 + 1 × 4 = 25.5: the fee counts once per line, not per
  // piece.
  heldOrder("T2", {{apple, 2, 10.0f, 1.5f}, {pear, 1, 4.0f}}, fixedNow, 0, customer);
  heldOrder("T1", {}, fixedNow - 86400);
  ListReply orders = list(text("TO"));
  // An order without a customer shows "NA", and one without lines still appears, with zero sums.
  EXPECT_EQ(orders.texts(6), (std::vector<std::string>{"T1", "2024/03/09", "NA", "備註", formatAmount(0, true),
                                                       formatAmount(0, true)}));
  EXPECT_EQ(orders.texts(6), (std::vector<std::string>{"T2", "2024/03/10", "王", "備註", formatAmount(3, true),
                                                       formatAmount(25.5, true)}));
  EXPECT_EQ(orders.text(), "");
  EXPECT_TRUE(orders.atEnd());

  heldNote("TP2", {{apple, 2, 2.5f}});
  ListReply notes = list(text("TPO"));
  EXPECT_EQ(notes.texts(6), (std::vector<std::string>{"TP2", "2024/03/10", "大華", "", formatAmount(2, true),
                                                      formatAmount(5, true)}));
  EXPECT_EQ(notes.text(), "");
  EXPECT_TRUE(notes.atEnd());
}

TEST_F(HeldDocuments, CountsAndTicketsOfHeldOrders) {
  std::int32_t dineIn = 0, takeAway = 0, delivery = 0, customer = 0;
  write([&] {
    Customer c;
    c.telephone = "555";
    c.person = "AB";
    customer = store(c);
    SOCategory a;
    a.name = "外賣自取";
    takeAway = store(a);
    SOCategory b;
    b.name = "外送";
    delivery = store(b);
  });
  // Before a dine-in category exists, every held order counts first.
  heldOrder("T0012", {{apple, 1, 120.4f, 5.0f}}, fixedNow - 50, takeAway, customer);
  heldOrder("T0013", {{apple, 2, 10.0f}}, fixedNow - 40, delivery);
  heldOrder("T0014", {{apple, 1, 3.0f}}, fixedNow - 30);
  heldOrder("T0099", {}, fixedNow - 20, 0, 0, otherBranch);
  ListReply none = list(text("TOCount") + bytesOf(branch));
  // T0012, T0013 and T0014 belong to this branch; T0099 is the other branch's and isn't counted.
  EXPECT_EQ(none.int32(), 3);
  EXPECT_EQ(none.int32(), 0);

  write([&] {
    SOCategory d;
    d.name = "堂食";
    dineIn = store(d);
  });
  // The stamps rise by a second each, and D9 below is later than all three, which fixes its place
  // at the end of the dine-in list.
  for (int i = 0; i < 3; i++) heldOrder("D", {}, fixedNow - 10 + i, dineIn);
  heldOrder("D9", {}, fixedNow - 5, dineIn, 0, otherBranch);
  const struct {
    std::int32_t branch;
    // Branch 0 counts all branches: three D and D9 make 4 dine-in, and T0012, T0013, T0014 and
    // T0099 make 4 others. An order without a category counts among the others.
    std::int32_t dineIn, other;
  } counts[] = {{branch, 3, 3}, {0, 4, 4}, {otherBranch, 1, 1}};
  for (const auto& c : counts) {
    ListReply r = list(text("TOCount") + bytesOf(c.branch));
    EXPECT_EQ(r.int32(), c.dineIn) << c.branch;
    EXPECT_EQ(r.int32(), c.other) << c.branch;
    EXPECT_EQ(r.text(), "");
  }

  // Mode 0 lists a branch, mode 1 the dine-in orders of every branch, mode
  // 2 the others of every branch.
  ListReply byBranch = list(text("TO_Barcode") + bytesOf(branch) + bytesOf<std::int8_t>(0));
  // The take-away category adds "#" before the amount and delivery "%"; an order with no category
  // or a dine-in one has neither. T0012 shows 120 for a price of 120.4 and a fee of 5, so the fee
  // is left out and the fraction dropped. The seventh text is the empty end.
  EXPECT_EQ(byBranch.texts(7),
            (std::vector<std::string>{"T0012@@555 AB@#120", "T0013@@@%20", "T0014@@3", "D@@0", "D@@0", "D@@0", ""}));
  EXPECT_TRUE(byBranch.atEnd());
  // The branch sent here is the other one, yet the main branch's three D orders are listed too:
  // mode 1 doesn't narrow by branch.
  ListReply dine = list(text("TO_Barcode") + bytesOf(otherBranch) + bytesOf<std::int8_t>(1));
  EXPECT_EQ(dine.texts(5), (std::vector<std::string>{"D@@0", "D@@0", "D@@0", "D9@@0", ""}));
  ListReply others = list(text("TO_Barcode") + bytesOf(branch) + bytesOf<std::int8_t>(2));
  EXPECT_EQ(others.texts(5), (std::vector<std::string>{"T0012@@555 AB@#120", "T0013@@@%20", "T0014@@3", "T0099@@0", ""}));
}

TEST_F(HeldDocuments, ScannedTicketsFindTheirHeldDocument) {
  // A TO_B scan may match part of a barcode, so "0012" finds T0012. TPO_B needs the whole one:
  // "TP1000" begins TP10000 but finds nothing.
  const std::int32_t order = heldOrder("T0012", {});
  std::int32_t byRemark = 0;
  write([&] {
    TO o;
    o.barcode = "T0020";
    o.remark = "call 12345678 first";
    byRemark = store(o);
  });
  const std::int32_t note = heldNote("TP10000", {});
  // A failed look-up answers the refusal and an empty text, while a hit answers the object id
  // alone with no status before it.
  const std::string notFound = bytesOf(STATUS_REFUSED) + text("");
  const struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {text("TO_B") + text("0012"), bytesOf(order)},
      {text("TO_B") + text("12345678"), bytesOf(byRemark)},  // 8 bytes: the remarks too
      {text("TO_B") + text("345678"), notFound},             // 6 bytes: barcodes only
      {text("TO_B") + text(""), notFound},                   // an empty scan is no ticket
      {text("TO_B") + text("T00_2"), notFound},              // the scan's own wildcards match themselves
      {text("TPO_B") + text("TP10000"), bytesOf(note)},
      {text("TPO_B") + text("TP1000"), notFound},
  };
  for (const auto& c : cases) EXPECT_EQ(list(c.request).bytes(), c.reply) << c.request;
}

}  // namespace
