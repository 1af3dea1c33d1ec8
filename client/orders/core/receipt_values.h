#pragma once
// What the receipts of an order print and what the customer display shows:
// the named values (invoice text, discount text, customer fields, earlier
// and new amounts, regular amount, discount percent) and the printed lines,
// built once here for every sales screen. A screen hands over what it shows
// beside the order (ReceiptScreen); the template receipt and the customer
// display differ only in a few rules (ValuesFor).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/orders/core/face_rules.h"
#include "client/orders/core/money.h"
#include "engine/array.h"

namespace orders {

struct Order;
struct OrderLine;

// What a sales screen shows beside the order, as its receipts read it.
struct ReceiptScreen {
  std::array<std::string, 3> paymentNames;  // texts of the three payment boxes
  std::string soCategoryName;               // text of the sales category box
  int receiptType = 1;                      // the receipt box: 0 "A4", 1 "POS", 2 "進階", 3 "FR"
  int printKind = 0;                        // 0 sales receipt, 1 pre-order, 2 pick-order print
  bool singleCopy = true;                   // a quick sale: each document once
  bool noReceiptPrint = false;              // "不需要列印收據"
  bool noProductPrint = false;              // "不需要列印貨品": no lines
  bool saved = false;                       // the screen's result is already OK (a save prints)
  std::optional<std::string> markText;      // the points box's text while it shows
  bool firstPaymentIsFirst = true;          // the first payment box is on its first entry
  std::int32_t branch = 0;                  // the branch chosen in the branch box (A4 layout)
  std::string copyMark = "副";              // the translated mark of a second copy
  // The amount boxes' texts as the screen shows them, for a face whose
  // receipts print what it shows (FaceRules::receiptShownAmounts).
  struct ShownAmounts {
    std::string total;                    // totalAmount
    std::array<std::string, 3> received;  // receive, receive2, receive3
    std::string change, unpaid;           // change, ar
  } shown;
};

// The shop's and terminal's switches the named values follow.
struct ReceiptSwitches {
  bool combinePrint = false;  // equal rows in a row print as one line
  bool printPackage = false;  // set meals print "1) name", "- name"
  bool resetInvoice = false;  // the order number prints its last 4 characters
  bool noPrintZero = false;   // the display (and a plain template) leaves lines at price 0 out
  bool useNewSetting = false; // after a save only lines new to the kitchen print
};

enum class ValuesFor { templateReceipt, customerDisplay };

// One printed line: the 13 columns of a template form's line grid; column
// 12 is the wide name (its UTF-16 text in `wideName` when the product has
// one, else the name in column 12 itself).
struct ReceiptLine {
  std::array<std::string, 13> cells;
  std::u16string wideName;
};

struct ReceiptValues {
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<ReceiptLine> lines;
  // The value of that name; "" when it was not set.
  std::string value(const std::string& name) const;
  void set(const std::string& name, std::string text);
};

// The whole-order discount as printed: a rate of 1 or more is an amount off
// (money text of -rate), a rate between 0 and 1 a fraction of the price
// (0.85 "85折", 0.9 "9折"), anything else "".
std::string discountText(Money rate, int decimals);
// The printed discount percentage, rounded up to a multiple of 5 (a
// multiple stays; below 5 it is 0).
int discountPercentShown(int percent);
// "Discount p% off" of goods sold below their regular amount; "" without a
// regular amount.
std::string discountOffText(Money regularAmount, Money goodsAmount);
// The invoice text: "" unless there is a track prefix and a number, else
// the prefix and the number as 8 digits.
std::string invoiceText(const std::string& init, std::int32_t count);
// The order number printed: its last 4 characters with resetInvoice when
// longer.
std::string invoiceNumberShown(const std::string& id, bool resetInvoice);
// The call number: the held-order number of exactly 4 characters, else the
// last 3 characters of the order number.
std::string callNumberShown(const std::string& tid, const std::string& id);
// The date text of receipts: the date, a blank, the time as "HH:MM".
std::string receiptDateText(std::int32_t stamp);
// "HH:MM" of a stamp; "00:00" when unset.
std::string timeOfDayText(std::int32_t stamp);
// Copies of a receipt document: once for a quick sale, else the count.
inline int receiptCopies(bool singleCopy, int count) { return singleCopy ? 1 : count; }
// The regular amount of an order: quantity x regular price over its lines.
Money regularAmountOf(const std::vector<OrderLine>& lines);

// One group of equal rows as the designed form prints it: consecutive rows
// of one product at one price text, their quantities and amounts summed.
struct LineGroup {
  std::size_t first = 0;  // index of the group's first line
  std::int64_t quantity = 0;
  Money amount;
};
std::vector<LineGroup> groupEqualRows(const std::vector<OrderLine>& lines, int decimals);

// A wide name stored as bytes (UTF-16, low byte first), trailing NULs cut.
std::u16string wideTextOf(const dbArray<signed char>& bytes);

// A line as the 16 cells of a sales screen's line grid.
// Money cells in `form` (the sales screen's: the decimals form).
std::array<std::string, 16> lineCells(const OrderLine& line, int decimals, MoneyForm form = MoneyForm::decimals);

}  // namespace orders
