#pragma once
// The report builders, one family of reports per source file. A family
// declares its builders here, in its own block, and names them in the
// report table (report_table.cpp).
#include "server/reports/report.h"

// ---- branch cash (branch_cash.cpp) ---------------------------------------------------------
void branchCashReport(Report& report);  // B_CASH
