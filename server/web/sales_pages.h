#pragma once
// The sales order lists and the sales per day, hour and item:
// - "soReport": the orders of a range as JSON, for devices (webDeviceAddresses);
// - "soReportW" (發票明細): the completed orders of a business day with their
//   invoice numbers, day buttons;
// - "saleReport" (銷售統計): the completed sales per calendar day, each day
//   linking its hours;
// - "saleHReport": one day per clock hour, each hour with sales linking
//   "saleDReport", the items sold in that hour.
// The pages need a web log-in session. All read through listSales
// (sales_lists.h).
#include <span>

#include "server/web/www_api.h"

bool soReportPage(WWWconnection& con);
bool soReportWPage(WWWconnection& con);
bool saleReportPage(WWWconnection& con);
bool saleHReportPage(WWWconnection& con);
bool saleDReportPage(WWWconnection& con);

std::span<const PageEntry> salesPages();
