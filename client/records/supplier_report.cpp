/*
 * Keeps the program's single report opener in a function-local static, built on first use, so an
 * offer works even during static initialisation.
 */
#include "client/records/supplier_report.h"

namespace {

SupplierReportOpener& offered() {
  static SupplierReportOpener opener;
  return opener;
}

}  // namespace

void offerSupplierReport(SupplierReportOpener opener) { offered() = std::move(opener); }

bool supplierReportOffered() { return static_cast<bool>(offered()); }

bool openSupplierReport(const SupplierReportRequest& request) {
  if (!offered()) return false;
  offered()(request);
  return true;
}
