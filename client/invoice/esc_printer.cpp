/*
 * Builds an invoice as a list of print lines and sends it to a serial printer. Headers, the item
 * list and the payment texts are set first; PrepareData turns them into the body, page by page,
 * and DoPrint joins the body into one job. Names are cut to a byte width before they are padded,
 * which keeps the columns aligned. What the printer answers during a send arrives through the
 * port's callback and gathers in receivedData.
 */
#include "client/invoice/esc_printer.h"

#include <cstdio>

namespace {

constexpr Currency kLargestPrice = 999999 * kCurrencyUnit;

std::string blanks(std::ptrdiff_t n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string(); }

std::string tooLarge(const std::string& cutName) { return "錯誤 " + cutName + " 價格大於999999"; }

}  // namespace

const char* const DevicePortNames[9] = {"None", "LPT1", "LPT2", "COM1", "COM2", "COM3", "COM4", "USB1", "USB2"};

std::string currencyText(Currency amount) {
  const bool negative = amount < 0;
  // Unsigned, so the most negative amount has a magnitude too.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / kCurrencyUnit);
  // The remainder is in ten-thousandths: 125000 gives 12 and 5000, which loses its end zeros and
  // becomes 12.5. Without the padding to four digits 500 would read as .5 instead of .05.
  std::uint64_t fraction = magnitude % kCurrencyUnit;
  if (fraction != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04llu", static_cast<unsigned long long>(fraction));
    std::string f = digits;
    while (f.back() == '0') f.pop_back();
    text += "." + f;
  }
  return text;
}

std::string cutToBytes(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size() && out.size() < width) {
    const bool doubleByte = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size();
    if (!doubleByte) {
      out += text[i++];
    } else if (out.size() + 2 <= width) {
      out.append(text, i, 2);
      i += 2;
    } else {
      // At width 3, two double-byte characters give the first one and a blank.
      out += ' ';  // half a character is no character
      break;
    }
  }
  return out;
}

// ---- the item list -----------------------------------------------------------------------------

int TInvoiceLineItemList::Add(TInvoiceLineItem* item) {
  items.push_back(item);
  return GetCount() - 1;
}

std::int32_t TInvoiceLineItemList::Last() {
  position = GetCount();
  return position;
}

void freeLineItems(TInvoiceLineItemList* list) {
  if (list == nullptr) return;
  for (TInvoiceLineItem* item : list->items) delete item;
  delete list;
}

// ---- the printer -----------------------------------------------------------------------------

TESCPrinter::TESCPrinter() : comPort(std::make_unique<ComPort>()) {
  // Capturing this holds because the printer owns the port and cannot be copied.
  comPort->OnRxChar = [this](int count) { ComPort1RxChar(count); };
}

TESCPrinter::~TESCPrinter() = default;

void TESCPrinter::SetPortNum(const std::string& name) {
  portName = name;
  comPort->Port = name;
}

void TESCPrinter::SetDevicePort(TDevicePort port) {
  const int i = static_cast<int>(port);
  // A value out of range becomes "None", which like the LPT and USB names resolves to no device.
  comPort->Port = DevicePortNames[i >= 0 && i < 9 ? i : 0];
}

int TESCPrinter::Add(const std::string& line) {
  bodyLines.push_back(line);
  return static_cast<int>(bodyLines.size()) - 1;
}

void TESCPrinter::AddStings(const std::vector<std::string>& lines) {
  bodyLines.insert(bodyLines.end(), lines.begin(), lines.end());
}

void TESCPrinter::Intialize() { comPort->Send("\x1b@"); }

void TESCPrinter::DoPrint() {
  std::string job;
  for (const std::string& line : bodyLines) job += line + "\r\n";
  job += '\x0c';
  comPort->Send(job);
}

void TESCPrinter::ComPort1RxChar(int count) { receivedData += comPort->Read(count); }

// ---- the invoice printer -----------------------------------------------------------------------

TInvoicePrinter::~TInvoicePrinter() { freeLineItems(lineItems); }

TInvoiceLineItemList* TInvoicePrinter::AddLineItems(TInvoiceLineItemList* list) {
  // Handing over the list already held must not free it.
  if (list != lineItems) {
    freeLineItems(lineItems);
    lineItems = list;
  }
  return lineItems;
}

void TInvoicePrinter::PrepareData() {
  // Each preparation builds the whole job: a second print sends the same
  // invoice, never the items twice.
  Clear();
  TInvoiceLineItemList empty;
  TInvoiceLineItemList& list = lineItems != nullptr ? *lineItems : empty;
  // A former preparation leaves the cursor at the end, so it is rewound.
  list.First();
  Currency total = 0;
  AddStings(headerLines);
  const int perPage = twoLines ? 8 : 17;
  // Rounds up: 17 one-line items make 1 page, 18 make 2.
  const int pages = (list.GetCount() + perPage - 1) / perPage;
  int page = 1;
  int done = 0;
  while (!list.IsLast()) {
    const TInvoiceLineItem& item = *list.CurrentItem();
    const std::string price = item.GetPriceString();
    if (!twoLines) {
      const std::string name16 = cutToBytes(item.name, 16);
      // The throw leaves the body half built, so nothing may be printed until a later preparation
      // succeeds.
      if (item.price > kLargestPrice) throw EInvoicePrintError(tooLarge(name16));
      const auto priceWidth = static_cast<std::ptrdiff_t>(price.size());
      // Name 16, blank, price 6 and "T" fill 24 columns.
      Add(name16 + blanks(16 - static_cast<std::ptrdiff_t>(name16.size())) + " " + blanks(6 - priceWidth) + price + "T");
    } else {
      const std::string name24 = cutToBytes(item.name, 24);
      Add(name24);
      if (item.price > kLargestPrice) throw EInvoicePrintError(tooLarge(name24));
      const auto width = static_cast<std::ptrdiff_t>(item.detail.size() + price.size());
      // Also 24 columns: "35 X2" with price 70 gets 15 blanks in front.
      Add(blanks(22 - width) + item.detail + " " + price + "T");
    }
    total += item.price;
    list.Next();
    ++done;
    // The second test keeps a full last page from being followed by an empty one.
    if (done % perPage == 0 && !list.IsLast()) {
      Add("第" + std::to_string(page) + "/" + std::to_string(pages) + "頁");
      Add("\x0c");
      AddStings(headerLines);
      ++page;
    }
  }
  Add("合計:$" + currencyText(total) + "元");
  if (!receivedText.empty()) Add("收取:$" + receivedText + "元");
  if (!changeText.empty()) Add("找零:$" + changeText + "元");
  if (!paymentText.empty()) Add(paymentText + ":$" + receivedText + "元");
}

// The length is given because the zero byte would end a plain literal.
void TInvoicePrinter::OpenDrawer() { comPort->Send(std::string_view("\x1bp\x00\x0a\x0a", 5)); }

void TInvoicePrinter::GetDrawerState() { comPort->Send(std::string_view("\x1bt\x00", 3)); }

// The literal is split since "a" would be read as another hex digit.
void TInvoicePrinter::AutoStatusBack() { comPort->WriteStr("\x1d" "a"); }
