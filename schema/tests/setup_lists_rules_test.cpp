// The rules of the short lists (search words, set-meal types, remarks), the
// queue tickets and the address book, and the stored form of the label
// layout and the menu switches, driven through the generic steps on a real
// file as the server runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "engine/format.h"
#include "schema/address_book.h"
#include "schema/label_layout.h"
#include "schema/menu_option.h"
#include "schema/product.h"
#include "schema/queue_ticket.h"
#include "schema/record.h"
#include "schema/search_word.h"
#include "schema/tests/schema_test_support.h"

namespace {

// Stored numbers of a list -> the number the next entry sent without one
// gets.
struct NumberCase {
  std::vector<const char*> stored;
  const char* next;
};

// Each helper runs one step and commits it, so a test sees committed state between any two calls
// and never holds a transaction open across them.
class SetupListsTest : public schema_test::SchemaDatabaseTest {
 protected:
  // Inserts through the insert step and commits: the step's answer.
  template <class T>
  std::int32_t add(T& rec) {
    // A positive answer is the new record's object id, which the tests pass on to storedId, update
    // and remove. The commit also follows a refusal, so an image taken afterwards would show
    // anything a refused step had written.
    std::int32_t answer = insertRecord(db, rec);
    db.commit();
    return answer;
  }

  // An entry of a list of names and numbers.
  template <class T>
  std::int32_t addEntry(const char* name, const char* id = "", std::int8_t type = 0) {
    T rec;
    rec.name = name;
    rec.id = id;
    // Lists without a `type` member compile too; for them the argument is ignored.
    if constexpr (requires { rec.type; }) rec.type = type;
    return add(rec);
  }

  template <class T>
  std::string storedId(std::int32_t oid) {
    dbCursor<T> c;
    // The text is copied into a std::string while the transaction is open; the cursor's record is
    // not used after the commit.
    std::string id = c.at(dbReference<T>(static_cast<oid_t>(oid)))->id;
    db.commit();
    return id;
  }

  // fill edits the record inside the update step. A fill that leaves `version` alone acts for a
  // terminal that is up to date; one that sets it back acts for a terminal with an old copy.
  template <class T, class Fill>
  std::int32_t update(std::int32_t oid, Fill fill) {
    std::int32_t answer = updateRecord<T>(db, static_cast<oid_t>(oid), fill);
    db.commit();
    return answer;
  }

  template <class T>
  std::int32_t remove(std::int32_t oid) {
    std::int32_t answer = removeRecord<T>(db, static_cast<oid_t>(oid));
    db.commit();
    return answer;
  }

  template <class T>
  std::int32_t rename(std::int32_t oid, const char* name) {
    return update<T>(oid, [name](T& r) { r.name = name; });
  }

  template <class T>
  void clear() {
    dbCursor<T> all(dbCursorForUpdate);
    if (all.selectAll() != 0) all.removeAllSelected();
    db.commit();
  }

  schema_test::DatabaseImage image() {
    // databaseImage needs an open transaction; a shared lock is enough to read. EXPECT, not
    // ASSERT, because gtest's ASSERT macros return without a value and this function has one to
    // return.
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    schema_test::DatabaseImage i = schema_test::databaseImage(db);
    db.commit();
    return i;
  }

  // After this, reads come from the file as it was closed and opened again. Records and cursors
  // from before must not be used any more.
  void reopen() {
    db.close();
    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
  }

  // Each case starts from an empty list.
  template <class T>
  void expectNumbering(const std::vector<NumberCase>& cases) {
    for (std::size_t n = 0; n < cases.size(); n++) {
      SCOPED_TRACE(testing::Message() << T::dbDescriptor.name << ", case " << n);
      clear<T>();
      // The code serves as the name too, which keeps the names in a case distinct for the lists
      // that refuse a name in use.
      for (const char* id : cases[n].stored) ASSERT_GT(addEntry<T>(id, id), 0);
      const std::int32_t oid = addEntry<T>("new");
      ASSERT_GT(oid, 0);
      EXPECT_EQ(storedId<T>(oid), cases[n].next);
    }
  }

