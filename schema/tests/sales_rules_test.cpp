// The rules of sales orders, their lines and takings deposits, held orders,
// deleted lines and table tickets, against a real file: a sale driven
// forward through the insert rule and the sale effects, and back through
// the withdrawal.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "schema/branch.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/held_order.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "schema/tests/schema_test_support.h"
#include "platform/clock.h"

namespace {

// Stores a record and writes its object id into its `oid`, as the insert
// step does, without running the table's own rules.
template <class T>
oid_t store(T& rec) {
  // The object id exists only once the record is in the table, so the record goes in first and a
  // second pass through an update cursor writes the id into its `oid`.
  dbReference<T> ref = insert(rec);
  dbCursor<T> c(dbCursorForUpdate);
  c.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
  c.update();
  // The caller's copy gets the same id, so it can go on being used as the stored record.
  rec.oid = static_cast<std::int32_t>(ref.getOid());
  return ref.getOid();
}

// What a sale changes in one product, read back as a value so that a test can compare before and
// after in one step.
struct StockState {
  std::int32_t quantity;        // over all branches
  std::int32_t branchQuantity;  // at the shop's branch
  std::int32_t monthSale;
  double averageCost;
  // The average cost is compared as an exact double: a rounding difference in the last bit fails
  // the test.
  bool operator==(const StockState&) const = default;
};

// A customer's three running amounts. Equality is exact here too, so the amounts used with it have
// to be ones that float arithmetic adds and takes away without rounding.
struct Account {
  float balance;
  float markLeft;
  float couponLeft;
  bool operator==(const Account&) const = default;
};

// One line to be sold; `placeOrder` turns each into a stored SItem.
struct LineSpec {
  oid_t product;
  std::int32_t quantity;
  float price;
};

// Holds a small shop that the tests share: two branches, three payment methods, a customer and a
// clerk, known by their object ids. The helpers split into raw ones that only store records
// (`store`, the add functions) and ones that run the rules (`placeOrder`, `sell`), so a test can
// choose whether a record has passed the insert rule.
class SalesRulesTest : public schema_test::SchemaDatabaseTest {
 protected:
  void SetUp() override {
    SchemaDatabaseTest::SetUp();
    // The shop's next order number is 5 and its till holds 1000; tests that check numbers or cash
    // count from these.
    shop = addBranch(5, 1000.0);
    other = addBranch(1, 0.0);
    // This method has to be stored first: orders that name no payment are expected to get it. The
    // flag says whether receipts by the method count towards the branch's cash, so the first and
    // third do and the second does not.
    cashPay = addPayment("現金", true);
    cardPay = addPayment("信用卡", false);
    voucherPay = addPayment("禮券", true);
    Customer c;
    c.name = "陳先生";
    // Each amount is a whole number that a float holds exactly, which the exact comparisons of
    // `Account` rely on.
    c.balance = 50.0f;
    c.markLeft = 20.0f;
    c.couponLeft = 30.0f;
    customer = store(c);
    Employee e;
    e.name = "店長";
    clerk = store(e);
    // The shop is committed, so a test that rolls back its own work keeps these records.
    db.commit();
  }

  oid_t addBranch(std::int32_t soId, double cash) {
    Branch b;
    b.soId = soId;
    b.cash = cash;
    return store(b);
  }

  oid_t addPayment(const char* name, bool cash) {
    PaymentMethod p;
    p.name = name;
    p.cash = cash;
    return store(p);
  }

  // Adds an options record without removing an earlier one; a test that changes options between
  // cases clears or edits the old record itself.
  void addOptions(bool allowSameId, bool allowNegative) {
    SystemOption o;
    o.allowSameId = allowSameId;
    o.allowNegative = allowNegative;
    insert(o);
  }

  // A product with a stock line at the shop's branch holding its whole stock.
  oid_t addProduct(std::int32_t stock, double averageCost, bool noStock = false) {
    // The stock line goes in before the product, because the product holds a reference to it. It
    // is the product's only line, so `branchInfos[0]` is the shop's stock wherever the tests read
    // it.
    BranchInfo line;
    line.branch = shop;
    line.quantity = stock;
    dbReference<BranchInfo> lineRef = insert(line);
    Product p;
    p.name = "貨品";
    p.quantity = stock;
    p.averageCost = averageCost;
    p.noStock = noStock;
    p.branchInfos.append(lineRef);
    return store(p);
  }

  // One unit of `parent` is made of `units` of `component`.
  void addComponent(oid_t parent, oid_t component, std::int32_t units) {
    // Changes the stored parent and does not commit; the caller does. Nothing here looks for
    // loops, which lets one test build a bill that contains itself.
    ProductDeduce d;
    d.product = component;
    d.quantity = units;
    dbReference<ProductDeduce> ref = insert(d);
    dbCursor<Product> p(dbCursorForUpdate);
    p.at(dbReference<Product>(parent))->deduces.append(ref);
    p.update();
  }

  // Reads the first stock line only, which is enough because `addProduct` gives a product just
  // one.
  StockState stockOf(oid_t product) {
    dbCursor<Product> p;
    const Product* rec = p.at(dbReference<Product>(product));
    dbCursor<BranchInfo> line;
    const BranchInfo* b = line.at(rec->branchInfos[0]);
    return {rec->quantity, b->quantity, b->monthSale, rec->averageCost};
  }

  // Copies the amounts out, so the result stays usable after the cursor is gone and the customer
  // has changed.
  Account accountOf(oid_t c) {
    dbCursor<Customer> cur;
    const Customer* rec = cur.at(dbReference<Customer>(c));
    return {rec->balance, rec->markLeft, rec->couponLeft};
  }

  // Reads the stored branch afresh, so it shows changes made earlier in the same transaction as
  // well as committed ones.
  double cashOf(oid_t branch) {
    dbCursor<Branch> b;
    return b.at(dbReference<Branch>(branch))->cash;
  }

  // Stores the lines and the order through the insert rule; the object id,
  // or recordRefused (rolled back).
  std::int32_t placeOrder(SO& order, const std::vector<LineSpec>& lines) {
    // The lines are stored before the order, since the order carries references to them. An empty
    // list is allowed and gives an order without lines.
    for (const LineSpec& l : lines) {
      SItem line;
      line.product = l.product;
      line.quantity = l.quantity;
      line.price = l.price;
      order.items.append(insert(line));
    }
    return insertRecord(db, order);
  }

