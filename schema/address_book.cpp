#include "schema/address_book.h"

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
