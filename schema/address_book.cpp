/*
 * Describes the six address book tables and holds their insert and remove rules. entryFields()
 * builds the field list the tables share, with only the object id hashed, and buildingFields()
 * chains the court reference onto it. The insert rules go through numberEntry(); only a court has
 * a remove rule, which walks the buildings that refer to it.
 */
#include "schema/address_book.h"

#include "engine/cursor.h"
#include "engine/query.h"
#include "schema/record.h"

namespace {

// The five tables of one field list: name, code, oid, version.
template <class Entry>
dbFieldDescriptor* entryFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Entry, name, 0)),
      describeStringField(DB_FIELD(Entry, id, 0)),
      describeInt4Field(DB_FIELD(Entry, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(Entry, version, 0)),
  });
}

dbFieldDescriptor* buildingFields() {
  return entryFields<AddressBuilding>()->chain(describeRefField(DB_FIELD(AddressBuilding, court, 0), "AddressCourt"));
}

}  // namespace

dbTableDescriptor AddressCourt::dbDescriptor("AddressCourt", nullptr, sizeof(AddressCourt), entryFields<AddressCourt>);
dbTableDescriptor AddressBuilding::dbDescriptor("AddressBuilding", nullptr, sizeof(AddressBuilding), buildingFields);
dbTableDescriptor AddressBlock::dbDescriptor("AddressBlock", nullptr, sizeof(AddressBlock), entryFields<AddressBlock>);
dbTableDescriptor AddressFloor::dbDescriptor("AddressFloor", nullptr, sizeof(AddressFloor), entryFields<AddressFloor>);
dbTableDescriptor AddressRoom::dbDescriptor("AddressRoom", nullptr, sizeof(AddressRoom), entryFields<AddressRoom>);
dbTableDescriptor Surname::dbDescriptor("Surname", nullptr, sizeof(Surname), entryFields<Surname>);

// ---- rules --------------------------------------------------------------------------------

namespace {

template <class Entry>
bool numberEntry(Entry& rec) {
  // Null and "" both count as no code: with 1007 as the table's largest number the entry gets
  // 1008, while a sent "7" stays "7".
  if (rec.id == nullptr || *rec.id == '\0') rec.id = nextNumericId(Entry::dbDescriptor);
  return true;
}

}  // namespace

bool AddressCourt::onInsert(AddressCourt& rec) { return numberEntry(rec); }
bool AddressBuilding::onInsert(AddressBuilding& rec) { return numberEntry(rec); }
bool AddressBlock::onInsert(AddressBlock& rec) { return numberEntry(rec); }
bool AddressFloor::onInsert(AddressFloor& rec) { return numberEntry(rec); }
bool AddressRoom::onInsert(AddressRoom& rec) { return numberEntry(rec); }
bool Surname::onInsert(Surname& rec) { return numberEntry(rec); }

bool AddressCourt::onRemove(AddressCourt& rec) {
  // rec.oid must hold the record's object id, as the reference searched for is built from it.
  dbReference<AddressCourt> court(rec.oid);
  dbQuery q;
  // The assignment binds before the comma, so q first takes the text and then court as the value
  // to compare with.
  q = "court=", court;
  dbCursor<AddressBuilding> buildings(dbCursorForUpdate);
  if (buildings.select(q) == 0) return true;
  do {
    AddressBuilding* b = buildings.current();
    // Clears the reference and moves the version on by one, which goes round from 127 to -128.
    b->court = dbReference<AddressCourt>();
    // A terminal still holding the building as it was must not write the
    // old estate back: its next update is answered as stale.
    b->version = static_cast<std::int8_t>(static_cast<std::uint8_t>(b->version) + 1u);
    buildings.update();
  } while (buildings.next() != nullptr);
  return true;
}