  // A whole sale: the insert rule, then the stock, cash and points.
  oid_t sell(SO& order, const std::vector<LineSpec>& lines) {
    // The checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a value
    // and cannot stand in a function that returns one. A failed sale is therefore reported, but
    // the test runs on.
    const std::int32_t id = placeOrder(order, lines);
    EXPECT_GT(id, 0);
    // The effects are applied to the same object the insert rule was given, not to a copy read
    // back from the file.
    EXPECT_EQ(applySaleEffects(order), SaleAnswer::applied);
    // Committing here means a later rollback in the test undoes only what follows the sale.
    db.commit();
    return static_cast<oid_t>(id);
  }

  // A sale at the shop's branch, paid in cash, now.
  void shopSale(SO& o) {
    o.branch = shop;
    o.payment = cashPay;
    o.transDate = dbDateTime::current();
  }

  schema_test::DatabaseImage image() {
    // Takes the picture in a shared transaction of its own and ends it with a commit. Inside an
    // open exclusive transaction the tests call `schema_test::databaseImage` directly, as this
    // commit would end their transaction and make its changes lasting.
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    schema_test::DatabaseImage i = schema_test::databaseImage(db);
    db.commit();
    return i;
  }

  template <class F>
  void withOrder(oid_t order, F use) {
    dbCursor<SO> c;
    // The record is handed over by reference through a cursor that lives only for this call, so
    // `use` must not keep the reference.
    use(*c.at(dbReference<SO>(order)));
  }

  oid_t shop = 0, other = 0, cashPay = 0, cardPay = 0, voucherPay = 0, customer = 0, clerk = 0;
};

// ---- numbering and the insert rule ---------------------------------------------------------

TEST_F(SalesRulesTest, OrderNumbersComeFromTheBranch) {
  struct Case {
    std::int32_t soId, id, storedId, nextSoId;
  };
  // With the branch at 5, an order without a number takes 5 and moves the counter to 6. A number
  // sent by the till is kept: 9 pushes the counter past itself to 10, 5 pushes it to 6, and 3 lies
  // below it, so it stays at 5.
  const Case cases[] = {{5, 0, 5, 6}, {5, 9, 9, 10}, {5, 3, 3, 5}, {5, 5, 5, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A new branch for each case, so that no counter carries over from the case before.
    const oid_t branch = addBranch(c.soId, 0.0);
    db.commit();
    SO order;
    shopSale(order);
    order.branch = branch;
    order.id = c.id;
    const std::int32_t oid = placeOrder(order, {});
    ASSERT_GT(oid, 0);
    db.commit();
    withOrder(oid, [&](const SO& o) { EXPECT_EQ(o.id, c.storedId); });
    dbCursor<Branch> b;
    EXPECT_EQ(b.at(dbReference<Branch>(branch))->soId, c.nextSoId);
    // The version is expected to be 1 in each case, including number 3, which leaves the counter
    // where it was.
    EXPECT_EQ(b.current()->version, 1);
    db.commit();
  }
}

TEST_F(SalesRulesTest, ATakenNumberIsRefusedUnlessTheShopAllowsIt) {
  SO first;
  shopSale(first);
  // The first order sits at the other branch while the second goes to the shop, so the refusal
  // shows that a number is compared across branches.
  first.branch = other;
  first.id = 9;
  ASSERT_GT(placeOrder(first, {}), 0);
  db.commit();
  struct Case {
    bool options, allowSameId;
    bool accepted;
  };
  // Only an options record that forbids equal numbers causes a refusal. With no options record at
  // all the number is accepted, the same as when it is allowed.
  const Case cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << c.allowSameId);
    {
      dbCursor<SystemOption> o(dbCursorForUpdate);
      if (o.selectAll() != 0) o.removeAllSelected();
    }
    if (c.options) addOptions(c.allowSameId, false);
    db.commit();
    // Taken after the options were exchanged, so that the comparison sees nothing but what the
    // refused insert left behind.
    const schema_test::DatabaseImage before = image();
    SO again;
    shopSale(again);
    again.id = 9;
    const std::int32_t answer = insertRecord(db, again);
    if (c.accepted) {
      EXPECT_GT(answer, 0);
      // Drops the accepted order, so the next case again finds number 9 taken just once.
      db.rollback();
    } else {
      EXPECT_EQ(answer, recordRefused);
      EXPECT_EQ(image(), before);
    }
  }
}

