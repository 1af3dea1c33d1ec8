// Query objects, the node allocator, the symbol table's keywords and the
// compiler: condition texts to trees, ORDER BY lists or error texts.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/symbol_table.h"
#include "engine/tests/query_test_support.h"

using namespace query_test;

namespace {

// A table registered at program start, as the system's tables are: its
// field `from` is interned before the keywords, so it stays a name.
struct Message {
  dbReference<Category> to;
  dbReference<Category> from;
};
// Runs while messageTable is being constructed, before main.
dbFieldDescriptor* messageFields() {
  return dbChainFields({
      describeRefField(DB_FIELD(Message, to, 0), "Category"),
      describeRefField(DB_FIELD(Message, from, 0), "Category"),
  });
}
// The database pointer starts out null; QueryTest sets it before each of its tests and clears it
// after.
dbTableDescriptor messageTable("Message", nullptr, sizeof(Message), messageFields);

// Made before the allocators of elements and nodes and so destroyed after
// them, at program end.
dbQuery destroyedLast;

// Renders an element chain for comparison: texts in quotes, parameters as the number of their
// kind. "price=" followed by a bound 32-bit integer gives 'price=',4. Only a qText element's value
// is read as characters, since for the other kinds it is the address of a variable. An empty chain
// gives an empty string.
std::string kinds(const dbQueryElement* e) {
  std::string s;
  for (; e != nullptr; e = e->next) {
    if (!s.empty()) s += ",";
    s += e->kind == dbQueryElement::qText ? std::string("'") + static_cast<const char*>(e->value) + "'"
                                          : std::to_string(e->kind);
  }
  return s;
}

// These checks are templates because an invalid expression inside requires turns into false only
// when it depends on a template parameter; written directly on dbQuery it would stop the build.
template <class Q>
constexpr bool canBindTemporary = requires(Q& x) { x.bind(std::int32_t{5}); } || requires(Q& x) { x, 5; };
// Unsigned has no parameter kind, so neither bind() nor the comma may accept it, not even by way
// of a conversion.
template <class Q>
constexpr bool canBindUnsigned = requires(Q& x, unsigned u) { x.bind(u); } || requires(Q& x, unsigned u) { x, u; };
// A std::string after a comma must not be taken as condition text; a string literal there is.
template <class Q>
constexpr bool canCommaString = requires(Q& x, std::string s) { x, s; };
// c_str() returns a temporary pointer, and binding keeps an address, which would be gone after the
// statement. A named const char* variable can be bound.
template <class Q>
constexpr bool canCommaPointerTemporary = requires(Q& x, std::string s) { x, s.c_str(); };

class QueryTest : public ::testing::Test {
 protected:
  // The database is not opened. The tables just need its address, so that query errors arrive in
  // db, where compile() reads the message and position.
  void SetUp() override {
    category.database = &db;
    product.database = &db;
    messageTable.database = &db;
  }
  void TearDown() override {
    category.database = nullptr;
    product.database = nullptr;
    // messageTable is global and outlives the fixture, so a pointer left here would dangle once db
    // is destroyed.
    messageTable.database = nullptr;
  }
  // The compiled tree, ORDER BY list included, or the error with its position.
  std::string compile(dbQuery& q, dbTableDescriptor& table) {
    // The count is taken first so that a failure can be checked to report exactly one error,
    // neither none nor two.
    int errorsBefore = db.queryErrors;
    // Holding the shared pointer keeps the tree alive while it is rendered.
    const std::shared_ptr<const dbCompiledQuery> form = q.prepare(&table);
    if (form == nullptr) {
      EXPECT_EQ(db.queryErrors, errorsBefore + 1) << "an error is reported through the database";
      EXPECT_FALSE(q.compiled());
      return "error: " + db.lastMessage + " @" + std::to_string(db.lastPosition);
    }
    std::string s = render(form->tree);
    // The first item is introduced by " order " and later ones by a comma, so "price=1 order by
    // price desc, name" gives "(int= price 1) order field:price desc, field:name". An item has
    // either a field or an expression.
    for (const dbOrderItem* o = form->order; o != nullptr; o = o->next) {
      s += o == form->order ? " order " : ", ";
      s += o->field != nullptr ? "field:" + o->field->longName : render(o->expr);
      if (!o->ascending) s += " desc";
    }
    return s;
  }
  // Goes through the test peer because the comma operator refuses texts built at run time. The
  // query ends with this call, which is fine since the result is a string of its own. A null table
  // means product.
  std::string compileText(const char* text, dbTableDescriptor* table = nullptr) {
    dbQuery q;
    dbQueryTestPeer::addText(q, text);
    return compile(q, table != nullptr ? *table : product);
  }

