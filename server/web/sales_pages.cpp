/*
 * Builds the sales reports for browsers and a JSON order list for devices. Each page first settles
 * who asks and for which period and branch, then fills a SalesListQuery, lets listSales fetch the
 * orders and writes them in the order they come. The daily, hourly and item pages form a
 * drill-down: a row links the next page with date, branch and session token. SalesFigures gathers
 * orders into the group in hand and groups into the closing total, which needs the orders sorted
 * by time. The table at the end maps page names to functions, and the links and forms spell those
 * same names.
 */
#include "server/web/sales_pages.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/db_date_time.h"
#include "schema/system_option.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/web/page_frame.h"
#include "server/web/reply.h"
#include "server/web/report_pages.h"
#include "server/web/report_range.h"
#include "server/web/sales_lists.h"
#include "server/web/web_devices.h"
#include "server/web/web_login.h"

namespace {

constexpr char orderListTitle[] = "發票明細";
constexpr char salesTitle[] = "銷售統計";
// The closing blank parts the title from the date that the hour and item pages append.
constexpr char hourlyTitle[] = "銷售時段統計 ";

WWWconnection& raw(WWWconnection& con) { return con.withEncoding(WWWconnection::encodingRaw); }

// The rows of the sales tables alternate success and warning.
const char* rowClass(int counter) { return counter % 2 == 0 ? "success" : "warning"; }

// A table row that opens `link` when clicked.
void writeLinkedRow(WWWconnection& con, int counter, const std::string& link) {
  // The link stands in single quotes inside a double-quoted attribute, so it must hold neither
  // kind of quote. The row is left open for the caller's cells; HTML lets the end tags of rows and
  // cells be omitted.
  raw(con).putText("<tr class='").putText(rowClass(counter)).putText("' onclick=\"window.location='");
  raw(con).putText("").putText(link.c_str()).putText("'\">");
}

// The cells of a day or an hour: title, orders, quantity, amount.
void writeSalesCells(WWWconnection& con, const std::string& title, std::int32_t orders, std::int32_t quantity,
                     double amount) {
  raw(con).putText("<td>").putText(title.c_str());
  raw(con).putText("<td align=right>").putInt(orders);
  raw(con).putText("<td align=right>").putInt(quantity);
  raw(con).putText("<td align=right>").putText(reportAmount(amount).c_str());
}

// Running sums for one group or for a whole table. Amounts are line amounts, so an order's
// separate fee is not in them.
struct SalesFigures {
  std::int32_t orders = 0;
  std::int32_t quantity = 0;
  double amount = 0;

  void add(const ListedOrder& o) {
    ++orders;
    quantity += o.quantity;
    amount += o.lineAmount;
  }
  void add(const SalesFigures& f) {
    orders += f.orders;
    quantity += f.quantity;
    amount += f.amount;
  }
};

}  // namespace

// ---- soReport -------------------------------------------------------------------------------

bool soReportPage(WWWconnection& con) {
  DateRange range;
  std::int32_t branch = 0;
  if (!openJsonReport(con, range, branch)) return true;
  SalesListQuery query;
  query.from = range.from;
  query.to = range.to;
  query.branch = branch;
  const std::vector<ListedOrder> orders = listSales(query, SalesOrder::byId);

  JsonWriter json;
  json.text("size", std::to_string(orders.size()));
  // With no orders the reply has a "size" of "0" and no "Items" member at all, so a reader must
  // look at the size first.
  if (!orders.empty()) {
    json.beginArray("Items");
    for (const ListedOrder& o : orders) {
      // The fee is part of the amount here, unlike on the web pages, and the included tax is
      // worked out from that sum: a line amount of 100 with a fee of 10 is reported as 110. Orders
      // without an invoice report a tax of 0.
      const double amount = o.lineAmount + o.fee;
      json.beginObject()
          .text("oid", std::to_string(o.oid))
          .text("date", reportDayAndTime(o.transDate))
          .text("id", std::to_string(o.id))
          .text("quantity", std::to_string(o.quantity))
          .text("amount", reportAmount(amount))
          .text("fee", reportAmount(o.fee))
          .text("invoice", o.invoice)
          .text("tax", std::to_string(o.invoiced ? wholeIncludedTax(amount) : 0))
          .text("voided", o.cancel ? "Y" : "N")
          .text("uid", o.uid)
          .end();
    }
    json.end();
  }
  writeJsonReply(con, json);
  return true;
}

// ---- soReportW ------------------------------------------------------------------------------

