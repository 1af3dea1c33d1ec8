#pragma once
// What the touch boards of the sales screens do to an order beyond item
// entry: whole set meals added with their group number, a set meal's
// choice substituted, a held order joined to a seat's open order; the
// held-order lists of a branch; and the seat a pending held order goes to.
// The screens only bind these to their boards.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/orders/core/money.h"

class WWWconnection;

namespace orders {

// One line of a set meal (LISTRECORD "PackageItem").
struct PackageItem {
  std::int32_t product = 0;
  std::string id, name, quantity, price, amount;
  std::string brand;  // names the line's choice group
  bool hidden = false;
  char sticker = 'N';
};
// The set meal's lines; none when the reply did not come whole (nothing
// is added then).
std::optional<std::vector<PackageItem>> readPackageItems(WWWconnection& con, std::int32_t setMeal);

// A product offered for a set-meal line (a row of the product picker).
struct PackageChoice {
  std::int32_t product = 0;
  std::string name;
  Money surcharge;  // the picker's set-meal surcharge
};

// Where the lines of a set meal go: into the first free lines (a set meal
// found by a name on the product board) or after the last line (the set-
// meal board).
enum class PackagePlacement { freeLines, append };

// LISTRECORD "TO_Barcode": the branch's pending held orders, oldest first,
// each "number@@..." ("@#" pick-up, "@%" delivery). Kind 0 all, 1 dine-in,
// 2 the others. Empty when none or the link broke.
std::vector<std::string> heldOrderEntries(WWWconnection& con, std::int32_t branch, std::int8_t kind);

// LISTRECORD "TO": the held orders as the chooser shows them (barcode,
// date, customer, remark, quantity, amount).
std::vector<std::vector<std::string>> heldOrderRows(WWWconnection& con);

// The main window's seat map as the pending-order taker walks it: one seat
// name per cell (empty: no seat) and, with several floors, the floor shown.
class SeatGrid {
 public:
  virtual ~SeatGrid() = default;
  virtual int colCount() const = 0;
  virtual int rowCount() const = 0;
  virtual std::string seatName(int col, int row) const = 0;
  // The floor box shows (the shop has several floors).
  virtual bool hasFloors() const = 0;
  virtual int floorCount() const = 0;
  virtual int floor() const = 0;
  // Shows that floor: the grid and the terminal's tickets read again.
  virtual void showFloor(int floor) = 0;
  // The order of the open ticket at a seat (the terminal's copy); with
  // `floor` only on that floor. None: the seat is free.
  virtual std::optional<std::int32_t> ticketAt(int col, int row, std::optional<int> floor) const = 0;
};

struct SeatSpot {
  int col = -1, row = -1;
  std::string name;
};
// A free seat for a pending entry: a take-away place ("外賣") for a
// delivery ("@%"), a pick-up place ("自取") for a pick-up ("@#"), else the
// first free dine-in seat ("堂食"), each walked row by row.
std::optional<SeatSpot> freeSeatFor(const std::string& entry, const SeatGrid& seats);
// The first free seat of any kind.
std::optional<SeatSpot> anyFreeSeat(const SeatGrid& seats);

}  // namespace orders
