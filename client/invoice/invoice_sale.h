#pragma once
// A stored sale as its invoice sees it: the values the checkout's issue and
// the night market's roll read (screen texts) and write (uid, visa, init,
// count), and the record its invoice goes to the server in. Both the issue
// and the roll stand on it, so neither includes the other for it.
#include <cstdint>
#include <string>
#include <vector>

#include "client/invoice/invoice_record.h"
#include "engine/datetime.h"

struct InvoiceSale {
  std::int32_t orderOid = 0;  // the stored sale
  std::int32_t branch = 0;    // its branch (with `id`, the sale's identity)
  std::string init, count = "0";
  std::string payable = "0", totalAmount = "0";
  std::string uid, visa, heartNo, id, customer, remark, payment, change = "0";
  std::string receive = "0", receive2 = "0", receive3 = "0";
  std::string totalFee = "0", discountAmount = "0", couponBuy = "0", couponUse = "0";
  dbDateTime transDate;
  struct Line {
    std::int32_t product = 0;
    std::string lineNo, name, quantity, price, amount;
  };
  std::vector<Line> lines;
};

// The record a sale's invoice goes to the server in.
inline InvoiceRecord invoiceRecordOf(const InvoiceSale& sale) {
  InvoiceRecord r;
  r.orderOid = sale.orderOid;
  r.saleId = sale.id;
  r.branch = sale.branch;
  r.init = sale.init;
  r.count = sale.count;
  return r;
}
