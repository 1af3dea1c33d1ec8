// The interpreter against records stored in a real database file: values
// of expressions, conditions on records, parameters read at evaluation time.
#include <gtest/gtest.h>

#include <cinttypes>
#include <random>
#include <string>

#include "engine/tests/query_test_support.h"
#include "testing/temp_dir.h"

using namespace query_test;

namespace {

// Compiles query text and runs the resulting tree directly on stored records, with no cursor in
// between. SetUp starts one exclusive transaction and stores two categories and then two products,
// in that order because the apple refers to both categories by id; TearDown rolls the transaction
// back. value() evaluates a single expression on the apple, while select() evaluates a condition
// on the apple and then on the banana. Both turn a result or an error into text, so the tests can
// compare plain strings. The tests with parameters bind variables and change them between runs of
// the same query.
class Interpret : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open("interpret", dir.file("interpret.jov").c_str()));
    ASSERT_TRUE(db.beginExclusive());
    fruit = RecordImage(category).text("name", "Fruit").set<std::int32_t>("rank", 1).insert(db);
    nut = RecordImage(category).text("name", "Nut").set<std::int32_t>("rank", 2).insert(db);
    oid_t options[2] = {fruit, nut};
    signed char bytes[2] = {1, 2};
    std::int32_t counts[2] = {5, 6};
    apple = RecordImage(product)
                .set<std::int32_t>("price", 10)
                .text("name", "Apple")
                .set<bool>("canSale", true)
                .set<std::int8_t>("small", -3)
                .set<std::int16_t>("mid", 300)
                .set<std::int64_t>("big", std::int64_t(1) << 40)
                .set<float>("amount", 1.5f)
                .set<double>("cost", 2.25)
                .set<oid_t>("category", fruit)
                .array("options", options, 2, 4)
                .array("bytes", bytes, 2, 1)
                .array("counts", counts, 2, 4)
                .texts("tags", {"ab", "cd"})
                .set<std::int32_t>("transDate.stamp", 2500)
                .bytes("raw", "ABCDEFGH", 8)
                .insert(db);
    // The banana leaves its category and arrays unset, and the conditions below rely on that: the
    // category reads as null, and a loop over one of the arrays finds nothing.
    banana = RecordImage(product)
                 .set<std::int32_t>("price", 20)
                 .text("name", "Banana")
                 .set<std::int32_t>("transDate.stamp", 7000)
                 .insert(db);
  }
  void TearDown() override {
    db.rollback();
    db.close();
  }

  static std::string describe(const dbException& e) {
    // Some errors carry a message, others just a number. An index error shows the offending index,
    // as in "class 3: 5"; a message is shown as it is, including a newline at its end.
    return "class " + std::to_string(e.getErrCode()) + ": " + (e.getMsg() != nullptr ? e.getMsg() : std::to_string(e.getArg()));
  }

  // Letters of the records (A apple, B banana) the condition holds for, or
  // the error of the first record that raised one.
  std::string select(dbQuery& q) {
    // The shared pointer keeps the compiled form, and so the tree used in the loop, alive until
    // this method returns.
    const std::shared_ptr<const dbCompiledQuery> form = q.prepare(&product);
    if (form == nullptr) return "error: " + db.lastMessage;
    std::string result;
    const char* letters = "AB";
    oid_t ids[2] = {apple, banana};
    for (int i = 0; i < 2; i++) {
      dbInheritedAttribute attr(&db, reinterpret_cast<const char*>(db.getRow(ids[i])), ids[i],
                                db.getTableRow(product.tableId));
      try {
        if (dbEvaluateCondition(form->tree, attr)) result += letters[i];
      } catch (const dbException& e) {
        // An error ends the run but keeps the letters found so far: "A!class 8: ..." says that the
        // apple matched and the banana raised the error.
        return result + "!" + describe(e);
      }
    }
    return result;
  }
  std::string select(const char* text) {
    dbQuery q;
    dbQueryTestPeer::addText(q, text);
    return select(q);
  }

  // The value of an expression evaluated on the apple record.
  std::string value(const char* expression) {
    // An ORDER BY item can be an expression of any type, so this route reaches values that could
    // not stand as a condition on their own, such as 2^10.
    dbQuery q("order by ");
    dbQueryTestPeer::addText(q, expression);
    const std::shared_ptr<const dbCompiledQuery> form = q.prepare(&product);
    if (form == nullptr) return "error: " + db.lastMessage;
    const dbOrderItem* order = form->order;
    // A plain stored field compiles to an order item without an expression, so there is no tree to
    // evaluate; "category" ends here, while "category.parent" goes on.
    if (order == nullptr || order->expr == nullptr) return "not an expression";
    dbInheritedAttribute attr(&db, reinterpret_cast<const char*>(db.getRow(apple)), apple);
    dbEvalValue v;
    try {
      dbEvaluate(order->expr, attr, v);
    } catch (const dbException& e) {
      return describe(e);
    }
    char buffer[64];
    switch (order->expr->type) {
      case tpInteger:
        return std::to_string(v.ivalue);
      case tpReal:
        // Seventeen significant digits tell any two doubles apart, so a result that is off in its
        // last bit would not print as the expected text.
        std::snprintf(buffer, sizeof buffer, "%.17g", v.fvalue);
        return buffer;
      case tpBoolean:
        return v.bvalue ? "true" : "false";
      case tpReference:
        return "#" + std::to_string(v.oid);
      default:
        // The size of a string value counts its terminating zero: 'abc' has size 4, and 3
        // characters are taken.
        return "'" + std::string(v.str.chars, v.str.size - 1) + "'";
    }
  }

  // Members are destroyed in reverse order, so the database goes first, while the table
  // descriptors and the folder holding its file still exist.
  testing_support::TempDir dir;
  dbTableDescriptor category{"Category", nullptr, sizeof(Category), categoryFields};
  dbTableDescriptor product{"Product", nullptr, sizeof(Product), productFields};
  QuietDatabase db;
  oid_t fruit = 0, nut = 0, apple = 0, banana = 0;
};

