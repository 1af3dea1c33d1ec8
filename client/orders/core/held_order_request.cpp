/*
 * Writes a held order to the connection, exchanges it for the server's answer and reads that
 * answer back from the same connection. The ids in the caller's list choose between changing one
 * stored order and inserting a new one. After an accepted insert the same connection carries one
 * removal request per id, so the answer has to be read before these start.
 */
#include "client/orders/core/held_order_request.h"

#include "client/orders/core/link_exchange.h"
#include "schema/held_order.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"

namespace orders {

HeldOrderAnswer storeHeldOrder(WWWconnection& con, const TO& header,
                               const std::function<void(WWWconnection&)>& putLines,
                               const std::string& customerRemark, std::vector<std::int32_t>& loaded) {
  // With ids {7, 9} this is false: a new order is inserted, then 7 and 9 are removed. An empty
  // list also inserts, with nothing to remove.
  const bool update = loaded.size() == 1;
  putString(con, "TO");
  if (update) putValue<std::int32_t>(con, loaded.front());
  writeRecord(header, con);
  putLines(con);
  if (!update && !header.customer.isNull()) putString(con, customerRemark.c_str());
  exchange(con, update ? UPDATE : INSERT);
  HeldOrderAnswer answer;
  try {
    // A new held order answers its time stamp, a stored one -1; refusals
    // are -2 and -4 with their text. The barcode, the number shown, follows
    // an accepted one.
    const std::int32_t status = getValue<std::int32_t>(con);
    answer.stored = update ? status == STATUS_DONE
                           : status != STATUS_REFUSED && status != STATUS_CONFLICT && status != STATUS_NOT_FOUND;
    if (answer.stored) {
      answer.number = getString(con);
    } else {
      // A refusal may come without a text; the lost-link text then stands in for it.
      answer.refusal = bytesLeft(con) > 0 ? std::string(getString(con)) : std::string(serverDisconnectedText);
      return answer;
    }
  } catch (const LinkError&) {
    // The status may have been accepted before reading the number failed, so the flag is taken
    // back. Returning here leaves the loaded orders in place.
    answer.stored = false;
    answer.refusal = serverDisconnectedText;
    return answer;
  }
  if (!update) {
    removeHeldOrders(con, loaded);
    loaded.clear();
  }
  return answer;
}

int removeHeldOrders(WWWconnection& con, const std::vector<std::int32_t>& ids) {
  int refused = 0;
  for (std::int32_t id : ids) {
    putString(con, "TO");
    putValue<std::int32_t>(con, id);
    bool removed = false;
    if (exchange(con, REMOVE)) {
      try {
        // If this read throws, the flag stays false and the id counts as refused.
        removed = getValue<std::int32_t>(con) == STATUS_DONE;
      } catch (const LinkError&) {
      }
    }
    if (!removed) ++refused;
  }
  return refused;
}

}  // namespace orders
