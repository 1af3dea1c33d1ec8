// The rules of customers, product categories and products, run through the
// generic steps on a real file as the server runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ostix.h"
#include "schema/all.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/password.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/promotion.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/set_meal.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/tests/schema_test_support.h"

namespace {

// Fixture for the customer, category and product rules. Its helpers end their transaction with a
// commit, so a refused step that follows can roll back only its own work. insertCommitted goes
// through insertRecord and its rules, while store writes a record as it is, which lets a test
// plant data the rules would change or refuse.
class RulesTest : public schema_test::SchemaDatabaseTest {
 protected:
  // Every record of every table, read in a transaction of its own.
  schema_test::DatabaseImage image() {
    // The image only reads, so a shared lock is asked for; the commit releases it before the
    // caller's next step.
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    schema_test::DatabaseImage i = schema_test::databaseImage(db);
    db.commit();
    return i;
  }

  template <class T>
  std::uint32_t count() {
    // selectAll answers the number of records found, and the commit ends the read transaction.
    dbCursor<T> c;
    std::uint32_t n = c.selectAll();
    db.commit();
    return n;
  }

  template <class T>
  void removeAll() {
    // Works on the cursor directly, so no removal guard runs: records that others still name go as
    // well.
    dbCursor<T> c(dbCursorForUpdate);
    c.removeAll();
    db.commit();
  }

  // Reads a stored record's values in a transaction of its own.
  template <class T, class F>
  auto read(std::int32_t oid, F f) {
    ostixCursor<T> c;
    const T* rec = c.at(dbReference<T>(static_cast<oid_t>(oid)));
    EXPECT_NE(rec, nullptr);
    // f runs while the transaction is still open. It should return something that owns its data,
    // as the helpers below do with std::string, because the record must not be read after the
    // commit.
    auto value = f(*rec);
    db.commit();
    return value;
  }

  template <class T>
  std::int32_t insertCommitted(T& rec) {
    // The answer is passed on as it is: a positive object id when stored, recordRefused when a
    // rule said no.
    std::int32_t answer = insertRecord(db, rec);
    db.commit();
    return answer;
  }

  // A plain record stored without rules (fixtures); its object id.
  template <class T>
  oid_t store(const T& rec) {
    oid_t oid = insert(rec).getOid();
    db.commit();
    return oid;
  }

  // Stores the category that the customers of a test belong to, since a customer without one is
  // refused. The object id is known only after the first write, hence the second write that copies
  // it into the record.
  oid_t customerCategory() {
    CustomerCategory c;
    c.name = "VIP";
    oid_t oid = store(c);
    // The category's own copy of its object id, as the insert step keeps it.
    dbCursor<CustomerCategory> cur(dbCursorForUpdate);
    cur.at(dbReference<CustomerCategory>(oid))->oid = static_cast<std::int32_t>(oid);
    cur.update();
    db.commit();
    return oid;
  }

  // An empty id asks the rules to number the customer; category 0 stands for no category.
  std::int32_t addCustomer(const char* id, oid_t category, const char* password = "") {
    Customer c;
    c.id = id;
    c.category = dbReference<CustomerCategory>(category);
    c.password = password;
    return insertCommitted(c);
  }

  // init and next drive the numbering of products: with "P" and 12 the category's next product is
  // P12. With the defaults, "" and 0, the category hands out no numbers.
  std::int32_t addCategory(const char* name, const char* id = "", const char* init = "", std::int32_t next = 0) {
    ProductCategory c;
    c.name = name;
    c.id = id;
    c.init = init;
    c.count = next;
    return insertCommitted(c);
  }

  // Each product is called "tea", so these tests also rely on product names not having to be
  // unique. An empty id asks for a number.
  std::int32_t addProduct(std::int32_t category, const char* id, const char* barcode = "") {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    p.id = id;
    p.barcode = barcode;
    p.name = "tea";
    return insertCommitted(p);
  }

  void setSwitches(bool sameBarcode, bool sameProductId, bool barcodeEqualProductId) {
    // The old options are removed first, so the switches given here are the only ones stored.
    removeAll<SystemOption>();
    SystemOption o;
    o.sameBarcode = sameBarcode;
    o.sameProductId = sameProductId;
    o.barcodeEqualProductId = barcodeEqualProductId;
    store(o);
  }

