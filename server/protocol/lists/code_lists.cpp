// The small lists that fill the client's pickers and setup grids: the code
// lists (object id, code, name of every record), the tier lists (points,
// waiting messages, stored-value top-ups) and the category buttons that are
// on offer at this moment.
#include <cstdint>
#include <string>

#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "schema/advanced_category.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/queue_ticket.h"
#include "schema/receipt_setup.h"
#include "schema/search_word.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"

namespace {

template <class T>
void listCodes(WWWconnection& con) {
  sendIdList<T>(con);
}

void listPointTiers(WWWconnection& con) {
  ostixCursor<MarkUse> tiers;
  dbQuery q("order by mark");
  putValue(con, static_cast<std::int32_t>(tiers.select(q)));
  forEachSelected(tiers, [&](MarkUse& t) {
    putValue(con, t.oid);
    putDecimalsText(con, t.mark, -1);
    putDecimalsText(con, t.discount, -1);
  });
}

void listWaitingMessages(WWWconnection& con) {
  ostixCursor<OutMsg> messages;
  dbQuery q("order by quantity");
  putValue(con, static_cast<std::int32_t>(messages.select(q)));
  forEachSelected(messages, [&](OutMsg& m) {
    putValue(con, m.oid);
    putNumberText(con, m.quantity);
    putString(con, m.description);
  });
}

void listTopUpTiers(WWWconnection& con) {
  ostixCursor<CouponBuy> tiers;
  dbQuery q("order by price");
  putValue(con, static_cast<std::int32_t>(tiers.select(q)));
  forEachSelected(tiers, [&](CouponBuy& t) {
    putValue(con, t.oid);
    putDecimalsText(con, t.price, -1);
    putDecimalsText(con, t.value, -1);
  });
}

// A category is on offer when now lies within its daily window, both end
// minutes included; a window ending at 00:00 (or without an end) lasts all
// day. The window never wraps past midnight. Compared as "HH:MM" texts,
// whose text order is the time order.
bool inTime(const dbDateTime& start, const dbDateTime& end, const std::string& now) {
  const std::string s = formatTimeHm(start);
  const std::string e = formatTimeHm(end);
  return (s <= now && now <= e) || e == "00:00";
}

// Each of these replies with the names and one empty text after them.
void listSetMealCategoriesOnOffer(WWWconnection& con) {
  const dbDateTime now = dbDateTime::current();
  const std::string time = formatTimeHm(now);
  const int today = 1 << (now.dayOfWeek() - 1);
  ostixCursor<PackageCategory> categories;
  dbQuery q("order by id");
  categories.select(q);
  forEachSelected(categories, [&](PackageCategory& c) {
    if (inTime(c.startTime, c.endTime, time) && (c.week & today) != 0) putString(con, c.name);
  });
  putText(con, "");
}

void listProductCategoriesOnOffer(WWWconnection& con) {
  const std::string time = formatTimeHm(dbDateTime::current());
  ostixCursor<ProductCategory> categories;
  dbQuery q("hidden=false order by id");
  categories.select(q);
  forEachSelected(categories, [&](ProductCategory& c) {
    if (inTime(c.startTime, c.endTime, time)) putString(con, c.name);
  });
  putText(con, "");
}

void listGoodsInCategories(WWWconnection& con) {
  ostixCursor<ProductCategory> categories;
  dbQuery q("needPO=true");
  categories.select(q);
  forEachSelected(categories, [&](ProductCategory& c) { putString(con, c.name); });
  putText(con, "");
}

}  // namespace

void registerCodeLists() {
  registerList("OptionCategory", listCodes<OptionCategory>, ListEnd::none);
  registerList("SearchWord", listCodes<SearchWord>, ListEnd::none);
  registerList("PaymentMethod", listCodes<PaymentMethod>, ListEnd::none);
  registerList("MarkUse", listPointTiers);
  registerList("OutMsg", listWaitingMessages);
  registerList("CouponBuy", listTopUpTiers, ListEnd::none);
  registerList("ProductBrand", listCodes<ProductBrand>, ListEnd::none);
  registerList("ProductCategory", listCodes<ProductCategory>, ListEnd::none);
  registerList("PackageCategoryShow", listSetMealCategoriesOnOffer, ListEnd::none);
  registerList("ProductCategoryShow", listProductCategoriesOnOffer, ListEnd::none);
  registerList("ProductCategoryPO", listGoodsInCategories, ListEnd::none);
  registerList("ReceiptSetup", listCodes<ReceiptSetup>, ListEnd::none);
}
