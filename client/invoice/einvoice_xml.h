#pragma once
// The e-invoice file: one XML file per issued e-invoice, written into an
// outbox folder for an outside program that takes it from there. The till
// writes it and never reads it back. Its line layout is fixed (the outside
// program reads it as laid out), so it is built as text, not through a DOM.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/datetime.h"

// One sale line as the order grid shows it (Big5 description; quantity,
// unit price and amount as the screen's texts).
struct EInvoiceItem {
  std::string description, quantity, unitPrice, amount;
};

struct EInvoiceData {
  std::string track;          // the two letters
  std::int64_t number = 0;    // written with 8 digits
  dbDateTime transDate;       // the sale's date and time
  std::string sellerId;       // edUniNo
  std::string sellerName;     // edCompName (Big5)
  std::string buyerId;        // the invoice dialog's business number; "" none
  std::string buyerName;      // the sale's customer (Big5); "" none
  std::string saleId;         // the sale's id: "PAGE_<id>" names the file
  int randomNumber = 0;       // 0..9998, written with 4 digits
  std::vector<EInvoiceItem> lines;
  std::string totalFee = "0", discountAmount = "0", totalAmount = "0";  // screen texts
  // The translated texts of the fee and allowance items (Big5).
  std::string serviceChargeText = "服務費", discountText = "折讓";
};

// Raised when the file cannot be written; what() names the path.
class EInvoiceFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file's bytes (UTF-8, CR LF line ends).
std::string eInvoiceXml(const EInvoiceData& data);

// The outbox of this terminal: the setting, or "<program folder>/TRN/OUT".
std::string eInvoiceOutbox();

// Writes "<outbox>/PAGE_<saleId>.xml" (made with its folders when missing,
// an older file of that name replaced) through a temporary name in the same
// folder, so the outside program never sees half a file. Returns the path.
// EInvoiceFileError when it cannot be written (nothing is left behind) or the
// sale id is not one a file can be named after.
std::string writeEInvoiceFile(const std::string& outbox, const EInvoiceData& data);

// A random number from 0 to 9998.
int eInvoiceRandomNumber();
