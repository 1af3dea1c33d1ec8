#pragma once
// What every face of the order core (the sales order screen TSOForm, the
// alternate screen TSOLForm) does the same way with its own controls: the
// payment and sales-category lists, the terminal's stored line-grid layout,
// the serving employee and the rights that follow from it, and the boxes
// that show the core's figures. A face passes its controls; the rule lives
// here once.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/orders/core/whole_number.h"

#include "client/orders/core/order.h"

class WWWconnection;

namespace ui {
class TAction;
class TComboBox;
class TControl;
class TEdit;
class TForm;
class TLabel;
class TStringGrid;
}  // namespace ui

namespace orders {

// One row of a code list ("PaymentMethod", "SOCategory").
struct ListedCode {
  std::int32_t oid = 0;
  std::string name;
};

// LISTRECORD of a code list: rows of [object id][id][name]. A broken link
// or a reply cut short gives no rows at all, never half a list.
std::vector<ListedCode> listCodes(WWWconnection& link, const char* list);

// The three payment boxes from "PaymentMethod" when they are still empty:
// every name in all three, the ids in `ids`; the boxes start at items 0, 1
// and 2 (0 where the list is too short) and move to a method of `preset`.
void fillPaymentBoxes(WWWconnection* link, const std::array<ui::TComboBox*, 3>& boxes,
                      std::vector<std::int32_t>& ids, const std::array<std::int32_t, 3>& preset);

// How a seat's name picks the sales category of an order.
enum class SeatCategoryRule {
  // The preset category wins; else the first category whose name begins
  // the seat's; else the first.
  presetFirst,
  // While the chosen index is still 0 (nothing preset, or the preset is
  // the first category) a later category whose name begins the seat's
  // becomes the chosen one.
  seatOverFirst,
};
// The index chosen among `names` for a preset id and a seat.
int chooseSoCategory(const std::vector<ListedCode>& rows, std::int32_t preset, const std::string& seat,
                     SeatCategoryRule rule);
// The sales-category box and its buttons (one column per category) from
// "SOCategory" when the box is still empty; the chosen item selected.
void fillSoCategories(WWWconnection* link, ui::TComboBox& box, ui::TStringGrid& buttons,
                      std::vector<std::int32_t>& ids, std::int32_t preset, const std::string& seat,
                      SeatCategoryRule rule);

// The terminal's stored layout of the line grid (local ColWidth rows of
// type 13, which the sales order screen saves): column -1 the category
// board's height, -2 `panel`'s height, 0 and up a column's width (columns
// past the grid's count ignored). The hidden mark, price, barcode and
// option-id columns are zeroed whatever was stored.
// `panelColumn`: -2, or -3 on the night market's layout.
void applyLineGridLayout(ui::TStringGrid& grid, ui::TControl& categoryBoard, ui::TControl& panel,
                         std::int8_t panelColumn = -2);
// Writes that layout back: every column's width, and the two heights, which
// change only when the cashier agrees ("介面位置改了, 是否儲存?").
// `askFirst` false: the heights are kept without asking.
void storeLineGridLayout(ui::TForm& form, const ui::TStringGrid& grid, const ui::TControl& categoryBoard,
                         const ui::TControl& panel, bool askFirst = true, std::int8_t panelColumn = -2);

// The rights of the order's employee that the order screens read.
struct OrderRights {
  std::int32_t update = 0;  // Employee.updatePermission
  std::int32_t remove = 0;  // Employee.deletePermission
  bool mayDiscount() const { return (update & 8192) != 0; }       // bit 13: the discount box
  bool mayRemoveLines() const { return (remove & 4096) != 0; }    // bit 12: "刪除貨品"
  bool maySettleStored() const { return (update & 32768) != 0; }  // bit 15: checkout of a stored order
  bool mayReduceStored() const { return (update & (1 << 14)) != 0; }
};
// FormShow's share of the rights: the discount box, the removal button and,
// for a stored order, the checkout.
void applyOrderRights(const OrderRights& rights, bool storedOrder, ui::TControl& discountRate,
                      ui::TControl& removeProductButton, ui::TAction& checkout);

// The serving employee, when the shop asks for one (needInputEmployee) and
// the order is not settled: the login dialog without password until a
// known id is typed. The typed id reaches the server only as a quoted
// literal. The rights start as the logged-in employee's and become the
// asked one's. False when the cashier cancelled (the screen is not shown).
bool askServingEmployee(ui::TForm& owner, WWWconnection* link, bool completed, Order& order, OrderRights& rights,
                        ui::TEdit& employeeBox);

// An order emptied for the next sale on the same screen: no lines, no
// number, no merged held orders, no customer, every amount 0.
void clearForNewOrder(Order& order);

// The main window's customer display (when it has one and the terminal a
// ReceiptSetting row) from the order and what the screen shows beside it;
// a line priced above its regular price shows that price as its regular
// one in `lineGrid` too. The display refreshes itself a second later.
void showOnCustomerDisplay(OrderCore& core, const ReceiptScreen& screen, ui::TStringGrid& lineGrid);

// The guest count on the number pad (started at the box's count): a whole
// number from 0 to 127 (guests travel as one byte) goes into the box and
// the order; anything else is refused with a message. False when nothing
// changed.
// `nightPad`: on the night market's pad.
bool askPersonCount(ui::TForm& owner, ui::TEdit& box, Order& order, bool nightPad = false);

// The order's weight ("重量: " and the sum), shown once a weight came (the
// faces that weigh their orders, with the shop's weight switch); a label
// without one is left as it is.
void showOrderWeight(ui::TLabel& label, const Order& order, int decimals);

// The boxes a face shows the core's figures in; a face without a box
// leaves its pointer null.
struct FigureBoxes {
  ui::TEdit *totalAmount = nullptr, *saleAmount = nullptr, *totalQuantity = nullptr, *orgAmount = nullptr,
            *average = nullptr, *totalFee = nullptr, *other = nullptr, *payable = nullptr, *change = nullptr,
            *receive = nullptr, *receive2 = nullptr, *receive3 = nullptr, *ex2 = nullptr, *ex3 = nullptr,
            *ar = nullptr, *couponUse = nullptr, *couponDiscount = nullptr, *markDiscount = nullptr,
            *markUse = nullptr, *couponBuy = nullptr, *couponValue = nullptr, *pay = nullptr, *balance = nullptr,
            *markLeft = nullptr, *couponLeft = nullptr, *discountAmount = nullptr, *personCount = nullptr;
};
// Amounts in the face's totals form, the fee in its line form.
void showFigures(const FigureBoxes& boxes, const Order& order, int decimals, const FaceRules& face);
// The amount boxes into the order (a box that holds no amount keeps the
// order's figure); a guest count that is no whole number becomes -1, which
// validation refuses.
void takeAmounts(const FigureBoxes& boxes, Order& order);
// The order's lines into the line grid (one empty row at least; a grid of
// 15 columns leaves out the set column).
void showLines(ui::TStringGrid& grid, const Order& order, int decimals, MoneyForm form);

}  // namespace orders
