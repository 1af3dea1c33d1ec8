#pragma once
// The order core: one sales order as every sales screen holds it (the order
// screen, the alternate and set-meal screens, the night-market screen, the
// handheld and web ordering), with its totals, its records for the server,
// and saving and loading through the client link. No window is involved:
// what a screen shows is formatted from these figures, and what the core
// must ask or tell the cashier goes through OrderPrompts, OrderDevices and
// OrderViews, which the screens implement and the tests script.
//
// Every figure of an order is an exact Money (money.h). A figure that the
// screen shows in a box is kept as the box would hold it, already rounded to
// the shop's decimals where computeTotals writes it; running sums are exact.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/orders/core/boards.h"
#include "client/orders/core/discounts.h"
#include "client/orders/core/face_rules.h"
#include "client/orders/core/item_entry.h"
#include "client/orders/core/money.h"
#include "client/orders/core/order_line.h"
#include "client/orders/core/pending_sale.h"
#include "client/orders/core/receipt_values.h"
#include "engine/datetime.h"
#include "schema/floor_plan.h"
#include "schema/payment_method.h"
#include "schema/sales_order.h"

struct FloorPlan;
struct ReceiptSetting;
struct SystemOption;
struct TO;
class WWWconnection;

namespace orders {

struct TicketSettings;
class TicketOutput;

// The order and the screen state every sales screen shares.
struct Order {
  // Header.
  std::string id;  // order number as shown (after a save: the branch's prefix and the number)
  std::string remark, uid, tid, visa, heartNo, seatNo, init;
  std::int32_t count = 0;        // invoice number
  std::int32_t personCount = 1;  // guests, 0..127
  std::int32_t branch = 0;       // the branch selected for the order
  std::array<std::int32_t, 3> payments{};  // payment methods of receive, receive2, receive3
  std::int32_t soCategory = 0;
  std::int32_t employee = 0;     // employeeId
  std::string employeeName;
  dbDateTime transDate = dbDateTime::current();
  Rate feeRate;

  std::vector<OrderLine> lines;

  // Figures computeTotals writes.
  Money saleAmount, orgAmount, totalFee, totalAmount, other, payable, change;
  std::optional<Money> average;  // none: "NA" (no pieces)
  std::int64_t totalQuantity = 0;
  std::optional<Money> weight;   // only with the shop's weight switch (weighOrders)

  // Tender.
  Money receive, receive2, receive3, ex2, ex3;
  bool receiveEnabled = true;    // tender not under way: payment 1 follows the amount payable
  // A settled sale opened again keeps the payments it was settled with
  // through every recomputation, until the cashier tenders anew.
  bool tenderStored = false;
  bool totalFeeEnabled = true;   // false: the fee was typed by hand or is a settled order's
  bool feeOn = true;             // the fee check box

  // Discount and customer figures.
  Money discountAmount, discountRate;
  Money couponBuy, couponValue, couponUse, couponDiscount, couponLeft;
  Money markUse, markDiscount, markLeft, mark;
  Money ar, pay, balance;

  // Customer.
  std::int32_t customer = 0;     // orderCustomer; 0 = walk-in
  std::string customerId, customerName, tel, customerRemark, customerPassword;

