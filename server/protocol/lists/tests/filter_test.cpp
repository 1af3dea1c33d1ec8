// The filter grammar against the filter texts the client's list screens
// build: what it accepts runs as a query on a real database file (so every
// allow-list entry and every accepted shape compiles for its table), and
// what it refuses never reaches a query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/goods_received.h"
#include "schema/password.h"
#include "schema/product.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "server/protocol/lists/filter.h"
#include "testing/temp_dir.h"

namespace {

// Allow-lists shaped like those of the screens the texts come from.
const FilterField salesFields[] = {
    {"id", "id", FieldKind::integer},
    {"branch", "branch", FieldKind::reference},
    {"customer", "customer", FieldKind::reference},
    {"customer.name", "customer.name", FieldKind::text},
    {"init", "init", FieldKind::text},
    {"count", "count", FieldKind::integer},
    {"remark", "remark", FieldKind::text},
    {"items[].product.name", "items[i].product.name", FieldKind::text},
    {"receive1", "receive1", FieldKind::real},
    {"receive2", "receive2", FieldKind::real},
    {"payment", "payment", FieldKind::reference},
    {"payment2", "payment2", FieldKind::reference},
    {"cancel", "cancel", FieldKind::boolean},
    {"couponUse", "couponUse", FieldKind::real},
};
// An entry gives the field as the grammar looks it up, with [] in place of the index variable,
// then its path in the query, then the kind that decides which operators and values it takes. A
// field missing from the array, such as posted, is refused even though the table may have it.
const FilterVocabulary sales{salesFields};

const FilterField transferFields[] = {
    {"from", "from", FieldKind::reference},
    {"to", "to", FieldKind::reference},
    {"id", "id", FieldKind::integer},
    {"cancel", "cancel", FieldKind::boolean},
};
const FilterVocabulary transfers{transferFields};

const FilterField goodsFields[] = {
    {"branch", "branch", FieldKind::reference},
    {"id", "id", FieldKind::integer},
    {"supplier.name", "supplier.name", FieldKind::text},
    {"remark2", "remark2", FieldKind::text},
    {"pItems[].product.name", "pItems[i].product.name", FieldKind::text},
    {"pItems[].product.barcode", "pItems[i].product.barcode", FieldKind::text},
    {"cancel", "cancel", FieldKind::boolean},
    {"payDate.stamp", "payDate.stamp", FieldKind::integer},
};
// payDate.stamp is an integer to the grammar, so a period is written as two comparisons on the
// stamp.
const FilterVocabulary goods{goodsFields};

const FilterField customerFields[] = {
    {"category.name", "category.name", FieldKind::text},
    {"id", "id", FieldKind::text},
    {"cards[].id", "cards[i].id", FieldKind::text},
    {"name", "name", FieldKind::text},
    {"telephone", "telephone", FieldKind::text},
};
// id is a text here but an integer in the sales list: the kind belongs to the list's field, not to
// its name.
const FilterVocabulary customers{customerFields};

const FilterField employeeFields[] = {
    {"id", "id", FieldKind::text},
    {"password", "password", FieldKind::password},
};
// The password kind keeps this term out of the query: it is parsed, set aside and compared by
// passwordMatches.
const FilterVocabulary employees{employeeFields};

const FilterField productFields[] = {
    {"category.name", "category.name", FieldKind::text},
    {"name", "name", FieldKind::text},
    {"barcode", "barcode", FieldKind::text},
    {"canSale", "canSale", FieldKind::boolean},
    {"noStock", "noStock", FieldKind::boolean},
};
// Fields to sort by are separate from fields to filter by: id can order this list but is no filter
// field of it.
const OrderField productOrder[] = {{"id", "id"}, {"barcode", "barcode"}, {"name", "name"}};
// The only vocabulary here with order fields; an order by in a list without them is refused.
const FilterVocabulary products{productFields, productOrder};

// The text continues a condition that is already there, so unless it is empty it must begin with
// and.
constexpr FilterPlace after = FilterPlace::appended;
// The text is the whole condition, so a leading and is refused.
constexpr FilterPlace whole = FilterPlace::whole;

// One filter text with the list it is meant for, the table it must compile against, and the form
// it is expected to take.
struct Case {
  const FilterVocabulary* vocabulary;
  dbTableDescriptor* table;
  FilterPlace place;
  std::string text;
  std::string runs;  // describe(); "" for the empty filter
};

// What describe() answers for a filter that was not accepted, so one comparison covers both
// outcomes.
const char* const refused = "(refused)";

class FilterGrammar : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal check: if the database does not open, the test body is skipped.
    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
    // Tests start in a shared transaction, which is enough for reading. One that inserts must end
    // it and begin an exclusive one.
    db.beginTransaction(dbDatabase::dbSharedLock);
  }
  void TearDown() override {
    // Ends whichever transaction is open, the shared one from SetUp or one the test began itself,
    // before the file is closed.
    db.commit();
    db.close();
  }

  // Compares the parsed form first, then runs what was accepted on the empty table. This catches
  // an allow-list entry whose path the table does not have, which comparing texts alone would
  // miss.
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      ListFilter f(c.text, *c.vocabulary, c.place);
      EXPECT_EQ(f.describe(), c.runs);
      // A refused filter has no condition to add, so nothing is prepared or run for it.
      if (f.refused()) continue;
      // What is accepted compiles for its table and runs.
      dbQuery q;
      // An appended filter begins with and, so it needs a condition in front of it, as it has in a
      // real list.
      if (c.place == after) q.add("oid>0");
      f.addCondition(q);
      // The order must be added after the condition, as order by closes the query.
      f.addOrder(q);
      EXPECT_TRUE(q.prepare(c.table));
      dbAnyCursor cursor(*c.table, dbCursorViewOnly, nullptr);
      // The table is empty, so zero rows is the expected result; the point is that the query runs
      // at all.
      EXPECT_EQ(cursor.select(q, dbCursorViewOnly), 0u);
    }
  }

  // Declared before db so that it is destroyed after it: the directory must outlast the database
  // file kept in it.
  testing_support::TempDir dir;
  ostixDatabase db;
};

