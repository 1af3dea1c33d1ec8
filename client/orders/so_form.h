#pragma once
// The till's sales order screen: one modal window holding one sales order
// from the first item to checkout. It is the first face of the order core
// (client/orders/core): every box and grid row reads and writes the core's
// Order, and saving, loading and totals are the core's; the screen adds the
// controls, their layout by screen size and the terminal's settings.
//
// Openers (the seat map, the sales list, the reports, the sales import, the
// pending-order taker) follow one protocol:
//   TSOForm f(owner);                         // 1. construct
//   f.prepareOpening(mainForm->branch.ItemIndex());  // 2.-3. link, branch, employee
//   f.openForSeat(ticket, "堂食 3", booking, hasFloorPlan);   // 4. a seat, or
//   f.openStoredOrder(soOid, completed) / f.openCopyOf(soOid); // 5. a stored order
//   if (!f.askEmployee()) return;             // 6. nobody to serve: not shown
//   result = f.ShowModal();                   // 7. then act on the result:
//   4 (hold):  f.holdOrder()  (false: the refusal was shown; show it again)
//   other:     f.removeMergedHeldOrders()     (only what a stored order merged)
//   then read f.order().orderOid.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/orders/core/order.h"
#include "client/orders/face_common.h"
#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TPackageListForm;
class WWWconnection;
struct PickedProduct;

// A text of the query language: quoted, its quotes doubled, so a typed
// value can never end the literal and add to the condition.
std::string quotedLiteral(const std::string& value);

// A product picker's row as item entry takes it.
orders::PickedProduct pickedOf(const ::PickedProduct& row);

// The order of the terminal's open ticket at a seat (its copy of the seat
// map's tickets), with `floor` only on that floor; none: the seat is free.
std::optional<std::int32_t> localSeatTicket(int col, int row, std::optional<int> floor);

// The modal results the screen ends with.
namespace so_result {
inline constexpr int saved = 1, cancelled = 2, deleted = 3, hold = 4, changeSeat = 5, settled = 6, merge = 8,
                     settledKeepSeat = 9;
}

