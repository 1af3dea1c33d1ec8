// The screen layer's members that run the routines every face shares
// (face_*.h): a key, tap or scan of the cashier, and a question of the order
// core, handed to its routine. The routines take a TSalesScreen& and stand
// on sales_screen.h; these members stand on both, apart from the layer's
// own (sales_screen.cpp: making, binding, layout, the boxes and the core),
// which include no routine.
#include "client/orders/sales_screen.h"

#include <algorithm>
#include <functional>

#include "client/orders/core/held_order_request.h"
#include "client/orders/face_actions.h"
#include "client/orders/face_entry.h"
#include "client/orders/face_panels.h"
#include "client/orders/face_startup.h"
#include "client/orders/face_tender.h"
#include "client/orders/face_touch.h"
#include "client/devices/till_devices.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"

using namespace ui;

// Readies a bound screen for an order, in an order that matters: readTerminalRecords fills
// polePort before the pole display is written, and the settings are completed before makeCore
// takes them. order() is first used after makeCore. TSOForm calls this last in its constructor,
// once its controls are placed.
void TSalesScreen::startScreen(orders::OrderSettings settings) {
  // Null when there is no session link. The members below pass this pointer on as it is, so the
  // routines receive the null too.
  link = sessionLink() != nullptr ? &sessionLink()->connection : nullptr;
  transDate.setDateTime(Now());
  // Both sizes must match exactly: 1024 x 768 is maximised, while 1280 x 768 keeps the window
  // state it had.
  if (Screen().Width == 1024 && Screen().Height == 768) WindowState = TWindowState::wsMaximized;
  orders::setUpLineGrid(*this);
  readTerminalRecords();
  // The weight line follows the shop's sales-by-country switch, on the
  // alternate screen its own order-weight switch.
  settings.weighOrders =
      settings.face.alternateSwitches ? clientSettings().showOrderWeight : clientSettings().salesByCountry;
  // The settings are moved into the core here, so weighOrders had to be set above, and nothing
  // below may read the local copy again. Later readers go through core().settings().
  makeCore(std::move(settings));
  orders::Order& o = order();
  o.orderPaymentIds = {};
  o.orderSoCategoryId = 0;
  writePoleDisplay(polePort, "0", 1);
  if (localDatabase().isOpen()) localDatabase().commit();
  // Zero marks an order not yet stored. TSOForm::FormShow tests for it to start a new order, and
  // openCopyOf sets it again to turn a loaded order into a new one.
  o.orderOid = 0;
  // A starting target only: TSOForm::FormShow moves it to the barcode box when that box and the
  // form are visible.
  keypadTarget = &receive;
  keypadFresh = true;
  category.Cells[0][0] = "";
  singleCopyReceipt = true;
  PageControl1.setActivePageIndex(0);
  printKind = 0;
  catGrid.setCol(0);
  grid.setCol(6);
  packageSlotMode = packageInsertMode = false;
  o.completed = false;
  noReceiptPrint = noProductPrint = false;
  // The floor plan decides whether the service charge starts ticked. The order's flag is then read
  // back from the box, so the two begin in agreement. A stored order overwrites the tick later, in
  // showOrderBoxes.
  feeLabel.setChecked(currentFloorPlan->hasServiceCharge);
  o.feeOn = feeLabel.Checked();
  newLineQuantity = 1;
  stickerPrinting = true;
  o.lastPackageNo = 0;
}

// Copies the terminal's device record into the screen's own fields. It has to run before anything
// is sent to the pole display, because polePort gets its value here.
void TSalesScreen::readTerminalRecords() {
  const orders::TerminalDevices t = orders::readTerminalDevices(receipt);
  drawerPort = t.drawerPort;
  polePort = t.polePort;
  invoiceWanted = t.needInvoice;
}

// ---- OrderPrompts, OrderDevices, OrderViews ------------------------------------------------

