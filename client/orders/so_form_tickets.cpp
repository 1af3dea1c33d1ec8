// The order screen's print switches, its reprint and its size reset: the
// switches and the reprint are the order faces' shared routines
// (face_actions.h), the size reset theirs too (face_touch.h); the paper
// comes from the printing room.
#include "client/orders/face_actions.h"
#include "client/orders/face_touch.h"
#include "client/orders/so_form.h"

using namespace ui;

void TSOForm::noPrintButtonClick(TObject*) { orders::switchPrintFlags(*this, false); }

void TSOForm::noPrintButton2Click(TObject*) { orders::switchPrintFlags(*this, true); }

void TSOForm::rePrintButtonClick(TObject*) { orders::reprintOrder(*this); }

void TSOForm::resetActionExecute(TObject*) { orders::resetLineLayout(*this); }