  std::string customerId(std::int32_t oid) {
    return read<Customer>(oid, [](const Customer& c) { return std::string(c.id); });
  }
  std::string customerPassword(std::int32_t oid) {
    return read<Customer>(oid, [](const Customer& c) { return std::string(c.password); });
  }
  std::string productId(std::int32_t oid) {
    return read<Product>(oid, [](const Product& p) { return std::string(p.id); });
  }
  std::string productBarcode(std::int32_t oid) {
    return read<Product>(oid, [](const Product& p) { return std::string(p.barcode); });
  }
  std::int32_t categoryCount(std::int32_t oid) {
    return read<ProductCategory>(oid, [](const ProductCategory& c) { return c.count; });
  }

  // Lists `line` in the product's bill of materials.
  void addLine(std::int32_t product, std::int32_t component) {
    ProductDeduce d;
    d.product = dbReference<Product>(static_cast<oid_t>(component));
    d.quantity = 1;
    // The line is inserted first because the product's deduces array holds references and needs a
    // record to point at. No cycle check runs on this path, so a test can also store a cycle.
    dbReference<ProductDeduce> line = insert(d);
    dbCursor<Product> p(dbCursorForUpdate);
    p.at(dbReference<Product>(static_cast<oid_t>(product)))->deduces.append(line);
    p.update();
    db.commit();
  }

  bool makesCycle(std::int32_t parent, std::int32_t component) {
    // True when the component is the parent itself or already contains it at some depth.
    bool answer = deduceMakesCycle(dbReference<Product>(static_cast<oid_t>(parent)),
                                   dbReference<Product>(static_cast<oid_t>(component)));
    db.commit();
    return answer;
  }

