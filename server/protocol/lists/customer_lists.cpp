// The customer screens' lists: a page of customers with their category,
// contact data, balance and points, the customer categories, and the open
// queue tickets of the three ticket types.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/queue_ticket.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/session.h"
#include "server/protocol/session_commands.h"

namespace {

// What the customer list's search boxes write; the till's stored-value
// check adds the password (compared with the stored hash, never queried,
// never sent back).
const FilterField customerFields[] = {
    {"password", "password", FieldKind::password},
    {"category.name", "category.name", FieldKind::text, "category"},
    {"cards[].id", "cards[i].id", FieldKind::text, "cards[i]"},
    {"id", "id", FieldKind::text},
    {"name", "name", FieldKind::text},
    {"person", "person", FieldKind::text},
    {"telephone", "telephone", FieldKind::text},
    {"email", "email", FieldKind::text},
};
const FilterVocabulary customerFilter{customerFields};

// The stored-value check answers whether a password is right, so it waits
// out repeated failures per customer as LOGIN does for employees.
LoginThrottle& customerPasswordChecks() {
  static LoginThrottle throttle;
  return throttle;
}

void putCustomerRow(WWWconnection& con, ostixCursor<CustomerCategory>& categories, oid_t oid, const Customer& c) {
  putOidText(con, oid);
  // A customer without a category (or with a removed one) shows none.
  const CustomerCategory* category = categories.at(c.category);
  putString(con, category != nullptr ? category->name : "");
  putString(con, c.id);
  putString(con, c.name);
  putString(con, c.person);
  putString(con, c.telephone);
  putString(con, c.email);
  putCompactAmount(con, c.balance);
  putCompactAmount(con, c.markLeft);
}

void listCustomers(WWWconnection& con) {
  const FilteredPage page = readFilteredPage(con);
  ListFilter filter(page.filter, customerFilter, FilterPlace::whole);
  dbQuery q;
  filter.addCondition(q);
  q.add(" order by name");
  ostixCursor<Customer> customers;
  ostixCursor<CustomerCategory> categories;
  if (filter.hasPassword()) {
    // Only the customers whose password is the one typed (an empty one
    // matches a customer without a password); the typed text is never
    // logged.
    markRequestConfidential(con);
    selectListed(customers, q, filter);
    std::vector<oid_t> passed;
    forEachSelected(customers, [&](Customer& c) {
      const oid_t oid = customers.currentId();
      const auto who = static_cast<std::int32_t>(oid);
      if (customerPasswordChecks().waiting(who)) return;
      if (!filter.passwordMatches(c.password)) {
        customerPasswordChecks().failed(who);
        return;
      }
      customerPasswordChecks().succeeded(who);
      passed.push_back(oid);
    });
    putValue(con, static_cast<std::int32_t>(passed.size()));
    dbCursor<Customer> rows;
    for (const oid_t oid : passed) putCustomerRow(con, categories, oid, *rows.at(dbReference<Customer>(oid)));
    return;
  }
  putValue(con, selectListed(customers, q, filter));
  writePage(customers, page.start,
            [&](Customer& c) { putCustomerRow(con, categories, customers.currentId(), c); });
}

void listBookings(WWWconnection& con) {
  static const dbQueryText byType[] = {
      "type=1 and completed=false order by id",
      "type=2 and completed=false order by id",
      "type=3 and completed=false order by id",
  };
  for (const dbQueryText condition : byType) {
    ostixCursor<Booking> tickets;
    dbQuery q(condition);
    putValue(con, static_cast<std::int32_t>(tickets.select(q)));
    forEachSelected(tickets, [&](Booking& b) {
      putValue(con, b.oid);
      putText(con, bookingTicketText(b.type, b.id));
      putString(con, b.name);
      putString(con, b.remark);
      putTimeText(con, b.transDate);
    });
  }
}

}  // namespace

void registerCustomerLists() {
  registerList("Customer", listCustomers);
  registerList("CustomerCategory", sendIdList<CustomerCategory>, ListEnd::none);
  registerList("Booking", listBookings);
}
