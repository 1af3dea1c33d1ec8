#pragma once
// The behaviour that differs between the faces of the order core. Every
// sales screen (the sales order screen, the alternate and set-meal screens,
// the night-market screen) runs the same core; where a screen's shop rules
// differ from the sales order screen's, the screen names the difference
// here instead of carrying its own copy of the logic. The defaults are the
// sales order screen's rules; a face starts from them and turns switches.
#include <cstdint>
#include <string>

#include "client/orders/core/money.h"

namespace orders {

// The two texts of an amount the screens show.
enum class MoneyForm : std::uint8_t {
  decimals,  // the shop's decimals with thousands separators: "1,234.50", "240.00"
  compact,   // a whole number bare, anything else with two decimals: "240", "12.50"
};

struct FaceRules {
  // The invoice issue works as the alternate layout's (its total for the
  // amount, no card digits, no exchange file, whole-number prices).
  bool alternateInvoice = false;

  // ---- totals ----
  // The core's messages are the screen's translated texts ("NoZeron",
  // "NoDecreaseQty"); false: the night market's fixed sentences ("第 N 行的
  // 數量不能少於0.", "沒有權限減少數量.").
  bool keyedTexts = true;
  // Take-away lines carry no service fee only while the floor plan says so
  // (serviceChargeOutNo); false: whenever the shop charges a fee at all.
  bool takeAwayNeedsOutNo = true;
  // The take-away marker is the translated "TakeOut" text (false: "外帶").
  bool takeAwayTranslated = true;
  // The original amount (orgAmount) is summed and shown.
  bool originalAmount = true;
  // Only lines priced above 0 carry a service fee (false: every line that
  // is no take-away, gifts and discount lines too).
  bool feeOnlyPositive = true;
  // The fee is recomputed only while its box is enabled, so a fee typed by
  // hand stays (false: always recomputed).
  bool feeWhileEnabled = true;
  // SystemOption.roundTotal and roundAll round the goods amount.
  bool roundGoods = true;
  // The deals are looked for only while no tender is under way (false:
  // whenever the screen shows).
  bool dealsBeforeTender = true;
  // The texts of the line prices and amounts, the quantity and the fee.
  MoneyForm lineForm = MoneyForm::decimals;
  // The texts of the goods amount, the total, the account, the other
  // payments, the amount payable and the change.
  MoneyForm totalsForm = MoneyForm::decimals;
  // With SystemOption.packageSort the lines are kept in product order after
  // every recomputation (the same products together).
  bool packageSort = false;

  // The actual amount: every line's share is of the whole difference and
  // the units left over go onto the first line of one piece (false: each
  // share is of the difference still left after the lines before it).
  bool reshapeFromWholeDifference = false;
  // The actual amount typed is the goods' target as it stands: the service
  // charge is not divided out and it is not rounded (false: both).
  bool actualAmountAsTyped = false;
  // A whole-order rate works on every line from its list price (unless the
  // text begins with "T") into whole units, whatever the shop's switches for
  // list prices, hand-priced lines and refills (false: those switches and
  // the receipt's decimals decide).
  bool rateOnEveryLine = false;
  // A deal counts lines by its category alone (false: also by its product).
  bool dealsByCategoryOnly = false;

  // ---- item entry ----
  // A merged scan (sellSameLine) joins only a line whose category mark is
  // above 0 (false: any line of the product at that price still unprinted).
  bool mergeNeedsCategoryMark = true;
  // With insertTail off a new line goes below the current one (false: into
  // the first free line, unless it joins the current set meal).
  bool newLineBelowCurrent = true;
  // A scan joins a line of its product only by the rules above
  // (sellSameLine); true: the night market's rule — each line of the
  // product, category and label flag without options is tried in turn, at
  // the server's quantity price for one more ("ProductDiscount") or, with
  // sellSameLine or at the same price, as it is; a new line takes the
  // quantity price of one.
  bool mergeByQuantityPrice = false;
  // A product's own option prices are offered when it is added.
  bool optionPricesOffered = true;
  // Lines belong to set meals (false: the held order's set numbers are
  // dropped, the screen has no set column).
  bool setMealColumn = true;
  // Without the right, only a counted line (mark 0) may not lose pieces
  // (false: no line may).
  bool reduceRightOnCountedOnly = true;
  // A text of up to three characters beginning with D or W is always a
  // price code: without a number after the letter it changes nothing
  // (false: it goes to the product picker like any unknown code).
  bool shortLetterCodes = false;
  // A held order scanned in brings its header: customer, payments, sales
  // category, employee (false: only its lines and its number; the amounts
  // received so far stay).
  bool heldOrderHeader = true;
  // A new quantity on a set meal's first line scales its other lines
  // (false: they take the same quantity).
  bool setQuantityScales = true;

