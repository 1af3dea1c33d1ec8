#pragma once
// Every report code of the REPORT command, defined once: the code, what its
// request carries after the code, the shape of its reply, who may ask for
// it, the client screens that send it and the web page that shows a browser
// the same report (or none).
//
// Read by: the server's table (server/reports/report_table.cpp), which gives
// each code its builder; the rights table (server/protocol/rights.cpp),
// whose REPORT rows are made from `rights` below; the client's report
// screens, which send a code through `putCode` and read the rows of a plain
// list through its shape (`replyRowTexts`); the web's page table
// (server/web/), whose pages named here go through `reportWebPage`. All of
// them name a code through `reportCode`, which does not compile for a code
// not defined here, and the tests check every code: its builder reads
// exactly the request given here and writes a reply of the shape given here
// (against a real server), and its right is the one given here.
//
// Adding a report code: its row here, its builder in the server's table,
// the screen's button that sends it (server/reports/README.md has the whole
// recipe).
//
// A request's fields, in order, one letter each: b a branch (int32, 0 or
// below: every branch; an employee bound to a branch reads as his own), i
// an int32, d a date (int32 stamp), y a byte, t a text.
//
// A reply's shape, as the builder writes it and the screen reads it:
//   t a text (NUL-terminated)   i an int32   r a real8   f a real4   y a byte
//   n an int32 count (never below 0), kept for the repeats after it
//   7r      seven of what follows (a field or a group)
//   *t ^t   as many as the last count read, or the count before it
//   {...}   a group, repeated as one
//   (...)   a list of rows: the group again and again until the end mark,
//           an empty text or an int32 0 where the row's first field (a t or
//           an i) would begin
//   ?       the reply may end here (what follows comes whole or not at all)
//   ~r      what follows again and again to the end of the reply
//   a|b     one shape or the other (which one, the request decides)
//   z       (first) the reply is compressed; the shape is of its inflated bytes
// A refused report is answered with one empty text whatever its shape.
#include <cstddef>
#include <string_view>

#include "schema/employee.h"

// One way to be given a report: a use right (Employee.permission's bit,
// schema/employee.h), with the costs right or a second use right as well
// where the report asks for it.
struct ReportRight {
  int use = -1;  // -1: no such way
  bool alsoCosts = false;
  int alsoUse = -1;
};

inline constexpr std::string_view noWebPage{};

struct ReportCodeDefinition {
  std::string_view code;
  std::string_view request;
  std::string_view reply;
  // Whoever holds one of these may ask; none: any logged-in employee. The
  // screens that send a report each have their right (the branch reports
  // "分店報表", the general reports "進階報表", the sales brief "營業簡報",
  // the customer form, purchasing), so a report sent by several screens has
  // one way for each.
  ReportRight rights[3];
  // The forms (or the frame) that send it.
  std::string_view screens;
  // The web page that shows a browser this report (built by the web from
  // the same records), or noWebPage.
  std::string_view web;
};

