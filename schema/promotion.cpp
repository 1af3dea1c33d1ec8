/*
 * Lays out the stored fields of promotions, their offers and the price code texts, and holds the
 * rules for changing a promotion. The field lists of promotions and offers depend on the schema
 * layout the program runs with, because their count is stored differently from one layout to the
 * next. Insert and update are decided by the name alone, and removal takes the offers along.
 */
#include "schema/promotion.h"

#include "schema/quantity_history.h"
#include "schema/rule_checks.h"

namespace {

dbFieldDescriptor* discountFields() {
  dbFieldDescriptor* fields = dbChainFields({
      describeStringField(DB_FIELD(Discount, name, 0)),
      describeRefArrayField(DB_FIELD(Discount, items, 0), "DiscountItem"),
      describeRefField(DB_FIELD(Discount, employee, 0), "Employee"),
      describeInt4Field(DB_FIELD(Discount, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(Discount, version, 0)),
      describeBoolField(DB_FIELD(Discount, stop, 0)),
      describeRefField(DB_FIELD(Discount, category, 0), "ProductCategory"),
  });
  // Position matters: the int2 count of 601 stands between `category` and `amount`, so it has to
  // be chained before the next group.
  if (schemaLayout() == 601) fields->chain(narrowQuantityField<Discount>());
  fields->chain(dbChainFields({
      describeReal4Field(DB_FIELD(Discount, amount, 0)),
      describeRefField(DB_FIELD(Discount, product, 0), "Product"),
  }));
  // The int4 count closes the list in each layout, as "quantity4" in 601 and 602, under both names
  // in 603 and as "quantity" otherwise.
  return fields->chain(widenedQuantityFields<Discount>());
}

dbFieldDescriptor* discountItemFields() {
  dbFieldDescriptor* fields = describeReal4Field(DB_FIELD(DiscountItem, price, 0));
  // Here the int2 count stands between `price` and `product`.
  if (schemaLayout() == 601) fields->chain(narrowQuantityField<DiscountItem>());
  fields->chain(describeRefField(DB_FIELD(DiscountItem, product, 0), "Product"));
  return fields->chain(widenedQuantityFields<DiscountItem>());
}

// Does not ask for the layout, so these fields are the same in each of them.
dbFieldDescriptor* priceCodeFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(PriceCode, c0, 0)),
      describeStringField(DB_FIELD(PriceCode, c1, 0)),
      describeStringField(DB_FIELD(PriceCode, c2, 0)),
      describeStringField(DB_FIELD(PriceCode, c3, 0)),
      describeStringField(DB_FIELD(PriceCode, c4, 0)),
      describeStringField(DB_FIELD(PriceCode, c5, 0)),
      describeStringField(DB_FIELD(PriceCode, c6, 0)),
      describeStringField(DB_FIELD(PriceCode, c7, 0)),
      describeStringField(DB_FIELD(PriceCode, c8, 0)),
      describeStringField(DB_FIELD(PriceCode, c9, 0)),
      describeBoolField(DB_FIELD(PriceCode, print, 0)),
      describeInt1Field(DB_FIELD(PriceCode, ranNum, 0)),
  });
}

}  // namespace

// The one member that may go unstored is `quantity601`, which has a field only in the 601 layout.
dbTableDescriptor Discount::dbDescriptor("Discount", nullptr, sizeof(Discount), discountFields, nullptr,
                                         /*unstoredMembers=*/1);
dbTableDescriptor DiscountItem::dbDescriptor("DiscountItem", nullptr, sizeof(DiscountItem), discountItemFields, nullptr,
                                         /*unstoredMembers=*/1);
dbTableDescriptor PriceCode::dbDescriptor("PriceCode", nullptr, sizeof(PriceCode), priceCodeFields);

bool Discount::onInsert(Discount& rec) { return !nameHeldByOther(dbDescriptor, rec.name); }

bool Discount::onRemove(Discount& rec) {
  removeLines(rec.items);
  return true;
}

// Passes the record's own oid, so a promotion saved under its present name does not count as a
// duplicate of itself.
bool Discount::onUpdate(Discount& rec) { return !nameHeldByOther(dbDescriptor, rec.name, static_cast<oid_t>(rec.oid)); }
