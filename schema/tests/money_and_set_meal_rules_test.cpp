// The rules of cash entries, expenses and their categories, promotions and
// set meals with their categories, driven through the record steps on a
// real file as the server runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "schema/advanced_category.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/expense_category.h"
#include "schema/promotion.h"
#include "schema/record.h"
#include "schema/set_meal.h"
#include "schema/tests/schema_test_support.h"

namespace {

// Fixture whose helpers store, remove and read records, each ending its own transaction with a
// commit so that the next step starts from stored data. Records go in by two ways:
// storeWithoutRules() bypasses insertRecord() and so has no side effects, while added() goes
// through it and sets off the rules under test. Helpers that read copy the value out before they
// commit.
class MoneyRulesTest : public schema_test::SchemaDatabaseTest {
 protected:
  // A record of another family's table, stored without its rules, with its
  // `oid` written as the insert step does.
  template <class T>
  oid_t storeWithoutRules(const T& rec) {
    // The object id is known only once the row exists, so the row is inserted first and then
    // reopened with an update cursor to write its own id into it.
    const dbReference<T> ref = insert(rec);
    dbCursor<T> cursor(dbCursorForUpdate);
    cursor.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
    cursor.update();
    db.commit();
    return ref.getOid();
  }
  // Stored without rules, so the opening balance has no cash entry behind it and count<Cash>()
  // sees only the entries that a test causes.
  oid_t branch(double cash = 0.0) {
    Branch b;
    b.cash = cash;
    return storeWithoutRules(b);
  }
  double cashOf(oid_t branch) {
    dbCursor<Branch> branches;
    const double cash = branches.at(dbReference<Branch>(branch))->cash;
    db.commit();
    return cash;
  }
  // For inserts that must succeed. The check is not fatal: after a refusal the test goes on with
  // the answer cast to an object id, so the first failure reported is the one to read.
  template <class T>
  oid_t added(T& rec) {
    const std::int32_t id = insertRecord(db, rec);
    db.commit();
    EXPECT_GT(id, 0);
    return static_cast<oid_t>(id);
  }
  // Hands back the answer instead of checking it, because tests expect refusals here as well as
  // successes.
  template <class T>
  std::int32_t removed(oid_t oid) {
    const std::int32_t answer = removeRecord<T>(db, oid);
    db.commit();
    return answer;
  }
  // Goes through the insert rules, so the call itself moves the branch's cash by the amount,
  // negative amounts included.
  oid_t cashEntry(oid_t branch, float amount) {
    Cash c;
    c.branch = branch;
    c.amount = amount;
    return added(c);
  }
  oid_t expenseCategory(const char* name, bool paidInCash, const char* id = "") {
    ExpenseCategory c;
    c.name = name;
    c.id = id;
    c.cash = paidInCash;
    return added(c);
  }
  // The category decides whether this call also lowers the branch's cash: 50 under a category paid
  // in cash takes 50 off, under another category nothing.
  oid_t expense(oid_t branch, oid_t category, float amount) {
    Expense e;
    e.branch = branch;
    e.category = category;
    e.amount = amount;
    return added(e);
  }
  template <class T>
  std::uint32_t count() {
    // The cursor is untyped and driven by the table descriptor; selectAll() has no condition, so
    // its answer is the number of rows in the table.
    dbAnyCursor all(T::dbDescriptor, dbCursorViewOnly, nullptr);
    const std::uint32_t n = all.selectAll();
    db.commit();
    return n;
  }
  // The stored text of a string field, copied out of the transaction.
  template <class T>
  std::string text(oid_t oid, const char* T::*field) {
    dbCursor<T> cursor;
    const std::string value = cursor.at(dbReference<T>(oid))->*field;
    db.commit();
    return value;
  }
  // Reads the whole image under one shared lock, so it shows a single state. Two images compare
  // equal only if nothing that they record has changed in between.
  schema_test::DatabaseImage image() {
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    schema_test::DatabaseImage i = schema_test::databaseImage(db);
    db.commit();
    return i;
  }

