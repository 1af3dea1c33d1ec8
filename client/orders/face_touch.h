#pragma once
// The touch grids of the order faces beside the boards' contents: paging,
// the option panel and the free-text option, the drawing of option,
// product and sales-category cells, the sales category chosen on its grid
// (with the shop's fee-free hours), stop-sale, the photo viewer and the
// customer page. One copy for TSOForm (and its set-meal face) and TSOLForm,
// instantiated for the two in face_touch.cpp; FaceRules say where the
// faces differ.
#include "engine/datetime.h"
#include "ui/graphics.h"
#include "ui/grids.h"

class TSalesScreen;

namespace orders {

// Whether `now` falls in the fee-free hours of the day: both ends take the
// current day's date with their own time of day (hours and minutes), and
// only an end before the start moves to the next day.
bool insideFeeFreeHours(const dbDateTime& now, const dbDateTime& from, const dbDateTime& to);

// A board a page down (+1) or up (-1); `byVisibleRows`: the category
// board's rule (the visible rows and the top row together below the count).
void pageTouchBoard(TSalesScreen& face, ui::TStringGrid& board, int direction, bool byVisibleRows);
// "下項" / "上項": the line grid a page at a time, one row overlapping; the
// header row never scrolls in.
void pageLineGrid(TSalesScreen& face, int direction);
// "下選" / "上選": the option grid a page at a time while it shows.
void pageOptionGrid(TSalesScreen& face, int direction);
// "選項" panel: the option grid in the pages' place (with FaceRules
// keepOptionGrid the grid keeps its visibility and the paging keys and
// pages follow it).
void showOptionPanel(TSalesScreen& face);
// "選項" button: a free-text option for the current line (lines open to
// entry, the barcode box showing).
void freeTextOption(TSalesScreen& face);
// An option cell: its name only ("<" drawn on yellow without the mark); a
// name wider than the column breaks at a blank before byte 12 (14 in a
// grid of three columns), else after 12 bytes.
void drawOptionCell(TSalesScreen& face, int col, int row, const ui::TRect& rect, ui::TGridDrawState state);
// A product, set-meal or held-order tile (the stock at the bottom right
// with FloorPlan.showQuantity).
void drawProductCell(TSalesScreen& face, int col, int row, const ui::TRect& rect);
// A sales-category cell: the chosen one red with white text.
void drawSoCategoryCell(TSalesScreen& face, int col, int row, const ui::TRect& rect);
// The sales category of a column of its grid: the fee box from the
// category (else: no fee for the take-away text, or without the shop's
// fee), unticked inside the fee-free hours of a new order; the sticker
// switch from the category; the totals recomputed.
void chooseSoCategoryCell(TSalesScreen& face, int col);
// "停售": the stop-sale dialog, then the boards again.
void stopSale(TSalesScreen& face);
// The photo page's picture in the viewer, without its scanning keys.
void viewPhoto(TSalesScreen& face);
// The customer page opened for an order without a customer: the number
// box takes the focus.
void focusCustomerPage(TSalesScreen& face);

// A tap on the main tab's (or the totals') panel: the option grid goes
// with its paging keys; the tabs come back in its place, except where the
// option panel only toggles the grid (the tabs are left as they are).
void closeOptionGrid(TSalesScreen& face);

// A finger down on the line grid (or the removed lines' grid): the cell
// under it becomes the current one, a tap right of the names shows the
// option grid, and on a line any column but the name and the amount takes
// the on-screen keypad (its digits then go into that cell) and shows the
// line's photo.
void pressLineCell(TSalesScreen& face, ui::TStringGrid& grid, int x, int y);

// Ctrl+R after "重設高度和闊度嗎?": the category board and the pages at
// their designed heights, the line grid's first 15 columns at their
// designed widths (the set column keeps its own).
void resetLineLayout(TSalesScreen& face);

}  // namespace orders
