// "orderList" and "orderUpdate": the online orders. See device_services.h.
#include <cstring>
#include <stdexcept>
#include <string>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/held_order.h"
#include "schema/product.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/reports/stored_reference.h"
#include "server/web/catalogue_kit.h"
#include "server/web/device_services.h"
#include "server/web/reply.h"
#include "server/web/web_devices.h"

namespace {

// A member whose value is a text as stored (the online orders keep the
// texts their devices sent; only product names are in the server's code
// page).
void member(std::string& out, const char* key, const std::string& utf8) {
  if (out.back() != '{') out += ',';
  appendJsonString(out, key);
  out += ':';
  appendJsonString(out, utf8);
}

// The lines text ("name,price,quantity,option,remark" joined by "||") and
// the order's sum. A line whose record or product is gone ends the page.
std::string orderLines(const OutOrder& order, double& sum) {
  // Stored references: followed without walking the lines table.
  dbCursor<OutOrderItem> lines;
  dbCursor<Product> products;
  std::string text;
  sum = 0;
  for (std::size_t i = 0; i < order.items.length(); ++i) {
    const OutOrderItem* line = followStored(lines, order.items[i]);
    if (line == nullptr) throw std::runtime_error("an order line is gone");
    const Product* product = followStored(products, line->product);
    if (product == nullptr) throw std::runtime_error("a line's product is gone");
    if (i > 0) text += "||";
    text += platform::big5ToUtf8(product->name) + "," + formatDecimals(line->price, -1) + "," +
            std::to_string(line->quantity) + "," + line->option + "," + line->remark;
    sum += static_cast<double>(line->quantity) * line->price;
  }
  return text;
}

}  // namespace

bool orderListPage(WWWconnection& con) {
  requireWebDevice(con);
  writeJsonHead(con);
  dbQuery open("status<=1");
  ostixCursor<OutOrder> orders;
  if (orders.select(open) == 0) return true;
  std::string out = "{\"content\":[";
  for (bool on = true; on; on = orders.next()) {
    const OutOrder& order = *orders.current();
    double sum = 0;
    const std::string lines = orderLines(order, sum);
    if (out.back() != '[') out += ',';
    out += '{';
    member(out, "orderNum", std::to_string(order.id));
    member(out, "orderPerson", order.name);
    member(out, "phone", order.mobile);
    member(out, "address", order.address);
    member(out, "remark", order.remark);
    member(out, "orderDate", order.transDate.formatDateLocale());
    member(out, "status", std::to_string(order.status));
    member(out, "productInfo", lines);
    member(out, "orderSum", formatAmount(sum, false, -1));
    out += '}';
  }
  out += "]}";
  con.appendBytes(out.data(), out.size());
  return true;
}

bool orderUpdatePage(WWWconnection& con) {
  requireWebDevice(con);
  writeJsonHead(con);
  theDatabase.beginExclusive();
  std::int32_t id = 0;
  if (!requestInt(con, "oid", id)) throw WebRefusal(badRequestStatus);  // no whole number
  const char* requested = con.get("status");
  const std::string status = requested != nullptr ? requested : "";
  dbQuery q;
  q = "id=", id;
  dbCursor<OutOrder> orders(dbCursorForUpdate);
  bool done = false;
  if (orders.select(q) > 0) {
    done = status == "4" || status == "6";
    orders.current()->status = done ? std::stoi(status) : 1;
    orders.update();
  }
  const char* reply = done ? "{\"status\":\"0\"}" : "{\"status\":\"1\"}";
  con.appendBytes(reply, std::strlen(reply));
  return true;
}
