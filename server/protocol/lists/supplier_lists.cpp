// The supplier screen's page of suppliers and the pickers of a customer's
// details: surnames and the parts of a delivery address.
#include <cstdint>

#include "engine/cursor.h"
#include "schema/address_book.h"
#include "schema/supplier.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"

namespace {

// What the supplier list's search boxes write.
const FilterField supplierFields[] = {
    {"id", "id", FieldKind::text},
    {"name", "name", FieldKind::text},
    {"telephone", "telephone", FieldKind::text},
};
const FilterVocabulary supplierFilter{supplierFields};

void listSuppliers(WWWconnection& con) {
  const FilteredPage page = readFilteredPage(con);
  ListFilter filter(page.filter, supplierFilter, FilterPlace::whole);
  dbQuery q;
  filter.addCondition(q);
  q.add(" order by name");
  ostixCursor<Supplier> suppliers;
  putValue(con, selectListed(suppliers, q, filter));
  writePage(suppliers, page.start, [&](Supplier& s) {
    putOidText(con, suppliers.currentId());
    putString(con, s.id);
    putString(con, s.name);
    putString(con, s.person);
    putString(con, s.email);  // the e-mail address comes before the telephone
    putString(con, s.telephone);
  });
}

// The buildings of one court, or of every court for 0.
void listBuildings(WWWconnection& con) {
  const std::int32_t court = getValue<std::int32_t>(con);
  dbQuery q;
  if (court != 0) {
    q = "court=", court, "order by id";
  } else {
    q = "order by id";
  }
  ostixCursor<AddressBuilding> buildings;
  putValue(con, static_cast<std::int32_t>(buildings.select(q)));
  forEachSelected(buildings, [&](AddressBuilding& b) {
    putValue(con, b.oid);
    putString(con, b.id);
    putString(con, b.name);
  });
}

}  // namespace

void registerSupplierLists() {
  registerList("Supplier", listSuppliers);
  registerList("Surname", sendIdList<Surname>);
  registerList("AddressCourt", sendIdList<AddressCourt>);
  registerList("AddressBuilding", listBuildings);
  registerList("AddressBlock", sendIdList<AddressBlock>);
  registerList("AddressFloor", sendIdList<AddressFloor>);
  registerList("AddressRoom", sendIdList<AddressRoom>);
}
