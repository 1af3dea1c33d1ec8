#pragma once
// What the supplier form needs of the supplier report: the report room
// offers an opener; the form fills the request (its connection, the
// supplier's name and object id) and the opener shows the report with its
// goods-in-and-out query already run, modally, and frees it. Until a room
// offers it the form's report button stays hidden.
#include <cstdint>
#include <functional>
#include <string>

class WWWconnection;

namespace ui {
class TComponent;
}

struct SupplierReportRequest {
  ui::TComponent* owner = nullptr;
  WWWconnection* connection = nullptr;
  std::string name;
  std::int32_t supplier = 0;
};

using SupplierReportOpener = std::function<void(const SupplierReportRequest&)>;

// A room offers the report (an empty opener takes it back).
void offerSupplierReport(SupplierReportOpener opener);
bool supplierReportOffered();
// False when no room offers the report.
bool openSupplierReport(const SupplierReportRequest& request);
