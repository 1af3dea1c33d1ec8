/*
 * Two touch boards, categories above and product tiles below, let the user stop or resume the sale
 * of a product. Showing the form lays out the boards, then loads the categories over the link,
 * which selects the first one and searches the product picker for its tiles. Tiles and
 * tileProducts are filled in the same pass and must stay in step, because a touch finds the
 * product id by the cell's position. The first character of a tile holds its stop state and
 * changes after the server has confirmed.
 */
#include "client/dialogs/stop_form.h"

#include <algorithm>
#include <functional>
#include <string>

#include "client/catalogue/product_list_form.h"
#include "client/dialogs/touch_tiles.h"
#include "client/orders/core/link_exchange.h"
#include "client/session/session.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "link/message/message.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Column width and row height are in pixels; columns is the number of tiles side by side.
struct BoardLayout {
  int columns, columnWidth, rowHeight, fontSize;
};
// The form's own board, kept on screens of 1200 pixels or less.
constexpr BoardLayout designed{4, 190, 70, 14};

// The limits are exclusive: a screen 1920 wide gets the largest board, 1280 the middle one, and
// exactly 1200 still the smallest.
BoardLayout layoutFor(int width, bool drinkMode) {
  if (width > 1900) return drinkMode ? BoardLayout{12, 112, 50, 12} : BoardLayout{7, 190, 80, 24};
  if (width > 1200) return drinkMode ? BoardLayout{10, 75, 40, 10} : BoardLayout{5, 140, 80, 24};
  return drinkMode ? BoardLayout{8, 60, 35, 8} : designed;
}

void applyLayout(TStringGrid& g, const BoardLayout& l) {
  g.setColCount(l.columns);
  g.DefaultColWidth = l.columnWidth;
  // The widths are set one by one as well as by default, so columns left from an earlier layout
  // don't keep their old width.
  g.ColWidths.assign(static_cast<std::size_t>(l.columns), l.columnWidth);
  g.setDefaultRowHeight(l.rowHeight);
  g.Font.setSize(l.fontSize);
}

// Rows of a board a page holds.
int pageRows(const TStringGrid& g) { return std::max(1, g.Height / std::max(1, g.DefaultRowHeight())); }

}  // namespace

// Without a picker the session's productListForm is dereferenced right here, so it must exist
// before this form is built.
TStopForm::TStopForm(TComponent* owner, TProductListForm* picker)
    : TLForm(owner), picker_(picker != nullptr ? *picker : *productListForm) {
  Name = "StopForm";
  Caption = "暫停銷售表";
  WindowState = TWindowState::wsMaximized;
  setClientSize(Screen().Width, Screen().Height);
  KeyPreview = true;

  kit::dock(topPanel, TAlign::alTop, 64);
  kit::Row(topPanel, 8, 6, 52, 8)
      .add(nextCategoryButton, 110)
      .add(prevCategoryButton, 110)
      .add(prevProductButton, 110)
      .add(nextProductButton, 110);
  nextCategoryButton.Caption = "下類";
  prevCategoryButton.Caption = "上類";
  prevProductButton.Caption = "上貨";
  nextProductButton.Caption = "下貨";
  nextCategoryButton.OnClick = std::bind_front(&TStopForm::nextCategoryClick, this);
  prevCategoryButton.OnClick = std::bind_front(&TStopForm::prevCategoryClick, this);
  prevProductButton.OnClick = std::bind_front(&TStopForm::prevProductClick, this);
  nextProductButton.OnClick = std::bind_front(&TStopForm::nextProductClick, this);

  kit::dock(bottomPanel, TAlign::alBottom, 64);
  kit::bindAction(cancelAction, "關閉 Esc", "Esc", std::bind_front(&TStopForm::cancelActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TStopForm::helpActionExecute, this));
  kit::Row(bottomPanel, 8, 6, 52, 8).add(cancelButton, 140).add(helpButton, 140);
  cancelButton.setAction(&cancelAction);
  helpButton.setAction(&helpAction);

  // Two rows of tiles and 4 pixels to spare: 2 * 70 + 4 = 144. layoutBoards() applies the same sum
  // to the real row height.
  kit::dock(category, TAlign::alTop, 2 * designed.rowHeight + 4);
  kit::dock(product, TAlign::alClient);
  for (TStringGrid* g : {&category, &product}) {
    touch_tiles::makeBoard(*g);
    applyLayout(*g, designed);
  }
  category.setRowCount(4);
  // The grid reports row before column, while the click methods take column before row, so the
  // lambdas swap them.
  category.OnClickCell = [this](TObject*, int row, int col) { categoryClick(col, row); };
  product.OnClickCell = [this](TObject*, int row, int col) { productClick(col, row); };
  category.OnDrawCell = std::bind_front(&TStopForm::categoryDrawCell, this);
  product.OnDrawCell = std::bind_front(&TStopForm::productDrawCell, this);
  Memo1.Visible = false;
  Memo1.Width = designed.columnWidth;
  OnShow = std::bind_front(&TStopForm::FormShow, this);
  loadLanguageFile();
}

// The layout comes first because productClick() works out a tile's index from the column count;
// changing that count after the tiles are filled would point touches at other products.
void TStopForm::FormShow(TObject*) {
  layoutBoards();
  picker_.actionPanel.Visible = false;
  loadCategories();
}