  // State.
  std::int32_t orderOid = 0;     // 0 before the first save; negated after a checkout
  std::int8_t orderVersion = 0;
  dbDateTime startStamp;         // unset until the first save of a new order
  dbDateTime savedStamp;         // the server's transaction time of the stored order
  bool completed = false;
  bool hasTicket = false;
  DeskTicket seatTicket;
  std::vector<std::int32_t> heldOrderIds;
  std::array<std::int32_t, 3> orderPaymentIds{};  // of a loaded order, preselected by the screen
  std::int32_t orderSoCategoryId = 0;
  std::int32_t lastPackageNo = 0;
  // The line the cashier works on (the screen's current row less one); -1 none.
  int currentLine = -1;
  // Lines removed after they went to the kitchen: the next kitchen ticket
  // prints them as removals.
  std::vector<OrderLine> removedLines;
  // The hold-seat button reads "佔位": a checkout keeps the seat's ticket.
  bool holdSeatShown = false;
  // A tender in another currency is under way (the converted amounts show).
  bool exPanelShown = false;
  // The pending sale of this order whose request got no answer (in doubt):
  // settled before the order is sent again. 0 when none.
  std::int64_t pendingKey = 0;
  // A stored order whose table time is up (FloorPlan.minuteLimit).
  bool timeUp = false;
};

// The shop's settings the core reads: SystemOption, FloorPlan,
// ReceiptSetting and the shop switches, gathered once when a screen opens.
struct OrderSettings {
  int decimals = 2;  // the shop's decimals of amounts
  // SystemOption
  bool roundTotal = false;
  bool roundAll = false;
  bool ar = false;  // the whole balance goes on account
  // FloorPlan
  Rate serviceCharge;          // percent
  int serviceChargeMethod = 0; // 0 list price, 1 the higher, 2 unit price
  bool serviceChargeOutNo = false;
  int minuteLimit = 0;
  // ReceiptSetting of the terminal (0 without one)
  int polePort = 0;
  // Shop switches
  bool weighOrders = false;  // the shop's switch for the order's weight line
  Money minSale;              // FloorPlan.minSale: minimum spend per guest (0 none)
  // Item entry (SystemOption)
  bool barcode9 = false, barcode947 = false;
  bool toAppend = true;      // a held order scanned joins the order on screen
  bool sellSameLine = false; // the same product scanned again adds to its line
  bool insertTail = true;    // new lines always go to the end
  bool useCustomerId = false;
  bool deleteWarning = false; // ask before a line is removed
  bool discountMax0 = false;  // an option never takes a price below 0
  bool optionFeeAdd = false;  // an option's price effect applies to the list price too
  int receiptDecimals = 0;   // ReceiptSetting.decLen of the terminal (0 without a row)
  // Whole-order discount (SystemOption)
  bool originalPriceDiscount = false;  // a rate applies to the list price
  bool changeDiscount = false;         // a rate also applies to hand-priced lines
  bool packageSort = false;            // lines in product order (faces with FaceRules::packageSort)
  // What the screen this core serves does its own way (the sales order
  // screen's rules unless the screen says otherwise).
  FaceRules face;

  static OrderSettings from(const SystemOption& options, const FloorPlan& floor, const ReceiptSetting* receipt,
                            int decimals = 2);
};

// What the core needs of the client shell: the logged-in connection, the
// employee's rights, the logged-in branch and the terminal's local records.
class OrderSession {
 public:
  virtual ~OrderSession() = default;
  virtual WWWconnection& link() = 0;
  // The logged-in employee's insert permission bits.
  virtual std::int32_t insertPermission() const = 0;
  // The warehouse branch of the logged-in branch (Branch.wBranch), 0 for none.
  virtual std::int32_t warehouseBranch() const = 0;
  // An order number the server gave this terminal: the local EmployeeLogin
  // row keeps the highest (soId), committed.
  virtual void noteOrderNumber(std::int32_t number) = 0;
  // Opens the link again after it broke (a new connection and login);
  // false when the server cannot be reached.
  virtual bool reconnect() { return false; }
  // The till works against the backup server of offline working: a sale
  // in doubt is never sent there.
  virtual bool onBackupServer() const { return false; }
  // The sales kept until the server's answer is known.
  virtual PendingSales& pendingSales() { return memoryPendingSales_; }
  // A connection of its own logged in as another employee (a supervisor
  // approving what the session's employee may not do), so that the server
  // checks and records that employee. None when the server refused the
  // login (its text in `refusal`) or cannot be reached.
  virtual std::shared_ptr<WWWconnection> logInAs(const std::string& id, const std::string& password,
                                                 std::string& refusal) {
    (void)id;
    (void)password;
    refusal.clear();
    return nullptr;
  }

