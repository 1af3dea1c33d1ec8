#pragma once
// The services of the web server for ordering devices, the shop floor and
// outside devices, none behind a web log-in:
//
// - "json" (ordering_service.cpp): a device posts one JSON object whose
//   "action" stores a held order ("insertOrder", numbered from the shop's
//   take-away counter, its customer found or made by telephone, announced by
//   text message after the commit), a product ("insertProduct") or a
//   purchase order ("insertPurchase").
// - "orderList", "orderUpdate", "insertTO" (order_services.cpp): the online
//   orders still open, the status of one, and a small echo of a JSON text.
// - "deskList", "deskUse", "booking", "stocktake" (floor_services.cpp): the
//   seats, the seats taken, a queue ticket, a stock correction.
// - "vguang", "xml" (scanner_services.cpp): the QR scanner's callback
//   against the completed-order notices, and the stock query stub.
//
// Every one of them that writes or shows orders, customers or stock is
// kept to the shop's devices (web_devices.h); the scanner cannot log in,
// its address is its authentication. Request values that select records
// are bound as query parameters.
#include <span>
#include <string>
#include <string_view>

#include "server/web/www_api.h"

class WWWconnection;

bool jsonPage(WWWconnection& con);
bool orderListPage(WWWconnection& con);
bool orderUpdatePage(WWWconnection& con);
bool insertTOPage(WWWconnection& con);
bool deskListPage(WWWconnection& con);
bool deskUsePage(WWWconnection& con);
bool bookingPage(WWWconnection& con);
bool stocktakePage(WWWconnection& con);
bool vguangPage(WWWconnection& con);
bool xmlPage(WWWconnection& con);

std::span<const PageEntry> deviceServicePages();

// The JSON text of an ordering device's post: the body percent-decoded
// ("%XX" becomes its byte; a pair that is no hexadecimal or gives 0 goes
// with its "%"; "+" stays), from its first "{"; when a first "]}" is
// followed by at least two more characters and the next is neither ","
// nor "]", the text ends after that "]}" (what a device's web view appends
// after the object is cut off).
std::string orderingJsonText(std::string_view body);
