#pragma once
// The table of report codes: every code the clients send, in the order the
// codes are compared, each with its builder.
//
// Adding a report: define its code once, with its request, reply shape,
// rights and the screens that send it (link/message/report_codes.h), write
// its builder in its family's file (declared in report_builders.h) and put
// the builder into the code's row of the table in report_table.cpp with
// how it stands to the branch rule (the rights table reads the code's
// rights from the definition). The rows name the code through reportCode,
// so an undefined code does not compile; the tests fail for a defined code
// without a row or a right, and for a builder that reads another request
// or writes another shape (server/reports/README.md has the recipe).
#include <cstdint>
#include <span>
#include <string_view>

#include "server/reports/report.h"

// How a report stands to the branch rule (a branch-bound employee sees only
// the branch's figures).
enum class ReportBranches : std::uint8_t {
  asked,  // it reads a branch parameter through Report::readBranch
  chain,  // it covers every branch at once: not given to a bound employee
  none,   // it shows no branch's figures
};

struct ReportEntry {
  const char* code;
  ReportBuilder build;  // null: not built yet, answered as an unknown code
  ReportBranches branches = ReportBranches::asked;
};

// The whole table, in test order.
std::span<const ReportEntry> reportTable();

// The row whose code is exactly `code` (letter case and length count), or
// null.
const ReportEntry* findReport(std::string_view code);