 private:
  MemoryPendingSales memoryPendingSales_;
};

// A branch that holds stock of a product, offered as the transfer source.
struct StockRow {
  std::int32_t branch = 0;
  std::string name;
  std::int32_t quantity = 0;
};

// Messages and questions. `text(key, default)` gives the translated text of
// the screen's language file; the rest are modal.
class OrderPrompts {
 public:
  virtual ~OrderPrompts() = default;
  virtual std::string text(const char* key, const char* defaultText) {
    (void)key;
    return defaultText;
  }
  virtual void showMessage(const std::string& text) = 0;
  virtual bool askYesNo(const std::string& text) = 0;
  // The branch list titled "請選擇調出分店": the chosen branch, 0 when none.
  virtual std::int32_t chooseTransferSource(const std::vector<StockRow>& rows) = 0;
  // The branch transfer form prefilled with the two branches and the
  // product's barcode, until the server takes the transfer.
  virtual void insertQuickTransfer(std::int32_t fromBranch, std::int32_t toBranch, const std::string& barcode) = 0;
  // The list titled "請選擇" of a product's own option prices: the chosen
  // index, -1 when cancelled.
  virtual int chooseOptionPrice(const std::vector<OptionPrice>& prices) {
    (void)prices;
    return -1;
  }
  // The product picker filtered by a barcode or a name: the chosen product,
  // none when cancelled or nothing matches.
  virtual std::optional<PickedProduct> pickProduct(const std::string& barcode, const std::string& name) {
    (void)barcode;
    (void)name;
    return std::nullopt;
  }
};

// The terminal's devices.
class OrderDevices {
 public:
  virtual ~OrderDevices() = default;
  // One line on the customer pole display (port 0: none); mode 1 amounts, 4 change.
  virtual void writePoleDisplay(int port, const std::string& text, int mode) = 0;
  // Opens the cash drawer of the terminal (none: nothing).
  virtual void openCashDrawer() {}
};

class OrderCore;

// Where a settled order's paper comes from: the receipt and the kitchen
// and bar tickets. The printing rooms fill it (registerOrderPrinting);
// without one nothing is printed.
class OrderPrinting {
 public:
  virtual ~OrderPrinting() = default;
  // The receipt of the order the core holds, as the screen shows it: the
  // document its receipt box and print kind choose (screen.printKind 0 the
  // sales receipt, 1 the pre-order print, 2 the pick-order print).
  virtual void printReceipt(OrderCore& core, const ReceiptScreen& screen) = 0;
  // The kitchen and bar tickets of the lines marked for them and the
  // removal tickets of lines taken off after printing
  // (OrderCore::printKitchenTickets with the room's forms). A ticket that
  // fails to print is told by its form; an error while a template is
  // prepared (std::exception) reaches the caller.
  virtual void printTickets(OrderCore& core, const ReceiptScreen& screen) = 0;
};
void registerOrderPrinting(OrderPrinting* printing);
OrderPrinting* orderPrinting();

class CheckoutFace;

// The invoice of a settled order (filled by the invoice room through
// registerInvoiceIssuer): may change the order's uid, visa, init and count
// and records the invoice on the stored order. `face` is the screen that
// settled it (what it shows beside the order: the payment's name).
class InvoiceIssuer {
 public:
  virtual ~InvoiceIssuer() = default;
  virtual void issueInvoice(OrderCore& core, CheckoutFace& face) = 0;
};
void registerInvoiceIssuer(InvoiceIssuer* issuer);
InvoiceIssuer* invoiceIssuer();

// The tender boxes of the payment tab.
enum class TenderBox { receive, receive2, receive3, ex2, ex3 };

// What one Enter in a tender box left for the screen to do.
struct TenderStep {
  bool enough = false;            // the tenders cover the amount payable
  std::optional<TenderBox> next;  // the box the cashier goes on in (focus, select, keypad)
  int page = -1;                  // the tab to show: 1 payment, 4 other payments; -1 none
};

// The terminal's offline e-invoice numbers as the checkout checks them.
struct InvoiceNumbers {
  bool offline = false;
  std::string track;
  std::int32_t number = 0;
  std::int32_t used = 0;  // numbers used since the range was taken
};

// What checkout and validation need of the screen that goes beyond the order.
class CheckoutFace {
 public:
  virtual ~CheckoutFace() = default;
  // The discount grid still offers a deal.
  virtual bool discountOffered() { return false; }
  // The buyer's unified business number passes its check digit.
  virtual bool businessNumberValid(const std::string& uid) = 0;
  // The tender of checkout: the tender pad when `padNeeded` (nothing
  // tendered in the second and third boxes and something payable), else the
  // terminal's print choices. False when the cashier gave up.
  virtual bool tender(bool padNeeded) = 0;
  // The terminal's offline invoice numbers (false: none to check), and
  // their store after the check.
  virtual bool invoiceNumbers(InvoiceNumbers& numbers) {
    (void)numbers;
    return false;
  }
  virtual void storeInvoiceNumbers(const InvoiceNumbers& numbers) { (void)numbers; }
  // The invoice of a stored checkout: the one registered for every screen,
  // unless the face issues its own (none: no invoice).
  virtual InvoiceIssuer* invoicing() { return invoiceIssuer(); }
  // The screen shows the stored order (number, print button) before printing.
  virtual void showSettled() {}
  // This checkout prints its receipt, its tickets; each receipt document once.
  virtual bool printReceipt() { return true; }
  virtual bool printTickets() { return true; }
  virtual bool printsSingleCopies() { return true; }
  // What the receipt reads of the screen beside the order.
  virtual ReceiptScreen receiptScreen() { return {}; }
  // The settled order's total for the next order's "前一筆金額:".
  virtual void noteLastAmount(Money total) { (void)total; }
};

// How a save ended.
enum class SaveOutcome {
  stored,   // the server holds the order
  refused,  // the server refused it (its text was shown) or it never left
  inDoubt,  // sent, no answer: kept as a pending sale, settled before a resend
};

// Refreshes a screen makes of what it shows once the figures change.
class OrderViews {
 public:
  virtual ~OrderViews() = default;
  // Whether the screen is showing (some refreshes and notices wait for it).
  virtual bool showing() const { return false; }
  // The deals the order's lines reach (the face's deal finder).
  virtual void refreshDiscounts() {}
  // The totals were recomputed up to the amount payable (a face that
  // shows a summary line of them writes it now).
  virtual void totalsShown() {}
  // The order has lines: the held-order button now saves ("儲存暫存單").
  virtual void showHoldAsSave() {}
  virtual void refreshCustomerDisplay() {}
  // The customer category's discount rate, applied as if typed into the
  // whole-order discount box.
  virtual void applyDiscountRate(Rate rate) { (void)rate; }
  // A held order's sales category: true when the screen has it and selected
  // it (and its category selection ran); false keeps the current one.
  virtual bool selectSoCategory(std::int32_t soCategory) { return soCategory != 0; }
  // A new, empty order on the screen (a held order scanned in replaces it):
  // the screen clears its boxes and the core's order as for a new order.
  virtual void clearScreen() {}
  // A product scanned while a deal is being offered: true when the screen
  // has the deal open and took the product as the deal's chosen item (the
  // deal is then applied or closed and the product is not added).
  virtual bool takeDealItem(const std::string& productName) {
    (void)productName;
    return false;
  }
};

// Translation keys and default texts the core shows.
namespace texts {
inline constexpr const char* takeOutKey = "TakeOut";
inline constexpr const char* takeOut = "外帶";
}  // namespace texts

class OrderCore {
 public:
  OrderCore(OrderSession& session, const OrderSettings& settings, OrderPrompts& prompts, OrderDevices& devices,
            OrderViews& views);

