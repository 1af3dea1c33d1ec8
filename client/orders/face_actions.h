#pragma once
// The actions on a whole order as the order faces run them: the print
// switches and the reprint, the call number, the seat clock, the void of an
// invoiced sale, the delete approval, the checkout that keeps the seat, the
// split of a bill, and the stock-transfer offer's two dialogs. What is sent
// and decided is the order core's (seats.h, void_delete.h,
// kitchen_tickets.h); these routines show its dialogs and put its outcome
// back on a face. Both TSOForm and TSOLForm call them (instantiated for the
// two in face_actions.cpp), so the faces differ only in their bindings,
// captions and keys.
#include <cstdint>
#include <string>
#include <vector>

#include "client/orders/core/order.h"

class TLForm;
class WWWconnection;

namespace ui {
class TComboBox;
}

class TSalesScreen;

namespace orders {

// The modal results every order face ends with for the seat map.
namespace face_result {
inline constexpr int settled = 6, deleted = 3, splitSeat = 4, changeSeat = 5, merge = 8, settledKeepSeat = 9;
}

// "單不印" / "單全印" (the kitchen mark, `bar` false) and "貼不印" / "貼全印"
// (the sticker mark): every line takes "N" while the button's caption is the
// switch's "off" text, else "Y"; the caption then shows the next press.
void switchPrintFlags(TSalesScreen& face, bool bar);
// "重印": the receipt after "重印收據碼?", then, when a line is still
// marked for the kitchen or the bar, its tickets after "重印單貼碼?".
void reprintOrder(TSalesScreen& face);
// "叫號": the order's call number on the customer display, or taken off it.
void callOrderNumber(TSalesScreen& face);
// "重設時間": the seat's clock starts again; the button hides.
void restartOrderTime(TSalesScreen& face);
// "作廢": a sale of the last 366 days found by its invoice number, voided
// through the sales list, and reopened as a new order when the cashier
// wants. Only on a face without lines.
void voidInvoicedSale(TSalesScreen& face);
// "刪除": after "刪除此單嗎?", an employee with the delete right passes; any
// other needs a supervisor's id and password, checked by the server, and
// the deletion then goes out on the supervisor's own connection (the face's
// approvedLink). True when the face may end with result 3.
bool approveOrderDelete(TSalesScreen& face);
// "結帳佔位": the checkout keeping the seat (result 9), "取消佔位": the
// seat a settled order kept is released (result 9). `checkout` is the
// face's own side of the checkout.
void holdSeatCheckout(TSalesScreen& face, CheckoutFace& checkout);
// "分單": the split dialog; the lines leaving go to the order of a seat the
// cashier picks, or are settled on a second order screen for the same seat.
void splitOrder(TSalesScreen& face);

// The stock-transfer offer's branch list ("請選擇調出分店"): the branches
// holding the short product, the chosen one's object id; 0 when none.
std::int32_t chooseTransferSourceIn(TLForm& owner, WWWconnection* link, const std::vector<StockRow>& rows);
// The stock room's quick transfer from one branch to another, prefilled
// with the product's barcode (nothing when the room offers none).
void quickTransferIn(TLForm& owner, WWWconnection* link, const ui::TComboBox& branches, std::int32_t fromBranch,
                     std::int32_t toBranch, const std::string& barcode);

}  // namespace orders
