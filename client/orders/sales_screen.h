#pragma once
// The screen layer every sales screen stands on: the controls, the screen
// state and the handlers that the order screen (TSOForm), its set-meal and
// night-market faces (TSOTForm, TSOSForm) and the alternate screen
// (TSOLForm) share, under one name each. The order itself is the core's
// (client/orders/core); this layer shows its figures, passes the cashier's
// keys, scans and taps to it and implements its small interfaces. A face
// derives from it and adds only its layout (where each control sits), its
// settings (orders::FaceRules) and the handlers that are its own.
//
// A face's constructor calls bindScreen() (the captions and handlers every
// face shares), lays the controls out, then calls startScreen() with its
// rules.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/orders/core/discounts.h"
#include "client/orders/core/order.h"
#include "client/orders/face_common.h"
#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TPackageListForm;
class WWWconnection;

namespace orders {
// The modal results every sales screen ends with.
namespace screen_result {
inline constexpr int saved = 1, cancelled = 2, deleted = 3, hold = 4, changeSeat = 5, settled = 6, merge = 8,
                     settledKeepSeat = 9;
}
}  // namespace orders

class TSalesScreen : public TLForm, protected orders::OrderPrompts, protected orders::OrderDevices,
                     protected orders::OrderViews, protected orders::CheckoutFace {
  UI_CLASS(TSalesScreen, TLForm)
  ~TSalesScreen() override;

 protected:
  explicit TSalesScreen(ui::TComponent* owner);

 public:
  // ---- the boards beside the lines (Panel1) ----
  ui::TPanel Panel1{this, "Panel1"};
  // "下貨", "上貨" (the product board), "下類", "上類" (the category board).
  ui::TButton XiButton1{this, "XiButton1"}, XiButton2{this, "XiButton2"}, XiButton3{this, "XiButton3"},
      XiButton4{this, "XiButton4"};
  ui::TButton resetTimeButton{this, "resetTimeButton"};
  ui::TStringGrid category{this, "category"};
  ui::TStringGrid product{this, "product"};
  ui::TMemo Memo1{this, "Memo1"}, Memo2{this, "Memo2"};
  // The lines removed after printing (hidden).
  ui::TStringGrid dgrid{this, "dgrid"};

  // ---- the line grid and its bar (Panel2, Panel5) ----
  ui::TPanel Panel2{this, "Panel2"};
  ui::TPanel Panel5{this, "Panel5"};
  ui::TLabel Label2{this, "Label2"};  // "銷售日期:"
  ui::TDateTimePicker transDate{this, "transDate"};
  ui::TLabel barcodeLabel{this, "barcodeLabel"};
  ui::TEdit barcode{this, "barcode"};
  ui::TButton addItemButton{this, "addItemButton"}, searchButton{this, "searchButton"};
  // "上項", "下項": the line grid a page at a time; "上選", "下選": the
  // option grid; "選項": a free-text option.
  ui::TButton pageUpButton{this, "pageUpButton"}, pageDownButton{this, "pageDownButton"},
      upOption{this, "upOption"}, nextOption{this, "nextOption"}, optionButton{this, "optionButton"};
  ui::TStringGrid grid{this, "grid"};
  ui::TPanel Panel3{this, "Panel3"};  // holds the option grid
  ui::TStringGrid option{this, "option"};
  ui::TPageControl PageControl1{this, "PageControl1"};
  // "刪除 (&D)" of the line grids' menu.
  ui::TPopupMenu gridMenu{this, "gridMenu"};
  ui::TMenuItem removeLine{this, "removeLine", &gridMenu.Items};

  // 主頁
  ui::TTabSheet mainSheet{this, "mainSheet", &PageControl1};
  ui::TLabel Label3{this, "Label3"}, Label20{this, "Label20"}, Label4{this, "Label4"}, Label25{this, "Label25"},
      Label8{this, "Label8"}, discountAmountLabel{this, "discountAmountLabel"}, Label34{this, "Label34"},
      Label26{this, "Label26"}, Label12{this, "Label12"}, lastAmountLabel{this, "lastAmountLabel"};
  ui::TEdit totalAmount{this, "totalAmount"}, saleAmount{this, "saleAmount"}, totalQuantity{this, "totalQuantity"},
      orgAmount{this, "orgAmount"}, totalFee{this, "totalFee"}, discountRate{this, "discountRate"},
      discountAmount{this, "discountAmount"}, uid{this, "uid"}, tid{this, "tid"}, employee{this, "employee"},
      lastAmount{this, "lastAmount"};
  ui::TCheckBox feeLabel{this, "feeLabel"};
  ui::TButton noChangeButton{this, "noChangeButton"}, noPrintButton{this, "noPrintButton"},
      noPrintButton2{this, "noPrintButton2"}, rePrintButton{this, "rePrintButton"}, voidButton{this, "voidButton"},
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
  ui::TPanel exPanel{this, "exPanel"};
  // 銷售
  ui::TTabSheet saleSheet{this, "saleSheet", &PageControl1};
  ui::TLabel Label13{this, "Label13"}, Label18{this, "Label18"}, Label33{this, "Label33"}, markLabel{this, "markLabel"},
      Label10{this, "Label10"}, nameLabel{this, "nameLabel"},
      Label5{this, "Label5"}, weight{this, "weight"}, stockLeft{this, "stockLeft"};
  ui::TComboBox branch{this, "branch"}, soCategory{this, "soCategory"}, receipt{this, "receipt"};
  ui::TEdit init{this, "init"}, count{this, "count"}, mark{this, "mark"}, feeRate{this, "feeRate"},
      name{this, "name"}, remark{this, "remark"};
  ui::TButton stopButton{this, "stopButton"};
  // 客戶
  ui::TTabSheet customerSheet{this, "customerSheet", &PageControl1};
  ui::TLabel Label9{this, "Label9"}, customerLabel{this, "customerLabel"}, telLabel{this, "telLabel"},
      customerRemarkLabel{this, "customerRemarkLabel"}, markLeftLabel{this, "markLeftLabel"},
      couponLeftLabel{this, "couponLeftLabel"}, markUseLabel{this, "markUseLabel"},
      couponBuyLabel{this, "couponBuyLabel"};
  ui::TEdit customerId{this, "customerId"}, customer{this, "customer"}, tel{this, "tel"},
      customerRemark{this, "customerRemark"}, markLeft{this, "markLeft"}, couponLeft{this, "couponLeft"},
      markUse{this, "markUse"}, couponBuy{this, "couponBuy"}, couponValue{this, "couponValue"};
  ui::TButton insertCustomerButton{this, "insertCustomerButton"}, showCustomerButton{this, "showCustomerButton"},
      markUseButton{this, "markUseButton"}, couponBuyButton{this, "couponBuyButton"};
  // 其他付款
  ui::TTabSheet otherSheet{this, "otherSheet", &PageControl1};
  ui::TLabel balanceLabel{this, "balanceLabel"}, payLabel{this, "payLabel"},
      markDiscountLabel{this, "markDiscountLabel"}, couponUseLabel{this, "couponUseLabel"}, arLabel{this, "arLabel"},
      couponDiscountLabel{this, "couponDiscountLabel"};
  ui::TEdit balance{this, "balance"}, pay{this, "pay"}, markDiscount{this, "markDiscount"},
      couponUse{this, "couponUse"}, ar{this, "ar"}, couponDiscount{this, "couponDiscount"};
  // 優惠
  ui::TTabSheet discountSheet{this, "discountSheet", &PageControl1};
  ui::TStringGrid discount{this, "discount"};
  ui::TButton clearButton{this, "clearButton"};
  ui::TLabel Label11{this, "Label11"};
  // 圖案
  ui::TTabSheet photoSheet{this, "photoSheet", &PageControl1};
  ui::TImage photo{this, "photo"};
  // 數字 (its keys are the face's)
  ui::TTabSheet keypadSheet{this, "keypadSheet", &PageControl1};

  // ---- the command bar (Panel4) ----
  ui::TPanel Panel4{this, "Panel4"};
  ui::TButton saveButton{this, "saveButton"}, savePrintButton{this, "savePrintButton"},
      cancelButton{this, "cancelButton"}, printButton{this, "printButton"},
      saleReportButton{this, "saleReportButton"}, toButton{this, "toButton"}, deleteButton{this, "deleteButton"},
      breakButton{this, "breakButton"}, changeButton{this, "changeButton"}, mergeButton{this, "mergeButton"},
      splitButton{this, "splitButton"}, octopusButton{this, "octopusButton"},
      holdSeatButton{this, "holdSeatButton"}, completeOrderButton{this, "completeOrderButton"};
  ui::TLabel Label6{this, "Label6"}, Label32{this, "Label32"}, Label29{this, "Label29"},
      preOrder{this, "preOrder"}, totalTitle{this, "totalTitle"};
  ui::TEdit personCount{this, "personCount"}, seatNo{this, "seatNo"}, id{this, "id"};

  // ---- actions ----
  ui::TAction helpAction{this, "helpAction", &ActionList}, saveAction{this, "saveAction", &ActionList},
      savePrintAction{this, "savePrintAction", &ActionList}, receiveAction{this, "receiveAction", &ActionList},
      searchAction{this, "searchAction", &ActionList}, paymentAction{this, "paymentAction", &ActionList},
      barcodeAction{this, "barcodeAction", &ActionList}, nameAction{this, "nameAction", &ActionList},
      idAction{this, "idAction", &ActionList}, printAction{this, "printAction", &ActionList},
      packageAction{this, "packageAction", &ActionList}, insertItemAction{this, "insertItemAction", &ActionList},
      cancelAction{this, "cancelAction", &ActionList}, resetAction{this, "resetAction", &ActionList};

  // ---- screen state (the order itself is core().order) ----
  WWWconnection* link = nullptr;  // the opener's connection, never owned
  std::int32_t branchId = 0;
  std::vector<std::int32_t> paymentIds;     // aligned with the payment boxes' items
  std::vector<std::int32_t> soCategoryIds;  // aligned with soCategory and catGrid's columns
  std::vector<std::int32_t> branchIds;      // aligned with the branch box's items
  std::int32_t currentRow = 1, currentCol = 6;
  // The product category the product board lists.
  std::int32_t currentCategory = 0;
  // The quantity the next board product or set meal is entered with.
  std::int32_t newLineQuantity = 1;
  // The box the on-screen keypad types into; while `keypadFresh` its next
  // key replaces the box's text (nothing typed into it yet).
  ui::TEdit* keypadTarget = nullptr;
  bool keypadFresh = true;
  // What the keypad typed into the current line's cell since the cell was
  // tapped: each key adds to it and the line takes the whole text.
  std::string keypadTyped;
  std::int8_t drawerPort = 0, polePort = 0;
  bool invoiceWanted = false;  // the terminal's InvoicePort.needInvoice
  bool noReceiptPrint = false, noProductPrint = false;
  // The night market's payment pad chose "不需要列印貨品" for this order: its
  // receipt lists no lines.
  bool skipProductPrint = false;
  int printKind = 0;
  // One copy of the receipt (an order opened from a seat prints the
  // terminal's count).
  bool singleCopyReceipt = true;
  // The chosen sales category prints drink stickers.
  bool stickerPrinting = true;
  std::int32_t lineUpdatePermission = 0, lineDeletePermission = 0;
  // Unit price for the next line the product board adds (none: the
  // looked-up price).
  std::optional<orders::Money> pendingPrice;
  // The next product joins the set meal of the current line.
  bool packageInsertMode = false;
  // The pressed board: products, set meals, or neither (the option panel).
  bool productPanelActive = true;
  bool packagePanelActive = false;
  // The board shows the choices of the current set-meal line: a tap
  // substitutes that line's product.
  bool packageSlotMode = false;
  // Set while a face moves the line grid's caret itself (the cell's
  // action does not run).
  bool caretMove = false;
  // The active deals (read at FormShow), the deal being offered and its
  // items (while `dealOpen`, a product tap of one of its items applies it).
  std::vector<orders::DealRow> deals;
  bool dealOpen = false;
  // A deal offered on its own is being applied: a single deal offered again
  // meanwhile waits for a tap (never an endless loop).
  bool dealOffering = false;
  orders::DealRow openDeal;
  std::vector<orders::DealItem> dealItems;
  // The supervisor's own connection after a supervisor approved the delete
  // (null otherwise): the opener sends the deletion on it, so the server
  // checks and records the supervisor.
  std::shared_ptr<WWWconnection> approvedLink;

  orders::OrderCore& core() { return *core_; }
  const orders::FaceRules& face() const { return core_->settings().face; }
  orders::Order& order() { return core_->order; }
  // Lines may be entered: the checkout key shows (a view-only or hold-only
  // opening hides it), or the screen stores no order of its own.
  bool entryOpen() const { return savePrintButton.Visible || !face().storesOrders; }
  // The rights of the order's employee.
  orders::OrderRights orderRights() const { return {lineUpdatePermission, lineDeletePermission}; }

  // ---- opening ----
  // A screen that no seat opens (the sales import's hidden one): the
  // session's link, its branch list (the employee's own branch, locked,
  // else the main window's choice less one) and the logged-in employee.
  void prepareOpening(int mainBranchIndex);
  // A stored order by its object id: header, customer and lines, before
  // the screen shows. False, after "無法檢視.", when it cannot be read.
  bool openStoredOrder(std::int32_t soOid, bool completed);
  // The serving employee, when the shop asks for one. False: the window
  // must not be shown.
  bool askEmployee();

  // ---- window events ----
  virtual void FormShow(ui::TObject* sender) = 0;
  // The grid's layout kept (asked first where the face's rules say), the
  // pole display and two captions reset.
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);
  void FormDestroy(ui::TObject* sender);
  // An empty order on the same screen.
  virtual void clearOrder();

  // ---- keys ----
  // F1 help, F2 save, F3 checkout, Esc cancel, F10 print.
  void helpActionExecute(ui::TObject* sender);
  virtual void saveActionExecute(ui::TObject* sender);
  void savePrintActionExecute(ui::TObject* sender);
  virtual void cancelActionExecute(ui::TObject* sender);
  // The receipt the terminal's settings choose (none with noReceiptPrint).
  void printActionExecute(ui::TObject* sender);
  // F4 payment page, F5 customer search, F6 payment method, F7 barcode,
  // F8 product name, F9 the first free line.
  void receiveActionExecute(ui::TObject* sender);
  void searchActionExecute(ui::TObject* sender);
  void paymentActionExecute(ui::TObject* sender);
  void barcodeActionExecute(ui::TObject* sender);
  void nameActionExecute(ui::TObject* sender);
  void idActionExecute(ui::TObject* sender);
  // Ctrl+A: a product through the picker (the touch chooser with soTouch).
  virtual void insertItemActionExecute(ui::TObject* sender);
  // Ctrl+R: the designed widths and heights after a question.
  virtual void resetActionExecute(ui::TObject* sender);
  // The checks before saving (the first failing one shown); the lines and
  // figures as they left them.
  bool validateOrder();

  // ---- item entry and tender ----
  // Enter in the barcode box (a null sender: the product board, whose
  // pending quantity and price apply).
  void barcodeKeyPress(ui::TObject* sender, char& key);
  // Where item entry puts a line as the screen stands.
  orders::EntryPlace entryPlace(bool fromPanel) const;
  // A line as item entry starts it: the quantity of a new line, the
  // sticker mark of the chosen sales category ("N" while it prints none).
  orders::OrderLine startLine() const;
  // Enter in a tender box (receive, receive2, receive3, ex2, ex3).
  void receiveKeyPress(ui::TObject* sender, char& key);
  // The tender pad of a tender label (receiveLabel, receiveLabel2, receiveLabel3).
  void receiveLabelClick(ui::TObject* sender);
  virtual void paymentChange(ui::TObject* sender);
  // A key of the on-screen keypad (tab 數字).
  void Button1Click(ui::TObject* sender);
  // The keypad's Enter on its target: that box's own Enter. False without
  // a target, where the face's rules leave the key without effect.
  bool padEnter(ui::TEdit* target);
  // A tap on an entry box makes it the keypad's target.
  void discountRateClick(ui::TObject* sender);
  // Enter in the product-name box: a product by its name through the picker.
  virtual void nameKeyPress(ui::TObject* sender, char& key);
  // Enter in the customer-number box, and the lookup it runs.
  void customerKeyPress(ui::TObject* sender, char& key);
  void findCustomer();

  // ---- the line grid ----
  // A tap on a line's cell: marks, the quantity pad, the price pad, the
  // set meal the next product joins, the set-meal swap board. The grid
  // never moves its selection itself.
  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  // The cell under the pointer becomes current: the option grid over the
  // option columns, the keypad types into the cell, the product's photo.
  virtual void gridMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  // Removes the current line (a set's head: the set).
  virtual void removeLineClick(ui::TObject* sender);
  // The line grids: the current row yellow, sets in alternating aqua and
  // lime, discount lines pale yellow, stored lines pale green; amounts
  // right-aligned.
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  // "下項", "上項".
  void pageDownButtonClick(ui::TObject* sender);
  void pageUpButtonClick(ui::TObject* sender);
  // The current line's photo (SystemOption.showPhoto); a tap views it large.
  void showProductPhoto();
  void photoClick(ui::TObject* sender);

  // ---- options ----
  // The option grid for a line (row of the line grid); unchanged when its
  // product or category cannot be read.
  void loadOptions(int row);
  // Shows the option grid in the pages' place, or the pages.
  void showOptionGrid(bool visible);
  // A tap on an option cell: the first clears, any other is added.
  void optionClick(ui::TObject* sender);
  // A free-text option for the current line.
  void optionButtonClick(ui::TObject* sender);
  virtual void optionPanelClick(ui::TObject* sender);
  void upOptionClick(ui::TObject* sender);
  void nextOptionClick(ui::TObject* sender);
  // An option cell shows its name only ("<" marks one drawn on yellow); a
  // name too wide for its cell breaks into two lines.
  void optionDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);

  // ---- the boards ----
  // The hidden set-meal list the boards read set meals from (made and
  // loaded at its first use).
  TPackageListForm& setMeals();
  // The product and set-meal panels: the board pressed, its categories.
  virtual void productPanelClick(ui::TObject* sender);
  // With packagePop a tap opens the set-meal entry screen instead.
  virtual void packagePanelClick(ui::TObject* sender);
  // The set-meal entry screen over this face; its confirmed lines join the
  // order as its next set. True when they did. The set-meal screen is a
  // face itself, above this layer: the faces that offer it
  // (FaceRules::setMealPopUp) open it through orders::takeSetMealScreen
  // (sot_form.h).
  virtual bool takeSetMealScreen() { return false; }
  // Fills the category board for the pressed panel and opens its first
  // category (the option panel shows none).
  void loadCategories();
  // A category cell (a null sender: the selected cell).
  void categoryClick(ui::TObject* sender);
  // An item cell: a product, a set meal, a choice or a held order.
  void productClick(ui::TObject* sender);
  void categoryDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void productDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void XiButton1Click(ui::TObject* sender);
  void XiButton2Click(ui::TObject* sender);
  void XiButton3Click(ui::TObject* sender);
  void XiButton4Click(ui::TObject* sender);
  // The held-order button (a null sender: FormShow's call for a new order).
  void toButtonClick(ui::TObject* sender);
  // "停售": the stop-sale dialog over the session's picker at the order's branch.
  void stopButtonClick(ui::TObject* sender);

  // ---- the sales category, the header pads ----
  void catGridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void catGridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void employeeClick(ui::TObject* sender);
  void saleReportButtonClick(ui::TObject* sender);
  void Label6Click(ui::TObject* sender);
  void Label9Click(ui::TObject* sender);
  void Label29Click(ui::TObject* sender);
  void Label34Click(ui::TObject* sender);
  void barcodeLabelClick(ui::TObject* sender);
  // "新增": a new customer through the customer form, then the order's.
  void insertCustomerButtonClick(ui::TObject* sender);
  // "顯示客戶": the order's customer in the customer form.
  void showCustomerButtonClick(ui::TObject* sender);
  // The customer page opened for an order without a customer.
  void PageControl1Change(ui::TObject* sender);

  // ---- discounts, deals, points, stored value, other payments ----
  void discountRateKeyPress(ui::TObject* sender, char& key);
  void Label8Click(ui::TObject* sender);
  // "實際", "實際貨額": the actual amount.
  void noChangeButtonClick(ui::TObject* sender);
  void findDiscounts();
  void discountClick(ui::TObject* sender);
  void clearButtonClick(ui::TObject* sender);
  void discountAmountClick(ui::TObject* sender);
  void totalFeeClick(ui::TObject* sender);
  void feeLabelClick(ui::TObject* sender);
  void markUseButtonClick(ui::TObject* sender);
  void couponBuyButtonClick(ui::TObject* sender);
  // Enter in an other-payment box: the tender starts again from the total.
  void arKeyPress(ui::TObject* sender, char& key);
  // "賒帳:": the open balance on account.
  void Label15Click(ui::TObject* sender);
  // "使用儲值:": the amount payable from stored value.
  void Label21Click(ui::TObject* sender);
  // "可用儲值:" / "可用積分:": the order's customer's stored-value or points
  // history (nothing without a customer).
  void Label22Click(ui::TObject* sender);
  void Label14Click(ui::TObject* sender);
  // "支付金額:", "禮券:", "積分折扣:".
  void payLabelClick(ui::TObject* sender);

  // ---- whole-order actions ----
  // "分座", "換座", "併單": the seat map decides (results 4, 5, 8).
  void breakButtonClick(ui::TObject* sender);
  void changeButtonClick(ui::TObject* sender);
  void mergeButtonClick(ui::TObject* sender);
  // "結帳佔位": checkout keeping the seat (result 9); "取消佔位": the seat
  // a settled order kept is released (result 9).
  void holdSeatButtonClick(ui::TObject* sender);
  // "分單": some lines to another seat's order, or settled on a second screen.
  void splitButtonClick(ui::TObject* sender);
  // "叫號", "重設時間", "作廢".
  void completeOrderButtonClick(ui::TObject* sender);
  void resetTimeButtonClick(ui::TObject* sender);
  void voidButtonClick(ui::TObject* sender);
  // "刪除": after a confirmation (and a supervisor's approval for an
  // employee without the right) the screen ends with result 3.
  virtual void deleteButtonClick(ui::TObject* sender);
  // "單不印" / "單全印" and "貼不印" / "貼全印": the kitchen and the bar marks.
  virtual void noPrintButtonClick(ui::TObject* sender);
  void noPrintButton2Click(ui::TObject* sender);
  // "重印": the receipt, then the tickets, each after a question.
  void rePrintButtonClick(ui::TObject* sender);

  // ---- the boxes and the core ----
  // The boxes from the core's figures, the grid from its lines, and the
  // core's header from the boxes.
  virtual void showFigures();
  void showLines();
  virtual void takeHeader();
  // The order's header texts into their boxes.
  virtual void showHeaderBoxes();
  // The order's customer in its boxes.
  void showCustomerBoxes();
  // A loaded order's invoice number, guests, employee and customer.
  void showLoadedHeader();
  // The header, lines and figures the core holds.
  void showOrderScreen();
  // Recomputes the totals (boxes -> core -> boxes).
  bool recomputeTotals();
  // The amount boxes the cashier types into, into the core (a box that holds
  // no amount keeps the core's figure).
  void takeAmounts();
  // The face's figure boxes (the routines that fill and read them are
  // shared with every face).
  virtual orders::FigureBoxes figureBoxes();
  // The lines removed after printing, in the hidden removed-lines grid.
  void showRemovedLines();
  // What an entry did, on the screen (lines, figures, pages, captions).
  void showEntry(const orders::EntryResult& r);
  // Removes the current line without the button's own conditions.
  void removeCurrentLine();

  // What the receipts read of the screen beside the order.
  orders::ReceiptScreen receiptScreen() override;
  // A stored order's header, customer, lines, figures and buttons.
  virtual void showLoadedOrder() = 0;
  // A voided sale reopened as a new order.
  virtual void showReopenedOrder() { showLoadedOrder(); }
  // The main window's customer display from the order (after every
  // recomputation and after a stored order's lines are loaded).
  void refreshCustomerDisplay() override;

 protected:
  // The core under the face's rules, with the terminal's settings.
  void makeCore(orders::OrderSettings settings);
  // The captions, styles and switches every face starts with, and the
  // handlers every face binds the same way; a face calls it first.
  void bindScreen();
  void captionControls();
  // The pickers' panel holds the category and product boards as the face
  // lays them out for the screen: a tile past a board's edge could not be
  // touched.
  void widenPickers(int columns, int columnWidth);
  // The option grid's columns within it (on showing, on every resize and
  // when it shows): as laid out on showing, or an equal share of a grid
  // too narrow for them.
  void keepBoardLayout();
  void fitBoards();
  int optionColumnWidth_ = 0;
  int boardsWidth_ = 0, boardColumnWidth_ = 0;
  // What the lines, the header's keys and the pages beside the pickers
  // need (the face's own).
  int linesRoom_ = 560;
  // The pickers' panel as the face left it on showing.
  int shownPickersWidth_ = 0;
  // Construction proper, after the face's layout: the link, the line grid,
  // the terminal's records, the core with `settings`, the screen at its
  // start.
  void startScreen(orders::OrderSettings settings);
  // The terminal's own records: ports, receipt layout, invoice choice.
  void readTerminalRecords();
  // The ColWidth column that keeps Panel3's height on this face.
  std::int8_t panel3Column() const;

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

  std::unique_ptr<orders::OrderCore> core_;
  std::unique_ptr<TPackageListForm> packageList_;
};