// describe() writes the bound values back into the text, with quotes doubled again. Small
// differences are evened out: <> becomes !=, a missing blank before the first and is added, and
// the blank after a comma in the order is dropped. Everything else keeps its wording and brackets.
TEST_F(FilterGrammar, TheScreensFiltersRunAsWrittenWithEveryValueBound) {
  dbTableDescriptor* so = &SO::dbDescriptor;
  dbTableDescriptor* shift = &Shift::dbDescriptor;
  dbTableDescriptor* po = &PO::dbDescriptor;
  dbTableDescriptor* customer = &Customer::dbDescriptor;
  dbTableDescriptor* product = &Product::dbDescriptor;
  check({
      {&sales, so, after, "", ""},
      {&sales, so, after, " and init='AB' and count=12345678", " and init='AB' and count=12345678"},
      {&sales, so, whole, "id=1234", "id=1234"},
      {&sales, so, after, "and branch=3 and customer!=null and customer.name like '%王''s%' and cancel=false",
       " and branch=3 and customer!=null and customer.name like '%王''s%' and cancel=false"},
      {&sales, so, after, " and exists i:(items[i].product.name like '%茶%') and couponUse>0",
       " and exists i:(items[i].product.name like '%茶%') and couponUse>0"},
      {&sales, so, after, " and (receive1!=0 and payment=5 or receive2<>0 and payment2=5) and cancel=true",
       " and (receive1!=0 and payment=5 or receive2!=0 and payment2=5) and cancel=true"},
      {&sales, so, after, " and count=-12 and receive1>=0.5", " and count=-12 and receive1>=0.5"},
      // The connectives keep their order, so precedence is what it was.
      {&sales, so, after, "and count=1 or count=2", " and count=1 or count=2"},
      {&transfers, shift, after, "and (from=3 or to=3) and id=12 and cancel=false",
       " and (from=3 or to=3) and id=12 and cancel=false"},
      {&goods, po, after,
       "and branch=2 and supplier.name like '%A%' and remark2 like '%7%' and exists "
       "i:(pItems[i].product.barcode='471') and cancel=false and payDate.stamp>=1700000000 and "
       "payDate.stamp<=1700086399",
       " and branch=2 and supplier.name like '%A%' and remark2 like '%7%' and exists "
       "i:(pItems[i].product.barcode='471') and cancel=false and payDate.stamp>=1700000000 and "
       "payDate.stamp<=1700086399"},
      {&goods, po, after, " and payDate.stamp!=0", " and payDate.stamp!=0"},
      {&customers, customer, whole,
       "category.name='VIP' and (exists i:(cards[i].id like '%12%') or id like '%12%') and telephone like '%9%'",
       "category.name='VIP' and (exists i:(cards[i].id like '%12%') or id like '%12%') and telephone like '%9%'"},
      {&customers, customer, whole, "", ""},
      {&products, product, whole, " order by id", " order by id"},
      {&products, product, whole, "category.name='飲品' and name like '%茶' and canSale=true order by name",
       "category.name='飲品' and name like '%茶' and canSale=true order by name"},
      {&products, product, whole, "barcode='471' and noStock=false order by barcode desc, name",
       "barcode='471' and noStock=false order by barcode desc,name"},
      {&products, product, whole, "name like '%50!%%' escape '!'", "name like '%50!%%' escape '!'"},
  });
}