  Order order;

  const OrderSettings& settings() const { return settings_; }
  OrderSession& session() { return session_; }
  OrderPrompts& prompts() { return prompts_; }

  // ---- totals ----
  // Recomputes every derived figure from the lines and the amount boxes.
  // False, after telling the cashier, when a line has quantity 0.
  bool computeTotals();
  // The face's order of the lines (FaceRules::packageSort with the shop's
  // packageSort: product order), run by the screen after each action that
  // recomputed; the current line follows its line.
  void keepFaceOrder();

  // ---- records and requests ----
  // The order's header into an SO record (texts point into `order`, valid
  // until it changes); oid, cancel, branch, arReceive, posted and items are
  // left as they are.
  void fillSO(SO& record) const;
  // The held order's header into a TO record; the other fields are the caller's.
  void fillTO(TO& record) const;
  // [int32 n][n x (line record, option ids, int32 0)] for the lines, as
  // SItem (held = false) or TItem records.
  void putLineBlocks(WWWconnection& con, bool held) const;
  // The whole INSERT (oid 0) or UPDATE body of "SO" into the send buffer.
  void putOrderRequest(WWWconnection& con, const SO& record) const;

  // ---- saving ----
  // INSERT for a new order, UPDATE for a stored one; then the seat ticket.
  // True when the server stored the order and the ticket step succeeded.
  bool saveOrder(bool checkout);

