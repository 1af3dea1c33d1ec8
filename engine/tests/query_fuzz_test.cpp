// Random condition texts, with random bound parameters between their
// pieces, are compiled and, when they compile, evaluated on stored records:
// every outcome must be a compiled tree, a query error or an engine
// exception, never a crash or a hang. A short run is part of the suite;
// ZORVANTA_QUERY_FUZZ_ROUNDS=<n> (and ZORVANTA_QUERY_FUZZ_SEED) run longer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/query_test_support.h"
#include "testing/temp_dir.h"

using namespace query_test;

namespace {

// Single tokens for the word-soup half of round(). Beside field names, keywords and operators
// there are pieces meant to be refused: an unterminated literal, stray characters such as @ and ;,
// and 99999999999999999999, which is too large for 64 bits. AND and NOT are here because keywords
// are recognized in lower case, so these two read as unknown names.
const char* const vocabulary[] = {
    "price", "name", "canSale", "category", "options", "bytes", "counts", "tags", "transDate", "stamp",
    "thousands", "raw", "small", "mid", "big", "amount", "cost", "rank", "parent", "i", "j", "k", "x",
    "all", "abs", "and", "asc", "between", "by", "current", "desc", "escape", "exists", "first", "false",
    "follow", "from", "in", "is", "integer", "insert", "into", "last", "length", "like", "lower", "not",
    "null", "or", "order", "real", "select", "start", "string", "table", "true", "upper", "where",
    "(", ")", "[", "]", ".", ",", ":", "+", "-", "*", "/", "^", "=", "<>", "!=", ">", ">=", "<", "<=",
    "||", "|", "!", "0", "1", "2", "-1", "10", "255", "1.5", "1e3", "2.0", "12345678901", "99999999999999999999",
    "'a'", "'Apple'", "''", "'x%'", "'!'", "'a''b'", "'\xA4\x40'", "'unterminated", "@", "#", "%", ";",
    "\"", "\n", "--", "$x", "_y", "AND", "NOT",
};

// Random conditions that are mostly well formed, so that the interpreter
// runs too: expressions of each type built from the test tables' fields.
class Grammar {
 public:
  // Keeps a reference to the caller's generator and advances it, so one seed drives the whole run
  // and the generator must outlive this object.
  explicit Grammar(std::mt19937& random) : random_(random) {}
  // The 4 bounds the nesting. Each level passes depth - 1 down, and at 0 the builders return a
  // leaf, so the recursion ends.
  std::string condition() { return boolean(4); }

