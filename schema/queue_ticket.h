#pragma once
// Queue tickets (Booking) and the redemption scale of loyalty points
// (MarkUse). Only a new ticket is checked (numbered and stamped); every
// other change of either table is accepted.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct Booking {
  dbDateTime transDate;   // when the ticket was drawn
  const char* name = "";  // the guest
  const char* remark = "";
  std::int8_t type = 0;  // queue type; numbering runs per type
  std::int32_t id = 0;   // number within the type
  std::int32_t oid = 0;
  std::int8_t version = 0;
  bool completed = false;

  static dbTableDescriptor dbDescriptor;

  // Numbers the ticket after the highest of its type (101 for the first of
  // a type; numbers never reset), clears `completed`, stamps `transDate`
  // now. Always accepts.
  static bool onInsert(Booking& ticket);
};

// `mark` points buy `discount`.
struct MarkUse {
  float mark = 0.0f;
  float discount = 0.0f;
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};
