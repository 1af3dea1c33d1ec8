#include "server/web/summary_pages.h"

#include <cstdio>
#include <string>

#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/system_option.h"
#include "server/protocol/link/www_connection.h"
#include "server/web/daily_summary.h"
#include "server/web/page_frame.h"
#include "server/web/reply.h"
#include "server/web/report_range.h"
#include "server/web/web_devices.h"
#include "server/web/web_login.h"

namespace {

constexpr char noSalesText[] = "沒有銷售";
constexpr char summaryTitle[] = "銷售簡報";

std::string amountText(double x) { return formatAmount(x, true); }

// "2024/01/05 09:00"
std::string dayAndTime(const dbDateTime& t) { return t.formatDateLocale() + " " + formatTimeHm(t); }

// "05/01 09:00": day first.
std::string dayMonthAndTime(const dbDateTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d ", t.day(), t.month());
  return text + formatTimeHm(t);
}

}  // namespace

// ---- simpleReport ---------------------------------------------------------------------------

bool simpleReportPage(WWWconnection& con) {
  requireWebDevice(con);
  DateRange range;
  if (!plainDateRange(rangeParameters(con), range)) {
    writePlainRangeRefusal(con);
    return true;
  }
  // Without a branch there is no report: the head alone.
  const char* branchText = con.get("branch");
  std::int32_t branch = 0;
  try {
    if (branchText == nullptr || *branchText == '\0') throw EConvertError("no branch");
    branch = parseIntText(branchText);
  } catch (const EConvertError&) {
    writeJsonHead(con);
    return true;
  }

  const DailySummary s = computeDailySummary(range.from, range.to, branch);
  JsonWriter json;
  if (!s.hasSales) {
    json.text("status", noSalesText);
    writeJsonReply(con, json);
    return true;
  }
  const SummaryTotals t = summaryTotals(s, SummaryTotals::nonZeroReceipts);
  json.text("status", "ok");
  json.beginArray("Items");
  auto row = [&](const std::string& name, const std::string& value) {
    json.beginObject().text("name", name).text("value", value).end();
  };
  row("時間", dayAndTime(range.from) + "至" + dayAndTime(range.to));
  row("開單數量", std::to_string(s.orderCount));
  row("發票數量", std::to_string(s.invoiceCount));
  row("埋單數量", std::to_string(s.closedCount));
  for (std::size_t i = 0; i < s.methods.size(); ++i) {
    if (t.methodShown[i]) row(s.methods[i].name + " 額", amountText(t.methodAmount[i]));
  }
  row("其他付款", amountText(s.otherPayments));
  for (std::size_t i = 0; i < s.categories.size(); ++i) {
    if (!t.categoryShown[i]) continue;
    row(s.categories[i].name + " 額", amountText(t.categorySales[i]));
    row(s.categories[i].name + " 次", amountText(s.categories[i].orders));
  }
  row("總銷售量", amountText(s.quantityTotal));
  row("總銷售額", amountText(t.closedTotal - s.feeTotal));
  row("總服務費", amountText(s.feeTotal));
  row("合計總額", amountText(t.closedTotal));
  if (s.discountTotal > 0) row("折扣總額", amountText(s.discountTotal));
  row("未結金額", amountText(t.open));
  SystemOption options;
  if (loadSystemOption(options) && options.showTax) {
    row("未稅總額", amountText(t.open + t.closedTotal - s.taxTotal));
    row("稅額", amountText(s.taxTotal));
  }
  row("總金額", amountText(t.total));
  row("作廢金額", amountText(t.voidAmount));
  row("支出總額", amountText(s.expenseTotal));
  row("現金結餘", amountText(s.cashBalance));
  row("總人數", amountText(s.guestCount));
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
  void start() { con_.withEncoding(WWWconnection::encodingRaw).putText(count_++ % 2 == 0 ? "<tr>" : "<tr bgcolor=#FFFFCC>"); }

  WWWconnection& con_;
  int count_ = 0;
};

