#pragma once
// What the report pages behind the web log-in share: the query form that
// asks for a range and a branch, the buttons (again, previous and next
// business day, main menu), the head of a report table and its totals row,
// and the branch parameter of the JSON report services. Every value
// written is HTML-escaped; links carry the session's token.
//
//   ReportQueryForm form{"發票明細", "soReportW"};
//   form.fromTime = period.startText; ...
//   if (!period.hasStart) return writeReportQueryForm(con, session, form);
//   writeReportTableHead(con, {"日期", "編號"});
//   ...rows...
//   writeReportEnd(con);   // "</tbody></table>"
//   writeDayButtons(con, session, "soReportW", period);
//   writeMainMenuButton(con, session);
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/datetime.h"
#include "server/web/report_range.h"
#include "server/web/web_login.h"

class WWWconnection;

// The start of a report page: the session (else the error page
// "找不到登入SESSION") and the business-day period of the request with the
// shop's business hours. False when the page is done.
//
//   ReportPage r;
//   if (!openReportPage(con, r)) return true;
//   if (!r.period.hasStart) return writeReportQueryForm(...);
//
// An employee bound to a branch sees that branch only: a request without a
// branch (or for all of them) shows the own branch, one naming another
// branch is answered with the error page "沒有這功能權限.".
struct ReportPage {
  WebSession session;
  BusinessDayPeriod period;
};
bool openReportPage(WWWconnection& con, ReportPage& page);

// The branch the session's employee is bound to; 0 for an employee of
// every branch.
std::int32_t sessionBranch(const WebSession& session);
// The branch a report of the session may show for the request's "branch"
// text (see openReportPage); false, with the error page written, when the
// employee may not see it.
bool reportBranch(WWWconnection& con, const WebSession& session, std::int32_t& branch);

// The start of a JSON report service: the device check, the plain range
// (else the refusal) and the required "branch" (else the JSON head alone).
// False when the service is done.
bool openJsonReport(WWWconnection& con, DateRange& range, std::int32_t& branch);

struct ReportQueryForm {
  const char* title;
  const char* page;
  std::string fromDate;  // yyyyMMdd
  std::string fromTime;  // HH:MM
  std::string toDate;
  std::string toTime;
  std::string message;  // the period's date error, when it has one
};

// The form of a business-day report: today from the shop's start time to
// its end time (tomorrow's when the business day runs past midnight).
ReportQueryForm businessDayQueryForm(const char* title, const char* page, const BusinessDayPeriod& period);
// The same, from the first of this month 00:00 to 23:59 of the day the
// business day form ends on.
ReportQueryForm monthToDateQueryForm(const char* title, const char* page, const BusinessDayPeriod& period);

// A report page's title with its dates: "<title> 20240105", or
// "<title> 20240105-20240106" when the period names two dates.
std::string reportPeriodTitle(const char* title, const BusinessDayPeriod& period);

// The whole page: head with the fromDate field focused, the four fields,
// the branch list ("所有" first and selected; for an employee bound to a
// branch that branch alone), the query and main-menu buttons, the footer.
// The form's message, when it has one, stands above the fields in red.
bool writeReportQueryForm(WWWconnection& con, const WebSession& session, const ReportQueryForm& form);

// A big button that goes to `target` (a "?page=..." link).
void writeReportButton(WWWconnection& con, const std::string& label, const std::string& target);
// "<P>" and the button back to the main menu.
void writeMainMenuButton(WWWconnection& con, const WebSession& session);
// "<P>", the query-again button and the previous and next business day's
// buttons of `page` (each keeps the branch and gives only "fromDate").
void writeDayButtons(WWWconnection& con, const WebSession& session, const char* page, const BusinessDayPeriod& period);
// "?page=<page>&session=<token>&branch=<branch>"
std::string reportLink(const char* page, const WebSession& session, std::int32_t branch);

// The table with a green head row of the given column titles; the body
// follows.
void writeReportTableHead(WWWconnection& con, std::initializer_list<const char*> columns);
// The totals row "總數" of the sales tables.
void writeTotalsRow(WWWconnection& con, std::int32_t orders, std::int32_t quantity, double amount);
void writeReportTableEnd(WWWconnection& con);

// The "back to the previous page" button of the drill-down pages.
void writeBackButton(WWWconnection& con);

// The name of a branch for a page; "所有" for 0, empty for a branch that
// does not exist.
std::string reportBranchName(std::int32_t branch);

// "2024/01/05 09:00"
std::string reportDayAndTime(const dbDateTime& t);

// An amount as the report pages show it (compact, the shop's decimals).
std::string reportAmount(double amount);
