// The alternate screen's touch grids: paging, drawing, the free-text
// option, stop-sale, the photo viewer, the customer page and the layout
// reset, bound to the routines every order face shares
// (client/orders/face_touch.h).
#include <functional>

#include "client/dialogs/touch_tiles.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/face_touch.h"
#include "ui/form_kit.h"

using namespace ui;

// Connects the controls to their handlers. Each binding holds a plain pointer to this form, so the
// form must stay at the same address for as long as its controls can raise events.
void TSOLForm::bindTouch() {
  // These four grids paint their cells through the OnDrawCell handlers set below, so the built-in
  // drawing is switched off.
  for (TStringGrid* g : {&category, &product, &option, &catGrid}) g->DefaultDrawing = false;
  XiButton1.OnClick = std::bind_front(&TSOLForm::XiButton1Click, this);
  XiButton2.OnClick = std::bind_front(&TSOLForm::XiButton2Click, this);
  XiButton3.OnClick = std::bind_front(&TSOLForm::XiButton3Click, this);
  XiButton4.OnClick = std::bind_front(&TSOLForm::XiButton4Click, this);
  pageDownButton.OnClick = std::bind_front(&TSOLForm::pageDownButtonClick, this);
  pageUpButton.OnClick = std::bind_front(&TSOLForm::pageUpButtonClick, this);
  optionButton.OnClick = std::bind_front(&TSOLForm::optionButtonClick, this);
  option.OnDrawCell = std::bind_front(&TSOLForm::optionDrawCell, this);
  product.OnDrawCell = std::bind_front(&TSOLForm::productDrawCell, this);
  category.OnDrawCell = std::bind_front(&TSOLForm::categoryDrawCell, this);
  catGrid.OnDrawCell = std::bind_front(&TSOLForm::catGridDrawCell, this);
  stopButton.OnClick = std::bind_front(&TSOLForm::stopButtonClick, this);
  photo.OnClick = std::bind_front(&TSOLForm::photoClick, this);
  PageControl1.OnChange = std::bind_front(&TSOLForm::PageControl1Change, this);
  kit::bindAction(resetAction, "resetAction", "Ctrl+R", std::bind_front(&TSOLForm::resetActionExecute, this));
  // The designed colours of the grids (drink mode recolours them at start-up).
  option.Color = static_cast<TColor>(0x80FF80);
  // A TColor holds blue, green, red from the high byte down: 0xBBFFFF is full red and green with
  // less blue, a pale yellow.
  category.Color = static_cast<TColor>(0xBBFFFF);
  product.Color = static_cast<TColor>(0xFFFFE6);
  catGrid.Color = static_cast<TColor>(0xACFFFF);
}

// The sign gives the direction, +1 for one page on and -1 for one page back. The last argument is
// false for the product board and true for the category board.
void TSOLForm::XiButton1Click(TObject*) { orders::pageTouchBoard(*this, product, +1, false); }
void TSOLForm::XiButton2Click(TObject*) { orders::pageTouchBoard(*this, product, -1, false); }
void TSOLForm::XiButton3Click(TObject*) { orders::pageTouchBoard(*this, category, +1, true); }
void TSOLForm::XiButton4Click(TObject*) { orders::pageTouchBoard(*this, category, -1, true); }
// Pages the order's lines, not a touch board, so no grid is passed along.
void TSOLForm::pageDownButtonClick(TObject*) { orders::pageLineGrid(*this, +1); }
void TSOLForm::pageUpButtonClick(TObject*) { orders::pageLineGrid(*this, -1); }
void TSOLForm::optionButtonClick(TObject*) { orders::freeTextOption(*this); }

void TSOLForm::optionDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState state) {
  // The option grid is the one whose draw state is passed on; the other three handlers leave it
  // out.
  orders::drawOptionCell(*this, col, row, rect, state);
}

void TSOLForm::productDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  orders::drawProductCell(*this, col, row, rect);
}

void TSOLForm::categoryDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  // Whether the cell is drawn as selected is worked out from the grid's own selection, not from
  // the state handed to the handler. This board also calls the tile routine directly, with its
  // grid and Memo1, where the other three go through the shared order routines.
  touch_tiles::drawCategory(category, Memo1, col, row, rect, touch_tiles::withinSelection(category, col, row));
}

void TSOLForm::catGridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  orders::drawSoCategoryCell(*this, col, row, rect);
}

// Like the handlers below, it ignores the sender and passes the whole form, so the shared routine
// works on this screen's own controls and order.
void TSOLForm::stopButtonClick(TObject*) { orders::stopSale(*this); }
void TSOLForm::photoClick(TObject*) { orders::viewPhoto(*this); }
void TSOLForm::PageControl1Change(TObject*) { orders::focusCustomerPage(*this); }
void TSOLForm::resetActionExecute(TObject*) { orders::resetLineLayout(*this); }