void writeButton(WWWconnection& con, const std::string& label, const std::string& target) {
  con.withEncoding(WWWconnection::encodingRaw)
      .putText("<input type=button class='btn btn-lg btn-primary btn-block' value='")
      .putText(label.c_str())
      .putText("' onclick=\"location='")
      .putText(target.c_str())
      .putText("'\">");
}

void writeMenuButton(WWWconnection& con, const WebSession& session) {
  con.withEncoding(WWWconnection::encodingRaw).putText("<P>");
  con.withEncoding(WWWconnection::encodingRaw)
      .putText("<input type=button class='btn btn-lg btn-primary btn-block' value='主目錄&nbsp;' onclick=\"location='")
      .putText(("?page=mainMenu&session=" + session.token).c_str())
      .putText("'\">");
}

void writeQueryForm(WWWconnection& con, const WebSession& session, const std::string& startText,
                    const std::string& endText) {
  writeWebPageHeader(con, summaryTitle, "inputForm['fromDate'].focus()");
  const dbDateTime today = dbDateTime::currentDate();
  const std::string toDay = formatDateCompact(
      startText > endText ? dbDateTime::fromTime(static_cast<std::int64_t>(today.stamp) + 86400) : today);
  con.withEncoding(WWWconnection::encodingRaw).putText("<FORM name=inputForm action='' method=post>");
  con.withEncoding(WWWconnection::encodingRaw).putText("<INPUT type=hidden value=simpleReportW name=page>");
  con.withEncoding(WWWconnection::encodingRaw)
      .putText("<INPUT type=hidden value=")
      .putText(session.token.c_str())
      .putText(" name=session>");
  con.withEncoding(WWWconnection::encodingRaw).putText("<TABLE class='table table-hover'>");
  con.withEncoding(WWWconnection::encodingRaw)
      .putText("<TR><TD>由日期:<TD><input type=text size=8 name=fromDate value=")
      .putText(formatDateCompact(today).c_str())
      .putText("><input type=text size=5 name=fromTime value=")
      .putText(startText.c_str())
      .putText(">");
  con.withEncoding(WWWconnection::encodingRaw)
      .putText("<TR><TD>至日期:<TD><input type=text name=toDate size=8 value=")
      .putText(toDay.c_str())
      .putText("><input type=text size=5 name=toTime value=")
      .putText(endText.c_str())
      .putText(">");
  con.withEncoding(WWWconnection::encodingRaw).putText("<TR><TD>分店:<td><select name=branch>");
  con.withEncoding(WWWconnection::encodingRaw).putText("<option value=0 selected>所有</option>");
  dbCursor<Branch> branches;
  bool any = false;
  for (Branch* b = branches.selectAll() ? branches.current() : nullptr; b != nullptr; b = branches.next()) {
    any = true;
    con.withEncoding(WWWconnection::encodingRaw)
        .putText("<option value=")
        .putInt(static_cast<int>(branches.currentId()))
        .putText(">")
        .putText(b->name)
        .putText("</option>");
  }
  if (any) con.withEncoding(WWWconnection::encodingRaw).putText("</select>");
  con.withEncoding(WWWconnection::encodingRaw)
      .putText("</TABLE><P><INPUT type=submit class='btn btn-lg btn-primary btn-block' value='&nbsp;查詢&nbsp;'>");
  writeMenuButton(con, session);
  con.withEncoding(WWWconnection::encodingRaw).putText("</FORM>");
  writeWebPageFooter(con);
}

// The branch's name; "所有" for all branches, empty for a branch that is gone.
std::string branchName(std::int32_t branch) {
  if (branch == 0) return "所有";
  dbCursor<Branch> branches;
  dbQuery byOid;
  byOid = "oid=", branch;
  return branches.select(byOid) != 0 ? std::string(branches.current()->name) : std::string();
}

}  // namespace