  // ---- loading ----
  // The header of a stored order; the caller has set orderOid, savedStamp,
  // id and completed from the same reply.
  void showOrder(const SO& record);
  // The stored order's lines in place of the order's. False, after telling
  // the cashier, when the link broke on the way: nothing changed then, and
  // the opener must not open the order.
  bool loadOrderLines(std::int32_t soOid);
  // The header of a held order; the result of the recomputed totals.
  bool showHeldOrder(const TO& record);
  // The order's customer (0: walk-in, nothing asked of the server).
  void showCustomer(std::int32_t customerOid);

  // Opens a stored order by its object id as the openers do: SELECT "SO"
  // (orderOid, savedStamp, id, completed from its reply), showOrder, then
  // loadOrderLines. False after telling the cashier when it cannot be read.
  bool openOrder(std::int32_t soOid);

  // ---- item entry ----
  // One Enter in the barcode field with this text: a price barcode, the
  // server's barcode lookup (a product line, merged when the shop sells
  // equal lines as one), a held order by its barcode, a customer code, a
  // D or W price code, or the product picker. The order's totals are
  // recomputed; what the screen shows besides is told by the result.
  EntryResult enterCode(const std::string& text, const EntryPlace& place);
  // The first free line (no product), made at the end when there is none;
  // it becomes the current line.
  int freeLine();
  // The server's price of `quantity` pieces ("ProductDiscount"); none when
  // the product has no quantity price there.
  std::optional<Money> quantityPrice(std::int32_t product, std::int32_t quantity);
  // The category mark of the one product with this barcode at the order's
  // branch (negated for a category without discounts); none when not one.
  std::optional<std::int32_t> categoryOf(const std::string& barcode);
  // A free line filled from the picker's chosen product; its index.
  int fillFromPicker(const PickedProduct& picked, bool withBarcode);
  // A product chosen in a picker: entered by its barcode, or, without one,
  // filled from the picker's row (a barcode lookup matches barcodes only).
  EntryResult enterPicked(const PickedProduct& picked, const EntryPlace& place);
  // A held order by its barcode alone, never a product of that barcode
  // (an import's row the server's check found as a held order).
  EntryResult enterHeldOrder(const std::string& code, const EntryPlace& place) {
    return heldOrderByBarcode(code, place);
  }

  // ---- touch boards (boards.cpp) ----
  // A set meal's lines, `quantity` times over, as a new set (lastPackageNo
  // + 1); hidden lines are left out. The index of the first line added,
  // -1 when none was.
  int addPackage(const std::vector<PackageItem>& items, std::int32_t quantity, PackagePlacement placement,
                 bool stickerPrinting);
  // Each line from `from` on takes its product's category as its mark
  // (negated for a category without discounts); a line whose product or
  // category cannot be read keeps its mark.
  void markLineCategories(int from);
  // A set-meal line takes another product of its choice group: the line's
  // actual price plus the choice's surcharge. `categorise`: the line takes
  // the product's category (packageCanDiscount).
  void substituteChoice(int line, const PackageChoice& choice, bool stickerPrinting, bool categorise);
  // The highest set number of an order (sets travel as one signed byte).
  static constexpr std::int32_t maxSetNumber = 127;
  // A new set may still be numbered; else the cashier is told and false.
  bool nextSetNumberFree();
  // The set-meal entry screen's confirmed lines as the order's next set
  // (set_meal_handover.cpp): the set number counted first, the lines
  // appended after the last line with a product, each numbered by its row;
  // the totals recomputed. False (nothing changed) past the highest set.
  bool appendSetMeal(std::vector<OrderLine> lines);
  // A held order's lines after a seat order's: each of its sets becomes a
  // new set after lastPackageNo; lines renumbered.
  void appendJoinedLines(std::vector<OrderLine> held);
  // The order on screen (a held order) joins the stored order of a seat:
  // that order's header and lines, then the held lines after them, saved
  // next as an update of it. `refused`: the server could not read that
  // order (nothing changed); `lost`: the link broke on the way (the order
  // on screen is as it was; nothing must be saved).
  enum class Join { joined, refused, lost };
  Join joinSeatOrder(std::int32_t soOid);

