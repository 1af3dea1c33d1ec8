/*
 * Adapts the shared sales order screen to the night market, with its own captions, columns, line
 * entry, surcharge presses and cost hint. Enter in the grid reaches gridKeyDown, which changes the
 * order's line, itself or through enterTypedProduct and the sale line dialog, then recomputes,
 * redraws and places the caret with moveCaret. Ctrl+A joins the same path by handing that method
 * an Enter of its own. Grid row r stands for order line r - 1, row 0 being the heading, and
 * currentRow and currentCol carry the current cell between handlers.
 */
#include "client/orders/night/sos_form.h"

#include <algorithm>
#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/whole_number.h"
#include "client/orders/face_entry.h"
#include "client/orders/night/si_form.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "link/message/message.h"
#include "ui/form_kit.h"

using namespace ui;

// The base constructor has run by now, so the captions and handlers set here take the place of any
// it set. Actions bound to TSOForm's methods keep the base behaviour under a new caption.
TSOSForm::TSOSForm(TComponent* owner) : TSOForm(owner, orders::FaceRules::nightMarket(), "SOSForm", "銷售單") {
  // 15 line columns: no set column on this screen.
  const kit::GridColumn columns[] = {{"ID", 1},    {"項目", 45},     {"貨品名稱", 165}, {"數量", 30},
                                     {"單價", 55}, {"金額", 55},     {"Cat", 0},        {"費用", 0},
                                     {"原價", 80}, {"折扣率", 80},   {"貨品條碼", 80},  {"選項", 80},
                                     {"Option", 0}, {"單", 30},      {"貼", 30}};
  // Handlers test columns by number: 1 the id, 2 the name, 3 the quantity, 4 the price, 5 the
  // amount, 7 the surcharge. Moving or inserting one means changing gridKeyDown, gridMouseDown,
  // gridMouseMove and the widths in resetActionExecute as well.
  kit::setColumns(grid, columns);
  dgrid.setColCount(15);
  barcodeLabel.Caption = "貨品條碼:";
  // The longer caption moves its box right, still ending where the row's
  // keys begin.
  barcode.Left = 60;
  barcode.Width = 124;
  productPanel.Caption = "散叫";
  savePrintButton.Caption = "結帳";
  Label8.Caption = "折扣比率:";
  kit::bindAction(cancelAction, "取消", "Esc", std::bind_front(&TSOForm::cancelActionExecute, this));
  kit::bindAction(savePrintAction, "埋單", "F3", std::bind_front(&TSOForm::savePrintActionExecute, this));
  kit::bindAction(resetAction, "", "Ctrl+R", std::bind_front(&TSOSForm::resetActionExecute, this));
  name.OnKeyPress = std::bind_front(&TSOSForm::nameKeyPress, this);
  kit::bindAction(insertItemAction, "Ctrl+A", "Ctrl+A", std::bind_front(&TSOSForm::insertItemActionExecute, this));
  removeLine.OnClick = std::bind_front(&TSOSForm::removeLineClick, this);
  grid.PopupMenu = &gridMenu;
  dgrid.PopupMenu = nullptr;
  XiButton5.Caption = "刪除";
  XiButton5.OnClick = std::bind_front(&TSOSForm::removeLineClick, this);
  kit::Row(actionPanel, 2, 2, 40, 2).skip(9 * 42 - 2).add(XiButton5, 42);
  XiButton5.TabStop = false;
  grid.OnKeyDown = std::bind_front(&TSOSForm::gridKeyDown, this);
  grid.OnMouseDown = std::bind_front(&TSOSForm::gridMouseDown, this);
  grid.OnMouseMove = std::bind_front(&TSOSForm::gridMouseMove, this);
  grid.Options |= goAlwaysShowEditor;
  bindPayments();
  bindCheckout();
  bindPrinting();
}

void TSOSForm::removeLineClick(TObject*) { removeCurrentLine(); }

void TSOSForm::resetActionExecute(TObject*) {
  if (!::askYesNo("重設高度和闊度嗎?", this)) return;
  Panel3.Height = 254;
  category.Height = 128;
  // Not a copy of the constructor's widths: price and amount get 50 instead of 55, and columns 8
  // to 10 (list price, discount rate, barcode) go to 0 instead of 80.
  static const int widths[15] = {1, 45, 165, 30, 50, 50, 0, 0, 0, 0, 0, 80, 0, 30, 30};
  for (int c = 0; c < 15 && c < grid.ColCount(); ++c) grid.ColWidths[c] = widths[c];
  realign();
}

void TSOSForm::moveCaret(int col, int row) {
  // The flag is up just for the two cell moves. currentRow and currentCol are written after them,
  // so they end on the target cell whatever the moves set off.
  caretMove = true;
  grid.setRow(row);
  grid.setCol(col);
  caretMove = false;
  currentRow = row;
  currentCol = col;
  grid.EditorMode = true;
  if (Visible && grid.CanFocus()) grid.SetFocus();
  grid.Invalidate();
  keypadFresh = true;
}

