#pragma once
// Two report pages behind the web log-in, each with the shared query form
// and a business-day period (report_range.h):
// - "productReport" (商品統計): quantity and amount of every product the
//   completed orders of the period sold (void ones too), one row per
//   product by name, a totals row, previous and next day;
// - "workReport" (員工出勤): every clock-in of the period with its employee
//   and clock-out, for all branches or one branch's employees.
// Both read with the reports' sliced read, so a long period never holds
// back the tills.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/datetime.h"
#include "server/web/www_api.h"

bool productReportPage(WWWconnection& con);
bool workReportPage(WWWconnection& con);

std::span<const PageEntry> productWorkPages();

// What the completed orders of a period (one branch, or 0 for all) sold per
// product: sorted by the product's name (bytes), products of one name in
// the order of the lowest order number that sold them. A line without a
// product is left out; a product no longer stored has an empty name.
struct ProductSalesRow {
  std::string name;
  std::int32_t quantity = 0;
  double amount = 0;  // quantity x price over the lines
};
std::vector<ProductSalesRow> productSalesOfPeriod(const dbDateTime& from, const dbDateTime& to, std::int32_t branch);
