#pragma once
// The daily summary's two pages: "simpleReport", the JSON service for
// devices (webDeviceAddresses), and "simpleReportW", the table for a
// manager logged in on the web, with its query form and day buttons.
#include <span>

#include "server/web/www_api.h"

bool simpleReportPage(WWWconnection& con);
bool simpleReportWPage(WWWconnection& con);

std::span<const PageEntry> summaryPages();
