#pragma once
// The delivery address book in five levels (estate, building, block,
// floor, room) and the surname list: names with a short code each.
#include <cstdint>

#include "schema/fields.h"

struct AddressCourt {
  const char* name = "";
  const char* id = "";  // code; numbered by the insert rule when empty
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};

struct AddressBuilding {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;
  dbReference<AddressCourt> court;  // the estate of the building

  static dbTableDescriptor dbDescriptor;
};

struct AddressBlock {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};

struct AddressFloor {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};

struct AddressRoom {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};

struct Surname {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};
