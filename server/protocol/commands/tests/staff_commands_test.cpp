// Staff, customers, the time clock, messages, queue tickets and completion
// marks through a real server and a raw client.
#include <string>
#include <tuple>
#include <vector>

#include "server/protocol/commands/staff_commands.h"
#include "server/protocol/commands/tests/link_fixture.h"
#include "schema/held_order.h"
#include "schema/product.h"
#include "schema/sales_order.h"

namespace staff_testing {
namespace {

// 2024-03-10 00:00:00 in UTC+8.
constexpr std::int32_t march10 = 1710000000;
constexpr std::int32_t oneDay = 86400;
// Seconds since midnight, to be added to the start of a day: hm(17, 30) is 63000.
constexpr std::int32_t hm(int h, int m) { return h * 3600 + m * 60; }

// Helpers for the time clock: they set the time, send clock requests as a terminal would, and read
// the records and the change log straight from the database, so a test can compare the reply with
// what was stored.
class StaffCommands : public LinkFixture {
 protected:
  // The time stands still until the next call, so replies that contain a time can be compared
  // exactly.
  void at(std::int64_t stamp) { platform::clock::setFixed(stamp); }
  // The same request, with an empty body, serves for arriving and leaving. The server decides
  // which it is from the records it holds.
  std::string clock(std::int32_t employee) { return ask(updateRequest("EmployeeWork", employee, "")); }
  // The day picks the record to correct. The two times are full stamps, not times of day, so they
  // can move a record to another date.
  std::string clockEdit(std::int32_t employee, std::int32_t day, std::int32_t enter, std::int32_t leave) {
    return ask(updateRequest("EmployeeWorkU", employee, bytesOf(day) + bytesOf(enter) + bytesOf(leave)));
  }
  // Each logged change as "remark (whose record) by (who)".
  std::vector<std::string> clockLog() {
    return inDatabase([&] {
      std::vector<std::string> all;
      dbCursor<EmployeeWorkUpdate> c;
      for (auto* r = c.selectAll() ? c.current() : nullptr; r; r = c.next()) {
        all.push_back(std::string(r->remark) + " (" + std::to_string(r->employee.getOid()) + ") by " +
                      std::to_string(r->employeeUpdate.getOid()));
      }
      return all;
    });
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> clockRecords(std::int32_t employee) {
    return inDatabase([&] {
      std::vector<std::pair<std::int32_t, std::int32_t>> all;
      dbCursor<EmployeeWork> c;
      for (auto* r = c.selectAll() ? c.current() : nullptr; r; r = c.next()) {
        if (static_cast<std::int32_t>(r->employee.getOid()) == employee) {
          all.emplace_back(r->enterTime.stamp, r->leaveTime.stamp);
        }
      }
      return all;
    });
  }
  // The id doubles as the name, which is why clock replies for this employee begin with it.
  std::int32_t storeEmployee(const char* id, bool morningLeave) {
    Employee e;
    e.id = id;
    e.name = id;
    e.morningLeave = morningLeave;
    return store(e);
  }
};

// A clock reply has status done even when its text says that the employee was not found.
std::string shown(const std::string& t) { return status(STATUS_DONE) + text(t); }

TEST_F(StaffCommands, TheClockOpensTheDaysRecordAndEveryLaterRequestMovesItsLeaveTime) {
  EXPECT_EQ(clock(me), shown("陳大文\r\n己成功上班\r\n上班時間為 08:58"));
  at(march10 + hm(17, 30));
  EXPECT_EQ(clock(me), shown("陳大文\r\n己成功下班\r\n下班時間為 17:30"));
  // A third request opens no second record: 17:45 replaces 17:30 as the leave time, as the select
  // below confirms.
  at(march10 + hm(17, 45));
  EXPECT_EQ(clock(me), shown("陳大文\r\n己成功下班\r\n下班時間為 17:45"));
  EXPECT_EQ(ask(selectRequest("EmployeeWorkOne", me, bytesOf(march10))),
            status(STATUS_DONE) + text("08:58") + text("17:45"));
  EXPECT_EQ(ask(selectRequest("EmployeeWorkOne", me, bytesOf(march10 + oneDay))), status(STATUS_REFUSED));
  EXPECT_EQ(clock(99999), shown("找不到員工"));

  // A shift past midnight closes before noon the record opened the evening before.
  const std::int32_t night = storeEmployee("N1", true);
  // This employee has morningLeave set. The request at 02:10 closes the record opened at 22:00,
  // but the one at exactly 12:00 no longer looks back and opens a new record.
  at(march10 + hm(22, 0));
  EXPECT_EQ(clock(night), shown("N1\r\n己成功上班\r\n上班時間為 22:00"));
  at(march10 + oneDay + hm(2, 10));
  EXPECT_EQ(clock(night), shown("N1\r\n己成功下班\r\n下班時間為 02:10"));
  at(march10 + oneDay + hm(12, 0));
  EXPECT_EQ(clock(night), shown("N1\r\n己成功上班\r\n上班時間為 12:00"));
}

TEST_F(StaffCommands, TheDayOfAClockRecordEndsAtItsLastSecond) {
  struct Case {
    std::int32_t enter;
    std::string reply;
  };
  // The first record starts at 23:59:59 and still belongs to March 10; one second later it is the
  // next day's. The leave time was never set and reads as 00:00.
  const Case cases[] = {
      {march10 + oneDay - 1, status(STATUS_DONE) + text("23:59") + text("00:00")},
      {march10 + oneDay, status(STATUS_REFUSED)},
  };
  for (const Case& c : cases) {
    // Each case has its own employee, so the record of one cannot answer the request of the other.
    const std::int32_t employee = storeEmployee(std::to_string(c.enter).c_str(), false);
    EmployeeWork w;
    w.employee = dbReference<Employee>(static_cast<oid_t>(employee));
    w.enterTime.stamp = c.enter;
    inDatabase([&] { insert(w); });
    EXPECT_EQ(ask(selectRequest("EmployeeWorkOne", employee, bytesOf(march10))), c.reply) << c.enter;
  }
}

TEST_F(StaffCommands, ClockCorrectionsAreLoggedWithTheSessionsEmployee) {
  const std::int32_t worker = storeEmployee("W1", false);
  struct Step {
    const char* what;
    std::int32_t day, enter, leave;
    std::string logged;  // "" when nothing is logged
    std::vector<std::pair<std::int32_t, std::int32_t>> records;
  };
  const std::int32_t d = march10, e = march10 + oneDay;
  // Each step starts from the record the previous one left. The fourth keeps 08:00 and 17:00 but
  // moves them to March 11, so the fifth has to name that day to find the record. Equal enter and
  // leave times are the sign to delete, and the remark then quotes the times sent, 09:30, not the
  // stored ones.
  const Step steps[] = {
      {"a day without a record gets one", d, d + hm(9, 0), d + hm(18, 0),
       "加入上班2024/03/10 09:00下班2024/03/10 18:00", {{d + hm(9, 0), d + hm(18, 0)}}},
      {"a later leave time", d, d + hm(9, 0), d + hm(18, 30), "下班2024/03/10 18:00為2024/03/10 18:30",
       {{d + hm(9, 0), d + hm(18, 30)}}},
      {"both times", d, d + hm(8, 0), d + hm(17, 0),
       "更改上班2024/03/10 09:00為2024/03/10 08:00下班2024/03/10 18:30為2024/03/10 17:00",
       {{d + hm(8, 0), d + hm(17, 0)}}},
      {"the same times of day on another date log nothing", d, e + hm(8, 0), e + hm(17, 0), "",
       {{e + hm(8, 0), e + hm(17, 0)}}},
      {"equal times delete the record", e, e + hm(9, 30), e + hm(9, 30),
       "刪除2024/03/11 09:30-2024/03/11 09:30", {}},
  };
  // The expected log grows with the steps and is compared whole, so an extra entry, or one in the
  // wrong place, fails the test too.
  std::vector<std::string> log = clockLog();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(clockEdit(worker, s.day, s.enter, s.leave), status(STATUS_DONE));
    if (!s.logged.empty()) {
      log.push_back(s.logged + " (" + std::to_string(worker) + ") by " + std::to_string(me));
    }
    EXPECT_EQ(clockLog(), log);
    EXPECT_EQ(clockRecords(worker), s.records);
  }