bool simpleReportWPage(WWWconnection& con) {
  const WebSession session = resolveWebSession(con);
  if (!session) return writeWebErrorPage(con, webSessionMissingText);
  SystemOption options;
  loadSystemOption(options);
  const BusinessDayPeriod period = businessDayPeriod(rangeParameters(con), con.get("branch"), options);
  if (!period.hasStart) {
    writeQueryForm(con, session, period.startText, period.endText);
    return true;
  }
  writeWebPageHeader(con, summaryTitle);
  con.withEncoding(WWWconnection::encodingRaw).putText("<table class='table table-hover' border=1>");
  con.withEncoding(WWWconnection::encodingRaw)
      .putText(
          "<tr bgcolor=#006600><td><font color=#FFFFCC><div align=center>項目</font><td><font color=#FFFFCC><div "
          "align=center>數據");
  SummaryTable table(con);
  table.textRow("分店", branchName(period.branch));

  const DailySummary s = computeDailySummary(period.from, period.to, period.branch);
  if (!s.hasSales) {
    con.withEncoding(WWWconnection::encodingRaw)
        .putText("<tr bgcolor=#006600><td colspan=2><font color=#FFFFCC><div align=center>")
        .putText((period.from.formatDateLocale() + " " + formatTimeHm(period.from) + "-" +
                  period.to.formatDateLocale() + " " + formatTimeHm(period.to) + " " + noSalesText)
                     .c_str());
  } else {
    const SummaryTotals t = summaryTotals(s, SummaryTotals::positiveReceipts);
    table.textRow("時間", dayMonthAndTime(s.firstOrderTime) + "至" + dayMonthAndTime(s.lastOrderTime));
    table.numberRow("開單數量", std::to_string(s.orderCount));
    table.numberRow("埋單數量", std::to_string(s.closedCount));
    for (std::size_t i = 0; i < s.methods.size(); ++i) {
      if (t.methodShown[i]) table.numberRow(s.methods[i].name + " 額", amountText(t.methodAmount[i]));
    }
    table.numberRow("其他付款", amountText(s.otherPayments));
    for (std::size_t i = 0; i < s.categories.size(); ++i) {
      if (!t.categoryShown[i]) continue;
      table.numberRow(s.categories[i].name + " 額", amountText(t.categorySales[i]));
      table.numberRow(s.categories[i].name + " 次", amountText(s.categories[i].orders));
    }
    table.numberRow("已結數量", amountText(s.quantityTotal));
    table.numberRow("已結金額", amountText(t.closedTotal - s.feeTotal));
    table.numberRow("已結服務費", amountText(s.feeTotal));
    table.numberRow("已結總額", amountText(t.closedTotal));
    if (s.discountTotal > 0) table.numberRow("折扣總額", amountText(s.discountTotal));
    table.numberRow("未結金額", amountText(t.open));
    table.numberRow("總金額", amountText(t.total));
    table.numberRow("作廢金額", amountText(t.voidAmount));
    if (s.deletedLineCount > 0) table.numberRow("刪除貨品次數", std::to_string(s.deletedLineCount));
    table.numberRow("支出總額", amountText(s.expenseTotal));
    table.numberRow("現金結餘", amountText(s.cashBalance));
    table.numberRow("總人數", amountText(s.guestCount));
  }
  con.withEncoding(WWWconnection::encodingRaw).putText("</table>");

  const std::string here = "?page=simpleReportW&session=" + session.token + "&branch=" + std::to_string(period.branch);
  con.withEncoding(WWWconnection::encodingRaw).putText("<P>");
  writeButton(con, "重新查詢", here);
  con.withEncoding(WWWconnection::encodingRaw).putText("&nbsp;&nbsp;&nbsp;");
  writeButton(con, period.previousDay(), here + "&fromDate=" + period.previousDay());
  con.withEncoding(WWWconnection::encodingRaw).putText("&nbsp;&nbsp;&nbsp;");
  writeButton(con, period.nextDay(), here + "&fromDate=" + period.nextDay());
  writeMenuButton(con, session);
  writeWebPageFooter(con);
  return true;
}

namespace {

const PageEntry pages[] = {
    {"simpleReport", simpleReportPage},
    {"simpleReportW", simpleReportWPage},
};

}  // namespace

std::span<const PageEntry> summaryPages() { return pages; }
