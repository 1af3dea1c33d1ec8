/*
 * Shows the sales brief of a period and branch, once as JSON name and value pairs for devices and
 * once as an HTML table for a browser. Both pages take the raw figures from computeDailySummary,
 * derive the sums and the choice of visible rows with summaryTotals, and then write one row per
 * figure. They differ in the receipt rule they pass to summaryTotals and in some of their rows, so
 * a new figure has to be added to each page by itself.
 */
#include "server/web/summary_pages.h"

#include <cstdio>
#include <string>

#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "link/message/report_codes.h"
#include "schema/branch.h"
#include "schema/system_option.h"
#include "link/message/www_connection.h"
#include "server/web/daily_summary.h"
#include "server/web/page_frame.h"
#include "server/web/reply.h"
#include "server/web/report_pages.h"
#include "server/web/report_range.h"
#include "server/web/web_devices.h"
#include "server/web/web_login.h"

namespace {

// Shared by both pages. In the JSON reply it takes the place of "ok" in "status", and no "Items"
// follow.
constexpr char noSalesText[] = "沒有銷售";
constexpr char summaryTitle[] = "銷售簡報";


// "05/01 09:00": day first.
std::string dayMonthAndTime(const dbDateTime& t) {
  char text[16];
  // The format ends in a blank, which parts the date from the time added below. Two-digit fields
  // take six characters and the terminator, well within the buffer.
  std::snprintf(text, sizeof text, "%02d/%02d ", t.day(), t.month());
  return text + formatTimeHm(t);
}

}  // namespace

// ---- simpleReport ---------------------------------------------------------------------------

bool simpleReportPage(WWWconnection& con) {
  DateRange range;
  std::int32_t branch = 0;
  if (!openJsonReport(con, range, branch)) return true;

  const DailySummary s = computeDailySummary(range.from, range.to, branch);
  JsonWriter json;
  if (!s.hasSales) {
    json.text("status", noSalesText);
    writeJsonReply(con, json);
    return true;
  }
  // Payment methods are chosen by the nonZeroReceipts rule here, while the browser page passes
  // positiveReceipts, so the two may list different methods for the same period.
  const SummaryTotals t = summaryTotals(s, SummaryTotals::nonZeroReceipts);
  json.text("status", "ok");
  json.beginArray("Items");
  // Values go out as text, already formatted, so each caller picks between to_string for plain
  // counts and reportAmount.
  auto row = [&](const std::string& name, const std::string& value) {
    json.beginObject().text("name", name).text("value", value).end();
  };
  row("時間", reportDayAndTime(range.from) + "至" + reportDayAndTime(range.to));
  row("開單數量", std::to_string(s.orderCount));
  row("發票數量", std::to_string(s.invoiceCount));
  row("埋單數量", std::to_string(s.closedCount));
  // The vectors of `t` run parallel to those of `s`: index i means the same method or category in
  // both. They match because `t` was made from this very `s`.
  for (std::size_t i = 0; i < s.methods.size(); ++i) {
    if (t.methodShown[i]) row(s.methods[i].name + " 額", reportAmount(t.methodAmount[i]));
  }
  row("其他付款", reportAmount(s.otherPayments));
  for (std::size_t i = 0; i < s.categories.size(); ++i) {
    if (!t.categoryShown[i]) continue;
    row(s.categories[i].name + " 額", reportAmount(t.categorySales[i]));
    row(s.categories[i].name + " 次", reportAmount(s.categories[i].orders));
  }
  row("總銷售量", reportAmount(s.quantityTotal));
  // The closed total includes the service fee, so the sales figure is what remains without it.
  // With a closed total of 1100 and fees of 100 the three rows show 1000, 100 and 1100.
  row("總銷售額", reportAmount(t.closedTotal - s.feeTotal));
  row("總服務費", reportAmount(s.feeTotal));
  row("合計總額", reportAmount(t.closedTotal));
  if (s.discountTotal > 0) row("折扣總額", reportAmount(s.discountTotal));
  row("未結金額", reportAmount(t.open));
  SystemOption options;
  // The tax rows need both a stored option record and its showTax flag; if loading fails they are
  // left out and the rest of the reply is unchanged.
  if (loadSystemOption(options) && options.showTax) {
    // Open and closed amounts together, less the tax: 200 open, 1100 closed and 50 tax give 1250.
    row("未稅總額", reportAmount(t.open + t.closedTotal - s.taxTotal));
    row("稅額", reportAmount(s.taxTotal));
  }
  row("總金額", reportAmount(t.total));
  row("作廢金額", reportAmount(t.voidAmount));
  row("支出總額", reportAmount(s.expenseTotal));
  row("現金結餘", reportAmount(s.cashBalance));
  row("總人數", reportAmount(s.guestCount));
  writeJsonReply(con, json);
  return true;
}

// ---- simpleReportW --------------------------------------------------------------------------

namespace {

// Rows of the table alternate their colour from the branch row on.
class SummaryTable {
 public:
  explicit SummaryTable(WWWconnection& con) : con_(con) {}

