// The rules of suppliers, purchase orders, goods received, held notes,
// stock adjustments and transfers against a real file: notes numbered,
// driven forward the way the insert commands do, then cancelled with their
// stock, average cost and on-order effects undone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/record.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "schema/tests/schema_test_support.h"

// Failures name the outcome.
void PrintTo(StockLineOutcome o, std::ostream* os) {
  // The enumerator's value is the index here, so the names have to stand in the order of the
  // enum's values, and a value past the last name would read beyond the array. The function sits
  // in the global namespace, outside the unnamed one below, because the test library finds it by
  // argument lookup on the outcome's own type.
  static const char* const names[] = {"done", "productMissing", "notStockItem", "shortOfStock", "countOutOfRange"};
  *os << names[static_cast<int>(o)];
}

namespace {

// One stock line to open for a product in makeProduct. The product's total is passed separately
// and is not summed from these.
struct StockAt {
  oid_t branch;
  std::int32_t quantity;
};

// A line as receive, transfer and the purchase order test take it. Only receive reads the price.
// The case tables leave the product at 0 and fill it in once the product has been made.
struct Line {
  oid_t product;
  std::int32_t quantity;
  float price = 0.0f;
};

// What the rules move on a product.
struct ProductState {
  // Plain copies, so a test can go on comparing them after the cursor has gone and the transaction
  // has ended.
  std::int32_t quantity;
  double averageCost;
  std::int32_t purchase;
  std::int8_t version;
  float purchaseCost;
  oid_t supplier;
  oid_t poEmployee;
  std::int32_t poDate;
};

// With none, no options row is stored at all, which is a different case from a row that has
// allowNegative off: an adjustment may then take a branch below zero, as it may with
// allowNegative.
enum class Options { none, allowNegative, noNegative };

class PurchasingStockRulesTest : public schema_test::SchemaDatabaseTest {
 protected:
  // The number ranges of the two branches lie apart (100 and 500, 200 and 600), so a number read
  // back tells both the branch and the kind of note it came from. The clerk is stored with no
  // rules run, but the supplier goes through the insert step and so receives the id that the
  // supplier number test expects.
  void SetUp() override {
    SchemaDatabaseTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so without this check
    // the inserts below would run on a database that may not be ready.
    if (HasFatalFailure()) return;
    a = makeBranch(100, 500);
    b = makeBranch(200, 600);
    Employee e;
    clerk = store(e);
    Supplier s;
    supplier = insertRecord(db, s);
    db.commit();
  }

  // Stored as it is, with its own object id in `oid` (no rules run).
  template <class T>
  oid_t store(T& rec) {
    // The object id exists only once the record is inserted, so a type that has an `oid` field
    // needs a second write to hold its own id. For other types the branch below is not compiled.
    dbReference<T> ref = insert(rec);
    if constexpr (requires { rec.oid; }) {
      dbCursor<T> c(dbCursorForUpdate);
      c.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
      c.update();
    }
    db.commit();
    return ref.getOid();
  }

  oid_t makeBranch(std::int32_t poId, std::int32_t shiftId) {
    Branch branch;
    branch.poId = poId;
    branch.shiftId = shiftId;
    return store(branch);
  }

  // The stock lines are inserted first because the product stores references to them, in the order
  // given. Nothing makes the total agree with the lines, and several tests rely on that to see
  // which of the two a rule moves.
  oid_t makeProduct(std::int32_t quantity, double averageCost, std::vector<StockAt> lines, std::int32_t onOrder = 0,
                    bool noStock = false) {
    Product p;
    p.name = "Oolong";
    p.quantity = quantity;
    p.averageCost = averageCost;
    p.purchase = onOrder;
    p.noStock = noStock;
    for (const StockAt& s : lines) {
      BranchInfo line;
      line.branch = s.branch;
      line.quantity = s.quantity;
      p.branchInfos.append(insert(line));
    }
    return store(p);
  }

  // Old rows are cleared first, so at most one options row exists afterwards and a test can switch
  // options between cases. With Options::none the second argument has no effect, as there is no
  // row to hold it.
  void setOptions(Options o, bool updatePurchaseCost = false) {
    dbCursor<SystemOption> c(dbCursorForUpdate);
    if (c.selectAll() != 0) c.removeAllSelected();
    if (o != Options::none) {
      SystemOption options;
      options.allowNegative = o == Options::allowNegative;
      options.updatePurchaseCost = updatePurchaseCost;
      insert(options);
    }
    db.commit();
  }

  // The values are copied while the cursor still stands on the record; the commit then ends the
  // read, so no transaction stays open for the step that follows in the test.
  ProductState product(oid_t oid) {
    dbCursor<Product> c;
    const Product* p = c.at(oid);
    ProductState s{p->quantity,         p->averageCost,         p->purchase,
                   p->version,          p->purchaseCost,        p->supplier.getOid(),
                   p->poEmployee.getOid(), p->poDate.getStamp()};
    db.commit();
    return s;
  }

  // An empty result means the product has no stock line in that branch, while 0 means a line that
  // holds nothing. The rules treat these two differently, so the tests compare the optional and
  // not a plain number.
  std::optional<std::int32_t> stockOf(oid_t productOid, oid_t branch) {
    dbCursor<Product> products;
    dbCursor<BranchInfo> lines;
    const BranchInfo* line = findBranchLine(lines, *products.at(productOid), branch);
    std::optional<std::int32_t> q;
    if (line != nullptr) q = line->quantity;
    db.commit();
    return q;
  }