  EXPECT_EQ(clockEdit(99999, d, d + hm(9, 0), d + hm(18, 0)), status(STATUS_REFUSED));
  EXPECT_EQ(clockLog(), log) << "nothing is stored for an unknown employee";
  EXPECT_TRUE(clockRecords(99999).empty());
}

TEST_F(StaffCommands, QueueTicketTextsTakeTheTypesLetterAndUpToThreeDigits) {
  struct Case {
    std::int8_t type;
    std::int32_t id;
    const char* text;
  };
  // Numbers of up to three digits appear whole. Of 1234 the first three digits are shown, of 12345
  // the second to the fourth. Type 5 has the letter C.
  const Case cases[] = {{1, 101, "A101"}, {1, 102, "A102"}, {2, 1234, "B123"}, {5, 7, "C7"}, {2, 12345, "B234"}};
  for (const Case& c : cases) EXPECT_EQ(bookingTicketText(c.type, c.id), c.text) << c.id;

  // The new ticket of type 2 follows 1233, and 1234 reads B123 as in the table above. The type 1
  // ticket at the end reads A101, so the numbers of type 2 do not carry over to it.
  Booking earlier;  // stored as it is, numbered 1233
  earlier.type = 2;
  earlier.id = 1233;
  inDatabase([&] { insert(earlier); });
  Booking ticket;
  ticket.type = 2;
  ticket.name = "張";
  const std::string r = ask(insertRequest("Booking", wire(ticket)));
  // Four bytes of object id, then the ticket text, whose four characters take five bytes on the
  // wire.
  ASSERT_EQ(r.size(), 4u + 5u);
  std::int32_t oid = 0;
  // Copied bytewise, since the reply is a plain character buffer and not an aligned integer.
  std::memcpy(&oid, r.data(), 4);
  EXPECT_GT(oid, 0);
  EXPECT_EQ(r.substr(4), text("B123"));
  ticket.type = 1;
  EXPECT_EQ(ask(insertRequest("Booking", wire(ticket))).substr(4), text("A101"));
}

TEST_F(StaffCommands, ACompletionMarkSentAgainWithinFiveMinutesIsTakenBack) {
  struct Step {
    std::int32_t later;  // seconds after the previous request
    std::int32_t answer;
  };
  // The requests fall at 0, 200, 200, 501 and 801 seconds. The limit is inclusive: 300 seconds
  // takes the mark back, 301 renews it. The last step also shows that the renewal counts: 801 is
  // 300 after 501, but 601 after the mark made at 200.
  const Step steps[] = {{0, STATUS_DONE},     // marked
                        {200, STATUS_REFUSED},  // taken back
                        {0, STATUS_DONE},     // marked again
                        {301, STATUS_DONE},   // kept, with the new time
                        {300, STATUS_REFUSED}};
  std::int64_t now = morning;
  for (const Step& s : steps) {
    now += s.later;
    at(now);
    EXPECT_EQ(askForInt(insertRequest("CompleteOrder", text("so1001"))), s.answer) << now - morning;
  }
}

TEST_F(StaffCommands, CustomerCardsAreStoredInOrderAndReplacedWhileBalancesStay) {
  CustomerCategory category;
  category.name = "VIP";
  const std::int32_t categoryOid = store(category);
  Customer sent;
  sent.name = "李小姐";
  sent.category = dbReference<CustomerCategory>(static_cast<oid_t>(categoryOid));
  // The cards follow the record as a count and then that many texts. A select returns them in the
  // same form at the end of its reply.
  const std::string threeCards = bytesOf<std::int32_t>(3) + text("C1") + text("C2") + text("C3");
  const std::int32_t oid = askForInt(insertRequest("Customer", wire(sent) + threeCards));
  ASSERT_GT(oid, 0);
  const std::string selected = ask(selectRequest("Customer", oid));
  // Checked first because the subtraction below would wrap around on a shorter reply.
  ASSERT_GT(selected.size(), 4 + threeCards.size());
  EXPECT_EQ(selected.substr(0, 4), status(STATUS_DONE));
  EXPECT_EQ(selected.substr(selected.size() - threeCards.size()), threeCards);

  // Set in the database directly, since the form cannot change these figures: the 999s sent below
  // must not replace them.
  change<Customer>(oid, [](Customer& c) {
    c.balance = 50;
    c.markLeft = 10;
    c.couponLeft = 20;
  });
  Customer changed;
  changed.category = sent.category;
  changed.name = "李太";
  changed.balance = 999;
  changed.markLeft = 999;
  changed.couponLeft = 999;
  const std::string twoCards = bytesOf<std::int32_t>(2) + text("X") + text("Y");
  EXPECT_EQ(ask(updateRequest("Customer", oid, wire(changed) + twoCards)), status(STATUS_DONE));
  // The accepted update raised the version, so the copy follows it. That leaves the unknown
  // category as the reason for the refusal. Had the update gone through, its count of 0 would have
  // removed both cards.
  changed.version = 1;
  changed.category = dbReference<CustomerCategory>(static_cast<oid_t>(99999));
  EXPECT_EQ(ask(updateRequest("Customer", oid, wire(changed) + bytesOf<std::int32_t>(0))), status(STATUS_REFUSED));

  const std::string after = ask(selectRequest("Customer", oid));
  EXPECT_EQ(after.substr(after.size() - twoCards.size()), twoCards) << "the refused update left the cards";
  EXPECT_EQ(read<Customer>(oid, [](Customer& c) {
              return std::string(c.name) + " " + std::to_string(c.balance) + " " + std::to_string(c.markLeft) + " " +
                     std::to_string(c.couponLeft);
            }),
            "李太 50.000000 10.000000 20.000000");
  // Goes through the whole card table, not just this customer's list, so replaced cards that were
  // merely unlinked would still show up.
  EXPECT_EQ(inDatabase([] {
              std::string numbers;
              dbCursor<CustomerCard> cards;
              for (auto* c = cards.selectAll() ? cards.current() : nullptr; c; c = cards.next()) numbers += c->id;
              return numbers;
            }),
            "XY")
      << "the replaced cards are gone";
}

TEST_F(StaffCommands, MessagesAreSentByTheSessionAndCountedUntilRead) {
  const std::int32_t other = storeEmployee("B2", false);
  const dbReference<Employee> mine(static_cast<oid_t>(me)), theirs(static_cast<oid_t>(other));
  // Both readers have seen everything up to 100 seconds before the session's start time, so the
  // ages below decide which messages are new.
  for (std::int32_t reader : {me, other}) {
    change<Employee>(reader, [](Employee& e) { e.messageDate.stamp = morning - 100; });
  }
  struct Stored {
    std::int32_t age;
    dbReference<Employee> to;
  };
  // An empty receiver means everyone. For the session's employee the messages aged 50 and 40
  // count, which makes 2. The one aged 200 is older than the read date, and the one aged 100 is
  // exactly as old, which is not newer.
  const Stored stored[] = {{-50, {}}, {-40, mine}, {-30, theirs}, {-200, {}}, {-100, mine}};
  for (const Stored& s : stored) {
    EmpMsg m;
    m.transDate.stamp = static_cast<std::int32_t>(morning) + s.age;
    m.to = s.to;
    inDatabase([&] { insert(m); });
  }
  at(morning + 60);
  EXPECT_EQ(askForInt(selectRequest("EmpMsgCheck", me)), 2) << "to everyone and to me, newer than read";
  // The login row has moved on to the time of this request, 60 seconds after 08:58.
  EXPECT_EQ(logins.rows().at(0).time, "08:59");
  EXPECT_EQ(logins.rows().at(0).stamp, std::to_string(morning + 60));
  EXPECT_EQ(askForInt(selectRequest("EmpMsgCheck", 99999)), 0);

  // The sender is the session's employee, who has now seen everything.
  EmpMsg sent;
  // Names someone else as the sender; the stored message must carry the session's employee and the
  // server's time instead.
  sent.from = theirs;
  sent.to = theirs;
  sent.message = "開會";
  const std::int32_t oid = askForInt(insertRequest("EmpMsg", wire(sent)));
  ASSERT_GT(oid, 0);
  EXPECT_EQ(read<EmpMsg>(oid, [](EmpMsg& m) { return std::pair(m.from.getOid(), m.transDate.stamp); }),
            std::pair(static_cast<oid_t>(me), static_cast<std::int32_t>(morning + 60)));
  EXPECT_EQ(askForInt(selectRequest("EmpMsgCheck", me)), 0);
  // The other employee's read date has not moved: the messages aged 50 and 30 count, and so does
  // the one just sent.
  EXPECT_EQ(askForInt(selectRequest("EmpMsgCheck", other)), 3) << "to everyone, to them twice";
}

TEST_F(StaffCommands, AnEmployeesMessageDateIsSetWhenStoredAndNeverByTheForm) {
  Employee sent;
  sent.id = "E9";
  sent.name = "新人";
  // A value no server clock would give here, so it would be noticed if the form's date were
  // stored, by the insert or by the update, which sends it again.
  sent.messageDate.stamp = 5;
  const std::int32_t oid = askForInt(insertRequest("Employee", wire(sent)));
  ASSERT_GT(oid, 0);
  auto messageDate = [&] { return read<Employee>(oid, [](Employee& e) { return e.messageDate.stamp; }); };
  EXPECT_EQ(messageDate(), morning);
  sent.name = "老手";
  EXPECT_EQ(ask(updateRequest("Employee", oid, wire(sent))), status(STATUS_DONE));
  EXPECT_EQ(messageDate(), morning);
  EXPECT_EQ(read<Employee>(oid, [](Employee& e) { return std::string(e.name); }), "老手");
}

// The second deposit repeats branch, day and period and is refused. Changing the period alone is
// enough to have it accepted.
TEST_F(StaffCommands, ATakingsDepositIsStoredOncePerPeriod) {
  SaleIn deposit;
  deposit.branch = dbReference<Branch>(static_cast<oid_t>(branchOid));
  deposit.transDate.stamp = march10;
  deposit.period = 1;
  deposit.amount = 800;
  EXPECT_GT(askForInt(insertRequest("SaleIn", wire(deposit))), 0);
  EXPECT_EQ(askForInt(insertRequest("SaleIn", wire(deposit))), STATUS_REFUSED);
  deposit.period = 2;
  EXPECT_GT(askForInt(insertRequest("SaleIn", wire(deposit))), 0);
}

}  // namespace
TEST_F(StaffCommands, ALineRemovedFromAStoredOrderIsLoggedUnderTheSessionsEmployee) {
  const std::int32_t other = storeEmployee("B2", false);
  const std::int32_t order = 501, product = 601;
  // The order and the product are stored first under fixed numbers, because the request refers to
  // both, and an order that cannot be found is refused.
  inDatabase([&] {
    SO o;
    o.oid = order;
    insert(o);
    Product p;
    p.oid = product;
    insert(p);
  });
  SOProductDel removed;
  removed.so = dbReference<SO>(static_cast<oid_t>(order));
  removed.product = dbReference<Product>(static_cast<oid_t>(product));
  removed.employee = dbReference<Employee>(static_cast<oid_t>(other));  // not who is logged in
  removed.price = 30.0f;
  removed.quantity = 2;
  const std::int32_t oid = askForInt(insertRequest("SOProductDel", wire(removed)));
  ASSERT_GT(oid, 0);
  // The order, product, price and quantity are stored as sent, but the employee is the session's,
  // not the one named in the request.
  EXPECT_EQ(read<SOProductDel>(oid,
                               [](SOProductDel& r) {
                                 return std::tuple(static_cast<std::int32_t>(r.so.getOid()),
                                                   static_cast<std::int32_t>(r.product.getOid()),
                                                   static_cast<std::int32_t>(r.employee.getOid()), r.price,
                                                   r.quantity);
                               }),
            std::tuple(order, product, me, 30.0f, 2));
  // An order that is not there: refused, nothing logged.
  removed.so = dbReference<SO>(static_cast<oid_t>(999999));
  EXPECT_EQ(askForInt(insertRequest("SOProductDel", wire(removed))), STATUS_REFUSED);
}

}  // namespace staff_testing