  // A member, so that it exists from before SetUp until after TearDown and covers every record
  // step of a test.
  RuleScope scope;
};

// ---- cash ----------------------------------------------------------------------------------

TEST_F(MoneyRulesTest, CashEntriesMoveTheirBranchsCash) {
  const oid_t a = branch();
  const oid_t b = branch();
  const oid_t first = cashEntry(a, 100);
  cashEntry(a, -30);
  EXPECT_EQ(cashOf(a), 70.0);

  // The update moves the balance by the difference alone: 70 - 100 + 80 = 50.
  EXPECT_EQ(updateCashEntry(db, first, [](Cash& c) { c.amount = 80; }), recordDone);
  db.commit();
  EXPECT_EQ(cashOf(a), 50.0);

  // Moved and changed at once: 80 leaves the first branch, 75 reaches the other.
  EXPECT_EQ(updateCashEntry(db, first,
                            [&](Cash& c) {
                              c.branch = b;
                              c.amount = 75;
                            }),
            recordDone);
  db.commit();
  EXPECT_EQ(cashOf(a), -30.0);
  EXPECT_EQ(cashOf(b), 75.0);

  // Only the branch that the entry points to now gives its amount back: 75 - 75 = 0. The first
  // branch keeps the -30 of its other entry.
  EXPECT_EQ(removed<Cash>(first), recordDone);
  EXPECT_EQ(cashOf(b), 0.0);
  EXPECT_EQ(cashOf(a), -30.0);

  // No branch has the id 4242, so there is no balance to move and the entry is refused. The one
  // row counted below is the entry of -30.
  Cash nowhere;
  nowhere.branch = 4242;
  nowhere.amount = 5;
  EXPECT_EQ(insertRecord(db, nowhere), recordRefused);
  db.commit();
  EXPECT_EQ(count<Cash>(), 1u);
}

TEST_F(MoneyRulesTest, EntryUpdatesThatFailChangeNothing) {
  const oid_t a = branch(500);
  const oid_t gone = branch();
  {
    // Deleted through a cursor, past the removal rules, which leaves an object id that once named
    // a branch and no longer does.
    dbCursor<Branch> branches(dbCursorForUpdate);
    branches.at(dbReference<Branch>(gone));
    branches.removeCurrent();
    db.commit();
  }
  const oid_t entry = cashEntry(a, 100);
  const oid_t spent = expense(a, expenseCategory("Rent", true), 40);
  // Taken after all the setup: 500 + 100 - 40 = 560 in cash. Each case below has to leave exactly
  // this state.
  const schema_test::DatabaseImage before = image();
  EXPECT_EQ(cashOf(a), 560.0);

  struct Case {
    const char* what;
    std::function<std::int32_t()> update;
    std::int32_t answer;
  };
  // The stale cases shift the version one up and one down, so any difference counts, not just an
  // older copy. "No such entry" passes an expense's id to the cash update: an id that exists, but
  // in another table, is not found.
  const Case cases[] = {
      {"stale cash entry",
       [&] {
         return updateCashEntry(db, entry, [](Cash& c) {
           c.amount = 1;
           c.version += 1;
         });
       },
       recordStale},
      {"stale expense",
       [&] {
         return updateExpense(db, spent, [](Expense& e) {
           e.amount = 1;
           e.version -= 1;
         });
       },
       recordStale},
      {"no such entry", [&] { return updateCashEntry(db, spent, [](Cash& c) { c.amount = 1; }); }, recordNotFound},
      {"cash moved to a removed branch",
       [&] { return updateCashEntry(db, entry, [&](Cash& c) { c.branch = gone; }); }, recordRefused},
      {"expense moved to a removed branch",
       [&] { return updateExpense(db, spent, [&](Expense& e) { e.branch = gone; }); }, recordRefused},
      {"expense without category",
       [&] { return updateExpense(db, spent, [](Expense& e) { e.category = dbReference<ExpenseCategory>(); }); },
       recordRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.update(), c.answer);
    db.commit();  // what the serve loop does after every command
    // Compared after the commit, which would have stored anything a failed update had left half
    // done, such as cash taken off the old branch before the new one was found missing.
    EXPECT_EQ(image(), before);
  }
}

TEST_F(MoneyRulesTest, CashResetLeavesExactlyZero) {
  // An entry's amount is a float but the balance is a double. For -987654.321 the nearest float is
  // -987654.3125, so adding the entry's amount to the balance would leave about 0.0085 behind; the
  // reset has to arrive at exactly zero all the same. A balance of 0.0 still gets its entry here.
  const double balances[] = {1234.5, 1234.56, -987654.321, 0.0};
  for (double balance : balances) {
    SCOPED_TRACE(balance);
    const oid_t b = branch(balance);
    const std::int32_t id = resetBranchCash(db, b, 77);
    db.commit();
    ASSERT_GT(id, 0);
    EXPECT_EQ(cashOf(b), 0.0);
    dbCursor<Cash> entries;
    const Cash* e = entries.at(dbReference<Cash>(static_cast<oid_t>(id)));
    EXPECT_EQ(e->branch.getOid(), b);
    EXPECT_EQ(e->employee.getOid(), 77u);
    // The entry carries the negated balance rounded to float, so it may differ slightly from what
    // the branch really held.
    EXPECT_EQ(e->amount, static_cast<float>(-balance));
    EXPECT_STREQ(e->description, "現金歸零");
    EXPECT_EQ(e->transDate, dbDateTime::fromTime(schema_test::fixedNow));
    EXPECT_EQ(e->oid, id);
    // Ends the transaction only after the last check, because e points at the row under the
    // cursor.
    db.commit();
  }
  // An unknown branch is answered with recordNotFound here, whereas inserting an entry for one
  // gives recordRefused.
  EXPECT_EQ(resetBranchCash(db, 9999, 0), recordNotFound);
  db.commit();
}

TEST_F(MoneyRulesTest, DailyResetEmptiesEveryBranchWithCash) {
  const oid_t full = branch(250.75);
  const oid_t owing = branch(-12);
  const oid_t empty = branch(0);
  const oid_t dust = branch(1e-8);  // counts as zero
  // The answer is the number of branches that were reset: 250.75 and -12 count, 0 and 1e-8 do not.
  // The skipped 1e-8 also stays as it is instead of being cleared.
  EXPECT_EQ(resetCashOfEveryBranch(db), 2);
  db.commit();
  EXPECT_EQ(cashOf(full), 0.0);
  EXPECT_EQ(cashOf(owing), 0.0);
  EXPECT_EQ(cashOf(empty), 0.0);
  EXPECT_EQ(cashOf(dust), 1e-8);
  // One entry for each branch reset and none for the two skipped.
  EXPECT_EQ(count<Cash>(), 2u);
}

// ---- expenses ------------------------------------------------------------------------------

TEST_F(MoneyRulesTest, ExpensesPaidInCashMoveTheCash) {
  const oid_t shop = branch(200);
  const oid_t inCash = expenseCategory("Petty", true);
  const oid_t onAccount = expenseCategory("Invoice", false);
  struct Case {
    oid_t category;
    double afterInsert;
  };
  // From a balance of 200, an expense of 50 leaves 150 if its category is paid in cash and 200 if
  // not. Removal brings both back to 200, so the second case starts where the first did.
  const Case cases[] = {{inCash, 150}, {onAccount, 200}};
  for (const Case& c : cases) {
    const oid_t e = expense(shop, c.category, 50);
    EXPECT_EQ(cashOf(shop), c.afterInsert);
    EXPECT_EQ(removed<Expense>(e), recordDone);
    EXPECT_EQ(cashOf(shop), 200.0);
  }

  // Changing an expense moves the cash by what changed, the category's
  // switch included.
  const oid_t e = expense(shop, inCash, 50);
  // The old 50 comes back and the new 20 goes out: 150 + 50 - 20 = 180.
  EXPECT_EQ(updateExpense(db, e, [](Expense& x) { x.amount = 20; }), recordDone);
  db.commit();
  EXPECT_EQ(cashOf(shop), 180.0);
  // The new category does not touch the cash, so the 20 still out returns: 180 + 20 = 200.
  EXPECT_EQ(updateExpense(db, e, [&](Expense& x) { x.category = onAccount; }), recordDone);
  db.commit();
  EXPECT_EQ(cashOf(shop), 200.0);

  // The category is a good one, so the missing branch is the only ground for refusal.
  Expense nowhere;
  nowhere.branch = 4242;
  nowhere.category = inCash;
  nowhere.amount = 5;
  EXPECT_EQ(insertRecord(db, nowhere), recordRefused);
  db.commit();

  // A stored expense whose category has gone is not removed.
  const oid_t orphan = expense(shop, inCash, 10);
  {
    // Removed through a cursor because the category's own removal rule refuses while an expense
    // uses it.
    dbCursor<ExpenseCategory> categories(dbCursorForUpdate);
    categories.at(dbReference<ExpenseCategory>(inCash));
    categories.removeCurrent();
    db.commit();
  }
  EXPECT_EQ(removed<Expense>(orphan), recordRefused);
  // 200 - 10 = 190: the refused removal has given nothing back.
  EXPECT_EQ(cashOf(shop), 190.0);
}

// Taking an expense back (its removal, or its change) does what its insert
// did to the cash, whatever its category's cash switch says by then.
TEST_F(MoneyRulesTest, AnExpenseIsTakenBackAsItWasSpentAfterItsCategoryChanged) {
  struct Case {
    const char* what;
    bool paidInCash;  // the category when the expense was stored
    std::function<std::int32_t(oid_t expense)> takeBack;
  };
  const Case cases[] = {
      {"removed after the switch went off", true, [&](oid_t e) { return removed<Expense>(e); }},
      {"removed after the switch went on", false, [&](oid_t e) { return removed<Expense>(e); }},
      {"moved to a category with the switch as it was",
       true,
       [&](oid_t e) {
         // The switch of the first category is off by now, but the expense did take 50. The move
         // has to return that 50 and take it again under the new category, so that the removal
         // ends at 100; going by the old category's present switch would leave 150.
         const oid_t asItWas = expenseCategory("Petty again", true);
         const std::int32_t answer = updateExpense(db, e, [&](Expense& x) { x.category = asItWas; });
         db.commit();
         if (answer != recordDone) return answer;
         return removed<Expense>(e);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const oid_t shop = branch(100);
    // The case's text serves as the category name because names may not repeat within the table.
    const oid_t category = expenseCategory(c.what, c.paidInCash);
    const oid_t spent = expense(shop, category, 50);
    EXPECT_EQ(cashOf(shop), c.paidInCash ? 50.0 : 100.0);
    // Flipped after the expense was stored, so from here on the category says the opposite of what
    // the expense did to the cash.
    ASSERT_EQ(updateRecord<ExpenseCategory>(db, category, [&](ExpenseCategory& x) { x.cash = !c.paidInCash; }),
              recordDone);
    db.commit();
    EXPECT_EQ(c.takeBack(spent), recordDone);
    EXPECT_EQ(cashOf(shop), 100.0);
  }

  // An expense stored before expenses kept what they did is taken back by
  // its category's switch, as it always was.
  const oid_t shop = branch(100);
  Expense old;
  old.branch = shop;
  old.category = expenseCategory("Older", true);
  old.amount = 30;
  old.cashTaken = expenseCashUnrecorded;
  // Storing without rules took nothing from the cash, so the shop still holds 100 and the removal
  // alone adds 30, giving 130. The marker in cashTaken is what sends the rule back to the
  // category's switch.
  EXPECT_EQ(removed<Expense>(storeWithoutRules(old)), recordDone);
  EXPECT_EQ(cashOf(shop), 130.0);
}

TEST_F(MoneyRulesTest, AdvancedExpensesNeverTouchTheCash) {
  const oid_t shop = branch(100);
  AExpenseCategory category;
  category.name = "Repairs";
  const oid_t cat = added(category);
  struct Case {
    oid_t branch;
    oid_t category;
    std::int32_t answer;  // 0: accepted
  };
  // One accepted pair, then an unknown branch, an unknown category and a null category, each with
  // the other reference valid where one is needed.
  const Case cases[] = {
      {shop, cat, 0}, {4242, cat, recordRefused}, {shop, 4242, recordRefused}, {shop, 0, recordRefused}};
  for (const Case& c : cases) {
    AExpense e;
    e.branch = c.branch;
    e.category = c.category;
    e.amount = 30;
    const std::int32_t id = insertRecord(db, e);
    db.commit();
    if (c.answer == 0) {
      ASSERT_GT(id, 0);
      EXPECT_EQ(updateRecord<AExpense>(db, id, [](AExpense& x) { x.amount = 60; }), recordDone);
      db.commit();
      // Updates check the references again, not only inserts. The refusal leaves the record in
      // place, so the removal that follows still finds it.
      EXPECT_EQ(updateRecord<AExpense>(db, id, [](AExpense& x) { x.branch = 4242; }), recordRefused);
      EXPECT_EQ(removeRecord<AExpense>(db, id), recordDone);
      db.commit();
    } else {
      EXPECT_EQ(id, c.answer);
    }
    // Holds after the insert of 30, the change to 60 and the removal, as well as after each
    // refusal.
    EXPECT_EQ(cashOf(shop), 100.0);
  }
}

// ---- categories ----------------------------------------------------------------------------

TEST_F(MoneyRulesTest, ExpenseCategoriesAreNumberedNamedOnceAndKeptWhileUsed) {
  const oid_t first = expenseCategory("Cat 1", false);
  EXPECT_EQ(text<ExpenseCategory>(first, &ExpenseCategory::id), "101");
  // The temporary string lives until the end of the full expression, so the name pointer stays
  // valid while the record is being stored.
  for (int i = 2; i <= 9; i++) expenseCategory(("Cat " + std::to_string(i)).c_str(), false);
  // Tenth in the row that began with 101, so 110.
  EXPECT_EQ(text<ExpenseCategory>(expenseCategory("Cat 10", false), &ExpenseCategory::id), "110");
  EXPECT_EQ(text<ExpenseCategory>(expenseCategory("Own", false, "7"), &ExpenseCategory::id), "7");

  ExpenseCategory twin;
  twin.name = "Cat 1";
  EXPECT_EQ(insertRecord(db, twin), recordRefused);
  db.commit();
  // An update that keeps the name passes: the check for a name already taken must not trip over
  // the record itself.
  EXPECT_EQ(updateRecord<ExpenseCategory>(db, first, [](ExpenseCategory& c) { c.cash = true; }), recordDone);
  db.commit();
  EXPECT_EQ(updateRecord<ExpenseCategory>(db, first, [](ExpenseCategory& c) { c.name = "Cat 2"; }), recordRefused);
  db.commit();

  // The expense blocks the removal of its category; once it is gone, the same call succeeds.
  const oid_t used = expense(branch(), first, 5);
  EXPECT_EQ(removed<ExpenseCategory>(first), recordRefused);
  EXPECT_EQ(removed<Expense>(used), recordDone);
  EXPECT_EQ(removed<ExpenseCategory>(first), recordDone);
}

TEST_F(MoneyRulesTest, AdvancedExpenseCategoriesCountCodesAsTexts) {
  struct Step {
    const char* name;
    const char* id;
    const char* stored;
  };
  // "99" comes after "101" in text order, so it is the one counted on.
  const Step steps[] = {
      {"A", "", "101"}, {"B", "99", "99"}, {"C", "", "100"}, {"D", "", "100"}, {"E", "X1", "X1"}, {"F", "", ""},
  };
  oid_t a = 0;
  // The greatest code by text decides the next one. With "101" and "99" stored, C gets 99 + 1 =
  // 100; for D the greatest is still "99", so it gets 100 again. Codes may therefore repeat,
  // unlike names.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    AExpenseCategory c;
    c.name = s.name;
    c.id = s.id;
    const oid_t id = added(c);
    if (a == 0) a = id;
    EXPECT_EQ(text<AExpenseCategory>(id, &AExpenseCategory::id), s.stored);
  }

  AExpenseCategory twin;
  twin.name = "B";
  EXPECT_EQ(insertRecord(db, twin), recordRefused);
  // Writing the same name back is no clash, while taking B's name is.
  EXPECT_EQ(updateRecord<AExpenseCategory>(db, a, [](AExpenseCategory& c) { c.name = "A"; }), recordDone);
  db.commit();
  EXPECT_EQ(updateRecord<AExpenseCategory>(db, a, [](AExpenseCategory& c) { c.name = "B"; }), recordRefused);
  db.commit();

  AExpense e;
  e.branch = branch();
  e.category = a;
  const oid_t used = added(e);
  EXPECT_EQ(removed<AExpenseCategory>(a), recordRefused);
  EXPECT_EQ(removed<AExpense>(used), recordDone);
  EXPECT_EQ(removed<AExpenseCategory>(a), recordDone);
}

TEST_F(MoneyRulesTest, SetMealCategoriesAreNamedOnceAndKeptWhileUsed) {
  PackageCategory unnamed;
  EXPECT_EQ(insertRecord(db, unnamed), recordRefused);
  PackageCategory lunch;
  lunch.name = "Lunch";
  // 62 is 2 + 4 + 8 + 16 + 32, Monday to Friday with Sunday as bit 0; the 65 set further down is 1
  // + 64, Sunday and Saturday.
  lunch.week = 62;
  const oid_t lunchId = added(lunch);
  PackageCategory dinner;
  dinner.name = "Dinner";
  const oid_t dinnerId = added(dinner);
  PackageCategory twin;
  twin.name = "Lunch";
  EXPECT_EQ(insertRecord(db, twin), recordRefused);
  db.commit();

  std::int32_t seenOwnOid = 0;
  EXPECT_EQ(updatePackageCategory(db, lunchId,
                                  [&](PackageCategory& c) {
                                    c.week = 65;
                                    seenOwnOid = c.ownOid;
                                  }),
            recordDone);
  db.commit();
  EXPECT_EQ(updatePackageCategory(db, lunchId, [](PackageCategory& c) { c.name = "Dinner"; }), recordRefused);
  db.commit();
  {
    dbCursor<PackageCategory> categories;
    // The week from the accepted update is kept and the refused rename has left no trace.
    EXPECT_EQ(categories.at(dbReference<PackageCategory>(lunchId))->week, 65);
    EXPECT_STREQ(categories.current()->name, "Lunch");
    db.commit();
  }
  // An object id of another table names no set-meal category.
  const oid_t stranger = branch();
  // The two steps answer differently for an id from another table: the update does not find it,
  // the removal refuses it. The branch count at the end shows that the branch itself was not
  // deleted.
  EXPECT_EQ(updatePackageCategory(db, stranger, [](PackageCategory& c) { c.name = "X"; }), recordNotFound);
  EXPECT_EQ(removePackageCategory(db, stranger), recordRefused);
  db.commit();

  Package meal;
  meal.name = "Set A";
  meal.category = lunchId;
  const oid_t mealId = added(meal);
  EXPECT_EQ(removePackageCategory(db, lunchId), recordRefused);
  db.commit();
  EXPECT_EQ(removed<Package>(mealId), recordDone);
  EXPECT_EQ(removePackageCategory(db, lunchId), recordDone);
  EXPECT_EQ(removePackageCategory(db, dinnerId), recordDone);
  db.commit();
  EXPECT_EQ(count<PackageCategory>(), 0u);
  EXPECT_EQ(count<Branch>(), 1u);
}

TEST(SetMealWeek, OneBitPerWeekday) {
  // Sunday first.
  const std::string mondayToFriday = "0111110";
  const std::string weekend = "1000001";
  for (int day = 0; day < 7; day++) {
    SCOPED_TRACE(day);
    // The character at index day stands for bit day of the mask, so both strings read from Sunday
    // on the left to Saturday on the right.
    EXPECT_EQ(soldOnWeekday(62, day), mondayToFriday[day] == '1');
    EXPECT_EQ(soldOnWeekday(65, day), weekend[day] == '1');
    EXPECT_TRUE(soldOnWeekday(127, day));
    EXPECT_FALSE(soldOnWeekday(0, day));
  }
  // Days run from 0 to 6; 7 is no weekday even when every day is set.
  EXPECT_FALSE(soldOnWeekday(127, 7));
}

// ---- promotions and set meals --------------------------------------------------------------

TEST_F(MoneyRulesTest, PromotionsAreNamedOnceAndTakeTheirOffersAlong) {
  // Returns the raw answer instead of using added(), because one call below has to be refused.
  auto promotion = [&](const char* name, int offers) {
    Discount d;
    d.name = name;
    for (int i = 0; i < offers; i++) {
      DiscountItem item;
      item.price = static_cast<float>(i);
      item.quantity = 1;
      // The promotion holds references, so its offers must be rows before it is. They share its
      // transaction, as nothing is committed until insertRecord() has answered.
      d.items.append(insert(item));
    }
    const std::int32_t oid = insertRecord(db, d);
    db.commit();
    return oid;
  };
  const std::int32_t summer = promotion("Summer", 3);
  const std::int32_t winter = promotion("Winter", 2);
  const std::int32_t empty = promotion("Empty", 0);
  EXPECT_EQ(promotion("Summer", 1), recordRefused);  // rolls back its offer too
  ASSERT_GT(summer, 0);
  ASSERT_GT(winter, 0);
  ASSERT_GT(empty, 0);
  // 3 + 2 + 0 = 5; the offer made for the refused second "Summer" is not among them.
  EXPECT_EQ(count<DiscountItem>(), 5u);

  EXPECT_EQ(updateRecord<Discount>(db, summer, [](Discount& d) { d.stop = true; }), recordDone);
  db.commit();
  EXPECT_EQ(updateRecord<Discount>(db, summer, [](Discount& d) { d.name = "Winter"; }), recordRefused);
  db.commit();
  {
    dbCursor<Discount> promotions;
    // Changing another field leaves the list of offers whole.
    EXPECT_EQ(promotions.at(dbReference<Discount>(summer))->items.length(), 3u);
    EXPECT_TRUE(promotions.current()->stop);
    db.commit();
  }

  EXPECT_EQ(removed<Discount>(summer), recordDone);
  EXPECT_EQ(count<DiscountItem>(), 2u);  // only the other promotion's offers are left
  EXPECT_EQ(removed<Discount>(empty), recordDone);
  EXPECT_EQ(count<Discount>(), 1u);
}

TEST_F(MoneyRulesTest, SetMealsAreNumberedNamedOnceAndTakeTheirLinesAlong) {
  auto meal = [&](const char* name, std::int32_t id, int lines = 0) {
    Package p;
    p.name = name;
    p.id = id;
    for (int i = 0; i < lines; i++) {
      PackageItem line;
      line.quantity = i + 1;
      p.items.append(insert(line));
    }
    const std::int32_t oid = insertRecord(db, p);
    db.commit();
    return oid;
  };
  auto numberOf = [&](std::int32_t oid) {
    dbCursor<Package> meals;
    const std::int32_t id = meals.at(dbReference<Package>(static_cast<oid_t>(oid)))->id;
    db.commit();
    return id;
  };
  struct Case {
    const char* name;
    std::int32_t id;
    std::int32_t stored;
  };
  // A number of 0 asks for the next one, the highest stored plus one: 1 in an empty table, 8 after
  // 7. A number that is given is kept even if taken, as the second 2 shows; only names must be
  // unique.
  const Case cases[] = {{"One", 0, 1}, {"Two", 2, 2}, {"Seven", 7, 7}, {"Next", 0, 8}, {"Again", 2, 2}};
  std::vector<std::int32_t> oids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oids.push_back(meal(c.name, c.id));
    EXPECT_EQ(numberOf(oids.back()), c.stored);
  }
  EXPECT_EQ(meal("One", 0), recordRefused);
  // oids[0] is "One", so this writes its own name back and passes, whereas "Two" belongs to the
  // next meal.
  EXPECT_EQ(updateRecord<Package>(db, oids[0], [](Package& p) { p.name = "One"; }), recordDone);
  db.commit();
  EXPECT_EQ(updateRecord<Package>(db, oids[0], [](Package& p) { p.name = "Two"; }), recordRefused);
  db.commit();

  const std::int32_t full = meal("Full", 0, 3);
  meal("Other", 0, 1);
  // 3 + 1 lines. Removing "Full" deletes its three and leaves the one that belongs to "Other".
  EXPECT_EQ(count<PackageItem>(), 4u);
  EXPECT_EQ(removed<Package>(full), recordDone);
  EXPECT_EQ(count<PackageItem>(), 1u);
}

}  // namespace
