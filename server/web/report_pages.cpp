/*
 * Builds the shared parts of the web report pages and opens the JSON report services. A page calls
 * openReportPage first; on false the answer is already written and the page must stop. Without a
 * start date the page shows the query form, whose posted fields come back through rangeParameters
 * and businessDayPeriod. With one it writes its table and the day buttons, which link back to the
 * same page. Markup pieces go out through raw, with the values between them escaped.
 */
#include "server/web/report_pages.h"

#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/system_option.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/web/page_frame.h"
#include "server/web/reply.h"
#include "server/web/web_devices.h"

namespace {

// Writes markup as it stands; the texts between the pieces of a chain are
// escaped (see WWWconnection::appendText).
WWWconnection& raw(WWWconnection& con) { return con.withEncoding(WWWconnection::encodingRaw); }

}  // namespace

// Offers defaults from today, not the dates the request gave; the period supplies the hours and
// the error text. HH:MM texts sort like times, so a greater start means the day runs past
// midnight: 18:00 to 02:00 on 5 January 2024 gives 20240105 18:00 to 20240106 02:00.
ReportQueryForm businessDayQueryForm(const char* title, const char* page, const BusinessDayPeriod& period) {
  const dbDateTime today = dbDateTime::currentDate();
  const dbDateTime endDay =
      period.startText > period.endText ? dbDateTime::fromTime(static_cast<std::int64_t>(today.stamp) + 86400) : today;
  return ReportQueryForm{title,           page, formatDateCompact(today), period.startText, formatDateCompact(endDay),
                         period.endText,  period.dateError};
}

// toDate stays as the business-day form set it. With hours 09:00 to 22:00 on 5 January 2024 this
// gives 20240101 00:00 to 20240105 23:59.
ReportQueryForm monthToDateQueryForm(const char* title, const char* page, const BusinessDayPeriod& period) {
  ReportQueryForm form = businessDayQueryForm(title, page, period);
  const dbDateTime today = dbDateTime::currentDate();
  form.fromDate = formatDateCompact(dbDateTime::fromDate(today.year(), today.month(), 1));
  form.fromTime = "00:00";
  form.toTime = "23:59";
  return form;
}

std::string reportPeriodTitle(const char* title, const BusinessDayPeriod& period) {
  std::string text = std::string(title) + " " + period.startDate;
  if (period.endDate != period.startDate) text += "-" + period.endDate;
  return text;
}

bool writeReportQueryForm(WWWconnection& con, const WebSession& session, const ReportQueryForm& form) {
  writeWebPageHeader(con, form.title, "inputForm['fromDate'].focus()");
  if (!form.message.empty()) raw(con).putText("<P><font color=red>").putText(form.message.c_str()).putText("</font>");
  // The hidden fields return the post to the same report and log-in; the text fields must keep the
  // names rangeParameters reads.
  raw(con).putText("<FORM name=inputForm action='' method=post>");
  raw(con).putText("<INPUT type=hidden value=").putText(form.page).putText(" name=page>");
  raw(con).putText("<INPUT type=hidden value=").putText(session.token.c_str()).putText(" name=session>");
  raw(con).putText("<TABLE class='table table-hover'>");
  raw(con)
      .putText("<TR><TD>由日期:<TD><input type=text size=8 name=fromDate value=")
      .putText(form.fromDate.c_str())
      .putText("><input type=text size=5 name=fromTime value=")
      .putText(form.fromTime.c_str())
      .putText(">");
  raw(con)
      .putText("<TR><TD>至日期:<TD><input type=text name=toDate size=8 value=")
      .putText(form.toDate.c_str())
      .putText("><input type=text size=5 name=toTime value=")
      .putText(form.toTime.c_str())
      .putText(">");
  raw(con).putText("<TR><TD>分店:<td><select name=branch>");
  const std::int32_t bound = sessionBranch(session);
  if (bound == 0) raw(con).putText("<option value=0 selected>所有</option>");
  dbCursor<Branch> branches;
  bool any = false;
  for (Branch* b = branches.selectAll() ? branches.current() : nullptr; b != nullptr; b = branches.next()) {
    if (bound != 0 && static_cast<std::int32_t>(branches.currentId()) != bound) continue;
    any = true;
    raw(con)
        .putText("<option value=")
        .putInt(static_cast<int>(branches.currentId()))
        .putText(">")
        .putText(b->name)
        .putText("</option>");
  }
  if (any) raw(con).putText("</select>");
  raw(con).putText("</TABLE><P><INPUT type=submit class='btn btn-lg btn-primary btn-block' value='&nbsp;查詢&nbsp;'>");
  writeMainMenuButton(con, session);
  raw(con).putText("</FORM>");
  return writeWebPageFooter(con);
}

// Label and target are escaped here, so pass plain text: an & in a link becomes an entity that the
// browser turns back.
void writeReportButton(WWWconnection& con, const std::string& label, const std::string& target) {
  raw(con)
      .putText("<input type=button class='btn btn-lg btn-primary btn-block' value='")
      .putText(label.c_str())
      .putText("' onclick=\"location='")
      .putText(target.c_str())
      .putText("'\">");
}