bool soReportWPage(WWWconnection& con) {
  ReportPage page;
  if (!openReportPage(con, page)) return true;
  const WebSession& session = page.session;
  const BusinessDayPeriod& period = page.period;
  // Without a start there is no period to list yet, so the visitor gets the query form, which is
  // given this page's own name.
  if (!period.hasStart) {
    return writeReportQueryForm(con, session, businessDayQueryForm(orderListTitle, "soReportW", period));
  }
  writeWebPageHeader(con, orderListTitle);
  writeReportTableHead(con, {"日期", "編號", "數量", "金額", "發票"});
  SalesListQuery query;
  query.from = period.from;
  query.to = period.to;
  query.branch = period.branch;
  query.completedOnly = true;
  int counter = 0;  // void orders do not move the alternation
  for (const ListedOrder& o : listSales(query, SalesOrder::byId)) {
    // Orders that are good, void and good again come out as success, danger and warning.
    if (o.cancel) {
      raw(con).putText("<tr class='danger'>");
    } else {
      raw(con).putText("<tr class='").putText(rowClass(counter++)).putText("'>");
    }
    raw(con).putText("<td>").putText(reportDayAndTime(o.transDate).c_str());
    raw(con).putText("<td>").putInt(o.id);
    raw(con).putText("<td>").putInt(o.quantity);
    raw(con).putText("<td>").putText(reportAmount(o.lineAmount).c_str());
    raw(con).putText("<td>").putText(o.invoice.c_str());
  }
  writeReportTableEnd(con);
  writeDayButtons(con, session, "soReportW", period);
  writeMainMenuButton(con, session);
  return writeWebPageFooter(con);
}

// ---- saleReport -----------------------------------------------------------------------------

bool saleReportPage(WWWconnection& con) {
  ReportPage page;
  if (!openReportPage(con, page)) return true;
  const WebSession& session = page.session;
  const BusinessDayPeriod& period = page.period;
  if (!period.hasStart) {
    // From the first of the month, whole days.
    return writeReportQueryForm(con, session, monthToDateQueryForm(salesTitle, "saleReport", period));
  }
  writeWebPageHeader(con, salesTitle);
  writeReportTableHead(con, {"日期", "單量", "數量", "金額"});
  SalesListQuery query;
  query.from = period.from;
  query.to = period.to;
  query.branch = period.branch;
  query.completedOnly = true;
  const std::vector<ListedOrder> orders = listSales(query, SalesOrder::byTime);
  // The guard is needed because front() on an empty vector is undefined. With no sales there is no
  // totals row either.
  if (!orders.empty()) {
    SalesFigures day, total;
    std::string dayText = orders.front().transDate.formatDateLocale();
    dbDateTime dayDate = orders.front().transDate;
    int counter = 0;
    // Writes the finished day, moves its figures into the total and clears them for the next. It
    // reads dayText and dayDate by reference, so it must run before either is changed.
    auto writeDay = [&] {
      writeLinkedRow(con, counter++,
                     "?page=saleHReport&date=" + formatDateCompact(dayDate) + "&branch=" +
                         std::to_string(period.branch) + "&session=" + session.token);
      writeSalesCells(con, dayText, day.orders, day.quantity, day.amount);
      total.add(day);
      day = SalesFigures{};
    };
    // Sorting by time puts the orders of a day side by side, so a changed date text closes a day.
    // Two orders on 1 May and one on 3 May give two rows, with 2 and 1 orders; 2 May gets none.
    for (const ListedOrder& o : orders) {
      std::string text = o.transDate.formatDateLocale();
      if (text != dayText) {
        writeDay();
        dayText = std::move(text);
        dayDate = o.transDate;
      }
      day.add(o);
    }
    // No later order closes the last day, so it is written here, before the total that must
    // include it.
    writeDay();
    writeTotalsRow(con, total.orders, total.quantity, total.amount);
  }
  writeReportTableEnd(con);
  raw(con).putText("<P>");
  writeReportButton(con, "重新查詢", reportLink("saleReport", session, period.branch));
  writeMainMenuButton(con, session);
  return writeWebPageFooter(con);
}

// ---- saleHReport, saleDReport ---------------------------------------------------------------

namespace {

// The day of the drill-down pages, or an error page (`message`) when the
// "date" is no date text. Returns false when the page is done.
bool drillDownDay(WWWconnection& con, const char* message, dbDateTime& day) {
  const char* date = con.get("date");
  if (date == nullptr || std::strlen(date) != 8) {
    writeWebErrorPage(con, message);
    return false;
  }
  day = reportDay(date);
  return true;
}

// hourText(9, 0) gives "09:00". The two-digit fields keep the text at five characters, the length
// saleDReportPage demands of "time".
std::string hourText(int hour, int minute) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  return text;
}

}  // namespace