 private:
  // n must be positive. The result lies in 0..n-1, which is what the callers use as an array
  // index.
  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  // Yields an index for options, counts, tags or name. With EXISTS variables in scope it is one of
  // them two times in three; otherwise it is a number from -1 to 3. The first record has three
  // counts, so both -1 and 3 fall outside that array, and run() accepts the resulting exception.
  std::string index() {
    if (variables_ > 0 && pick(3) != 0) return std::string(1, static_cast<char>('i' + pick(variables_)));
    return std::to_string(pick(4) - (pick(8) == 0 ? 1 : 0));
  }
  std::string boolean(int depth) {
    if (depth <= 0) return pick(2) ? "canSale" : "price>" + integer(0);
    static const char* const relations[] = {"=", "<>", ">", ">=", "<", "<="};
    switch (pick(12)) {
      case 0:
        // The operands go in without parentheses, so a nested "a or b" beside "and" is regrouped
        // by the compiler's own precedence.
        return boolean(depth - 1) + (pick(2) ? " and " : " or ") + boolean(depth - 1);
      case 1:
        return "not (" + boolean(depth - 1) + ")";
      case 2:
        return real(depth - 1) + relations[pick(6)] + real(depth - 1);
      case 3:
        return text(depth - 1) + relations[pick(6)] + text(depth - 1);
      case 4:
        // One text in three gets the ESCAPE part, and the leaf 'x!%' gives that escape character
        // something to act on.
        return text(depth - 1) + (pick(2) ? " not" : "") + " like " + text(depth - 1) + (pick(3) ? "" : " escape '!'");
      case 5:
        return integer(depth - 1) + " between " + integer(depth - 1) + " and " + integer(depth - 1);
      case 6:
        return integer(depth - 1) + " in (" + integer(depth - 1) + ", " + integer(depth - 1) + ")";
      case 7:
        return std::string(pick(2) ? "category" : "options[" + index() + "]") + (pick(2) ? " is null" : " is not null");
      case 8:
        // variables_ names the new variable before it is raised: with i in scope it is 1 and gives
        // j. It goes up before the body is built, so index() may use the name there, and down
        // afterwards, so the text that follows cannot. The limit of 3 matches the compiler, which
        // refuses a fourth nested EXISTS.
        if (variables_ < 3) {
          std::string v(1, static_cast<char>('i' + variables_));
          variables_ += 1;
          std::string body = boolean(depth - 1);
          variables_ -= 1;
          return "exists " + v + ":(" + body + ")";
        }
        return "true";
      case 9:
        // The right side is either an array of strings or a single string, which compile to
        // different searches: element in array and substring in string.
        return text(depth - 1) + " in " + (pick(2) ? "tags" : text(depth - 1));
      case 10:
        return integer(depth - 1) + (pick(2) ? " in counts" : " in bytes");
      default:
        return "(" + integer(depth - 1) + relations[pick(6)] + integer(depth - 1) + ")";
    }
  }
  std::string integer(int depth) {
    if (depth <= 0) {
      // pick(11) below must equal the number of leaves here, so change both together. The largest
      // signed 64-bit value makes sums and products run into overflow, and 0 gives divisors of
      // zero.
      static const char* const leaves[] = {"price", "small", "mid", "big", "0", "1", "2", "-3", "9223372036854775807",
                                           "transDate.stamp", "transDate.thousands"};
      return leaves[pick(11)];
    }
    static const char* const ops[] = {"+", "-", "*", "/", "^"};
    switch (pick(9)) {
      case 0:
      case 1:
        // An operand of -3 after the minus operator gives a text such as price--3, where the two
        // dashes start a comment, so not each of these texts is read to its end.
        return integer(depth - 1) + ops[pick(5)] + integer(depth - 1);
      case 2:
        return "length(" + (pick(2) ? text(depth - 1) : std::string("options")) + ")";
      case 3:
        return "abs(" + integer(depth - 1) + ")";
      case 4:
        return "counts[" + index() + "]";
      case 5:
        return "name[" + index() + "]";
      case 6:
        return "integer(" + real(depth - 1) + ")";
      case 7:
        return std::string(pick(2) ? "category" : "options[" + index() + "]") + ".rank";
      default:
        return "(" + integer(depth - 1) + ")";
    }
  }
  std::string real(int depth) {
    if (depth <= 0) return pick(2) ? "amount" : "cost";
    static const char* const ops[] = {"+", "-", "*", "/", "^"};
    switch (pick(4)) {
      case 0:
        // The right operand may be an integer, which makes the compiler convert one side to real.
        return real(depth - 1) + ops[pick(5)] + (pick(2) ? real(depth - 1) : integer(depth - 1));
      case 1:
        return "real(" + integer(depth - 1) + ")";
      case 2:
        return pick(2) ? "1.5" : "0.0";
      default:
        // real(0) yields a bare field name, so this minus cannot be followed by a second one from
        // its own operand.
        return "-" + real(0);
    }
  }
  std::string text(int depth) {
    if (depth <= 0) {
      // pick(6) below must equal the number of leaves here. The patterns with % serve LIKE when
      // they land on its right side.
      static const char* const leaves[] = {"name", "'a%'", "'App'", "''", "'x!%'", "tags[0]"};
      return leaves[pick(6)];
    }
    switch (pick(6)) {
      case 0:
        return text(depth - 1) + "||" + text(depth - 1);
      case 1:
        return std::string(pick(2) ? "upper(" : "lower(") + text(depth - 1) + ")";
      case 2:
        return "string(" + (pick(2) ? integer(depth - 1) : real(depth - 1)) + ")";
      case 3:
        return "tags[" + index() + "]";
      case 4:
        return std::string(pick(2) ? "category" : "options[" + index() + "]") + ".name";
      default:
        return text(0);
    }
  }