  // ---- discounts, points and stored value (discounts.cpp) ----
  // Enter in the whole-order discount box. `text` may lose its "T" prefix
  // (the rate then applies to the current prices). 1 or more: an amount
  // spread over the lines in proportion, the remainder on the first line of
  // one piece; below 1: a rate on the eligible lines, rounded to the
  // receipt's decimals ("0": back to the base price). The tender restarts
  // and the totals are recomputed.
  DiscountEntry applyOrderDiscount(std::string& text);
  // The actual amount: the lines take their list prices again and are
  // reshaped so the total (with the service fee while it applies) meets
  // `typed`. The adjustment against the list prices (the profit shown to
  // employees who may see costs).
  Money reshapeToAmount(Money typed);
  // The deals whose thresholds the order's lines reach, in list order.
  std::vector<std::string> qualifyingDeals(const std::vector<DealRow>& deals) const;
  // The cashier chose `itemName` of an open deal: the lines that pay for
  // it are used up (marked 0; a line needed only in part is split, the rest
  // keeping its mark, into the first free line), and the item is added as a
  // deal line (-1). All or nothing: lines change only when the item is added.
  DealOutcome applyDeal(const DealRow& deal, const std::vector<DealItem>& items, const std::string& itemName);
  // "重新計算優惠": the deal and discount lines (-1) go, the lines are
  // renumbered and each takes its product's category again (a line whose
  // product cannot be read keeps its mark), so every line can pay for a
  // deal again; the totals recomputed.
  void resetDeals();
  // Points used and the discount they buy.
  void useMarks(Money marks, Money discount);
  // A stored-value purchase replaces this order's previous one.
  void buyStoredValue(Money price, Money value);
  // "賒帳": everything not settled otherwise goes on account.
  void chargeRestToAccount();
  // "使用儲值": the amount payable is paid from stored value.
  void payFromStoredValue();

  // ---- line editing ----
  // Flips a line's kitchen mark (or its sticker mark) between "Y" and "N".
  void flipMark(int line, bool sticker);
  // The quantity pad's answer. Without the right to reduce stored lines, a
  // stored line (mark 0) may only grow: a lower count is refused with
  // "沒有權限減少已儲存單的數量.". A set's head scales its components.
  bool setLineQuantity(int line, std::int32_t quantity, bool mayReduceStored);
  // Whether the price pad opens: the employee's price right, no refill, and
  // not a no-discount line still at its list price.
  bool mayRepriceLine(int line, bool priceRight) const;
  // The price pad's answer (a stored-value top-up is never negative).
  void setLinePrice(int line, Money price);
  // Removes a line (a set's head: the whole set). A stored order's removal
  // is logged on the server first ("SOProductDel"); a refusal keeps the
  // line. A printed line goes to removedLines. False when nothing went.
  bool removeLine(int line, bool mayRemoveStored);

  // The night market's payment surcharge of a line (its fee column): off
  // when the line has one, else the line's amount times the fee rate of
  // `method` ("PaymentMethod"), whole; then the totals.
  void toggleSurcharge(int line, std::int32_t method);
  // Every line's surcharge off.
  void clearSurcharges();
  // The night market's first payment method chosen: its fee (a fraction,
  // "PaymentMethod") as every line's surcharge, each the line's amount times
  // the fee, whole, and as the order's fee rate in percent; a method that
  // cannot be read changes no line. Then the first payment starts again from
  // the total. The fee read, or none.
  std::optional<Rate> applyMethodSurcharge(std::int32_t method);
  // The night market's handling fee: `percent` of what the payments of
  // methods with a fee bring, added to the total and to the last payment in
  // use (which first takes what is due). Nothing when a line carries a
  // surcharge already. The totals are not recomputed: the next
  // recomputation takes the floor plan's fee again.
  void addHandlingFee(Rate percent);