bool saleHReportPage(WWWconnection& con) {
  const WebSession session = resolveWebSession(con);
  if (!session) return writeWebErrorPage(con, webSessionMissingText);
  dbDateTime day;
  if (!drillDownDay(con, "錯誤日期", day)) return true;
  SalesListQuery query;
  if (!reportBranch(con, session, query.branch)) return true;
  writeWebPageHeader(con, (hourlyTitle + day.formatDateLocale()).c_str());
  query.from = day;
  query.to = day;
  query.to.setTimeOfDay("23:59");
  query.completedOnly = true;
  writeReportTableHead(con, {"時段", "單量", "數量", "金額"});
  const std::vector<ListedOrder> orders = listSales(query, SalesOrder::byTime);
  if (!orders.empty()) {
    // One row per clock hour from the first sale's to the last one's; an
    // hour with sales links its items, one without is a plain row.
    SalesFigures hour, total;
    int current = orders.front().transDate.hour();
    int counter = 0;
    // Closes the hour in `current`: for 10 the label is "10:00-10:59" and the link carries
    // time=10:59. The counter moves on for empty hours too, so the colours keep alternating.
    auto writeHour = [&] {
      const std::string end = hourText(current, 59);
      if (hour.orders > 0) {
        writeLinkedRow(con, counter++,
                       "?page=saleDReport&date=" + formatDateCompact(day) + "&time=" + end + "&branch=" +
                           std::to_string(query.branch) + "&session=" + session.token);
      } else {
        raw(con).putText("<tr class='").putText(rowClass(counter++)).putText("'>");
      }
      writeSalesCells(con, hourText(current, 0) + "-" + end, hour.orders, hour.quantity, hour.amount);
      total.add(hour);
      hour = SalesFigures{};
    };
    for (const ListedOrder& o : orders) {
      // A loop, not a single step, so that hours without sales get their rows. With sales at 10:15
      // and 12:40 the second order writes hour 10 and an empty hour 11 before it is added to hour
      // 12.
      while (o.transDate.hour() > current) {
        writeHour();
        ++current;
      }
      hour.add(o);
    }
    writeHour();
    writeTotalsRow(con, total.orders, total.quantity, total.amount);
  }
  writeReportTableEnd(con);
  writeBackButton(con);
  return writeWebPageFooter(con);
}

bool saleDReportPage(WWWconnection& con) {
  const WebSession session = resolveWebSession(con);
  if (!session) return writeWebErrorPage(con, webSessionMissingText);
  dbDateTime day;
  if (!drillDownDay(con, "日期錯誤", day)) return true;
  const char* time = con.get("time");
  if (time == nullptr || std::strlen(time) != 5) return writeWebErrorPage(con, "時間錯誤");
  SalesListQuery query;
  if (!reportBranch(con, session, query.branch)) return true;
  writeWebPageHeader(con, (hourlyTitle + day.formatDateLocale()).c_str());
  // The hour that ends at the given minute: "10:59" is 10:00:00 to 10:59:59.
  query.to = day;
  query.to.setTimeOfDay(time);
  // Going back 3599 seconds from 10:59:59 gives 10:00:00; 3600 would reach 09:59:59, which belongs
  // to the hour before.
  query.from = dbDateTime::fromTime(static_cast<std::int64_t>(query.to.stamp) - 3599);
  query.completedOnly = true;
  // The loop below prints o.items, so this query asks for them; the other pages get by with the
  // figures of the order.
  query.withItems = true;
  writeReportTableHead(con, {"時間", "貨品", "數量", "金額"});
  const std::vector<ListedOrder> orders = listSales(query, SalesOrder::byTime);
  if (!orders.empty()) {
    SalesFigures total;
    int counter = 0;  // one class for all items of an order
    for (const ListedOrder& o : orders) {
      const std::string at = formatTimeHm(o.transDate);
      // An order without items writes no row but still counts in the total, which comes from the
      // order's own figures and not from the item rows.
      for (const SoldItem& item : o.items) {
        raw(con).putText("<tr class='").putText(rowClass(counter)).putText("'>");
        raw(con).putText("<td>").putText(at.c_str());
        raw(con).putText("<td>").putText(item.product.c_str());
        raw(con).putText("<td align=right>").putInt(item.quantity);
        raw(con).putText("<td align=right>").putText(reportAmount(item.amount).c_str());
      }
      ++counter;
      total.add(o);
    }
    writeTotalsRow(con, total.orders, total.quantity, total.amount);
  }
  writeReportTableEnd(con);
  writeBackButton(con);
  return writeWebPageFooter(con);
}

namespace {

const PageEntry pages[] = {
    {"soReport", soReportPage},       {"soReportW", soReportWPage},     {"saleReport", saleReportPage},
    {"saleHReport", saleHReportPage}, {"saleDReport", saleDReportPage},
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run.
std::span<const PageEntry> salesPages() { return pages; }