  // The callback sees the record only while the cursor stands on it, so it must copy whatever the
  // test needs later. The type has to be written at the call, since it cannot be deduced from a
  // lambda.
  template <class T>
  void read(oid_t oid, std::function<void(const T&)> look) {
    dbCursor<T> c;
    look(*c.at(oid));
    db.commit();
  }

  // Only the two next numbers and the version are filled in; the other fields of the returned
  // branch hold their defaults and say nothing about the stored one.
  Branch branchOf(oid_t oid) {
    Branch copy;
    dbCursor<Branch> c;
    const Branch* stored = c.at(oid);
    copy.poId = stored->poId;
    copy.shiftId = stored->shiftId;
    copy.version = stored->version;
    db.commit();
    return copy;
  }

  // Comparing two of these shows that a refused step left the data as it was, including records
  // the test does not look at one by one.
  schema_test::DatabaseImage image() {
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    schema_test::DatabaseImage i = schema_test::databaseImage(db);
    db.commit();
    return i;
  }

  // A goods-received note as the insert command books it: numbered by the
  // rule, stored, then every line takes effect.
  oid_t receive(oid_t branch, const std::vector<Line>& lines, double ratio = 1.0) {
    PO note;
    note.supplier = supplier;
    note.branch = branch;
    note.ratio = ratio;
    const std::int32_t oid = insertRecord(db, note);
    EXPECT_GT(oid, 0);
    dbCursor<PO> notes(dbCursorForUpdate);
    PO* stored = notes.at(dbReference<PO>(static_cast<oid_t>(oid)));
    for (const Line& l : lines) {
      PItem item;
      item.product = l.product;
      item.quantity = l.quantity;
      item.price = l.price;
      // The line takes effect before it is inserted, because the rule notes in it how much was not
      // on order, and the cancellation needs that from the stored line. Inserted first, the stored
      // copy would lack it.
      EXPECT_TRUE(receiveGoodsLine(note, item).done());
      stored->pItems.append(insert(item));
    }
    notes.update();
    db.commit();
    return static_cast<oid_t>(oid);
  }

  // A transfer as the insert command books it; a refused line rolls the
  // whole transfer back.
  StockLineResult transfer(oid_t from, oid_t to, const std::vector<Line>& lines, oid_t* noteOid = nullptr) {
    // The lines are inserted before the note so that the note is stored with its references to
    // them. Each line then takes effect in turn, and the first refusal rolls back the earlier
    // lines, the note, its items and the number taken from the branch together.
    Shift note;
    note.from = from;
    note.to = to;
    note.transDate = dbDateTime::fromTime(0);  // the terminal leaves the date to the server
    std::vector<ShItem> items(lines.size());
    for (std::size_t i = 0; i < lines.size(); i++) {
      items[i].product = lines[i].product;
      items[i].quantity = lines[i].quantity;
      note.items.append(insert(items[i]));
    }
    const std::int32_t oid = insertRecord(db, note);
    EXPECT_GT(oid, 0);
    for (const ShItem& item : items) {
      StockLineResult r = transferStockLine(note, item);
      if (!r.done()) {
        db.rollback();
        return r;
      }
    }
    db.commit();
    if (noteOid != nullptr) *noteOid = static_cast<oid_t>(oid);
    return StockLineResult{};
  }

  // Gives 0 for a refused adjustment. The commit runs after a refusal as well, so anything a
  // refused insert had left behind would show up in the images the tests compare.
  oid_t adjust(oid_t productOid, oid_t branch, std::int32_t quantity) {
    Stock s;
    s.product = productOid;
    s.branch = branch;
    s.quantity = quantity;
    const std::int32_t oid = insertRecord(db, s);
    db.commit();
    return oid > 0 ? static_cast<oid_t>(oid) : 0;
  }

  // Commits only when the void was done. After a refusal nothing is rolled back here, so tests
  // that find the image unchanged show that the void undoes its own partial work.
  template <class T>
  std::int32_t cancel(oid_t oid) {
    const std::int32_t answer = voidRecord<T>(db, oid, clerk);
    if (answer == recordDone) db.commit();
    return answer;
  }

