#pragma once
// The delivery address book in five levels (estate, building, block,
// floor, room) and the surname list: names with a short code each.
//
// Rules: an entry inserted without a code gets the largest code of its
// table that is a number (from 0) plus 1, "1001" in an empty table; a code
// that is sent is kept, even when another entry has it. Names and codes
// need not be unique. Updates and removals are accepted; removing an
// estate takes it out of its buildings.
#include <cstdint>

#include "schema/fields.h"

struct AddressCourt {
  const char* name = "";
  const char* id = "";  // code; numbered by the insert rule when empty
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(AddressCourt& rec);
  // Accepts; the buildings of the estate are left without an estate (a
  // reference to a removed record would later name whatever record gets
  // its object id).
  static bool onRemove(AddressCourt& rec);
};

struct AddressBuilding {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;
  dbReference<AddressCourt> court;  // the estate of the building

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(AddressBuilding& rec);
};

struct AddressBlock {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(AddressBlock& rec);
};

struct AddressFloor {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(AddressFloor& rec);
};

struct AddressRoom {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(AddressRoom& rec);
};

struct Surname {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(Surname& rec);
};