struct ValueCase {
  const char* expression;
  const char* expected;
};

// Integers have 64 bits and wrap: 2^63 gives the lowest value, 2^64 gives 0, and the lowest value
// divided by -1 gives itself instead of trapping. A negative power of an integer is cut to an
// integer, so 2^-1 is 0, while 2.0^-2 is 0.25. The sign binds tighter than the power, so -2^2 is
// 4, and powers group from the right: 2^3^2 is 2^9 = 512. Between integers, "and" and "or" work on
// bits: 5 and 3 is 101 & 011 = 1.
TEST_F(Interpret, ArithmeticConversionsAndStrings) {
  // A hex escape in C++ takes in every hex digit that follows, so the literals are split after
  // \xA5 and \xA4; otherwise the next letters would become part of the escape. The letter right
  // after such a high byte keeps its case, and bytes compare as unsigned, which puts \xA4 after
  // 'z'. Indexes start at 0 and exclude the terminator: 'abc'[1] is 98, 'abc'[3] an error.
  static const ValueCase cases[] = {
      {"2^10", "1024"},
      {"2^64", "0"},
      {"2^63", "-9223372036854775808"},
      {"2^-1", "0"},
      {"3^-1", "0"},
      {"1^-5", "1"},
      {"1*(-1)^-3", "-1"},
      {"3^3", "27"},
      {"-2^2", "4"},
      {"2^3^2", "512"},
      {"0^-1", "class 2: Raise zero to negative power"},
      {"0.0^-1", "class 2: Raise zero to negative power"},
      {"0.0^-1.0", "class 2: Raise zero to negative power"},
      {"1*(-8.0)^0.5", "class 2: Power operator returns complex result"},
      {"2.0^-2", "0.25"},
      {"4^0.5", "2"},
      {"7/-2", "-3"},
      {"1*(-9223372036854775807-1)/-1", "-9223372036854775808"},
      {"1/0", "class 2: Division by zero"},
      {"1.5/0", "class 2: Division by zero"},
      {"abs(-3) + abs(-2.5)", "5.5"},
      {"5 and 3", "1"},
      {"5 or 2", "7"},
      {"not 0", "-1"},
      {"integer(-2.7)", "-2"},
      {"integer(1e300)", "-9223372036854775808"},
      {"real(3)/2", "1.5"},
      {"string(1.5)", "'1.500000'"},
      {"string(-12)", "'-12'"},
      {"string(1)||'x'", "'1x'"},
      {"'ab'+'cdefg'", "'abcdefg'"},
      {"length('abc')", "3"},
      {"'abc'[1]", "98"},
      {"'abc'[3]", "class 3: 3"},
      {"'abc'[-1]", "class 3: -1"},
      {"counts[1]", "6"},
      {"counts[2]", "class 3: 2"},
      {"upper('ab\xA5" "ac')", "'AB\xA5" "aC'"},
      {"lower('AB\xA4" "AC')", "'ab\xA4" "Ac'"},
      {"'abc' < 'abd' and 'b' > 'abc' and '\xA4\x40' > 'z'", "true"},
      {"'abc' like 'a%' and 'abc' like 'a_c' and '' like '%' and 'abc' like '%c%%'", "true"},
      {"'ab' like 'a_c' or 'a' like ''", "false"},
      {"'x%y' like 'x!%y' escape '!'", "true"},
      {"'xzy' like 'x!%y' escape '!'", "false"},
      {"'x!y' like 'x!!y' escape '!' and 'x_y' like 'x!_y' escape '!' and 'ab' like 'ab' escape ''", "true"},
      {"'\xA4\x40' like '\xA4_'", "true"},  // bytes, not characters
      {"'ab' in 'xaby' and not 'ba' in 'xaby' and '' in 'x'", "true"},
      {"1 between 1 and 1 and 'b' between 'a' and 'c' and not 2.5 between 1 and 2", "true"},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(value(c.expression), c.expected) << c.expression;
  EXPECT_EQ(value("category"), "not an expression") << "a stored field is an ORDER BY field, not an expression";
  // The category record was stored without a parent, so the path ends in the null reference, id 0.
  EXPECT_EQ(value("category.parent"), "#0");
  EXPECT_EQ(value("options[1]"), "#" + std::to_string(nut));
}

struct SelectCase {
  const char* condition;
  const char* selected;
};

TEST_F(Interpret, ConditionsOnStoredRecords) {
  // "257 in bytes" holds because the value is compared in the element's width: 257 is 0x101, and
  // its low byte 1 is the first element. An index past the end raises an error in a plain
  // condition, as options[5] does, but ends the search quietly when it is the variable of
  // "exists". "and" skips its right side once the left is false, which lets "category is not null"
  // guard the path after it. 110 is the letter n, found in Banana but not in Apple.
  static const SelectCase cases[] = {
      {"", "AB"},
      {"price=10", "A"},
      {"price>10", "B"},
      {"name like 'B%'", "B"},
      {"upper(name)='APPLE'", "A"},
      {"length(name)=6", "B"},
      {"name in ('Apple', 'Cherry')", "A"},
      {"canSale", "A"},
      {"not canSale", "B"},
      {"small=-3 and mid=300 and big=1099511627776 and amount=1.5 and cost=2.25", "A"},
      {"category is null", "B"},
      {"category.name='Fruit'", "A!class 8: Null object reference is accessed\n"},
      {"category is not null and category.name='Fruit'", "A"},
      {"257 in bytes and 6 in counts and 'cd' in tags", "A"},
      {"length(options)=2 and length(bytes)=0", ""},
      {"options[5].rank=1", "!class 3: 5"},
      {"transDate.thousands=7", "B"},
      {"transDate.stamp between 2000 and 3000", "A"},
      {"current=first", "A"},
      {"current=last", "B"},
      {"first.price=10", "AB"},
      {"exists i:(options[i].rank=2)", "A"},
      {"exists i:(tags[i] like 'c%')", "A"},
      {"exists i:(exists j:(options[i].rank < options[j].rank))", "A"},
      {"exists i:(name[i]=110)", "B"},
      {"exists i:(exists j:(counts[j]=counts[i]+1))", "A"},
      // Bodies that stop reading their variable end the iteration.
      {"exists i:(price=99 and counts[i]=0)", ""},
      {"exists i:(price=20 or counts[i]=6)", "AB"},
      {"exists i:(exists j:(price=99 and counts[i]=counts[j]))", ""},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(select(c.condition), c.selected) << c.condition;
}

TEST_F(Interpret, ParametersAreReadWhenTheQueryRuns) {
  std::int32_t price = 10;
  const char* name = nullptr;
  dbReference<Category> ref(nut);
  dbArray<dbReference<Category>> refs;
  dbArray<dbReference<Category>>* noRefs = nullptr;
  char raw[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  dbQuery byPrice;
  // Assignment binds tighter than the comma, so this sets the text first and then appends the
  // variable through the overloaded comma. The query refers to the variable itself and not to its
  // value of the moment, so price must outlive the query.
  byPrice = "price=", price;
  EXPECT_EQ(select(byPrice), "A");
  price = 20;
  EXPECT_EQ(select(byPrice), "B") << "no recompilation needed";

  dbQuery byName;
  byName = "name=", name, " or name||'x'=", name;
  EXPECT_EQ(select(byName), "") << "a null text reads as empty";
  name = "Banana";
  EXPECT_EQ(select(byName), "B");

  dbQuery member;
  // The three parts are tried with different holders of nothing: refs is an empty array and noRefs
  // a null pointer to one, and both simply contain no category. At first the apple matches through
  // options[1], which is nut.
  member = "exists i:(options[i]=", ref, ") or category in ", refs, " or category in ", noRefs;
  EXPECT_EQ(select(member), "A");
  ref = dbReference<Category>(0);
  EXPECT_EQ(select(member), "");
  dbArray<dbReference<Category>>::allocateArray(&refs, nullptr, 2);
  refs[0] = dbReference<Category>(nut);
  refs[1] = dbReference<Category>(fruit);
  // ref is still null, so the match now comes from refs, which holds the apple's category fruit.
  // The banana's null category is not in it.
  EXPECT_EQ(select(member), "A");

  dbQuery rawEqual;
  rawEqual.add("raw=").bindRaw(raw).add(" and raw between raw and ").bindRaw(raw);
  EXPECT_EQ(select(rawEqual), "A");

  dbQuery through;
  // The path starts at the parameter and not at the record, so the outcome is the same for both
  // products: nut has rank 2, which gives "AB", and an error shows up at the first record.
  through.bindRef(ref, &category).add(".rank=2");
  EXPECT_EQ(select(through), "!class 8: Null object reference is accessed\n");
  ref = dbReference<Category>(nut);
  EXPECT_EQ(select(through), "AB");
  ref = dbReference<Category>(dbBitmapId);  // not a record
  EXPECT_EQ(select(through), "!class 0: 0");
}

TEST_F(Interpret, LongStringsUseTheHeapAndTheShiftTableSearch) {
  // The fixed seed repeats the same texts in each run, so a failing round can be reproduced.
  std::mt19937 random(7);
  std::string text, pattern;
  const char* textPointer = nullptr;
  const char* patternPointer = nullptr;
  dbQuery q;
  q, patternPointer, " in ", textPointer;
  // Compiled once; the rounds below reuse this form and change just the two pointers it reads.
  ASSERT_TRUE(q.prepare(&product));
  dbInheritedAttribute attr(&db, reinterpret_cast<const char*>(db.getRow(apple)), apple);
  for (int round = 0; round < 300; round++) {
    text.clear();
    std::size_t length = round < 150 ? 600 : 1 + random() % 700;
    for (std::size_t i = 0; i < length; i++) text += "ab"[random() % 2];
    std::size_t start = random() % length;
    pattern = text.substr(start, 1 + random() % 12);
    // The texts consist of a and b, so one c guarantees a pattern that cannot be found.
    if (round % 3 == 0) pattern[random() % pattern.size()] = 'c';  // absent
    // Rounds 1 and 2 are not multiples of 3, so their patterns stay intact and must be found at
    // the very start and the very end of a text of 600 letters.
    if (round == 1) pattern = text.substr(0, 9);
    if (round == 2) pattern = text.substr(length - 9);
    // Set again in each round, because a string may move its characters when it is refilled.
    textPointer = text.c_str();
    patternPointer = pattern.c_str();
    EXPECT_EQ(dbEvaluateCondition(q.compiledForm()->tree, attr), text.find(pattern) != std::string::npos) << pattern << " in " << text;
  }

  std::string big(5000, 'x');
  const char* bigPointer = big.c_str();
  dbQuery concat;
  concat = "length(", bigPointer, "||", bigPointer, "||", bigPointer, ")=15000 and upper(", bigPointer, ")||",
  bigPointer, "<>''";
  EXPECT_EQ(select(concat), "AB");
}

}  // namespace
