// The alternate screen's item entry, tender and line editing: the core's
// operations, shown through the routines both order faces share
// (client/orders/face_entry.h); what is this screen's own is below.
#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/dialogs/touch_tiles.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/face_entry.h"
#include "client/orders/face_panels.h"
#include "client/orders/face_touch.h"
#include "client/devices/till_devices.h"
#include "client/shell/session.h"
#include "common/desktop.h"
#include "schema/product.h"
#include "schema/search_word.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"

using namespace ui;

// Copies the screen's pending entry state into one value for the shared entry routines. Being
// const, it clears nothing: a pending price or quantity stays until other code resets it.
orders::EntryPlace TSOLForm::entryPlace(bool fromPanel) const {
  orders::EntryPlace place;
  place.fromPanel = fromPanel;
  place.pendingPrice = pendingPrice;
  place.packageInsertMode = insertInPackage;
  place.productPanelActive = pressedBoard == Board::product;
  place.stickerPrinting = categoryPrintsBar;
  place.newLineQuantity = pendingQuantity;
  return place;
}

// padEnter passes the barcode box as sender, so Enter on the pad counts like Enter in the box;
// only a null sender hands on true.
void TSOLForm::barcodeKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterBarcode(*this, sender == nullptr);
}

// The sender goes along because three tender boxes share this handler.
void TSOLForm::receiveKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterTenderBox(*this, sender);
}

// The leading :: is needed: without it the name finds this member, which takes no port.
void TSOLForm::openCashDrawer() { ::openCashDrawer(drawerPort); }

std::optional<orders::PickedProduct> TSOLForm::pickProduct(const std::string& code, const std::string& nameText) {
  return orders::pickProductAt(order().branch, code, nameText);
}

int TSOLForm::chooseOptionPrice(const std::vector<orders::OptionPrice>& prices) {
  return orders::chooseOptionPriceIn(*this, prices, core().settings().decimals);
}

void TSOLForm::gridSelectCell(TObject*, int col, int row, bool& canSelect) {
  // tapLineCell runs first, even for the heading row; if it takes the tap, or the row is the
  // heading, the grid is only repainted.
  if (orders::tapLineCell(*this, col, row, canSelect) || row <= 0) {
    grid.Invalidate();
    return;
  }
  // Grid row 0 is the heading, so row 1 shows lines[0] and row 3 shows lines[2].
  const int i = row - 1;
  const orders::OrderLine& line = order().lines[static_cast<std::size_t>(i)];
  if (col == 1 && line.package > 0) {
    // The next product entered joins this set meal, below this line.
    productPanelClick(nullptr);
    // entryPlace hands this flag on as packageInsertMode. The return then skips showBoardOfLine,
    // so the product board just opened stays up.
    insertInPackage = true;
    return;
  }
  orders::showBoardOfLine(*this, row);
}

// Both grids share this handler; a sender other than dgrid counts as the main grid.
void TSOLForm::gridMouseDown(TObject* sender, TMouseButton, TShiftState, int x, int y) {
  orders::pressLineCell(*this, sender == &dgrid ? dgrid : grid, x, y);
}

void TSOLForm::insertItemActionExecute(TObject*) {
  if (!addItemButton.Visible || !Panel5.Visible || productListForm == nullptr) return;
  // The touch way goes first; the product list is asked only when it returns false.
  if (orders::insertByTouch(*this)) return;
  const std::optional<orders::PickedProduct> picked =
      orders::pickProductAt(order().branch, std::string(), std::string());
  // A cancelled pick (no value) or a product number of 0 enters nothing.
  if (picked && picked->product > 0) orders::enterPickedProduct(*this, *picked);
}

void TSOLForm::removeLineClick(TObject*) {
  // Row 0 is the heading, so a line can be removed only from row 1 on.
  if (!removeProductButton.Visible || !Panel5.Visible || currentRow < 1) return;
  // One of the two buttons showing is enough; the removal stops only when both are hidden.
  if (!savePrintButton.Visible && !toButton.Visible) return;
  orders::removeCurrentLine(*this);
}

void TSOLForm::showProductPhoto() { orders::showLinePhoto(link, grid, currentRow, photo); }

void TSOLForm::helpActionExecute(TObject*) { openDocumentIfExists(clientStartDirectory + "/client_help/so.htm"); }

void TSOLForm::customerKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::findCustomerFor(*this);
}

void TSOLForm::optionClick(TObject*) { orders::chooseOptionCell(*this); }

void TSOLForm::upOptionClick(TObject*) { orders::pageOptionGrid(*this, -1); }

void TSOLForm::nextOptionClick(TObject*) { orders::pageOptionGrid(*this, +1); }
