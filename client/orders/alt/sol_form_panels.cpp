// The alternate screen's boards, deals, discounts, other payments, pads and
// keys: each handler binds this screen's controls to the routines every
// order face shares (client/orders/face_panels.h, face_entry.h), which run
// the core's operations. What is this screen's own is below.
#include <functional>

#include "client/catalogue/package_list_form.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/face_common.h"
#include "client/orders/face_entry.h"
#include "client/orders/face_panels.h"
#include "client/orders/face_tender.h"
#include "client/orders/face_touch.h"
#include "client/records/customer_list_form.h"
#include "client/devices/till_devices.h"

using namespace ui;

// Connects the controls to their handlers. A box may stand in two loops, such as couponUse,
// because one sets its key press and the other its click.
void TSOLForm::bindPanels() {
  // The cell's column and row are dropped here, so tapProductBoard gets only the form and must
  // find the tapped cell from it.
  product.OnClickCell = [this](TObject* sender, int, int) { productClick(sender); };
  optionPanel.OnClick = std::bind_front(&TSOLForm::optionPanelClick, this);
  discount.OnClick = std::bind_front(&TSOLForm::discountClick, this);
  clearButton.OnClick = std::bind_front(&TSOLForm::clearButtonClick, this);
  discountRate.OnKeyPress = std::bind_front(&TSOLForm::discountRateKeyPress, this);
  Label8.OnClick = feeRateLabel.OnClick = std::bind_front(&TSOLForm::Label8Click, this);
  markUseButton.OnClick = std::bind_front(&TSOLForm::markUseButtonClick, this);
  couponBuyButton.OnClick = std::bind_front(&TSOLForm::couponBuyButtonClick, this);
  // These five boxes share one Enter handler, which doesn't pass on which box sent it.
  for (TEdit* box : {&pay, &markDiscount, &couponUse, &ar, &couponDiscount})
    box->OnKeyPress = std::bind_front(&TSOLForm::arKeyPress, this);
  arLabel.OnClick = std::bind_front(&TSOLForm::Label15Click, this);
  // A tender box's label opens the payment pad over it.
  for (TLabel* label : {&receiveLabel, &receiveLabel2, &receiveLabel3})
    label->OnClick = std::bind_front(&TSOLForm::receiveLabelClick, this);
  // Binds only the keys that exist by now, so padKeys must be filled before bindPanels runs.
  for (auto& key : padKeys) key->OnClick = std::bind_front(&TSOLForm::Button1Click, this);
  // A tap on one of these boxes makes it the pad's target, the box padEnter later sends its Enter
  // to.
  for (TEdit* box : {&discountRate, &receive, &receive2, &receive3, &ex2, &ex3, &customerId, &pay, &couponUse, &ar,
                     &couponDiscount, &personCount, &barcode})
    box->OnClick = std::bind_front(&TSOLForm::discountRateClick, this);
  name.OnKeyPress = std::bind_front(&TSOLForm::nameKeyPress, this);
  insertCustomerButton.OnClick = std::bind_front(&TSOLForm::insertCustomerButtonClick, this);
  employee.OnClick = std::bind_front(&TSOLForm::employeeClick, this);
  saleReportButton.OnClick = std::bind_front(&TSOLForm::saleReportButtonClick, this);
  // A double click on either grid does nothing.
  grid.OnDblClick = dgrid.OnDblClick = [](TObject*) {};
  kit::bindAction(receiveAction, "receiveAction", "F4", std::bind_front(&TSOLForm::receiveActionExecute, this));
  kit::bindAction(searchAction, "尋找", "F5", std::bind_front(&TSOLForm::searchActionExecute, this));
  kit::bindAction(paymentAction, "paymentAction", "F6", std::bind_front(&TSOLForm::paymentActionExecute, this));
  kit::bindAction(barcodeAction, "barcodeAction", "F7", std::bind_front(&TSOLForm::barcodeActionExecute, this));
  kit::bindAction(nameAction, "nameAction", "F8", std::bind_front(&TSOLForm::nameActionExecute, this));
  kit::bindAction(idAction, "idAction", "F9", std::bind_front(&TSOLForm::idActionExecute, this));
  OnClose = std::bind_front(&TSOLForm::FormClose, this);
  OnDestroy = std::bind_front(&TSOLForm::FormDestroy, this);
}

// Builds the set meal list on the first call and returns the same form afterwards. The reference
// holds only until FormDestroy resets packageList_.
TPackageListForm& TSOLForm::setMeals() {
  if (!packageList_) {
    packageList_ = std::make_unique<TPackageListForm>(this);
    // Copied once, when the list is built, so link must be filled before the first call; a later
    // change of link doesn't reach this list.
    packageList_->connection = link;
    packageList_->actionPanel.Visible = false;
    // The show handler is called by hand, without showing the form, and comes last so that it
    // finds the connection set and the action panel hidden.
    packageList_->FormShow(nullptr);
  }
  return *packageList_;
}

// ---- boards ---------------------------------------------------------------------------------

void TSOLForm::productClick(TObject*) { orders::tapProductBoard(*this); }

// Lowers this panel and raises the other two. pressedBoard changes before the options are shown,
// and from then on entryPlace reports the product panel as not active.
void TSOLForm::optionPanelClick(TObject*) {
  pressedBoard = Board::option;
  optionPanel.BevelOuter = TBevelCut::bvLowered;
  productPanel.BevelOuter = packagePanel.BevelOuter = TBevelCut::bvRaised;
  orders::showOptionPanel(*this);
}