  std::mt19937& random_;
  // How many EXISTS variables are in scope, 0 to 3, named i, j and k in that order.
  int variables_ = 0;
};

class QueryFuzz : public ::testing::Test {
 protected:
  // A failed ASSERT here makes the framework skip the test body, while TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(db.open("fuzz", dir.file("fuzz.jov").c_str()));
    ASSERT_TRUE(db.beginExclusive());
    // The category goes in first because the first product stores its oid in a reference and in an
    // array.
    fruit = RecordImage(category).text("name", "Fruit").insert(db);
    oid_t options[2] = {fruit, fruit};
    std::int32_t counts[3] = {5, 6, 7};
    signed char bytes[1] = {1};
    records[0] = RecordImage(product)
                     .set<std::int32_t>("price", 10)
                     .text("name", "Apple")
                     .set<oid_t>("category", fruit)
                     .array("options", options, 2, 4)
                     .array("counts", counts, 3, 4)
                     .array("bytes", bytes, 1, 1)
                     .texts("tags", {"ab", "", "c"})
                     .insert(db);
    // The second product sets nothing but an empty name, so each condition also meets a record
    // without the values the first one has.
    records[1] = RecordImage(product).text("name", "").insert(db);
    dbArray<dbReference<Category>>::allocateArray(&refs, nullptr, 2);
    refs[0] = dbReference<Category>(fruit);
    ref = dbReference<Category>(fruit);
  }
  void TearDown() override {
    // Drops the inserted records before closing, which also ends the transaction begun in SetUp.
    db.rollback();
    db.close();
  }

  // Binds one parameter by its number, 0 to 7, the range round() draws from. A query keeps the
  // address of a bound value, so these are fixture members, which outlive the query in run().
  void addParameter(dbQuery& q, int which) {
    switch (which) {
      case 0:
        q.bind(int4);
        break;
      case 1:
        q.bind(text);
        break;
      case 2:
        q.bindRef(ref, &category);
        break;
      case 3:
        q.bind(refs);
        break;
      case 4:
        q.bindRaw(raw);
        break;
      case 5:
        q.bind(real8);
        break;
      case 6:
        q.bind(flag);
        break;
      default:
        q.bind(refsPointer);
        break;
    }
  }

  // One random condition: pieces of vocabulary and random bytes, split into
  // several text elements with parameters between them.
  void round(std::mt19937& random) {
    // There is one more piece than there are parameters: a parameter added below also opens a new
    // piece, and run() interleaves the two lists on that basis.
    std::vector<std::string> pieces(1);
    std::vector<int> parameters;
    if (random() % 2 == 0) {
      // A well formed condition, now and then with a byte changed.
      pieces[0] = Grammar(random).condition();
      // The new byte is 1 to 255 and not zero, because run() passes the text as a C string and a
      // zero would cut it short.
      if (random() % 4 == 0) pieces[0][random() % pieces[0].size()] = static_cast<char>(1 + random() % 255);
      if (random() % 4 == 0) pieces[0] += vocabulary[random() % (sizeof vocabulary / sizeof vocabulary[0])];
      if (random() % 3 == 0) pieces[0] += " order by " + Grammar(random).condition();
      run(pieces, parameters);
      return;
    }
    int tokens = 1 + static_cast<int>(random() % 24);
    for (int t = 0; t < tokens; t++) {
      // Of 100 draws, 8 add a parameter, 4 add up to six random bytes, and the other 88 add a
      // vocabulary entry.
      unsigned choice = random() % 100;
      if (choice < 8) {
        parameters.push_back(static_cast<int>(random() % 8));
        pieces.emplace_back();
        continue;
      }
      std::string& piece = pieces.back();
      if (choice < 12) {
        int n = 1 + static_cast<int>(random() % 6);
        for (int c = 0; c < n; c++) piece += static_cast<char>(1 + random() % 255);
      } else {
        piece += vocabulary[random() % (sizeof vocabulary / sizeof vocabulary[0])];
      }
      // One piece in four gets no space after it, so neighbours can fuse: "<" followed by "=" is
      // read as "<=".
      if (random() % 4 != 0) piece += ' ';
    }
    run(pieces, parameters);
  }

