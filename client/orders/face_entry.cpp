/*
 * Carries a cashier's actions on a sales screen (codes, tenders, cell edits, options, picked
 * products, removals) into the order core and shows the outcome. The usual path is the same:
 * takeHeader() brings the screen's boxes into the order, a core call changes it, and showLines()
 * and showFigures() redraw from it. Skipping takeHeader() would let the core work on older header
 * values. Grid rows count from 1 below the heading while order lines count from 0, so currentRow -
 * 1 is the line's index. The last functions serve product, option and photo lookups and leave the
 * order alone.
 */
#include "client/orders/face_entry.h"

#include "client/orders/sales_screen.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "client/catalogue/product_list_form.h"
#include "client/catalogue/touch_chooser_form.h"
#include "client/dialogs/number_pads.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/whole_number.h"
#include "common/amount_format.h"
#include "common/typed_number.h"
#include "client/records/customer_list_form.h"
#include "client/forms/list_form.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "link/message/message.h"
#include "ui/form_kit.h"

namespace orders {


// A tap on a label counts as its box for the second and third receive boxes. Whatever matches
// nothing here, a null pointer included, is taken as the first receive box.
TenderBox tenderBoxIn(TSalesScreen& f, const ui::TObject* box) {
  if (box == &f.receive2 || box == &f.receiveLabel2) return TenderBox::receive2;
  if (box == &f.receive3 || box == &f.receiveLabel3) return TenderBox::receive3;
  if (box == &f.ex2) return TenderBox::ex2;
  if (box == &f.ex3) return TenderBox::ex3;
  return TenderBox::receive;
}

// The way back from tenderBoxIn(): a TenderBox to its edit control, with the first receive box as
// the fallback after the switch.
ui::TEdit& tenderEditIn(TSalesScreen& f, TenderBox box) {
  switch (box) {
    case TenderBox::receive2: return f.receive2;
    case TenderBox::receive3: return f.receive3;
    case TenderBox::ex2: return f.ex2;
    case TenderBox::ex3: return f.ex3;
    case TenderBox::receive: break;
  }
  return f.receive;
}

void showRemovedLines(TSalesScreen& f) {
  const auto& removed = f.order().removedLines;
  const int d = f.core().settings().decimals;
  // The removed lines take the line grid's column count, plus one heading row: three removed lines
  // make four rows, none leaves the blank heading alone.
  f.dgrid.setColCount(f.grid.ColCount());
  f.dgrid.setRowCount(static_cast<int>(removed.size()) + 1);
  for (int c = 0; c < f.dgrid.ColCount(); ++c) f.dgrid.Cells[c][0] = "";
  int r = 1;
  for (const OrderLine& l : removed) {
    const auto cells = lineCells(l, d, f.core().settings().face.lineForm);
    // Both limits matter: a grid of 15 columns stops before the sixteenth cell, and a wider grid
    // must not read past the sixteen cells used here.
    for (int c = 0; c < 16 && c < f.dgrid.ColCount(); ++c) f.dgrid.Cells[c][r] = cells[static_cast<std::size_t>(c)];
    ++r;
  }
}

// Brings the screen in step with what the core made of an entry. The lines are sorted first, then
// drawn, and only then does the kind of result decide focus, page and current row, because those
// rely on the final line positions.
void showEntryResult(TSalesScreen& f, const EntryResult& entered) {
  // A copy, since sorting can move the entered line and r.line must then name its new place.
  EntryResult r = entered;
  if (f.face().packageSort) {
    // A face that keeps its lines in product order (with the shop's
    // packageSort) puts them in it before they show, between the cashier's
    // actions; the line just entered, or the current one, is followed.
    const bool lineEntered = r.kind == EntryKind::added || r.kind == EntryKind::picked;
    // currentLine carries the followed line through keepFaceOrder() and is read back afterwards.
    // If a line entered at index 4 ends up at index 1, r.line becomes 1 and the current row below
    // becomes 2.
    f.order().currentLine = lineEntered ? r.line : f.currentRow - 1;
    f.core().keepFaceOrder();
    if (lineEntered) r.line = f.order().currentLine;
    else if (f.order().currentLine >= 0) f.currentRow = f.order().currentLine + 1;
  }
  // The code goes back into the box here; the kinds that reach the end of the function clear it
  // again, while a refused held order returns early and so keeps it.
  f.barcode.setText(r.code);
  f.showLines();
  f.showFigures();
  const int d = f.core().settings().decimals;
  switch (r.kind) {
    case EntryKind::payment:
      f.PageControl1.Visible = true;
      f.PageControl1.setActivePageIndex(1);
      if (f.receive.CanFocus()) f.receive.SetFocus();
      f.receive.SelectAll();
      f.keypadTarget = &f.receive;
      break;
    case EntryKind::added:
    case EntryKind::picked:
      f.currentRow = r.line + 1;
      f.stockLeft.Caption =
          f.getString("ProuctStock", "貨品庫存量: ") + formatMoney(Money::whole(r.stock), true, d);
      if (currentSystemOption->noShowOption) f.showOptionGrid(false);
      else f.loadOptions(f.currentRow);
      // Scrolls to the end of the grid: 20 rows with 8 visible give top row 12. With 5 rows the
      // difference is -3 and the first row below the heading is used. Counting at least one
      // visible row keeps the result from lying past the last row.
      f.grid.setTopRow(std::max(f.grid.FixedRows(), f.grid.RowCount() - std::max(1, f.grid.VisibleRowCount())));
      f.currentCol = 6;
      f.showProductPhoto();
      break;
    case EntryKind::heldOrder: {
      // The last line of the held order becomes current; an order without lines still points at
      // row 1, never at the heading.
      f.currentRow = std::max(1, static_cast<int>(f.order().lines.size()));
      f.showHeaderBoxes();
      const std::string& text = f.order().remark;
      // rfind(..., 0) == 0 tests for a prefix, so the mark counts only at the very start of the
      // remark. White text goes with the black background to stay readable.
      const bool black = f.core().settings().face.blackRemark && text.rfind("黑", 0) == 0;
      f.remark.Color = text.rfind("新", 0) == 0 ? ui::clYellow : black ? ui::clBlack : ui::clWhite;
      f.remark.Font.Color = black ? ui::clWhite : ui::clBlack;
      f.toButton.Caption = f.getString("DeleteTo", "刪除暫存單");
      f.option.Visible = f.upOption.Visible = f.nextOption.Visible = false;
      f.PageControl1.Visible = true;
      f.PageControl1.setActivePageIndex(f.soCategory.Text() == "堂食" ? 0 : 2);
      break;
    }
    case EntryKind::heldRefused:
      return;  // the box keeps the code
    case EntryKind::customer:
      f.customerId.setText(r.code);
      f.barcode.setText("");
      // Hands the code over as if it had been typed in the customer box and Enter pressed, so the
      // lookup lives in that box's handler alone. The barcode box is emptied beforehand because
      // this case returns early.
      if (f.customerId.OnKeyPress) {
        char enter = '\r';
        f.customerId.OnKeyPress(&f.customerId, enter);
      }
      return;
    case EntryKind::priceCode:
      f.remark.setText(f.order().remark);
      f.discountRate.setText(formatNumber(f.order().discountRate, 2));
      if (f.barcode.Visible && f.barcode.CanFocus()) f.barcode.SetFocus();
      break;
    case EntryKind::nothing:
    case EntryKind::dealItem:  // the deal took it; the board shows the category again
      break;
  }
  f.barcode.setText("");
}

// currentLine must be set before enterCode(), so that the core starts from the row the cashier is
// on; row 1 becomes index 0.
void enterBarcode(TSalesScreen& f, bool fromPanel) {
  f.takeHeader();
  f.order().currentLine = f.currentRow - 1;
  showEntryResult(f, f.core().enterCode(f.barcode.Text(), f.entryPlace(fromPanel)));
}

// Enters the tender and then moves the focus in stages: the finishing button, the fee rate if the
// terminal is set so and enough was tendered, and last the next tender box. A later stage
// overrides an earlier one, so their order is the priority.
void enterTenderBox(TSalesScreen& f, ui::TObject* sender) {
  f.takeHeader();
  const TenderStep step = f.core().enterTender(tenderBoxIn(f, sender), f.receive2.Visible, f.saveButton.Visible);
  f.showFigures();
  if (f.order().exPanelShown) {
    f.discount.Visible = f.clearButton.Visible = f.Label11.Visible = false;
    f.exPanel.Visible = true;
  }
  ui::TButton& done = f.saveButton.Visible ? f.saveButton : f.savePrintButton;
  if (f.Visible && done.CanFocus()) done.SetFocus();
  if (step.enough && clientSettings().focusFeeRateAfterTender && f.Visible && f.feeRate.CanFocus()) {
    f.feeRate.SetFocus();
    f.feeRate.SelectAll();
  }
  if (step.page >= 0) {
    f.PageControl1.Visible = true;
    f.PageControl1.setActivePageIndex(step.page);
  }
  if (step.next) {
    ui::TEdit& next = tenderEditIn(f, *step.next);
    if (f.Visible && next.CanFocus()) next.SetFocus();
    next.SelectAll();
    // When the next box is the first receive box, the keypad keeps the target it had.
    if (*step.next != TenderBox::receive) f.keypadTarget = &next;
  }
}

// True means the tap was dealt with, even if the pad was cancelled or the core refused the change;
// false means there is no such line or the column has no editor here.
bool editLineCell(TSalesScreen& f, int col, int row) {
  const int i = row - 1;
  if (i < 0 || i >= static_cast<int>(f.order().lines.size())) return false;
  const OrderRights rights = f.orderRights();
  // The width test keeps a column that is hidden or squeezed to 10 or less from flipping a mark.
  // The second argument of flipMark() tells column 14 from column 13.
  if ((col == 13 || col == 14) && f.grid.ColWidths[static_cast<std::size_t>(col)] > 10 &&
      !currentSystemOption->noChangePrint) {
    f.takeHeader();
    f.core().flipMark(i, col == 14);
    f.showLines();
    return true;
  }
  // The night market's cells open its own pad, the other faces the payment pad.
  const auto linePad = [&f]() -> std::unique_ptr<TDiscountPadForm> {
    if (f.face().nightPads) return std::make_unique<TNumPadSForm>(&f);
    return std::make_unique<TNumPadPForm>(&f);
  };
  if (col == 3) {
    const std::unique_ptr<TDiscountPadForm> pad = linePad();
    pad->dPanel.Visible = false;
    pad->num.setText(f.grid.Cells[3][row]);
    if (pad->ShowModal() != ui::mrOk) return true;
    // Not a whole number: the system's conversion message, the line as it was.
    const int quantity = ::typedInteger(pad->num.Text(), &f);
    // The header is taken only after the pad is confirmed, so a cancelled pad leaves the order as
    // it was.
    f.takeHeader();
    if (!f.core().setLineQuantity(i, quantity, rights.mayReduceStored())) return true;
  } else if (col == 4 || col == 5) {
    // Bit 7 of currentEmployee goes into this question, whereas the pad's keys and discount below
    // follow the rights of the order's employee.
    if (!f.core().mayRepriceLine(i, (currentEmployee->updatePermission & 128) != 0)) return true;
    const OrderLine& l = f.order().lines[static_cast<std::size_t>(i)];
    const std::unique_ptr<TDiscountPadForm> pad = linePad();
    // The cast gives null for a pad of another type, which then simply goes without these two
    // switches.
    if (auto* payment = dynamic_cast<TNumPadPForm*>(pad.get())) {
      payment->allowKeys = (rights.update & (1 << 11)) != 0;
      payment->allowDiscount = (rights.update & (1 << 12)) != 0;
    }
    // The pad's discount base is the list price, while its box starts at the line's present price.
    // For a line listed at 100 and now at 80, the base is 100 and the box shows 80.
    pad->discountBase = l.listPrice.toDouble();
    pad->num.setText(formatMoney(l.price, false, f.core().settings().decimals));
    pad->dPanel.Visible = true;
    pad->grid.Visible = false;
    if (pad->ShowModal() != ui::mrOk) return true;
    ::typedAmount(pad->num.Text(), &f);  // not an amount: the conversion message
    Money price;
    try {
      price = Money::parse(pad->num.Text());
    } catch (const MoneyTextError&) {
      return true;  // not an amount: the line keeps its price
    }
    f.takeHeader();
    f.core().setLinePrice(i, price);
  } else {
    return false;
  }
  showEditedLine(f);
  return true;
}

// The counterpart of editLineCell() for text typed straight into a cell: no pad opens, and false
// tells the caller that the text was not accepted. Rows whose product is 0 are free rows and take
// neither quantity nor price.
bool keyIntoLineCell(TSalesScreen& f, int col, int row, const std::string& typed) {
  const int i = row - 1;
  const bool line = i >= 0 && i < static_cast<int>(f.order().lines.size()) &&
                    f.order().lines[static_cast<std::size_t>(i)].product != 0;
  if (line && col == 3) {
    const std::optional<std::int32_t> quantity = wholeNumberOf(typed);
    if (!quantity) return false;
    f.takeHeader();
    if (!f.core().setLineQuantity(i, *quantity, f.orderRights().mayReduceStored())) return false;
  } else if (line && col == 4) {
    Money price;
    try {
      price = Money::parse(typed);
    } catch (const MoneyTextError&) {
      return false;
    }
    f.takeHeader();
    f.core().setLinePrice(i, price);
  } else if (f.face().nightMarketLayout && col == 1) {
    // The night market's entry line: the product id typed so far waits in
    // its cell for the line grid's Enter, which enters it.
    f.grid.Cells[col][row] = typed;
    return true;
  } else {
    return false;  // the line's own records (ids, marks) are not typed
  }
  showEditedLine(f);
  return true;
}

// showFigures() has to run first, because the receive box copies the text of the payable box; the
// other way round it would get the amount from before the edit.
void showEditedLine(TSalesScreen& f) {
  f.showLines();
  f.showFigures();
  f.receive.setText(f.payable.Text());
  f.change.setText("0");
}

bool tapLineCell(TSalesScreen& f, int col, int row, bool& canSelect) {
  f.showOptionGrid(col > 10);
  if (row <= 0) return false;
  canSelect = false;
  f.packageInsertMode = false;
  f.currentRow = row;
  // A row below the last line is still a handled tap: with 5 lines, row 6 becomes current but
  // there is nothing to edit.
  if (row - 1 >= static_cast<int>(f.order().lines.size())) return true;
  if (f.option.Visible) f.loadOptions(row);
  f.takeHeader();
  return editLineCell(f, col, row);
}

// The core gets the cell's text, not its position, so an empty cell is no choice.
void chooseOptionCell(TSalesScreen& f) {
  const int col = f.option.Col(), row = f.option.Row();
  if (col < 0 || row < 0 || f.currentRow < 1) return;
  const std::string cell = f.option.Cells[col][row];
  if (cell.empty()) return;
  f.takeHeader();
  f.core().chooseOption(f.currentRow - 1, cell);
  // (The grid keeps its selected cell: moving it would count as a tap.)
  if (f.face().optionGridRebuilt) f.loadOptions(f.currentRow);
  f.showLines();
  f.showFigures();
}

void removeCurrentLine(TSalesScreen& f) {
  const int i = f.currentRow - 1;
  if (f.currentRow < 1 || i >= static_cast<int>(f.order().lines.size()) ||
      f.order().lines[static_cast<std::size_t>(i)].product == 0)
    return;
  f.takeHeader();
  // The night market removes any line after its question and keeps the
  // grid's rows: a free row takes the removed one's place at the end.
  const bool night = f.face().nightMarketLayout;
  // Counted before the removal, as the loop below refills up to this number: 10 rows of which one
  // goes leave 9, and one free row is added.
  const std::size_t rows = f.order().lines.size();
  if (!f.core().removeLine(i, night || f.orderRights().mayReduceStored())) return;
  while (night && f.order().lines.size() < rows) {
    f.order().lines.push_back(freeOrderLine());
  }
  f.showLines();
  showRemovedLines(f);
  f.showFigures();
}

// Unlike a typed code, a picked product drops a pending price from the entry place. A negative
// line in the result means no line to go to, and the current row stays.
void enterPickedProduct(TSalesScreen& f, const PickedProduct& picked) {
  f.takeHeader();
  EntryPlace place = f.entryPlace(false);
  place.pendingPrice.reset();
  f.order().currentLine = f.currentRow - 1;
  const EntryResult r = f.core().enterPicked(picked, place);
  if (r.line >= 0) f.currentRow = r.line + 1;
  f.showLines();
  f.showFigures();
  f.barcode.setText("");
}

// False only when the touch chooser is switched off, so the caller can take another way; a
// cancelled or empty choice still returns true.
bool insertByTouch(TSalesScreen& f) {
  if (!currentSystemOption->soTouch) return false;
  if (productListForm == nullptr) return true;
  std::optional<PickedProduct> picked;
  {
    TSOTouchForm chooser(&f);
    chooser.chooserMode = 0;
    if (chooser.ShowModal() != ui::mrOk) return true;
    // The choice is read from the product list's grid while the chooser still exists; the block
    // then closes the chooser before the product is entered.
    picked = pickerSelection();
  }
  if (picked && picked->product > 0) enterPickedProduct(f, *picked);
  return true;
}

// pickCustomer() giving 0 or less means nobody was chosen: the cashier goes back to the number box
// and the order is not touched.
void findCustomerFor(TSalesScreen& f) {
  WWWconnection* link = f.link;
  if (!f.core().settings().face.customerLookup || !f.savePrintButton.Visible || link == nullptr) return;
  if (f.Visible) {
    f.PageControl1.Visible = true;
    f.PageControl1.setActivePageIndex(3);
  }
  // One customer of the number and name is taken at once; otherwise the
  // customer list offers them (the list sends the typed texts as values).
  const std::int32_t found = pickCustomer(&f, link, f.customerId.Text(), f.customer.Text());
  if (found <= 0) {
    if (f.Visible && f.customerId.CanFocus()) f.customerId.SetFocus();
    return;
  }
  f.takeHeader();
  f.core().showCustomer(found);
  f.showCustomerBoxes();
  f.showFigures();
  f.customerId.SelectAll();
}

// Turns a row of the product list, which holds texts, into the core's form. A price text that is
// no amount becomes 0 instead of stopping the pick.
PickedProduct pickedOf(const ::PickedProduct& row) {
  PickedProduct p;
  p.product = row.oid;
  p.name = row.name;
  p.barcode = row.barcode;
  try {
    p.listPrice = Money::parse(row.price);
  } catch (const MoneyTextError&) {
    p.listPrice = Money();
  }
  p.stock = parseIntText(row.stock);
  return p;
}

// A code goes before a name, and with neither the list is only set to the branch. Exactly one hit
// is taken without asking; 0 hits or 7 open the list, and of several rows chosen there only the
// first counts.
std::optional<PickedProduct> pickProductAt(std::int32_t branch, const std::string& code, const std::string& name) {
  if (productListForm == nullptr) return std::nullopt;
  TProductListForm& picker = *productListForm;
  ::PickedProduct row;
  int found = 0;
  if (!code.empty()) {
    found = picker.search(branch, ProductSearchBox::barcode, code);
  } else if (!name.empty()) {
    found = picker.search(branch, ProductSearchBox::name, name);
  } else {
    picker.chooseBranch(branch);
  }
  if (found == 1) {
    row = picker.product(1);
  } else {
    if (!picker.pick()) return std::nullopt;
    const std::vector<::PickedProduct> chosen = picker.picked();
    if (chosen.empty()) return std::nullopt;
    row = chosen.front();
  }
  if (row.oid <= 0) return std::nullopt;
  return pickedOf(row);
}

std::optional<PickedProduct> pickerSelection() {
  if (productListForm == nullptr) return std::nullopt;
  TProductListForm& list = *productListForm;
  const int r = list.grid.Row();
  // Row 0 is the heading, and rows beyond the data count hold no product.
  if (r < 1 || r > list.dataRowCount()) return std::nullopt;
  return pickedOf(list.product(r));
}

// Returns an index into `prices`, or -1 when the list is cancelled. Option i sits in row i + 1, so
// choosing row 3 returns 2.
int chooseOptionPriceIn(TLForm& owner, const std::vector<OptionPrice>& prices, int d) {
  TListForm list(&owner);
  list.actionPanel.Visible = false;
  // The headers stay in named strings because setColumns() is given pointers into them.
  const std::string nameHeader = owner.getString("Name", "名稱"), priceHeader = owner.getString("Price", "售價");
  ui::kit::setColumns(list.grid, {{"ID", 1}, {nameHeader.c_str(), 400}, {priceHeader.c_str(), 200}});
  list.title.Caption = "請選擇";
  list.clickToChoose = true;
  list.grid.setRowCount(static_cast<int>(prices.size()) + 1);
  list.grid.setFixedRows(1);
  for (std::size_t i = 0; i < prices.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    list.grid.Cells[0][row] = std::to_string(prices[i].option);
    list.grid.Cells[1][row] = prices[i].name;
    list.grid.Cells[2][row] = formatMoney(prices[i].price, false, d);
  }
  if (list.ShowModal() != ui::mrOk) return -1;
  return list.chosenRow() - 1;
}

// Returning early leaves the photo as it is; once the server has been asked, a failed or empty
// answer clears it, so that another line's photo does not remain.
void showLinePhoto(WWWconnection* link, const ui::TStringGrid& grid, int row, ui::TImage& photo) {
  if (row < 1 || row >= grid.RowCount() || link == nullptr) return;
  const std::string& product = grid.cell(0, row);
  if (product.empty() || !currentSystemOption->showPhoto) return;
  putString(*link, "ProductPhoto");
  putValue<std::int32_t>(*link, wholeNumberOr(product, 0, WholeText::leading));
  std::string bytes;
  try {
    if (exchange(*link, SELECT)) {
      const std::int32_t length = getValue<std::int32_t>(*link);
      // The announced length is checked against what the reply still holds before memory is
      // reserved: 5000 announced with 300 left yields no photo.
      if (length > 0 && static_cast<std::size_t>(length) <= bytesLeft(*link)) {
        bytes.resize(static_cast<std::size_t>(length));
        getBytes(*link, bytes.data(), bytes.size());
      }
    }
  } catch (const LinkError&) {
    bytes.clear();
  }
  if (bytes.empty() || !photo.Picture.loadFromBytes(bytes)) photo.Picture.Clear();
  photo.Invalidate();
}


}  // namespace orders