std::int32_t TSalesScreen::chooseTransferSource(const std::vector<orders::StockRow>& rows) {
  // The core asks and the routine answers through the screen; its result goes back to the core
  // unchanged.
  return orders::chooseTransferSourceIn(*this, link, rows);
}

void TSalesScreen::insertQuickTransfer(std::int32_t fromBranch, std::int32_t toBranch, const std::string& code) {
  orders::quickTransferIn(*this, link, branch, fromBranch, toBranch, code);
}

// A rate set by the core takes the same path as one typed by the cashier: it is written into the
// box, and then enterDiscountRate runs, as it does on Enter in discountRateKeyPress. The text must
// therefore be in the box before the call.
void TSalesScreen::applyDiscountRate(orders::Rate rate) {
  // The customer's rate as the face's rules write it (-1: two decimals).
  discountRate.setText(orders::formatNumber(rate, face().rateInShopDecimals ? core().settings().decimals : -1));
  orders::enterDiscountRate(*this);
}

int TSalesScreen::chooseOptionPrice(const std::vector<orders::OptionPrice>& prices) {
  return orders::chooseOptionPriceIn(*this, prices, core().settings().decimals);
}

// Searches under this screen's branch. insertItemActionExecute passes two empty strings, having no
// code or name to start from. An empty optional means that nothing was picked, so callers test it
// before reading the product.
std::optional<orders::PickedProduct> TSalesScreen::pickProduct(const std::string& code, const std::string& nameText) {
  return orders::pickProductAt(branchId, code, nameText);
}

bool TSalesScreen::takeDealItem(const std::string& productName) { return orders::takeDealItemOn(*this, productName); }

// ---- CheckoutFace ----------------------------------------------------------------------------

bool TSalesScreen::tender(bool padNeeded) {
  // When the pad is needed its outcome is the answer, and the receipt setting below is not read.
  if (padNeeded) return orders::checkoutTender(*this, true);
  if (face().tenderReadsNoReceiptPrint) {
    dbCursor<ReceiptSetting> setting;
    // The open test comes first, so a closed local database is not queried. If it is closed or the
    // table has no row, noReceiptPrint keeps the value it had, which startScreen set to false.
    if (localDatabase().isOpen() && setting.selectAll() > 0) noReceiptPrint = setting.current()->noReceiptPrint;
  }
  // Without the pad there is nothing to refuse, so checkout goes on whether or not a setting was
  // found.
  return true;
}

bool TSalesScreen::invoiceNumbers(orders::InvoiceNumbers& numbers) { return orders::readInvoiceNumbers(numbers); }

// Counterpart of invoiceNumbers: that one fills the caller's structure and reports whether it
// could, this one puts the numbers back.
void TSalesScreen::storeInvoiceNumbers(const orders::InvoiceNumbers& numbers) { orders::keepInvoiceNumbers(numbers); }

void TSalesScreen::noteLastAmount(orders::Money total) { orders::keepLastAmount(total); }

// ---- window events -----------------------------------------------------------------------------

void TSalesScreen::clearOrder() {
  // printKind is put back to 0 as in startScreen, so a print choice made for the cleared order
  // does not carry over to the next.
  orders::clearOrderScreen(*this);
  printKind = 0;
}

// ---- keys ------------------------------------------------------------------------------------

void TSalesScreen::savePrintActionExecute(TObject*) {
  // The screen is handed over twice, once as the screen and once as the checkout's face, whose
  // members are tender, invoiceNumbers and the others above. The modal result is set only when
  // checkout succeeds; otherwise the order stays open on the screen.
  if (orders::checkoutOn(*this, *this)) ModalResult = orders::screen_result::settled;
}

void TSalesScreen::receiveActionExecute(TObject*) { orders::showPaymentPage(*this); }
void TSalesScreen::searchActionExecute(TObject*) { orders::searchCustomerAgain(*this); }

void TSalesScreen::idActionExecute(TObject*) { orders::selectFreeLine(*this); }

