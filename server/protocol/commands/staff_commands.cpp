// Customers with their cards, staff, staff messages, the time clock, queue
// tickets, order completion marks and takings deposits.
#include "server/protocol/commands/staff_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/datetime.h"
#include "engine/query.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/held_order.h"
#include "schema/queue_ticket.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "server/protocol/commands/staff_support.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/record_instances.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "link/records/wire_lists.h"
#include "server/protocol/session.h"

using staff_support::keepSession;

namespace {

// ---- the time clock -------------------------------------------------------------------

// The first clock record of the employee entered between from and till
// (both included), in the engine's natural order; fetched.
EmployeeWork* findClockRecord(dbCursor<EmployeeWork>& records, const dbDateTime& from, const dbDateTime& till,
                              oid_t employee) {
  dbReference<Employee> who(employee);
  dbQuery query;
  query.assignSubexpression(dbDateTime::betweenCondition("enterTime", from, till)).add(" and employee=").bind(who);
  return records.select(query) != 0 ? records.current() : nullptr;
}

dbDateTime dayEnd(const dbDateTime& dayStart) {
  return dbDateTime::fromTime(std::int64_t(dayStart.stamp) + 86399);
}

const std::string crlf = "\r\n";

std::string slashedDateTime(const dbDateTime& date) {
  return date.formatDateLocale() + " " + formatTimeHm(date);
}

// EmployeeWork: clocks the employee in, or out when the day already has a
// record. The window is today, or yesterday before noon for staff whose
// shift may end after midnight.
std::int32_t clockInOut(WWWconnection& con, std::int32_t oid) {
  dbCursor<Employee> staff;
  const Employee* employee = findByOid(staff, oid);
  putValue(con, STATUS_DONE);
  if (employee == nullptr) {
    putString(con, "找不到員工");
    return keepSession;
  }
  const dbDateTime now = dbDateTime::current();
  dbDateTime from = dbDateTime::currentDate();
  if (employee->morningLeave && formatTimeHm(now) < "12:00") {
    from = dbDateTime::fromTime(std::int64_t(from.stamp) - 86400);
  }
  dbDateTime till = from;
  till.setTimeOfDay("23:59");

  std::string text = employee->name + crlf;
  dbCursor<EmployeeWork> records(dbCursorForUpdate);
  if (EmployeeWork* record = findClockRecord(records, from, till, staff.currentId())) {
    record->leaveTime = now;
    records.update();
    text += "己成功下班" + crlf + "下班時間為 " + formatTimeHm(now);
  } else {
    EmployeeWork opened;
    opened.employee = staff.currentRef();
    opened.enterTime = now;
    insert(opened);
    text += "己成功上班" + crlf + "上班時間為 " + formatTimeHm(now);
  }
  putString(con, text.c_str());
  return keepSession;
}

void logClockChange(const dbReference<Employee>& whose, WWWconnection& con, const std::string& remark) {
  EmployeeWorkUpdate change;
  change.transDate = dbDateTime::current();
  change.employee = whose;
  change.employeeUpdate = dbReference<Employee>(static_cast<oid_t>(sessionEmployee(con)));
  change.remark = remark.c_str();
  insert(change);
}

// EmployeeWorkU: a manager sets the enter and leave time of an employee's
// clock record of one day (adding one when the day has none); equal times
// delete the record. Every change is logged with the session's employee.
std::int32_t editClockRecords(WWWconnection& con, std::int32_t oid) {
  const dbDateTime day = dbDateTime::fromTime(getValue<std::int32_t>(con));
  const dbDateTime enter = dbDateTime::fromTime(getValue<std::int32_t>(con));
  const dbDateTime leave = dbDateTime::fromTime(getValue<std::int32_t>(con));
  // A clock record is always someone's: an unknown employee is refused.
  dbCursor<Employee> staff;
  if (findByOid(staff, oid) == nullptr) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  const dbReference<Employee> whose = staff.currentRef();

  dbCursor<EmployeeWork> records(dbCursorForUpdate);
  EmployeeWork* record = findClockRecord(records, day, dayEnd(day), whose.getOid());
  if (record == nullptr) {
    EmployeeWork added;
    added.employee = whose;
    added.enterTime = enter;
    added.leaveTime = leave;
    insert(added);
    logClockChange(whose, con, "加入上班" + slashedDateTime(enter) + "下班" + slashedDateTime(leave));
    putValue(con, STATUS_DONE);
    return keepSession;
  }
  std::string remark;
  if (formatTimeHm(enter) != formatTimeHm(record->enterTime)) {
    remark = "更改上班" + slashedDateTime(record->enterTime) + "為" + slashedDateTime(enter);
  }
  record->enterTime = enter;
  if (formatTimeHm(leave) != formatTimeHm(record->leaveTime)) {
    remark += "下班" + slashedDateTime(record->leaveTime) + "為" + slashedDateTime(leave);
  }
  record->leaveTime = leave;
  if (enter == leave) {
    remark = "刪除" + slashedDateTime(record->enterTime) + "-" + slashedDateTime(record->leaveTime);
    logClockChange(record->employee, con, remark);
    records.removeCurrent();
    putValue(con, STATUS_DONE);
    return keepSession;
  }
  records.update();
  if (!remark.empty()) logClockChange(record->employee, con, remark);
  putValue(con, STATUS_DONE);
  return keepSession;
}

// EmployeeWorkOne: the enter and leave time of the employee's first clock
// record of the day that starts at the sent stamp.
std::int32_t selectClockOfDay(WWWconnection& con, std::int32_t employee) {
  const dbDateTime day = dbDateTime::fromTime(getValue<std::int32_t>(con));
  dbCursor<EmployeeWork> records;
  const EmployeeWork* record =
      employee > 0 ? findClockRecord(records, day, dayEnd(day), static_cast<oid_t>(employee)) : nullptr;
  if (record == nullptr) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  putValue(con, STATUS_DONE);
  putString(con, formatTimeHm(record->enterTime).c_str());
  putString(con, formatTimeHm(record->leaveTime).c_str());
  return keepSession;
}

// ---- staff messages ----------------------------------------------------------------------

// EmpMsgCheck: the terminal's keep-alive. Refreshes the session's row in the
// login list and counts the messages the employee has not seen yet.
std::int32_t checkMessages(WWWconnection& con, std::int32_t employee) {
  if (sessionEmployee(con) == 0) {
    putValue(con, STATUS_REFUSED);
    return 0;
  }
  const dbDateTime now = dbDateTime::current();
  if (!linkServices(con).loginList->touch(std::to_string(connectionNumber(con)), formatTimeHm(now),
                                          std::to_string(now.stamp))) {
    putValue(con, STATUS_REFUSED);
    return 0;
  }
  dbCursor<Employee> staff;
  const Employee* reader = findByOid(staff, employee);
  if (reader == nullptr) {
    putValue(con, std::int32_t{0});
    return keepSession;
  }
  const dbDateTime seen = reader->messageDate;
  const dbReference<Employee> everyone;
  const dbReference<Employee> me = staff.currentRef();
  dbQuery query;
  query.assignSubexpression(dbDateTime::afterCondition("transDate", seen))
      .add(" and (to=")
      .bind(everyone)
      .add(" or to=")
      .bind(me)
      .add(")");
  dbCursor<EmpMsg> messages;
  putValue(con, static_cast<std::int32_t>(messages.select(query)));
  return keepSession;
}

// Sets messageDate := now on the employee whose object id is `who`.
void markMessagesSeen(std::int32_t who) {
  dbCursor<Employee> staff(dbCursorForUpdate);
  if (Employee* employee = findByOid(staff, who)) {
    employee->messageDate = dbDateTime::current();
    staff.update();
  }
}

void insertMessage(WWWconnection& con) {
  RuleScope scope;
  EmpMsg message;
  if (!insertCommand(message, con)) return;
  // The sender is whoever is logged in, whatever the request named.
  const std::int32_t sender = sessionEmployee(con);
  dbCursor<EmpMsg> messages(dbCursorForUpdate);
  EmpMsg* stored = findByOid(messages, message.oid);
  stored->transDate = dbDateTime::current();
  stored->from = dbReference<Employee>(static_cast<oid_t>(sender));
  markMessagesSeen(sender);
  messages.update();
}

// ---- staff -------------------------------------------------------------------------------

void insertEmployee(WWWconnection& con) {
  RuleScope scope;
  Employee employee;
  if (!insertCommand(employee, con)) return;
  dbCursor<Employee> staff(dbCursorForUpdate);
  findByOid(staff, employee.oid)->messageDate = dbDateTime::current();
  staff.update();
}

// The message date moves only through messages, never through this form.
std::int32_t updateEmployee(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  dbDateTime seen;
  {
    dbCursor<Employee> staff;
    if (const Employee* stored = findByOid(staff, oid)) seen = stored->messageDate;
  }
  updateCommand<Employee>(con, oid, [&](Employee& e) { e.messageDate = seen; });
  return keepSession;
}

// ---- customers ---------------------------------------------------------------------------

// Stores a card for each number and appends it to the customer's list.
void appendCards(Customer& customer, const std::vector<const char*>& numbers) {
  for (const char* number : numbers) {
    CustomerCard card;
    card.id = number;
    customer.cards.append(insert(card));
  }
}

void insertCustomer(WWWconnection& con) {
  RuleScope scope;
  Customer customer;
  if (!insertCommand(customer, con)) return;
  const std::vector<const char*> numbers = getCountedTexts(con);
  dbCursor<Customer> customers(dbCursorForUpdate);
  appendCards(*findByOid(customers, customer.oid), numbers);
  customers.update();
}

// Balances, points and stored value move only through sales; the card list
// is replaced by the one sent.
std::int32_t updateCustomer(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  Customer kept;
  {
    dbCursor<Customer> customers;
    if (const Customer* stored = findByOid(customers, oid)) {
      kept.balance = stored->balance;
      kept.markLeft = stored->markLeft;
      kept.couponLeft = stored->couponLeft;
    }
  }
  const bool stored = updateCommand<Customer>(con, oid, [&](Customer& c) {
    c.balance = kept.balance;
    c.markLeft = kept.markLeft;
    c.couponLeft = kept.couponLeft;
  });
  if (!stored) return keepSession;
  const std::vector<const char*> numbers = getCountedTexts(con);
  dbCursor<Customer> customers(dbCursorForUpdate);
  Customer* customer = findByOid(customers, oid);
  dbCursor<CustomerCard> cards(dbCursorForUpdate);
  for (std::size_t i = 0; i < customer->cards.length(); i++) {
    const dbReference<CustomerCard> card = customer->cards.at(i);
    if (card.isNull()) continue;
    cards.at(card);
    cards.removeCurrent();
  }
  customer->cards.clear();
  appendCards(*customer, numbers);
  customers.update();
  return keepSession;
}

std::int32_t selectCustomer(WWWconnection& con, std::int32_t oid) {
  dbCursor<Customer> customers;
  if (!selectCommand(customers, oid, con)) return keepSession;
  const Customer* customer = customers.current();
  putListCount(con, static_cast<std::int32_t>(customer->cards.length()));
  dbCursor<CustomerCard> cards;
  for (std::size_t i = 0; i < customer->cards.length(); i++) {
    putString(con, cards.at(customer->cards.at(i))->id);
  }
  return keepSession;
}

// ---- queue tickets, completion marks ------------------------------------------------------

void insertBooking(WWWconnection& con) {
  RuleScope scope;
  Booking ticket;
  if (!insertCommand(ticket, con)) return;
  putString(con, bookingTicketText(ticket.type, ticket.id).c_str());
}

// CompleteOrder: marks an order done. Sending it again within five minutes
// takes the mark back (-2); later it refreshes the mark's time (-1).
void markOrderComplete(WWWconnection& con) {
  const char* id = getString(con);
  const dbDateTime now = dbDateTime::current();
  dbQuery byId;
  byId = "id=", id;
  dbCursor<CompleteOrder> marks(dbCursorForUpdate);
  if (marks.select(byId) == 0) {
    CompleteOrder mark;
    mark.transDate = now;
    mark.id = id;
    insert(mark);
    putValue(con, STATUS_DONE);
    return;
  }
  CompleteOrder* mark = marks.current();
  if (now.minus(mark->transDate) <= 300) {
    marks.removeCurrent();
    putValue(con, STATUS_REFUSED);
    return;
  }
  mark->transDate = now;
  marks.update();
  putValue(con, STATUS_DONE);
}

}  // namespace

void registerStaffEntries() {
  registerSelect("Customer", selectCustomer);
  registerSelect("EmployeeWorkOne", selectClockOfDay);
  registerSelect("EmpMsgCheck", checkMessages);

  registerInsert("Customer", insertCustomer);
  registerInsert("Employee", insertEmployee);
  registerInsert("EmpMsg", insertMessage);
  registerInsert("Booking", insertBooking);
  registerInsert("CompleteOrder", markOrderComplete);
  registerInsert("SaleIn", insertEntry<SaleIn>);

  registerUpdate("Customer", updateCustomer);
  registerUpdate("Employee", updateEmployee);
  registerUpdate("EmployeeWork", clockInOut);
  registerUpdate("EmployeeWorkU", editClockRecords);
}
