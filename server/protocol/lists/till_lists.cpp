// What the till asks besides its lists proper: the sales categories, the
// canned remarks of one kind, whether an invoice number is already used,
// one employee's takings over a period, and the display line of the order
// numbers called in the last quarter of an hour.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/cursor.h"
#include "schema/category_code.h"
#include "schema/held_order.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/search_word.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"

namespace {

void listRemarks(WWWconnection& con) {
  const std::int8_t type = getValue<std::int8_t>(con);
  dbQuery q;
  q = "type=", type, "order by id";
  ostixCursor<SORemark> remarks;
  putValue(con, static_cast<std::int32_t>(remarks.select(q)));
  forEachSelected(remarks, [&](SORemark& r) {
    putValue(con, r.oid);
    putString(con, r.id);
    putString(con, r.name);
  });
}

// A decimal number text, whole, into n; false for anything else.
bool decimalNumber(std::string_view text, std::int32_t& n) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// How many sales of the last 60 days (from today's midnight) that are not
// cancelled already carry the invoice track and number. A number that is
// no whole number is refused with its text; the session goes on.
void countInvoiceUses(WWWconnection& con) {
  const char* track = getString(con);
  const std::string text = getString(con);
  std::int32_t number = 0;
  if (!decimalNumber(text, number)) {
    putValue(con, STATUS_REFUSED);
    putString(con, ("'" + text + "' 不是有效的發票編號.").c_str());
    return;
  }
  const dbDateTime from = dbDateTime::fromTime(dbDateTime::currentDate().stamp - 5184000LL);
  const dbDateTime to = dbDateTime::current();
  dbQuery q;
  q.appendSubexpression(dbDateTime::betweenCondition("transDate", from, to));
  q.add(" and cancel=false and init=").bind(track).add(" and count=").bind(number);
  dbCursor<SO> sales;
  putValue(con, static_cast<std::int32_t>(sales.select(q)));
}

// The takings of one employee at one branch over the period, summed in
// single precision as the till's takings form expects.
void sumEmployeeSales(WWWconnection& con) {
  const std::int32_t branch = getValue<std::int32_t>(con);
  const std::int32_t employee = getValue<std::int32_t>(con);
  dbDateTime from;
  from.stamp = getValue<std::int32_t>(con);
  dbDateTime to;
  to.stamp = getValue<std::int32_t>(con);
  // Another branch's takings, asked by an employee bound to a branch: none.
  if (!sessionHoldsBranch(con, branch)) {
    putValue(con, 0.0f);
    return;
  }
  dbQuery q;
  q.appendSubexpression(dbDateTime::betweenCondition("transDate", from, to));
  q.add(" and cancel=false and branch=").bind(branch).add(" and employee=").bind(employee);
  dbCursor<SO> sales;
  dbCursor<SItem> lines;
  float amount = 0.0f;
  if (sales.select(q) > 0) {
    do {
      const SO& sale = *sales.current();
      for (std::size_t i = 0; i < sale.items.length(); ++i) {
        const SItem& line = *lines.at(sale.items[i]);
        amount = static_cast<float>(amount + static_cast<float>(line.quantity) * line.price);
      }
      amount = static_cast<float>(amount + (sale.pay + sale.totalFee + sale.couponBuy));
    } while (sales.next() != nullptr);
  }
  putValue(con, amount);
}

// The display text of one called order: its number before the U and the
// call code after it. "1234U00" -> "1234-0 ", "57U01" -> "57   ",
// "88U3" -> "88-3", "45678" (no U) -> "456". A code cut short at the end
// of the text reads its missing characters as neither "0" nor "1".
std::string calledOrderText(std::string_view id) {
  const std::size_t u = id.find('U');
  if (u == std::string_view::npos) return std::string(id.substr(0, 3));
  const std::string number(id.substr(0, u));
  const std::string_view code = id.substr(u + 1);
  if (!code.empty() && code[0] == '0') {
    if (code.size() > 1 && code[1] == '1') return number + "   ";
    return number + "-" + std::string(code.substr(1)) + " ";
  }
  return number + "-" + std::string(code);
}

void listCalledOrders(WWWconnection& con) {
  const std::int64_t limit = static_cast<std::int64_t>(dbDateTime::current().stamp) - 900;
  dbQuery q("order by transDate.stamp desc");
  dbCursor<CompleteOrder> calls;
  std::string line;
  if (calls.select(q) > 0) {
    do {
      const CompleteOrder& call = *calls.current();
      if (call.transDate.stamp < limit) break;
      const std::string t = calledOrderText(call.id);
      if (line.find(t) != std::string::npos) continue;
      line = line.empty() ? t : line + "  " + t;
    } while (calls.next() != nullptr);
  }
  putText(con, line);
}

}  // namespace

void registerTillLists() {
  registerList("SOCategory", sendIdList<SOCategory>, ListEnd::none);
  registerList("SOInvoice", countInvoiceUses);
  registerList("SORemark", listRemarks, ListEnd::none);
  registerList("SaleIn", sumEmployeeSales);
  registerList("CompleteOrder", listCalledOrders, ListEnd::none);
}
