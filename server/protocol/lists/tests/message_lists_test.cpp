// The employee list with its password check, the staff message board and
// the discount lists on a real server.
#include <limits>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/promotion.h"
#include "server/protocol/lists/tests/list_server.h"

namespace {

using namespace list_testing;

using Cells = std::vector<std::string>;

// Sends the Employee, EmpMsg, Discount and DiscountItem requests and reads each reply field by
// field. SetUp stores a branch and a clerk beside the base fixture's manager, whose object id is
// employee. The ids kept here serve both as request arguments and as expected cells. Fields must
// be read strictly in sequence: the count where a list has one, the rows, the empty end text, then
// nothing more. Reading the message board also writes to the reader's record, so messageStamp is
// called after the board requests.
class StaffLists : public ListServerTest {
 protected:
  void SetUp() override {
    ListServerTest::SetUp();
    write([&] {
      Branch b;
      b.name = "總店";
      shop = store(b);
      Employee e;
      e.id = "E2";
      e.name = "收銀員";
      e.branch = dbReference<Branch>(shop);
      // The record holds the hash, so a plain password in a filter can't match by comparing texts.
      // The named string also keeps the characters behind c_str() alive until store has run.
      const std::string hash = hashPassword("PW2");
      e.password = hash.c_str();
      clerk = store(e);
    });
  }

  // Reads the stored record directly instead of through a list. The stamp is copied out before
  // commit ends the transaction that the cursor reads in.
  std::int32_t messageStamp(std::int32_t who) {
    db.beginExclusive();
    dbCursor<Employee> c;
    const std::int32_t s = c.at(dbReference<Employee>(who))->messageDate.stamp;
    db.commit();
    return s;
  }

  std::int32_t shop = 0;
  std::int32_t clerk = 0;
};

TEST_F(StaffLists, EmployeesAnswerWithoutPasswordsAndThePasswordIsCheckedAgainstTheHash) {
  const struct {
    const char* filter;
    // The other value used, -1, stands for the clerk. No rows means a count of 0 and then the end
    // text.
    std::vector<std::int32_t> rows;  // 0 stands for the manager
  } cases[] = {
      {"", {0, -1}},
      {"id='E2'", {-1}},
      {"id='E2' and password='PW2'", {-1}},
      {"id='E2' and password='pw2'", {}},
      {"password='PW2'", {-1}},
      {"branch=", {}},
      {"id='E2' or password='PW2'", {}},
      {"password like '%'", {}},
  };
  // 'pw2' differs from the right password in case alone and finds nobody. The filter with "or"
  // also answers 0, though the clerk meets both of its halves, so it is turned down and not
  // evaluated.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    ListReply r = list(text("Employee") + text(c.filter));
    EXPECT_EQ(r.int32(), static_cast<std::int32_t>(c.rows.size()));
    for (std::int32_t row : c.rows) {
      if (row == 0) {
        EXPECT_EQ(r.int32(), employee);
        EXPECT_EQ(r.texts(3), (Cells{"M1", "所有", "經理"})) << "no branch: every branch";
      } else {
        EXPECT_EQ(r.int32(), clerk);
        EXPECT_EQ(r.texts(3), (Cells{"E2", "總店", "收銀員"}));
      }
    }
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(r.atEnd());
  }
  // The manager has no branch, so the one row counted is the clerk's.
  const std::string byBranch = "branch=" + std::to_string(shop);
  EXPECT_EQ(list(text("Employee") + text(byBranch)).int32(), 1);
}