TEST_F(SalesRulesTest, InsertRefusesOrdersNamingWhatIsNotThere) {
  const schema_test::DatabaseImage before = image();
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture; the id they need comes
    // in as the second argument.
    void (*spoil)(SO&, oid_t notAPayment);
  };
  const Case cases[] = {
      {"payment", [](SO& o, oid_t x) { o.payment = x; }},
      {"second payment", [](SO& o, oid_t x) { o.payment2 = x; }},
      {"third payment", [](SO& o, oid_t x) { o.payment3 = x; }},
      {"branch", [](SO& o, oid_t x) { o.branch = x; }},
      {"customer", [](SO& o, oid_t) { o.customer = 99999; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SO order;
    // The order is complete and its customer exists before one field is spoiled, so the refusal
    // can come only from that field.
    shopSale(order);
    order.customer = customer;
    order.ar = 10.0f;
    // The customer's object id names no payment method and no branch: a
    // look-up must not take another table's record.
    c.spoil(order, customer);
    EXPECT_EQ(insertRecord(db, order), recordRefused);
    // The whole file is compared, so a branch counter that had moved on before the refusal would
    // also show.
    EXPECT_EQ(image(), before);
  }
}

TEST_F(SalesRulesTest, AnOrderWithoutPaymentTakesTheFirstMethod) {
  SO order;
  shopSale(order);
  // A null reference stands for "no payment named". The insert rule fills in the method stored
  // first, and the stored order is read back to show it.
  order.payment = dbReference<PaymentMethod>();
  const std::int32_t oid = placeOrder(order, {});
  ASSERT_GT(oid, 0);
  db.commit();
  withOrder(oid, [&](const SO& o) { EXPECT_EQ(o.payment.getOid(), cashPay); });
  db.commit();

  {
    // With the table emptied there is no first method to fall back on, and an order like the one
    // accepted above is now refused.
    dbCursor<PaymentMethod> all(dbCursorForUpdate);
    all.selectAll();
    all.removeAllSelected();
  }
  db.commit();
  SO none;
  shopSale(none);
  none.payment = dbReference<PaymentMethod>();
  EXPECT_EQ(insertRecord(db, none), recordRefused);
}

// ---- a sale forward and back ----------------------------------------------------------------

TEST_F(SalesRulesTest, WithdrawalRestoresCustomerAndCashExactly) {
  // Amounts a float holds exactly, so that "exactly" is a fair ask.
  struct Case {
    // How many of the three payment methods are filled in. `cashIn` adds only the receipts whose
    // method is flagged as cash: in the last case 33.5 in cash and 5.25 by voucher give 38.75,
    // while the 44 by card stays out.
    int payments;
    float ar, pay, markUse, mark, couponValue, couponUse;
    float receive[3];
    double cashIn;  // what the cash methods bring
  };
  const Case cases[] = {
      {1, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, {120.5f, 0, 0}, 120.5},
      {1, 40.25f, 12.5f, 5.0f, 2.5f, 100.0f, 0.0f, {60.75f, 0, 0}, 60.75},
      {2, 0.0f, 30.0f, 0.0f, 1.0f, 0.0f, 25.5f, {80.0f, 19.5f, 0}, 80.0},
      {3, 10.0f, 0.0f, 12.0f, 7.75f, 50.0f, 20.25f, {33.5f, 44.0f, 5.25f}, 38.75},
  };
  const oid_t product = addProduct(100, 8.0);
  db.commit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payments);
    // Read at the start of each case, though each withdrawal is expected to bring the amounts back
    // to the same start.
    const Account account = accountOf(customer);
    const double cash = cashOf(shop);
    const StockState stock = stockOf(product);
    db.commit();

    SO order;
    shopSale(order);
    order.customer = customer;
    order.ar = c.ar;
    order.pay = c.pay;
    order.markUse = c.markUse;
    order.mark = c.mark;
    order.couponValue = c.couponValue;
    order.couponUse = c.couponUse;
    order.receive1 = c.receive[0];
    if (c.payments >= 2) order.payment2 = cardPay, order.receive2 = c.receive[1];
    if (c.payments >= 3) order.payment3 = voucherPay, order.receive3 = c.receive[2];
    const oid_t oid = sell(order, {{product, 2, 30.0f}});

    const Account sold = accountOf(customer);
    // In the second case the balance goes from 50 to 50 + (40.25 - 12.5) = 77.75, the marks from
    // 20 to 20 - 5 + 2.5 = 17.5 and the coupons from 30 to 130.
    EXPECT_EQ(sold.balance, account.balance + (c.ar - c.pay));
    EXPECT_EQ(sold.markLeft, account.markLeft - c.markUse + c.mark);
    EXPECT_EQ(sold.couponLeft, account.couponLeft + (c.couponValue - c.couponUse));
    EXPECT_EQ(cashOf(shop), cash + c.cashIn);
    EXPECT_EQ(stockOf(product).branchQuantity, stock.branchQuantity - 2);
    db.commit();

    EXPECT_EQ(voidRecord<SO>(db, oid, clerk), recordDone);
    db.commit();
    // The same amounts taken off again must land on the old values bit for bit, since `Account`
    // and the cash are compared without a tolerance.
    EXPECT_EQ(accountOf(customer), account);
    EXPECT_EQ(cashOf(shop), cash);
    EXPECT_EQ(stockOf(product), stock);
    withOrder(oid, [&](const SO& o) {
      EXPECT_TRUE(o.cancel);
      EXPECT_EQ(o.employee.getOid(), clerk);
    });
    db.commit();
    // A withdrawn order stays withdrawn.
    EXPECT_EQ(voidRecord<SO>(db, oid, clerk), recordRefused);
  }
}

TEST_F(SalesRulesTest, BillOfMaterialsIsTakenToAnyDepthAndPutBack) {
  // A is made of 2 B, B of 3 C.
  const oid_t c = addProduct(20, 1.5);
  // Each product has its own stock and its own average cost, so a unit taken at the wrong level or
  // costed from the wrong product changes a number checked below.
  const oid_t b = addProduct(10, 4.0);
  const oid_t a = addProduct(10, 5.0);
  addComponent(a, b, 2);
  addComponent(b, c, 3);
  db.commit();
  const StockState aBefore = stockOf(a), bBefore = stockOf(b), cBefore = stockOf(c);
  db.commit();

  SO order;
  shopSale(order);
  const oid_t oid = sell(order, {{a, 1, 50.0f}});
  // One A takes 2 B, and these take 2 x 3 = 6 C. Each level loses stock in total and at the
  // branch, and counts its own units into its 30-day sales; the averages do not move on a sale.
  EXPECT_EQ(stockOf(a), (StockState{9, 9, 1, 5.0}));
  EXPECT_EQ(stockOf(b), (StockState{8, 8, 2, 4.0}));
  EXPECT_EQ(stockOf(c), (StockState{14, 14, 6, 1.5}));
  // The line's unit cost: A's own and its components' (2 x 4 + 6 x 1.5).
  dbCursor<SItem> line;
  EXPECT_EQ(line.at(order.items[0])->cost, 5.0 + 8.0 + 9.0);
  db.commit();

  ASSERT_EQ(voidRecord<SO>(db, oid, clerk), recordDone);
  db.commit();
  const StockState aAfter = stockOf(a);
  // A is compared field by field and without its average cost, which the test on products made of
  // components checks exactly.
  EXPECT_EQ(aAfter.quantity, aBefore.quantity);
  EXPECT_EQ(aAfter.branchQuantity, aBefore.branchQuantity);
  EXPECT_EQ(aAfter.monthSale, 0);
  EXPECT_EQ(stockOf(b), bBefore);
  EXPECT_EQ(stockOf(c), cBefore);
  db.commit();
}

