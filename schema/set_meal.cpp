/*
 * Describes how set meals and their lines are stored, and keeps the rules of the meals: a name is
 * refused when another meal has it, an id of 0 is replaced, and removing a meal removes its lines.
 */
#include "schema/set_meal.h"

#include "schema/quantity_history.h"
#include "schema/record.h"
#include "schema/rule_checks.h"

namespace {

dbFieldDescriptor* packageFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Package, name, 0)),
      describeRefArrayField(DB_FIELD(Package, items, 0), "PackageItem"),
      describeRefField(DB_FIELD(Package, employee, 0), "Employee"),
      describeInt4Field(DB_FIELD(Package, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(Package, version, 0)),
      describeRefField(DB_FIELD(Package, category, 0), "PackageCategory"),
      describeInt4Field(DB_FIELD(Package, id, 0)),
  });
}

dbFieldDescriptor* packageItemFields() {
  dbFieldDescriptor* fields = describeReal4Field(DB_FIELD(PackageItem, price, 0));
  // Layout 601 has the narrow count between price and product, so the chain is built in steps
  // instead of from one fixed list.
  if (schemaLayout() == 601) fields->chain(narrowQuantityField<PackageItem>());
  fields->chain(dbChainFields({
      describeRefField(DB_FIELD(PackageItem, product, 0), "Product"),
      describeBoolField(DB_FIELD(PackageItem, hide, 0)),
  }));
  return fields->chain(widenedQuantityFields<PackageItem>());
}

}  // namespace

dbTableDescriptor Package::dbDescriptor("Package", nullptr, sizeof(Package), packageFields);
dbTableDescriptor PackageItem::dbDescriptor("PackageItem", nullptr, sizeof(PackageItem), packageItemFields);

bool Package::onInsert(Package& rec) {
  if (nameHeldByOther(dbDescriptor, rec.name)) return false;
  if (rec.id == 0) rec.id = nextDocumentNumber(dbDescriptor, 1);
  return true;
}

bool Package::onRemove(Package& rec) {
  removeLines(rec.items);
  return true;
}

// Passing the record's own oid keeps its stored copy from counting as another holder of the name;
// a new meal has no stored copy to leave out.
bool Package::onUpdate(Package& rec) { return !nameHeldByOther(dbDescriptor, rec.name, static_cast<oid_t>(rec.oid)); }