  void textRow(const std::string& label, const std::string& value) {
    start();
    con_.withEncoding(WWWconnection::encodingRaw).putText("<td>").putText(label.c_str());
    con_.withEncoding(WWWconnection::encodingRaw).putText("<td>").putText(value.c_str());
  }
  void numberRow(const std::string& label, const std::string& value) {
    start();
    con_.withEncoding(WWWconnection::encodingRaw).putText("<td>").putText(label.c_str());
    con_.withEncoding(WWWconnection::encodingRaw).putText("<td><div align=right>").putText(value.c_str());
  }

 private:
  // Text rows and number rows share one counter, so the colours alternate whatever the mix. The
  // first row is plain and the second coloured; a row that is skipped does not disturb the
  // pattern.
  void start() { con_.withEncoding(WWWconnection::encodingRaw).putText(count_++ % 2 == 0 ? "<tr>" : "<tr bgcolor=#FFFFCC>"); }

  // Only a reference is held, so the connection must outlive the table.
  WWWconnection& con_;
  int count_ = 0;
};

}  // namespace

bool simpleReportWPage(WWWconnection& con) {
  ReportPage page;
  if (!openReportPage(con, page)) return true;
  const WebSession& session = page.session;
  const BusinessDayPeriod& period = page.period;
  // A request without a start gets the query form in place of a report, and no figures are
  // computed.
  if (!period.hasStart) {
    return writeReportQueryForm(con, session, businessDayQueryForm(summaryTitle, "simpleReportW", period));
  }
  writeWebPageHeader(con, summaryTitle);
  con.withEncoding(WWWconnection::encodingRaw).putText("<table class='table table-hover' border=1>");
  con.withEncoding(WWWconnection::encodingRaw)
      .putText(
          "<tr bgcolor=#006600><td><font color=#FFFFCC><div align=center>項目</font><td><font color=#FFFFCC><div "
          "align=center>數據");
  SummaryTable table(con);
  // Written before the summary is computed, so the branch is shown even when the period had no
  // sales.
  table.textRow("分店", reportBranchName(period.branch));

  const DailySummary s = computeDailySummary(period.from, period.to, period.branch);
  if (!s.hasSales) {
    con.withEncoding(WWWconnection::encodingRaw)
        .putText("<tr bgcolor=#006600><td colspan=2><font color=#FFFFCC><div align=center>")
        .putText((reportDayAndTime(period.from) + "-" +
                  reportDayAndTime(period.to) + " " + noSalesText)
                     .c_str());
  } else {
    const SummaryTotals t = summaryTotals(s, SummaryTotals::positiveReceipts);
    // These are the times of the first and last order, where the JSON reply gives the limits of
    // the requested range.
    table.textRow("時間", dayMonthAndTime(s.firstOrderTime) + "至" + dayMonthAndTime(s.lastOrderTime));
    table.numberRow("開單數量", std::to_string(s.orderCount));
    table.numberRow("埋單數量", std::to_string(s.closedCount));
    for (std::size_t i = 0; i < s.methods.size(); ++i) {
      if (t.methodShown[i]) table.numberRow(s.methods[i].name + " 額", reportAmount(t.methodAmount[i]));
    }
    table.numberRow("其他付款", reportAmount(s.otherPayments));
    for (std::size_t i = 0; i < s.categories.size(); ++i) {
      if (!t.categoryShown[i]) continue;
      table.numberRow(s.categories[i].name + " 額", reportAmount(t.categorySales[i]));
      table.numberRow(s.categories[i].name + " 次", reportAmount(s.categories[i].orders));
    }
    table.numberRow("已結數量", reportAmount(s.quantityTotal));
    table.numberRow("已結金額", reportAmount(t.closedTotal - s.feeTotal));
    table.numberRow("已結服務費", reportAmount(s.feeTotal));
    table.numberRow("已結總額", reportAmount(t.closedTotal));
    // Discounts, like the deleted lines further down, get a row only when there are some; the
    // figures around them are shown even at zero.
    if (s.discountTotal > 0) table.numberRow("折扣總額", reportAmount(s.discountTotal));
    table.numberRow("未結金額", reportAmount(t.open));
    table.numberRow("總金額", reportAmount(t.total));
    table.numberRow("作廢金額", reportAmount(t.voidAmount));
    if (s.deletedLineCount > 0) table.numberRow("刪除貨品次數", std::to_string(s.deletedLineCount));
    table.numberRow("支出總額", reportAmount(s.expenseTotal));
    table.numberRow("現金結餘", reportAmount(s.cashBalance));
    table.numberRow("總人數", reportAmount(s.guestCount));
  }
  con.withEncoding(WWWconnection::encodingRaw).putText("</table>");

  // Outside the branches above, so a day without sales still offers the day buttons and the way
  // back to the menu.
  writeDayButtons(con, session, "simpleReportW", period);
  writeMainMenuButton(con, session);
  writeWebPageFooter(con);
  return true;
}

namespace {

const PageEntry pages[] = {
    {"simpleReport", simpleReportPage},
    // The browser's page of the sales brief, named through its code's
    // definition (link/message/report_codes.h).
    {reportWebPage("simpleReportW"), simpleReportWPage},
};

}  // namespace

std::span<const PageEntry> summaryPages() { return pages; }
