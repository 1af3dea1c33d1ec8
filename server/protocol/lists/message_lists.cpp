// The employee list (also the tills' supervisor check: an id and a
// password) and the staff message board, which also tells the reader who is
// logged in and notes when he last fetched his messages.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/session.h"
#include "server/protocol/password_throttle.h"
#include "server/protocol/services.h"

namespace {

// What the employee screens write: a branch, a login id, and for the
// supervisor check the password (checked against the stored hash, never
// queried, never sent back).
const FilterField employeeFields[] = {
    {"branch", "branch", FieldKind::reference},
    {"id", "id", FieldKind::text},
    {"password", "password", FieldKind::password},
};
const FilterVocabulary employeeFilter{employeeFields};

void listEmployees(WWWconnection& con) {
  ListFilter filter(getString(con), employeeFilter, FilterPlace::whole);
  if (filter.hasPassword()) markRequestConfidential(con);
  dbQuery q;
  filter.addCondition(q);
  // The rows that pass the password check, if the filter asked for one.
  std::vector<std::int32_t> passed;
  std::vector<StoredPassword> asked;
  {
    ostixCursor<Employee> employees;
    selectListed(employees, q, filter);
    forEachSelected(employees, [&](Employee& e) {
      const auto oid = static_cast<std::int32_t>(employees.currentId());
      if (filter.hasPassword()) {
        asked.push_back({oid, std::string(e.password)});
      } else {
        passed.push_back(oid);
      }
    });
  }
  // The supervisor check answers whether a password is right: through the
  // server's one throttle, with the database released.
  if (filter.hasPassword()) {
    passed = checkReleased(con, employeePasswordChecks(), asked,
                           [&](const std::string& hash) { return filter.passwordMatches(hash); });
  }
  // An employee removed or given another password meanwhile is left out.
  ostixCursor<Employee> rows;
  auto unchanged = [&](std::int32_t oid) {
    const Employee* e = rows.at(dbReference<Employee>(static_cast<oid_t>(oid)));
    if (e == nullptr) return false;
    if (!filter.hasPassword()) return true;
    return std::any_of(asked.begin(), asked.end(),
                       [&](const StoredPassword& a) { return a.who == oid && a.hash == std::string(e->password); });
  };
  std::erase_if(passed, [&](std::int32_t oid) { return !unchanged(oid); });
  putValue(con, static_cast<std::int32_t>(passed.size()));
  ostixCursor<Branch> branches;
  for (const std::int32_t oid : passed) {
    const Employee& e = *rows.at(dbReference<Employee>(static_cast<oid_t>(oid)));
    putValue(con, e.oid);
    putString(con, e.id);
    const Branch* branch = branches.at(e.branch);
    putText(con, branch != nullptr ? branch->name : "所有");
    putString(con, e.name);
  }
}

// What the message board's search box writes after the list's own
// condition.
const FilterField messageFields[] = {
    {"message", "message", FieldKind::text},
};
const FilterVocabulary messageFilter{messageFields};

// The first line of a message, with its line feed.
std::string_view firstLine(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf == std::string_view::npos ? text : text.substr(0, lf + 1);
}

// The board of the session's employee: a positive id lists his messages
// and those to everybody, a negative one only his own. The employee is the
// session's: a request naming anybody else is answered as for an unknown
// employee, and nothing is read or noted for him.
void listMessages(WWWconnection& con) {
  const std::int32_t asked = getValue<std::int32_t>(con);
  const DatedPage page = readDatedPage(con);
  const bool ownOnly = asked <= 0;
  const std::int64_t magnitude = ownOnly ? -static_cast<std::int64_t>(asked) : asked;

  std::int32_t e = sessionEmployee(con);
  dbCursor<Employee> employees(dbCursorForUpdate);
  dbQuery byOid;
  byOid = "oid=", e;
  if (e == 0 || magnitude != e || employees.select(byOid) == 0) {
    putValue<std::int32_t>(con, 0);
    return;
  }
  employees.current()->messageDate = dbDateTime::current();
  employees.update();

  ListFilter filter(page.filter, messageFilter, FilterPlace::appended);
  dbQuery q;
  q.appendSubexpression(dbDateTime::betweenCondition("transDate", page.from, page.to));
  if (ownOnly) {
    q.add(" and (from=").bind(e).add(" or to=").bind(e).add(")");
  } else {
    q.add(" and (from=").bind(e).add(" or to=null or to=").bind(e).add(")");
  }
  filter.addCondition(q);
  q.add(" order by ");
  dbDateTime::descOrder(q, "transDate");
  ostixCursor<EmpMsg> messages;
  putValue(con, selectListed(messages, q, filter));
  ostixCursor<Employee> names;
  writePage(messages, page.start, [&](EmpMsg& m) {
    putOidText(con, messages.currentId());
    putValue(con, m.transDate.stamp);
    // A sender or addressee removed since shows no name.
    const Employee* from = names.at(m.from);
    putString(con, from != nullptr ? from->name : "");
    if (m.to.getOid() == 0) {
      putText(con, "所有");
    } else {
      const Employee* to = names.at(m.to);
      putString(con, to != nullptr ? to->name : "");
    }
    putText(con, firstLine(m.message));
  });
  putText(con, "");

  for (const LoginRow& row : linkServices(con).loginList->rows()) {
    putText(con, row.id);
    putText(con, row.employee);
  }
  putText(con, "");
}

}  // namespace

void registerMessageLists() {
  registerList("Employee", listEmployees);
  registerList("EmpMsg", listMessages, ListEnd::none);
}