  QuietDatabase db;
  dbTableDescriptor category{"Category", nullptr, sizeof(Category), categoryFields};
  dbTableDescriptor product{"Product", nullptr, sizeof(Product), productFields};
};

// ---- query objects ------------------------------------------------------------------------

TEST_F(QueryTest, TextPiecesAndValuesStayApartWhateverTheOrder) {
  bool flag = true;
  std::int8_t i1 = 1;
  std::int16_t i2 = 2;
  std::int32_t i4 = 4;
  std::int64_t i8 = 8;
  float r4 = 4;
  double r8 = 8;
  char chars[8] = "abc";
  const char* pointer = "x";
  dbReference<Category> ref(7);
  dbArray<dbReference<Category>> refs;
  dbArray<dbReference<Category>>* refsPointer = &refs;
  dbQuery q;
  // Assignment binds tighter than the comma, so q = "a=" runs first and the commas then append to
  // q: literals as texts, variables as parameters.
  q = "a=", flag, i1, i2, "b", i4, i8, r4, r8;
  q.bind(chars).bind(pointer), ref, refs, refsPointer;
  // The same buffer is bound a second time as raw, which gives kind 13, where bind(chars) gave
  // kind 8.
  q.bindRaw(chars).add("c").add("d").bind(i4);
  // The numbers follow the order of binding, and the texts b, c and d appear exactly where they
  // were added, which shows that parameters do not merge or move texts.
  EXPECT_EQ(kinds(q.elements()), "'a=',1,2,3,'b',4,5,6,7,8,9,10,11,12,13,'c','d',4");
  EXPECT_EQ(q.elements()->next->value, &flag) << "parameters are bound by address";

  // Temporaries, types without a parameter kind and run-time texts after a
  // comma do not compile.
  static_assert(!canBindTemporary<dbQuery>);
  static_assert(!canBindUnsigned<dbQuery>);
  static_assert(!canCommaString<dbQuery>);
  static_assert(!canCommaPointerTemporary<dbQuery>);
}

TEST_F(QueryTest, SubexpressionsAreSplicedOnceInParentheses) {
  std::int32_t from = 1;
  std::int32_t to = 2;
  dbQuery q("price>0 and ");
  dbQuerySubexpression range;
  // A field path becomes separate elements for the names and the dot, which the expected list
  // below shows as 'transDate','.','stamp'.
  range.assignFieldPath("transDate", "stamp").add(" between ").bind(from).add(" and ").bind(to);
  // Appending adds the parentheses around the range, so its inner "and" cannot mix with the text
  // before it. The move hands the elements over, which is why range is empty afterwards.
  q.appendSubexpression(std::move(range)).add(" order by name");
  EXPECT_TRUE(range.empty()) << "the elements now belong to the query";
  q.appendSubexpression(std::move(range));  // empty: adds nothing
  EXPECT_EQ(kinds(q.elements()), "'price>0 and ','(','transDate','.','stamp',' between ',4,' and ',4,')',' order by name'");
  // Both bound values render as ?, and the added parentheses leave no node in the tree.
  EXPECT_EQ(compile(q, product), "(and (int> price 0) (between transDate.stamp ? ?)) order field:name");

  dbQuery dated;
  // Assigning replaces the query's contents, and more text can still follow the path.
  dated.assignSubexpression(dbQuerySubexpression::fieldPath("name")).add("='a'");
  EXPECT_EQ(compile(dated, product), "(str= name 'a')");
  {
    dbQuerySubexpression unused;
    unused.add("price=").addInt4(from);
  }  // released with its elements
}

TEST_F(QueryTest, ResetReturnsTheChainForReuseAndDropsTheCompiledForm) {
  dbQuery q("price=1");
  ASSERT_TRUE(q.prepare(&product));
  // Kept for comparing addresses only; after reset() the element no longer belongs to the query
  // and must not be read through this pointer.
  const dbQueryElement* first = q.elements();
  q.reset();
  EXPECT_FALSE(q.compiled());
  EXPECT_EQ(q.elements(), nullptr);
  q = "name='x'";
  EXPECT_EQ(q.elements(), first) << "released elements are handed out again";
  ASSERT_TRUE(q.prepare(&product));
  // The tree comes from the new text, so nothing of the price=1 form was kept.
  EXPECT_EQ(render(q.compiledForm()->tree), "(str= name 'x')");
}

TEST_F(QueryTest, CompiledOnceForATableAndAgainWhenTheTableChanges) {
  // rank is a field of Category and not of Product, so the same text compiles for one table and
  // fails for the other.
  dbQuery q("rank=1");
  EXPECT_FALSE(q.prepare(&product));  // Product has no rank
  EXPECT_EQ(db.lastMessage, "Field not found");
  EXPECT_FALSE(q.prepare(&product)) << "a failed compilation is tried again";
  // The second failure counts as well, so a failed attempt is not remembered as a result.
  EXPECT_EQ(db.queryErrors, 2);
  ASSERT_TRUE(q.prepare(&category));
  const dbExprNode* tree = q.compiledForm()->tree;
  ASSERT_TRUE(q.prepare(&category));
  // The same tree address shows that a second prepare() for the same table hands back the existing
  // form.
  EXPECT_EQ(q.compiledForm()->tree, tree) << "kept for the same table";
  EXPECT_EQ(q.compiledForm()->table, &category);
  // Changing to a table for which the text fails also drops the Category form, so no tree for the
  // wrong table can be picked up.
  EXPECT_FALSE(q.prepare(&product));
  EXPECT_EQ(q.compiledForm(), nullptr);
}

TEST_F(QueryTest, AQueryDestroyedAfterTheAllocatorsTouchesNothingOfThem) {
  // The EXISTS and the index give the tree several nodes to release at program end. The form keeps
  // the address of this fixture's product, which ends with the test, so later tests must not
  // evaluate this query.
  destroyedLast = "price=1 and exists i:(counts[i]=2)";
  ASSERT_TRUE(destroyedLast.prepare(&product));
  // The check is at program end: a use of the freed node blocks would fail the run.
}

// ---- allocators and names ------------------------------------------------------------------

TEST(NodeAllocator, The1025thNodeComesFromASecondBlock) {
  // A local allocator, so its block count is not affected by nodes that other tests have
  // allocated.
  dbExprNodeAllocator allocator;
  std::vector<dbExprNode*> nodes;
  // 1024 nodes fill the first block exactly; the next check would show a second block opened too
  // early.
  for (int i = 0; i < 1024; i++) nodes.push_back(allocator.allocate());
  EXPECT_EQ(allocator.blockCount(), 1u);
  dbExprNode* next = allocator.allocate();
  EXPECT_EQ(allocator.blockCount(), 2u);
  EXPECT_TRUE(allocator.inNewestBlock(next));
  EXPECT_FALSE(allocator.inNewestBlock(nodes.back()));
  // The node goes back to the free list, and the next request must take it from there and not from
  // the rest of the block.
  allocator.deallocate(next);
  EXPECT_EQ(allocator.allocate(), next) << "released nodes are reused first";
}

TEST(NodeCopy, CopiesAreDeepAndOwnTheirCharacters) {
  dbExprNode* literal = dbExprNode::makeString("abc", 3);
  // The tree takes ownership of both literals, so destroy(tree) below frees them and `literal`
  // must not be used after it.
  dbExprNode* tree = dbExprNode::make(opStringEq, literal, dbExprNode::makeString("d", 1));
  dbExprNode* copy = dbExprNode::copy(tree);
  EXPECT_NE(copy->operand[0], literal);
  EXPECT_NE(copy->operand[0]->str.chars, literal->str.chars);
  EXPECT_STREQ(copy->operand[0]->str.chars, "abc");
  // With the original gone, the copy must still read "abc"; a copy sharing the characters would
  // read freed memory here.
  dbExprNode::destroy(tree);
  EXPECT_STREQ(copy->operand[0]->str.chars, "abc");
  dbExprNode::destroy(copy);
}

TEST_F(QueryTest, KeywordsThatNameAnEarlierFieldStayNames) {
  // Makes sure the keywords are in the symbol table whichever tests ran before, so the checks
  // below do not depend on test order.
  dbConditionCompiler::forThisThread();  // keywords registered
  const char* from = "from";
  // add() returns the tag of the entry already present, so the first registration wins: the 99 is
  // ignored and the 0 from the table stays.
  EXPECT_EQ(dbSymbolTable::add(from, 99), 0) << "interned by a table before the keywords";
  const char* orWord = "or";
  // The reverse case: "or" was entered as a keyword, and adding it again as a plain name does not
  // take its tag away.
  EXPECT_NE(dbSymbolTable::add(orWord, 0), 0);
  // Two strings with equal characters at different addresses. add() replaces the pointer it is
  // given with the interned one, so both end up equal and names can be compared by address.
  std::string a = "someName", b = "someName";
  const char* pa = a.c_str();
  const char* pb = b.c_str();
  dbSymbolTable::add(pa, 0, true);
  dbSymbolTable::add(pb, 0, true);
  EXPECT_EQ(pa, pb);
  EXPECT_NE(pa, a.c_str()) << "a copy was interned";

  dbReference<Category> to, sender;
  dbQuery q;
  // Here "from" stands where a field is expected and is found in Message like "to".
  q = "to=", to, " or from=", sender;
  EXPECT_EQ(compile(q, messageTable), "(or (ref= to ?) (ref= from ?))");
  // The price of that rule: with "from" interned as a name, START FROM is not recognized in this
  // program. Position 17 is the last character of "from".
  EXPECT_EQ(compileText("to=null start from first", &messageTable), "error: FROM expected after START @17");
}

// ---- the compiler -----------------------------------------------------------------------------

struct CompileCase {
  const char* text;
  // Either the rendered tree with its ORDER BY list, or "error: ", the message, and the position
  // after @.
  const char* expected;
};

// The cases fix how forms are rewritten. "price in (5, 6, 7)" becomes a chain of equalities joined
// by or, and in "amount in (1, 2.5)" the 1 is compared as a real. "price > 1.5" converts the
// integer field and not the constant.
TEST_F(QueryTest, ConditionsCompileToTrees) {
  // Precedence is checked by "-2^2=4 and 2^3^2=512": the minus belongs to the literal, so (-2)^2
  // is 4, and powers group from the right, so 3^2 is 9 and 2^9 is 512. "not 5" on an integer is
  // the bitwise complement, folded to -6. An EXISTS whose variable is not used as an index reduces
  // to its body, as "exists i:(price=1)" shows.
  static const CompileCase cases[] = {
      {"", "void"},
      {"order by name", "void order field:name"},
      {"where canSale=true", "(bool= canSale true)"},
      {"price in (5, 6, 7)", "(or (or (int= price 5) (int= price 6)) (int= price 7))"},
      {"amount in (1, 2.5)", "(or (real= amount 1) (real= amount 2.5))"},
      {"category=0", "(ref= category (ref 0))"},
      {"price > 1.5", "(real> (real price) 1.5)"},
      {"-2^2=4 and 2^3^2=512", "(and (int= (^ -2 2) 4) (int= (^ 2 (^ 3 2)) 512))"},
      {"not price=1", "(not (int= price 1))"},
      {"not name", "error: NOT operator can be applied only to integer or boolean expressions @7"},
      {"price = not 5 and price = -(1) and cost = -1.5 and price = -price", "(and (int= price -6) (and (int= price -1) (and (real= cost -1.5) (int= price (neg price)))))"},
      {"name not like 'a%' and name like 'b!%' escape '!'",
       "(and (not (like name 'a%')) (like name 'b!%' '!'))"},
      {"price between 1 and 2 or cost between 1 and 2.5",
       "(or (between price 1 2) (between cost 1 2.5))"},
      {"category is not null and category.parent.name='x'",
       "(and (not (isnull category)) (str= (.name (deref (.parent (deref category)))) 'x'))"},
      {"exists i:(options[i].rank=1)", "(exists$0 (int= (.rank (deref (.[] (at options $0)))) 1))"},
      {"exists i:(price=1)", "(int= price 1)"},
      {"transDate.stamp>5 and transDate.thousands=2", "(and (int> transDate.stamp 5) (int= (call:thousands) 2))"},
      {"'b' in tags and 'ab' in name and 257 in bytes", "(and (in-array 'b' tags) (and (in-string 'ab' name) (in-array 257 bytes)))"},
      {"first=current or last.price=1", "(or (ref= first current) (int= (.price (deref last)) 1))"},
      {"x\n= 1 -- a comment\n", "error: Field not found @0"},
      {"price=1 order by (price) desc, (name), length(options), price+1",
       "(int= price 1) order field:price desc, field:name, field:options, (+ price 1)"},
      {"name='it''s'", "(str= name 'it's')"},
      {"price=1234567890123 or price=1e3", "(or (int= price 1234567890123) (real= (real price) 1000))"},
  };
  // The condition is printed with a mismatch, and EXPECT lets the remaining cases run, so one
  // change in the compiler shows all the cases it affects.
  for (const CompileCase& c : cases) EXPECT_EQ(compileText(c.text), c.expected) << c.text;
}

// The spelling of the messages is part of the check, including "intger", "sence" and a trailing
// line break in some of them, so correcting a text in the engine means changing it here too.
TEST_F(QueryTest, ErrorsCarryTheSystemsTextsAndPositions) {
  // Positions count from 0. An unknown name is reported at its last character: in
  // "category.nothing=1" the name covers 9 to 15, hence @15. After a line break the count starts
  // again, so "nothing" on the second line gives @8. Keywords are lower case, so in "price=1 AND
  // b=2" the condition ends before AND. A single value in parentheses is no list, which is why
  // "price in (5)" is refused.
  static const CompileCase cases[] = {
      {"price in (5)", "error: List of expressions or array expected @11"},
      {"canSale=1", "error: operands of relation operator should be of integer, real or string type @8"},
      {"category>0", "error: References can be checked only for equality @9"},
      {"canSale>true", "error: Boolean variables can be checked only for equality @11"},
      {"amount<name", "error: operands of relation operator should be of intger, real or string type @10"},
      {"a=1 AND b=2", "error: Field not found @0"},
      {"price=1 AND b=2", "error: End of condition expected @8"},
      {"price=1 name='x'", "error: End of condition expected @8"},
      {"price=1 order by name desc price", "error: End of condition expected @27"},
      {"NOT price=1", "error: Field not found @2"},
      {"price", "error: Conditional expression should have boolean type\n @0"},
      {"price=@", "error: Invalid symbol @6"},
      {"price ! 1", "error: Invalid token '!' @6"},
      {"name | 'a'", "error: Invalid token '|' @5"},
      {"name='abc", "error: Unterminated character constant @5"},
      {"price=12345678901234567890", "error: Bad integer constant @6"},
      {"cost=1e999", "error: Bad floating point constant @5"},
      {"price=>1", "error: operand expected @6"},
      {"price=1 and\n  all", "error: operand expected @11"},
      {"price=1 and\n  nothing=2", "error: Field not found @8"},
      {"+price=1", "error: Using of unary plus operator has no sence @0"},
      {"-name='a'", "error: Unary minus can be applied only to integer or real expressions @5"},
      {"transDate=1", "error: '.' expected @9"},
      {"name.x='a'", "error: Left operand of '.' should be structure or reference @5"},
      {"category.nothing=1", "error: Field not found @15"},
      {"category.=1", "error: identifier expected @9"},
      {"price[1]=1", "error: Index can be applied only to arrays @5"},
      {"options[name]=1", "error: Index should have integer type @12"},
      {"options[1=1", "error: ']' expected @10"},
      {"(price=1", "error: ')' expected @7"},
      {"price between 1 2", "error: AND expected @16"},
      {"price between 1.5 and name", "error: operand of BETWEEN operator should be of integer, real or string type @25"},
      {"price between 'a' and 2", "error: operands of BETWEEN operator should be of integer, real or string type @22"},
      {"name like 1", "error: operands of LIKE operator should be of string type @10"},
      {"name like 'a' escape 1", "error: String literal espected after ESCAPE @21"},
      {"price is null", "error: IS [NOT] NULL predicate can be applied only to references @12"},
      {"category is 5", "error: [NOT] NULL expected @12"},
      {"category is not 5", "error: NULL expected @16"},
      {"price not 5", "error: LIKE, BETWEEN or IN expected @10"},
      {"5 in name", "error: Left operand of IN expression hasn't string type @8"},
      {"name in options", "error: Type of selective expression of IN operator doesn't match type of the array @14"},
      {"price in (1, 'a')", "error: Expression 2 in right part of IN operator have incompatible type @16"},
      {"price=1 or name", "error: Bad operands for OR operator @14"},
      {"name and price=1", "error: Bad operands for AND operator @15"},
      {"price+name=1", "error: operands of arithmentic operator should be of integer or real type @10"},
      {"amount+name=1", "error: operands of arithmetic operator should be of integer or real type @11"},
      {"name+amount=1", "error: operands of arithmetic operators should be of integer or real type @11"},
      {"name-name='a'", "error: Operation - is not defined for strings @9"},
      {"length(price)=1", "error: LENGTH function is defined only for arrays and strings @13"},
      {"lower(price)='a'", "error: LOWER function can be applied only to string argument @12"},
      {"upper(price)='a'", "error: UPPER function can be applied only to string argument @12"},
      {"abs(name)=1", "error: ABS function can be applied only to integer or real expression @9"},
      {"integer(price)=1", "error: INTEGER function can be applied only to expression of real type @14"},
      {"real(cost)=1", "error: REAL function can be applied only to expression of integer type @10"},
      {"string(name)='1'", "error: STRING function can be applied only to integer or real expression @12"},
      {"exists 5", "error: Free variable name expected @7"},
      {"exists i 5", "error: ':' expected @9"},
      {"exists i: options[i]=category", "error: Expresion in EXISTS clause should be of boolean type @20"},
      {"exists a:(exists b:(exists c:(exists d:(options[d]=null))))",
       "error: Too many nested EXISTS clauses\n @35"},
      {"order price", "error: BY expected after ORDER @10"},
      {"order by price)", "error: Unbalanced parentheses  @14"},
      {"order by transDate", "error: '.' expected @17"},
      {"start first", "error: FROM expected after START @10"},
  };
  for (const CompileCase& c : cases) EXPECT_EQ(compileText(c.text), c.expected) << c.text;
}

TEST_F(QueryTest, ParametersNeverStandLeftOfAComparison) {
  std::int32_t price = 10;
  dbReference<Category> ref;
  dbArray<dbReference<Category>> refs;
  const char* text = "t";
  dbQuery q;
  // The query starts with a parameter and no text before it. "? < price" is turned round to "price
  // > ?" and "? >= price" to "price <= ?": the operator is mirrored along with the operands.
  q, price, "<price and ", price, ">=price and ", ref, "=category and ", text, "=name and ", price,
  " in (price, 1) and category in ", refs;
  // In the IN list the parameter is the value searched for, so each list item becomes the left
  // side: (int= price ?) and (int= 1 ?).
  EXPECT_EQ(compile(q, product),
            "(and (int> price ?) (and (int<= price ?) (and (ref= category ?) (and (str= name ?) "
            "(and (or (int= price ?) (int= 1 ?)) (in-array category ?))))))");
  dbQuery wrong;
  // Without parentheses EXISTS takes just options[i] as its body, and that is a reference, not a
  // boolean. The error is therefore the same as with a field on the right of the equals sign.
  wrong = "exists i: options[i]=", ref;
  EXPECT_EQ(compile(wrong, product), "error: Expresion in EXISTS clause should be of boolean type @20");
  dbQuery order;
  // An array has no single value to sort by, so it is refused as an ORDER BY expression even when
  // it is a parameter.
  order = "order by ", refs;
  EXPECT_EQ(compile(order, product), "error: Expressions in ORDER BY part should have scalar type @8");
}

TEST_F(QueryTest, LengthBoundsOfLiteralsAndNames) {
  // 4096 characters is the longest literal accepted, and one more is refused. Just the first 10
  // characters of the result, "(str= name", are compared, to leave the long literal out.
  std::string literal = "name='" + std::string(4096, 'x') + "'";
  EXPECT_EQ(compileText(literal.c_str()).substr(0, 10), "(str= name");
  literal = "name='" + std::string(4097, 'x') + "'";
  EXPECT_EQ(compileText(literal.c_str()), "error: String constant too long @5");
  // A name of 4096 characters passes the length check and reaches the field lookup, so the error
  // is the unknown field, at the last character.
  std::string name = std::string(4096, 'n') + "=1";
  EXPECT_EQ(compileText(name.c_str()), "error: Field not found @4095");
  // With one character more, the length is refused before any lookup, and the position is the
  // start of the name: "price=1 or " takes up 0 to 10.
  name = "price=1 or " + std::string(4097, 'n') + "=1";
  EXPECT_EQ(compileText(name.c_str()), "error: Name too long @11");
}

TEST_F(QueryTest, ThreeNestedExistsCompileAndDeepNestingIsRefused) {
  // The variables are numbered by nesting, so a, b and c become $0, $1 and $2, and each index
  // refers to its own EXISTS.
  EXPECT_EQ(compileText("exists a:(exists b:(exists c:(options[a].parent=options[b] and tags[c]='x')))"),
            "(exists$0 (exists$1 (exists$2 (and (ref= (.parent (deref (.[] (at options $0)))) "
            "(.[] (at options $1))) (str= (.[] (at tags $2)) 'x')))))");
  // Nesting this deep must end in an error and not exhaust the stack. The first 32 characters are
  // exactly the prefix and message, so the position is left out of the comparison.
  std::string deep = std::string(100000, '(') + "price=1" + std::string(100000, ')');
  EXPECT_EQ(compileText(deep.c_str()).substr(0, 32), "error: Expression is too complex");
  // The limit must hold without parentheses too: 2000 additions in a row are refused in the same
  // way.
  std::string sum = "price=1";
  for (int i = 0; i < 2000; i++) sum += "+1";
  EXPECT_EQ(compileText(sum.c_str()).substr(0, 32), "error: Expression is too complex");
}

TEST_F(QueryTest, ThreadsCompileAndEvaluateAtOnce) {
  RecordImage image(product);
  image.set<std::int32_t>("price", 7).text("name", "Tea");
  // The record is evaluated straight from this buffer, with no database, which works because the
  // conditions follow no references. The buffer is shared by all threads and must outlive them.
  std::vector<char> record = image.bytes();
  // One query prepared by four threads at once, so its first compilation is contended, while each
  // round also compiles a query of its own.
  dbQuery shared("price=7 and name like 'T%'");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    // t is captured by value because the loop changes it while the threads run; everything else is
    // shared by reference.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; round++) {
        // Alternates between 7 and 8, shifted by the thread number, so threads use different
        // values at the same time. It is declared before `own`, which keeps its address.
        std::int32_t price = 7 + (round + t) % 2;
        dbQuery own;
        // For the record with price 7 and name Tea the text part gives 'TEA' followed by '7' and
        // is true, so the result depends on the bound price alone.
        own = "price=", price, " and upper(name)||string(price)='TEA7'";
        // The returned pointer keeps the form alive for this thread while others call prepare() on
        // the same query.
        const std::shared_ptr<const dbCompiledQuery> sharedForm = shared.prepare(&product);
        const std::shared_ptr<const dbCompiledQuery> ownForm = own.prepare(&product);
        if (sharedForm == nullptr || ownForm == nullptr) {
          // Failures are counted in an atomic and checked once after the join, instead of being
          // asserted inside the threads.
          wrong += 1;
          continue;
        }
        dbInheritedAttribute attr(nullptr, record.data(), 1);
        if (!dbEvaluateCondition(sharedForm->tree, attr)) wrong += 1;
        // True is expected for 7 and false for 8; a parameter mixed up between threads would show
        // here.
        if (dbEvaluateCondition(ownForm->tree, attr) != (price == 7)) wrong += 1;
      }
    });
  }
  // All threads must end before `wrong` is read and before the buffer and the shared query go out
  // of scope.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