  // The option grid's clear cell puts the line's own price back and, outside
  // a set, asks the server for the branch's price of today (false: the
  // price before discount comes back unasked; the set-meal screen's rule).
  bool optionClearAsksPrice = true;
  // An option's amount or rate changes the price, the surcharge and the list
  // price of its line alike, never held at 0 (false: the price, and the
  // list price only with SystemOption.optionFeeAdd).
  bool optionOnEveryPrice = false;
  // With SystemOption.optionFeeAdd an option's amount or rate also changes
  // the line's price without options (the fee it is stored with), beside
  // its list price (false: the list price only).
  bool optionFeeAddsToActual = false;
  // A tapped option is followed by the option grid built again for the
  // line (false: the grid stays as it is).
  bool optionGridRebuilt = true;
  // A set meal's line swapped on the board keeps its price, marks and
  // options; only the product and its name change.
  bool swapKeepsLine = false;
  // A tap on any line in package mode (the set-meal panel pressed) lists
  // the products of the line's category for a swap, the board staying as
  // pressed (false: a set-meal line presses the set-meal panel and lists
  // the products of its type, any other line the product panel).
  bool swapInPackageMode = false;

  // The option grid keeps its visibility when the option panel or the
  // tender pad is used, the paging keys and the pages following it (the
  // set-meal screen shows it from the start); false: the option panel shows
  // it in the pages' place and the tender pad hides it.
  bool keepOptionGrid = false;
  // The option grid stands in the pages' place, so they hide while it shows
  // (the alternate screen; false: it has its own place under the lines and
  // the pages, with the totals, stay in sight).
  bool optionGridTakesPagesPlace = false;
  // The barcode label's pad first shows the option grid and the number
  // page (the alternate screen).
  bool barcodePadShowsOptions = false;
  // A code of three characters typed on the barcode label's pad is a
  // table's held order: "T" goes before it.
  bool barcodePadTableCodes = false;
  // The "條碼:" pad is the payment pad in text mode (false: the letter pad).
  bool barcodeTextPad = false;
  // Product tiles are colour "@" name ("<" / "@" before them), no stock
  // (false: colour "@#" name "##" stock).
  bool plainProductCells = false;
  // The option panel shows and hides the option grid in turn (false: it
  // shows it, or keeps it as keepOptionGrid says).
  bool optionPanelToggles = false;
  // The line grid pages by whole pages with no row shown twice (false: the
  // last row of a page is the first of the next).
  bool linePagesWhole = false;
  // A sales category chosen on its strip ticks the fee by its name alone
  // ("外帶" unticks it), without asking the server for the category.
  bool soCategoryByName = false;
  // With SystemOption.enterQuantity a touched product is added first and
  // its line's quantity pad opens on it (false: the quantity is asked
  // before the line is added).
  bool quantityPadAfterLine = false;
  // An option cell follows the employee and the shop: for a toOnly
  // employee on a new order a wide name is broken at 23 bytes; with the
  // shop's compactLayout setting names are drawn small and broken at 20
  // (false: a name wider than its cell is broken at 12 or 14 bytes).
  bool optionCellsByEmployee = false;

  // The keypad has the letter keys A to J beside W, T and D: "C" types a
  // letter and only "清除" clears (false: W, T and D only, "C" clears).
  bool padLetterKeys = true;
  // With the shop's switch (OrderSettings::weighOrders) the order's weight
  // is fetched and shown after each recomputation.
  bool lineWeights = true;
  // The shop's own three switches of the alternate screen stand each for
  // itself (showActualAmountButton, salesCountryLabel, showOrderWeight);
  // elsewhere salesByCountry stands for all three.
  bool alternateSwitches = false;

