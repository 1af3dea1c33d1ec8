#pragma once
// The tender pad as the order faces show it: a tap on a tender box's label
// (and the checkout of an order with something payable) opens the payment
// pad over that box, with the payment methods, the customer's stored value
// and the print boxes; the amount goes into the box as if typed there.
// Both TSOForm and TSOLForm call it (instantiated for the two in
// face_tender.cpp).
#include "client/orders/core/order.h"

namespace ui {
class TObject;
}

class TSalesScreen;

namespace orders {

// The payment pad over the tender box that `sender` stands for (a box or
// its label); on OK the amount and the method go into the box and are
// entered, and a stored value used passes the customer's password first.
void openTenderPad(TSalesScreen& face, ui::TObject* sender);
// The checkout's tender: with `padNeeded` the pad of the first tender box,
// false when the cashier cancelled it (the box stays as it was).
bool checkoutTender(TSalesScreen& face, bool padNeeded);
// The order customer's stored-value password, checked by the server (a
// customer without one passes unasked); the typed text never stays.
bool customerPasswordAccepted(TSalesScreen& face);
// F3 on a face: the core's checkout (`checkout` is the face's side of it)
// with the save key shut while it runs, then the lines, figures and buyer
// number shown again. True when the order is settled (the face ends with
// result 6).
bool checkoutOn(TSalesScreen& face, CheckoutFace& checkout);

// The terminal's offline e-invoice numbers (its InvoicePort row): false when
// it has none to check. Stored back after the check, so a skipped number
// stays skipped.
bool readInvoiceNumbers(InvoiceNumbers& numbers);
void keepInvoiceNumbers(const InvoiceNumbers& numbers);
// The settled order's total as the terminal's last amount (BusinessTime).
void keepLastAmount(Money total);

}  // namespace orders