TEST_F(SalesRulesTest, ShortComponentStockRefusesTheWholeLine) {
  addOptions(false, false);
  const oid_t c = addProduct(5, 1.0);
  const oid_t b = addProduct(10, 1.0);
  const oid_t a = addProduct(10, 1.0);
  addComponent(a, b, 2);
  addComponent(b, c, 3);  // one A needs 6 C; 5 are there
  db.commit();

  SItem line;
  line.product = a;
  line.quantity = 1;
  // Receives the product at which the walk stopped. Here that is C, two levels below the product
  // on the line, not the line's own product.
  oid_t stopped = 0;
  // `takeLineStock` is called directly, inside a transaction the test opens; the rollback below
  // drops whatever the walk wrote before it reached C.
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(takeLineStock(line, shop, false, &stopped), SaleAnswer::shortage);
  EXPECT_EQ(stopped, c);
  db.rollback();

  // Edits the one options record in place and commits, so the new setting holds for the next sale
  // or withdrawal.
  auto allowNegative = [&](bool allow) {
    dbCursor<SystemOption> o(dbCursorForUpdate);
    o.selectAll();
    o.current()->allowNegative = allow;
    o.update();
    db.commit();
  };
  // With negative stock allowed the sale goes through, from a stock
  // already below 0.
  allowNegative(true);
  {
    dbCursor<Product> p;
    dbCursor<BranchInfo> stock(dbCursorForUpdate);
    // Only the branch's stock line is set to -3; the sale takes 6 C from it, which gives the -9
    // checked below.
    stock.at(p.at(dbReference<Product>(c))->branchInfos[0])->quantity = -3;
    stock.update();
  }
  SO order;
  shopSale(order);
  const oid_t oid = sell(order, {{a, 1, 10.0f}});
  EXPECT_EQ(stockOf(c).branchQuantity, -9);
  db.commit();
  // Putting stock back is never short, even once negative stock is off.
  allowNegative(false);
  EXPECT_EQ(voidRecord<SO>(db, oid, clerk), recordDone);
  db.commit();
  EXPECT_EQ(stockOf(c).branchQuantity, -3);
  db.commit();
}

TEST_F(SalesRulesTest, ABillThatContainsItselfIsRefusedNotWalkedForever) {
  const oid_t a = addProduct(10, 1.0);
  const oid_t b = addProduct(10, 1.0);
  const oid_t plain = addProduct(10, 1.0);
  addComponent(a, b, 1);
  db.commit();
  // A sale made while the bill was sound.
  SO order;
  shopSale(order);
  order.customer = customer;
  order.mark = 4.0f;
  // The plain product comes first, so an undo that worked line by line would have put it back
  // before it met the loop in the second line.
  const oid_t oid = sell(order, {{plain, 1, 10.0f}, {a, 1, 10.0f}});
  addComponent(b, a, 1);  // now A contains B contains A
  db.commit();

  SItem line;
  line.product = a;
  line.quantity = 1;
  oid_t stopped = 0;
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(takeLineStock(line, shop, false, &stopped), SaleAnswer::cycle);
  // The walk goes from A to B and meets A again; the product met for the second time is the one
  // reported.
  EXPECT_EQ(stopped, a);
  db.rollback();

  // The withdrawal refuses before it changes anything, even for a caller
  // that does not roll back (the first line would otherwise be put back).
  ASSERT_TRUE(db.beginExclusive());
  // Taken inside the open exclusive transaction, so it would show changes that are not yet
  // committed.
  const schema_test::DatabaseImage before = schema_test::databaseImage(db);
  withOrder(oid, [&](const SO& o) { EXPECT_FALSE(SO::undoEffects(o)); });
  EXPECT_EQ(schema_test::databaseImage(db), before);
  db.rollback();
}

TEST_F(SalesRulesTest, AWithdrawalThatRefusesLeavesNothingApplied) {
  const oid_t product = addProduct(10, 2.0);
  db.commit();
  SO order;
  shopSale(order);
  order.customer = customer;
  order.ar = 15.0f;
  order.receive1 = 15.0f;
  const oid_t oid = sell(order, {{product, 3, 5.0f}});
  {
    // Without the customer the balance cannot be taken back. The stock and the cash still could
    // be, which makes a half-done undo possible and visible.
    dbCursor<Customer> gone(dbCursorForUpdate);
    gone.at(dbReference<Customer>(customer));
    gone.removeCurrent();
  }
  db.commit();

  ASSERT_TRUE(db.beginExclusive());
  const schema_test::DatabaseImage before = schema_test::databaseImage(db);
  withOrder(oid, [&](const SO& o) { EXPECT_FALSE(SO::undoEffects(o)); });
  EXPECT_EQ(schema_test::databaseImage(db), before);
  db.rollback();
  EXPECT_EQ(voidRecord<SO>(db, oid, clerk), recordRefused);
  // This opens its own transaction, so it has to come after the rollback and the refused
  // withdrawal. It compares the committed state, which the picture taken above equals because
  // nothing had been written by then.
  EXPECT_EQ(image(), before);
}

TEST_F(SalesRulesTest, WithdrawalReweighsTheAverageCost) {
  struct Case {
    std::int32_t stock;
    std::int32_t back;
    double lineCost;
    std::int32_t stockAfter;
    double costAfter;
  };
  // The product starts at an average of 10 and `back` units return at the line's cost. The average
  // is weighed anew only if stock is above zero afterwards; a stock of -2 that gets 2 back ends at
  // 0, where there is nothing to divide by.
  const Case cases[] = {
      {0, 2, 4.0, 2, 4.0},          // (0 x 10 + 2 x 4) / 2
      {6, 2, 2.0, 8, 8.0},          // (6 x 10 + 2 x 2) / 8
      {-2, 2, 4.0, 0, 10.0},        // nothing on hand after: the cost stays
      {-5, 2, 4.0, -3, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stock);
    const oid_t product = addProduct(c.stock, 10.0);
    SItem line;
    line.product = product;
    line.quantity = c.back;
    line.cost = c.lineCost;
    SO order;
    shopSale(order);
    order.items.append(insert(line));
    // Stored without the insert rule and the sale effects, so the stock was never taken and the
    // line keeps the cost set here. The withdrawal then adds its units to exactly the stock named
    // in the case.
    const oid_t oid = store(order);
    db.commit();
    ASSERT_EQ(voidRecord<SO>(db, oid, clerk), recordDone);
    db.commit();
    const StockState s = stockOf(product);
    EXPECT_EQ(s.quantity, c.stockAfter);
    EXPECT_EQ(s.averageCost, c.costAfter);
    db.commit();
  }
}

