#pragma once
// The kitchen and bar paper of an order: which lines go to which
// preparation point, how a kitchen ticket numbers and orders its lines,
// which lines go out as bar tickets or stickers (one per unit, in bursts
// with a pause between them), and which removed lines are announced. Every
// sales screen prints through this one pass; the printing room supplies the
// print forms and the printers (TicketOutput), the order core the lines,
// their marks and the "Product" lookups. Nothing here changes the order or
// the lines' marks, so a second pass prints the same tickets again.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/orders/core/money.h"

struct ReceiptSetting;
struct SystemOption;
class WWWconnection;

namespace orders {

struct OrderLine;

// What a ticket pass reads of the terminal (its ReceiptSetting) and of the
// shop's options; read again at every pass.
struct TicketSettings {
  bool onePrint = false;      // every kitchen line on a ticket of its own
  bool oneNoPrint = false;    // a quantity of exactly 1 is not written after the name
  bool packagePrint = false;  // each set-meal group on a ticket of its own
  bool useHypen = false;      // the lines of a group after its first marked "-"
  bool accuPrint = false;     // equal lines added up before printing
  int deletePrint = 0;        // removal tickets: 0 none, 1 kitchen, 2 bar printer, 3 both
  double sleepSecond = 0;     // pause between bursts of bar tickets or stickers
  int sleepCount = 0;         // tickets of a burst
  int barType = 0;            // 0 bar tickets from the template, else stickers
  bool resetInvoice = false;  // the order number printed as its last 4 characters
  bool packagePop = false, packageSort = false;

  // No terminal record: every switch off.
  static TicketSettings from(const ReceiptSetting* terminal, const SystemOption& options);
};

// A product as the tickets read it (the "Product" lookup).
struct TicketProduct {
  std::string id, name;
  std::u16string uniName;  // the wide kitchen name; empty when not set
  std::int32_t category = 0;
  std::string barPrinter;
  std::vector<std::string> kitchenPrinters;  // as stored, a name listed twice kept twice
};
// The product of that object id; none when the server does not answer it
// with the record (or the link broke).
std::optional<TicketProduct> ticketProduct(WWWconnection& con, std::int32_t product);

// What a kitchen ticket prints once (its document values).
struct TicketHeader {
  std::string invoiceNo, invoiceNo3, seatNo, remark, personCount, employee, soCategory;
  std::string itemTotal, totalQuantity, packageTotal;
  std::int32_t soCategoryOid = 0;  // the print form's own lookups of the category's wide name
};

// One line of a kitchen ticket: the print form's grid columns 0 to 9 (0
// number or "-", 1 name and quantity, 2 options, 3 category, 4 price,
// 5 wide name as text, 6 unused, 7 set-meal group, 8 option ids, 9 the
// product's id, the sort key) and the wide name of column 5.
struct TicketLine {
  std::array<std::string, 10> cells;
  std::u16string wideName;
};

// One bar line as its bar tickets or stickers print it.
struct BarLine {
  std::string invoiceNo, invoiceNo3, seatNo, remark, itemTotal, soCategory;
  std::string productName, price, amount, option, optionIds, package, packageTotal;
  // The wide name; the plain name (Big5) in productUniNameText where the
  // product has none.
  std::u16string productUniName;
  std::string productUniNameText;
  std::string productCategory;
  std::int32_t soCategoryOid = 0;
};

// A kitchen print form, made for one pass (or the removal pass).
class KitchenTicketForm {
 public:
  virtual ~KitchenTicketForm() = default;
  // One ticket of these lines on that printer; `package` is the ticket's
  // set-meal group.
  virtual void print(const std::string& printer, const std::string& package, const std::vector<TicketLine>& lines) = 0;
};

// A bar ticket or sticker form, made for one bar line.
class BarTicketForm {
 public:
  virtual ~BarTicketForm() = default;
  // One ticket or sticker numbered `item` on that printer.
  virtual void print(const std::string& printer, const std::string& item) = 0;
};

// What a pass needs of the printing room.
class TicketOutput {
 public:
  virtual ~TicketOutput() = default;
  // The terminal's printers, in the order the kitchen form lists them.
  virtual std::vector<std::string> printers() = 0;
  // A kitchen form ("kitchen.fr3"), or the removal form ("kitchenDel.fr3").
  virtual std::unique_ptr<KitchenTicketForm> kitchenForm(const TicketHeader& header, bool removal) = 0;
  // A bar ticket form ("bar.fr3"), or the sticker form of the terminal.
  virtual std::unique_ptr<BarTicketForm> barForm(const BarLine& line, bool sticker) = 0;
  // "kitchenDel.fr3" lies in the program folder.
  virtual bool removalTemplateExists() = 0;
  // The name of a product category ("" when the client does not know it).
  virtual std::string categoryName(std::int32_t category) = 0;
  // The pause between bursts (blocks the screen).
  virtual void pause(std::int64_t milliseconds) = 0;
};

struct Order;

// A print switch: every line of the order takes `mark` ('Y' or 'N') in its
// kitchen column (or its bar column).
void markAllLines(Order& order, bool bar, char mark);
// The reprint's test: a line with a product marked for the kitchen or the bar.
bool anyLineMarked(const Order& order);

// ---- the pieces of the pass ----

// "name" + "X" + quantity, or the bare name when `bareOne` and the
// quantity is 1.
std::string quantityName(const std::string& name, std::int32_t quantity, bool bareOne);
std::u16string quantityName(const std::u16string& name, std::int32_t quantity, bool bareOne);

// The lines with a product and the mark ("Y" in column 13, or 14 for the
// bar), equal ones (product, unit price, option names) added into the first.
std::vector<OrderLine> addUpEqualLines(const std::vector<OrderLine>& lines, bool bar, int decimals);

// Sorts a kitchen ticket's lines as packageSort orders them: with
// packagePrint by the product id, the first line's number kept and "-" on
// the others; without it by set-meal group and then product id (text
// order), numbered again from 1 where a group starts or a line is in none.
void sortTicketLines(std::vector<TicketLine>& lines, bool packagePrint);
// Sorts a kitchen ticket's lines by the product's id alone (text order,
// equal ids as they came), each line keeping its number or "-".
void sortTicketLinesByProduct(std::vector<TicketLine>& lines);

// The pause before each bar ticket or sticker of a pass: after `count`
// tickets, `seconds` of waiting (none when either is 0).
class BurstPause {
 public:
  BurstPause(int count, double seconds);
  // The milliseconds to wait before the next ticket (0: none).
  std::int64_t next();

 private:
  int count_, left_;
  double seconds_;
};

}  // namespace orders