  // ---- tender ----
  // Paid in full, the totals are recomputed with the amounts received kept
  // (false: the figures the tender wrote stand as they are).
  bool tenderRecomputesWhenPaid = true;
  // A payment that falls short opens the cash drawer only while the save
  // button is hidden (false: every Enter in a tender box opens it once).
  bool shortTenderDrawerWithoutSave = false;
  // The pads are the night market's (TNumPadSForm); its payment pad has the
  // method grid and "不需要列印貨品" only (no stored value or receipt
  // choice), the second and third payments starting from the second's amount.
  bool nightPads = false;
  // The text of the profit the actual amount leaves ("利潤: ").
  MoneyForm profitForm = MoneyForm::decimals;

  // ---- kitchen tickets ----
  // The terminal's oneNoPrint leaves "X1" off a ticket line of one piece
  // (false: every ticket line shows "X" and its quantity).
  bool ticketBareOne = true;
  // With SystemOption.packageSort a kitchen ticket's lines go in set-meal
  // group and product order and are numbered again (false: they are only
  // put in product order, each keeping the number it was given).
  bool ticketRenumberSorted = true;
  // The night market's ticket pass: the labels first, on the bar form (no
  // stickers, no pause), one per unit numbered by the line's grid row (row
  // 3 of three: 3, 3.1, 3.2) with the name, "X" and the quantity; the
  // kitchen lines numbered by their grid row; of the terminal's switches
  // only onePrint (no set-meal tickets, adding up or removal tickets); a
  // product that cannot be read is left out without a message.
  bool ticketsByGridRow = false;

  // ---- receipts ----
  // A completed order's template receipt is "invoiceComplete.fr3" when the
  // terminal asks for it (false: never).
  bool receiptCompleteTemplate = true;
  // SystemOption.printPackage numbers the set meals on the template
  // receipt ("1) name", "- name"; false: never).
  bool receiptPackageNumbers = true;
  // With combinePrint a line joins the receipt line of the line printed
  // before it, if that line may still take a deal (false: it joins the
  // line just above it, whatever that line's mark).
  bool receiptMergeNeedsDealMark = true;
  // The template receipt's total quantity is that of its printed lines
  // (false: the order's total quantity, as the screen shows it).
  bool receiptQuantityOfLines = true;
  // The receipts print the amount boxes as the screen shows them
  // (ReceiptScreen::shown): a payment, change or unpaid line whenever its
  // text is not exactly "0", so a typed "0.00" prints (false: the core's
  // amounts, a line when the amount is not zero).
  bool receiptShownAmounts = false;
  // The template receipt is "invoice.fr3" as it stands: printed once (the
  // template's own copy count decides), no copy mark, no rows joined, the
  // order number whole, and SystemOption.noPrintZero leaves out its lines
  // priced "0" (false: the sales order screen's template rules).
  bool receiptPlainTemplate = false;

  // ---- checkout and saving ----
  // Guests are 1 to 127 ("入數必須1-127."; false: 0 to 127).
  bool guestsFromOne = false;
  // An order with nothing payable, no line and no points used is refused
  // among the checks ("沒有銷售, 不能儲存."), so it is neither held nor
  // stored (false: only the checkout refuses it, after the checks).
  bool emptyOrderChecked = false;
  // The checkout's settled mark stays after a refused save: a second
  // checkout sends again without the payment pad, which opens only before
  // the first attempt while payments 2 and 3 are empty (false: the mark
  // goes back and the pad opens while something is payable).
  bool settledStays = false;
  // A stored order is never sent again (its save reports it stored) and
  // no seat ticket goes with it.
  bool storedOnce = false;
  // The stock-transfer offer lists branches holding more than one piece
  // (false: any piece).
  bool transferFromTwo = false;
  // A stored order's number behind the branch's prefix ("S10001") still
  // counts as the terminal's highest number seen (its digits); false: only
  // a number without a prefix does.
  bool prefixedNumberCounts = true;

