/*
 * Answers small lookups about the shop, its branches, suppliers and customers, and the traffic
 * sent per day. Each page reads its table through a cursor and writes the answer during the same
 * request, as JSON through JsonWriter or as plain bytes; nothing is kept between requests. The two
 * pages meant for known devices call requireWebDevice before they read or write anything, and that
 * order must stay.
 */
#include "server/web/shop_pages.h"

#include <cstring>
#include <string>

#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/server/service_tables.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/admin/server_form.h"
#include "link/message/www_connection.h"
#include "server/web/catalogue_kit.h"
#include "server/web/reply.h"
#include "server/web/web_devices.h"

namespace {

// An absent parameter reads as an empty text, so the result can be used without a null test.
const char* parameter(WWWconnection& con, const char* name) {
  const char* value = con.get(name);
  return value != nullptr ? value : "";
}

std::size_t loggedInClients() {
  // The hook may hold no function, and an empty one must not be called; the count is then 0.
  const auto& count = webServerHook().loggedInClients;
  return count ? count() : 0;
}

// One object per record of the table in order of `id`, with the members
// `write` puts.
template <class T, class Write>
void writeIdOrderedItems(WWWconnection& con, Write&& write) {
  JsonWriter json;
  // The array is begun before the table is read, so a table without records still puts an "Items"
  // member into the reply. first() is tried only when the selection found something.
  json.beginArray("Items");
  ostixCursor<T> records;
  dbQuery byId("order by id");
  for (bool on = records.select(byId) > 0 && records.first(); on; on = records.next()) {
    json.beginObject();
    write(json, *records.current(), std::to_string(records.currentId()));
    json.end();
  }
  writeJsonReply(con, json);
}

}  // namespace

bool shopInfoPage(WWWconnection& con) {
  JsonWriter json;
  dbCursor<SystemOption> options;
  if (options.selectAll() == 0) {
    json.text("status", "fail");
  } else {
    const SystemOption& o = *options.current();
    // The record's id also names the photo: id 7 gives "7.jpg". Without a photo the member stays
    // in the reply and holds the text "null".
    const std::int32_t oid = static_cast<std::int32_t>(options.currentId());
    json.text("status", "ok")
        .text("name", o.name)
        .text("tel", o.tel)
        .text("address", o.address)
        .text("description", o.description)
        .text("officeHour", o.officeHour)
        .text("photo", shopPhotoExists(oid) ? std::to_string(oid) + ".jpg" : std::string("null"));
  }
  // Stands after both branches, so a reply with the status "fail" carries the count as well.
  json.text("clientCount", std::to_string(loggedInClients()));
  writeJsonReply(con, json);
  return true;
}

bool branchListJPage(WWWconnection& con) {
  writeIdOrderedItems<Branch>(con, [](JsonWriter& json, const Branch& b, const std::string& oid) {
    json.text("name", b.name).text("oid", oid);
  });
  return true;
}

bool supplierListJPage(WWWconnection& con) {
  writeIdOrderedItems<Supplier>(con, [](JsonWriter& json, const Supplier& s, const std::string& oid) {
    json.text("oid", oid).text("name", s.name);
  });
  return true;
}

bool customerExistPage(WWWconnection& con) {
  requireWebDevice(con);
  const char* mobile = parameter(con, "mobile");
  dbCursor<Customer> customers;
  dbQuery q;
  q = "telephone=", mobile, " and name<>''";
  const bool found = customers.select(q) > 0;
  writeOrderingHead(con);
  const char* answer = found ? "{\"return\":\"true\"}" : "{\"return\":\"false\"}";
  con.appendBytes(answer, std::strlen(answer));
  return true;
}

bool customerCategoryListPage(WWWconnection& con) {
  writeHtmlHead(con);
  ostixCursor<CustomerCategory> categories;
  for (bool on = categories.selectAll() > 0 && categories.first(); on; on = categories.next()) {
    const char* name = categories.current()->name;
    con.appendBytes(name, std::strlen(name)).appendBytes(";", 1);
  }
  return true;
}

bool sendOutStatPage(WWWconnection& con) {
  requireWebDevice(con);
  writeHtmlHead(con);
  const dbDateTime today = dbDateTime::currentDate();
  // 2592000 seconds are 30 days of 86400, and 86399 leads from the start of today to its last
  // second. On 31 May the range runs from 1 May 00:00:00 to 31 May 23:59:59.
  const dbDateTime from = dbDateTime::fromTime(static_cast<std::int64_t>(today.getStamp()) - 2592000);
  const dbDateTime to = dbDateTime::fromTime(static_cast<std::int64_t>(today.getStamp()) + 86399);
  dbQuery q;
  q.appendSubexpression(dbDateTime::betweenCondition("transDate", from, to));
  q.add(" order by ");
  dbDateTime::stampOrder(q, "transDate");
  dbCursor<SendOutStat> days;
  // A range without records is answered with the single character 0, so the reader still gets a
  // body.
  if (days.select(q) == 0) {
    con.appendBytes("0", 1);
    return true;
  }
  for (SendOutStat* day = days.current(); day != nullptr; day = days.next()) {
    const std::string line = formatDateSlashed(day->transDate) + " " + formatAmount(day->amount, true, -1) + "<BR>";
    con.appendBytes(line.data(), line.size());
  }
  return true;
}

namespace {

const PageEntry pages[] = {
    {"shopInfo", shopInfoPage},
    {"branchListJ", branchListJPage},
    {"supplierListJ", supplierListJPage},
    {"customerExist", customerExistPage},
    {"customerCategoryList", customerCategoryListPage},
    {"sendOutStat", sendOutStatPage},
};

}  // namespace

std::span<const PageEntry> shopPages() { return pages; }
