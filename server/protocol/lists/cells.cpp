#include "server/protocol/lists/cells.h"

#include <string>

#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "link/message/message.h"

void putText(WWWconnection& con, std::string_view text) {
  putBytes(con, text.data(), text.size());
  putBytes(con, "", 1);
}

void putOidText(WWWconnection& con, std::int64_t oid) { putText(con, std::to_string(oid)); }
void putNumberText(WWWconnection& con, std::int64_t n) { putText(con, std::to_string(n)); }
void putFullAmount(WWWconnection& con, double x) { putText(con, formatAmount(x, false, -1)); }
void putCompactAmount(WWWconnection& con, double x) { putText(con, formatAmount(x, true, -1)); }
void putDecimalsText(WWWconnection& con, double x, int decimals) { putText(con, formatDecimals(x, decimals)); }
void putFlagText(WWWconnection& con, bool on) { putText(con, on ? "是" : "否"); }
void putShortDate(WWWconnection& con, const dbDateTime& date) { putText(con, date.formatDateLocale()); }
void putTimeText(WWWconnection& con, const dbDateTime& date) { putText(con, formatTimeHm(date)); }