// The cases sit close to accepted texts, so a change that loosens one rule shows up in its own
// case. The literal of 4097 characters and the 40 nested brackets check that length and depth are
// limited. References take only equality with a number or null, and booleans only true or false.
TEST_F(FilterGrammar, AnythingElseIsRefused) {
  dbTableDescriptor* so = &SO::dbDescriptor;
  dbTableDescriptor* customer = &Customer::dbDescriptor;
  dbTableDescriptor* product = &Product::dbDescriptor;
  check({
      // Not a field term.
      {&sales, so, after, " and 1=1", refused},
      {&sales, so, after, " and count=length(remark)", refused},
      {&sales, so, after, " and count=count", refused},
      {&sales, so, after, " and upper(remark)='A'", refused},
      // Fields off the allow-list, and a password where the list has none.
      {&sales, so, after, " and password='x'", refused},
      {&sales, so, after, " and posted=false", refused},
      {&sales, so, after, " and customer.password='x'", refused},
      {&customers, customer, whole, "category.id='1'", refused},
      // Values of the wrong kind.
      {&sales, so, after, " and remark like 5", refused},
      {&sales, so, after, " and count='12'", refused},
      {&sales, so, after, " and count=12abc", refused},
      {&sales, so, after, " and count like '1%'", refused},
      {&sales, so, after, " and cancel=1", refused},
      {&sales, so, after, " and cancel>false", refused},
      {&sales, so, after, " and branch>3", refused},
      {&sales, so, after, " and branch=null or 1", refused},
      {&sales, so, after, " and remark=null", refused},
      // Out of place or out of the grammar.
      {&sales, so, after, "count=12", refused},
      {&sales, so, after, " or count=12", refused},
      {&sales, so, whole, "and count=12", refused},
      {&sales, so, after, " AND count=12", refused},
      {&sales, so, after, " and count=12 order by id", refused},
      {&sales, so, after, " and not cancel=true", refused},
      {&sales, so, after, " and count in (1,2)", refused},
      {&sales, so, after, " and count between 1 and 2", refused},
      {&sales, so, after, " and count=1 and", refused},
      {&sales, so, after, " and ()", refused},
      {&sales, so, after, " and count=1)", refused},
      {&sales, so, after, " and remark='x'; count=1", refused},
      {&sales, so, after, " and remark='open", refused},
      {&sales, so, after, " and remark=\"x\"", refused},
      {&sales, so, after, " and remark='" + std::string(4097, 'x') + "'", refused},
      {&sales, so, after, " and remark='x' escape '!'", refused},
      {&sales, so, after, " and remark like 'x' escape '%'", refused},
      {&sales, so, after, " and remark like 'x' escape '!!'", refused},
      // Element fields only inside their own exists, one level deep.
      {&sales, so, after, " and items[i].product.name='x'", refused},
      {&sales, so, after, " and exists i:(items[j].product.name='x')", refused},
      {&sales, so, after, " and exists i:(exists j:(items[j].product.name='x'))", refused},
      {&sales, so, after, " and exists i:(items[i]='x')", refused},
      {&sales, so, after, " and " + std::string(40, '(') + "count=1" + std::string(40, ')'), refused},
      // Orders only from the list's own order fields.
      {&products, product, whole, "order by purchaseCost", refused},
      {&products, product, whole, "name='x' order by", refused},
      {&products, product, whole, "name='x' order by name desc desc", refused},
  });
}