// The label holds a space entity, which writeReportButton would escape and show as letters, so the
// button is written out here.
void writeMainMenuButton(WWWconnection& con, const WebSession& session) {
  raw(con).putText("<P>");
  raw(con)
      .putText("<input type=button class='btn btn-lg btn-primary btn-block' value='主目錄&nbsp;' onclick=\"location='")
      .putText(("?page=mainMenu&session=" + session.token).c_str())
      .putText("'\">");
}

std::string reportLink(const char* page, const WebSession& session, std::int32_t branch) {
  return std::string("?page=") + page + "&session=" + session.token + "&branch=" + std::to_string(branch);
}

void writeDayButtons(WWWconnection& con, const WebSession& session, const char* page, const BusinessDayPeriod& period) {
  // This link names no date, so the query-again button leads to the form. The day buttons add
  // fromDate without toDate, which makes businessDayPeriod cover the business day starting then.
  const std::string here = reportLink(page, session, period.branch);
  raw(con).putText("<P>");
  writeReportButton(con, "重新查詢", here);
  raw(con).putText("&nbsp;&nbsp;&nbsp;");
  writeReportButton(con, period.previousDay(), here + "&fromDate=" + period.previousDay());
  raw(con).putText("&nbsp;&nbsp;&nbsp;");
  writeReportButton(con, period.nextDay(), here + "&fromDate=" + period.nextDay());
}

// Leaves the table body open for the rows; writeReportTableEnd closes it. Titles must match the
// cells of a row, four in writeTotalsRow.
void writeReportTableHead(WWWconnection& con, std::initializer_list<const char*> columns) {
  raw(con).putText("<table class='table table-hover' border=1>");
  raw(con).putText("<thead><tr bgcolor=#006600>");
  for (const char* c : columns) raw(con).putText("<th><font color=#FFFFCC><div align=center>").putText(c);
  raw(con).putText("</thead><tbody>");
}

void writeTotalsRow(WWWconnection& con, std::int32_t orders, std::int32_t quantity, double amount) {
  raw(con).putText("<tr class='active'><td>總數");
  raw(con).putText("<td><div align=right>").putInt(orders);
  raw(con).putText("<td><div align=right>").putInt(quantity);
  raw(con).putText("<td><div align=right>").putText(reportAmount(amount).c_str());
}

void writeReportTableEnd(WWWconnection& con) { raw(con).putText("</tbody></table>"); }

void writeBackButton(WWWconnection& con) {
  raw(con).putText(
      "<p><input type=button class='btn btn-lg btn-primary btn-block' value='返回上一頁' "
      "onClick=javascript:history.go(-1)></CENTER>");
}

std::string reportBranchName(std::int32_t branch) {
  if (branch == 0) return "所有";
  dbCursor<Branch> branches;
  dbQuery byOid;
  byOid = "oid=", branch;
  // The name is copied into a string, since the cursor ends with this function.
  return branches.select(byOid) != 0 ? std::string(branches.current()->name) : std::string();
}

bool openReportPage(WWWconnection& con, ReportPage& page) {
  page.session = resolveWebSession(con);
  if (!page.session) {
    writeWebErrorPage(con, webSessionMissingText);
    return false;
  }
  SystemOption options;
  loadSystemOption(options);
  page.period = businessDayPeriod(rangeParameters(con), con.get("branch"), options);
  // period.branch goes in by reference and may be replaced, so queries must use it and not the
  // request's text.
  return reportBranch(con, page.session, page.period.branch);
}

std::int32_t sessionBranch(const WebSession& session) {
  if (!session) return 0;
  dbCursor<Employee> employees;
  Employee* e = employees.at(dbReference<Employee>(static_cast<oid_t>(session.employee)));
  return e != nullptr ? static_cast<std::int32_t>(e->branch.getOid()) : 0;
}

// Overwrites branch from the request's text. For an employee bound to branch 3, no text or 0 gives
// 3, 3 passes, and 5 is refused. Unreadable text becomes -1, which is refused for a bound employee
// and turned into 0, every branch, for an unbound one.
bool reportBranch(WWWconnection& con, const WebSession& session, std::int32_t& branch) {
  const char* text = con.get("branch");
  try {
    branch = branchParameter(text);
  } catch (const EConvertError&) {
    branch = -1;
  }
  const std::int32_t bound = sessionBranch(session);
  if (bound == 0) {
    if (branch >= 0) return true;
    branch = 0;
    return true;
  }
  if (branch == 0) branch = bound;
  if (branch == bound) return true;
  writeWebErrorPage(con, "沒有這功能權限.");
  return false;
}

bool openJsonReport(WWWconnection& con, DateRange& range, std::int32_t& branch) {
  requireWebDevice(con);
  // Checked before the branch, so a request lacking both gets the date refusal. The EConvertError
  // reportDay throws for eight characters that are not digits leaves this function.
  if (!plainDateRange(rangeParameters(con), range)) {
    writePlainRangeRefusal(con);
    return false;
  }
  // Without a branch there is no report: the head alone.
  const char* text = con.get("branch");
  try {
    // Sends a missing branch down the same path as an unreadable one; an explicit 0 is accepted.
    if (text == nullptr || *text == '\0') throw EConvertError("no branch");
    branch = parseIntText(text);
  } catch (const EConvertError&) {
    writeJsonHead(con);
    return false;
  }
  return true;
}

std::string reportAmount(double amount) { return formatAmount(amount, true); }

std::string reportDayAndTime(const dbDateTime& t) { return t.formatDateLocale() + " " + formatTimeHm(t); }
