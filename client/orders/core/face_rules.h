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
  // ---- totals ----
  // The zero-quantity warning: the translated "NoZeron" text followed by
  // the row (false: the plain sentence "第 N 行的數量不能少於0.").
  bool zeroQuantityKeyed = true;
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

  // ---- item entry ----
  // A merged scan (sellSameLine) joins only a line whose category mark is
  // above 0 (false: any line of the product at that price still unprinted).
  bool mergeNeedsCategoryMark = true;
  // With insertTail off a new line goes below the current one (false: into
  // the first free line, unless it joins the current set meal).
  bool newLineBelowCurrent = true;
  // A held order scanned in brings its header: customer, payments, sales
  // category, employee (false: only its lines and its number; the amounts
  // received so far stay).
  bool heldOrderHeader = true;
  // A new quantity on a set meal's first line scales its other lines
  // (false: they take the same quantity).
  bool setQuantityScales = true;

  // ---- the screen ----
  // The screen stores, holds and seats orders: its number, the held-order
  // list of a new order, the guests pad, hold-seat, the layout question on
  // closing (false: it only hands its lines back to the screen that opened
  // it, as the set-meal screen does).
  bool storesOrders = true;
  // The customer lookup and the customer-facing display run.
  bool customerLookup = true;
  // The set-meal screen's touch-board sizes and its hidden set column.
  bool setMealLayout = false;
  // With SystemOption.packagePop the set-meal panel opens the set-meal
  // entry screen (false: it only lists the set-meal categories).
  bool setMealPopUp = true;

  // The sales order screen's rules.
  static FaceRules salesOrder() { return FaceRules{}; }
  // The alternate sales order screen: the sales order screen's rules, but
  // the goods amount is never rounded and the deals are looked for
  // whenever the screen shows.
  static FaceRules alternate() {
    FaceRules r;
    r.roundGoods = false;
    r.dealsBeforeTender = false;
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
    return r;
  }
  // The night-market screen: plain texts, no original amount, a fee of
  // every line and always recomputed; compact lines, decimals totals.
  static FaceRules nightMarket() {
    FaceRules r;
    r.zeroQuantityKeyed = false;
    r.takeAwayNeedsOutNo = false;
    r.takeAwayTranslated = false;
    r.originalAmount = false;
    r.feeOnlyPositive = false;
    r.feeWhileEnabled = false;
    r.roundGoods = false;
    r.dealsBeforeTender = false;
    r.lineForm = MoneyForm::compact;
    r.totalsForm = MoneyForm::decimals;
    return r;
  }
};

// An amount in one of the two forms (decimals: the shop's).
inline std::string formatIn(Money value, MoneyForm form, int decimals) {
  return formatMoney(value, form == MoneyForm::compact, decimals);
}

}  // namespace orders
