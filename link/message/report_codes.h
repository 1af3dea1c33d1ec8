#pragma once
// Every report code of the REPORT command, defined once: the code, what its
// request carries after the code, and the client screens that ask for it.
// The server's table (server/reports/report_table.cpp) gives each code its
// builder, the rights table (server/protocol/rights.cpp) its right, and the
// client's report screens send it; all of them name a code through
// `reportCode`, which does not compile for a code not defined here, and the
// tests check that every code defined here is built, has its right and
// reads exactly the request given here. No web page shows a report of this
// command: the web's pages build their own figures (server/web/).
//
// Adding a report code: its row here, its builder in the server's table and
// its right, the screen's button that sends it (`TReportFormBase::putCode`).
//
// A request's fields, in order, one letter each: b a branch (int32, 0 or
// below: every branch; an employee bound to a branch reads as his own), i
// an int32, d a date (int32 stamp), y a byte, t a text.
#include <cstddef>
#include <string_view>

struct ReportCodeDefinition {
  std::string_view code;
  std::string_view request;
  // The forms (or the frame) that send it.
  std::string_view screens;
};

inline constexpr ReportCodeDefinition reportCodeDefinitions[] = {
    {"B_CASH", "bd", "TBranchReportForm"},
    {"B_LACK", "b", "TBranchReportForm"},
    {"B_LACK_ALL", "i", "TSupplierReportForm, TPurchaseForm"},
    {"B_LACK_SALE", "i", "TSupplierReportForm, TPurchaseForm"},
    {"B_NOACTION", "bd", "TBranchReportForm"},
    {"B_NOSALE", "bd", "TBranchReportForm"},
    {"B_PO", "bdd", "TBranchReportForm"},
    {"B_PO_STOCK", "bdd", "TBranchReportForm"},
    {"B_PRODUCT", "ibdd", "TProductReportForm"},
    {"B_PRODUCT_PO", "ibdd", "TProductReportForm"},
    {"B_PRODUCT_SO", "ibdd", "TProductReportForm"},
    {"B_PRODUCT_STOCK", "ibdd", "TProductReportForm"},
    {"B_SO", "bddi", "TBranchReportForm"},
    {"B_OPTION", "bdd", "TBranchReportForm"},
    {"B_SO_CUSTOMER", "bidd", "TBranchReportForm"},
    {"B_SO_DETAIL", "bdd", "TBranchReportForm"},
    {"B_SO_Product", "bdd", "TBranchReportForm"},
    {"B_SHIFT", "bydd", "TBranchReportForm"},
    {"B_STOCK", "biyd", "TProductStockReportForm"},
    {"B_TURNOVER", "bdd", "TBranchReportForm"},
    {"Purchase", "i", "TSupplierReportForm"},
    {"SO_ANALYSE", "iiy", "TSaleBranchReportForm"},
    {"SO_CATEGORY", "dd", "TReportForm"},
    {"SO_CUSTOMER", "dd", "TReportForm"},
    {"SO_CUSTOMER_PRODUCT_DETAIL", "ddii", "TDetailReportForm"},
    {"SO_CUSTOMER_AR", "i", "TCustomerForm"},
    {"SO_CUSTOMER_COUPON", "i", "TCustomerForm"},
    {"SO_CUSTOMER_MARK", "i", "TCustomerForm"},
    {"SO_COMMISSION", "dd", "TReportForm"},
    {"SO_COMMISSION_EMP", "ddt", "TReportFormBase (an employee's row)"},
    {"SO_PAYMENT", "dd", "TReportForm"},
    {"SO_PRODUCT", "ddtt", "TDetailReportForm"},
    {"SO_SUPPLIER", "ddi", "TSupplierReportForm"},
    {"STOCK", "", "TReportForm"},
    {"TURNOVER", "dd", "TReportForm"},
    {"SO_REPORT", "ddbiiy", "TProfitForm"},
    {"SO_REPORT_S", "ddbiiy", "TProfitForm"},
    {"B_PAYMENT", "bdd", "TBranchReportForm"},
    {"B_EMPLOYEE_PAYMENT", "bdd", "TBranchReportForm"},
    {"B_PAYMENT_DETAIL", "bdd", "TBranchReportForm"},
    {"PO_A", "dd", "TReportForm"},
    {"SO_A", "dd", "TReportForm"},
    {"SO_CUSTOMER_PRODUCT", "ddi", "TCustomerForm"},
    {"SO_P", "dd", "TReportForm"},
    {"SO_Q", "dd", "TReportForm"},
    {"SUPPLIER", "idd", "TSupplierReportForm"},
    {"B_INVOICE", "bdd", "TBranchReportForm"},
    {"B_SOProductDel", "bdd", "TBranchReportForm"},
    {"Octopus", "bdd", "TBranchReportForm"},
    {"EmployeeWork", "bii", "TWorkMonthReportForm"},
    {"EmployeeWorkDetail", "bii", "TWorkMonthReportForm"},
    {"EmployeeWorkUpdate", "ii", "TWorkMonthReportForm"},
    {"SO_Q_ALL", "ddi", "TSupplierReportForm"},
    {"SaleIn", "bdd", "TSaleInMonthReportForm"},
    {"SaleInD", "bdd", "TSaleInMonthReportForm"},
    {"B_SO_BOM", "bdd", "TBranchReportForm"},
    {"SO_START", "", "TSaleReportForm"},
    {"SO_ANALYSE_BAR", "iiiiiiiiiii", "TSaleReportForm"},
    // The consignment edition's report: the server builds none (its table
    // answers it as an unknown code).
    {"CS", "iidd", "TCSReportForm"},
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
