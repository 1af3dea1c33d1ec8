#pragma once
// What every LISTRECORD list is made of: the page size, the argument shapes,
// the cell forms of a reply, the paging rule and the id list.
//
// A list is one function `void(WWWconnection&)` registered with
// registerList(name, fn[, ListEnd::none]) from a registration function that
// command_names.cpp calls. The dispatcher has received the request, read the
// name and begun the exclusive transaction; it appends the end text after
// the list unless the list was registered with ListEnd::none. A dated list:
//
//   const FilterField expenseFields[] = {
//       {"branch", "branch", FieldKind::reference},
//       {"description", "description", FieldKind::text},
//   };
//   const FilterVocabulary expenseFilter{expenseFields};
//
//   void listExpenses(WWWconnection& con) {
//     const DatedPage page = readDatedPage(con);
//     ListFilter filter(page.filter, expenseFilter, FilterPlace::appended);
//     dbQuery q;
//     q.appendSubexpression(dbDateTime::betweenCondition("transDate", page.from, page.to));
//     filter.addCondition(q);
//     q.add(" order by ");
//     dbDateTime::descOrder(q, "transDate");
//     ostixCursor<Expense> cursor;
//     putValue(con, selectListed(cursor, q, filter));
//     double total = 0;
//     forEachSelected(cursor, [&](Expense& e) { total += e.amount; });
//     putValue(con, total);
//     writePage(cursor, page.start, [&](Expense& e) {
//       putOidText(con, cursor.currentId());
//       putValue(con, e.transDate.stamp);
//       putFullAmount(con, e.amount);
//     });
//   }
//
// A refused filter selects nothing: the list answers as for an empty
// selection. The page and the filter must outlive the query (it binds their
// values by address).
#include <cstdint>
#include <string_view>

#include "engine/datetime.h"
#include "engine/ostix.h"
#include "link/message/message.h"
#include "server/protocol/lists/cells.h"
#include "server/protocol/lists/filter.h"
#include "server/protocol/lists/page_size.h"

class WWWconnection;

// ---- page size -----------------------------------------------------------------------------

// listPageSize (page_size.h): rows per page, what writePage stops at.

// ---- argument shapes ----------------------------------------------------------------------

// "dated page": int32 from stamp, int32 to stamp, filter text, int32 start.
struct DatedPage {
  dbDateTime from;
  dbDateTime to;
  std::string_view filter;  // into the request: valid while the handler runs
  std::int32_t start = 0;
};
DatedPage readDatedPage(WWWconnection& con);

// "filtered page": filter text, int32 start.
struct FilteredPage {
  std::string_view filter;
  std::int32_t start = 0;
};
FilteredPage readFilteredPage(WWWconnection& con);

// ---- selecting ----------------------------------------------------------------------------

// Selects with q unless the filter was refused; the count (0 when refused).
std::int32_t selectListed(ostixAnyCursor& cursor, dbQuery& q, const ListFilter& filter);

// Calls fn(record) for every selected record from the first, in order.
template <class T, class Fn>
void forEachSelected(ostixCursor<T>& cursor, Fn&& fn) {
  for (bool on = cursor.first(); on; on = cursor.next()) fn(*cursor.current());
}

// The paging rule: from position `start` (a negative start counts as 0),
// rows until the page size is reached or the selection ends. The page-size
// test follows each row, so a page holds a row whenever start < count.
// Answers the rows written.
template <class T, class Row>
std::int32_t writePage(ostixCursor<T>& cursor, std::int32_t start, Row&& row) {
  const std::int32_t limit = listPageSize.load(std::memory_order_relaxed);
  std::int32_t sent = 0;
  for (T* r = cursor.recordAt(start < 0 ? 0 : start); r != nullptr; r = cursor.next() ? cursor.current() : nullptr) {
    row(*r);
    if (++sent >= limit) break;
  }
  return sent;
}

// ---- cells --------------------------------------------------------------------------------

// The text cells (putOidText, putFullAmount, putShortDate, ...) are in
// cells.h, shared with the reports.

// ---- the id list --------------------------------------------------------------------------

// int32 count, then per record of T in "order by id": int32 oid, id text,
// name text. No end text of its own.
template <class T>
void sendIdList(WWWconnection& con) {
  ostixCursor<T> cursor;
  dbQuery byId("order by id");
  putValue(con, static_cast<std::int32_t>(cursor.select(byId)));
  forEachSelected(cursor, [&](T& r) {
    putValue(con, r.oid);
    putString(con, r.id);
    putString(con, r.name);
  });
}