class TSOForm : public TLForm, private orders::OrderPrompts, private orders::OrderDevices,
                private orders::OrderViews, private orders::CheckoutFace {
  UI_CLASS(TSOForm, TLForm)
  explicit TSOForm(ui::TComponent* owner);
  ~TSOForm() override;

 protected:
  // A screen that is another face of the same order screen (the set-meal
  // entry screen): its rules where they differ from the sales screen's.
  TSOForm(ui::TComponent* owner, const orders::FaceRules& face, const char* formName, const char* formCaption);

 public:

  // ---- item pickers (Panel1) ----
  ui::TPanel Panel1{this, "Panel1"};
  ui::TPanel actionPanel{this, "actionPanel"};
  ui::TButton productPanel{this, "productPanel"}, packagePanel{this, "packagePanel"},
      optionPanel{this, "optionPanel"};
  ui::TButton XiButton1{this, "XiButton1"}, XiButton2{this, "XiButton2"}, XiButton3{this, "XiButton3"},
      XiButton4{this, "XiButton4"};
  ui::TButton updateItemButton{this, "updateItemButton"}, resetTimeButton{this, "resetTimeButton"};
  ui::TStringGrid category{this, "category"};
  ui::TSplitter Splitter1{this, "Splitter1"};
  ui::TPanel Panel3{this, "Panel3"};
  ui::TStringGrid product{this, "product"};
  ui::TMemo Memo1{this, "Memo1"}, Memo2{this, "Memo2"};
  ui::TStringGrid dgrid{this, "dgrid"};

  // ---- the line grid and its bar (Panel2, Panel5) ----
  ui::TPanel Panel2{this, "Panel2"};
  ui::TPanel Panel5{this, "Panel5"};
  ui::TLabel Label1{this, "Label1"};  // "銷售編號:"
  ui::TLabel Label2{this, "Label2"};  // "銷售日期:"
  ui::TDateTimePicker transDate{this, "transDate"};
  ui::TLabel barcodeLabel{this, "barcodeLabel"};
  ui::TEdit barcode{this, "barcode"};
  ui::TButton addItemButton{this, "addItemButton"}, searchButton{this, "searchButton"};
  ui::TButton pageUpButton{this, "pageUpButton"}, pageDownButton{this, "pageDownButton"},
      upOption{this, "upOption"}, nextOption{this, "nextOption"}, optionButton{this, "optionButton"};
  ui::TPanel gridPanel{this, "gridPanel"};  // the line grid above the option grid
  ui::TStringGrid grid{this, "grid"};
  ui::TSplitter Splitter2{this, "Splitter2"};
  ui::TStringGrid option{this, "option"};
  ui::TPageControl PageControl1{this, "PageControl1"};

  // 主頁
  ui::TTabSheet mainSheet{this, "mainSheet", &PageControl1};
  ui::TLabel Label3{this, "Label3"}, Label20{this, "Label20"}, Label4{this, "Label4"}, Label25{this, "Label25"},
      averageLabel{this, "averageLabel"}, Label8{this, "Label8"}, discountAmountLabel{this, "discountAmountLabel"},
      Label34{this, "Label34"}, Label26{this, "Label26"};
  ui::TEdit totalAmount{this, "totalAmount"}, saleAmount{this, "saleAmount"}, totalQuantity{this, "totalQuantity"},
      orgAmount{this, "orgAmount"}, average{this, "average"}, totalFee{this, "totalFee"},
      discountRate{this, "discountRate"}, discountAmount{this, "discountAmount"}, uid{this, "uid"},
      tid{this, "tid"};
  ui::TCheckBox feeLabel{this, "feeLabel"};
  ui::TButton noChangeButton{this, "noChangeButton"}, realAmountButton{this, "realAmountButton"},
      noPrintButton{this, "noPrintButton"}, noPrintButton2{this, "noPrintButton2"},
      rePrintButton{this, "rePrintButton"}, voidButton{this, "voidButton"},
      removeProductButton{this, "removeProductButton"};
  ui::TStringGrid catGrid{this, "catGrid"};
  // 付款
  ui::TTabSheet paymentSheet{this, "paymentSheet", &PageControl1};
  ui::TLabel receiveLabel{this, "receiveLabel"}, receiveLabel2{this, "receiveLabel2"},
      receiveLabel3{this, "receiveLabel3"}, changeLabel{this, "changeLabel"}, Label17{this, "Label17"},
      Label19{this, "Label19"};
  ui::TComboBox payment{this, "payment"}, payment2{this, "payment2"}, payment3{this, "payment3"};
  ui::TEdit receive{this, "receive"}, receive2{this, "receive2"}, receive3{this, "receive3"}, ex2{this, "ex2"},
      ex3{this, "ex3"}, change{this, "change"}, other{this, "other"}, payable{this, "payable"};
  // 銷售
  ui::TTabSheet saleSheet{this, "saleSheet", &PageControl1};
  ui::TLabel Label12{this, "Label12"}, Label13{this, "Label13"}, Label18{this, "Label18"}, Label33{this, "Label33"},
      markLabel{this, "markLabel"}, Label30{this, "Label30"}, Label10{this, "Label10"},
      nameLabel{this, "nameLabel"}, Label5{this, "Label5"}, Label35{this, "Label35"}, Label36{this, "Label36"},
      weight{this, "weight"}, stockLeft{this, "stockLeft"};
  ui::TEdit employee{this, "employee"};
  ui::TComboBox branch{this, "branch"}, soCategory{this, "soCategory"}, receipt{this, "receipt"};
  ui::TEdit init{this, "init"}, count{this, "count"}, mark{this, "mark"}, feeRate{this, "feeRate"},
      name{this, "name"}, remark{this, "remark"}, visa{this, "visa"}, heartNo{this, "heartNo"};
  ui::TButton stopButton{this, "stopButton"};
  // 客戶
  ui::TTabSheet customerSheet{this, "customerSheet", &PageControl1};
  ui::TLabel Label9{this, "Label9"}, customerLabel{this, "customerLabel"}, telLabel{this, "telLabel"},
      customerRemarkLabel{this, "customerRemarkLabel"}, markLeftLabel{this, "markLeftLabel"},
      couponLeftLabel{this, "couponLeftLabel"};
  ui::TEdit customerId{this, "customerId"}, customer{this, "customer"}, tel{this, "tel"},
      customerRemark{this, "customerRemark"}, markLeft{this, "markLeft"}, couponLeft{this, "couponLeft"},
      markUse{this, "markUse"}, couponBuy{this, "couponBuy"}, couponValue{this, "couponValue"};
  ui::TButton insertCustomerButton{this, "insertCustomerButton"}, showCustomerButton{this, "showCustomerButton"};
  // 其他付款
  ui::TTabSheet otherSheet{this, "otherSheet", &PageControl1};
  ui::TLabel balanceLabel{this, "balanceLabel"}, payLabel{this, "payLabel"},
      markDiscountLabel{this, "markDiscountLabel"}, couponUseLabel{this, "couponUseLabel"}, arLabel{this, "arLabel"},
      couponDiscountLabel{this, "couponDiscountLabel"};
  ui::TEdit balance{this, "balance"}, pay{this, "pay"}, markDiscount{this, "markDiscount"},
      couponUse{this, "couponUse"}, ar{this, "ar"}, couponDiscount{this, "couponDiscount"};
  ui::TPanel exPanel{this, "exPanel"};
  // 優惠
  ui::TTabSheet discountSheet{this, "discountSheet", &PageControl1};
  ui::TStringGrid discount{this, "discount"};
  ui::TButton clearButton{this, "clearButton"};
  ui::TButton markUseButton{this, "markUseButton"}, couponBuyButton{this, "couponBuyButton"};
  ui::TLabel Label11{this, "Label11"};
  // 圖案
  ui::TTabSheet photoSheet{this, "photoSheet", &PageControl1};
  ui::TImage photo{this, "photo"};
  // 數字: digits "0".."9", "清除", "輸入"
  ui::TTabSheet keypadSheet{this, "keypadSheet", &PageControl1};
  ui::TButton key0{this, "key0"}, key1{this, "key1"}, key2{this, "key2"}, key3{this, "key3"}, key4{this, "key4"},
      key5{this, "key5"}, key6{this, "key6"}, key7{this, "key7"}, key8{this, "key8"}, key9{this, "key9"},
      keyClear{this, "keyClear"}, keyEnter{this, "keyEnter"};

  // ---- the command bar (Panel4) ----
  ui::TPanel Panel4{this, "Panel4"};
  ui::TButton saveButton{this, "saveButton"}, savePrintButton{this, "savePrintButton"},
      cancelButton{this, "cancelButton"}, printButton{this, "printButton"},
      saleReportButton{this, "saleReportButton"}, toButton{this, "toButton"}, deleteButton{this, "deleteButton"},
      breakButton{this, "breakButton"}, changeButton{this, "changeButton"}, mergeButton{this, "mergeButton"},
      splitButton{this, "splitButton"}, octopusButton{this, "octopusButton"},
      holdSeatButton{this, "holdSeatButton"}, completeOrderButton{this, "completeOrderButton"};
  ui::TLabel Label6{this, "Label6"}, Label32{this, "Label32"}, Label29{this, "Label29"},
      lastAmountLabel{this, "lastAmountLabel"}, preOrder{this, "preOrder"}, totalTitle{this, "totalTitle"};
  ui::TEdit personCount{this, "personCount"}, seatNo{this, "seatNo"}, id{this, "id"}, lastAmount{this, "lastAmount"};

  // ---- actions ----
  ui::TAction helpAction{this, "helpAction", &ActionList}, saveAction{this, "saveAction", &ActionList},
      savePrintAction{this, "savePrintAction", &ActionList}, receiveAction{this, "receiveAction", &ActionList},
      searchAction{this, "searchAction", &ActionList}, paymentAction{this, "paymentAction", &ActionList},
      barcodeAction{this, "barcodeAction", &ActionList}, nameAction{this, "nameAction", &ActionList},
      idAction{this, "idAction", &ActionList}, printAction{this, "printAction", &ActionList},
      packageAction{this, "packageAction", &ActionList}, insertItemAction{this, "insertItemAction", &ActionList},
      cancelAction{this, "cancelAction", &ActionList}, resetAction{this, "resetAction", &ActionList};

  // ---- screen state (the order itself is core().order) ----
  WWWconnection* link = nullptr;
  std::int32_t branchId = 0;
  std::vector<std::int32_t> paymentIds;     // aligned with the payment boxes' items
  std::vector<std::int32_t> soCategoryIds;  // aligned with soCategory and catGrid's columns
  std::vector<std::int32_t> branchIds;      // aligned with the branch box's items
  std::int32_t currentRow = 1, currentCol = 6;
  std::int32_t currentCategory = 0;
  std::int32_t newLineQuantity = 1;
  ui::TEdit* keypadTarget = nullptr;
  bool keypadFresh = true;
  std::int8_t drawerPort = 0, polePort = 0;
  bool invoiceWanted = false;
  bool noReceiptPrint = false, noProductPrint = false;
  // The night market's payment pad chose "不需要列印貨品" for this order: its
  // receipt lists no lines.
  bool skipProductPrint = false;
  int printKind = 0;
  bool singleCopyReceipt = true;
  bool stickerPrinting = true;
  std::int32_t lineUpdatePermission = 0, lineDeletePermission = 0;
  // Unit price for the next line the product panel adds (none: the
  // looked-up price).
  std::optional<orders::Money> pendingPrice;
  // The next product joins the set meal of the current line.
  bool packageInsertMode = false;
  // The product board is the active one of the item pickers.
  bool productPanelActive = true;

  orders::OrderCore& core() { return *core_; }
  const orders::FaceRules& face() const { return core_->settings().face; }
  // Lines may be entered: the checkout key shows (a view-only or hold-only
  // opening hides it), or the screen stores no order of its own.
  bool entryOpen() const { return savePrintButton.Visible || !face().storesOrders; }
  orders::Order& order() { return core_->order; }

  // ---- opening protocol ----
  // Steps 2 and 3: the main window's link and branch list (the employee's
  // branch, else the main window's choice less one), the logged-in employee.
  void prepareOpening(int mainBranchIndex);
  // Step 4: an order at a seat (its ticket, name and booking).
  void openForSeat(const DeskTicket& ticket, const std::string& seatName, std::int32_t bookingOid,
                   bool floorPlanHasSeats);
  // Step 5: a stored order; false (after "無法檢視.") when it cannot be read.
  bool openStoredOrder(std::int32_t soOid, bool completed);
  // Step 5 for the copy command: the stored order's lines as a new order of
  // the logged-in employee.
  bool openCopyOf(std::int32_t soOid);
  // Step 6: the serving employee, when the shop asks for one. False: the
  // window must not be shown.
  bool askEmployee();
  // Result 4, for openers that hold the order themselves through the
  // screen (the seat map goes through OrderScreen and does the same with
  // the core's orders::storeHeldOrder): more than one merged held order: a
  // new one is inserted and the merged ones removed only after it was
  // accepted; exactly one: that one is updated; none: a new one. False
  // after showing the server's refusal (the opener shows the window again).
  bool holdOrder();
  // Any other result: the merged held orders go once the order was stored
  // (never after a cancel that stored nothing), unless the shop keeps them.
  void removeMergedHeldOrders();

  // ---- window events and handlers ----
  void FormShow(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);
  void FormDestroy(ui::TObject* sender);
  void clearOrder();
  void catGridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void catGridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void employeeClick(ui::TObject* sender);
  void saleReportButtonClick(ui::TObject* sender);
  void Label9Click(ui::TObject* sender);
  void Label34Click(ui::TObject* sender);
  void Label35Click(ui::TObject* sender);
  void Label36Click(ui::TObject* sender);
  void Label29Click(ui::TObject* sender);
  void Label6Click(ui::TObject* sender);
  void barcodeLabelClick(ui::TObject* sender);
  // F2, F3 and Esc: save, checkout, cancel.
  void saveActionExecute(ui::TObject* sender);
  void savePrintActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  // The checks before saving (the first failing one shown); the lines and
  // figures as they left them.
  bool validateOrder();
  // Enter in a tender box (receive, receive2, receive3, ex2, ex3).
  void receiveKeyPress(ui::TObject* sender, char& key);
  // The tender pad of a tender label (receiveLabel, receiveLabel2, receiveLabel3).
  void receiveLabelClick(ui::TObject* sender);
  void paymentChange(ui::TObject* sender);
  // A key of the on-screen keypad (tab 數字).
  void Button1Click(ui::TObject* sender);
  // The keypad's Enter on its target: that box's own Enter. False without
  // a target (the key does nothing).
  bool padEnter(ui::TEdit* target);
  // A tap on an entry box makes it the keypad's target.
  void discountRateClick(ui::TObject* sender);
  // Enter in the barcode field (a null sender: the product panel).
  void barcodeKeyPress(ui::TObject* sender, char& key);
  // What an entry did, on the screen (lines, figures, pages, captions).
  void showEntry(const orders::EntryResult& r);
  // Where item entry puts a line as the screen stands.
  orders::EntryPlace entryPlace(bool fromPanel) const;
  // F9: the first free line becomes the current row.
  void idActionExecute(ui::TObject* sender);
  // F4 payment page, F5 customer search, F6 payment method, F7 barcode,
  // F8 product name.
  void receiveActionExecute(ui::TObject* sender);
  void searchActionExecute(ui::TObject* sender);
  void paymentActionExecute(ui::TObject* sender);
  void barcodeActionExecute(ui::TObject* sender);
  void nameActionExecute(ui::TObject* sender);
  // Enter in the product-name box: a product by its name through the picker.
  void nameKeyPress(ui::TObject* sender, char& key);
  // Enter in the customer-number box, and the lookup it runs.
  void customerKeyPress(ui::TObject* sender, char& key);
  void findCustomer();
  // The customer page opened for an order without a customer.
  void PageControl1Change(ui::TObject* sender);
  // The order's customer in its boxes.
  void showCustomerBoxes();
  // A tap on a line's cell: marks, the quantity pad, the price pad, the
  // set meal the next product joins. The grid never moves its selection.
  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void gridMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  // Set while a face moves the line grid's caret itself (the cell's
  // action does not run).
  bool caretMove = false;
  // Removes the current line (a set's head: the set).
  void removeLineClick(ui::TObject* sender);
  // The removal itself, without the button's own conditions.
  void removeCurrentLine();
  // Ctrl+A: a product through the picker.
  void insertItemActionExecute(ui::TObject* sender);
  // F1: the order screen's help page.
  void helpActionExecute(ui::TObject* sender);
  // "停售": the stop-sale dialog over the session's picker at the order's
  // branch.
  void stopButtonClick(ui::TObject* sender);

  // ---- discounts, deals, points, stored value (so_form_discounts.cpp) ----
  // The active deals (read at FormShow), the deal being offered and its
  // items (while `dealOpen`, a product tap of one of its items applies it).
  std::vector<orders::DealRow> deals;
  bool dealOpen = false;
  // A deal offered on its own is being applied: a single deal offered again
  // meanwhile waits for a tap (never an endless loop).
  bool dealOffering = false;
  orders::DealRow openDeal;
  std::vector<orders::DealItem> dealItems;
  void loadDeals();
  void discountRateKeyPress(ui::TObject* sender, char& key);
  void Label8Click(ui::TObject* sender);
  void noChangeButtonClick(ui::TObject* sender);
  void findDiscounts();
  void discountClick(ui::TObject* sender);
  // A product tap while a deal is open: the deal applied (or not) and closed.
  void applyDealItem(const std::string& itemName);
  void clearButtonClick(ui::TObject* sender);
  void discountAmountClick(ui::TObject* sender);
  void totalFeeClick(ui::TObject* sender);
  void feeLabelClick(ui::TObject* sender);
  void markUseButtonClick(ui::TObject* sender);
  void couponBuyButtonClick(ui::TObject* sender);
  void arKeyPress(ui::TObject* sender, char& key);
  void Label15Click(ui::TObject* sender);
  void Label21Click(ui::TObject* sender);
  void payLabelClick(ui::TObject* sender);
  // "可用儲值:" / "可用積分:": the order's customer's stored-value or points
  // history (nothing without a customer).
  void Label22Click(ui::TObject* sender);
  void Label14Click(ui::TObject* sender);
  void customerHistory(bool storedValue);
  void bindDiscounts();

  // ---- the touch boards and held orders (so_form_boards.cpp) ----
  // The hidden set-meal list the boards read set meals from (made and
  // loaded at its first use).
  std::unique_ptr<TPackageListForm> packageList;
  // The set-meal board is the active one.
  bool packagePanelActive = false;
  // The board shows the choices of the current set-meal line: a tap
  // substitutes that line's product.
  bool packageSlotMode = false;
  // The main window's seat map, for the pending-order taker (null: none).
  orders::SeatGrid* seatGrid = nullptr;
  // The hidden set-meal list (made and loaded at its first use).
  TPackageListForm& setMeals();
  // Fills the category board for the active panel and opens its first
  // category.
  void loadCategories();
  // A category cell (a null sender: the selected cell).
  void categoryClick(ui::TObject* sender);
  // An item cell: a product, a set meal, a choice or a held order.
  void productClick(ui::TObject* sender);
  void productPanelClick(ui::TObject* sender);
  // With packagePop a tap opens the set-meal entry screen instead.
  void packagePanelClick(ui::TObject* sender);
  void categoryDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void productDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  // The current line's photo (SystemOption.showPhoto); a tap views it large.
  void showProductPhoto();
  void photoClick(ui::TObject* sender);
  // "下項", "上項": the line grid a page at a time.
  void pageDownButtonClick(ui::TObject* sender);
  void pageUpButtonClick(ui::TObject* sender);
  // The held-order button (a null sender: FormShow's call for a new order).
  void toButtonClick(ui::TObject* sender);
  // The oldest pending held order of the branch into a seat order; true
  // only when it was stored.
  bool takePendingOrder();
  // The option grid for a line (row of the line grid); unchanged when its
  // product or category cannot be read.
  void loadOptions(int row);
  // A tap on an option cell: the first clears, any other is added.
  void optionClick(ui::TObject* sender);
  // A free-text option for the current line.
  void optionButtonClick(ui::TObject* sender);
  void optionPanelClick(ui::TObject* sender);
  // Panel paging: "下貨", "上貨" (the product board), "下類", "上類" (the
  // category board), a page of rows at a time.
  void XiButton1Click(ui::TObject* sender);
  void XiButton2Click(ui::TObject* sender);
  void XiButton3Click(ui::TObject* sender);
  void XiButton4Click(ui::TObject* sender);
  void upOptionClick(ui::TObject* sender);
  void nextOptionClick(ui::TObject* sender);
  // The line grids: the current row yellow, sets in alternating aqua and
  // lime, discount lines pale yellow, stored lines pale green; amounts
  // right-aligned.
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  // An option cell shows its name only ("<" marks one drawn on yellow); a
  // name too wide for its cell breaks into two lines.
  void optionDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);

  // A line as item entry starts it: the quantity of a new line, the
  // sticker mark of the chosen sales category ("N" while it prints none).
  orders::OrderLine startLine() const;

  // The boxes from the core's figures, the grid from its lines, and the
  // core's header from the boxes.
  void showFigures();
  // The order's lines into the line grid (a free line as an empty row).
  void showLines();
  void takeHeader();
  // The order's header texts into their boxes (remark, uid, visa, heartNo,
  // seatNo, tid).
  void showHeaderBoxes();
  // Recomputes the totals (boxes -> core -> boxes).
  bool recomputeTotals();
  // The amount boxes the cashier types into, into the core (a box that holds
  // no amount keeps the core's figure).
  void takeAmounts();
  // The face's figure boxes (the routines that fill and read them are
  // shared with the other faces).
  orders::FigureBoxes figureBoxes();

  // ---- seats, split, call number, void and delete (so_form_seats.cpp) ----
  // The supervisor's own connection after a supervisor approved the delete
  // (null otherwise): the opener sends the deletion on it, so the server
  // checks and records the supervisor.
  std::shared_ptr<WWWconnection> approvedLink;
  // "分座", "換座", "併單": the seat map decides (results 4, 5, 8).
  void breakButtonClick(ui::TObject* sender);
  void changeButtonClick(ui::TObject* sender);
  void mergeButtonClick(ui::TObject* sender);
  // "結帳佔位": checkout keeping the seat (result 9); "取消佔位": the seat
  // a settled order kept is released (result 9).
  void holdSeatButtonClick(ui::TObject* sender);
  // "分單": some lines to another seat's order, or settled on a second screen.
  void splitButtonClick(ui::TObject* sender);
  // "叫號": the order's number on the customer display, or taken off it.
  void completeOrderButtonClick(ui::TObject* sender);
  // "重設時間": the seat's clock starts again.
  void resetTimeButtonClick(ui::TObject* sender);
  // "作廢": a sale of the last 366 days voided by its invoice number, and
  // reopened as a new order when the cashier wants.
  void voidButtonClick(ui::TObject* sender);
  // "刪除": after a confirmation (and a supervisor's approval for an
  // employee without the right) the screen ends with result 3.
  void deleteButtonClick(ui::TObject* sender);
  // The loaded order's header, customer, lines and figures in the boxes.
  void showLoadedOrder();
  // The seat buttons of a loaded order: a settled order that kept its seat
  // offers "取消佔位" only; a seat whose time is up offers "重設時間".
  void showSeatState();

  // ---- receipts and the customer display (so_form_print.cpp) ----
  // F10, the reprint button, the save and the shell's held-order prints:
  // the receipt the terminal's settings choose (none with noReceiptPrint).
  void printActionExecute(ui::TObject* sender);
  // What the receipts read of the screen beside the order.
  orders::ReceiptScreen receiptScreen() override;

  // ---- print switches and reprint (so_form_tickets.cpp) ----
  // "單不印" / "單全印": every line's kitchen mark "N" while the caption is
  // the translated "NoPrintReceipt", else "Y"; the caption shows the next
  // press. noPrintButton2Click: the same for the bar mark ("貼不印" / "貼全印").
  void noPrintButtonClick(ui::TObject* sender);
  void noPrintButton2Click(ui::TObject* sender);
  // "重印": the receipt after a question, then, when a line is marked for
  // the kitchen or the bar, the tickets after another.
  void rePrintButtonClick(ui::TObject* sender);
  // Ctrl+R: the line grid's widths and the panels' heights back to the
  // standard sizes after a question.
  void resetActionExecute(ui::TObject* sender);
  // The main window's customer display from the order (after every
  // recomputation and after a stored order's lines are loaded).
  void refreshCustomerDisplay() override;
  // Shows or hides the option grid (the tabs take its place).
  void showOptionGrid(bool visible);

  // ---- keypad letters, the main tab's panel, the grid's menu, customers ----
  // The keypad tab's "W95" and letter keys (the letters type into the
  // target as the digits do; "W95" enters the whole-order code).
  ui::TButton keyW95{this, "keyW95"}, keyW{this, "keyW"}, keyT{this, "keyT"}, keyD{this, "keyD"},
      keyA{this, "keyA"}, keyC{this, "keyC"}, keyB{this, "keyB"}, keyE{this, "keyE"}, keyF{this, "keyF"},
      keyG{this, "keyG"}, keyH{this, "keyH"}, keyI{this, "keyI"}, keyJ{this, "keyJ"};
  // The main tab's panel: a tap on it puts the tabs back in the option
  // grid's place.
  ui::TPanel Panel7{this, "Panel7"};
  void Panel7Click(ui::TObject* sender);
  // "刪除 (&D)" of the line grid's menu: the removal key's own handler.
  ui::TPopupMenu gridMenu{this, "gridMenu"};
  ui::TMenuItem removeLine{this, "removeLine", &gridMenu.Items};
  // "新增": a new customer through the customer form, then the order's.
  void insertCustomerButtonClick(ui::TObject* sender);
  // "顯示客戶": the order's customer in the customer form.
  void showCustomerButtonClick(ui::TObject* sender);

 private:
  // OrderPrompts, OrderDevices, OrderViews
  std::string text(const char* key, const char* defaultText) override;
  void showMessage(const std::string& text) override;
  bool askYesNo(const std::string& text) override;
  std::int32_t chooseTransferSource(const std::vector<orders::StockRow>& rows) override;
  void insertQuickTransfer(std::int32_t fromBranch, std::int32_t toBranch, const std::string& barcode) override;
  void writePoleDisplay(int port, const std::string& text, int mode) override;
  bool showing() const override { return Visible; }
  void refreshDiscounts() override { findDiscounts(); }
  void applyDiscountRate(orders::Rate rate) override;
  bool selectSoCategory(std::int32_t soCategory) override;
  int chooseOptionPrice(const std::vector<orders::OptionPrice>& prices) override;
  // The session's product picker at the order's branch: a code searches the
  // barcodes, a text the names (one product found is taken at once), neither
  // shows the picker as the cashier left it.
  std::optional<orders::PickedProduct> pickProduct(const std::string& code, const std::string& nameText) override;
  void clearScreen() override { clearOrder(); }
  // While a deal is open: the product board's cell of that name is chosen
  // as the deal's item.
  bool takeDealItem(const std::string& productName) override;
  void showHoldAsSave() override;
  void openCashDrawer() override;
  // CheckoutFace
  bool discountOffered() override;
  bool businessNumberValid(const std::string& uid) override;
  bool tender(bool padNeeded) override;
  bool invoiceNumbers(orders::InvoiceNumbers& numbers) override;
  void storeInvoiceNumbers(const orders::InvoiceNumbers& numbers) override;
  void showSettled() override;
  bool printReceipt() override { return !noReceiptPrint; }
  bool printTickets() override { return !noProductPrint; }
  bool printsSingleCopies() override { return singleCopyReceipt; }
  void noteLastAmount(orders::Money total) override;
  // The tender box of a tender, and back.
  orders::TenderBox tenderBoxOf(const ui::TObject* box);
  ui::TEdit& tenderEdit(orders::TenderBox box);

  void layoutTouchBoards();
  // The ColWidth column that keeps Panel3's height on this face.
  std::int8_t panel3Column() const;
  void loadPaymentMethods();
  void loadSoCategories();
  void applyColumnWidths();
  void readTerminalRecords();
  // A label pad in text mode (number mode when `number`); false when cancelled.
  bool askPad(std::string& value, bool number);
  // The lines of the grid into the core (the grid is the core's face).
  void takeLines();
  // The lines removed after printing, in the hidden removed-lines grid.
  void showRemovedLines();
  // ---- boards (so_form_boards.cpp) ----
  void bindBoards();
  void bindSeats();
  // The seat a pending order takes; the save; true when stored.
  bool takeSeatAndSave(const orders::SeatSpot& spot);
  bool saveTakenOrder();

  std::unique_ptr<orders::OrderCore> core_;
  // The heights stored when the window was laid out (category grid, Panel3).
  int shownCategoryHeight_ = 100, shownPanel3Height_ = 100;
};
