#pragma once
// One sales order or purchase order for a handheld, the purchase orders of
// a range, and the goods of a purchase order booked into a branch. JSON
// services without a log-in, so every one of them is behind
// requireWebDevice (they show sales and purchasing; "toPO" moves stock):
// - "soRecord": the order of "oid": date, number, invoice text and its
//   lines ({"status":"false"} for none);
// - "purchaseRecord": the purchase order of "oid" with its supplier and lines;
// - "toPO": a goods-received note made from the purchase order of "oid" in
//   the branch "branch" (absent or unknown: the first branch), numbered by
//   the branch, with every line's stock effect (receiveGoodsLine, the same
//   step INSERT "PO" takes) in one transaction; lines whose product is gone
//   or keeps no stock are left out. The reply names the note:
//   {"status":"true","oid":<number>,"id":"<po prefix><number>"};
// - "purchaseListJ": the purchase orders of the plain range by number, with
//   their supplier and their quantity and amount over the lines.
// An "oid" or "branch" that is no number ends the page after its head.
#include <cstddef>
#include <functional>
#include <span>

#include "server/web/www_api.h"

bool soRecordPage(WWWconnection& con);
bool purchaseRecordPage(WWWconnection& con);
bool toPOPage(WWWconnection& con);
bool purchaseListJPage(WWWconnection& con);

std::span<const PageEntry> recordServicePages();

// Test hooks of "toPO", empty normally: called with the note stored, before
// the purchase's line `index` (0-based) is received. A throw fails the
// request, which then leaves the database as it was.
struct GoodsInHooks {
  std::function<void(std::size_t index)> beforeLine;
};
GoodsInHooks& goodsInHooks();
