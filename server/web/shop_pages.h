#pragma once
// What ordering apps and handhelds read of the shop before they order:
// - "shopInfo": name, contact data, description, office hours, the shop's
//   photo and how many clients are logged in on the client link (JSON);
// - "branchListJ", "supplierListJ": the branches and suppliers (JSON);
// - "customerCategoryList": the customer category names, each with ";";
// - "customerExist": whether a named customer has the telephone number;
// - "sendOutStat": the bytes sent to clients per day, last 30 days (HTML).
// None needs a log-in; "customerExist" and "sendOutStat" answer only the
// devices of webDeviceAddresses (the customer list and the server's
// traffic are nobody else's business).
#include <span>

#include "server/web/www_api.h"

bool shopInfoPage(WWWconnection& con);
bool branchListJPage(WWWconnection& con);
bool supplierListJPage(WWWconnection& con);
bool customerExistPage(WWWconnection& con);
bool customerCategoryListPage(WWWconnection& con);
bool sendOutStatPage(WWWconnection& con);

std::span<const PageEntry> shopPages();
