#pragma once
// The till's receipts: the printing room behind orders::OrderPrinting. One
// print reads the terminal's ReceiptSetting, chooses the document by the
// print kind and the receipt box (an A4 page from the branch's layout, a
// roll-paper receipt, the designed form, or a report template), draws it
// from the order core's figures and the screen's texts, and prints the
// copies its rules give. Every sales screen prints through it.
#include <memory>

#include "client/orders/core/order.h"

class TPOSReceiptForm;

class TillPrinting : public orders::OrderPrinting {
 public:
  void printReceipt(orders::OrderCore& core, const orders::ReceiptScreen& screen) override;
  // The kitchen, bar and removal tickets (ticket_printing.cpp): the order
  // core's ticket pass on the kitchen and bar print forms and the sticker
  // form, with the terminal's ReceiptSetting and the shop's options.
  void printTickets(orders::OrderCore& core, const orders::ReceiptScreen& screen) override;
  // The roll-paper page of a receipt or held-order slip, built and not
  // printed (its form's `page`); printReceipt prints its copies.
  std::unique_ptr<TPOSReceiptForm> buildRoll(orders::OrderCore& core, const orders::ReceiptScreen& screen);

 private:
  void printA4(orders::OrderCore& core, const orders::ReceiptScreen& screen);
  void printRoll(orders::OrderCore& core, const orders::ReceiptScreen& screen);
  void printDesigned(orders::OrderCore& core, const orders::ReceiptScreen& screen);
  void printTemplate(orders::OrderCore& core, const orders::ReceiptScreen& screen);
};

// The client's one printing room (registered with the order screens).
TillPrinting& tillPrinting();
