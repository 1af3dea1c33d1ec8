// "vguang" (the QR scanner's callback) and "xml" (the stock query stub).
// See device_services.h.
#include <cstring>
#include <string>
#include <string_view>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/held_order.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/web/catalogue_kit.h"
#include "server/web/device_services.h"
#include "server/web/reply.h"
#include "server/web/web_devices.h"
#include "server/web/web_request.h"

namespace {

void writeText(WWWconnection& con, std::string_view text) { con.appendBytes(text.data(), text.size()); }

// How long a notice stays put after its time, and after how long a scan
// renews it instead of taking it away (seconds).
constexpr std::int64_t noticeSettles = 5;
constexpr std::int64_t noticeStale = 300;

}  // namespace

bool vguangPage(WWWconnection& con) {
  requireWebDevice(con);
  writeHtmlHead(con);
  const char* scannedText = con.get("vgdecoderesult");
  const std::string_view scanned = scannedText != nullptr ? scannedText : "";
  std::int32_t number = 0;
  // Too short for an order number, or no number at all: nothing is stored.
  if (scanned.size() < 3 || !strictInt(scannedText, number)) {
    writeText(con, "code=9999");
    return true;
  }
  // The notices keep the number as text.
  const std::string id = std::to_string(number);
  const char* idText = id.c_str();
  theDatabase.beginExclusive();
  dbQuery q;
  q = "id=", idText;
  dbCursor<CompleteOrder> notices(dbCursorForUpdate);
  const dbDateTime now = dbDateTime::current();
  if (notices.select(q) > 0) {
    CompleteOrder* notice = notices.current();
    const std::int64_t age = static_cast<std::int64_t>(now.getStamp()) - notice->transDate.getStamp();
    if (age > noticeStale) {
      notice->transDate = now;
      notices.update();
    } else if (age > noticeSettles) {
      notices.removeCurrent();
    }
    writeText(con, "code=0000");
  } else {
    CompleteOrder notice;
    notice.transDate = now;
    notice.id = idText;
    insert(notice);
    writeText(con, "code=9999");
  }
  theDatabase.commit();
  return true;
}

bool xmlPage(WWWconnection& con) {
  requireWebDevice(con);
  writeXmlHead(con);
  writeText(con, "<root><result>true</result><list>");
  const char* body = requestBody(con);
  std::string_view text = body != nullptr ? body : "";
  constexpr std::string_view open = "<stockcode>", close = "</stockcode>";
  for (std::size_t start = text.find(open); start != std::string_view::npos; start = text.find(open)) {
    const std::size_t end = text.find(close);
    const std::size_t from = start + open.size();
    const std::string_view code = end != std::string_view::npos && end >= from ? text.substr(from, end - from) : "";
    writeText(con, "<record id='0'><stockcode>");
    // The code is the device's text: it never becomes markup.
    writeText(con, markupEscaped(code));
    writeText(con, "</stockcode><qty>90</qty><price>0.00</price></record>");
    text = end != std::string_view::npos ? text.substr(end + close.size()) : text.substr(9);
  }
  writeText(con, "</list></root>");
  return true;
}

namespace {

const PageEntry pages[] = {
    {"json", jsonPage},
    {"orderList", orderListPage},
    {"orderUpdate", orderUpdatePage},
    {"insertTO", insertTOPage},
    {"deskList", deskListPage},
    {"deskUse", deskUsePage},
    {"booking", bookingPage},
    {"stocktake", stocktakePage},
    {"vguang", vguangPage},
    {"xml", xmlPage},
};

}  // namespace

std::span<const PageEntry> deviceServicePages() { return pages; }
