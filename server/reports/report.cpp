#include "server/reports/report.h"

#include <cstdio>
#include <string>

#include "schema/employee.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/rights.h"

dbDateTime Report::readDate() {
  dbDateTime date;
  date.stamp = readInt();
  return date;
}

std::int32_t Report::narrowBranch(std::int32_t asked) {
  if (!ownBranch_) ownBranch_ = sessionBranch(con_);
  if (*ownBranch_ == 0) return asked;
  if (asked <= 0 || asked == *ownBranch_) return *ownBranch_;
  throw OtherBranchAsked{};
}

bool Report::seesCosts() {
  // The general reports are the owner's figures, costs and profits among
  // them: holding their right is seeing what the products cost.
  if (!seesCosts_) seesCosts_ = sessionSeesCosts(con_) || sessionMayUse(con_, useAdvancedReports);
  return *seesCosts_;
}

void putInvoiceNumber(WWWconnection& con, const char* track, std::int32_t count) {
  putText(con, invoiceNumberText(track, count));
}

std::string invoiceNumberText(const char* track, std::int32_t count) {
  if (count == 0) return "";
  // Widened first: the negated counter of INT32_MIN does not fit an int32.
  const long long number = count > 0 ? count : -static_cast<long long>(count);
  char digits[24];
  std::snprintf(digits, sizeof digits, "%08lld", number);
  std::string text = count < 0 ? "-" : "";
  if (track != nullptr) text += track;
  text += digits;
  return text;
}
