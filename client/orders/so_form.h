#pragma once
// The till's sales order screen: one modal window holding one sales order
// from the first item to checkout. It is the first face of the order core
// (client/orders/core): every box and grid row reads and writes the core's
// Order, and saving, loading and totals are the core's; the screen adds the
// controls, their layout by screen size and the terminal's settings.
//
// The program opens it through one opener, the order screen seam
// (order_screen.h, made by order_screens.cpp): a tap on a seat runs
// TMainForm::openSaleForSeat (client/shell/seat_orders.cpp): makeOrderScreen,
// prepareOrderScreen (the seat's ticket, the save key of a shop without a
// seat plan, the copies, the link, the branch list, the employee),
// OrderScreen::start (the serving employee), setSeatNo, the queue ticket's
// name as the remark, then the modal run, the hold of result 4 and the
// removal of the held orders a saved order merged. The sales list (for the
// seat map, the reports and itself) opens a stored order through the same
// seam (openStoredOrder, openStoredCopy). Made through the seam without a
// seat too: the split bill's second screen (face_actions.cpp) and the sales
// import's hidden screen (TSalesScreen::prepareOpening); the pending-order
// taker's hidden screen is order_screens.cpp's own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/orders/sales_screen.h"

class TPackageListForm;
class WWWconnection;

// The modal results the screen ends with (every sales screen's).
namespace so_result = orders::screen_result;

class TSOForm : public TSalesScreen {
  UI_CLASS(TSOForm, TSalesScreen)
  explicit TSOForm(ui::TComponent* owner);
  ~TSOForm() override;

 protected:
  // A screen that is another face of the same order screen (the set-meal
  // entry screen): its rules where they differ from the sales screen's.
  TSOForm(ui::TComponent* owner, const orders::FaceRules& face, const char* formName, const char* formCaption);

 public:
  // ---- this face's own controls ----
  ui::TPanel actionPanel{this, "actionPanel"};
  ui::TButton productPanel{this, "productPanel"}, packagePanel{this, "packagePanel"},
      optionPanel{this, "optionPanel"};
  ui::TButton updateItemButton{this, "updateItemButton"};
  ui::TSplitter Splitter1{this, "Splitter1"};
  ui::TLabel Label1{this, "Label1"};  // "銷售編號:"
  ui::TPanel gridPanel{this, "gridPanel"};  // the line grid above the option grid
  ui::TSplitter Splitter2{this, "Splitter2"};
  // 主頁
  ui::TLabel averageLabel{this, "averageLabel"};
  ui::TEdit average{this, "average"};
  ui::TButton realAmountButton{this, "realAmountButton"};
  // The main tab's panel: a tap on it puts the tabs back in the option
  // grid's place.
  ui::TPanel Panel7{this, "Panel7"};
  // 銷售
  ui::TLabel Label30{this, "Label30"};  // "手續費率:"
  ui::TLabel couponValueLabel{this, "couponValueLabel"};  // "儲值金額:" on the 客戶 tab
  ui::TLabel Label35{this, "Label35"}, Label36{this, "Label36"};
  ui::TEdit visa{this, "visa"}, heartNo{this, "heartNo"};
  // 數字: digits "0".."9", "清除", "輸入"
  ui::TButton key0{this, "key0"}, key1{this, "key1"}, key2{this, "key2"}, key3{this, "key3"}, key4{this, "key4"},
      key5{this, "key5"}, key6{this, "key6"}, key7{this, "key7"}, key8{this, "key8"}, key9{this, "key9"},
      keyClear{this, "keyClear"}, keyEnter{this, "keyEnter"};
  // "W95" and the letter keys (the letters type into the target as the
  // digits do; "W95" enters the whole-order code).
  ui::TButton keyW95{this, "keyW95"}, keyW{this, "keyW"}, keyT{this, "keyT"}, keyD{this, "keyD"},
      keyA{this, "keyA"}, keyC{this, "keyC"}, keyB{this, "keyB"}, keyE{this, "keyE"}, keyF{this, "keyF"},
      keyG{this, "keyG"}, keyH{this, "keyH"}, keyI{this, "keyI"}, keyJ{this, "keyJ"};

  // The main window's seat map, for the pending-order taker (null: none).
  orders::SeatGrid* seatGrid = nullptr;

  // The copy command of the sales list (OrderScreen::openStoredCopy): the
  // stored order's lines as a new order of the logged-in employee.
  bool openCopyOf(std::int32_t soOid);

  // ---- this face's own handlers ----
  void FormShow(ui::TObject* sender) override;
  // "信用卡末四碼:", "愛心碼:": the text pad into the box and the order.
  void Label35Click(ui::TObject* sender);
  void Label36Click(ui::TObject* sender);
  void Panel7Click(ui::TObject* sender);
  // The oldest pending held order of the branch into a seat order; true
  // only when it was stored.
  bool takePendingOrder();
  // The product and set-meal panels colour the category board.
  void productPanelClick(ui::TObject* sender) override;
  void packagePanelClick(ui::TObject* sender) override;
  bool takeSetMealScreen() override;

  void takeHeader() override;
  void showHeaderBoxes() override;
  orders::FigureBoxes figureBoxes() override;

 public:
  // The loaded order's header, customer, lines and figures in the boxes,
  // and its seat buttons: a settled order that kept its seat offers
  // "取消佔位" only; a seat whose time is up offers "重設時間".
  void showLoadedOrder() override;
  void showReopenedOrder() override;

 private:
  void showOrderBoxes();
  void layoutTouchBoards();
  void applyColumnWidths();
  // A label pad in text mode (number mode when `number`); false when cancelled.
  bool askPad(std::string& value, bool number);
  // The seat a pending order takes; the save; true when stored.
  bool takeSeatAndSave(const orders::SeatSpot& spot);
  bool saveTakenOrder();

  // The heights stored when the window was laid out (category grid, Panel3).
  int shownCategoryHeight_ = 100, shownPanel3Height_ = 100;
};
