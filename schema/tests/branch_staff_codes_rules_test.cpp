// The rules of branches, receipt layouts, payment methods, staff and the
// category codes, run through the generic steps on a real file: numbering,
// unique names, the remove guards and the stored passwords.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/held_order.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/receipt_setup.h"
#include "schema/password.h"
#include "schema/record.h"
#include "schema/record_checks.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "schema/tests/schema_test_support.h"

namespace {

using BranchStaffCodesRules = schema_test::SchemaDatabaseTest;

// The number an insert without an id gets, for each table that numbers its
// records, after the given ids were stored; an id the sender gives stays.
template <class T>
void expectNumbering(dbDatabase& db, const char* table) {
  // One row: the ids already in the table, the id the new record brings ("" asks for a number) and
  // the id it must end up with.
  struct Case {
    std::vector<const char*> stored;
    const char* sent;
    const char* expected;
  };
  // An empty table starts at 101. With 99 and 101 stored the largest number is 101, so the answer
  // is 102, although "99" sorts after "101" as text. The last row shows that ids need not be
  // unique here: a sent "101" is stored beside the one already there.
  const Case cases[] = {
      {{}, "", "101"},
      {{"101", "102"}, "", "103"},
      {{"99", "101"}, "", "102"},     // the largest number, not the first text
      {{"999", "1000"}, "", "1001"},  // no second "1000"
      {{"ABC", "101"}, "", "102"},
      {{"A1"}, "", ""},  // no number to count from: stored without an id
      {{"101"}, "101", "101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(table) + " after " + std::to_string(c.stored.size()) + " ids, sent \"" + c.sent + "\"");
    std::vector<std::string> names;
    // All names are built before the first c_str() is taken, because a growing vector moves its
    // strings and could leave earlier pointers dangling.
    for (std::size_t i = 0; i < c.stored.size(); i++) names.push_back("stored " + std::to_string(i));
    for (std::size_t i = 0; i < c.stored.size(); i++) {
      T rec;
      rec.name = names[i].c_str();
      rec.id = c.stored[i];
      // The plain insert applies no numbering, so ids such as "ABC" are stored as given.
      insert(rec);
    }
    T rec;
    rec.name = "new";
    rec.id = c.sent;
    ASSERT_GT(insertRecord(db, rec), 0);
    // The step also writes the chosen number into the caller's record; the query below then checks
    // the stored copy.
    EXPECT_STREQ(rec.id, c.expected);
    dbCursor<T> stored;
    dbQuery byName;
    // "new" differs from each "stored n" name, so exactly one record can match.
    byName = "name=", rec.name;
    ASSERT_EQ(stored.select(byName), 1u);
    EXPECT_STREQ(stored.current()->id, c.expected);
    // Nothing was committed, so this takes away the stored rows and the new one, and the next case
    // begins with an empty table.
    db.rollback();
  }
}

// The same cases run for six record types; the template needs a name and an id member in each.
TEST_F(BranchStaffCodesRules, EmptyIdsAreNumberedFromTheLargestNumber) {
  expectNumbering<Branch>(db, "Branch");
  expectNumbering<ReceiptSetup>(db, "ReceiptSetup");
  expectNumbering<PaymentMethod>(db, "PaymentMethod");
  expectNumbering<SOCategory>(db, "SOCategory");
  expectNumbering<CustomerCategory>(db, "CustomerCategory");
  expectNumbering<OptionCategory>(db, "OptionCategory");
}

// Names (login ids for staff) are unique on insert and update; a refused
// insert leaves nothing behind.
template <class T>
void expectUniqueNames(dbDatabase& db, const char* T::*unique, const char* table) {
  SCOPED_TRACE(table);
  T first;
  // The member pointer lets one template test name for most tables and id for Employee.
  first.*unique = "Mong Kok";
  const std::int32_t a = insertRecord(db, first);
  ASSERT_GT(a, 0);
  T second;
  second.*unique = "Tsuen Wan";
  const std::int32_t b = insertRecord(db, second);
  ASSERT_GT(b, 0);
  // The two records must be committed first: a refusal rolls the open transaction back and would
  // take them with it.
  db.commit();

  // Taken before the refused inserts and compared after them; the commit ends the transaction that
  // the reading used.
  const schema_test::DatabaseImage before = schema_test::databaseImage(db);
  db.commit();
  T same;
  same.*unique = "Mong Kok";
  EXPECT_EQ(insertRecord(db, same), recordRefused);
  // A stored record's object id sent along does not make the name its own.
  same.oid = a;
  EXPECT_EQ(insertRecord(db, same), recordRefused);
  EXPECT_EQ(schema_test::databaseImage(db), before);
  db.commit();

  // One attempt to rename the first record, and the answer updateRecord must give.
  struct Rename {
    const char* to;
    std::int32_t answer;
  };
  const Rename renames[] = {
      {"Mong Kok", recordDone},    // its own name
      {"Tsuen Wan", recordRefused},  // another's
      {"Sha Tin", recordDone},
  };
  for (const Rename& r : renames) {
    SCOPED_TRACE(r.to);
    EXPECT_EQ(updateRecord<T>(db, a, [&](T& rec) { rec.*unique = r.to; }), r.answer);
    // Undoes an accepted rename, so each attempt starts from "Mong Kok" again.
    db.rollback();
  }
}

TEST_F(BranchStaffCodesRules, NamesAndLoginIdsAreUnique) {
  expectUniqueNames<Branch>(db, &Branch::name, "Branch");
  expectUniqueNames<ReceiptSetup>(db, &ReceiptSetup::name, "ReceiptSetup");
  expectUniqueNames<PaymentMethod>(db, &PaymentMethod::name, "PaymentMethod");
  expectUniqueNames<SOCategory>(db, &SOCategory::name, "SOCategory");
  expectUniqueNames<CustomerCategory>(db, &CustomerCategory::name, "CustomerCategory");
  expectUniqueNames<OptionCategory>(db, &OptionCategory::name, "OptionCategory");
  expectUniqueNames<Employee>(db, &Employee::id, "Employee");
}

// A record that something refers to is not removed; once the referrer is
// gone (the refusal rolled it back) the same removal goes through.
TEST_F(BranchStaffCodesRules, RecordsInUseAreNotRemoved) {
  // The records that the cases will try to remove. They are committed below, so the rollbacks in
  // the loop cannot take them away.
  Branch shop;
  shop.name = "Mong Kok";
  const oid_t branch = insertRecord(db, shop);
  // Without this second layout the one under test would be the last, and its removal would be
  // refused whatever refers to it.
  ReceiptSetup spare;
  spare.name = "spare";
  insertRecord(db, spare);
  ReceiptSetup layout;
  layout.name = "A5";
  const oid_t setup = insertRecord(db, layout);
  PaymentMethod octopus;
  octopus.name = "Octopus";
  const oid_t payment = insertRecord(db, octopus);
  Employee clerk;
  clerk.id = "amy";
  const oid_t employee = insertRecord(db, clerk);
  SOCategory dineIn;
  dineIn.name = "Dine in";
  const oid_t soCategory = insertRecord(db, dineIn);
  CustomerCategory member;
  member.name = "Member";
  const oid_t customerCategory = insertRecord(db, member);
  OptionCategory sauces;
  sauces.name = "Sauces";
  const oid_t optionCategory = insertRecord(db, sauces);
  db.commit();

  // Each row carries its own removeRecord instantiation, so one loop can remove records of
  // different types.
  struct Case {
    const char* what;
    oid_t target;
    std::int32_t (*remove)(dbDatabase&, oid_t);
    std::function<void()> refer;  // stores a record that refers to the target
  };
  const Case cases[] = {
      {"stock line of quantity 0", branch, removeRecord<Branch>,
       [&] {
         // The quantity is left at its default. Together with the next row this shows that a stock
         // line blocks the removal whatever its quantity.
         BranchInfo line;
         line.branch = branch;
         insert(line);
       }},
      {"stock line of quantity 5", branch, removeRecord<Branch>,
       [&] {
         BranchInfo line;
         line.branch = branch;
         line.quantity = 5;
         insert(line);
       }},
      {"sales order", branch, removeRecord<Branch>,
       [&] {
         SO order;
         order.branch = branch;
         insert(order);
       }},
      {"held order", branch, removeRecord<Branch>,
       [&] {
         TO order;
         order.branch = branch;
         insert(order);
       }},
      {"transfer to it", branch, removeRecord<Branch>,
       [&] {
         Shift note;
         note.to = branch;
         insert(note);
       }},
      {"employee", branch, removeRecord<Branch>,
       [&] {
         Employee e;
         e.branch = branch;
         insert(e);
       }},
      {"another branch's warehouse", branch, removeRecord<Branch>,
       [&] {
         Branch b;
         // wBranch, like srBranch in the next row, is filled with the object id as a plain 32-bit
         // integer, not with a typed reference, so the guard has to cover these columns too.
         b.wBranch = static_cast<std::int32_t>(branch);
         insert(b);
       }},
      {"another branch's returns branch", branch, removeRecord<Branch>,
       [&] {
         Branch b;
         b.srBranch = static_cast<std::int32_t>(branch);
         insert(b);
       }},
      {"branch sales layout", setup, removeRecord<ReceiptSetup>,
       [&] {
         Branch b;
         b.soSetup = setup;
         insert(b);
       }},
      {"branch returns layout", setup, removeRecord<ReceiptSetup>,
       [&] {
         Branch b;
         b.srSetup = setup;
         insert(b);
       }},
      {"payment of an order", payment, removeRecord<PaymentMethod>,
       [&] {
         SO order;
         // An order has three payment fields; one row for each shows that the guard looks past the
         // first.
         order.payment = payment;
         insert(order);
       }},
      {"payment2 of an order", payment, removeRecord<PaymentMethod>,
       [&] {
         SO order;
         order.payment2 = payment;
         insert(order);
       }},
      {"payment3 of an order", payment, removeRecord<PaymentMethod>,
       [&] {
         SO order;
         order.payment3 = payment;
         insert(order);
       }},
      {"payment3 of a held order", payment, removeRecord<PaymentMethod>,
       [&] {
         TO order;
         order.payment3 = payment;
         insert(order);
       }},
      {"clock record", employee, removeRecord<Employee>,
       [&] {
         EmployeeWork work;
         work.employee = employee;
         insert(work);
       }},
      {"changed another's clock record", employee, removeRecord<Employee>,
       [&] {
         EmployeeWorkUpdate change;
         // Here the employee is the one who made the change, not the one whose hours were changed.
         change.employeeUpdate = employee;
         insert(change);
       }},
      {"sent a message", employee, removeRecord<Employee>,
       [&] {
         EmpMsg msg;
         msg.from = employee;
         insert(msg);
       }},
      {"last received goods of a product", employee, removeRecord<Employee>,
       [&] {
         Product p;
         p.poEmployee = employee;
         insert(p);
       }},
      {"sales category of an order", soCategory, removeRecord<SOCategory>,
       [&] {
         SO order;
         order.soCategory = soCategory;
         insert(order);
       }},
      {"sales category of a held order", soCategory, removeRecord<SOCategory>,
       [&] {
         TO order;
         order.soCategory = soCategory;
         insert(order);
       }},
      {"customer's category", customerCategory, removeRecord<CustomerCategory>,
       [&] {
         Customer c;
         c.category = customerCategory;
         insert(c);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The referrer stays uncommitted, in the same transaction that the refused removal rolls back.
    c.refer();
    // The image with the referrer in it. It must differ from the one taken after the refusal,
    // which shows that the rollback took the referrer away.
    const schema_test::DatabaseImage referred = schema_test::databaseImage(db);
    EXPECT_EQ(c.remove(db, c.target), recordRefused);
    // The refusal rolled back everything of the transaction, the referrer too.
    EXPECT_NE(schema_test::databaseImage(db), referred);
    // Ends the transaction used for reading the image, so the second removal starts a new one.
    db.commit();
    // The target and the call are the same and only the referrer has gone, so it alone caused the
    // refusal.
    EXPECT_EQ(c.remove(db, c.target), recordDone);
    // Puts the removed target back for the next case.
    db.rollback();
  }

  // Nothing refers to an option group.
  EXPECT_EQ(removeRecord<OptionCategory>(db, optionCategory), recordDone);
  db.commit();
}

// Neither layout is referred to, so the second refusal comes from the rule that one layout must
// remain.
TEST_F(BranchStaffCodesRules, TheLastReceiptLayoutStays) {
  ReceiptSetup a;
  a.name = "A4";
  const oid_t first = insertRecord(db, a);
  ReceiptSetup b;
  b.name = "A5";
  const oid_t second = insertRecord(db, b);
  db.commit();
  EXPECT_EQ(removeRecord<ReceiptSetup>(db, first), recordDone);
  db.commit();
  EXPECT_EQ(removeRecord<ReceiptSetup>(db, second), recordRefused);
  dbCursor<ReceiptSetup> left;
  EXPECT_EQ(left.selectAll(), 1u);
  db.commit();
}

// References held in arrays count as well: a product's stock lines.
TEST_F(BranchStaffCodesRules, ReferencesInArraysCount) {
  BranchInfo line;
  const oid_t lineOid = insert(line).getOid();
  BranchInfo other;
  const oid_t otherOid = insert(other).getOid();
  Product p;
  // The line tested first stands second in the array, so a check that looked only at the first
  // element would miss it.
  dbReference<BranchInfo> lines[] = {otherOid, lineOid};
  p.branchInfos.assign(lines, 2);
  insert(p);
  // No product lists this one: a record of the right type is not referenced merely because others
  // like it are.
  BranchInfo loose;
  const oid_t looseOid = insert(loose).getOid();
  EXPECT_TRUE(isReferenced(BranchInfo::dbDescriptor, lineOid));
  EXPECT_TRUE(isReferenced(BranchInfo::dbDescriptor, otherOid));
  EXPECT_FALSE(isReferenced(BranchInfo::dbDescriptor, looseOid));
  db.commit();
}

// Finds the employee through the record's own oid field and returns the password as a std::string
// copy, which stays valid after the caller ends the transaction. Without a match the answer is
// "(none)", which equals none of the expected values.
std::string storedPassword(oid_t employee) {
  dbCursor<Employee> e;
  dbQuery byOid;
  const std::int32_t key = static_cast<std::int32_t>(employee);
  byOid = "oid=", key;
  return e.select(byOid) == 1 ? e.current()->password : "(none)";
}

TEST_F(BranchStaffCodesRules, PasswordsAreStoredAsHashes) {
  Employee amy;
  amy.id = "amy";
  amy.password = "s3cret";
  const oid_t a = insertRecord(db, amy);
  ASSERT_GT(a, 0);
  db.commit();
  const std::string hash = storedPassword(a);
  EXPECT_TRUE(isPasswordHash(hash));
  // Verification is exact: a trailing space or an empty text must fail against the same hash.
  EXPECT_TRUE(verifyPassword("s3cret", hash));
  EXPECT_FALSE(verifyPassword("s3cret ", hash));
  EXPECT_FALSE(verifyPassword("", hash));

  // A hash given on insert is kept as it is; an empty password is hashed.
  Employee ben;
  ben.id = "ben";
  ben.password = hash.c_str();
  const oid_t b = insertRecord(db, ben);
  Employee cat;
  cat.id = "cat";
  // No password is set here, so the insert hashes the empty text and "" verifies against the
  // result.
  const oid_t c = insertRecord(db, cat);
  db.commit();
  EXPECT_EQ(storedPassword(b), hash);
  EXPECT_TRUE(isPasswordHash(storedPassword(c)));
  EXPECT_TRUE(verifyPassword("", storedPassword(c)));
  db.commit();

  // What an update sends decides: "" and the stored hash keep the password,
  // a fields-only change leaves it, any other text replaces it.
  struct Update {
    const char* what;
    std::function<void(Employee&)> fill;
    const char* valid;    // the password afterwards
    const char* invalid;  // no longer (or never) the password
  };
  // The rows run in this order on one employee, and each is committed. The first three need
  // "s3cret" still in force, so the row that changes the password has to come last.
  const Update updates[] = {
      {"empty password", [](Employee& e) { e.password = ""; }, "s3cret", ""},
      {"stored hash sent back", [&](Employee& e) { e.password = hash.c_str(); }, "s3cret", ""},
      {"other fields only", [](Employee& e) { e.name = "Amy Chan"; }, "s3cret", ""},
      {"new password", [](Employee& e) { e.password = "n3w"; }, "n3w", "s3cret"},
  };
  for (const Update& u : updates) {
    SCOPED_TRACE(u.what);
    ASSERT_EQ(updateRecord<Employee>(db, a, [&](Employee& e) { u.fill(e); }), recordDone);
    db.commit();
    const std::string now = storedPassword(a);
    EXPECT_TRUE(isPasswordHash(now));
    EXPECT_TRUE(verifyPassword(u.valid, now));
    EXPECT_FALSE(verifyPassword(u.invalid, now));
    db.commit();
  }

  // A clear text left by an older database is hashed by the next update.
  Employee old;
  // Created through the rules, so its empty password is first stored as a hash; the cursor below
  // overwrites that with clear text.
  old.id = "dee";
  const oid_t d = insertRecord(db, old);
  // The bare cursor goes past the update rules; updateRecord would have hashed "0ld".
  dbCursor<Employee> older(dbCursorForUpdate);
  dbQuery dee;
  dee = "id='dee'";
  ASSERT_EQ(older.select(dee), 1u);
  older.current()->password = "0ld";
  older.update();
  db.commit();
  // Confirms that the clear text really was stored before the update is tried.
  ASSERT_EQ(storedPassword(d), "0ld");
  // An empty password means keep the old one, yet the kept text must come back as a hash that
  // "0ld" verifies against.
  ASSERT_EQ(updateRecord<Employee>(db, d, [](Employee& e) { e.password = ""; }), recordDone);
  db.commit();
  EXPECT_TRUE(isPasswordHash(storedPassword(d)));
  EXPECT_TRUE(verifyPassword("0ld", storedPassword(d)));
  db.commit();
}

TEST(EmployeeRights, BitsAndCaptions) {
  // 0x20000 is 1 << 17. The value 0x20800 below is 0x20000 + 0x800, so two bits are set; it grants
  // useStaff and does not grant useSettings.
  EXPECT_EQ(rightMask(useForceLogout), 0x20000);
  EXPECT_TRUE(hasRight(0x20800, useStaff));
  EXPECT_FALSE(hasRight(0x20800, useSettings));
  // The sizes pin the caption tables: an entry added or dropped has to be matched here.
  EXPECT_EQ(std::size(useRights), 19u);
  EXPECT_EQ(std::size(insertRights), 11u);
  EXPECT_EQ(std::size(updateRights), 17u);
  EXPECT_EQ(std::size(deleteRights), 13u);
  EXPECT_EQ(std::size(orderNoteRights), 8u);
  // The bits the server checks most, with their captions.
  EXPECT_STREQ(useRights[useStaff].caption, "員工管理");
  EXPECT_STREQ(insertRights[insertGoodsReceived].caption, "入貨管理");
  EXPECT_STREQ(updateRights[updateShopSettings].caption, "店鋪設定");
  EXPECT_STREQ(deleteRights[deleteSales].caption, "銷售管理");
}

}  // namespace