  // ---- the screen ----
  // The screen stores, holds and seats orders: its number, the held-order
  // list of a new order, the guests pad, hold-seat, the layout question on
  // closing (false: it only hands its lines back to the screen that opened
  // it, as the set-meal screen does).
  bool storesOrders = true;
  // The customer lookup and the customer-facing display run.
  bool customerLookup = true;
  // A held order's remark beginning with "黑" shows white on black (false:
  // only "新" has a colour of its own, yellow).
  bool blackRemark = true;
  // The set-meal screen's touch-board sizes and its hidden set column.
  bool setMealLayout = false;
  // With SystemOption.packagePop the set-meal panel opens the set-meal
  // entry screen (false: it only lists the set-meal categories).
  bool setMealPopUp = true;
  // The night market's compact layout: 15 line columns (no set column),
  // Panel3's stored height under column -3, lines on white with the price
  // columns grey, and a removal that asks each time and keeps the grid's
  // row count.
  bool nightMarketLayout = false;
  // One button switches both print columns of every line ("單貼全不印" /
  // "單貼全印"); the bar column's own button is hidden.
  bool onePrintSwitch = false;
  // A moved splitter is kept on closing only after the question (false:
  // the layout is stored as it was left).
  bool askBeforeKeepingLayout = true;
  // A tap on a category whose ProductCategory.quickSelect is set opens the
  // quick-select dialog instead of listing its products (false: the
  // category's products are listed as any other's).
  bool quickSelectCategories = true;
  // A save of a telephone order ("電購" in the seat's name) without a
  // remark asks for the caller's number first.
  bool phoneOrderAsksNumber = true;
  // The keypad's Enter without a target box hands the Return to the line
  // grid (false: the key does nothing).
  bool padEnterToLineGrid = false;
  // The plain save key ("儲存 F2") is there to press (false: hidden, the
  // sale ends only by its checkout or as a held order).
  bool saveKeyShown = true;
  // A customer's discount rate is written with the shop's decimals (false:
  // with two).
  bool rateInShopDecimals = false;
  // A checkout without the pad reads the terminal's no-receipt switch again.
  bool tenderReadsNoReceiptPrint = true;
  // A recomputation or a save shows the whole order again: header boxes,
  // lines and figures (false: the figures, and the lines after a save).
  bool redrawsWholeOrder = false;
  // A name or option text too long for its column shows as two smaller
  // lines in the line grid.
  bool longNamesInTwoLines = false;