// ---- deals and the discount box ---------------------------------------------------------------

void TSOLForm::findDiscounts() { orders::listDeals(*this); }

void TSOLForm::discountClick(TObject*) { orders::openChosenDeal(*this); }

bool TSOLForm::takeDealItem(const std::string& productName) { return orders::takeDealItemOn(*this, productName); }

void TSOLForm::clearButtonClick(TObject*) { orders::clearDeals(*this); }

void TSOLForm::discountRateKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterDiscountRate(*this);
}

void TSOLForm::Label8Click(TObject*) { orders::discountRatePad(*this); }

// ---- points, stored value, other payments ----------------------------------------------------

void TSOLForm::markUseButtonClick(TObject*) { orders::chooseMarkUse(*this); }

void TSOLForm::couponBuyButtonClick(TObject*) { orders::chooseStoredValueBuy(*this); }

// Reached from the keyboard and from padEnter. Other keys pass through untouched; Enter is set to
// 0 so that the box doesn't handle it as well.
void TSOLForm::arKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterOtherPayment(*this);
}

void TSOLForm::Label15Click(TObject*) { orders::chargeRestOn(*this); }

// ---- the pads -------------------------------------------------------------------------------

void TSOLForm::receiveLabelClick(TObject* sender) { orders::openTenderPad(*this, sender); }

// The caption is the key's value: changing a pad button's caption changes what pressPadKey
// receives. A sender that isn't a button gives a null cast and is ignored.
void TSOLForm::Button1Click(TObject* sender) {
  if (const auto* key = dynamic_cast<const TButton*>(sender)) orders::pressPadKey(*this, key->Caption);
}

// Plays Enter into the target box by calling the handler its own key press would reach, so pad and
// keyboard share one path. Boxes not named here, such as pay or ar, fall to arKeyPress. The result
// is true in every case, also for a null target.
bool TSOLForm::padEnter(TEdit* target) {
  // A variable, not a literal, because the handlers take the key by reference and set it to 0.
  char enter = '\r';
  if (target == &receive || target == &receive2 || target == &receive3) receiveKeyPress(target, enter);
  else if (target == &discountRate) discountRateKeyPress(target, enter);
  else if (target == &barcode) barcodeKeyPress(target, enter);
  else if (target == &customerId) customerKeyPress(target, enter);
  else if (target != nullptr) arKeyPress(target, enter);
  // Without a box the line grid takes the Enter: it has nothing to do
  // with it, and the pad goes back to the barcode box.
  return true;
}

// Remembers the tapped box for the pad. padTyping is reset so that the typing state of the box
// before doesn't carry over to this one.
void TSOLForm::discountRateClick(TObject* sender) {
  padTarget = dynamic_cast<TEdit*>(sender);
  padTyping = false;
}

// ---- keys -----------------------------------------------------------------------------------

void TSOLForm::receiveActionExecute(TObject*) { orders::showPaymentPage(*this); }

void TSOLForm::searchActionExecute(TObject*) { orders::searchCustomerAgain(*this); }

// The shortcut can come at a moment when the box can't take the focus, so each condition is
// checked first; if one fails, the key does nothing.
void TSOLForm::paymentActionExecute(TObject*) {
  if (payment.Enabled && Visible && payment.CanFocus()) payment.SetFocus();
}

// Panel5 is checked as well because a box's own Visible can stay true while the panel is hidden.
void TSOLForm::barcodeActionExecute(TObject*) {
  if (Panel5.Visible && barcode.Visible && Visible && barcode.CanFocus()) barcode.SetFocus();
}

void TSOLForm::nameActionExecute(TObject*) {
  if (name.Visible && Visible && name.CanFocus()) name.SetFocus();
}

void TSOLForm::idActionExecute(TObject*) { orders::selectFreeLine(*this); }

// Enter looks the product up by the typed name; other keys are left to the box.
void TSOLForm::nameKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterProductByName(*this);
}

// ---- customer, employee, brief ----------------------------------------------------------------

void TSOLForm::insertCustomerButtonClick(TObject*) { orders::addOrderCustomer(*this); }

void TSOLForm::employeeClick(TObject*) { orders::chooseOrderEmployee(*this); }

void TSOLForm::saleReportButtonClick(TObject*) { orders::salesBriefOrClear(*this); }

// ---- closing --------------------------------------------------------------------------------

void TSOLForm::FormClose(TObject*, TCloseAction&) {
  // This screen keeps the layout as the cashier left it, unasked.
  orders::storeLineGridLayout(*this, grid, category, Panel3, false);
  ::writePoleDisplay(polePort, "0", 1);
  // Both captions go back to their standing texts at closing, so wording changed while the screen
  // was open isn't carried into the next showing.
  holdSeatButton.Caption = getString("HoldSeatComplete", "結帳佔位");
  toButton.Caption = getString("SHOWTO", "顯示暫存單");
}

// Ends an open deal, drops its items and destroys the set meal list while its owner, this form,
// still stands. A reference taken from setMeals is invalid afterwards, and a later call would
// build a new list.
void TSOLForm::FormDestroy(TObject*) {
  dealOpen = false;
  dealItems.clear();
  packageList_.reset();
}
