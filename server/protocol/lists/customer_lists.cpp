// The customer screens' lists: a page of customers with their category,
// contact data, balance and points, the customer categories, and the open
// queue tickets of the three ticket types.
#include <algorithm>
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
#include "server/protocol/password_throttle.h"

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
// out repeated failures per address and customer as LOGIN does for
// employees.
PasswordThrottle& customerPasswordChecks() {
  static auto* throttle = new PasswordThrottle;
  return *throttle;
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
    std::vector<StoredPassword> asked;
    {
      ostixCursor<Customer> found;
      selectListed(found, q, filter);
      forEachSelected(found, [&](Customer& c) {
        asked.push_back({static_cast<std::int32_t>(found.currentId()), std::string(c.password)});
      });
    }
    // Checked with the database released; a customer changed meanwhile is
    // left out.
    std::vector<std::int32_t> passed = checkReleased(
        con, customerPasswordChecks(), asked, [&](const std::string& hash) { return filter.passwordMatches(hash); });
    ostixCursor<Customer> rows;
    std::erase_if(passed, [&](std::int32_t oid) {
      const Customer* c = rows.at(dbReference<Customer>(static_cast<oid_t>(oid)));
      return c == nullptr || std::none_of(asked.begin(), asked.end(), [&](const StoredPassword& a) {
               return a.who == oid && a.hash == std::string(c->password);
             });
    });
    putValue(con, static_cast<std::int32_t>(passed.size()));
    for (const std::int32_t oid : passed) {
      const oid_t id = static_cast<oid_t>(oid);
      putCustomerRow(con, categories, id, *rows.at(dbReference<Customer>(id)));
    }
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