  // The sales order screen's rules.
  static FaceRules salesOrder() { return FaceRules{}; }
  // The alternate sales order screen: the sales order screen's rules, but
  // the goods amount is never rounded, the deals are looked for whenever
  // the screen shows, only "新" colours a held order's remark, a scan joins
  // any unprinted line of its product at its price, a new line takes the
  // first free line (no tail rule) unless it joins the current set meal,
  // and a short D or W text is always a price code. Its kitchen tickets
  // always show the quantity and keep their numbers when sorted; a prefixed
  // order number leaves the terminal's highest number alone; its template
  // receipt has no completed-order template and no set-meal numbers, joins
  // a line with the one above and counts the order's pieces.
  static FaceRules alternate() {
    FaceRules r;
    r.alternateInvoice = true;
    r.ticketBareOne = false;
    r.ticketRenumberSorted = false;
    r.prefixedNumberCounts = false;
    r.receiptCompleteTemplate = false;
    r.receiptPackageNumbers = false;
    r.receiptMergeNeedsDealMark = false;
    r.receiptQuantityOfLines = false;
    r.roundGoods = false;
    r.dealsBeforeTender = false;
    r.blackRemark = false;
    r.mergeNeedsCategoryMark = false;
    r.newLineBelowCurrent = false;
    r.shortLetterCodes = true;
    r.quickSelectCategories = false;
    r.barcodePadShowsOptions = true;
    r.barcodePadTableCodes = true;
    r.barcodeTextPad = true;
    r.reshapeFromWholeDifference = true;
    r.optionFeeAddsToActual = true;
    r.padLetterKeys = false;
    r.lineWeights = true;
    r.askBeforeKeepingLayout = false;
    r.phoneOrderAsksNumber = false;
    r.padEnterToLineGrid = true;
    r.rateInShopDecimals = true;
    r.tenderReadsNoReceiptPrint = false;
    r.redrawsWholeOrder = true;
    r.longNamesInTwoLines = true;
    r.optionGridTakesPagesPlace = true;
    r.alternateSwitches = true;
    return r;
  }
  // The set-meal entry screen: the keyed warning and marker, the original
  // amount, fees of priced lines while the box is enabled; compact texts.
  static FaceRules setMeal() {
    FaceRules r;
    r.takeAwayNeedsOutNo = false;
    r.roundGoods = false;
    r.dealsBeforeTender = false;
    r.lineForm = r.totalsForm = MoneyForm::compact;
    r.packageSort = true;
    r.mergeNeedsCategoryMark = false;
    r.newLineBelowCurrent = false;
    r.heldOrderHeader = false;
    r.setQuantityScales = false;
    r.storesOrders = false;
    r.customerLookup = false;
    r.setMealLayout = true;
    r.setMealPopUp = false;
    r.askBeforeKeepingLayout = false;
    r.optionClearAsksPrice = false;
    r.keepOptionGrid = true;
    r.shortTenderDrawerWithoutSave = true;
    r.barcodeTextPad = true;
    r.barcodePadTableCodes = true;
    r.reshapeFromWholeDifference = true;
    r.optionFeeAddsToActual = true;
    r.padLetterKeys = false;
    r.lineWeights = true;
    r.padEnterToLineGrid = true;
    return r;
  }
  // The night-market screen: plain texts, no original amount, a fee of
  // every line and always recomputed; compact lines, decimals totals. Its
  // whole-order rate works on every line into whole units, its actual
  // amount is taken as typed, deals count categories only, options change
  // all three prices of a line, a swapped set line keeps its price, the
  // option panel toggles the grid, the line grid pages without overlap,
  // the sales category strip asks no server, and its payment pad is its own.
  // It stores only new orders, once, with guests from 1 and an empty order
  // refused among the checks; a refused checkout stays settled. Its
  // receipts print the boxes' texts, its template plain; its tickets go by
  // grid row, labels first.
  static FaceRules nightMarket() {
    FaceRules r;
    r.keyedTexts = false;
    r.takeAwayNeedsOutNo = false;
    r.takeAwayTranslated = false;
    r.originalAmount = false;
    r.feeOnlyPositive = false;
    r.feeWhileEnabled = false;
    r.roundGoods = false;
    r.dealsBeforeTender = false;
    r.lineForm = MoneyForm::compact;
    r.totalsForm = MoneyForm::decimals;
    r.mergeByQuantityPrice = true;
    r.optionPricesOffered = false;
    r.setMealColumn = false;
    r.reduceRightOnCountedOnly = false;
    r.ticketBareOne = false;
    r.ticketsByGridRow = true;
    r.receiptCompleteTemplate = false;
    r.receiptPackageNumbers = false;
    r.receiptQuantityOfLines = false;
    r.receiptShownAmounts = true;
    r.receiptPlainTemplate = true;
    r.onePrintSwitch = true;
    r.nightMarketLayout = true;
    r.askBeforeKeepingLayout = false;
    r.reshapeFromWholeDifference = true;
    r.actualAmountAsTyped = true;
    r.rateOnEveryLine = true;
    r.dealsByCategoryOnly = true;
    r.optionClearAsksPrice = false;
    r.optionOnEveryPrice = true;
    r.optionGridRebuilt = false;
    r.swapKeepsLine = true;
    r.swapInPackageMode = true;
    r.setMealPopUp = false;
    r.optionPanelToggles = true;
    r.plainProductCells = true;
    r.linePagesWhole = true;
    r.soCategoryByName = true;
    r.tenderRecomputesWhenPaid = false;
    r.nightPads = true;
    r.profitForm = MoneyForm::compact;
    r.quantityPadAfterLine = true;
    r.optionCellsByEmployee = true;
    r.guestsFromOne = true;
    r.emptyOrderChecked = true;
    r.settledStays = true;
    r.storedOnce = true;
    r.transferFromTwo = true;
    r.padLetterKeys = false;
    r.lineWeights = true;
    r.padEnterToLineGrid = true;
    r.saveKeyShown = false;
    return r;
  }
};

// An amount in one of the two forms (decimals: the shop's).
inline std::string formatIn(Money value, MoneyForm form, int decimals) {
  return formatMoney(value, form == MoneyForm::compact, decimals);
}

}  // namespace orders
