// The discount screens' lists: the promotions the client's filter selects,
// with their conditions, and the products of one promotion.
#include <cstdint>

#include "engine/cursor.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/promotion.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"

namespace {

// What the discount list writes: a name or a product name typed, or the
// state, and its order by name.
const FilterField discountFields[] = {
    {"name", "name", FieldKind::text},
    {"items[].product.name", "items[i].product.name", FieldKind::text, "items[i].product"},
    {"stop", "stop", FieldKind::boolean},
};
const OrderField discountOrder[] = {{"name", "name"}};
const FilterVocabulary discountFilter{discountFields, discountOrder};

void listDiscounts(WWWconnection& con) {
  ListFilter filter(getString(con), discountFilter, FilterPlace::whole);
  dbQuery q;
  filter.addCondition(q);
  filter.addOrder(q);
  ostixCursor<Discount> discounts;
  putValue(con, selectListed(discounts, q, filter));
  ostixCursor<ProductCategory> categories;
  ostixCursor<Product> products;
  forEachSelected(discounts, [&](Discount& d) {
    putOidText(con, discounts.currentId());
    putString(con, d.name);
    const ProductCategory* category = categories.at(d.category);
    putText(con, category != nullptr ? category->name : "所有");
    putCompactAmount(con, d.amount);
    putCompactAmount(con, d.quantity);
    putNumberText(con, d.category.getOid());
    const Product* product = products.at(d.product);
    putString(con, product != nullptr ? product->name : "");
  });
}

void listDiscountProducts(WWWconnection& con) {
  const std::int32_t oid = getValue<std::int32_t>(con);
  dbQuery q;
  q = "oid=", oid;
  dbCursor<Discount> discounts;
  if (discounts.select(q) == 0) return;
  const Discount& d = *discounts.current();
  ostixCursor<DiscountItem> items;
  ostixCursor<Product> products;
  for (std::size_t i = 0; i < d.items.length(); ++i) {
    // A line whose record or product is gone is left out.
    const DiscountItem* item = items.at(d.items[i]);
    if (item == nullptr) continue;
    const Product* product = products.at(item->product);
    if (product == nullptr) continue;
    putOidText(con, item->product.getOid());
    putString(con, product->id);
    putString(con, product->name);
    putCompactAmount(con, item->quantity);
    putCompactAmount(con, item->price);
  }
}

}  // namespace

void registerDiscountLists() {
  registerList("Discount", listDiscounts);
  registerList("DiscountItem", listDiscountProducts);
}
