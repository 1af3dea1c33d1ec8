#pragma once
// The start-up steps the order faces share (TSOForm and TSOLForm carry the
// same controls under the same names, so one routine serves both; each is
// instantiated for the two faces in face_startup.cpp). A face calls them
// from its constructor and FormShow in its own order.
#include <cstdint>
#include <string>
#include <vector>

#include "client/orders/core/order.h"

class WWWconnection;

namespace ui {
class TComboBox;
class TEdit;
}  // namespace ui

class TSalesScreen;

namespace orders {

// The terminal's own records: the drawer and pole-display ports of its
// ReceiptSetting (0 without one), its receipt box (item 1 when the local
// roll layout of type 0 is used; the setting's receipt type wins), and
// whether it wants invoices (InvoicePort.needInvoice).
struct TerminalDevices {
  std::int8_t drawerPort = 0, polePort = 0;
  bool needInvoice = false;
};
TerminalDevices readTerminalDevices(ui::TComboBox& receipt);
// The shop's and the terminal's settings as every face starts from them.
OrderSettings terminalOrderSettings();

// The 16-column line grid with its widths, its translated headers (column
// 0 always "ID") and one empty line row.
void setUpLineGrid(TSalesScreen& face);
// A screen closed to entry (a sales screen without its checkout button)
// shows no entry and no change, keeps its branch and payment boxes shut; a
// screen that stores orders reads "退出" on its cancel key while the print
// key shows, and its print key follows the shop's switch.
void showEntryControls(TSalesScreen& face, bool entryOpen, bool storesOrders);
// The line grid's first line selected (column 6), the current row 1; cells
// editable only on a screen open to entry.
void selectFirstLine(TSalesScreen& face, bool entryOpen);
// A new order: the branch's next order number (SystemOption.updateSOID;
// a refusal leaves the box), the held-orders-only layout of a hold-only
// employee, and a settled seat's order opened anew.
void startNewOrder(TSalesScreen& face, WWWconnection* link, std::int32_t branch);
// The shop's name switches, and the print-flag buttons' captions by the
// order's state (with the call-number key of a stored order's terminal).
void showPrintFlags(TSalesScreen& face);
// The seat keys of a loaded order: "重設時間" while its seat's time is up;
// a settled order that kept its seat offers "取消佔位" and nothing that
// would store, delete or move it.
void showSeatButtons(TSalesScreen& face);
// A stored order just opened: its points earned shown, a settled order's
// fee kept as stored (the box closed), its seat keys; no sales brief, no
// held orders, no deal offers, the exchange boxes shown; a settled order
// is not split, moved or merged, and "分單" only with SystemOption.split.
void showStoredOrderControls(TSalesScreen& face);
// The shop's menu font (FloorPlan.menuFont) on the boards.
void applyMenuFont(TSalesScreen& face);
// A field shows exactly when its label does.
void matchFieldsToLabels(TSalesScreen& face);
// An empty order on the same screen: the order emptied (clearForNewOrder),
// its boxes at 0 or empty, the totals recomputed, the payment boxes back
// at their first items, no discount offered, the held-order key showing
// held orders again.
void clearOrderScreen(TSalesScreen& face);
// The category board's names for the set-meal panel or the product panel
// (a list of texts ended by an empty one); none when the link broke.
std::vector<std::string> boardCategoryNames(WWWconnection* link, bool setMeals);

// The previous checkout's amount of the terminal's BusinessTime row.
void showLastAmount(ui::TEdit& box, int decimals);

}  // namespace orders