// describe() shows the password as *** and puts it last wherever it stood, because it is no longer
// part of the condition. With or, inside brackets or with != it could not be applied as one
// separate check on the rows found, so those forms are refused.
TEST_F(FilterGrammar, APasswordTermIsCheckedAgainstTheHashNeverQueried) {
  dbTableDescriptor* employee = &Employee::dbDescriptor;
  check({
      {&employees, employee, whole, "id='A1' and password='p''w'", "id='A1' and password=***"},
      {&employees, employee, whole, "password='pw' and id='A1'", "id='A1' and password=***"},
      {&employees, employee, whole, "password='pw'", "password=***"},
      // Only where it narrows the whole answer, only by equality, only once.
      {&employees, employee, whole, "id='A1' or password='pw'", refused},
      {&employees, employee, whole, "(password='pw')", refused},
      {&employees, employee, whole, "id='A1' and password!='pw'", refused},
      {&employees, employee, whole, "password='a' and password='b'", refused},
  });
  ListFilter f("id='A1' and password='p''w'", employees, whole);
  EXPECT_TRUE(f.hasPassword());
  // The doubled quote in the filter stands for one quote, so the value to match is p'w.
  const std::string hash = hashPassword("p'w");
  EXPECT_TRUE(f.passwordMatches(hash));
  EXPECT_FALSE(f.passwordMatches(hashPassword("pw")));
  // passwordMatches takes the stored value, which may be a hash or clear text; the trailing blank
  // alone makes this one differ.
  EXPECT_FALSE(f.passwordMatches("p'w ")) << "a clear text of an older file is compared exactly";
  // Without a password term any stored value matches, so a caller can ask for each row without
  // first checking hasPassword().
  EXPECT_TRUE(ListFilter("id='A1'", employees, whole).passwordMatches("anything"));
}

TEST_F(FilterGrammar, TypedTextInAContainsPatternMatchesOnlyItself) {
  // Inserting needs an exclusive transaction, so the shared one from SetUp is ended first.
  // TearDown commits the new one.
  db.commit();
  db.beginExclusive();
  // The near misses are deliberate: with % and _ left as wildcards, typing 50%_ would also find
  // 50x_off and 50%xoff, and AB shows that a typed ! has to be present in the name.
  for (const char* name : {"50%_off", "50x_off", "50%xoff", "A!B", "AB", "咖啡"}) {
    Product p;
    p.name = name;
    insert(p);
  }
  struct Row {
    std::string typed;
    std::vector<std::string> found;
  };
  // An empty text gives a pattern without any condition on the name, so all six come back, in the
  // order they were stored.
  const Row rows[] = {
      {"50%_", {"50%_off"}},
      {"!", {"A!B"}},
      {"啡", {"咖啡"}},
      {"", {"50%_off", "50x_off", "50%xoff", "A!B", "AB", "咖啡"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    // For 50%_ the pattern is %50!%!_%: the outer signs match anything and the inner ones only
    // themselves.
    const std::string pattern = containsPattern(r.typed);
    // Points into pattern's own buffer, so pattern has to stay alive and unchanged until the
    // select has run.
    const char* bound = pattern.c_str();
    dbQuery q;
    // The escape character must be the one containsPattern puts in; with another one the ! signs
    // would be searched for as text.
    q.add("name like ").bind(bound).add(" escape '!'");
    dbCursor<Product> c;
    std::vector<std::string> found;
    // If nothing is selected the loop starts with a null pointer and ends at once, leaving found
    // empty.
    for (Product* p = c.select(q) ? c.current() : nullptr; p != nullptr; p = c.next()) found.push_back(p->name);
    EXPECT_EQ(found, r.found);
  }
  // The escape character is escaped as well: %, _ and ! become !%, !_ and !!, and a bare % is put
  // at both ends.
  EXPECT_EQ(containsPattern("5%_!"), "%5!%!_!!%");
}

}  // namespace
