#pragma once
// The restaurant floor: the shop's floor settings (FloorPlan), the grids of
// the further floors (FloorSize), the tables on the seat map (Desk) and the
// table orders open at them (DeskTicket).
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct Branch;
struct SO;

// One record: the first is the one used.
struct FloorPlan {
  std::int16_t row = 0;  // grid of the main floor (floor 0)
  std::int16_t col = 0;
  bool hasServiceCharge = false;
  float serviceCharge = 10.0f;  // percent
  std::int8_t ratio = 1;
  std::int16_t minuteLimit = 0;    // time limit of a table
  std::int16_t minuteWarning = 0;  // warning before the limit
  bool changeServiceCharge = false;
  bool showInvoice = false;
  std::int8_t serviceChargeMethod = 0;  // 0 original price, 1 the higher, 2 unit price (x quantity)
  bool serviceChargeOutNo = false;      // take-away lines carry no service charge
  dbArray<signed char> menuFont;        // a 60-byte font record
  bool showQuantity = false;
  dbDateTime feeFrom;  // service-charge window (HH:MM)
  dbDateTime feeTo;
  dbArray<signed char> tableNoFont;
  float minSale = 0.0f;  // minimum spend per guest

  static dbTableDescriptor dbDescriptor;
};

// The record at table position n is the grid of floor n + 1.
struct FloorSize {
  std::int16_t row = 0;
  std::int16_t col = 0;

  static dbTableDescriptor dbDescriptor;
};

struct Desk {
  std::int16_t row = 0;
  std::int16_t col = 0;
  const char* name = "";   // shown in its cell; the order's seatNo
  std::int16_t floor = 0;  // 0 main floor, n the n-th FloorSize

  static dbTableDescriptor dbDescriptor;
};

// One order open at a table; tickets of one table are told apart by `seat`.
struct DeskTicket {
  std::int16_t col = 0;
  std::int16_t row = 0;
  dbReference<SO> so;
  std::int8_t seat = 0;
  float amount = 0.0f;
  dbDateTime startDate;  // when the table was opened
  dbReference<Branch> branch;
  std::int32_t id = 0;
  bool backupServer = false;  // opened against the backup server
  std::int16_t floor = 0;
  const char* idStr = "";

  static dbTableDescriptor dbDescriptor;
};

// The seat of a new ticket at its table: 0 for the first, else one more
// than the highest seat of the tickets with the same branch, column, row
// and floor (one byte: after 127 comes -128).
std::int8_t nextDeskSeat(const DeskTicket& ticket);

// A ticket being opened at a table, before it is stored: when its order
// exists the ticket takes the order's branch and the order is marked as
// having a ticket (`hasTicket`, stored); then the ticket gets its seat.
void openDeskTicket(DeskTicket& ticket);