  // Constructed with the fixture, so it is in place before a test body starts.
  RuleScope scope;
};

// ---- customers ---------------------------------------------------------------------------

TEST_F(RulesTest, CustomerWithoutNumberTakesTheLargestNumberPlusOne) {
  const oid_t category = customerCategory();
  struct Case {
    std::vector<const char*> stored;
    const char* next;
  };
  // The largest number counts and other texts are passed over: 1001, 1002 and C7 give 1003.
  // Customers without a single number among them give 1, while the start value 1001 is for an
  // empty table.
  const Case cases[] = {
      {{}, "1001"},
      {{"1001", "1002", "C7"}, "1003"},
      {{"C7", "X"}, "1"},
  };
  for (const Case& c : cases) {
    // Only the customers go; the category stays and serves all cases.
    removeAll<Customer>();
    for (const char* id : c.stored) ASSERT_GT(addCustomer(id, category), 0) << id;
    const std::int32_t oid = addCustomer("", category);
    ASSERT_GT(oid, 0);
    EXPECT_EQ(customerId(oid), c.next);
  }
}

// A new customer's number is kept from one customer to the next instead of
// read from every customer each time: through every kind of change it is
// the number a full read gives.
TEST_F(RulesTest, ANewCustomersNumberIsTheOneAFullReadGivesThroughEveryChange) {
  const oid_t category = customerCategory();
  RuleScope scope;
  oid_t top = 0;  // the customer numbered last: it holds the largest number
  // Stores a customer through the rules in the open transaction (or a new
  // one), without committing; its object id.
  auto insertUncommitted = [&](const char* id) {
    Customer c;
    c.id = id;
    c.category = dbReference<CustomerCategory>(category);
    return insertRecord(db, c);
  };
  // Numbers a new customer against the full read made just before, and commits.
  auto check = [&](const char* step) {
    // One exclusive transaction spans the full read and the insert, so both numbers are computed
    // from the same data.
    ASSERT_TRUE(db.beginExclusive());
    const std::string expected = nextNumericId(Customer::dbDescriptor);
    const std::int32_t oid = insertUncommitted("");
    db.commit();
    ASSERT_GT(oid, 0) << step;
    EXPECT_EQ(customerId(oid), expected) << step;
    // The steps below lower, change or remove this record, because a kept number goes out of date
    // when the largest one does.
    top = static_cast<oid_t>(oid);
  };
  auto setId = [&](oid_t oid, const char* id) {
    // This change passes through the update rules. rawSetId and rawRemove below go past them, and
    // the next number must come out right either way.
    EXPECT_EQ(updateRecord<Customer>(db, oid, [&](Customer& c) { c.id = id; }), recordDone) << id;
    db.commit();
  };
  // Without the rules, uncommitted.
  auto rawSetId = [&](oid_t oid, const char* id) {
    dbCursor<Customer> c(dbCursorForUpdate);
    c.at(dbReference<Customer>(oid))->id = id;
    c.update();
  };
  auto rawRemove = [&](oid_t oid) {
    dbCursor<Customer> c(dbCursorForUpdate);
    c.at(dbReference<Customer>(oid));
    c.removeCurrent();
  };
  // With an empty table the first number is 1001.
  check("no customer yet");
  // 2000 is the largest, however the signed and zero-padded forms are read, so the next customer
  // gets 2001.
  for (const char* id : {"2000", "+0300", "abc", "-7", "0042"}) ASSERT_GT(addCustomer(id, category), 0) << id;
  check("numbers and other texts");
  // 2001 becomes 10, which leaves 2000 as the largest, and 2001 is given again. The next two steps
  // reach the same state by a text that is no number and by a removal.
  setId(top, "10");
  check("the largest lowered");
  setId(top, "X9");
  check("the largest no number any more");
  ASSERT_EQ(removeRecord<Customer>(db, top), recordDone);
  db.commit();
  check("the largest removed");
  // 2001 becomes 90000 without the rules being told, so the next number must be 90001.
  rawSetId(top, "90000");
  db.commit();
  check("a larger number written without the rules");
  // Removes 90001 while 90000 stays, so 90001 is handed out again.
  rawRemove(top);
  db.commit();
  check("the largest removed without the rules");
  // 500000 exists only until the rollback; the next number must be 90002, not 500001.
  ASSERT_GT(insertUncommitted("500000"), 0);
  db.rollback();
  check("a larger number rolled back");
  // The largest goes, a new customer is numbered below it, and all of it is
  // rolled back: the largest is back.
  ASSERT_TRUE(db.beginExclusive());
  // Removes 90002 inside the transaction, so the insert that follows numbers from 90001. After the
  // rollback 90002 is back and the next number must be 90003.
  rawRemove(top);
  ASSERT_GT(insertUncommitted(""), 0);
  db.rollback();
  check("the largest removed and numbered below, then rolled back");
  ASSERT_TRUE(db.beginExclusive());
  // 123456 is undone as well, so the next number is 90004.
  rawSetId(top, "123456");
  db.rollback();
  check("a larger number written without the rules, rolled back");
  // An empty table starts over at 1001.
  removeAll<Customer>();
  check("every customer removed at once");
  // The 1001 of the previous step is still larger than 31, so after the file is reopened the next
  // number must be 1002.
  ASSERT_GT(addCustomer("31", category), 0);
  db.close();
  ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
  check("the database opened again");
}

TEST_F(RulesTest, CustomerNumberAndCategoryAreChecked) {
  const oid_t category = customerCategory();
  const std::int32_t first = addCustomer("1001", category);
  const std::int32_t second = addCustomer("1002", category);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // Compared further down, after three refused inserts and one refused update, none of which may
  // leave a trace.
  const schema_test::DatabaseImage before = image();

  EXPECT_EQ(addCustomer("1001", category), recordRefused) << "a taken number";
  EXPECT_EQ(addCustomer("2001", 0), recordRefused) << "no category";
  // The reference is typed as a category but carries a customer's object id; a nonzero id alone is
  // not enough.
  EXPECT_EQ(addCustomer("2001", static_cast<oid_t>(first)), recordRefused) << "a customer is no category";

  auto setId = [&](std::int32_t oid, const char* id) {
    std::int32_t answer = updateRecord<Customer>(db, static_cast<oid_t>(oid), [&](Customer& c) { c.id = id; });
    db.commit();
    return answer;
  };
  EXPECT_EQ(setId(second, "1001"), recordRefused);
  EXPECT_EQ(image(), before);
  EXPECT_EQ(setId(second, "1002"), recordDone) << "its own number";
  // Numbering belongs to the insert: an update takes an empty id as it is and does not fill it.
  EXPECT_EQ(setId(second, ""), recordDone) << "an empty number stays empty";
  EXPECT_EQ(customerId(second), "");
  // A null category is refused on an update just as it is on an insert.
  EXPECT_EQ(updateRecord<Customer>(db, static_cast<oid_t>(first),
                                   [](Customer& c) { c.category = dbReference<CustomerCategory>(); }),
            recordRefused);
}

TEST_F(RulesTest, RemovingACustomerTakesItsCardsUnlessAnOrderNamesIt) {
  const oid_t category = customerCategory();
  // The cards are inserted first, without rules, and then listed by the customer; all are
  // committed together. The customer sends no id and so gets a number of its own.
  auto customerWithCards = [&] {
    Customer c;
    c.category = dbReference<CustomerCategory>(category);
    for (const char* number : {"C1", "C2", "C3"}) {
      CustomerCard card;
      card.id = number;
      c.cards.append(insert(card));
    }
    std::int32_t oid = insertRecord(db, c);
    db.commit();
    return oid;
  };

  const std::int32_t kept = customerWithCards();
  ASSERT_GT(kept, 0);
  const std::int32_t gone = customerWithCards();
  ASSERT_EQ(count<CustomerCard>(), 6u);
  EXPECT_EQ(removeRecord<Customer>(db, static_cast<oid_t>(gone)), recordDone);
  db.commit();
  // Three of the six cards remain: the removal took those the customer listed and left the other
  // customer's alone.
  EXPECT_EQ(count<CustomerCard>(), 3u);
  EXPECT_EQ(count<Customer>(), 1u);

  // An order, voided or not, or a held order keeps the customer and its cards.
  const std::vector<std::function<void()>> namings = {
      [&] {
        SO so;
        so.customer = dbReference<Customer>(static_cast<oid_t>(kept));
        store(so);
      },
      [&] {
        SO so;
        so.customer = dbReference<Customer>(static_cast<oid_t>(kept));
        so.cancel = true;
        store(so);
      },
      [&] {
        TO to;
        to.customer = dbReference<Customer>(static_cast<oid_t>(kept));
        store(to);
      },
  };
  for (std::size_t i = 0; i < namings.size(); i++) {
    // Leaves a single naming record in each round, so the refusal can be put down to that one.
    removeAll<SO>();
    removeAll<TO>();
    namings[i]();
    // The naming order is already committed, so the rollback of the refusal does not touch it and
    // the image must stay equal.
    const schema_test::DatabaseImage before = image();
    EXPECT_EQ(removeRecord<Customer>(db, static_cast<oid_t>(kept)), recordRefused) << i;
    db.commit();
    EXPECT_EQ(image(), before) << i;
  }
}

TEST_F(RulesTest, StoredValuePasswordIsKeptAsAHash) {
  const oid_t category = customerCategory();
  const std::int32_t oid = addCustomer("", category, "1234");
  ASSERT_GT(oid, 0);
  // The exact hash text is kept for comparison, since verifying alone would also accept a new hash
  // of the same password.
  const std::string first = customerPassword(oid);
  EXPECT_TRUE(isPasswordHash(first));
  EXPECT_TRUE(verifyPassword("1234", first));

  // ASSERT_EQ needs a function that returns void; when it fails it leaves this lambda, not the
  // whole test.
  auto update = [&](std::function<void(Customer&)> fill) {
    ASSERT_EQ(updateRecord<Customer>(db, static_cast<oid_t>(oid), fill), recordDone);
    db.commit();
  };
  // What a client sends back (it received ""), and a caller that leaves the
  // field as stored: both keep the hash.
  update([](Customer& c) {
    c.password = "";
    c.name = "Chan";
  });
  EXPECT_EQ(customerPassword(oid), first);
  update([](Customer& c) { c.remark = "x"; });
  EXPECT_EQ(customerPassword(oid), first);

  update([](Customer& c) { c.password = "5678"; });
  const std::string changed = customerPassword(oid);
  EXPECT_TRUE(verifyPassword("5678", changed));
  EXPECT_FALSE(verifyPassword("1234", changed));

  // A clear text left by an older database is hashed when the record is next saved.
  {
    // Writes past the rules to get the clear text in. The block ends the cursor's life before the
    // next update begins.
    dbCursor<Customer> c(dbCursorForUpdate);
    c.at(dbReference<Customer>(static_cast<oid_t>(oid)))->password = "4321";
    c.update();
    db.commit();
  }
  // The empty password keeps "4321" in force but must turn the stored text into a hash.
  update([](Customer& c) { c.password = ""; });
  EXPECT_TRUE(isPasswordHash(customerPassword(oid)));
  EXPECT_TRUE(verifyPassword("4321", customerPassword(oid)));
}

// ---- product categories ----------------------------------------------------------------------

TEST_F(RulesTest, CategoryWithoutNumberFollowsTheFirstInTextOrder) {
  struct Case {
    std::vector<const char*> stored;
    const char* next;
  };
  // The id that comes first in descending text order is taken, plus one: "102" gives 103. "99"
  // sorts ahead of "101" and gives 100, although 101 is larger. "A1" also sorts ahead of "101" and
  // is no number, so the new category gets an empty id.
  const Case cases[] = {
      {{}, "101"},
      {{"101", "102"}, "103"},
      {{"99", "101"}, "100"},  // "99" comes first in descending text order
      {{"101", "A1"}, ""},
  };
  for (const Case& c : cases) {
    removeAll<ProductCategory>();
    int n = 0;
    for (const char* id : c.stored) {
      // The names c0, c1 and so on are needed because a repeated category name would be refused.
      ASSERT_GT(addCategory(("c" + std::to_string(n++)).c_str(), id), 0);
    }
    const std::int32_t oid = addCategory("new");
    // Having no number to give is not a failure: the category is stored all the same.
    ASSERT_GT(oid, 0);
    EXPECT_EQ(read<ProductCategory>(oid, [](const ProductCategory& pc) { return std::string(pc.id); }), c.next);
  }
}

TEST_F(RulesTest, CategoryNamesAreUnique) {
  const std::int32_t drinks = addCategory("Drinks", "101");
  const std::int32_t food = addCategory("Food", "102");
  ASSERT_GT(drinks, 0);
  ASSERT_GT(food, 0);
  // 999 is a free number, so the name alone causes the refusal.
  EXPECT_EQ(addCategory("Drinks", "999"), recordRefused);
  EXPECT_GT(addCategory("Cakes", "101"), 0) << "only names are tested";

  auto rename = [&](std::int32_t oid, const char* name) {
    std::int32_t answer =
        updateRecord<ProductCategory>(db, static_cast<oid_t>(oid), [&](ProductCategory& c) { c.name = name; });
    db.commit();
    return answer;
  };
  // The record being changed does not clash with itself.
  EXPECT_EQ(rename(food, "Food"), recordDone);
  EXPECT_EQ(rename(food, "Drinks"), recordRefused);
  EXPECT_EQ(rename(food, "Meals"), recordDone);
}

TEST_F(RulesTest, RemovingACategoryTakesItsTiersAndKeepsItsOptions) {
  // Builds a category with two price tiers and one option. Each child is inserted first and then
  // listed in the category by reference.
  auto categoryWithChildren = [&](const char* name) {
    ProductCategory c;
    c.name = name;
    for (float price : {100.0f, 200.0f}) {
      ProductCoupon tier;
      tier.price = price;
      tier.coupon = 1;
      c.coupons.append(insert(tier));
    }
    ProductCategoryOption option;
    option.name = "less ice";
    c.options.append(insert(option));
    std::int32_t oid = insertRecord(db, c);
    db.commit();
    return oid;
  };
  const std::int32_t used = categoryWithChildren("Drinks");
  const std::int32_t unused = categoryWithChildren("Food");
  ASSERT_GT(unused, 0);

  // Two kinds of use that must each block the removal: a product in the category and a discount
  // for it.
  const std::vector<std::function<void()>> users = {
      [&] { addProduct(used, "1"); },
      [&] {
        Discount d;
        d.category = dbReference<ProductCategory>(static_cast<oid_t>(used));
        store(d);
      },
  };
  for (std::size_t i = 0; i < users.size(); i++) {
    // Clears what the previous round stored, so that each use is tested alone.
    removeAll<Product>();
    removeAll<Discount>();
    users[i]();
    const schema_test::DatabaseImage before = image();
    EXPECT_EQ(removeRecord<ProductCategory>(db, static_cast<oid_t>(used)), recordRefused) << i;
    db.commit();
    EXPECT_EQ(image(), before) << i;
  }

  EXPECT_EQ(removeRecord<ProductCategory>(db, static_cast<oid_t>(unused)), recordDone);
  db.commit();
  // Four tiers were stored and two went with the unused category. Both options are still there.
  EXPECT_EQ(count<ProductCoupon>(), 2u);
  EXPECT_EQ(count<ProductCategoryOption>(), 2u);
}

// ---- products ------------------------------------------------------------------------------

TEST_F(RulesTest, ProductNumbersComeFromTheCategoryOrTheLargestNumber) {
  // 12 is the number the next product gets, not the last one used: the insert stores P12 and moves
  // the count to 13.
  const std::int32_t numbering = addCategory("Tea", "", "P", 12);
  // With no prefix and a count of 0 the category does not number, so its products take the largest
  // product number plus one.
  const std::int32_t plain = addCategory("Cakes");
  const std::int32_t p12 = addProduct(numbering, "");
  ASSERT_GT(p12, 0);
  EXPECT_EQ(productId(p12), "P12");
  EXPECT_EQ(categoryCount(numbering), 13);

  struct Case {
    std::vector<const char*> stored;
    const char* next;
  };
  const Case cases[] = {
      {{}, "1001"},
      {{"1001", "1002", "X9"}, "1003"},
      {{"X9"}, "1"},
  };
  for (const Case& c : cases) {
    // In the first round this also removes P12, so the first case really starts from an empty
    // table.
    removeAll<Product>();
    for (const char* id : c.stored) ASSERT_GT(addProduct(plain, id), 0) << id;
    const std::int32_t oid = addProduct(plain, "");
    ASSERT_GT(oid, 0);
    EXPECT_EQ(productId(oid), c.next);
  }
}

TEST_F(RulesTest, ATakenProductNumberGivesWayToTheCategorysNextFreeOne) {
  const std::int32_t plain = addCategory("Cakes");
  const std::int32_t numbering = addCategory("Tea", "", "", 5);
  // 5 and 6 are occupied through the other category, so the numbering category has to step over
  // both.
  ASSERT_GT(addProduct(plain, "5"), 0);
  ASSERT_GT(addProduct(plain, "6"), 0);

  const schema_test::DatabaseImage before = image();
  EXPECT_EQ(addProduct(plain, "5"), recordRefused) << "the category does not number";
  EXPECT_EQ(addProduct(0, "77"), recordRefused) << "no category";
  EXPECT_EQ(image(), before);

  // The sent 5 is taken, so the category counts on from its own 5: 5 and 6 are in use and 7 is
  // free. The count is left at 8, one past the number given.
  const std::int32_t oid = addProduct(numbering, "5");
  ASSERT_GT(oid, 0);
  EXPECT_EQ(productId(oid), "7");
  EXPECT_EQ(categoryCount(numbering), 8);

  setSwitches(false, true, true);
  const std::int32_t same = addProduct(plain, "5");
  ASSERT_GT(same, 0) << "sameProductId allows it";
  // The sent number is stored as it is, beside the product that already has it.
  EXPECT_EQ(productId(same), "5");
}

TEST_F(RulesTest, BarCodesAreUniqueUnlessTheShopAllowsOtherwise) {
  const std::int32_t category = addCategory("Tea");
  const std::int32_t a = addProduct(category, "A", "4711");
  const std::int32_t b = addProduct(category, "B", "4712");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // C is a free number, so the refusal comes from the bar code.
  EXPECT_EQ(addProduct(category, "C", "4711"), recordRefused);

  // Without a bar code the number is the bar code, even one another product has.
  const std::int32_t numbered = addProduct(category, "4712");
  ASSERT_GT(numbered, 0);
  EXPECT_EQ(productBarcode(numbered), "4712");

  // Sets bar code and number together. The first three checks keep the stored pair or change one
  // half of it, which shows that each half is tested by itself.
  auto update = [&](std::int32_t oid, const char* barcode, const char* id) {
    std::int32_t answer = updateRecord<Product>(db, static_cast<oid_t>(oid), [&](Product& p) {
      p.barcode = barcode;
      p.id = id;
    });
    db.commit();
    return answer;
  };
  EXPECT_EQ(update(a, "4711", "A"), recordDone) << "its own bar code";
  EXPECT_EQ(update(a, "4712", "A"), recordRefused);
  EXPECT_EQ(update(a, "4711", "B"), recordRefused);

  // From here on bar codes and numbers may repeat, and a missing bar code is no longer filled from
  // the number.
  setSwitches(true, true, false);
  // Both values belong to product B, and the switches let them through.
  EXPECT_EQ(update(a, "4712", "B"), recordDone);
  const std::int32_t bare = addProduct(category, "Z");
  ASSERT_GT(bare, 0);
  EXPECT_EQ(productBarcode(bare), "") << "barcodeEqualProductId off";
  EXPECT_GT(addProduct(category, "Y", "4711"), 0);
}

// A record of T naming the product, stored without rules.
template <class T>
void storeNaming(std::int32_t product) {
  // Fits any T with a product member that takes a product reference. It does not commit; the
  // calling loop does.
  T rec;
  rec.product = dbReference<Product>(static_cast<oid_t>(product));
  insert(rec);
}

TEST_F(RulesTest, AProductNamedAnywhereCannotBeRemoved) {
  const std::int32_t category = addCategory("Tea");
  // store plants one record naming the product and clear empties that table again. Both are null
  // in the row that needs a second product instead.
  struct Referrer {
    const char* table;
    void (*store)(std::int32_t);
    void (*clear)();
  };
  const Referrer referrers[] = {
      {"PItem", storeNaming<PItem>, [] { dbCursor<PItem>(dbCursorForUpdate).removeAll(); }},
      {"PurchaseItem", storeNaming<PurchaseItem>, [] { dbCursor<PurchaseItem>(dbCursorForUpdate).removeAll(); }},
      {"SItem", storeNaming<SItem>, [] { dbCursor<SItem>(dbCursorForUpdate).removeAll(); }},
      {"TItem", storeNaming<TItem>, [] { dbCursor<TItem>(dbCursorForUpdate).removeAll(); }},
      {"TPItem", storeNaming<TPItem>, [] { dbCursor<TPItem>(dbCursorForUpdate).removeAll(); }},
      {"ShItem", storeNaming<ShItem>, [] { dbCursor<ShItem>(dbCursorForUpdate).removeAll(); }},
      {"Stock", storeNaming<Stock>, [] { dbCursor<Stock>(dbCursorForUpdate).removeAll(); }},
      {"SOProductDel", storeNaming<SOProductDel>, [] { dbCursor<SOProductDel>(dbCursorForUpdate).removeAll(); }},
      {"DiscountItem", storeNaming<DiscountItem>, [] { dbCursor<DiscountItem>(dbCursorForUpdate).removeAll(); }},
      {"PackageItem", storeNaming<PackageItem>, [] { dbCursor<PackageItem>(dbCursorForUpdate).removeAll(); }},
      {"OutOrderItem", storeNaming<OutOrderItem>, [] { dbCursor<OutOrderItem>(dbCursorForUpdate).removeAll(); }},
      {"Discount", storeNaming<Discount>, [] { dbCursor<Discount>(dbCursorForUpdate).removeAll(); }},
      {"ProductDeduce listed by another product", nullptr, nullptr},
  };
  for (const Referrer& r : referrers) {
    // Earlier rounds have removed their products, so the number given here meets no old one.
    const std::int32_t product = addProduct(category, "");
    ASSERT_GT(product, 0);
    std::int32_t owner = 0;
    if (r.store != nullptr) {
      r.store(product);
      db.commit();
    } else {
      // A bill-of-materials line blocks the removal only when a product lists it, so a second
      // product is needed to own the line.
      owner = addProduct(category, "");
      addLine(owner, product);
    }
    // The referrer is committed by now, so the refusal's rollback must leave the whole database as
    // it was.
    const schema_test::DatabaseImage before = image();
    EXPECT_EQ(removeRecord<Product>(db, static_cast<oid_t>(product)), recordRefused) << r.table;
    db.commit();
    EXPECT_EQ(image(), before) << r.table;
    // Once nothing names it, it goes.
    if (r.clear != nullptr) {
      r.clear();
      db.commit();
    } else {
      // Removing the owner takes its line along, and then nothing names the component any more.
      ASSERT_EQ(removeRecord<Product>(db, static_cast<oid_t>(owner)), recordDone);
      db.commit();
    }
    EXPECT_EQ(removeRecord<Product>(db, static_cast<oid_t>(product)), recordDone) << r.table;
    db.commit();
  }
  // Each round ends with its own products gone; a record left here would mean that a removal
  // missed something.
  EXPECT_EQ(count<Product>(), 0u);
  EXPECT_EQ(count<ProductDeduce>(), 0u);
}

TEST_F(RulesTest, RemovingAProductTakesItsChildRecords) {
  const std::int32_t category = addCategory("Tea");
  const std::int32_t component = addProduct(category, "");
  const std::int32_t other = addProduct(category, "");
  Product p;
  p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
  // Each child is inserted without rules and listed in one of the product's arrays, which is how
  // the removal can find it.
  p.branchInfos.append(insert(BranchInfo{}));
  p.discounts.append(insert(ProductDiscount{}));
  p.printers.append(insert(ProductPrinter{}));
  ProductDeduce own;
  own.product = dbReference<Product>(static_cast<oid_t>(component));
  p.deduces.append(insert(own));
  ProductCategoryOption option;
  option.name = "large";
  ProductCategoryOptionPrice price;
  // The price refers to an option, but the product lists only the price, so the two must fare
  // differently.
  price.option = insert(option);
  p.prices.append(insert(price));
  const std::int32_t product = insertCommitted(p);
  ASSERT_GT(product, 0);
  // A loose line naming the product, listed by no product.
  ProductDeduce loose;
  loose.product = dbReference<Product>(static_cast<oid_t>(product));
  store(loose);
  // A third line, from another product to the same component, which has to survive.
  addLine(other, component);

  // The loose line names this product and still does not stop the removal, since no product lists
  // it.
  EXPECT_EQ(removeRecord<Product>(db, static_cast<oid_t>(product)), recordDone);
  db.commit();
  EXPECT_EQ(count<BranchInfo>(), 0u);
  EXPECT_EQ(count<ProductDiscount>(), 0u);
  EXPECT_EQ(count<ProductPrinter>(), 0u);
  // Of three lines, the product's own and the loose one naming it are gone.
  EXPECT_EQ(count<ProductDeduce>(), 1u) << "only the other product's line stays";
  EXPECT_EQ(count<ProductCategoryOptionPrice>(), 0u);
  EXPECT_EQ(count<ProductCategoryOption>(), 1u) << "the option belongs to its category";
}

TEST_F(RulesTest, BillOfMaterialsNeverContainsItsOwnProduct) {
  const std::int32_t category = addCategory("Meals");
  const std::int32_t a = addProduct(category, "A");
  const std::int32_t b = addProduct(category, "B");
  const std::int32_t c = addProduct(category, "C");
  const std::int32_t d = addProduct(category, "D");
  // Sets up the chain in which A contains B and B contains C; D stays apart.
  addLine(a, b);
  addLine(b, c);

  struct Case {
    // cycle tells whether listing component under parent would close a loop.
    std::int32_t parent, component;
    bool cycle;
  };
  // What matters is whether the parent lies below the component. For {c, a} the way from A through
  // B leads to C, so it is a cycle. For {a, c} nothing lies below C, so the extra line is allowed.
  const Case cases[] = {
      {b, a, true},   // A contains B: B may not contain A
      {c, a, true},   // two levels down
      {a, a, true},   // itself
      {a, c, false},  // already below A, but no cycle
      {d, a, false},
      {a, d, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(makesCycle(k.parent, k.component), k.cycle) << k.parent << " <- " << k.component;
  }
  // A cycle left by older data ends the walk all the same.
  addLine(c, a);
  // Below A come B, C and then A again; the walk must stop there, and D is not among them. In the
  // next check D has no components, so nothing can be found below it.
  EXPECT_FALSE(makesCycle(d, a));
  EXPECT_FALSE(makesCycle(a, d));
  // The first argument is the product whose bill is searched and the second the one looked for: C
  // is found two levels below A, even with the cycle in place.
  EXPECT_TRUE(containsInBillOfMaterials(dbReference<Product>(static_cast<oid_t>(a)),
                                        dbReference<Product>(static_cast<oid_t>(c))));
  // The direct call, unlike makesCycle, does not end its read transaction, so the test does it
  // here.
  db.commit();
}

}  // namespace