void TStopForm::layoutBoards() {
  const BoardLayout l = layoutFor(Screen().Width, currentSystemOption->drinkMode);
  for (TStringGrid* g : {&category, &product}) applyLayout(*g, l);
  category.Height = 2 * l.rowHeight + 4;
  Memo1.Width = l.columnWidth;
  Memo1.Font.setSize(l.fontSize);
  realign();
}

void TStopForm::loadCategories() {
  category.setRowCount(1);
  std::vector<std::string> names;
  // Without a link the list stays empty, and the boards are still filled and drawn.
  if (connection != nullptr) {
    WWWconnection& con = *connection;
    putString(con, "ProductCategoryShow");
    if (orders::exchange(con, LISTRECORD)) {
      try {
        // The names come one after another, ended by an empty one. The leading :: picks the
        // function that reads from the link, not the form's own getString for translated texts.
        for (std::string n = ::getString(con); !n.empty(); n = ::getString(con)) names.push_back(std::move(n));
      } catch (const LinkError&) {
        // A list cut short shows the names that came.
      }
    }
  }
  touch_tiles::fillCells(category, names);
  category.setCol(0);
  category.setRow(0);
  // Negative positions stand for the selected cell, set to the first one just above, so the form
  // opens with the products of the first category.
  categoryClick(-1, -1);
}

void TStopForm::categoryClick(int col, int row) {
  if (row < 0 || col < 0) {
    col = category.Col();
    row = category.Row();
  }
  const std::string name = category.cell(col, row);
  // An empty cell, or a search that fails on the next line, leaves the former tiles and their ids
  // as they are.
  if (name.empty()) return;
  if (!touch_tiles::searchCategory(picker_, name)) return;
  std::vector<std::string> tiles;
  tileProducts.clear();
  touch_tiles::eachRow(picker_, [&](int r) {
    if (picker_.grid.cell(4, r) == "-0.10") return true;  // not sold at this branch
    tiles.push_back(touch_tiles::stopSaleCell(picker_.grid.cell(6, r), picker_.grid.cell(7, r), picker_.grid.cell(3, r)));
    // Each tile pushed has its id pushed at the same index; a row skipped above adds to neither
    // list.
    tileProducts.push_back(std::atoi(picker_.grid.cell(0, r).c_str()));
    return true;
  });
  touch_tiles::fillCells(product, tiles);
  product.setTopRow(0);
  product.Invalidate();
}

void TStopForm::productClick(int col, int row) {
  if (col < 0 || row < 0) {
    col = product.Col();
    row = product.Row();
  }
  std::string& tile = product.Cells[col][row];
  // Cells count row by row: with 5 columns, row 2 and column 3 give 2 * 5 + 3 = 13. The next line
  // turns away cells past the last product.
  const std::size_t index = static_cast<std::size_t>(row * product.ColCount() + col);
  if (tile.empty() || index >= tileProducts.size() || connection == nullptr) return;
  const bool stopped = tile[0] == '@';
  WWWconnection& con = *connection;
  putString(con, "ProductStop");
  putValue<std::int32_t>(con, tileProducts[index]);
  // The wanted new state goes out, not the present one: 0 resumes a stopped product, 1 stops one
  // on sale. It follows the 32-bit product id as a single byte.
  putValue<std::int8_t>(con, stopped ? 0 : 1);
  // Starting as refused means that a failed exchange and a reply cut short both end in the message
  // below, with the tile unchanged.
  std::int32_t status = STATUS_REFUSED;
  if (orders::exchange(con, UPDATE)) {
    try {
      status = getValue<std::int32_t>(con);
    } catch (const LinkError&) {
    }
  }
  if (status != STATUS_DONE) {
    showMessageBox(getString("FailUpdate", "無法更改"), this);
    return;
  }
  // Just the marker is replaced, and the rest of the tile's text stays. tile refers to the grid's
  // own cell, so the repaint shows the change and the next touch reads it.
  tile[0] = stopped ? '<' : '@';
  product.Invalidate();
}

void TStopForm::categoryDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  touch_tiles::drawCategory(category, Memo1, col, row, rect, touch_tiles::withinSelection(category, col, row));
}

void TStopForm::productDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  touch_tiles::DrawRules rules;
  rules.stopSaleMarkers = true;
  rules.showStock = currentFloorPlan->showQuantity;
  touch_tiles::drawTile(product, Memo1, col, row, rect, false, rules);
}

// Pages go by whole rows, and the top stops at 0: from row 1 with a page of 2, it goes to 0 and
// not to -1.
void TStopForm::prevCategoryClick(TObject*) { category.setTopRow(std::max(0, category.TopRow() - pageRows(category))); }

void TStopForm::nextCategoryClick(TObject*) {
  if (category.VisibleRowCount() + category.TopRow() < category.RowCount()) {
    category.setTopRow(category.TopRow() + pageRows(category));
  }
}

void TStopForm::prevProductClick(TObject*) { product.setTopRow(std::max(0, product.TopRow() - pageRows(product))); }

void TStopForm::nextProductClick(TObject*) {
  // The top moves by a full page if a row exists there: with 10 rows and 4 per page it goes 0, 4,
  // 8 and then stays, as 12 is past the end.
  const int top = product.TopRow() + pageRows(product);
  if (top < product.RowCount()) product.setTopRow(top);
}

void TStopForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }

void TStopForm::helpActionExecute(TObject*) { openDocumentIfExists(clientStartDirectory + "/client_help/so.htm"); }