  // As a member it exists from before SetUp opens the database until after TearDown has closed it.
  RuleScope scope;
};

// The next number is one more than the code that sorts highest as text, and 101 for an empty list.
// "99" sorts above "101", so 100 follows; "ABC" sorts above "101" too, and no number can follow
// it. "007" counts as 7, and its zeros are not carried over.
const std::vector<NumberCase> byFirstCode = {
    {{}, "101"},
    {{"101"}, "102"},
    {{"101", "102"}, "103"},
    {{"99", "101"}, "100"},  // the first in descending text order, not the largest
    {{"101", "ABC"}, ""},    // not a number: the entry is stored without one
    {{"007"}, "8"},
};

TEST_F(SetupListsTest, ShortListsNumberAfterTheFirstCodeInTextOrder) {
  expectNumbering<SearchWord>(byFirstCode);
  expectNumbering<ProductBrand>(byFirstCode);
  expectNumbering<SORemark>(byFirstCode);
}

// Each type counts for itself: type 1 gets 101 and 102, then type 0 starts again at 101.
// Uniqueness of the text is also judged inside one type.
TEST_F(SetupListsTest, RemarksAreNumberedAndNamedWithinTheirType) {
  EXPECT_EQ(storedId<SORemark>(addEntry<SORemark>("少冰", "", 1)), "101");
  EXPECT_EQ(storedId<SORemark>(addEntry<SORemark>("少甜", "", 1)), "102");
  EXPECT_EQ(storedId<SORemark>(addEntry<SORemark>("走蔥", "", 0)), "101");
  EXPECT_EQ(storedId<SORemark>(addEntry<SORemark>("少冰", "", 0)), "102") << "the same text in another type";
  EXPECT_EQ(storedId<SORemark>(addEntry<SORemark>("加辣", "555", 0)), "555") << "a sent number is kept";

  const schema_test::DatabaseImage before = image();
  EXPECT_EQ(addEntry<SORemark>("少冰", "", 1), recordRefused) << "the same text in its type";
  // The image covers every table, so a refused insert must leave no trace anywhere in the file.
  EXPECT_EQ(image(), before);
}

// Insert: a name in use is refused (a set-meal type also without a name).
// Update: a name is refused when another entry has it.
TEST_F(SetupListsTest, NamesAreUniqueInTheirList) {
  const std::int32_t tea = addEntry<SearchWord>("茶");
  const std::int32_t coffee = addEntry<SearchWord>("咖啡");
  const std::int32_t meal = addEntry<ProductBrand>("午餐");
  const std::int32_t dinner = addEntry<ProductBrand>("晚餐");
  const std::int32_t ice = addEntry<SORemark>("走冰", "", 2);
  const std::int32_t sugar = addEntry<SORemark>("走糖", "", 2);
  const std::int32_t otherType = addEntry<SORemark>("走甜", "", 3);
  for (std::int32_t oid : {tea, coffee, meal, dinner, ice, sugar, otherType}) ASSERT_GT(oid, 0);

  const schema_test::DatabaseImage before = image();
  EXPECT_EQ(addEntry<SearchWord>("茶"), recordRefused);
  EXPECT_EQ(addEntry<ProductBrand>("午餐"), recordRefused);
  EXPECT_EQ(addEntry<ProductBrand>(""), recordRefused);
  EXPECT_EQ(image(), before);

  // A record must not clash with itself: "茶" may be saved again as "茶". The last two rows belong
  // together: sugar, of type 2, takes the text that otherType has in type 3, and therefore
  // otherType can no longer move into type 2.
  struct UpdateCase {
    const char* what;
    std::int32_t answer;
    std::int32_t got;
  };
  // In order: each runs on what the ones before left.
  const UpdateCase cases[] = {
      {"search word to another's name", recordRefused, rename<SearchWord>(coffee, "茶")},
      {"search word keeps its name", recordDone, rename<SearchWord>(tea, "茶")},
      {"search word to a free name", recordDone, rename<SearchWord>(coffee, "奶茶")},
      {"set-meal type to another's name", recordRefused, rename<ProductBrand>(dinner, "午餐")},
      {"set-meal type without a name", recordDone, rename<ProductBrand>(dinner, "")},
      {"remark to another's text", recordRefused, rename<SORemark>(sugar, "走冰")},
      {"remark to a text of another type", recordDone, rename<SORemark>(sugar, "走甜")},
      {"remark moved into a type that has its text", recordRefused,
       update<SORemark>(otherType, [](SORemark& r) { r.type = 2; })},
  };
  // The updates have all run by now. A braced list is evaluated from left to right, so building
  // the array carried them out in the order written, and moving a row changes what the later ones
  // meet.
  for (const UpdateCase& c : cases) {
    EXPECT_EQ(c.got, c.answer) << c.what;
  }
}

TEST_F(SetupListsTest, ASetMealTypeIsRemovableOnlyWithoutProducts) {
  const std::int32_t brand = addEntry<ProductBrand>("早餐");
  const std::int32_t word = addEntry<SearchWord>("麵");
  const std::int32_t remark = addEntry<SORemark>("外賣");
  Product p;
  p.brand = dbReference<ProductBrand>(static_cast<oid_t>(brand));
  // Stored with insert directly, not through add(); the reference to the set-meal type is the only
  // field given a value.
  const oid_t product = insert(p).getOid();
  db.commit();

  const schema_test::DatabaseImage before = image();
  EXPECT_EQ(remove<ProductBrand>(brand), recordRefused);
  EXPECT_EQ(image(), before);

  dbCursor<Product> products(dbCursorForUpdate);
  // With the product's reference cleared and committed, the same removal succeeds, so the
  // reference was what held it back. The product itself stays in the file.
  products.at(dbReference<Product>(product))->brand = dbReference<ProductBrand>();
  products.update();
  db.commit();
  EXPECT_EQ(remove<ProductBrand>(brand), recordDone);
  EXPECT_EQ(remove<SearchWord>(word), recordDone);
  EXPECT_EQ(remove<SORemark>(remark), recordDone);
}

// ---- queue tickets ------------------------------------------------------------------------

TEST_F(SetupListsTest, TicketsAreNumberedPerTypeAndStampedNow) {
  // The values sent for completed, transDate and id are all wrong on purpose: the insert step has
  // to replace them with open, the present time and the next number of the type.
  auto draw = [&](std::int8_t type) {
    Booking b;
    b.type = type;
    b.name = "陳先生";
    b.completed = true;  // a ticket sent done is stored open
    b.transDate = dbDateTime::fromTime(1000000000);
    b.id = 7;
    return add(b);
  };
  auto ticket = [&](std::int32_t oid) {
    dbCursor<Booking> c;
    Booking* b = c.at(dbReference<Booking>(static_cast<oid_t>(oid)));
    // Copied into plain values before the commit, as the record is read through the cursor.
    std::tuple<int, int, bool, std::int32_t> t{b->type, b->id, b->completed, b->transDate.stamp};
    db.commit();
    return t;
  };
  const std::int32_t now = static_cast<std::int32_t>(schema_test::fixedNow);

  // One ticket of type 1 comes first, so 101 for the first of type 2 shows that the types do not
  // share a count.
  ASSERT_GT(draw(1), 0);
  EXPECT_EQ(ticket(draw(2)), std::make_tuple(2, 101, false, now)) << "the first of its type";
  EXPECT_EQ(ticket(draw(2)), std::make_tuple(2, 102, false, now));
  EXPECT_EQ(std::get<1>(ticket(draw(1))), 102);

  // Only the highest number of a type is given again.
  auto setId = [&](std::int32_t oid, std::int32_t id) {
    // An update keeps the number it is given, whereas an insert replaces the one sent.
    ASSERT_EQ(update<Booking>(oid, [id](Booking& b) { b.id = id; }), recordDone);
  };
  // For type 3, a gets 101 and b 102. With b set to 105, c gets 106; the gap from 102 to 104 is
  // not filled. Once c and b are removed the highest number left is 101, so the next ticket is
  // 102.
  const std::int32_t a = draw(3);
  const std::int32_t b = draw(3);
  setId(b, 105);
  EXPECT_EQ(std::get<1>(ticket(a)), 101);
  const std::int32_t c = draw(3);
  EXPECT_EQ(std::get<1>(ticket(c)), 106);
  ASSERT_EQ(remove<Booking>(c), recordDone);
  ASSERT_EQ(remove<Booking>(b), recordDone);
  EXPECT_EQ(std::get<1>(ticket(draw(3))), 102);
}

// ---- address book -------------------------------------------------------------------------

const std::vector<NumberCase> byLargestNumber = {
    {{}, "1001"},
    {{"1001", "1005"}, "1006"},
    {{"1005", "999", "1001"}, "1006"},
    {{"A12", "12a", " 13", "0", "-5"}, "1"},  // no code is a positive number
    {{"2147483647x", "300"}, "301"},
};

// Here the largest value counts, not the text order: "1005" beats "999", and 1006 follows. Codes
// that are not plain positive numbers are passed over, so "2147483647x" beside "300" gives 301. A
// list with only such codes goes on at 1, while an empty list starts at 1001.
TEST_F(SetupListsTest, AddressCodesFollowTheLargestNumber) {
  expectNumbering<AddressCourt>(byLargestNumber);
  expectNumbering<AddressBuilding>(byLargestNumber);
  expectNumbering<AddressBlock>(byLargestNumber);
  expectNumbering<AddressFloor>(byLargestNumber);
  expectNumbering<AddressRoom>(byLargestNumber);
  expectNumbering<Surname>(byLargestNumber);
}

// Two surnames may share the code 1001; the next one without a code still gets 1002.
TEST_F(SetupListsTest, SentAddressCodesAreKeptEvenWhenTaken) {
  ASSERT_GT(addEntry<Surname>("陳", "1001"), 0);
  EXPECT_EQ(storedId<Surname>(addEntry<Surname>("張", "1001")), "1001");
  EXPECT_EQ(storedId<Surname>(addEntry<Surname>("陳")), "1002") << "nor must names be unique";
}

TEST_F(SetupListsTest, RemovingAnEstateTakesItOutOfItsBuildings) {
  const std::int32_t court = addEntry<AddressCourt>("太古城");
  const std::int32_t other = addEntry<AddressCourt>("海怡半島");
  // Both buildings have the same name and differ only in their estate, so only the reference can
  // tell them apart.
  auto building = [&](std::int32_t courtOid) {
    AddressBuilding b;
    b.name = "金殿";
    b.court = dbReference<AddressCourt>(static_cast<oid_t>(courtOid));
    return add(b);
  };
  const std::int32_t inCourt = building(court);
  const std::int32_t inOther = building(other);

  // Removing the estate also rewrites the buildings that refer to it: their reference becomes null
  // and their version goes up by one. A building of another estate keeps both.
  ASSERT_EQ(remove<AddressCourt>(court), recordDone);
  reopen();
  dbCursor<AddressBuilding> c;
  AddressBuilding* b = c.at(dbReference<AddressBuilding>(static_cast<oid_t>(inCourt)));
  EXPECT_TRUE(b->court.isNull());
  EXPECT_EQ(b->version, 1) << "a terminal holding the old building gets a stale answer";
  b = c.at(dbReference<AddressBuilding>(static_cast<oid_t>(inOther)));
  EXPECT_EQ(b->court.getOid(), static_cast<oid_t>(other));
  EXPECT_EQ(b->version, 0);
  db.commit();

  // The terminal that still shows the estate cannot write it back.
  EXPECT_EQ(update<AddressBuilding>(inCourt,
                                    [&](AddressBuilding& r) {
                                      // Version 0 is what the terminal read before the removal,
                                      // and the file now has 1. Without the stale answer this
                                      // update would bring back a reference to a removed estate.
                                      r.version = 0;
                                      r.court = dbReference<AddressCourt>(static_cast<oid_t>(court));
                                    }),
            recordStale);
}

// ---- label layout -------------------------------------------------------------------------

// Every described field of a label layout given a value of its own from a
// seed (the record's own `oid` and `version` are left alone); byte arrays
// are the length of a font record, or a picture's.
void fillLayout(BarcodeSetup& rec, int seed, bool withArrays, std::deque<std::string>& texts) {
  int i = 0;
  const dbFieldDescriptor* first = BarcodeSetup::dbDescriptor.topFields;
  const dbFieldDescriptor* fd = first;
  do {
    // Counted before the skip below, so i is the field's position in the list whichever fields are
    // left out.
    i++;
    char* at = reinterpret_cast<char*>(&rec) + fd->appOffset;
    const std::string name = fd->name;
    // In a do-while loop, continue goes on to the condition, which moves fd to the next field. The
    // list is a ring, so the loop ends when fd is back at the first field.
    if (name == "oid" || name == "version") continue;
    switch (fd->type) {
      // Seeds 1 and 2 give opposite values for every switch, so a switch that the update missed
      // would show.
      case dbFieldDescriptor::tpBool:
        *reinterpret_cast<bool*>(at) = (i + seed) % 2 == 0;
        break;
      // Large positions wrap into negative values: i = 43 with seed 1 gives 130, which is stored
      // as -126.
      case dbFieldDescriptor::tpInt1:
        *reinterpret_cast<std::int8_t*>(at) = static_cast<std::int8_t>(i * 3 + seed);
        break;
      case dbFieldDescriptor::tpInt2:
        *reinterpret_cast<std::int16_t*>(at) = static_cast<std::int16_t>(-1000 * seed - i);
        break;
      // Both the highest and the lowest byte carry something, as in 0x02000005 for seed 2 and i =
      // 5, so a value cut short or with its bytes swapped would differ.
      case dbFieldDescriptor::tpInt4:
        *reinterpret_cast<std::int32_t*>(at) = 0x01000000 * seed + i;
        break;
      case dbFieldDescriptor::tpReal8:
        *reinterpret_cast<double*>(at) = i + seed / 3.0;  // no short decimal
        break;
      case dbFieldDescriptor::tpString:
        // A deque does not move its elements on push_back, so the c_str() pointers already put
        // into records stay valid. In a vector, growth would move short texts and leave those
        // pointers dangling. The deque must outlive the records filled from it.
        texts.push_back(name + " 自定 " + std::to_string(seed));
        *reinterpret_cast<const char**>(at) = texts.back().c_str();
        break;
      case dbFieldDescriptor::tpArray: {
        auto* bytes = reinterpret_cast<dbArray<signed char>*>(at);
        if (!withArrays) {
          bytes->clear();
          break;
        }
        std::vector<signed char> v(name == "image" ? 5000 : 60);
        // Steps of 7 reach all 256 byte values before they repeat, so the picture contains zero
        // and negative bytes, and the 60 bytes of a font are all different.
        for (std::size_t k = 0; k < v.size(); k++) v[k] = static_cast<signed char>(k * 7 + i + seed);
        bytes->assign(v.data(), v.size());
        break;
      }
      default:
        // A field of a new kind fails the test here instead of passing through it unfilled.
        ADD_FAILURE() << "a label layout field of an unexpected kind: " << name;
    }
  } while ((fd = fd->next) != first);
}

// The fields of two layouts that differ, by name.
std::vector<std::string> layoutDifferences(const BarcodeSetup& a, const BarcodeSetup& b) {
  // Names are collected instead of stopping at the first difference, so a failed comparison lists
  // every field concerned. `oid` and `version` are compared like the rest, and the caller has to
  // set them in the expected record.
  std::vector<std::string> differ;
  const dbFieldDescriptor* first = BarcodeSetup::dbDescriptor.topFields;
  const dbFieldDescriptor* fd = first;
  do {
    const char* x = reinterpret_cast<const char*>(&a) + fd->appOffset;
    const char* y = reinterpret_cast<const char*>(&b) + fd->appOffset;
    bool same;
    if (fd->type == dbFieldDescriptor::tpString) {
      // The record holds only a pointer to the text, and two equal layouts have different
      // pointers, so the texts are compared.
      same = std::strcmp(*reinterpret_cast<const char* const*>(x), *reinterpret_cast<const char* const*>(y)) == 0;
    } else if (fd->type == dbFieldDescriptor::tpArray) {
      const auto* p = reinterpret_cast<const dbArray<signed char>*>(x);
      const auto* q = reinterpret_cast<const dbArray<signed char>*>(y);
      // Lengths come first, as memcmp reads p's length from both sides. Two empty arrays are equal
      // without a call, since memcmp must not be given a null pointer.
      same = p->length() == q->length() &&
             (p->length() == 0 || std::memcmp(p->base(), q->base(), p->length()) == 0);
    } else {
      same = std::memcmp(x, y, fd->appSize) == 0;  // real8 offsets bit for bit
    }
    if (!same) differ.push_back(fd->name);
  } while ((fd = fd->next) != first);
  return differ;
}

// The shop's one layout is made, then a terminal uploads its own over it;
// the file gives back exactly what was uploaded.
TEST_F(SetupListsTest, ALabelLayoutRoundTripsExactly) {
  for (bool withArrays : {true, false}) {
    SCOPED_TRACE(withArrays ? "fonts and picture" : "every byte array empty");
    // The second round needs the layout of the first one gone, because exactly one record is
    // expected at the end.
    clear<BarcodeSetup>();
    std::deque<std::string> texts;
    BarcodeSetup made;
    fillLayout(made, 1, withArrays, texts);
    const std::int32_t oid = add(made);
    ASSERT_GT(oid, 0);

    BarcodeSetup uploaded;
    fillLayout(uploaded, 2, withArrays, texts);
    // The lambda fills the stored record with the same seed as `uploaded`, which is never stored
    // itself and serves as the expected result. Any field left over from seed 1 then differs.
    ASSERT_EQ(update<BarcodeSetup>(oid, [&](BarcodeSetup& r) { fillLayout(r, 2, withArrays, texts); }), recordDone);
    // fillLayout leaves these two alone: the record keeps its object id, and one update takes its
    // version from 0 to 1.
    uploaded.oid = oid;
    uploaded.version = 1;

    reopen();
    dbCursor<BarcodeSetup> c;
    ASSERT_EQ(c.selectAll(), 1u);
    EXPECT_EQ(layoutDifferences(*c.current(), uploaded), std::vector<std::string>{});
    db.commit();
  }
}

// ---- menu switches ------------------------------------------------------------------------

// The stored columns of the one MenuOption record, in stored order: name and value.
std::vector<std::pair<std::string, int>> storedSwitches(dbDatabase& db) {
  std::vector<std::pair<std::string, int>> columns;
  dbCursor<MenuOption> c;
  // Without exactly one record the list stays empty, and the caller's check for 35 columns fails.
  // The transaction is left open either way; the caller commits.
  if (c.selectAll() != 1) return columns;
  // The bytes are read at the offsets the file's own table row gives, not through MenuOption,
  // whose single aExpenseCat member could not show two columns apart.
  const char* row = reinterpret_cast<const char*>(db.getRow(c.currentId()));
  const dbTableRow* table = db.getTableRow(MenuOption::dbDescriptor.tableId);
  const dbStoredField* fields = dbStoredFields(table);
  for (std::size_t i = 0; i < table->fields.count; i++) {
    columns.emplace_back(dbStoredText(&fields[i], fields[i].name), row[fields[i].offset]);
  }
  return columns;
}

TEST_F(SetupListsTest, MenuSwitchesStoreThirtyFiveColumnsWithAExpenseCatTwice) {
  MenuOption all;  // every button enabled
  insert(all);
  db.commit();
  std::vector<std::pair<std::string, int>> columns = storedSwitches(db);
  ASSERT_EQ(columns.size(), 35u);
  EXPECT_EQ(columns[29].first, "aExpenseCat");
  EXPECT_EQ(columns[30].first, "aExpenseCat");
  // A new MenuOption has every switch on, so each column must hold 1, both columns of the repeated
  // name included.
  for (const auto& [name, value] : columns) EXPECT_EQ(value, 1) << name;
  db.commit();

  // Only the one switch on: both of its columns hold it, nothing else does.
  {
    // The block ends the cursor's life before reopen closes the database.
    dbCursor<MenuOption> c(dbCursorForUpdate);
    ASSERT_EQ(c.selectAll(), 1u);
    // Clears the whole record in one go, so the test need not name the switches. The cast to void*
    // tells the compiler that overwriting a class object byte by byte is intended.
    std::memset(static_cast<void*>(c.current()), 0, sizeof(MenuOption));
    c.current()->aExpenseCat = true;
    c.update();
    db.commit();
  }
  reopen();
  columns = storedSwitches(db);
  ASSERT_EQ(columns.size(), 35u);
  for (std::size_t i = 0; i < columns.size(); i++) {
    // Positions 29 and 30 are the two aExpenseCat columns; a 1 anywhere else means that a switch
    // was written to the wrong place.
    EXPECT_EQ(columns[i].second, i == 29 || i == 30 ? 1 : 0) << i << " " << columns[i].first;
  }
  db.commit();
  // The way back is checked as well: read through the record, the two columns give the one member,
  // and switches beside it stay off.
  dbCursor<MenuOption> back;
  ASSERT_EQ(back.selectAll(), 1u);
  EXPECT_TRUE(back.current()->aExpenseCat);
  EXPECT_FALSE(back.current()->aExpense || back.current()->couponBuy);
  db.commit();
}

}  // namespace
