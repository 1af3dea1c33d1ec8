#pragma once
// The terminal's stock of offline e-invoice numbers as an earlier range
// left it in the till's local database: the track and the next number.
#include <cstdint>

#include "client/invoice/invoice_port.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"

namespace order_screen_test {

inline void offlineInvoiceStock(const char* track, std::int32_t next) {
  dbCursor<InvoicePort> port(dbCursorForUpdate);
  if (port.selectAll() == 0) {
    InvoicePort row;
    insert(row);
    port.selectAll();
  }
  port.current()->offline = true;
  port.current()->init = track;
  port.current()->count = next;
  port.update();
  localDatabase().commit();
}

}  // namespace order_screen_test
