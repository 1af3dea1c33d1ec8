// LISTRECORD's frame on a real server: the paging rule with counts and
// totals over a dated list declared the way every list is, unknown names,
// and refused filters answered as empty lists.
#include <mutex>

#include "schema/cash.h"
#include "server/protocol/lists/tests/list_server.h"

namespace {

using namespace list_testing;

// A journal of expenses declared with the list kit, as a dated list is.
const FilterField expenseFields[] = {
    {"branch", "branch", FieldKind::reference},
    {"description", "description", FieldKind::text},
};
const FilterVocabulary expenseFilter{expenseFields};

void listExpensePage(WWWconnection& con) {
  const DatedPage page = readDatedPage(con);
  ListFilter filter(page.filter, expenseFilter, FilterPlace::appended);
  dbQuery q;
  q.appendSubexpression(dbDateTime::betweenCondition("transDate", page.from, page.to));
  filter.addCondition(q);
  q.add(" order by ");
  dbDateTime::descOrder(q, "transDate");
  ostixCursor<Expense> cursor;
  putValue(con, selectListed(cursor, q, filter));
  double total = 0;
  forEachSelected(cursor, [&](Expense& e) { total += e.amount; });
  putValue(con, total);
  writePage(cursor, page.start, [&](Expense& e) {
    putOidText(con, cursor.currentId());
    putValue(con, e.transDate.stamp);
    putString(con, e.description);
    putFullAmount(con, e.amount);
  });
}

class ListPaging : public ListServerTest {
 protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] { registerList("ExpensePage", listExpensePage); });
    ListServerTest::SetUp();
    // 60 expenses on 2024-03-09, one a minute from 08:00, amounts 1..60;
    // one more the day before.
    write([&] {
      for (int i = 1; i <= 61; ++i) {
        Expense e;
        e.transDate.stamp = i <= 60 ? stamp(2024, 3, 9, 8, i - 1) : stamp(2024, 3, 8, 12);
        const std::string description = "支出" + std::to_string(i);
        e.description = description.c_str();
        e.amount = static_cast<float>(i);
        e.branch = dbReference<Branch>(i % 2 == 0 ? 2 : 3);
        store(e);
      }
    });
  }

  ListReply page(std::int32_t start, const std::string& filter = "") {
    return list(text("ExpensePage") + datedPage(stamp(2024, 3, 9), stamp(2024, 3, 9, 23, 59, 59), filter, start));
  }
};

TEST_F(ListPaging, EveryPageCarriesTheCountAndTheTotalOfTheWholeSelection) {
  struct Case {
    std::int32_t start;
    int rows;
    int firstAmount;  // newest first: the row at start has amount 60 - start
  };
  const Case cases[] = {{0, 25, 60}, {25, 25, 35}, {50, 10, 10}, {59, 1, 1}, {60, 0, 0}, {75, 0, 0}, {-3, 25, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    ListReply r = page(c.start);
    EXPECT_EQ(r.int32(), 60);
    EXPECT_EQ(r.real8(), 1830.0);  // 1 + ... + 60
    for (int i = 0; i < c.rows; ++i) {
      r.text();
      EXPECT_EQ(r.int32(), stamp(2024, 3, 9, 8, c.firstAmount - i - 1));
      EXPECT_EQ(r.text(), "支出" + std::to_string(c.firstAmount - i));
      EXPECT_EQ(r.text(), std::to_string(c.firstAmount - i) + ".00");
    }
    EXPECT_EQ(r.text(), "") << "the end text";
    EXPECT_TRUE(r.atEnd());
  }
}

TEST_F(ListPaging, APageSizeOfZeroOrLessStillSendsOneRow) {
  for (std::int32_t size : {0, -5, 1}) {
    SCOPED_TRACE(size);
    listPageSize = size;
    ListReply r = page(58);
    EXPECT_EQ(r.int32(), 60);
    r.real8();
    EXPECT_EQ(r.texts(1)[0].empty(), false);
    r.int32();
    r.texts(2);
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(r.atEnd());
  }
}

TEST_F(ListPaging, TheFilterNarrowsTheDateRangeAndOnlyItsAllowList) {
  ListReply even = page(0, "and branch=2 and description like '%支出1%'");
  EXPECT_EQ(even.int32(), 5);  // 10, 12, 14, 16, 18
  EXPECT_EQ(even.real8(), 70.0);

  // Refused filters answer as an empty selection: count 0, total 0, the end text.
  for (const char* filter : {"and amount>0", "and password='pw'", "and description=upper('x')",
                             "and branch=2; drop", "branch=2", "and branch=2 order by amount"}) {
    SCOPED_TRACE(filter);
    EXPECT_EQ(page(0, filter).bytes(), bytesOf<std::int32_t>(0) + bytesOf(0.0) + text(""));
  }
}

TEST_F(ListPaging, AnUnknownListNameGetsTheEndTextAlone) {
  for (const char* name : {"", "Nothing", "expensePage", "ExpensePage ", "SO\t", "so", "PRODUCT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(list(text(name) + datedPage(0, 0, "", 0)).bytes(), std::string(1, '\0'));
  }
}

}  // namespace