// Line i must exist already; gridKeyDown pads the order first. The reference to it is held across
// the modal dialog, so nothing may add or remove lines meanwhile. No hit or several hits for the
// id lead to the dialog, as does an empty text.
void TSOSForm::enterTypedProduct(int i, const std::string& typed) {
  orders::Order& o = order();
  orders::OrderLine& line = o.lines[static_cast<std::size_t>(i)];
  const int r = i + 1;
  // One product of that id: taken at once.
  if (!typed.empty() && productListForm != nullptr &&
      productListForm->search(branchId, ProductSearchBox::id, typed) == 1) {
    const orders::PickedProduct p = orders::pickedOf(productListForm->product(1));
    line = orders::OrderLine{};
    line.product = p.product;
    line.name = p.name;
    line.quantity = 1;
    line.price = line.listPrice = p.listPrice;
    line.discountRate = "100";
    line.barcode = p.barcode;
  } else {
    TSIForm dialog(this);
    dialog.link = link;
    dialog.customerOid = o.customer;
    dialog.customer.setText(customer.Text());
    const bool ok = dialog.ShowModal() == mrOk;
    // Done before the check for OK, so the photo changes even when the dialog is cancelled; the
    // line does not.
    photo.Picture = dialog.image.Picture;
    if (!ok) return;
    // Starting from a blank line keeps a surcharge or mark of the product that stood here from
    // passing to the new one.
    line = orders::OrderLine{};
    line.product = dialog.productOid;
    line.name = dialog.name.Text();
    // The dialog's OK let through only a whole number.
    line.quantity = orders::wholeNumberOr(dialog.quantity.Text(), 1, orders::WholeText::leading);
    try {
      line.price = orders::Money::parse(dialog.price.Text());
      line.listPrice = orders::Money::parse(dialog.oPrice.Text());
    } catch (const orders::MoneyTextError&) {
      // The dialog's OK let through only an amount for the price.
    }
    // A percentage given in the dialog is already worked into its price, so the line's own rate
    // stays at 100.
    line.discountRate = "100";
    line.barcode = dialog.barcode.Text();
    stockLeft.Caption = "貨品庫存量: " + dialog.stock.Text();
  }
  line.item = r;
  // Printed like any other line: on the kitchen ticket and its labels.
  line.ticketMark = line.stickerMark = 'Y';
  // Without a category for the barcode the line keeps the mark of a blank OrderLine.
  if (const std::optional<std::int32_t> mark = core().categoryOf(line.barcode)) line.mark = *mark;
}

void TSOSForm::gridKeyDown(TObject*, Word& key, TShiftState) {
  if (key != vk::Return) return;
  key = 0;
  int c = grid.Col(), r = grid.Row();
  if (r < 1) return;
  takeHeader();
  orders::Order& o = order();
  const std::size_t i = static_cast<std::size_t>(r - 1);
  // Rows can lie beyond the order's lines: Enter on row 5 of a two-line order appends three free
  // lines, so that index 4 exists.
  while (o.lines.size() <= i) {
    o.lines.push_back(orders::freeOrderLine());
  }
  const std::string typed = trimmedText(grid.cell(c, r));
  if (c == 1) {
    enterTypedProduct(static_cast<int>(i), typed);
    // The caret goes on to the quantity even when the dialog was cancelled.
    c = 3;
  } else if (c == 3 && o.lines[i].product != 0) {
    const std::optional<std::int32_t> typedQuantity = orders::wholeNumberOf(typed);
    if (!typedQuantity) {
      showMessageBox("數量錯誤", this);
    } else {
      const std::int32_t quantity = *typedQuantity;
      o.lines[i].quantity = quantity;
      // A product without a quantity price keeps the price it had.
      if (const std::optional<orders::Money> q = core().quantityPrice(o.lines[i].product, quantity))
        o.lines[i].price = *q;
      // Without the price right the caret stays on the quantity.
      if ((currentEmployee->updatePermission & 128) != 0) c = 4;
    }
  } else if (c == 4 || c == 7) {
    if (o.lines[i].product != 0) {
      try {
        const orders::Money typedAmount = orders::Money::parse(typed);
        (c == 4 ? o.lines[i].price : o.lines[i].actualPrice) = typedAmount;
      } catch (const orders::MoneyTextError&) {
        showMessageBox("單價錯誤", this);
      }
    }
    // Runs after a refused amount too: the line keeps its old figure and the caret moves to the
    // next line's id. From the last of three lines r becomes 4, and a fourth, free line is
    // appended.
    c = 1;
    ++r;
    if (static_cast<std::size_t>(r - 1) >= o.lines.size()) {
      o.lines.push_back(orders::freeOrderLine());
    }
  }
  recomputeTotals();
  showLines();
  showFigures();
  // Copies the payable box, so it follows the redraw of the figures. An amount received that was
  // typed earlier is replaced.
  receive.setText(payable.Text());
  change.setText("0");
  if (r >= grid.RowCount()) grid.setRowCount(r + 1);
  // Shows the last page: 30 rows with 10 visible put row 20 on top. A short grid would give a
  // negative row, so FixedRows is the floor.
  grid.setTopRow(std::max(grid.FixedRows(), grid.RowCount() - std::max(1, grid.VisibleRowCount())));
  moveCaret(c, r);
}

