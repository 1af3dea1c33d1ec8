#pragma once
// Queue tickets (Booking) and the redemption scale of loyalty points
// (MarkUse). Only a new ticket is checked (numbered and stamped); every
// other change of either table is accepted.
#include <cstdint>
#include <string>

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

// The ticket's text as staff read and call it: "A" for type 1, "B" for 2,
// "C" for any other type, then up to three characters of the decimal id
// taken from position length - 3 on (counted from 1, at least 1): 101
// gives "101", 1234 gives "123", 1000 gives "100", 7 gives "7". The
// server's replies and the till's ticket form show the same text.
std::string bookingTicketText(std::int8_t type, std::int32_t id);

// `mark` points buy `discount`.
struct MarkUse {
  float mark = 0.0f;
  float discount = 0.0f;
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};