  void run(const std::vector<std::string>& pieces, const std::vector<int>& parameters) {
    dbQuery q;
    std::string shown;
    for (std::size_t p = 0; p < pieces.size(); p++) {
      dbQueryTestPeer::addText(q, pieces[p].c_str());
      shown += pieces[p];
      if (p < parameters.size()) {
        addParameter(q, parameters[p]);
        // The trace shows a parameter as % and its number, so "price=%0" means that int4 was bound
        // after "price=".
        shown += "%" + std::to_string(parameters[p]);
      }
    }
    SCOPED_TRACE(shown);
    const std::shared_ptr<const dbCompiledQuery> form = q.prepare(&product);
    // A null form is the query error outcome, after which the query must not count as compiled.
    if (form == nullptr) {
      EXPECT_FALSE(q.compiled());
      return;
    }
    compiled += 1;
    for (oid_t id : records) {
      dbInheritedAttribute attr(&db, reinterpret_cast<const char*>(db.getRow(id)), id, db.getTableRow(product.tableId));
      // The first exception ends the work on this record, including its remaining ORDER BY items,
      // and the loop goes on with the next record.
      try {
        dbEvaluateCondition(form->tree, attr);
        for (const dbOrderItem* o = form->order; o != nullptr; o = o->next) {
          // An item without an expression sorts by a plain field, so there is nothing to evaluate.
          if (o->expr != nullptr) {
            dbEvalValue v;
            dbEvaluate(o->expr, attr, v);
          }
        }
      } catch (const dbException& e) {
        // These four codes are the accepted engine exceptions; any other code fails the test and
        // is printed.
        EXPECT_TRUE(e.getErrCode() == dbArithmeticError || e.getErrCode() == dbIndexOutOfRange ||
                    e.getErrCode() == dbNullReference || e.getErrCode() == dbInternalError)
            << e.getErrCode();
      }
    }
  }

  // Declared first and so destroyed last, after db, whose file lies in this directory.
  testing_support::TempDir dir;
  dbTableDescriptor category{"Category", nullptr, sizeof(Category), categoryFields};
  dbTableDescriptor product{"Product", nullptr, sizeof(Product), productFields};
  QuietDatabase db;
  oid_t fruit = 0;
  oid_t records[2] = {};
  std::int32_t int4 = 3;
  const char* text = "App";
  dbReference<Category> ref;
  dbArray<dbReference<Category>> refs;
  dbArray<dbReference<Category>>* refsPointer = &refs;
  char raw[8] = {};
  double real8 = -0.5;
  bool flag = true;
  // Counts the conditions that compiled, so the test can tell that the evaluator was reached at
  // all.
  int compiled = 0;
};

TEST_F(QueryFuzz, RandomConditionsEndInTreesOrErrors) {
  const char* roundsSetting = std::getenv("ZORVANTA_QUERY_FUZZ_ROUNDS");
  const char* seedSetting = std::getenv("ZORVANTA_QUERY_FUZZ_SEED");
  // atol turns a setting that is not a number into 0. No round runs then, and the expectations at
  // the end fail instead of passing on nothing.
  long rounds = roundsSetting != nullptr ? std::atol(roundsSetting) : 20000;
  unsigned seed = seedSetting != nullptr ? static_cast<unsigned>(std::atol(seedSetting)) : 20240601u;
  std::mt19937 random(seed);
  testing::internal::CaptureStderr();  // the engine prints the errors it throws
  // Stops at the first failing round, so the report shows one condition and not thousands.
  for (long r = 0; r < rounds && !HasFailure(); r++) round(random);
  testing::internal::GetCapturedStderr();
  // Together with the next check this proves the mix is useful: some conditions must compile and
  // some must be refused.
  EXPECT_GT(compiled, 0) << "some random conditions compile";
  EXPECT_GT(db.queryErrors, 0);
}

}  // namespace
