#pragma once
// The touch boards, deals, discounts, other payments and pads as the order
// faces show them. What they do to the order is the core's (boards.h,
// discounts.h, tender); these routines are the one copy of how a face reads
// its boards and boxes for it and shows the result. TSOForm (and its
// set-meal face) and TSOLForm call them with their own controls
// (instantiated for the two in face_panels.cpp); where the screens differ,
// their FaceRules say so.
#include <cstdint>
#include <string>
#include <vector>

#include "client/orders/core/discounts.h"

class WWWconnection;

namespace ui {
class TObject;
}

class TSalesScreen;

namespace orders {

// ---- discounts and deals ----
// The shop's active deals (none when the link is missing or broke).
std::vector<DealRow> activeDeals(WWWconnection* link);
// Enter in the whole-order discount box: a rate or an amount off through
// the core, the box showing the text as taken.
void enterDiscountRate(TSalesScreen& face);
// The discount label's pad: "100" is the list price ("0"), 85 is 0.85.
void discountRatePad(TSalesScreen& face);
// The deals the lines reach listed on the deal page; a single one opens.
void listDeals(TSalesScreen& face);
// The deal chosen on the deal page opens: its items on the product board;
// a deal of one item is applied at once.
void openChosenDeal(TSalesScreen& face);
// A product board tap (or a scan) while a deal is open: the deal applied
// when the lines reach it, and closed either way.
void applyOpenDeal(TSalesScreen& face, const std::string& itemName);
// A scanned product while a deal is open: its board cell is tapped. False
// when no deal is open or the product is none of its items.
bool takeDealItemOn(TSalesScreen& face, const std::string& productName);
// "重新計算優惠" after the question.
void clearDeals(TSalesScreen& face);

// ---- points, stored value, account ----
void chooseMarkUse(TSalesScreen& face);
void chooseStoredValueBuy(TSalesScreen& face);
// Enter in an other-payment box: the tender starts again from the total.
void enterOtherPayment(TSalesScreen& face);
// "賒帳:": what is not paid otherwise goes on account.
void chargeRestOn(TSalesScreen& face);

// ---- the pads ----
// The keypad's clear key: the barcode box emptied, the first tender box the
// total, another box 0; no box: the current line removed.
void clearPadTarget(TSalesScreen& face);

// A key of the on-screen keypad by its caption ("C"/"清除", "Enter"/"輸入",
// "W95", digits and letters): typed into the pad's target (a new target's
// text replaced), else into the current line's cell (never the name or the
// amount, the price only with the price right); Enter runs the target's own
// Enter (the face's padEnter) and hands the pad back to the barcode box.
void pressPadKey(TSalesScreen& face, const std::string& caption);

// ---- keys and the header ----
// F4: the payment page, the first tender box selected.
void showPaymentPage(TSalesScreen& face);
// F5: the customer boxes emptied and the lookup run.
void searchCustomerAgain(TSalesScreen& face);
// F9: the first free line (made when there is none) becomes current.
void selectFreeLine(TSalesScreen& face);
// Enter in the product-name box: the picker by that name, its product
// filled into the free line.
void enterProductByName(TSalesScreen& face);
// The order's employee from the employee list (a new order only, and not
// while the shop fixes it or asks for it at opening).
void chooseOrderEmployee(TSalesScreen& face);
// "簡報": the sales brief of the screen's branch; captioned "刪除" (a
// hold-only employee) the keypad's clear key.
void salesBriefOrClear(TSalesScreen& face);

// ---- the label pads (face_pads.cpp) ----
// A payment box changed: the first restarts the tender from the total on
// the payment page; the others take the focus.
void paymentBoxChanged(TSalesScreen& face, ui::TObject* sender);
// "使用儲值:": the amount payable paid from stored value.
void payByStoredValueOn(TSalesScreen& face);
// "可用儲值:" / "可用積分:": the order's customer's stored-value or points
// history (nothing without a customer).
void customerHistoryOf(TSalesScreen& face, bool storedValue);
// "新增": a new customer through the customer form becomes the order's
// (names, balances, points, the blacklist warning); nothing when none was
// added.
void addOrderCustomer(TSalesScreen& face);
// "顯示客戶": the order's customer in the customer form, saved only with
// the customers right (update bit 3); nothing without a customer.
void openOrderCustomer(TSalesScreen& face);
// "支付金額:", "禮券:", "積分折扣:" (by the label tapped): the amount on a
// pad into its box, then that box's Enter.
void otherPaymentPad(TSalesScreen& face, ui::TObject* label);
// "折讓:": the amount off the total on a pad.
void discountAmountPad(TSalesScreen& face);
// "客戶編號:": a number on the text pad, then the customer lookup.
void customerNumberPad(TSalesScreen& face);
// "單號:": the order number on the text pad, while the box is enabled (a
// whole number only).
void orderNumberPad(TSalesScreen& face);
// "統編:": the buyer's business number on the text pad: empty removes it,
// a wrong check digit is refused ("統一編號錯誤."), the customer display
// follows.
void businessNumberPad(TSalesScreen& face);
// "條碼:": a code on the text pad entered as if typed (FaceRules: the
// option grid and the number page first; three characters a table "T").
void barcodePad(TSalesScreen& face);
// The fee typed by hand (FloorPlan.changeServiceCharge): the box keeps it.
void serviceFeePad(TSalesScreen& face);
// "實際" / "實際貨額": the actual total on a pad; the lines reshaped to
// it; the profit shown to employees who may see costs.
void actualAmountPad(TSalesScreen& face);

// ---- the touch boards ----
// The category board for the active panel, its first category opened.
void loadBoardCategories(TSalesScreen& face);
// The product board of the selected category (a null sender: the grid's
// selection; the quick-select dialog only on a tap).
void fillProductBoard(TSalesScreen& face, ui::TObject* sender);
// A tap on a line's cell that no other rule takes: the board of the line's
// kind pressed (set meals for a set-meal line, else products) and its
// categories loaded; on a set-meal line the product board then holds the
// products of the line's brand, and the product tapped next takes the
// line's place.
void showBoardOfLine(TSalesScreen& face, int row);
// Whether the products of that category are chosen through the
// quick-select dialog (its quickSelect flag; false when it cannot be read).
bool choosesByQuickSelect(TSalesScreen& face, std::int32_t category);
// A press on a set line's name while the set-meal panel is pressed: where
// the line's category chooses by quick select, the dialog's product takes
// the line's place at the set's price plus its surcharge.
void quickSwapSetLine(TSalesScreen& face);
// A tap on the product board: a deal's item, a product, a set meal, a set
// meal's substitute or a held order.
void tapProductBoard(TSalesScreen& face);
// The held-order button by its caption: the held orders (buttons or the
// chooser), the merged ones deleted, or the order held (result 4).
void heldOrderButton(TSalesScreen& face, ui::TObject* sender, int holdResult);

}  // namespace orders
