#pragma once
// The report builders, one family of reports per source file. A family
// declares its builders here, in its own block, and names them in the
// report table (report_table.cpp).
#include "server/reports/report.h"

// ---- branch cash (branch_cash.cpp) ---------------------------------------------------------
void branchCashReport(Report& report);  // B_CASH

// ---- sales brief (sales_brief.cpp) ---------------------------------------------------------
void salesBriefReport(Report& report);       // SO_REPORT
void shortSalesBriefReport(Report& report);  // SO_REPORT_S

// ---- payment reports (payment_reports.cpp) -------------------------------------------------
void paymentReport(Report& report);          // B_PAYMENT
void employeePaymentReport(Report& report);  // B_EMPLOYEE_PAYMENT
void paymentDetailReport(Report& report);    // B_PAYMENT_DETAIL