  // ---- options ----
  // The option cells offered for a line ("id;price@name", the first
  // "0;清除選項"): its product category's options less those of a group
  // already chosen on the line. Empty when the category has none; none when
  // the line has no product or its product or category cannot be read.
  std::optional<std::vector<std::string>> optionCells(int line);
  // A tapped option cell: "0;…" clears the line's options and restores its
  // price (a line outside a set takes the branch's current price); any other
  // adds the option and its price effect (an amount, a factor, or free).
  void chooseOption(int line, const std::string& cell);

  // ---- tender ----
  // The rates of the three payments' methods (SELECT "PaymentMethod"): what
  // one unit of the method is worth in the order's currency. A method that
  // cannot be read, or whose rate is not above 0, counts as 1.
  std::array<Rate, 3> tenderRates();
  // Enter in a tender box: the change, an overpayment set against the
  // amount on account, the drawer and the pole display when enough was
  // tendered, else the rest carried into the next box (or onto the
  // account). `receive2Visible`: the second tender box shows; `saveShown`:
  // the save button shows (under shortTenderDrawerWithoutSave a short
  // payment then leaves the drawer shut). The drawer opens once an Enter.
  TenderStep enterTender(TenderBox box, bool receive2Visible, bool saveShown = false);

  // ---- receipts and the customer display ----
  // The named values and printed lines of the template receipt, or of the
  // customer display (receipt_values.h). One "Product" request per line
  // that is not merged, one "Customer" request; a line priced above its
  // regular price gets the price as its regular price.
  ReceiptValues receiptValues(const ReceiptScreen& screen, const ReceiptSwitches& switches, ValuesFor purpose);
  // The product's description for the designed receipt ("" when it has
  // none or cannot be read).
  std::string productDescription(std::int32_t product);
  // The kitchen and bar tickets of the order (kitchen_tickets.h): the
  // lines marked "Y" for the kitchen on each printer's kitchen ticket, the
  // lines marked for the bar as bar tickets or stickers, the removed lines
  // as removal tickets; one "Product" lookup per printer and kitchen line,
  // per bar line, per printer and removed line. Marks are not changed.
  void printKitchenTickets(const ReceiptScreen& screen, const TicketSettings& settings, TicketOutput& out);
  // The client link the core talks on (the printing rooms ask the
  // receipt layouts on it).
  WWWconnection& link() { return session_.link(); }

  // ---- validation and checkout ----
  // The checks every stored order passes; the first failing one is shown
  // and false returned. Lines after the first empty one are dropped and the
  // totals recomputed on the way.
  bool validateOrder(CheckoutFace& face);
  // The offline e-invoice number is not yet used by a settled order
  // (LISTRECORD "SOInvoice"); a used one is skipped after Yes. False after
  // No.
  bool checkInvoiceNumber(InvoiceNumbers& numbers);
  // F3: minimum spend, validation, nothing sold, the buyer's number, the
  // tender, the invoice number, the save as settled, then the invoice, the
  // buyer's number on the stored order, the receipt, the tickets, the
  // change and the last amount. `stored` true when the order is settled.
  SaveOutcome checkout(CheckoutFace& face);
  // After a stored sale: the receipt, then the kitchen's tickets. Each
  // printer's failure is told on its own, so a failing receipt printer
  // never keeps the tickets from the kitchen.
  void printStoredReceipt(OrderPrinting& printing, const ReceiptScreen& screen);
  void printStoredTickets(OrderPrinting& printing, const ReceiptScreen& screen);
  // Saves the order so that it is never lost or stored twice: an INSERT
  // carries the number the screen shows, or none and the server numbers it,
  // and is kept as a pending sale until the server answered; an order in
  // doubt is settled first (found by its identity and adopted when the
  // server has it, sent again when not). A shown number another order of
  // any branch holds is given up once for the server's, and the cashier
  // told the new one.
  SaveOutcome storeOrder(bool checkout);
  // The pending sales a previous run left (after a login to the main
  // server): each is settled or sent once. The number settled.
  int settlePendingSales();