// Tries the touch board first and falls back to the product list. If insertByTouch reports that it
// handled the request, the list is not opened.
void TSalesScreen::insertItemActionExecute(TObject*) {
  // Hiding any one of the button, the barcode box or their panel closes this way of adding items.
  if (!addItemButton.Visible || !barcode.Visible || !Panel5.Visible) return;
  if (orders::insertByTouch(*this)) return;
  const std::optional<orders::PickedProduct> picked = pickProduct(std::string(), std::string());
  // Two ways to have no product: an empty optional, or a pick whose product number is 0 or less.
  // Both leave the order as it was.
  if (picked && picked->product > 0) orders::enterPickedProduct(*this, *picked);
}

void TSalesScreen::resetActionExecute(TObject*) { orders::resetLineLayout(*this); }

// ---- item entry and tender -------------------------------------------------------------------

void TSalesScreen::barcodeKeyPress(TObject* sender, char& key) {
  // Other characters pass through to the box untouched; the entry runs on Enter alone.
  if (key != '\r') return;
  // Clearing the character uses up the Enter, so the box does not handle it as well. The other key
  // handlers here do the same.
  key = 0;
  // A null sender marks a call made from code instead of from a key press, and the routine is told
  // so by the flag.
  orders::enterBarcode(*this, sender == nullptr);
}

void TSalesScreen::receiveKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  // The sender goes along because the tender has more than one box and the routine needs to know
  // which was entered.
  orders::enterTenderBox(*this, sender);
}

void TSalesScreen::receiveLabelClick(TObject* sender) { orders::openTenderPad(*this, sender); }

void TSalesScreen::paymentChange(TObject* sender) { orders::paymentBoxChanged(*this, sender); }

void TSalesScreen::Button1Click(TObject* sender) {
  // The button's caption is the key: it is what pressPadKey receives. Changing a caption on the
  // pad therefore changes what the key sends. A sender that is not a button is ignored.
  if (const auto* key = dynamic_cast<const TButton*>(sender)) orders::pressPadKey(*this, key->Caption);
}

void TSalesScreen::nameKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterProductByName(*this);
}

void TSalesScreen::findCustomer() { orders::findCustomerFor(*this); }

// ---- the line grid ---------------------------------------------------------------------------

void TSalesScreen::gridSelectCell(TObject*, int col, int row, bool& canSelect) {
  if (caretMove) return;  // the screen moves its own caret: no cell action
  // tapLineCell is asked first, even for the heading row. The row test then stops row 0 and below,
  // which must not reach the index below: 0 - 1 turned into an unsigned size would be a huge
  // number.
  if (orders::tapLineCell(*this, col, row, canSelect) || row <= 0) {
    grid.Invalidate();
    return;
  }
  // Grid row 0 is the heading, so row 3 of the grid is lines[2].
  const std::size_t i = static_cast<std::size_t>(row - 1);
  // Holds for a line that belongs to a set meal (package above 0) tapped in column 1, on a face
  // that does not swap products in package mode. Other taps go on to showBoardOfLine.
  if (col == 1 && order().lines[i].package > 0 && !face().swapInPackageMode) {
    // The next product entered joins this set meal, below this line.
    productPanelClick(nullptr);
    // Set after the switch to the product board, so the mode stands whatever that switch does to
    // the flags.
    packageInsertMode = true;
    return;
  }
  orders::showBoardOfLine(*this, row);
}

void TSalesScreen::gridMouseDown(TObject* sender, TMouseButton, TShiftState, int x, int y) {
  // One handler serves both grids. A sender other than dgrid is taken to be the main line grid.
  orders::pressLineCell(*this, sender == &dgrid ? dgrid : grid, x, y);
}

// The orders:: qualifier is needed: inside the class the plain name would find this member instead
// of the shared routine.
void TSalesScreen::removeCurrentLine() { orders::removeCurrentLine(*this); }