inline constexpr ReportCodeDefinition reportCodeDefinitions[] = {
    {"B_CASH", "bd", "7r", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_LACK", "b", "(12t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_LACK_ALL", "i", "(13t)", {{useBranchReports}, {useAdvancedReports}, {usePurchasing}},
     "TSupplierReportForm, TPurchaseForm", noWebPage},
    {"B_LACK_SALE", "i", "(14t)", {{useBranchReports}, {useAdvancedReports}, {usePurchasing}},
     "TSupplierReportForm, TPurchaseForm", noWebPage},
    {"B_NOACTION", "bd", "(2tiif)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_NOSALE", "bd", "(2tiif)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_PO", "bdd", "(8t)", {{useBranchReports, true}},
     "TBranchReportForm", noWebPage},
    {"B_PO_STOCK", "bdd", "(7t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_PRODUCT", "ibdd", "(i4tit)i", {{useBranchReports}},
     "TProductReportForm", noWebPage},
    {"B_PRODUCT_PO", "ibdd", "(i7t)i", {{useBranchReports}},
     "TProductReportForm", noWebPage},
    {"B_PRODUCT_SO", "ibdd", "(i7t)i", {{useBranchReports}},
     "TProductReportForm", noWebPage},
    {"B_PRODUCT_STOCK", "ibdd", "(i4t)i", {{useBranchReports}},
     "TProductReportForm", noWebPage},
    {"B_SO", "bddi", "(11t)", {{useBranchReports}, {useBusinessSummary}},
     "TBranchReportForm", "productReport"},
    {"B_OPTION", "bdd", "(4t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_SO_CUSTOMER", "bidd", "(8t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_SO_DETAIL", "bdd", "(3tn*{6t}4t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_SO_Product", "bdd", "(20t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_SHIFT", "bydd", "(7t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_STOCK", "biyd", "(2ti5tf)", {{useBranchReports}},
     "TProductStockReportForm", noWebPage},
    {"B_TURNOVER", "bdd", "3ri5r", {{useBranchReports, false, useBusinessSummary}},
     "TBranchReportForm", noWebPage},
    {"Purchase", "i", "(12t)", {{useBranchReports}, {useAdvancedReports}},
     "TSupplierReportForm", noWebPage},
    {"SO_ANALYSE", "iiy", "n(t*t)", {{useAdvancedReports}},
     "TSaleBranchReportForm", noWebPage},
    {"SO_CATEGORY", "dd", "(6t)", {{useAdvancedReports}},
     "TReportForm", noWebPage},
    {"SO_CUSTOMER", "dd", "(12t)", {{useAdvancedReports}},
     "TReportForm", noWebPage},
    {"SO_CUSTOMER_PRODUCT_DETAIL", "ddii", "(5t)", {{useAdvancedReports}, {useCustomers}},
     "TDetailReportForm", noWebPage},
    {"SO_CUSTOMER_AR", "i", "(5t)", {{useAdvancedReports}, {useCustomers}},
     "TCustomerForm", noWebPage},
    {"SO_CUSTOMER_COUPON", "i", "(5t)", {{useAdvancedReports}, {useCustomers}},
     "TCustomerForm", noWebPage},
    {"SO_CUSTOMER_MARK", "i", "(5t)", {{useAdvancedReports}, {useCustomers}},
     "TCustomerForm", noWebPage},
    {"SO_COMMISSION", "dd", "(6t)", {{useAdvancedReports}},
     "TReportForm", noWebPage},
    {"SO_COMMISSION_EMP", "ddt", "(ii7t)?5t", {{useAdvancedReports}, {useBranchReports}},
     "TReportFormBase (an employee's row)", noWebPage},
    {"SO_PAYMENT", "dd", "nn{t^t}*{t^t}", {{useAdvancedReports}},
     "TReportForm", noWebPage},
    {"SO_PRODUCT", "ddtt", "(i8t)?5t", {{useAdvancedReports}, {useBranchReports}},
     "TDetailReportForm", noWebPage},
    {"SO_SUPPLIER", "ddi", "(9t)", {{useBranchReports}, {useAdvancedReports}},
     "TSupplierReportForm", noWebPage},
    {"STOCK", "", "z(2tif)", {{useAdvancedReports}},
     "TReportForm", noWebPage},
    {"TURNOVER", "dd", "n*t*{11r}", {{useAdvancedReports}},
     "TReportForm", noWebPage},
    {"SO_REPORT", "ddbiiy", "(2t)", {{useBusinessSummary}},
     "TProfitForm", "simpleReportW"},
    {"SO_REPORT_S", "ddbiiy", "(2t)", {{useBusinessSummary}},
     "TProfitForm", noWebPage},
    {"B_PAYMENT", "bdd", "(3t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_EMPLOYEE_PAYMENT", "bdd", "n*t(2t*t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_PAYMENT_DETAIL", "bdd", "n*t(4t*t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"PO_A", "dd", "n(8t*t)", {{useAdvancedReports}},
     "TReportForm", noWebPage},
    {"SO_A", "dd", "n(2t*t)", {{useAdvancedReports}},
     "TReportForm", noWebPage},
    {"SO_CUSTOMER_PRODUCT", "ddi", "(8t)", {{useAdvancedReports}, {useCustomers}},
     "TCustomerForm", noWebPage},
    {"SO_P", "dd", "n(2t*t)", {{useAdvancedReports}},
     "TReportForm", noWebPage},
    {"SO_Q", "dd", "n(5t*t)", {{useAdvancedReports}},
     "TReportForm", noWebPage},
    {"SUPPLIER", "idd", "(12t)", {{useBranchReports}, {useAdvancedReports}},
     "TSupplierReportForm", noWebPage},
    {"B_INVOICE", "bdd", "(6t)?t", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"B_SOProductDel", "bdd", "(6t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"Octopus", "bdd", "(5t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"EmployeeWork", "bii", "(35t)", {{useBranchReports}, {useAdvancedReports}},
     "TWorkMonthReportForm", noWebPage},
    {"EmployeeWorkDetail", "bii", "(6t)", {{useBranchReports}, {useAdvancedReports}},
     "TWorkMonthReportForm", "workReport"},
    {"EmployeeWorkUpdate", "ii", "(5t)", {{useBranchReports}, {useAdvancedReports}},
     "TWorkMonthReportForm", noWebPage},
    {"SO_Q_ALL", "ddi", "n(4t*t)", {{useBranchReports}, {useAdvancedReports}},
     "TSupplierReportForm", noWebPage},
    {"SaleIn", "bdd", "(5t)", {{useBranchReports}},
     "TSaleInMonthReportForm", noWebPage},
    {"SaleInD", "bdd", "(6t)", {{useBranchReports}},
     "TSaleInMonthReportForm", noWebPage},
    {"B_SO_BOM", "bdd", "(5t)", {{useBranchReports}},
     "TBranchReportForm", noWebPage},
    {"SO_START", "", "?i", {{useAdvancedReports}, {useBranchReports}},
     "TSaleReportForm", noWebPage},
    {"SO_ANALYSE_BAR", "iiiiiiiiiii", "(tr)|~r", {{useAdvancedReports}, {useBranchReports}},
     "TSaleReportForm", noWebPage},
    // The consignment edition's report: the server builds none (its table
    // answers it as an unknown code, with no right asked).
    {"CS", "iidd", "(7t)", {},
     "TCSReportForm", noWebPage},
};

// The definition of `code` (the whole text, letter case included), or null.
constexpr const ReportCodeDefinition* findReportCodeDefinition(std::string_view code) {
  for (const ReportCodeDefinition& d : reportCodeDefinitions)
    if (d.code == code) return &d;
  return nullptr;
}

// Whether `code` is defined above.
constexpr bool isReportCode(std::string_view code) {
  for (const ReportCodeDefinition& d : reportCodeDefinitions)
    if (d.code == code) return true;
  return false;
}

// A defined code's text; a code not defined above does not compile (its
// call is not a constant expression).
consteval const char* reportCode(const char* code) {
  if (!isReportCode(code)) throw "not a defined report code";
  return code;
}

// A report code as a screen sends it: made only from a defined code.
struct ReportCodeText {
  consteval ReportCodeText(const char* code) : text(reportCode(code)) {}
  const char* text;
};

// The number of texts of each row when the code's reply is a plain list of
// text rows ("(12t)"); 0 for any other shape or code.
constexpr int replyRowTexts(std::string_view code) {
  std::string_view s;
  for (const ReportCodeDefinition& d : reportCodeDefinitions)
    if (d.code == code) s = d.reply;
  if (s.size() < 3 || s.front() != '(' || s.substr(s.size() - 2) != "t)") return 0;
  int n = 0;
  for (std::size_t i = 1; i + 2 < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    n = n * 10 + (s[i] - '0');
  }
  return s.size() == 3 ? 1 : n;
}

namespace reply_shape_detail {

constexpr bool isField(char c) { return c == 't' || c == 'i' || c == 'r' || c == 'f' || c == 'y' || c == 'n'; }

// The place just after the item that starts at `p` (its repeat first), or
// npos when the shape is not well formed there.
constexpr std::size_t itemEnd(std::string_view s, std::size_t p) {
  if (p < s.size() && (s[p] == '*' || s[p] == '^' || s[p] == '~')) ++p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  if (p >= s.size()) return std::string_view::npos;
  if (isField(s[p])) return p + 1;
  if (s[p] != '(' && s[p] != '{') return std::string_view::npos;
  const char close = s[p] == '(' ? ')' : '}';
  // A list's first item is the field its end mark stands in for.
  if (s[p] == '(') {
    std::size_t q = p + 1;
    while (q < s.size() && s[q] >= '0' && s[q] <= '9') ++q;
    if (q >= s.size() || (s[q] != 't' && s[q] != 'i')) return std::string_view::npos;
  }
  ++p;
  while (p < s.size() && s[p] != close) {
    if (s[p] == '?') {
      ++p;
      continue;
    }
    p = itemEnd(s, p);
    if (p == std::string_view::npos) return p;
  }
  return p < s.size() ? p + 1 : std::string_view::npos;
}

constexpr bool wellFormedSequence(std::string_view s) {
  std::size_t p = s.empty() || s[0] != 'z' ? 0 : 1;
  while (p < s.size()) {
    if (s[p] == '?' || s[p] == '|') {
      ++p;
      continue;
    }
    p = itemEnd(s, p);
    if (p == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace reply_shape_detail

// Whether every definition's reply shape is well formed (a shape that is
// not does not compile).
constexpr bool replyShapesWellFormed() {
  for (const ReportCodeDefinition& d : reportCodeDefinitions)
    if (!reply_shape_detail::wellFormedSequence(d.reply)) return false;
  return true;
}
static_assert(replyShapesWellFormed(), "a report code's reply shape is not well formed");

// A web page's name as the web's table names it: only a page some code's
// definition names; another does not compile.
consteval const char* reportWebPage(const char* page) {
  for (const ReportCodeDefinition& d : reportCodeDefinitions)
    if (!d.web.empty() && d.web == page) return page;
  throw "no report code names this web page";
}
