#pragma once
// The touch tiles of the ordering screens: the order screen's category and
// product boards, the stop-sale dialog and the quick-select dialog show
// products as cells of a string grid whose text carries markers:
//
//   "<" first          a product that keeps no stock (drawn yellow)
//   "@" first          a product that cannot be sold now (drawn silver)
//   colour "@#" name   the product's own background colour before the name
//   name "##" stock    the stock text after the name
//   number "@@" rest   a held order (rest: "@#" pick-up, "@%" delivery)
//
// This file builds those texts, turns a touched cell back into the name it
// stands for and draws a cell, so every screen reads and draws them alike.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/graphics.h"

class TProductListForm;

namespace ui {
class TMemo;
class TStringGrid;
}  // namespace ui

namespace touch_tiles {

// A product cell of the order screen's board and of the quick-select
// dialog: by the stock text ("999": no stock kept, "0": stopped or sold
// out) "<" colour "@#" name "##" stock, "@#" colour "@#" ..., or colour
// "@#" ... .
std::string productCell(const std::string& stock, const std::string& colour, const std::string& name);
// The night market's product cell: "<" (stock "999") or "@" (stock "0"),
// then colour "@" name, no stock.
std::string plainProductCell(const std::string& stock, const std::string& colour, const std::string& name);
// A stop-sale tile: "@" (stock "0") or "<", then "#" colour "@#" name "##"
// stock.
std::string stopSaleCell(const std::string& stock, const std::string& colour, const std::string& name);

// Where a "##" (the stock) may start for a touch to cut it off: the
// dialogs cut from the second byte on, the order screen from the third.
enum class StockCut { fromSecond = 1, fromThird = 2 };
// The name a touched cell stands for, its leading marker already dropped:
// the text before "@@" (a held order's number), after "@#" (past the
// colour; or after a plain "@" that follows a colour number) and before
// "##" (the stock), each only when the marker is not at the very end.
std::string nameOf(std::string text, StockCut cut = StockCut::fromSecond);

// The name a touch on a tile stands for: a leading "<" dropped, a leading
// "@" (sold out or stopped) only where the shop sells below zero (none
// otherwise: the touch does nothing), then `nameOf`.
std::optional<std::string> touchedName(std::string text, bool allowNegative, StockCut cut);
// Whether a cell lies within the grid's selection.
bool withinSelection(const ui::TStringGrid& grid, int col, int row);

// Puts the items into the grid row by row, left to right: the grid is cut
// to one row first, rows are added as they fill and the rest of the last
// row is emptied.
void fillCells(ui::TStringGrid& grid, const std::vector<std::string>& items);

struct DrawRules {
  // "<" takes the "#" after it too (the stop-sale tile).
  bool stopSaleMarkers = false;
  // The cell within the selection is drawn highlighted.
  bool highlightSelected = false;
  // The stock is drawn in purple at the bottom right ("999" as "n").
  bool showStock = false;
  // Held-order cells ("@@") are drawn as such.
  bool heldOrders = false;
};
// Draws one tile: fills, colours and the name wrapped by the hidden memo
// (its width the column's, its font the grid's): one line centred
// vertically, else the first two lines from the top (bands of 40 pixels,
// 30 on a screen narrower than 1200).
void drawTile(ui::TStringGrid& grid, ui::TMemo& memo, int col, int row, const ui::TRect& rect, bool selected,
              const DrawRules& rules);
// A category cell: "<" on yellow, "@" on silver, else the selection
// highlighted; the name as a tile's.
void drawCategory(ui::TStringGrid& grid, ui::TMemo& memo, int col, int row, const ui::TRect& rect, bool selected);

// Makes a grid a board of touch tiles: no fixed cells, no editing, no
// range selection, owner drawn.
void makeBoard(ui::TStringGrid& grid);
// A board has no scroll bar: its columns take their designed width, or,
// where the board is too narrow for them, an equal share of it (the count
// kept), so that no tile lies past its edge. Answers the width given.
int fitColumns(ui::TStringGrid& board, int designedWidth);

// ---- the product picker behind the boards ----
// Chooses the category of that name among the picker's choices (the first,
// "all", left out), every type, no id, barcode or name, and searches.
// False (nothing searched) when the picker offers no such category.
bool searchCategory(TProductListForm& picker, const std::string& name);
// Searches the picker by a name (barcode and id emptied).
void searchName(TProductListForm& picker, const std::string& name);
// Calls `row` for every data row of the picker's result, page after page
// while there is a next one; stops early when it answers false.
void eachRow(TProductListForm& picker, const std::function<bool(int row)>& row);

}  // namespace touch_tiles