TEST_F(StaffLists, TheBoardListsTheSessionsEmployeesMessagesAndNotesTheRead) {
  // Ids follow the order of the table below; msgs[2], the clerk's note to himself, is expected in
  // no reply.
  std::vector<std::int32_t> msgs;
  write([&] {
    const struct {
      std::int32_t from, to;
      const char* text;
      int hour;
    } list[] = {
        {clerk, employee, "第一行\n第二行", 8},
        {clerk, 0, "大家好", 7},
        {clerk, clerk, "自己", 6},
        {employee, clerk, "回覆", 5},
    };
    for (const auto& l : list) {
      EmpMsg m;
      m.from = dbReference<Employee>(l.from);
      m.to = dbReference<Employee>(l.to);
      m.message = l.text;
      m.transDate.stamp = stamp(2024, 3, 10, l.hour);
      msgs.push_back(store(m));
    }
  });
  // The range runs from midnight to 23:00, so all four messages, at 5 to 8 o'clock, lie inside it
  // and only who and the filter decide.
  const auto board = [&](std::int32_t who, const std::string& filter) {
    return list(text("EmpMsg") + bytesOf(who) + datedPage(stamp(2024, 3, 10), stamp(2024, 3, 10, 23), filter, 0));
  };

  // The message cell ends after the first line feed, which stays in the cell; the second line is
  // not sent.
  const Cells first{std::to_string(msgs[0]), "收銀員", "經理", "第一行\n"};
  const Cells everybody{std::to_string(msgs[1]), "收銀員", "所有", "大家好"};
  const Cells reply{std::to_string(msgs[3]), "經理", "收銀員", "回覆"};
  // A positive id also brings the messages to everybody. The negated id leaves them out, so three
  // rows become two.
  const struct {
    std::int32_t who;
    const char* filter;
    std::vector<Cells> rows;
  } cases[] = {
      {employee, "", {first, everybody, reply}},
      {-employee, "", {first, reply}},
      {employee, " and message like '%好%'", {everybody}},
      {employee, "and from=1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.who) + c.filter);
    ListReply r = board(c.who, c.filter);
    EXPECT_EQ(r.int32(), static_cast<std::int32_t>(c.rows.size()));
    for (const Cells& row : c.rows) {
      EXPECT_EQ(r.text(), row[0]);
      // Read only to move on to the names; its value isn't compared.
      r.int32();
      EXPECT_EQ(r.texts(3), (Cells{row[1], row[2], row[3]}));
    }
    EXPECT_EQ(r.text(), "") << "the messages end";
    EXPECT_EQ(r.text(), "") << "nobody else logged in: the pairs end";
    EXPECT_TRUE(r.atEnd());
  }
  EXPECT_EQ(messageStamp(employee), static_cast<std::int32_t>(fixedNow));

  // Nobody, and anybody but the session's employee, reads as unknown and
  // notes nothing.
  for (std::int32_t who : {0, clerk, -clerk, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(who);
    // The whole reply is the zero count, without the end texts. The smallest int32 is among the
    // ids because negating it overflows.
    EXPECT_EQ(board(who, "").bytes(), bytesOf<std::int32_t>(0));
  }
  // SetUp never sets the clerk's messageDate, so -1 is the untouched value; a noted read would
  // have left fixedNow.
  EXPECT_EQ(messageStamp(clerk), -1);
}

TEST_F(StaffLists, DiscountsShowTheirConditionsAndTheirProducts) {
  std::int32_t whole = 0, drinks = 0, tea = 0, coffee = 0, category = 0;
  write([&] {
    ProductCategory c;
    c.name = "飲品";
    category = store(c);
    Product t;
    t.id = "T1";
    t.name = "綠茶";
    tea = store(t);
    Product k;
    k.id = "K1";
    k.name = "咖啡";
    coffee = store(k);
    // Stored just to get an object id that a discount item can refer to.
    Product gone;
    const std::int32_t goneOid = store(gone);

    Discount a;
    a.name = "全單";
    a.amount = 100;
    whole = store(a);
    Discount d;
    d.name = "飲品優惠";
    d.category = dbReference<ProductCategory>(category);
    d.quantity = 2;
    d.product = dbReference<Product>(tea);
    d.stop = true;
    for (const auto& [product, quantity, price] : {std::tuple{tea, 2, 9.5f}, std::tuple{goneOid, 1, 1.0f},
                                                   std::tuple{coffee, 1, 20.0f}}) {
      DiscountItem item;
      item.product = dbReference<Product>(product);
      item.quantity = quantity;
      item.price = price;
      d.items.append(insert(item));
    }
    drinks = store(d);
    // Removed after the discount is stored, so its second item is left with a reference to a
    // missing product.
    dbCursor<Product> remove(dbCursorForUpdate);
    remove.at(dbReference<Product>(goneOid));
    remove.removeCurrent();
  });
  // Cells: object id, name, category name, amount, quantity, category id, product name. Without a
  // category the name reads 所有 and the id 0.
  const Cells wholeRow{std::to_string(whole), "全單", "所有", "100", "0", "0", ""};
  const Cells drinksRow{std::to_string(drinks), "飲品優惠", "飲品", "0", "2", std::to_string(category), "綠茶"};
  const struct {
    const char* filter;
    std::vector<Cells> rows;
  } cases[] = {
      {" order by name desc", {drinksRow, wholeRow}},
      {"stop=false order by name desc", {wholeRow}},
      {"name like '%'", {wholeRow, drinksRow}},
      {"amount>0", {}},
  };
  // A stopped discount is listed unless the filter says stop=false. "amount>0" answers 0 although
  // 全單 has amount 100, so that condition is not applied.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    ListReply r = list(text("Discount") + text(c.filter));
    EXPECT_EQ(r.int32(), static_cast<std::int32_t>(c.rows.size()));
    for (const Cells& row : c.rows) EXPECT_EQ(r.texts(7), row);
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(r.atEnd());
  }

  ListReply items = list(text("DiscountItem") + bytesOf(drinks));
  // A price with a fraction gets two decimals (9.5 gives 9.50), a whole one none (20).
  EXPECT_EQ(items.texts(5), (Cells{std::to_string(tea), "T1", "綠茶", "2", "9.50"}));
  EXPECT_EQ(items.texts(5), (Cells{std::to_string(coffee), "K1", "咖啡", "1", "20"})) << "a product gone is left out";
  EXPECT_EQ(items.text(), "");
  EXPECT_TRUE(items.atEnd());
  // A discount without items and the object id 0 read the same: the end text alone.
  EXPECT_EQ(list(text("DiscountItem") + bytesOf(whole)).bytes(), text(""));
  EXPECT_EQ(list(text("DiscountItem") + bytesOf<std::int32_t>(0)).bytes(), text(""));
}

}  // namespace