void TSOSForm::insertItemActionExecute(TObject*) {
  if (!addItemButton.Visible || !barcode.Visible) return;
  // True means the touch chooser has dealt with the request, so no dialog follows.
  if (orders::insertByTouch(static_cast<TSOForm&>(*this))) return;
  takeHeader();
  const std::vector<orders::OrderLine>& lines = order().lines;
  const auto free = std::find_if(lines.begin(), lines.end(), [](const orders::OrderLine& l) { return l.product == 0; });
  // With no free line, find_if returns end and r is one past the last line: 5 for four taken
  // lines. gridKeyDown then appends it.
  const int r = static_cast<int>(free - lines.begin()) + 1;
  if (r >= grid.RowCount()) grid.setRowCount(r + 1);
  grid.setTopRow(std::max(grid.FixedRows(), std::min(grid.TopRow(), r)));
  // Scrolls down just far enough: top row 1, 8 visible and r = 12 give 12 - 8 + 1 = 5, so row 12
  // is the last one shown.
  if (r >= grid.TopRow() + std::max(1, grid.VisibleRowCount()))
    grid.setTopRow(std::max(grid.FixedRows(), r - std::max(1, grid.VisibleRowCount()) + 1));
  grid.Cells[1][r] = "";
  // gridKeyDown takes its cell from the grid's Col and Row, so the caret has to be there before
  // the call.
  moveCaret(1, r);
  // The id cell is empty: Enter opens the sale line dialog.
  Word key = vk::Return;
  gridKeyDown(&grid, key, TShiftState{});
}

void TSOSForm::nameKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  // The search runs first and may fill the entry line, so the lines are looked at after it.
  TSOForm::nameKeyPress(sender, key);
  // The entry line was free: a product on it now is the one just taken.
  const std::vector<orders::OrderLine>& lines = order().lines;
  if (currentRow >= 1 && static_cast<std::size_t>(currentRow) <= lines.size() && lines[currentRow - 1].product != 0)
    moveCaret(3, currentRow);
}

void TSOSForm::gridMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  int col = -1, row = -1;
  grid.MouseToCell(x, y, col, row);
  if (col < 0 || row < 0) return;
  // For row 0 this wraps to a huge index; each use of it is behind a row >= 1 test.
  const std::size_t i = static_cast<std::size_t>(row - 1);
  if (row >= 1) {
    currentRow = row;
    currentCol = col;
  }
  grid.Invalidate();
  if (row >= 1 && col != 2 && col != 5) {
    keypadTarget = nullptr;
    keypadFresh = true;
    showProductPhoto();
  }
  if (row >= 1 && col == 5 && i < order().lines.size() && order().lines[i].product != 0) {
    takeHeader();
    // The surcharge goes by the first payment method; with none chosen, or an index outside
    // paymentIds, 0 is passed.
    const int p = payment.ItemIndex();
    core().toggleSurcharge(static_cast<int>(i), p >= 0 && p < static_cast<int>(paymentIds.size()) ? paymentIds[p] : 0);
  } else if (row == 0 && col == 7) {
    takeHeader();
    core().clearSurcharges();
  } else {
    // Other cells change nothing in the order, so the redraw is skipped.
    return;
  }
  showLines();
  showFigures();
}

void TSOSForm::gridMouseMove(TObject*, TShiftState, int x, int y) {
  int col = -1, row = -1;
  grid.MouseToCell(x, y, col, row);
  if (col != 2 || row < 1) {
    // Forgetting the row makes the next entry into a name cell ask again, even on the same line.
    hintRow_ = -1;
    return;
  }
  // One round trip per line entered, not per move: each blocks the till.
  if (row == hintRow_) return;
  // Noted before the request, so a failed one is not repeated while the pointer stays on this row.
  hintRow_ = row;
  // The old cost goes first: each return below then leaves the hint off instead of showing another
  // line's cost.
  grid.Hint.clear();
  grid.ShowHint = false;
  const std::size_t i = static_cast<std::size_t>(row - 1);
  if (!currentEmployee->productCost || link == nullptr || i >= order().lines.size() || order().lines[i].product == 0)
    return;
  putString(*link, "ProductCost");
  putValue<std::int32_t>(*link, order().lines[i].product);
  if (!orders::exchange(*link, SELECT)) return;
  std::string cost;
  try {
    cost = ::getString(*link);
  } catch (const LinkError&) {
    return;
  }
  if (cost.empty()) return;
  grid.Hint = "成本: " + cost;
  grid.ShowHint = true;
}