  oid_t a = 0;
  oid_t b = 0;
  // Also serves as an object id that exists but is of the wrong kind, where a test needs something
  // that is not a product, branch or supplier.
  oid_t clerk = 0;
  oid_t supplier = 0;
};

// ---- goods received ---------------------------------------------------------------------

TEST_F(PurchasingStockRulesTest, GoodsReceivedForwardAndCancelled) {
  // `quantity` is the product's total and `line` the stock line of the receiving branch. They are
  // separate inputs: a case may start with a total of -5 and a line of 0.
  struct Case {
    const char* name;
    std::int32_t quantity, line;
    double averageCost;
    std::int32_t onOrder;
    Line received;
    double ratio;
    // after the note, then after its cancellation (which puts back on order
    // exactly what the note took off: the on-order quantity is as before)
    std::int32_t quantityIn;
    double averageIn;
    std::int32_t onOrderIn;
    std::int32_t quantityBack;
    double averageBack;
  };
  // The first case averages (20 x 3.5 + 10 x 5.0) / 30 = 4.0, and its cancellation gives (30 x 4.0
  // - 10 x 5.0) / 20 = 3.5. With a rate, the cost is price times rate: 3.0 x 7.8 = 23.4. When the
  // stock comes to 0 there is nothing to divide by, so the average stays at 2.0; cancelling then
  // gives (0 - 5 x 3.0) / -5 = 3.0, which is not the average it started with.
  const Case cases[] = {
      {"20 at 3.5 receive 10 at 5.0", 20, 20, 3.5, 0, {0, 10, 5.0f}, 1.0, 30, 4.0, 0, 20, 3.5},
      {"10 at 5.0 receive 10 at 8.0", 10, 10, 5.0, 0, {0, 10, 8.0f}, 1.0, 20, 6.5, 0, 10, 5.0},
      {"nothing in stock, rate 7.8", 0, 0, 0.0, 0, {0, 4, 3.0f}, 7.8, 4, 23.4, 0, 0, 0.0},
      {"stock comes to 0", -5, 0, 2.0, 0, {0, 5, 3.0f}, 1.0, 0, 2.0, 0, -5, 3.0},
      {"more received than on order", 30, 30, 4.0, 3, {0, 5, 4.0f}, 1.0, 35, 4.0, 0, 30, 4.0},
      {"less received than on order", 30, 30, 4.0, 12, {0, 5, 4.0f}, 1.0, 35, 4.0, 7, 30, 4.0},
      {"on order below 0 in an old file", 30, 30, 4.0, -3, {0, 5, 4.0f}, 1.0, 35, 4.0, 0, 30, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The other branch's line is put first, so a rule that took the first line instead of looking
    // for the note's branch would move the 7 and fail below.
    const oid_t p = makeProduct(c.quantity, c.averageCost, {{b, 7}, {a, c.line}}, c.onOrder);
    Line line = c.received;
    line.product = p;
    const oid_t note = receive(a, {line}, c.ratio);
    ProductState in = product(p);
    EXPECT_EQ(in.quantity, c.quantityIn);
    EXPECT_NEAR(in.averageCost, c.averageIn, 1e-9);
    EXPECT_EQ(in.purchase, c.onOrderIn);
    // Receipt and cancellation each raise the product's version by one, which is how a copy read
    // earlier can be told to be out of date.
    EXPECT_EQ(in.version, 1);
    EXPECT_EQ(in.supplier, supplier);  // filled while it had none
    EXPECT_EQ(stockOf(p, a), c.line + line.quantity);
    EXPECT_EQ(stockOf(p, b), 7);

    ASSERT_EQ(cancel<PO>(note), recordDone);
    ProductState back = product(p);
    EXPECT_EQ(back.quantity, c.quantityBack);
    EXPECT_NEAR(back.averageCost, c.averageBack, 1e-9);
    // With 3 on order and 5 received, the order quantity stops at 0 and 2 units are kept as not on
    // order. The cancellation therefore adds back 3, not 5. A start of -3 goes to 0 and returns to
    // -3 in the same way.
    EXPECT_EQ(back.purchase, c.onOrder);
    EXPECT_EQ(back.version, 2);
    EXPECT_EQ(back.supplier, supplier);  // not restored
    EXPECT_EQ(stockOf(p, a), c.line);
    read<PO>(note, [&](const PO& kept) {
      EXPECT_TRUE(kept.cancel);
      EXPECT_EQ(kept.employee.getOid(), clerk);
    });
    // A note is cancelled once.
    const schema_test::DatabaseImage before = image();
    EXPECT_EQ(cancel<PO>(note), recordRefused);
    EXPECT_EQ(image(), before);
  }
}

TEST_F(PurchasingStockRulesTest, GoodsReceivedLineStoredBeforeItKeptWhatWasNotOnOrder) {
  // Read as all of it on order, as the builds that stored it assumed.
  const oid_t p = makeProduct(20, 4.0, {{a, 20}}, 2);
  PO note;
  note.branch = a;
  note.supplier = supplier;
  PItem line;
  line.product = p;
  line.quantity = 5;
  line.price = 4.0f;
  note.pItems.append(insert(line));
  // Stored without the rules, so the receipt has not moved the product: it still has 20 in stock
  // and 2 on order. The cancellation alone takes it to 20 - 5 = 15 and 2 + 5 = 7.
  const oid_t old = store(note);
  ASSERT_EQ(cancel<PO>(old), recordDone);
  EXPECT_EQ(product(p).purchase, 7);
  EXPECT_EQ(product(p).quantity, 15);
}

// What a note's cancellation gives back is what its receipt applied: no
// update brings a cancelled note back, or moves it to another branch or
// rate under the goods it received, and a copy read before the
// cancellation is stale.
TEST_F(PurchasingStockRulesTest, GoodsReceivedUpdatesKeepWhatTheCancellationGivesBack) {
  const oid_t p = makeProduct(20, 4.0, {{a, 20}, {b, 0}});
  const oid_t note = receive(a, {{p, 5, 4.0f}});
  ASSERT_EQ(stockOf(p, a), 25);
  // Only the version of this copy is used. It stands for what a terminal read before others
  // changed the note.
  PO copy;
  read<PO>(note, [&](const PO& n) { copy.version = n.version; });

  // Only the texts and dates of an open note change.
  EXPECT_EQ(updateGoodsReceivedNote(db, note,
                                    [&](PO& n) {
                                      n.remark = "checked";
                                      // The update is accepted, yet this and the next two
                                      // assignments are dropped while the remark is kept. Were the
                                      // branch to change, the cancellation would look for the 5
                                      // units in a branch that holds 0; were the rate to become
                                      // 2.0, it would take them out at 8.0 each and not at 4.0.
                                      n.cancel = true;
                                      n.branch = b;
                                      n.ratio = 2.0;
                                    }),
            recordDone);
  db.commit();
  read<PO>(note, [&](const PO& n) {
    EXPECT_STREQ(n.remark, "checked");
    EXPECT_FALSE(n.cancel);
    EXPECT_EQ(n.branch.getOid(), a);
    EXPECT_EQ(n.ratio, 1.0);
    EXPECT_EQ(n.version, copy.version + 1);
    copy.version = n.version;
  });

  ASSERT_EQ(cancel<PO>(note), recordDone);
  EXPECT_EQ(stockOf(p, a), 20);
  // The cancellation raises the note's version too, and that is what makes the copy read before it
  // stale.
  read<PO>(note, [&](const PO& n) { EXPECT_EQ(n.version, copy.version + 1); });

  const schema_test::DatabaseImage cancelled = image();
  struct Case {
    const char* what;
    std::int8_t version;
    std::int32_t answer;
  };
  // The two answers show the order of the checks: an old version is reported as stale even though
  // the note is also cancelled, and only a copy with the current version gets as far as being
  // refused for the cancellation.
  const Case cases[] = {
      {"the copy read before the cancellation", copy.version, recordStale},
      {"a copy read after it", static_cast<std::int8_t>(copy.version + 1), recordRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(updateGoodsReceivedNote(db, note,
                                      [&](PO& n) {
                                        // The callback sets the version the way a terminal sends
                                        // back the one it read, so the rule has something to
                                        // compare with the stored note.
                                        n.version = c.version;
                                        n.cancel = false;
                                      }),
              c.answer);
    db.commit();
    EXPECT_EQ(image(), cancelled);
    EXPECT_EQ(cancel<PO>(note), recordRefused);
    EXPECT_EQ(stockOf(p, a), 20);
  }
}

TEST_F(PurchasingStockRulesTest, GoodsReceivedPurchaseCostAndUsualSupplier) {
  Supplier usual;
  const oid_t usualOid = insertRecord(db, usual);
  db.commit();
  // Starts with no stock. The prices used here are exact in a float, which is why the costs can be
  // compared for equality.
  const oid_t p = makeProduct(0, 0.0, {{a, 0}});
  {
    dbCursor<Product> c(dbCursorForUpdate);
    Product* stored = c.at(p);
    stored->supplier = usualOid;
    stored->purchaseCost = 1.5f;
    c.update();
    db.commit();
  }
  receive(a, {{p, 2, 4.25f}});
  EXPECT_EQ(product(p).purchaseCost, 1.5f);  // options off (none stored)
  EXPECT_EQ(product(p).supplier, usualOid);  // kept: it had one
  setOptions(Options::noNegative, /*updatePurchaseCost=*/true);
  receive(a, {{p, 2, 4.75f}});
  EXPECT_EQ(product(p).purchaseCost, 4.75f);
}

TEST_F(PurchasingStockRulesTest, GoodsReceivedCancelRefusedWhenTheBranchNoLongerHoldsALine) {
  const oid_t tea = makeProduct(0, 0.0, {{a, 0}});
  const oid_t rice = makeProduct(0, 0.0, {{a, 0}});
  const oid_t loose = makeProduct(0, 0.0, {{b, 0}});  // no stock line in the note's branch
  // The order of the lines matters: rice, the one that will fail, comes last, so the cancellation
  // has already taken back tea and loose when it is refused.
  const oid_t note = receive(a, {{tea, 10, 2.0f}, {loose, 3, 1.0f}, {rice, 10, 3.0f}});
  {
    // Some rice has been sold since.
    dbCursor<Product> products;
    dbCursor<BranchInfo> lines(dbCursorForUpdate);
    // One short of the 10 received, and only on the branch's line. The product's total stays at
    // 10, so the refusal can come only from what the branch holds.
    findBranchLine(lines, *products.at(rice), a)->quantity = 9;
    lines.update();
    db.commit();
  }
  const schema_test::DatabaseImage before = image();
  EXPECT_EQ(cancel<PO>(note), recordRefused);
  EXPECT_EQ(image(), before);  // the tea line taken back first is undone too

  {
    dbCursor<Product> products;
    dbCursor<BranchInfo> lines(dbCursorForUpdate);
    findBranchLine(lines, *products.at(rice), a)->quantity = 10;
    lines.update();
    db.commit();
  }
  EXPECT_EQ(cancel<PO>(note), recordDone);
  EXPECT_EQ(product(tea).quantity, 0);
  // The average goes back to 0 when cancelling a receipt leaves no stock. Voiding a stock
  // adjustment is different: there the average stays when the stock comes to 0.
  EXPECT_EQ(product(tea).averageCost, 0.0);  // its only receipt
  // The receipt raised only the total here, as the product had no line in the note's branch. Its
  // cancellation lowers the total again and is not refused for the missing line.
  EXPECT_EQ(product(loose).quantity, 0);
  EXPECT_EQ(stockOf(loose, b), 0);
}

TEST_F(PurchasingStockRulesTest, GoodsReceivedNumbersComeFromTheBranch) {
  const oid_t p = makeProduct(0, 0.0, {{a, 0}});
  const oid_t first = receive(a, {{p, 1, 1.0f}});
  const oid_t second = receive(a, {{p, 1, 1.0f}});
  read<PO>(first, [](const PO& n) { EXPECT_EQ(n.id, 100); });
  read<PO>(second, [](const PO& n) { EXPECT_EQ(n.id, 101); });
  // The branch holds the next number to give, so two notes from 100 leave it at 102, with its
  // version raised once for each note. The other branch does not move.
  EXPECT_EQ(branchOf(a).poId, 102);
  EXPECT_EQ(branchOf(a).version, 2);
  EXPECT_EQ(branchOf(b).poId, 200);

  // A missing supplier or branch refuses before anything changes.
  const schema_test::DatabaseImage before = image();
  // Each side is tried both as 0 and as the id of an employee, so the check has to look at the
  // kind of record and not just at whether an id was given. Held notes must refuse the same pairs.
  const std::pair<oid_t, oid_t> missing[] = {{0, a}, {clerk, a}, {supplier, 0}, {supplier, clerk}};
  for (auto [s, br] : missing) {
    PO note;
    note.supplier = s;
    note.branch = br;
    EXPECT_EQ(insertRecord(db, note), recordRefused);
    TPO held;
    held.supplier = s;
    held.branch = br;
    EXPECT_EQ(insertRecord(db, held), recordRefused);
  }
  EXPECT_EQ(image(), before);
}

TEST_F(PurchasingStockRulesTest, HeldNotesNumberedFromTheHighestAndTheirLinesDeleted) {
  auto hold = [&](int lines) {
    TPO held;
    held.supplier = supplier;
    held.branch = a;
    for (int i = 0; i < lines; i++) held.items.append(insert(TPItem{}));
    const std::int32_t oid = insertRecord(db, held);
    db.commit();
    std::string barcode;
    read<TPO>(oid, [&](const TPO& t) { barcode = t.barcode; });
    return std::pair<oid_t, std::string>(oid, barcode);
  };
  // Counts the held lines of the whole database, so lines left behind by a removed note would
  // still be counted.
  auto lineCount = [&] {
    dbCursor<TPItem> c;
    const std::uint32_t n = c.selectAll();
    db.commit();
    return n;
  };
  EXPECT_EQ(hold(2).second, "TP10000");
  const auto [second, barcode] = hold(3);
  EXPECT_EQ(barcode, "TP10001");
  EXPECT_EQ(lineCount(), 5u);
  EXPECT_EQ(removeRecord<TPO>(db, second), recordDone);
  db.commit();
  // Of the 5 lines, the 3 of the removed note went with it and the 2 of the first note stay.
  EXPECT_EQ(lineCount(), 2u);
  // The number of the removed highest note is given again.
  EXPECT_EQ(hold(0).second, "TP10001");
  const oid_t service = makeProduct(0, 0.0, {}, 0, /*noStock=*/true);
  // A product that exists but keeps no stock and an id that is no product at all give different
  // outcomes, so a terminal can tell the two apart.
  EXPECT_EQ(checkStockProduct(service).outcome, StockLineOutcome::notStockItem);
  EXPECT_EQ(checkStockProduct(clerk).outcome, StockLineOutcome::productMissing);
  db.commit();
}

// ---- purchase orders and suppliers ------------------------------------------------------

TEST_F(PurchasingStockRulesTest, PurchaseOrdersNumberedAndTakenOffOrderWhenCancelled) {
  const oid_t tea = makeProduct(0, 0.0, {});
  const oid_t rice = makeProduct(0, 0.0, {});
  auto order = [&](std::vector<Line> lines) {
    Purchase o;
    o.supplier = supplier;
    o.employee = clerk;
    o.transDate = dbDateTime::fromDate(2024, 3, 1);
    o.id = 4;  // always replaced
    std::vector<PurchaseItem> items(lines.size());
    for (std::size_t i = 0; i < lines.size(); i++) {
      items[i].product = lines[i].product;
      items[i].quantity = lines[i].quantity;
      o.items.append(insert(items[i]));
    }
    const std::int32_t oid = insertRecord(db, o);
    EXPECT_GT(oid, 0);
    // Ordering a line adds its quantity to the product's on-order figure and writes the order's
    // employee and date on the product, as the checks below read them back.
    for (const PurchaseItem& item : items) EXPECT_TRUE(orderPurchaseLine(o, item).done());
    db.commit();
    std::int32_t id = 0;
    read<Purchase>(oid, [&](const Purchase& p) { id = p.id; });
    return std::pair<oid_t, std::int32_t>(oid, id);
  };
  const auto [first, firstId] = order({{tea, 5}});
  const auto [second, secondId] = order({{tea, 2}, {rice, 4}});
  EXPECT_EQ(firstId, 10000);
  EXPECT_EQ(secondId, 10001);
  EXPECT_EQ(product(tea).purchase, 7);
  EXPECT_EQ(product(tea).poEmployee, clerk);
  EXPECT_EQ(product(tea).poDate, dbDateTime::fromDate(2024, 3, 1).getStamp());

  // Cancelling the highest order does not free its number.
  ASSERT_EQ(cancel<Purchase>(second), recordDone);
  // Tea had 5 and 2 on order, 7 in all; only the 2 of the cancelled order come off.
  EXPECT_EQ(product(tea).purchase, 5);
  EXPECT_EQ(product(rice).purchase, 0);
  // A cancelled order stays stored, so 10001 is still the highest number in use. A held note is
  // deleted instead, and so its number does come back.
  EXPECT_EQ(order({{rice, 1}}).second, 10002);

  // Received meanwhile: the on-order quantity stops at 0.
  {
    dbCursor<Product> c(dbCursorForUpdate);
    // Less than the 5 that the first order will take off: 3 - 5 would be -2, and the cancellation
    // must leave 0.
    c.at(tea)->purchase = 3;
    c.update();
    db.commit();
  }
  // Read just before the cancellation, so that only the cancellation's own step is counted.
  const std::int8_t version = product(tea).version;
  ASSERT_EQ(cancel<Purchase>(first), recordDone);
  EXPECT_EQ(product(tea).purchase, 0);
  EXPECT_EQ(product(tea).version, version + 1);
  EXPECT_EQ(cancel<Purchase>(first), recordRefused);

  // A line of a product that keeps no stock is refused with its name.
  PurchaseItem service;
  service.product = makeProduct(0, 0.0, {}, 0, /*noStock=*/true);
  Purchase o;
  o.supplier = supplier;
  ASSERT_GT(insertRecord(db, o), 0);
  StockLineResult r = orderPurchaseLine(o, service);
  EXPECT_EQ(r.outcome, StockLineOutcome::notStockItem);
  EXPECT_STREQ(r.productName, "Oolong");
  // The order was already inserted when its line was refused, so the caller has to roll back or it
  // would stay stored without an effect.
  db.rollback();

  // A supplier that no longer exists is refused.
  Purchase orphan;
  orphan.supplier = clerk;
  EXPECT_EQ(insertRecord(db, orphan), recordRefused);
}

TEST_F(PurchasingStockRulesTest, SupplierNumbers) {
  auto add = [&](const char* id) {
    Supplier s;
    s.id = id;
    const std::int32_t oid = insertRecord(db, s);
    std::string stored;
    read<Supplier>(oid, [&](const Supplier& r) { stored = r.id; });
    db.commit();
    return stored;
  };
  // The fixture's supplier came first, without an id.
  read<Supplier>(supplier, [](const Supplier& s) { EXPECT_STREQ(s.id, "1001"); });
  EXPECT_EQ(add("1005"), "1005");
  EXPECT_EQ(add("S3"), "S3");
  // An empty id is given the next number: 1005 + 1. "S3" is not a number and has no part in that.
  EXPECT_EQ(add(""), "1006");
  EXPECT_EQ(add("1005"), "1005");  // a taken id is accepted
}

TEST_F(PurchasingStockRulesTest, SupplierRemovedOnlyWhenNothingNamesIt) {
  // Each case stores one kind of reference without running the rules. The purchase order is a
  // cancelled one, to show that even a cancelled document still keeps its supplier from being
  // removed.
  const std::pair<const char*, std::function<void(oid_t)>> references[] = {
      {"goods received", [&](oid_t s) { PO n; n.supplier = s; store(n); }},
      {"held note", [&](oid_t s) { TPO n; n.supplier = s; store(n); }},
      {"purchase order", [&](oid_t s) { Purchase n; n.supplier = s; n.cancel = true; store(n); }},
      {"usual supplier", [&](oid_t s) { Product p; p.supplier = s; store(p); }},
      {"lowest-cost supplier", [&](oid_t s) { Product p; p.lowestSupplier = s; store(p); }},
  };
  for (const auto& [name, refer] : references) {
    SCOPED_TRACE(name);
    Supplier s;
    // A new supplier for each case, so the refusal can come only from the reference that case
    // stores.
    const oid_t named = insertRecord(db, s);
    db.commit();
    refer(named);
    EXPECT_EQ(removeRecord<Supplier>(db, named), recordRefused);
  }
  EXPECT_EQ(removeRecord<Supplier>(db, supplier), recordDone);
  db.commit();
}

// ---- stock adjustments ------------------------------------------------------------------

TEST_F(PurchasingStockRulesTest, AdjustmentsTakeEffect) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> line;  // the branch's stock line, if any
    std::int32_t adjust;
    Options options;
    bool accepted;
  };
  // The limit applies to the branch's line and not to the total: 4 - 5 = -1 is refused although
  // the total would still be 5. Where the branch has no line there is nothing to check, and the
  // total goes from 10 to 1.
  const Case cases[] = {
      {"adds", 4, 6, Options::noNegative, true},
      {"to zero", 4, -4, Options::noNegative, true},
      {"below zero refused", 4, -5, Options::noNegative, false},
      {"below zero allowed", 4, -5, Options::allowNegative, true},
      {"below zero without options", 4, -5, Options::none, true},
      {"no stock line: the total only", std::nullopt, -9, Options::noNegative, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the image is taken, so a change of options is not mistaken for something the
    // adjustment did.
    setOptions(c.options);
    std::vector<StockAt> lines = {{b, 1}};
    if (c.line) lines.push_back({a, *c.line});
    const oid_t p = makeProduct(10, 2.5, lines);
    const schema_test::DatabaseImage before = image();
    const oid_t note = adjust(p, a, c.adjust);
    if (!c.accepted) {
      EXPECT_EQ(note, 0u);
      EXPECT_EQ(image(), before);
      continue;
    }
    ASSERT_NE(note, 0u);
    EXPECT_EQ(product(p).quantity, 10 + c.adjust);
    EXPECT_EQ(product(p).averageCost, 2.5);
    EXPECT_EQ(stockOf(p, a), c.line ? std::optional<std::int32_t>(*c.line + c.adjust) : std::nullopt);
    EXPECT_EQ(stockOf(p, b), 1);
    // The adjustment keeps the average cost of its own moment. A later void works with this stored
    // cost and not with the average of that day.
    read<Stock>(note, [](const Stock& s) { EXPECT_EQ(s.cost, 2.5); });
  }
}

TEST_F(PurchasingStockRulesTest, AdjustmentCostAndWhatItRefuses) {
  const oid_t p = makeProduct(0, 0.0, {{a, 0}});
  {
    dbCursor<Product> c(dbCursorForUpdate);
    c.at(p)->purchaseCost = 3.25f;
    c.update();
    db.commit();
  }
  const oid_t note = adjust(p, a, 2);
  // With an average of 0 the cost falls back to the product's purchase cost.
  read<Stock>(note, [](const Stock& s) { EXPECT_EQ(s.cost, 3.25); });

  const oid_t service = makeProduct(0, 0.0, {{a, 0}}, 0, /*noStock=*/true);
  const schema_test::DatabaseImage before = image();
  EXPECT_EQ(adjust(service, a, 1), 0u);
  EXPECT_EQ(adjust(clerk, a, 1), 0u);    // not a product
  EXPECT_EQ(adjust(p, clerk, 1), 0u);    // not a branch
  EXPECT_EQ(adjust(p, 0, 1), 0u);        // no branch
  // An adjustment cannot be changed once stored, not even while it is still open; it can only be
  // voided, which undoes its effect.
  EXPECT_EQ(updateRecord<Stock>(db, note, [](Stock& s) { s.quantity = 7; }), recordRefused);
  // The product already holds 2, so adding the largest 32-bit value would overflow. The adjustment
  // is refused and the quantity does not wrap round to a negative number.
  EXPECT_EQ(adjust(p, a, 2147483647), 0u);  // the stock would leave int4
  EXPECT_EQ(image(), before);
}

TEST_F(PurchasingStockRulesTest, AdjustmentVoided) {
  // Needed for the last part of the test, where an adjustment has to take a branch below zero.
  setOptions(Options::allowNegative);
  // 5 at cost 10 from 20 at average 12: (20 x 12 - 5 x 10) / 15.
  const oid_t p = makeProduct(15, 10.0, {{a, 15}});
  // Stored at cost 10, the average of this moment. Raising the average to 12 afterwards makes the
  // two differ, so the void shows which one it uses: (20 x 12 - 5 x 10) / 15 is about 12.67.
  const oid_t note = adjust(p, a, 5);
  {
    dbCursor<Product> c(dbCursorForUpdate);
    c.at(p)->averageCost = 12.0;  // moved by later receipts
    c.update();
    db.commit();
  }
  ASSERT_EQ(cancel<Stock>(note), recordDone);
  EXPECT_NEAR(product(p).averageCost, 190.0 / 15.0, 1e-12);
  EXPECT_EQ(product(p).quantity, 15);
  EXPECT_EQ(stockOf(p, a), 15);
  read<Stock>(note, [&](const Stock& s) {
    EXPECT_TRUE(s.cancel);
    EXPECT_EQ(s.employee.getOid(), clerk);
  });
  EXPECT_EQ(cancel<Stock>(note), recordRefused);

  // Voiding the whole stock leaves the average alone.
  const oid_t all = makeProduct(0, 7.0, {{a, 0}});
  // Nothing is left to divide by after this void, since 6 - 6 = 0, so the average of 7 has to be
  // kept as it is.
  ASSERT_EQ(cancel<Stock>(adjust(all, a, 6)), recordDone);
  EXPECT_EQ(product(all).quantity, 0);
  EXPECT_EQ(product(all).averageCost, 7.0);

  // An average of 0 is none yet: the adjustments were costed at the
  // purchase cost and weighed nothing, so their voids leave it at 0.
  const oid_t unknown = makeProduct(10, 0.0, {{a, 10}});
  {
    dbCursor<Product> c(dbCursorForUpdate);
    c.at(unknown)->purchaseCost = 5.0f;
    c.update();
    db.commit();
  }
  // One addition and one removal, each returning to 10. If the void of the 5 did count their cost,
  // it would give (15 x 0 - 5 x 5) / 10 = -2.5.
  for (std::int32_t q : {5, -4}) {
    SCOPED_TRACE(q);
    ASSERT_EQ(cancel<Stock>(adjust(unknown, a, q)), recordDone);
    EXPECT_EQ(product(unknown).averageCost, 0.0);
    EXPECT_EQ(product(unknown).quantity, 10);
  }

  // A void never takes a branch below zero, whatever the options say.
  const oid_t sold = makeProduct(0, 1.0, {{a, 0}});
  const oid_t received = adjust(sold, a, 4);
  // Leaves the branch at 4 - 6 = -2, which the options allow. Voiding the 4 would take it to -6,
  // and that is refused under the same options.
  ASSERT_NE(adjust(sold, a, -6), 0u);
  const schema_test::DatabaseImage before = image();
  EXPECT_EQ(cancel<Stock>(received), recordRefused);
  EXPECT_EQ(image(), before);
}

// ---- transfers --------------------------------------------------------------------------

TEST_F(PurchasingStockRulesTest, TransfersNumberedFromTheGivingBranch) {
  const oid_t p = makeProduct(10, 1.0, {{a, 10}, {b, 0}});
  oid_t first = 0, second = 0;
  ASSERT_TRUE(transfer(a, b, {{p, 1}}, &first).done());
  ASSERT_TRUE(transfer(a, b, {{p, 1}}, &second).done());
  read<Shift>(first, [](const Shift& s) {
    EXPECT_EQ(s.id, 500);
    // The helper sends a date of 0, which the insert step replaces with the current time; the test
    // clock is fixed, so the result can be compared exactly.
    EXPECT_EQ(s.transDate, dbDateTime::fromTime(schema_test::fixedNow));
  });
  read<Shift>(second, [](const Shift& s) { EXPECT_EQ(s.id, 501); });
  EXPECT_EQ(branchOf(a).shiftId, 502);
  // Only the giving branch is written when a transfer is numbered: its version rises once for each
  // note, while the receiving branch stays at 0.
  EXPECT_EQ(branchOf(a).version, 2);
  EXPECT_EQ(branchOf(b).shiftId, 600);
  EXPECT_EQ(branchOf(b).version, 0);
  EXPECT_EQ(product(p).quantity, 10);  // the total does not move

  Shift dated;
  dated.from = a;
  dated.to = b;
  // A date that is already set must come through unchanged; only an empty one is filled in.
  dated.transDate = dbDateTime::fromDate(2024, 1, 2, 3, 4, 5);
  const std::int32_t kept = insertRecord(db, dated);
  db.commit();
  read<Shift>(kept, [](const Shift& s) { EXPECT_EQ(s.transDate, dbDateTime::fromDate(2024, 1, 2, 3, 4, 5)); });

  const schema_test::DatabaseImage before = image();
  const std::pair<oid_t, oid_t> missing[] = {{a, 0}, {0, b}, {clerk, b}, {a, clerk}};
  for (auto [from, to] : missing) {
    Shift s;
    s.from = from;
    s.to = to;
    EXPECT_EQ(insertRecord(db, s), recordRefused);
  }
  EXPECT_EQ(image(), before);
}

TEST_F(PurchasingStockRulesTest, TransferLines) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> source, target;
    std::int32_t quantity;
    bool toItself;
    StockLineOutcome outcome;
    std::optional<std::int32_t> sourceAfter, targetAfter;
  };
  using O = StockLineOutcome;
  const std::optional<std::int32_t> none;
  // No options row is stored here, a state in which an adjustment may go below zero, yet a
  // transfer still refuses to. A negative quantity swaps the roles: -4 takes 4 from the target (4
  // to 0) and adds them to the source (1 to 5). A transfer to itself moves nothing but must still
  // be covered: 5 from a line of 3 is refused.
  const Case cases[] = {
      {"all of it", 5, 2, 5, false, O::done, 0, 7},
      {"one more than held", 5, 2, 6, false, O::shortOfStock, 5, 2},
      {"no stock line at the source", none, 2, 3, false, O::shortOfStock, none, 2},
      {"no stock line at the target: one is opened", 5, none, 3, false, O::done, 2, 3},
      {"to itself", 5, none, 5, true, O::done, 5, none},
      {"to itself, more than held", 3, none, 5, true, O::shortOfStock, 3, none},
      {"backwards, the target holds it", 1, 4, -4, false, O::done, 5, 0},
      {"backwards, more than the target holds", 1, 4, -5, false, O::shortOfStock, 1, 4},
      {"backwards, no stock line at the source: one is opened", none, 4, -4, false, O::done, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StockAt> lines;
    if (c.source) lines.push_back({a, *c.source});
    if (c.target) lines.push_back({b, *c.target});
    const oid_t p = makeProduct(9, 1.0, lines);
    const oid_t rice = makeProduct(9, 1.0, {{a, 9}, {b, 0}});
    // A second line first, so a refusal also has a line to undo.
    StockLineResult r = transfer(a, c.toItself ? a : b, {{rice, 1}, {p, c.quantity}});
    EXPECT_EQ(r.outcome, c.outcome);
    if (!r.done()) {
      EXPECT_STREQ(r.productName, "Oolong");
    }
    EXPECT_EQ(stockOf(p, a), c.sourceAfter);
    EXPECT_EQ(stockOf(p, b), c.targetAfter);
    // Rice went first and had already moved one unit. A refusal of the second line must bring it
    // back to 9, and a transfer to the same branch leaves it at 9 as well.
    EXPECT_EQ(stockOf(rice, a), r.done() && !c.toItself ? 8 : 9);
    // The total is not touched by a transfer, not even when a stock line is opened for it.
    EXPECT_EQ(product(p).quantity, 9);
  }
  const oid_t service = makeProduct(0, 0.0, {{a, 5}}, 0, /*noStock=*/true);
  EXPECT_EQ(transfer(a, b, {{service, 1}}).outcome, O::notStockItem);
  EXPECT_EQ(transfer(a, b, {{clerk, 1}}).outcome, O::productMissing);
}

TEST_F(PurchasingStockRulesTest, TransferVoided) {
  const oid_t tea = makeProduct(20, 1.0, {{a, 10}, {b, 10}});
  const oid_t rice = makeProduct(20, 1.0, {{a, 10}, {b, 10}});
  oid_t note = 0;
  ASSERT_TRUE(transfer(a, b, {{tea, 4}, {rice, 6}}, &note).done());
  {
    // The receiving branch has sold some rice since.
    dbCursor<Product> products;
    dbCursor<BranchInfo> lines(dbCursorForUpdate);
    // The transfer left 10 + 6 = 16 here. With 5 the branch can no longer give back 6, so the void
    // is refused, and tea, which it could have given back, must not move either.
    findBranchLine(lines, *products.at(rice), b)->quantity = 5;
    lines.update();
    db.commit();
  }
  const schema_test::DatabaseImage before = image();
  EXPECT_EQ(cancel<Shift>(note), recordRefused);
  EXPECT_EQ(image(), before);

  {
    dbCursor<Product> products;
    dbCursor<BranchInfo> lines(dbCursorForUpdate);
    findBranchLine(lines, *products.at(rice), b)->quantity = 16;
    lines.update();
    db.commit();
  }
  ASSERT_EQ(cancel<Shift>(note), recordDone);
  EXPECT_EQ(stockOf(tea, a), 10);
  EXPECT_EQ(stockOf(tea, b), 10);
  EXPECT_EQ(stockOf(rice, a), 10);
  EXPECT_EQ(stockOf(rice, b), 10);
  read<Shift>(note, [&](const Shift& s) {
    EXPECT_TRUE(s.cancel);
    EXPECT_EQ(s.employee.getOid(), clerk);
  });
  EXPECT_EQ(cancel<Shift>(note), recordRefused);
  // Even an update that changes nothing is refused on the voided transfer.
  EXPECT_EQ(updateRecord<Shift>(db, note, [](Shift&) {}), recordRefused);

  // Goods sent to a branch without a stock line went nowhere: the void
  // gives them back to the sender.
  const oid_t loose = makeProduct(3, 1.0, {{a, 3}});
  oid_t sent = 0;
  ASSERT_TRUE(transfer(a, b, {{loose, 3}}, &sent).done());
  // The sender's line stays, holding 0, and the void raises it to 3 again.
  EXPECT_EQ(stockOf(loose, a), 0);
  ASSERT_EQ(cancel<Shift>(sent), recordDone);
  EXPECT_EQ(stockOf(loose, a), 3);
}

}  // namespace