void TSalesScreen::pageDownButtonClick(TObject*) { orders::pageLineGrid(*this, +1); }
void TSalesScreen::pageUpButtonClick(TObject*) { orders::pageLineGrid(*this, -1); }

void TSalesScreen::showProductPhoto() { orders::showLinePhoto(link, grid, currentRow, photo); }
void TSalesScreen::photoClick(TObject*) { orders::viewPhoto(*this); }

// ---- options ---------------------------------------------------------------------------------

void TSalesScreen::optionClick(TObject*) { orders::chooseOptionCell(*this); }
void TSalesScreen::optionButtonClick(TObject*) { orders::freeTextOption(*this); }
void TSalesScreen::optionPanelClick(TObject*) { orders::showOptionPanel(*this); }
void TSalesScreen::upOptionClick(TObject*) { orders::pageOptionGrid(*this, -1); }
void TSalesScreen::nextOptionClick(TObject*) { orders::pageOptionGrid(*this, +1); }

// The cell state is passed on here, unlike in productDrawCell and catGridDrawCell, whose routines
// draw without it.
void TSalesScreen::optionDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState state) {
  orders::drawOptionCell(*this, col, row, rect, state);
}

// ---- the boards ------------------------------------------------------------------------------

void TSalesScreen::packagePanelClick(TObject* sender) {
  // A null sender means the call came from code, as when FormShow starts on the set meals. It then
  // switches the board and does not open the set-meal screen, even where the shop and the face
  // allow it.
  if (currentSystemOption->packagePop && sender != nullptr && face().setMealPopUp) {
    takeSetMealScreen();
    // Once the set-meal screen is done the product board comes back, so the package board is not
    // left active behind it.
    productPanelClick(nullptr);
    return;
  }
  // The two flags exclude each other and must be set before loadCategories, which returns at once
  // when both are false.
  packagePanelActive = true;
  productPanelActive = false;
  loadCategories();
}

void TSalesScreen::loadCategories() {
  if (!productPanelActive && !packagePanelActive) return;  // the option panel shows no categories
  orders::loadBoardCategories(*this);
}

void TSalesScreen::categoryClick(TObject* sender) { orders::fillProductBoard(*this, sender); }
void TSalesScreen::productClick(TObject*) { orders::tapProductBoard(*this); }

void TSalesScreen::productDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  orders::drawProductCell(*this, col, row, rect);
}

// Buttons 1 and 2 page the products forward and back, 3 and 4 the categories. The last argument is
// true for the category board.
void TSalesScreen::XiButton1Click(TObject*) { orders::pageTouchBoard(*this, product, +1, false); }
void TSalesScreen::XiButton2Click(TObject*) { orders::pageTouchBoard(*this, product, -1, false); }
void TSalesScreen::XiButton3Click(TObject*) { orders::pageTouchBoard(*this, category, +1, true); }
void TSalesScreen::XiButton4Click(TObject*) { orders::pageTouchBoard(*this, category, -1, true); }

// Also called with a null sender by TSOForm::FormShow for a new order, so the sender may not be
// assumed to be a button.
void TSalesScreen::toButtonClick(TObject* sender) {
  orders::heldOrderButton(*this, sender, orders::screen_result::hold);
}

void TSalesScreen::stopButtonClick(TObject*) { orders::stopSale(*this); }

// ---- the sales category, the header pads -----------------------------------------------------

void TSalesScreen::catGridSelectCell(TObject*, int col, int, bool&) { orders::chooseSoCategoryCell(*this, col); }

void TSalesScreen::catGridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  orders::drawSoCategoryCell(*this, col, row, rect);
}

