// The single codes kept for the products' bar code fields: kept in line by
// every way a product is written (the insert and update steps, a direct
// update, a removal, the whole table emptied, a rollback), and brought in
// line at the start when a file's rows differ from its products.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/product_code.h"
#include "schema/record.h"
#include "schema/tests/schema_test_support.h"

namespace {

class ProductCodes : public schema_test::SchemaDatabaseTest {
 protected:
  void SetUp() override {
    SchemaDatabaseTest::SetUp();
    ProductCategory c;
    c.name = "Drinks";
    category = insertRecord(db, c);
    db.commit();
  }

  std::int32_t add(const char* id, const char* barcode) {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    p.id = id;
    p.barcode = barcode;
    const std::int32_t oid = insertRecord(db, p);
    db.commit();
    return oid;
  }

  // The products listing the code, in a transaction of its own.
  std::vector<oid_t> listing(const char* code) {
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    std::vector<oid_t> found = productsListingCode(code);
    db.commit();
    return found;
  }

  // Whether the kept rows are exactly what the products' fields ask for.
  bool inLine() {
    db.beginExclusive();
    const int rewritten = refreshProductCodes();
    db.rollback();
    return rewritten == 0;
  }

  std::uint32_t rows() {
    dbCursor<ProductCode> c;
    const std::uint32_t n = c.selectAll();
    db.commit();
    return n;
  }

  std::int32_t category = 0;
};

TEST_F(ProductCodes, EveryWriteOfAProductKeepsItsCodes) {
  using Oids = std::vector<oid_t>;
  const auto tea = static_cast<oid_t>(add("T1", "111 222"));
  const auto cake = static_cast<oid_t>(add("C1", "333"));
  EXPECT_EQ(rows(), 2u) << "a single code keeps no row; a list keeps its first and later codes";
  EXPECT_EQ(listing("22"), Oids{tea});
  EXPECT_EQ(listing("111"), Oids{tea});
  EXPECT_EQ(listing("11"), Oids{}) << "the first code counts only whole";
  EXPECT_TRUE(inLine());

  // The update step, with the rules.
  ASSERT_EQ(updateRecord<Product>(db, static_cast<std::int32_t>(cake), [](Product& p) { p.barcode = "333 444 22"; }),
            recordDone);
  db.commit();
  EXPECT_EQ(listing("22"), (Oids{tea, cake}));
  EXPECT_TRUE(inLine());

  // A direct update, as a renumbering writes it, and one that leaves the field.
  {
    dbCursor<Product> products(dbCursorForUpdate);
    products.at(dbReference<Product>(tea))->barcode = "999";
    products.update();
    products.at(dbReference<Product>(cake))->quantity = 5;
    products.update();
  }
  db.commit();
  EXPECT_EQ(listing("22"), Oids{cake});
  EXPECT_EQ(listing("111"), Oids{});
  EXPECT_TRUE(inLine());

  // A change rolled back takes its rows back with it.
  {
    dbCursor<Product> products(dbCursorForUpdate);
    products.at(dbReference<Product>(tea))->barcode = "555 666";
    products.update();
  }
  EXPECT_EQ(productsListingCode("66"), Oids{tea});
  db.rollback();
  EXPECT_EQ(listing("66"), Oids{});
  EXPECT_TRUE(inLine());

  // The remove step, then the whole table emptied.
  ASSERT_EQ(removeRecord<Product>(db, static_cast<std::int32_t>(cake)), recordDone);
  db.commit();
  EXPECT_EQ(rows(), 0u);
  add("M1", "1 2 3");
  EXPECT_EQ(rows(), 3u);
  {
    dbCursor<Product> products(dbCursorForUpdate);
    products.removeAll();
  }
  db.commit();
  EXPECT_EQ(rows(), 0u);
}

TEST_F(ProductCodes, TheStartBringsRowsInLineWithTheProducts) {
  const auto tea = static_cast<oid_t>(add("T1", "111 222"));
  add("C1", "333 444");
  // Rows lost (a file written by a build that kept none) and a stray one.
  {
    dbCursor<ProductCode> codes(dbCursorForUpdate);
    codes.removeAll();
    ProductCode stray;
    stray.code = "777";
    stray.product = static_cast<std::int32_t>(tea);
    insert(stray);
  }
  db.commit();
  EXPECT_FALSE(inLine());
  EXPECT_EQ(listing("22"), std::vector<oid_t>{});

  db.beginExclusive();
  EXPECT_EQ(refreshProductCodes(), 4);
  db.commit();
  EXPECT_EQ(listing("22"), std::vector<oid_t>{tea});
  EXPECT_EQ(listing("777"), std::vector<oid_t>{});
  EXPECT_TRUE(inLine());

  // Reopened, the file keeps them.
  db.close();
  ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
  EXPECT_TRUE(inLine());
  EXPECT_EQ(rows(), 4u);
}

}  // namespace
