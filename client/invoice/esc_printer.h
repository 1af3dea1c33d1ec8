#pragma once
// The serial ESC/POS invoice printer: an invoice (header lines, items with
// prices, the amounts received and returned) turned into the printer's
// byte stream page by page, and the few device commands, sent on a serial
// port that is opened for each operation and closed right after.
//
// Texts are Big5 and go out as their bytes; widths and cuts count bytes,
// which on these printers are print columns (a Chinese character takes
// two). A cut never prints half a double-byte character: the half becomes
// a blank. Port errors (platform::SerialPortError) reach the caller.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/invoice/com_port.h"

// An amount with four decimal places, in ten-thousandths.
using Currency = std::int64_t;
inline constexpr Currency kCurrencyUnit = 10000;

// The shortest decimal text of an amount: no separators, decimals only
// when it is not whole (1600, 12.5, -50).
std::string currencyText(Currency amount);

// The first `width` bytes of a Big5 text; a double-byte character that
// the cut would split becomes a blank.
std::string cutToBytes(const std::string& text, std::size_t width);

// A price too large for the printer's column stopped a job's preparation.
class EInvoicePrintError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TInvoiceLineItem {
 public:
  std::string detail;  // second line of the two-line layout ("35 X2")
  std::string name;
  Currency price = 0;

  std::string GetPriceString() const { return currencyText(price); }
};

// An ordered list of items with a cursor. It does not own its items.
class TInvoiceLineItemList {
 public:
  std::vector<TInvoiceLineItem*> items;
  std::int32_t position = 0;

  int Add(TInvoiceLineItem* item);
  void First() { position = 0; }
  void Next() { ++position; }
  std::int32_t Last();
  bool IsLast() const { return position >= GetCount(); }
  TInvoiceLineItem* CurrentItem() const { return items.at(static_cast<std::size_t>(position)); }
  std::int32_t GetCount() const { return static_cast<std::int32_t>(items.size()); }
  TInvoiceLineItem* GetItems(int index) const { return items.at(static_cast<std::size_t>(index)); }
  void SetItems(int index, TInvoiceLineItem* item) { items.at(static_cast<std::size_t>(index)) = item; }
};

enum TDevicePort { dpNone, dpLPT1, dpLPT2, dpCOM1, dpCOM2, dpCOM3, dpCOM4, dpUSB1, dpUSB2 };
extern const char* const DevicePortNames[9];

class TESCPrinter {
 public:
  TESCPrinter();
  virtual ~TESCPrinter();
  TESCPrinter(const TESCPrinter&) = delete;
  TESCPrinter& operator=(const TESCPrinter&) = delete;

  std::string portName;
  std::vector<std::string> bodyLines;
  std::vector<std::string> headerLines;
  std::unique_ptr<ComPort> comPort;
  std::string receivedData;  // bytes the printer sent back, in arrival order
  std::string receivedText, changeText, paymentText;
  bool twoLines = false;

  virtual void PrepareData() = 0;
  virtual void AutoStatusBack() = 0;

  void SetPortNum(const std::string& name);
  // The port takes the entry's name; portName stays.
  void SetDevicePort(TDevicePort port);
  void AddHeader(const std::vector<std::string>& lines) { headerLines = lines; }
  int Add(const std::string& line);
  void AddStings(const std::vector<std::string>& lines);
  void Clear() { bodyLines.clear(); }
  // ESC @.
  void Intialize();
  // Every body line with CR LF, then a form feed, in one opening.
  void DoPrint();
  void Print() { DoPrint(); }
  void ComPort1RxChar(int count);
};

class TInvoicePrinter : public TESCPrinter {
 public:
  TInvoicePrinter() = default;
  ~TInvoicePrinter() override;

  // Owned, together with its items.
  TInvoiceLineItemList* lineItems = nullptr;

  // Takes over the list (a different list held before is freed with its
  // items) and answers it.
  TInvoiceLineItemList* AddLineItems(TInvoiceLineItemList* list);
  // Builds the body afresh: the header, the items (17 a page on one line
  // each, or 8 a page on two), a page line, a form-feed line and the
  // header again at each page break, then the totals. Raises
  // EInvoicePrintError for a price above 999999.
  void PrepareData() override;
  // ESC p 0, 10, 10: the drawer on pin 2.
  void OpenDrawer();
  // ESC t 0.
  void GetDrawerState();
  // GS a, on the port as it is (closed between operations, so this
  // reaches the caller as the port's error).
  void AutoStatusBack() override;
};

// Frees a list that no printer took over, with its items.
void freeLineItems(TInvoiceLineItemList* list);
