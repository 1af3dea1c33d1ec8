#pragma once
// One floor of the shop's seat plan as the seat map and the seat picker
// read it: the terminal's own plan when it has one (its local FloorPlan,
// FloorSize and Desk rows), else the server's ("FloorSize", "FloorPlan").
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "schema/floor_plan.h"
#include "ui/graphics.h"

class WWWconnection;

struct SeatName {
  std::int16_t row = 0, col = 0;
  std::string name;
};

struct FloorLoad {
  std::int32_t floors = 0;  // further floors
  std::int16_t rows = 1, cols = 1;
  std::vector<SeatName> seats;
};

// Reads floor `k` into `load` and hands the plan's settings to `takePlan`
// (with whether it is the terminal's own plan). False when the server's
// reply did not come whole: nothing of it should be shown.
bool readFloor(WWWconnection& con, std::int16_t k, FloorLoad& load,
               const std::function<void(const FloorPlan& plan, bool ownPlan)>& takePlan);

// The box line `y` / 40 of a seat's open tickets is written in (y = 0, 40,
// 80): below the seat's name, from where `line` would stand centred in the
// cell (at least 5 pixels in) to the inner box's right edge. The text goes
// one pixel right of and below its corner.
ui::TRect seatTicketLineBox(ui::TCanvas& canvas, const ui::TRect& cell, const ui::TRect& inner,
                            const std::string& line, int y);
// The order number a seat's ticket shows (the seat map and the seat
// picker alike): its invoice text, else its number; with daily numbers
// (`dailyNumbers`) only the last four digits, without leading zeros.
std::string seatTicketLabel(const DeskTicket& ticket, bool dailyNumbers);
// Makes the canvas's font smaller, a point at a time down to 6 points,
// until `line` fits the inner box with a pixel to spare on either side: a
// seat's order number is never cut.
void fitSeatTicketFont(ui::TCanvas& canvas, const ui::TRect& inner, const std::string& line);
// The seat's name, white on navy, in the cell's top left corner.
void drawSeatLabel(ui::TCanvas& canvas, const ui::TRect& cell, const std::string& name);

// The order of the terminal's open ticket at a seat (its copy of the seat
// map's tickets), with `floor` only on that floor; none: the seat is free.
std::optional<std::int32_t> localSeatTicket(int col, int row, std::optional<int> floor);