 private:
  EntryResult lookUpAndAdd(const std::string& code, const EntryPlace& place);
  // "BS" at the order's branch: the count of products found (-2 none,
  // INT32_MIN a reply cut short), the one product read into `found`.
  std::int32_t lookUp(const std::string& code, ProductFound& found);
  EntryResult addFound(const ProductFound& found, const std::string& code, const EntryPlace& place);
  EntryResult heldOrderByBarcode(const std::string& code, const EntryPlace& place);
  EntryResult pickOrPriceCode(const std::string& code);
  int placeNewLine(const EntryPlace& place);
  bool validLine(int line) const;
  void applyQuantityPrice(std::int32_t product);

  std::string tr(const char* key, const char* defaultText) { return prompts_.text(key, defaultText); }
  std::string money(Money m) const { return formatMoney(m, false, settings_.decimals); }
  Money fromWire(float f) const { return Money::fromWire(f, settings_.decimals); }
  SaveOutcome insertOrder(bool checkout);
  SaveOutcome updateOrder();
  // The branch's next order number (SO_NextID): 0 when refused, none when
  // the link broke.
  std::optional<std::int32_t> nextOrderNumber();
  // The server's answer to a kept sale's request.
  struct SaleReply {
    std::int32_t status = 0;  // the new object id (insert) or >= -1 when stored
    std::int32_t stamp = 0;
    std::string number;       // the order number of a stored insert
    std::string message;      // a refusal's text
    std::string barcode;      // a refusal for want of stock: the product's code
    std::int32_t product = 0;
  };
  // Marks the sale sent (kept before the request leaves), sends it as it was
  // built and reads the answer: nothing when it did not come whole.
  std::optional<SaleReply> transmitPending(PendingSale& sale);
  SaveOutcome sendPending(PendingSale& sale, bool checkout, int tries);
  SaveOutcome keepInDoubt(const PendingSale& sale);
  SaveOutcome acceptInsert(std::int32_t oid, std::int32_t stamp, const std::string& number, bool checkout);
  SaveOutcome acceptUpdate(std::int32_t stamp);
  SaveOutcome settleInDoubt(bool checkout);
  struct Resolution;
  Resolution resolvePending(const PendingSale& sale);
  // The request of a sale whose number another order holds, made to let
  // the server number it: false when the link broke.
  bool renumber(PendingSale& sale);
  SaveOutcome sendPendingQuietly(PendingSale& sale);
  std::optional<PaymentMethod> paymentMethod(std::int32_t oid);
  bool seatTicketStep(bool checkout);
  void offerStockTransfer(const std::string& message, const std::string& barcode, std::int32_t product);
  void readBackPoints();
  std::string employeeNameOf(std::int32_t employeeOid);

  OrderSession& session_;
  OrderSettings settings_;
  OrderPrompts& prompts_;
  OrderDevices& devices_;
  OrderViews& views_;
  // The stored order as it was opened, refilled for each update, so the
  // fields the order does not hold keep their stored values.
  SO orderRecord_;
  // This core's insert stored the order (not opened stored).
  bool insertedHere_ = false;
};

// The summary line of the quantity and the total ("總數量: 2 總金額:
// 240.00"), the total in the face's totals form.
std::string totalTitle(const Order& order, const OrderSettings& settings);

// The option ids of a line's option cell: "12;15" -> {12, 15}, "3;" -> {3},
// "" -> {}. A piece that is no positive whole number is left out: a 0 would
// end the list on the server and cut the line's further options.
std::vector<std::int32_t> optionIdsOf(const std::string& cell);

// The lines of a stored order as the server lists them (LISTRECORD
// "SItem"), amounts to the shop's decimals; none when the reply did not come
// whole.
std::optional<std::vector<OrderLine>> readStoredLines(WWWconnection& con, std::int32_t soOid, int decimals);

// The number in an order-number text: its trailing digits ("S10001" ->
// 10001); 0 when it ends in none.
std::int32_t orderNumberOf(const std::string& text);

}  // namespace orders