void TSalesScreen::employeeClick(TObject*) { orders::chooseOrderEmployee(*this); }
void TSalesScreen::saleReportButtonClick(TObject*) { orders::salesBriefOrClear(*this); }
void TSalesScreen::Label9Click(TObject*) { orders::customerNumberPad(*this); }
void TSalesScreen::Label29Click(TObject*) { orders::orderNumberPad(*this); }
void TSalesScreen::Label34Click(TObject*) { orders::businessNumberPad(*this); }
void TSalesScreen::barcodeLabelClick(TObject*) { orders::barcodePad(*this); }
void TSalesScreen::PageControl1Change(TObject*) { orders::focusCustomerPage(*this); }
void TSalesScreen::insertCustomerButtonClick(TObject*) { orders::addOrderCustomer(*this); }
void TSalesScreen::showCustomerButtonClick(TObject*) { orders::openOrderCustomer(*this); }

// ---- discounts, deals, points, stored value, other payments ----------------------------------

void TSalesScreen::discountRateKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterDiscountRate(*this);
}

// TSOForm binds its Label30 to this handler too, so both labels open the same pad.
void TSalesScreen::Label8Click(TObject*) { orders::discountRatePad(*this); }
// In TSOForm the realAmountButton shares this handler, so a change here affects both buttons.
void TSalesScreen::noChangeButtonClick(TObject*) { orders::actualAmountPad(*this); }
void TSalesScreen::findDiscounts() { orders::listDeals(*this); }
void TSalesScreen::discountClick(TObject*) { orders::openChosenDeal(*this); }
void TSalesScreen::clearButtonClick(TObject*) { orders::clearDeals(*this); }
void TSalesScreen::discountAmountClick(TObject*) { orders::discountAmountPad(*this); }
void TSalesScreen::totalFeeClick(TObject*) { orders::serviceFeePad(*this); }

void TSalesScreen::markUseButtonClick(TObject*) { orders::chooseMarkUse(*this); }
void TSalesScreen::couponBuyButtonClick(TObject*) { orders::chooseStoredValueBuy(*this); }

void TSalesScreen::arKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterOtherPayment(*this);
}

void TSalesScreen::Label15Click(TObject*) { orders::chargeRestOn(*this); }
void TSalesScreen::Label21Click(TObject*) { orders::payByStoredValueOn(*this); }
void TSalesScreen::Label22Click(TObject*) { orders::customerHistoryOf(*this, true); }
void TSalesScreen::Label14Click(TObject*) { orders::customerHistoryOf(*this, false); }
void TSalesScreen::payLabelClick(TObject* sender) { orders::otherPaymentPad(*this, sender); }

// ---- whole-order actions ---------------------------------------------------------------------

void TSalesScreen::holdSeatButtonClick(TObject*) { orders::holdSeatCheckout(*this, *this); }
void TSalesScreen::splitButtonClick(TObject*) { orders::splitOrder(*this); }
void TSalesScreen::completeOrderButtonClick(TObject*) { orders::callOrderNumber(*this); }
void TSalesScreen::resetTimeButtonClick(TObject*) { orders::restartOrderTime(*this); }
void TSalesScreen::voidButtonClick(TObject*) { orders::voidInvoicedSale(*this); }

void TSalesScreen::deleteButtonClick(TObject*) {
  // The modal result is set only after approval; a refusal leaves the screen open with its order.
  if (orders::approveOrderDelete(*this)) ModalResult = orders::screen_result::deleted;
}

// Both print buttons use one routine; the flag tells it which of them was pressed, true for the
// second.
void TSalesScreen::noPrintButtonClick(TObject*) { orders::switchPrintFlags(*this, false); }
void TSalesScreen::noPrintButton2Click(TObject*) { orders::switchPrintFlags(*this, true); }
void TSalesScreen::rePrintButtonClick(TObject*) { orders::reprintOrder(*this); }

// ---- the boxes and the core ------------------------------------------------------------------

void TSalesScreen::showRemovedLines() { orders::showRemovedLines(*this); }

// Shows the core's entry result in the screen's boxes through the routine that the faces share.
void TSalesScreen::showEntry(const orders::EntryResult& r) { orders::showEntryResult(*this, r); }