// The line's cost holds its components' cost per unit on top of the
// product's own average. A withdrawal puts the units back at the product's
// own share, so a sale, its withdrawal and any restores and withdrawals
// after it leave every average exactly as it was.
TEST_F(SalesRulesTest, WithdrawalsAndRestoresLeaveTheAverageOfAProductMadeOfComponents) {
  struct Case {
    double own, component;
    std::int32_t perUnit, sold;
  };
  // In the first case the line costs 10 + 2 x 3 = 16. Putting the unit back at 16 would make the
  // average (9 x 10 + 16) / 10 = 10.6; at the product's own share it stays 10. Values such as 0.1
  // and 2.675 have no exact double, so a share worked out by subtraction could miss by a last bit.
  const Case cases[] = {{10.0, 3.0, 2, 1}, {0.1, 0.2, 1, 1}, {7.3, 1.1, 3, 4}, {2.675, 0.015, 7, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    const oid_t part = addProduct(100, c.component);
    const oid_t made = addProduct(10, c.own);
    addComponent(made, part, c.perUnit);
    db.commit();
    const StockState madeBefore = stockOf(made);
    const StockState partBefore = stockOf(part);
    db.commit();
    SO order;
    shopSale(order);
    const oid_t oid = sell(order, {{made, c.sold, 20.0f}});
    // Each round ends with the order restored, which is the sold state the next withdrawal starts
    // from. An error too small to notice once would add up over the rounds.
    for (int round = 0; round < 4; round++) {
      SCOPED_TRACE(round);
      ASSERT_EQ(voidRecord<SO>(db, oid, clerk), recordDone);
      db.commit();
      EXPECT_EQ(stockOf(made), madeBefore);
      EXPECT_EQ(stockOf(part), partBefore);
      db.commit();
      ASSERT_EQ(restoreSalesOrder(db, oid), recordDone);
      db.commit();
    }
  }
}

// Counts never wrap: a sale, withdrawal or restore that would carry a
// stock, a stock line or its 30-day sales out of int4 is refused and
// changes nothing.
TEST_F(SalesRulesTest, CountsThatWouldLeaveInt4AreRefusedAndChangeNothing) {
  addOptions(false, true);  // negative stock allowed: only the range stops a sale
  db.commit();
  constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
  // Which rule meets the prepared counts: a first sale, the withdrawal of a sale, or the restore
  // of a withdrawn one.
  enum class Step { sell, withdraw, restore };
  struct Case {
    const char* what;
    Step step;
    std::int32_t perUnit, sold;
    bool ofComponent;  // whose counts are set before the step
    std::int32_t stock, line, monthSale;
  };
  // A count of `bottom + 2` cannot lose 5 and `top - 2` cannot gain 5. In the fourth case the
  // units themselves overflow: 2^20 per unit times 2^12 sold is 2^32, which would wrap to 0 in 32
  // bits and look like nothing to take.
  const Case cases[] = {
      {"sold from a stock at the bottom", Step::sell, 1, 5, false, bottom + 2, 0, 0},
      {"sold from a stock line at the bottom", Step::sell, 1, 5, false, 0, bottom + 2, 0},
      {"sold onto 30-day sales at the top", Step::sell, 1, 5, false, 0, 0, top - 2},
      {"a component's units", Step::sell, 1 << 20, 1 << 12, true, 0, 0, 0},
      {"a component's stock line at the bottom", Step::sell, 2, 5, true, 0, bottom + 2, 0},
      {"withdrawn onto a stock at the top", Step::withdraw, 1, 5, false, top - 2, 0, 0},
      {"withdrawn onto a component's stock line at the top", Step::withdraw, 2, 5, true, 0, top - 2, 0},
      {"withdrawn from 30-day sales at the bottom", Step::withdraw, 1, 5, false, 0, 0, bottom + 2},
      {"restored from a stock at the bottom", Step::restore, 1, 5, false, bottom + 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const oid_t part = addProduct(0, 1.0);
    const oid_t made = addProduct(0, 2.0);
    addComponent(made, part, c.perUnit);
    db.commit();
    oid_t order = 0;
    // A withdrawal or restore needs a real sale behind it, and a restore one that is already
    // withdrawn. These run first, while the counts are still near zero.
    if (c.step != Step::sell) {
      SO o;
      shopSale(o);
      order = sell(o, {{made, c.sold, 1.0f}});
      if (c.step == Step::restore) {
        ASSERT_EQ(voidRecord<SO>(db, order, clerk), recordDone);
        db.commit();
      }
    }
    {
      // The extreme counts are written straight into the records, past the rules, and on one of
      // the two products only, so it is clear which one has to stop the step.
      dbCursor<Product> p(dbCursorForUpdate);
      Product* rec = p.at(dbReference<Product>(c.ofComponent ? part : made));
      rec->quantity = c.stock;
      dbCursor<BranchInfo> l(dbCursorForUpdate);
      BranchInfo* b = l.at(rec->branchInfos[0]);
      b->quantity = c.line;
      b->monthSale = c.monthSale;
      l.update();
      p.update();
      db.commit();
    }
    // Taken after the counts were set, so what follows is measured against the prepared state and
    // not the one after the sale.
    const schema_test::DatabaseImage before = image();
    switch (c.step) {
      case Step::sell: {
        SItem line;
        line.product = made;
        line.quantity = c.sold;
        oid_t stopped = 0;
        ASSERT_TRUE(db.beginExclusive());
        EXPECT_EQ(takeLineStock(line, shop, false, &stopped), SaleAnswer::countOutOfRange);
        // The answer names the product whose count would leave the range: the component, even
        // though the line sells the product made of it.
        EXPECT_EQ(stopped, c.ofComponent ? part : made);
        db.rollback();
        break;
      }
      case Step::withdraw:
        // The take-back learns it first: even a caller that goes on
        // regardless finds nothing changed.
        ASSERT_TRUE(db.beginExclusive());
        withOrder(order, [&](const SO& o) { EXPECT_FALSE(SO::undoEffects(o)); });
        EXPECT_EQ(schema_test::databaseImage(db), before);
        db.rollback();
        EXPECT_EQ(voidRecord<SO>(db, order, clerk), recordRefused);
        break;
      case Step::restore:
        EXPECT_EQ(restoreSalesOrder(db, order), recordRefused);
        break;
    }
    EXPECT_EQ(image(), before);
  }
}

// Withdrawal and restore judge the 30-day window alike: on one day they
// cancel out exactly; an order that has aged out of the window since its
// withdrawal is restored without coming back into the 30-day sales, which
// no longer count it.
TEST_F(SalesRulesTest, ARestoreJudgesTheThirtyDaySalesAsTheWithdrawalDid) {
  const oid_t product = addProduct(10, 1.0);
  db.commit();
  SO order;
  shopSale(order);
  // The window opens 30 days before today's 00:00, so this sale is inside it now. Two days later
  // it opens on 11 February at 00:00 and the sale lies before it.
  order.transDate = dbDateTime::fromDate(2024, 2, 10, 12, 0, 0);  // 29 days before today 00:00
  const oid_t oid = sell(order, {{product, 2, 5.0f}});
  ASSERT_EQ(stockOf(product).monthSale, 2);
  db.commit();
  struct Case {
    std::int64_t restoredAfter;  // seconds after the withdrawal
    std::int32_t monthSale;
  };
  // The second case starts from the sale restored by the first, with 2 in the 30-day sales again.
  const Case cases[] = {{3600, 2}, {2 * 86400, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restoredAfter);
    // Puts the clock back before each withdrawal, so both are judged at the same moment and only
    // the restore is made later.
    platform::clock::setFixed(schema_test::fixedNow);
    ASSERT_EQ(voidRecord<SO>(db, oid, clerk), recordDone);
    db.commit();
    EXPECT_EQ(stockOf(product).monthSale, 0);
    db.commit();
    platform::clock::setFixed(schema_test::fixedNow + c.restoredAfter);
    ASSERT_EQ(restoreSalesOrder(db, oid), recordDone);
    db.commit();
    EXPECT_EQ(stockOf(product).monthSale, c.monthSale);
    // The stock is taken again in either case, 10 - 2 = 8; only the 30-day count depends on the
    // date.
    EXPECT_EQ(stockOf(product).branchQuantity, 8);
    db.commit();
  }
}

// An order that arrives marked cancelled is stored as a sale that took
// effect: only its withdrawal cancels it, so it is never restored onto the
// effects it already has.
TEST_F(SalesRulesTest, AnOrderIsNeverInsertedCancelled) {
  const oid_t product = addProduct(10, 1.0);
  db.commit();
  SO order;
  shopSale(order);
  order.cancel = true;
  const oid_t oid = sell(order, {{product, 3, 5.0f}});
  withOrder(oid, [](const SO& o) { EXPECT_FALSE(o.cancel); });
  db.commit();
  // The stored order is not cancelled, so there is nothing to restore. A restore that went through
  // would take the 3 units a second time and leave 4 instead of 7.
  EXPECT_EQ(restoreSalesOrder(db, oid), recordRefused);
  EXPECT_EQ(stockOf(product).branchQuantity, 7);
  db.commit();
}

TEST_F(SalesRulesTest, OnlyRecentSalesLeaveTheThirtyDaySales) {
  // Today 00:00 is 2024-03-10; the window starts 30 days before it.
  struct Case {
    dbDateTime sold;
    std::int32_t monthSaleAfter;
  };
  // The stock line starts with 5 in its 30-day sales and the withdrawn line holds 2. A sale inside
  // the window leaves 5 - 2 = 3; one outside it leaves 5, since its units are no longer part of
  // the count.
  const Case cases[] = {
      {dbDateTime::fromDate(2024, 2, 8, 9, 0, 0), 5},  // 31 days ago: already out of the count
      {dbDateTime::fromDate(2024, 2, 9, 0, 0, 0), 5},  // the window's first moment is outside it
      {dbDateTime::fromDate(2024, 2, 9, 0, 0, 1), 3},
      {dbDateTime::fromDate(2024, 3, 9, 18, 0, 0), 3},  // yesterday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sold.getStamp());
    const oid_t product = addProduct(10, 1.0);
    {
      dbCursor<Product> p;
      dbCursor<BranchInfo> line(dbCursorForUpdate);
      line.at(p.at(dbReference<Product>(product))->branchInfos[0])->monthSale = 5;
      line.update();
    }
    SItem sold;
    sold.product = product;
    sold.quantity = 2;
    SO order;
    shopSale(order);
    order.transDate = c.sold;
    order.items.append(insert(sold));
    // Stored raw, so no sale effect touches the counts before the withdrawal. That is why the
    // stock ends at 10 + 2 = 12 for each date.
    const oid_t oid = store(order);
    db.commit();
    ASSERT_EQ(voidRecord<SO>(db, oid, clerk), recordDone);
    db.commit();
    EXPECT_EQ(stockOf(product).branchQuantity, 12);
    EXPECT_EQ(stockOf(product).monthSale, c.monthSaleAfter);
    db.commit();
  }
}

TEST_F(SalesRulesTest, FrozenOrdersCanNeitherChangeNorBeWithdrawn) {
  const oid_t product = addProduct(10, 1.0);
  db.commit();
  struct Case {
    float arReceive;
    bool posted;
    bool frozen;
    const char* message;
  };
  // An order is frozen once something has been received on it, even 0.01, or once it is posted.
  // Only the first reason leaves a message; the posted order is refused with an empty one.
  const Case cases[] = {
      {0.01f, false, true, "銷售單已收款, 不能更改"},
      {0.0f, true, true, ""},
      {0.0f, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arReceive);
    SO order;
    shopSale(order);
    const oid_t oid = sell(order, {{product, 1, 9.0f}});
    {
      // The two fields are set on the stored record after an ordinary sale, past the rules, so the
      // order's effects are real and could be undone.
      dbCursor<SO> o(dbCursorForUpdate);
      o.at(dbReference<SO>(oid))->arReceive = c.arReceive;
      o.current()->posted = c.posted;
      o.update();
    }
    db.commit();
    const schema_test::DatabaseImage before = image();

    RuleScope scope;
    ASSERT_TRUE(db.beginExclusive());
    withOrder(oid, [&](const SO& o) {
      EXPECT_EQ(SO::onUpdate(o), !c.frozen);
      // The check before a change and the undo for a change have to agree on what is frozen.
      EXPECT_EQ(undoSalesOrderForChange(o, o.version), c.frozen ? recordRefused : recordDone);
    });
    // Drops the undo that the unfrozen case has just carried out, so that the withdrawal below
    // finds the sale's effects still in place.
    db.rollback();

    EXPECT_EQ(voidRecord<SO>(db, oid, clerk), c.frozen ? recordRefused : recordDone);
    db.commit();
    EXPECT_EQ(ruleMessage(), c.message);
    if (c.frozen) {
      EXPECT_EQ(image(), before);
    }
  }
}

TEST_F(SalesRulesTest, AStaleChangeUndoesNothing) {
  const oid_t product = addProduct(10, 1.0);
  db.commit();
  SO order;
  shopSale(order);
  order.customer = customer;
  order.ar = 20.0f;
  order.receive1 = 20.0f;
  const oid_t oid = sell(order, {{product, 4, 5.0f}});

  ASSERT_TRUE(db.beginExclusive());
  const schema_test::DatabaseImage before = schema_test::databaseImage(db);
  // One above the stored version plays the part of a caller who read another state of the order.
  // The version is compared before anything is undone, so the file stays as it was.
  withOrder(oid, [&](const SO& o) { EXPECT_EQ(undoSalesOrderForChange(o, o.version + 1), recordStale); });
  EXPECT_EQ(schema_test::databaseImage(db), before);
  // With the right version the same call undoes the sale: stock from 6 back to 10, balance from 70
  // to 50 and cash from 1020 to 1000.
  withOrder(oid, [&](const SO& o) { EXPECT_EQ(undoSalesOrderForChange(o, o.version), recordDone); });
  EXPECT_EQ(stockOf(product).branchQuantity, 10);
  EXPECT_EQ(accountOf(customer).balance, 50.0f);
  EXPECT_EQ(cashOf(shop), 1000.0);
  db.rollback();
}

TEST_F(SalesRulesTest, PointsComeFromTheCategoryTiersLastFirst) {
  struct Case {
    std::vector<std::pair<float, float>> tiers;  // (price, points), first to last
    double sold;
    float points;
  };
  // The last tier is used as often as it fits and the rest passes to the tier before it. 1250
  // holds 500 twice for 12 points, and the remaining 250 holds 100 twice for 2 more, 14 in all.
  // The stored order counts, not the price: with 30 last, 250 gives 8 x 0.5 = 4 points and the 10
  // left over reach no tier. A tier priced 0 gives nothing.
  const Case cases[] = {
      {{{100.0f, 1.0f}, {500.0f, 6.0f}}, 1250.0, 14.0f},
      {{{30.0f, 0.5f}, {100.0f, 1.0f}}, 250.0, 2.5f},
      {{{100.0f, 1.0f}, {30.0f, 0.5f}}, 250.0, 4.0f},
      {{{0.0f, 9.0f}}, 250.0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    ProductCategory category;
    for (const auto& [price, points] : c.tiers) {
      ProductCoupon tier;
      tier.price = price;
      tier.coupon = points;
      category.coupons.append(insert(tier));
    }
    const oid_t oid = store(category);
    SalePoints sale;
    sale.add(oid, c.sold);
    // An amount under an unknown category adds no points and does not disturb those of the known
    // one.
    sale.add(0, 1000.0);  // no such category
    EXPECT_EQ(sale.points(), c.points);
    // The category and its tiers were not committed, so this removes them before the next case.
    db.rollback();
  }
}

// ---- takings deposits --------------------------------------------------------------------

TEST_F(SalesRulesTest, AShiftOfADayIsDepositedOnce) {
  const dbDateTime day = dbDateTime::fromDate(2024, 3, 9, 12, 0, 0);
  SaleIn first;
  first.transDate = day;
  first.branch = shop;
  first.period = 1;
  first.employee = clerk;
  ASSERT_GT(insertRecord(db, first), 0);
  db.commit();
  struct Case {
    const char* what;
    std::int32_t stampShift;
    std::int8_t period;
    oid_t employee;
    oid_t branch;
    bool accepted;
  };
  // A deposit repeats another only if time, branch, shift and employee are all equal; a difference
  // in one of them is enough, even 60 seconds. The two cases with a bad branch use shift 2, so
  // they cannot be refused as a repeat of the first deposit.
  const Case cases[] = {
      {"the same shift again", 0, 1, clerk, shop, false},
      {"another shift", 0, 2, clerk, shop, true},
      {"all employees", 0, 1, 0, shop, true},
      {"another branch", 0, 1, clerk, other, true},
      {"another time of the day", 60, 1, clerk, shop, true},
      {"a branch that is gone", 0, 2, clerk, 99999, false},
      {"a customer's id for a branch", 0, 2, clerk, customer, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaleIn deposit;
    deposit.transDate = dbDateTime::fromTime(std::int64_t(day.getStamp()) + c.stampShift);
    deposit.branch = c.branch;
    deposit.period = c.period;
    deposit.employee = c.employee;
    const std::int32_t answer = insertRecord(db, deposit);
    if (c.accepted) {
      EXPECT_GE(answer, 0);
    } else {
      EXPECT_EQ(answer, recordRefused);
    }
    // Each case is tried against the first deposit alone, as the accepted ones are dropped again.
    db.rollback();
  }
}

// ---- held orders and deleted lines ----------------------------------------------------------

TEST_F(SalesRulesTest, HeldOrdersAreNumberedRoundTheTakeawayCounter) {
  struct Case {
    bool options;
    std::int32_t count;               // takeawayCount, with options
    std::vector<std::int32_t> held;   // ids of held orders already there
    std::vector<const char*> barcodes;
    std::int32_t countAfter;
  };
  // With an options record the counter gives the number and goes back to 1 after 999, so 998, 999
  // and 1 leave it at 2; ids already held play no part. Without one, numbering starts at 100 or
  // follows the held ids, and 999 is followed by 1000. The barcode is T and the number, padded to
  // three digits.
  const Case cases[] = {
      {true, 998, {}, {"T998", "T999", "T001"}, 2},
      {true, 7, {}, {"T007"}, 8},
      {true, 42, {500}, {"T042"}, 43},
      {false, 0, {}, {"T100", "T101", "T102"}, 0},
      {false, 0, {100, 999}, {"T1000"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barcodes[0]);
    {
      // Both tables are emptied, since a leftover options record or held order would change the
      // number the next case gets.
      dbCursor<SystemOption> o(dbCursorForUpdate);
      if (o.selectAll() != 0) o.removeAllSelected();
      dbCursor<TO> t(dbCursorForUpdate);
      if (t.selectAll() != 0) t.removeAllSelected();
    }
    if (c.options) {
      SystemOption o;
      o.takeawayCount = c.count;
      insert(o);
    }
    for (std::int32_t id : c.held) {
      TO t;
      // Stored past the insert rule, so the id stays as given and the counter does not move.
      t.id = id;
      insert(t);
    }
    db.commit();
    for (const char* barcode : c.barcodes) {
      RuleScope scope;
      TO order;
      order.branch = shop;
      const std::int32_t oid = insertRecord(db, order);
      ASSERT_GT(oid, 0);
      db.commit();
      dbCursor<TO> t;
      EXPECT_STREQ(t.at(dbReference<TO>(oid))->barcode, barcode);
      // Skips the leading T, so the number in the barcode is checked against the stored id.
      EXPECT_EQ(t.current()->id, std::stoi(barcode + 1));
      // The order named no payment, so like a sale it gets the method stored first.
      EXPECT_EQ(t.current()->payment.getOid(), cashPay);
      db.commit();
    }
    if (c.options) {
      SystemOption o;
      ASSERT_TRUE(loadSystemOption(o));
      EXPECT_EQ(o.takeawayCount, c.countAfter);
      db.commit();
    }
  }
}

TEST_F(SalesRulesTest, HeldOrdersNeedTheirBranchAndCustomer) {
  const schema_test::DatabaseImage before = image();
  struct Case {
    const char* what;
    oid_t branch, customer, payment;
  };
  // A zero customer or payment means none is named and is no reason to refuse, so each case has
  // just one bad reference. Two of them use an id that exists, but in another table.
  const Case cases[] = {
      {"branch", 99999, 0, 0},
      {"customer", shop, 99999, 0},
      {"a branch's id for the customer", shop, other, 0},
      {"payment", shop, 0, customer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TO order;
    order.branch = c.branch;
    order.customer = c.customer;
    order.payment = c.payment;
    EXPECT_EQ(insertRecord(db, order), recordRefused);
    EXPECT_EQ(image(), before);
  }
}

TEST_F(SalesRulesTest, RemovingAHeldOrderDeletesItsLines) {
  TO order;
  order.branch = shop;
  // Three lines belong to the order; the one stored after them is referenced by no order and has
  // to outlive the removal.
  for (int i = 0; i < 3; i++) order.items.append(insert(TItem()));
  TItem kept;
  insert(kept);
  const std::int32_t oid = insertRecord(db, order);
  ASSERT_GT(oid, 0);
  db.commit();
  EXPECT_EQ(removeRecord<TO>(db, oid), recordDone);
  db.commit();
  dbCursor<TItem> lines;
  // The single line left is the one outside the order, so the removal follows the order's own
  // references and does not clear the table.
  EXPECT_EQ(lines.selectAll(), 1u);
  dbCursor<TO> orders;
  EXPECT_EQ(orders.selectAll(), 0u);
  db.commit();
}

TEST_F(SalesRulesTest, ADeletedLineMustNameItsOrderProductAndEmployee) {
  const oid_t product = addProduct(1, 1.0);
  SO order;
  shopSale(order);
  const oid_t so = store(order);
  db.commit();
  struct Case {
    const char* what;
    oid_t so, product, employee;
    bool accepted;
  };
  // The order reference is required: 0 is refused like an id from the wrong table. The first case
  // shows that the three good ids pass together, so each refusal is due to the one that was
  // exchanged.
  const Case cases[] = {
      {"all there", so, product, clerk, true},
      {"order", 0, product, clerk, false},
      {"a product's id for the order", product, product, clerk, false},
      {"product", so, 99999, clerk, false},
      {"employee", so, product, customer, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SOProductDel line;
    line.so = c.so;
    line.product = c.product;
    line.employee = c.employee;
    const std::int32_t answer = insertRecord(db, line);
    if (c.accepted) {
      EXPECT_GE(answer, 0);
    } else {
      EXPECT_EQ(answer, recordRefused);
    }
    // Removes the accepted line, so the cases do not build on each other.
    db.rollback();
  }
}

// ---- table tickets -------------------------------------------------------------------------

TEST_F(SalesRulesTest, ANewTicketTakesTheNextSeatAtItsTable) {
  // Builds a ticket at the same cell, column 3 and row 2, so that only branch, floor and seat vary
  // between the stored ones.
  auto ticket = [&](oid_t branch, std::int16_t floor, std::int8_t seat) {
    DeskTicket t;
    t.branch = branch;
    t.col = 3;
    t.row = 2;
    t.floor = floor;
    t.seat = seat;
    return t;
  };
  insert(ticket(shop, 0, 0));
  insert(ticket(shop, 0, 2));
  insert(ticket(other, 0, 5));  // the same cell in another branch
  insert(ticket(shop, 1, 7));   // and on another floor
  SO order;
  shopSale(order);
  const oid_t so = store(order);
  db.commit();

  struct Case {
    oid_t branch;
    std::int16_t floor, col;
    std::int8_t seat;
  };
  // The next seat is one above the highest taken at the same branch, floor and cell. Seats 0 and 2
  // give 3, so the gap at 1 is not filled; a cell without tickets starts at 0.
  const Case cases[] = {{shop, 0, 3, 3}, {shop, 0, 4, 0}, {other, 0, 3, 6}, {shop, 1, 3, 8}, {shop, 2, 3, 0}};
  for (const Case& c : cases) {
    DeskTicket t = ticket(c.branch, c.floor, 0);
    t.col = c.col;
    // Only asks for the seat and stores nothing, so the answers do not affect one another.
    EXPECT_EQ(nextDeskSeat(t), c.seat);
  }

  // Opened for an order: the order's branch, whatever the till sent.
  DeskTicket t = ticket(other, 0, 0);
  t.so = so;
  // The branch has to be corrected before the seat is worked out: at the shop the next seat is 3,
  // while the branch the ticket came with would have given 6.
  openDeskTicket(t);
  EXPECT_EQ(t.branch.getOid(), shop);
  EXPECT_EQ(t.seat, 3);
  db.commit();
  // Opening the ticket also marks the stored order, not just the ticket handed in.
  withOrder(so, [](const SO& o) { EXPECT_TRUE(o.hasTicket); });
  db.commit();
}

}  // namespace
