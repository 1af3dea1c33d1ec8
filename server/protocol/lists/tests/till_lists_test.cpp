// The till's look-ups on a real server: remarks of one kind, the invoice
// number check, an employee's takings and the called-order display line.
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "platform/clock.h"
#include "schema/branch.h"
#include "schema/held_order.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/search_word.h"
#include "server/protocol/lists/tests/list_server.h"

namespace {

using namespace list_testing;

using Cells = std::vector<std::string>;

class TillLists : public ListServerTest {
 protected:
  // Stores a sale with only what the invoice check reads: the time, the track in init, the number
  // in count and the cancel flag. The test calls it inside write().
  std::int32_t sale(std::int32_t when, const char* track, std::int32_t number, bool cancel = false) {
    SO s;
    s.transDate.stamp = when;
    s.init = track;
    s.count = number;
    s.cancel = cancel;
    return store(s);
  }
};

TEST_F(TillLists, RemarksOfOneKindComeByIdWithoutAnEndText) {
  std::int32_t second = 0;
  write([&] {
    // Id 2 is stored before id 1 and one remark is of type 2, so the reply shows both the ordering
    // and the filter on type.
    for (const auto& [type, id, name] : {std::tuple{1, "2", "走冰"}, std::tuple{2, "1", "外賣"}, std::tuple{1, "1", "少甜"}}) {
      SORemark r;
      r.type = static_cast<std::int8_t>(type);
      r.id = id;
      r.name = name;
      const std::int32_t oid = store(r);
      if (std::string(name) == "走冰") second = oid;
    }
  });
  // The kind travels as a single byte, not as text, because the command reads one std::int8_t.
  ListReply r = list(text("SORemark") + std::string(1, '\1'));
  EXPECT_EQ(r.int32(), 2);
  r.int32();
  EXPECT_EQ(r.texts(2), (Cells{"1", "少甜"}));
  EXPECT_EQ(r.int32(), second);
  EXPECT_EQ(r.texts(2), (Cells{"2", "走冰"}));
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(list(text("SORemark") + std::string(1, '\7')).bytes(), bytesOf<std::int32_t>(0));
}

TEST_F(TillLists, AnInvoiceNumberCountsOnlyLiveSalesOfTheLastSixtyDays) {
  // Today is 10 March 2024; the window opens 60 days before its midnight.
  write([&] {
    sale(stamp(2024, 3, 9, 12), "AB", 1);
    sale(stamp(2024, 3, 9, 12), "AB", 2, true);
    sale(stamp(2024, 1, 10, 0, 0, 0), "AB", 3);     // exactly 60 days before midnight
    sale(stamp(2024, 1, 9, 23, 59, 59), "AB", 4);  // one second older
    sale(stamp(2024, 3, 10, 8), "AB", 5);
    sale(stamp(2024, 3, 10, 8), "AB", 5);
  });
  // Number 5 is sold twice and counts twice, the cancelled 2 counts for nothing, and 3 shows that
  // the start of the window is inclusive. The quote in AB' goes in as a bound value, so it is just
  // a track that no sale has.
  const struct {
    const char* track;
    const char* number;
    std::int32_t uses;
  } cases[] = {{"AB", "1", 1}, {"AB", "2", 0}, {"AB", "3", 1}, {"AB", "4", 0},
               {"AB", "5", 2}, {"CD", "1", 0}, {"AB'", "1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.track) + c.number);
    EXPECT_EQ(list(text("SOInvoice") + text(c.track) + text(c.number)).bytes(), bytesOf(c.uses) + text(""));
  }
}

TEST_F(TillLists, TakingsSumTheLinesAndThePaymentsOfOneEmployeeAtOneBranch) {
  std::int32_t shop = 0, other = 0, clerk = 0;
  write([&] {
    Branch b;
    shop = store(b);
    Branch o;
    other = store(o);
    Employee e;
    e.id = "E2";
    clerk = store(e);
    // Only the first two are live sales of the clerk at the shop; the others differ from them in
    // one thing each: cancelled, branch or employee.
    const struct {
      std::int32_t branch, employee;
      bool cancel;
    } sales[] = {{shop, clerk, false}, {shop, clerk, false}, {shop, clerk, true}, {other, clerk, false}, {shop, employee, false}};
    for (const auto& s : sales) {
      SO so;
      so.transDate.stamp = stamp(2024, 3, 10, 8);
      so.branch = dbReference<Branch>(s.branch);
      so.employee = dbReference<Employee>(s.employee);
      so.cancel = s.cancel;
      so.pay = 1;
      so.totalFee = 0.5f;
      so.couponBuy = 2;
      SItem line;
      // Each sale is worth 3 x 10.25 + 1 + 0.5 + 2 = 34.25, a value a float holds exactly, so the
      // replies can be compared byte by byte.
      line.quantity = 3;
      line.price = 10.25f;
      so.items.append(insert(line));
      store(so);
    }
  });
  const auto takings = [&](std::int32_t branch, std::int32_t who, std::int32_t from) {
    return list(text("SaleIn") + bytesOf(branch) + bytesOf(who) + bytesOf(from) + bytesOf(stamp(2024, 3, 10, 23)))
        .bytes();
  };
  EXPECT_EQ(takings(shop, clerk, stamp(2024, 3, 10)), bytesOf(2 * (30.75f + 3.5f)) + text(""));
  EXPECT_EQ(takings(other, clerk, stamp(2024, 3, 10)), bytesOf(34.25f) + text(""));
  // The sales are of 8:00, so a period opening at 9:00 takes in none.
  EXPECT_EQ(takings(shop, clerk, stamp(2024, 3, 10, 9)), bytesOf(0.0f) + text(""));
}

TEST_F(TillLists, TheDisplayLineShowsEachOrderCalledInTheLastQuarterHourOnce) {
  const std::int32_t now = static_cast<std::int32_t>(fixedNow);
  // The second 1234U00 and the empty id add nothing, as their text is already found in the line. A
  // call 900 seconds old is still shown and one of 901 is not.
  const struct {
    const char* id;
    std::int32_t secondsAgo;
  } calls[] = {
      {"1234U00", 60}, {"57U01", 120}, {"88U3", 180}, {"45678", 240}, {"1234U00", 300},
      {"9U", 400},     {"7U0", 500},   {"", 600},     {"31U2", 900},  {"66U1", 901},
  };
  write([&] {
    for (const auto& c : calls) {
      CompleteOrder o;
      o.id = c.id;
      o.transDate.stamp = now - c.secondsAgo;
      store(o);
    }
  });
  EXPECT_EQ(list(text("CompleteOrder")).bytes(),
            text("1234-0 " "  " "57   " "  " "88-3" "  " "456" "  " "9-" "  " "7- " "  " "31-2"));

  // An hour on, the newest call is 3660 seconds old, so the reply is one empty text.
  platform::clock::setFixed(fixedNow + 3600);
  EXPECT_EQ(list(text("CompleteOrder")).bytes(), text("")) << "nothing called within the window";
}

}  // namespace
