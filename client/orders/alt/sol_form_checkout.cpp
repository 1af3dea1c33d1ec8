// The alternate screen's receipt and checkout keys: the receipt is the
// printing room's (orders::OrderPrinting) with what the screen shows, the
// checkout the order core's.
#include "client/orders/alt/sol_form.h"

using namespace ui;

void TSOLForm::printActionExecute(TObject*) { printOrderReceipt(); }
