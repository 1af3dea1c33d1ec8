/*
 * Answers taps on the order faces' touch grids and draws their cells. Paging works out a page from
 * the grid's height and default row height, moves the top row and hands the focus back to the
 * barcode box. A tap on the line grid sets the current row and column, which later steps such as
 * the free-text option work from; row 0 is the header, so row n stands for line n - 1. Choosing a
 * sales category settles the fee box first and recomputes the totals afterwards. The flags from
 * f.face() select the behaviour where the faces differ.
 */
#include "client/orders/face_touch.h"

#include "client/orders/sales_screen.h"

#include <algorithm>
#include <string>
#include <utility>

#include "client/catalogue/image_scan_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/dialogs/stop_form.h"
#include "client/dialogs/touch_tiles.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/face_panels.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/floor_plan.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "platform/big5.h"

namespace orders {


namespace {

// A caption in two lines for a cell too narrow: at the last blank found
// at byte index `at` or before it (the blank dropped), so the first line
// holds at most `at` bytes; else after the whole characters that fit in
// `fallback` bytes (never inside a double-byte one).
std::pair<std::string, std::string> splitCaption(const std::string& t, std::size_t at, std::size_t fallback) {
  // With `at` 12, "Large ice tea" breaks at the blank at index 9 into "Large ice" and "tea". A
  // blank at index 0 doesn't count, as it would leave the first line empty.
  const std::size_t blank = t.rfind(' ', std::min(at, t.size() - 1));
  if (blank != std::string::npos && blank > 0) return {t.substr(0, blank), t.substr(blank + 1)};
  // With double-byte characters only, a limit of 19 cuts after 18 bytes.
  const std::size_t cut = platform::big5Prefix(t, fallback);
  return {t.substr(0, cut), t.substr(cut)};
}

void focusBarcodeBox(TSalesScreen& f) {
  if (f.Panel5.Visible && f.barcode.Visible && f.Visible && f.barcode.CanFocus()) f.barcode.SetFocus();
}

}  // namespace

// Both ends count as inside. For 22:00 to 02:00 at 23:00, the end falls before the start, so a day
// of 86400 seconds is added and 23:00 lies within.
bool insideFeeFreeHours(const dbDateTime& now, const dbDateTime& fromTime, const dbDateTime& toTime) {
  dbDateTime from = now, to = now;
  from.setTimeOfDay(formatTimeHm(fromTime).c_str());
  to.setTimeOfDay(formatTimeHm(toTime).c_str());
  if (to.isBefore(from)) to = dbDateTime::fromTime(std::int64_t(to.getStamp()) + 86400);
  return from.isAtOrBefore(now) && now.isAtOrBefore(to);
}

void pageTouchBoard(TSalesScreen& f, ui::TStringGrid& board, int direction, bool byVisibleRows) {
  // At least one row, and never a division by zero: a height of 250 with rows of 60 gives a page
  // of 4.
  const int page = std::max(1, board.Height / std::max(1, board.DefaultRowHeight()));
  const int top = board.TopRow();
  if (direction > 0) {
    const bool more = byVisibleRows ? board.VisibleRowCount() + top < board.RowCount() : top + page < board.RowCount();
    // By visible rows there may be more to show although a full page would pass the end, so the
    // new top is held at the last row.
    if (more) board.setTopRow(std::min(top + page, std::max(0, board.RowCount() - 1)));
  } else {
    board.setTopRow(std::max(0, top - page));
  }
  focusBarcodeBox(f);
}

void pageLineGrid(TSalesScreen& f, int direction) {
  ui::TStringGrid& grid = f.grid;
  const int page = std::max(1, grid.Height / std::max(1, grid.DefaultRowHeight()));
  if (f.face().linePagesWhole) {
    // A whole page on, no row shown twice; back never above the first line.
    if (direction > 0) {
      if (grid.TopRow() + page < grid.RowCount()) grid.setTopRow(grid.TopRow() + page);
    } else {
      grid.setTopRow(std::max(1, grid.TopRow() - page));
    }
    focusBarcodeBox(f);
    return;
  }
  if (direction > 0) {
    // With a page of 8, down from row 1 goes to 1 + 8 - 1 = 8, and up from 8 returns to 1. The
    // lower bound is 1 because row 0 is the header.
    const int top = grid.TopRow() + page - 1;
    if (top < grid.RowCount()) grid.setTopRow(top);
  } else {
    grid.setTopRow(std::max(1, grid.TopRow() - page + 1));
  }
  focusBarcodeBox(f);
}

void pageOptionGrid(TSalesScreen& f, int direction) {
  if (!f.option.Visible) return;
  const int page = std::max(1, f.option.Height / std::max(1, f.option.DefaultRowHeight()));
  if (direction > 0) {
    if (f.option.TopRow() + page < f.option.RowCount()) f.option.setTopRow(f.option.TopRow() + page);
  } else {
    // Unlike the line grid, this one may scroll back to row 0.
    f.option.setTopRow(std::max(0, f.option.TopRow() - page));
  }
  focusBarcodeBox(f);
}

void showOptionPanel(TSalesScreen& f) {
  if (f.face().optionPanelToggles) {
    // The grid and its paging keys only; the pages stay as they are.
    f.option.Visible = f.upOption.Visible = f.nextOption.Visible = !f.option.Visible;
    return;
  }
  f.showOptionGrid(!f.face().keepOptionGrid || f.option.Visible);
}

void freeTextOption(TSalesScreen& f) {
  const int i = f.currentRow - 1;
  if (f.currentRow < 1 || !f.entryOpen() || !f.barcode.Visible) return;
  // A row past the order's lines, or a line without a product such as the empty entry line, takes
  // no option.
  if (i >= static_cast<int>(f.order().lines.size()) || f.order().lines[static_cast<std::size_t>(i)].product == 0) return;
  // The dialog starts from the present text, and the answer replaces all of it; cancelling leaves
  // the line as it was.
  std::string text = f.order().lines[static_cast<std::size_t>(i)].optionNames;
  if (!inputString(f.getString("InputOption", "請輸入選項:"), text, &f, true)) return;
  f.order().lines[static_cast<std::size_t>(i)].optionNames = text;
  f.showLines();
}

void drawOptionCell(TSalesScreen& f, int col, int row, const ui::TRect& rect, ui::TGridDrawState state) {
  ui::TStringGrid& option = f.option;
  ui::TCanvas& c = option.Canvas;
  c.Font = option.Font;
  c.Font.Color = ui::clBlack;
  std::string caption = option.cell(col, row);
  // What precedes the name is cut off up to the first ';', then up to the first '@' in the rest:
  // "12;3@<Less ice" becomes "<Less ice". The "<" is then dropped too and turns the cell yellow,
  // which wins over the selection colour because it is tested first.
  if (const auto semi = caption.find(';'); semi != std::string::npos) caption.erase(0, semi + 1);
  if (const auto at = caption.find('@'); at != std::string::npos) caption.erase(0, at + 1);
  if (!caption.empty() && caption.front() == '<') {
    caption.erase(0, 1);
    c.Brush.Color = ui::clYellow;
  } else if (state & ui::gdSelected) {
    c.Brush.Color = ui::clHighlight;
    c.Font.Color = ui::clHighlightText;
  } else {
    c.Brush.Color = option.Color;
  }
  c.FillRect(rect);
  // Measured on a fixed text, so that every caption in the grid is centred by the same height.
  int lineHeight = c.TextHeight("Wg");
  auto centred = [&](const std::string& t) { c.TextOut(rect.Left + 1, rect.Top + (rect.Height() - lineHeight) / 2, t); };
  // The shop's small print: size 8, broken before byte 20 into two lines.
  auto smallPrint = [&] {
    // The grid keeps the small print for the cells drawn after this one.
    option.Font.setSize(8);
    c.Font.setSize(8);
    // Measured again because centred() reads lineHeight by reference and must use the smaller
    // font's height.
    lineHeight = c.TextHeight("Wg");
    if (caption.size() < 20) return centred(caption);
    const auto [first, second] = splitCaption(caption, 19, 19);
    c.TextRect({rect.Left, rect.Top, rect.Right, rect.Top + 20}, rect.Left + 1, rect.Top + 5, first);
    c.TextOut(rect.Left + 1, rect.Top + 25, second);
  };
  // Lengths count Big5 bytes, as the captions are stored.
  if (f.face().optionCellsByEmployee) {
    const bool heldOnly = currentEmployee->toOnly;
    // The big two-line layout is for new orders only (orderOid 0), and only for names wider than
    // the default column; up to 22 bytes still stay on one line.
    if (heldOnly && f.order().orderOid == 0 && c.TextWidth(caption) > option.DefaultColWidth) {
      // A cashier who only holds orders gets two big lines.
      if (caption.size() < 23) return centred(caption);
      const auto [first, second] = splitCaption(caption, 22, 22);
      c.TextRect({rect.Left, rect.Top, rect.Right, rect.Top + 35}, rect.Left + 1, rect.Top + 15, first);
      c.TextOut(rect.Left + 1, rect.Top + 45, second);
      return;
    }
    if (!heldOnly && clientSettings().compactOptionCells) return smallPrint();
    return centred(caption);
  }
  if (c.TextWidth(caption) > rect.Width()) {
    // A name too wide for its cell is still drawn on one line when it has no more bytes than the
    // limit.
    const std::size_t limit = option.ColCount() == 3 ? 14 : 12;
    if (caption.size() <= limit) return centred(caption);
    const auto [first, second] = splitCaption(caption, limit, limit);
    c.TextOut(rect.Left + 1, rect.Top + 5, first);
    c.TextOut(rect.Left + 1, rect.Top + 5 + lineHeight + 5, second);
    return;
  }
  // A caption that fits takes the shop's small print, except for a cashier
  // who only holds orders.
  if (!currentEmployee->toOnly && clientSettings().compactOptionCells) return smallPrint();
  centred(caption);
}

void drawProductCell(TSalesScreen& f, int col, int row, const ui::TRect& rect) {
  touch_tiles::DrawRules rules;
  rules.highlightSelected = true;
  rules.showStock = currentFloorPlan->showQuantity;
  rules.heldOrders = true;
  touch_tiles::drawTile(f.product, f.Memo1, col, row, rect, touch_tiles::withinSelection(f.product, col, row), rules);
}

void drawSoCategoryCell(TSalesScreen& f, int col, int row, const ui::TRect& rect) {
  ui::TCanvas& c = f.catGrid.Canvas;
  // The colour follows the sales-category box, whose item index equals the grid column, and not
  // the grid's own selection; a category set elsewhere is marked as well once the grid is redrawn.
  const bool chosen = col == f.soCategory.ItemIndex();
  c.Brush.Color = chosen ? ui::clRed : f.catGrid.Color;
  c.FillRect(rect);
  c.Font = f.catGrid.Font;
  c.Font.Color = chosen ? ui::clWhite : ui::clBlack;
  const std::string& t = f.catGrid.cell(col, row);
  const int h = c.TextHeight(t);
  c.TextOut(rect.Left + 1, rect.Top + (rect.Height() - h) / 2, t);
}

void chooseSoCategoryCell(TSalesScreen& f, int col) {
  // The ids run parallel to the grid's columns, so a column without an id is ignored.
  if (col < 0 || col >= static_cast<int>(f.soCategoryIds.size())) return;
  f.soCategory.setItemIndex(col);
  Order& o = f.order();
  bool read = false;
  if (f.face().soCategoryByName) {
    // The strip's name alone decides: "外帶" carries no fee.
    f.feeLabel.setChecked(f.soCategory.Text() != texts::takeOut);
    f.recomputeTotals();
    return;
  }
  if (f.link != nullptr) {
    WWWconnection& link = *f.link;
    putString(link, "SOCategory");
    putValue<std::int32_t>(link, f.soCategoryIds[static_cast<std::size_t>(col)]);
    try {
      if (exchange(link, SELECT) && getValue<std::int32_t>(link) == STATUS_DONE) {
        SOCategory chosen;
        readRecord(chosen, link);
        // A stored order keeps its fee box as it is here; only the sticker switch follows the
        // category.
        if (o.orderOid == 0) f.feeLabel.setChecked(chosen.serviceCharge);
        f.stickerPrinting = chosen.printBar;
        read = true;
      }
    } catch (const LinkError&) {
      read = false;
    }
  }
  // Without a link, or when the record can't be read, the name decides: a fee for anything but
  // take-away, provided the shop charges one.
  if (!read) {
    f.feeLabel.setChecked(f.soCategory.Text() != f.getString(texts::takeOutKey, texts::takeOut) &&
                          currentFloorPlan->hasServiceCharge);
  }
  // Tested after both ways of setting the fee, so the free hours override the category as well as
  // the name.
  if (f.feeLabel.Checked() && o.orderOid == 0 &&
      insideFeeFreeHours(dbDateTime::current(), currentFloorPlan->feeFrom, currentFloorPlan->feeTo))
    f.feeLabel.setChecked(false);
  // The totals are recomputed with the first tender box shut; its earlier state is then restored,
  // so a box that was already shut stays shut.
  const bool receiveWas = f.receive.Enabled;
  f.receive.Enabled = false;
  f.recomputeTotals();
  f.receive.Enabled = receiveWas;
}

void stopSale(TSalesScreen& f) {
  if (productListForm == nullptr || f.link == nullptr) return;
  // The tiles show the stock of the order's branch.
  productListForm->priceBranch = f.branchId;
  {
    // The inner block ends the dialog's life before the boards are loaded again.
    TStopForm dialog(&f);
    dialog.connection = f.link;
    dialog.ShowModal();
  }
  // The tiles show what the dialog switched.
  f.loadCategories();
  if (f.barcode.Visible && f.Visible && f.barcode.CanFocus()) f.barcode.SetFocus();
}

void viewPhoto(TSalesScreen& f) {
  TImageScanForm viewer(&f);
  viewer.Image.Picture = f.photo.Picture;
  // With these keys hidden, the viewer only shows the picture: nothing can be scanned, saved or
  // deleted from here.
  for (ui::TButton* b : {&viewer.saveButton, &viewer.deleteImageButton, &viewer.selectScanerButton, &viewer.scanButton,
                         &viewer.imageButton})
    b->Visible = false;
  viewer.ShowModal();
}

void focusCustomerPage(TSalesScreen& f) {
  if (f.PageControl1.ActivePageIndex() == 3 && f.order().customer == 0 && f.Visible && f.customerId.CanFocus())
    f.customerId.SetFocus();
}

void resetLineLayout(TSalesScreen& f) {
  if (!::askYesNo(f.getString("ResetWidth", "重設高度和闊度嗎?"), &f)) return;
  // A width of 0 hides the column, here 6 to 10 and 12. The loop also stops at the grid's own
  // column count, so a narrower grid is never overrun.
  static constexpr int widths[15] = {1, 45, 165, 30, 50, 50, 0, 0, 0, 0, 0, 80, 0, 30, 30};
  f.category.Height = 247;
  f.Panel3.Height = 250;
  for (int c = 0; c < 15 && c < f.grid.ColCount(); ++c) f.grid.ColWidths[static_cast<std::size_t>(c)] = widths[c];
  f.realign();
}

void closeOptionGrid(TSalesScreen& f) {
  if (f.face().optionPanelToggles) {
    f.option.Visible = f.upOption.Visible = f.nextOption.Visible = false;
    return;
  }
  f.showOptionGrid(false);
}

void pressLineCell(TSalesScreen& f, ui::TStringGrid& g, int x, int y) {
  // Both start at -1, so a tap that hits no cell is dropped before the current cell changes.
  int col = -1, row = -1;
  g.MouseToCell(x, y, col, row);
  if (col < 0 || row < 0) return;
  f.currentRow = row;
  f.currentCol = col;
  // Called on every tap: columns 11 and up open the option grid, the others close it.
  f.showOptionGrid(col > 10);
  g.Invalidate();
  if (row > 0 && col != 2 && col != 5) {
    f.keypadTarget = nullptr;
    f.keypadFresh = true;
    f.showProductPhoto();
  }
  // Only on the face's own line grid, not the removed lines' one. The current row must be set by
  // now, since quickSwapSetLine is handed nothing but the face.
  if (&g == &f.grid && row > 0 && col == 2 && f.packagePanelActive && f.face().quickSelectCategories &&
      !f.face().swapInPackageMode)
    quickSwapSetLine(f);
}


}  // namespace orders
