#pragma once
// The alternate sales order screen: the second layout of the till's order
// entry, chosen by a terminal's ReceiptSetting.useSOL. It is a face of the
// order core (client/orders/core) like the sales order screen TSOForm: its
// boxes and its line grid read and write the core's Order, and totals,
// records, saving and loading are the core's. What this face adds is its
// window (pages "主頁" to "數字", the option grid beside the lines, the
// panel buttons), its sizing table, its cell colours and the few places
// where it behaves otherwise (OrderSettings and the seat rule of its
// sales category, noted where they are set).
//
// Openers: the seat map (through the OrderScreen seam, alt_order_screen.cpp)
// and the sales order list: construct, fill `link`, the branch list and
// `branchOid`, the employee, and for a stored order openStoredOrder; then
// ShowModal, and read the modal result (sol_result), order().orderOid and
// order().completed.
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

// The modal results the screen ends with.
namespace sol_result {
inline constexpr int saved = 1, cancelled = 2, deleted = 3, hold = 4, changeSeat = 5, settled = 6, merge = 8,
                     settledKeepSeat = 9;
}

// The button grids' layout of a screen width (the alternate screen's table):
// false where the designed layout stays.
struct SolBoardLayout {
  int columns = 0, buttonWidth = 0, rowHeight = 0, fontSize = 0, optionColumns = 0;
};
bool solBoardLayoutFor(int screenWidth, bool drinkMode, SolBoardLayout& layout);

class TSOLForm : public TLForm, private orders::OrderPrompts, private orders::OrderDevices,
                 private orders::OrderViews, private orders::CheckoutFace {
  UI_CLASS(TSOLForm, TLForm)
  explicit TSOLForm(ui::TComponent* owner);
  ~TSOLForm() override;

  // ---- the boards beside the lines (Panel1) ----
  ui::TPanel Panel1{this, "Panel1"};
  ui::TPanel panelBar{this, "panelBar"};
  // The panel buttons: the pressed one is drawn lowered.
  ui::TPanel optionPanel{this, "optionPanel"}, packagePanel{this, "packagePanel"}, productPanel{this, "productPanel"};
  // "下貨", "上貨" (the product board), "下類", "上類" (the category board).
  ui::TButton XiButton1{this, "XiButton1"}, XiButton2{this, "XiButton2"}, XiButton3{this, "XiButton3"},
      XiButton4{this, "XiButton4"};
  ui::TStringGrid category{this, "category"};
  ui::TStringGrid product{this, "product"};
  ui::TMemo Memo1{this, "Memo1"}, Memo2{this, "Memo2"};

  // ---- the lines (Panel2): barcode bar, line grid, option grid or pages ----
  ui::TPanel Panel2{this, "Panel2"};
  ui::TPanel Panel5{this, "Panel5"};
  ui::TLabel barcodeLabel{this, "barcodeLabel"}, Label2{this, "Label2"};
  ui::TEdit barcode{this, "barcode"};
  ui::TButton addItemButton{this, "addItemButton"}, searchButton{this, "searchButton"};
  ui::TDateTimePicker transDate{this, "transDate"};
  ui::TButton upOption{this, "upOption"}, nextOption{this, "nextOption"};
  // "上項", "下項": the line grid a page at a time; "選項": a free-text option.
  ui::TButton pageUpButton{this, "pageUpButton"}, pageDownButton{this, "pageDownButton"},
      optionButton{this, "optionButton"};
  ui::TStringGrid grid{this, "grid"};
  ui::TStringGrid dgrid{this, "dgrid"};
  ui::TPanel Panel3{this, "Panel3"};  // holds the pages, or the option grid in their place
  ui::TStringGrid option{this, "option"};
  ui::TPageControl PageControl1{this, "PageControl1"};

  // 主頁
  ui::TTabSheet mainSheet{this, "mainSheet", &PageControl1};
  ui::TLabel Label3{this, "Label3"}, Label20{this, "Label20"}, Label4{this, "Label4"}, Label25{this, "Label25"},
      Label8{this, "Label8"}, discountAmountLabel{this, "discountAmountLabel"}, Label34{this, "Label34"},
      Label26{this, "Label26"}, Label12{this, "Label12"}, lastAmountLabel{this, "lastAmountLabel"};
  ui::TEdit totalAmount{this, "totalAmount"}, saleAmount{this, "saleAmount"}, totalQuantity{this, "totalQuantity"},
      orgAmount{this, "orgAmount"}, totalFee{this, "totalFee"}, discountAmount{this, "discountAmount"},
      discountRate{this, "discountRate"}, uid{this, "uid"}, tid{this, "tid"}, employee{this, "employee"},
      lastAmount{this, "lastAmount"};
  ui::TCheckBox feeLabel{this, "feeLabel"};
  ui::TButton XiButton6{this, "XiButton6"}, noChangeButton{this, "noChangeButton"},
      noPrintButton{this, "noPrintButton"}, noPrintButton2{this, "noPrintButton2"},
      rePrintButton{this, "rePrintButton"}, resetTimeButton{this, "resetTimeButton"},
      voidButton{this, "voidButton"}, removeProductButton{this, "removeProductButton"};
  ui::TStringGrid catGrid{this, "catGrid"};
  // 付款
  ui::TTabSheet paymentSheet{this, "paymentSheet", &PageControl1};
  ui::TLabel receiveLabel{this, "receiveLabel"}, receiveLabel2{this, "receiveLabel2"},
      receiveLabel3{this, "receiveLabel3"}, changeLabel{this, "changeLabel"}, Label17{this, "Label17"},
      Label19{this, "Label19"};
  ui::TComboBox payment{this, "payment"}, payment2{this, "payment2"}, payment3{this, "payment3"};
  ui::TEdit receive{this, "receive"}, receive2{this, "receive2"}, receive3{this, "receive3"}, change{this, "change"},
      other{this, "other"}, payable{this, "payable"};
  ui::TPanel exPanel{this, "exPanel"};
  ui::TEdit ex2{this, "ex2"}, ex3{this, "ex3"};
  // 銷售
  ui::TTabSheet saleSheet{this, "saleSheet", &PageControl1};
  ui::TLabel Label13{this, "Label13"}, Label18{this, "Label18"}, Label33{this, "Label33"}, markLabel{this, "markLabel"},
      feeRateLabel{this, "feeRateLabel"}, Label10{this, "Label10"}, nameLabel{this, "nameLabel"},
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
  ui::TButton insertCustomerButton{this, "insertCustomerButton"}, markUseButton{this, "markUseButton"},
      couponBuyButton{this, "couponBuyButton"}, showCustomerButton{this, "showCustomerButton"};
  // 其他付款
  ui::TTabSheet otherSheet{this, "otherSheet", &PageControl1};
  ui::TLabel balanceLabel{this, "balanceLabel"}, payLabel{this, "payLabel"},
      markDiscountLabel{this, "markDiscountLabel"}, couponUseLabel{this, "couponUseLabel"}, arLabel{this, "arLabel"},
      couponDiscountLabel{this, "couponDiscountLabel"};
  ui::TEdit balance{this, "balance"}, pay{this, "pay"}, markDiscount{this, "markDiscount"},
      couponUse{this, "couponUse"}, ar{this, "ar"}, couponDiscount{this, "couponDiscount"};
  // 優惠
  ui::TTabSheet discountSheet{this, "discountSheet", &PageControl1};
  ui::TLabel Label11{this, "Label11"};
  ui::TStringGrid discount{this, "discount"};
  ui::TButton clearButton{this, "clearButton"};
  // 圖案
  ui::TTabSheet photoSheet{this, "photoSheet", &PageControl1};
  ui::TImage photo{this, "photo"};
  // 數字: "C", "0", "Enter", "1".."9", "W95", "W", "T", "D"
  ui::TTabSheet keypadSheet{this, "keypadSheet", &PageControl1};
  std::vector<std::unique_ptr<ui::TButton>> padKeys;

  // ---- below the pages (Panel4) ----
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
      savePrintAction{this, "savePrintAction", &ActionList}, printAction{this, "printAction", &ActionList},
      packageAction{this, "packageAction", &ActionList}, insertItemAction{this, "insertItemAction", &ActionList},
      cancelAction{this, "cancelAction", &ActionList}, searchAction{this, "searchAction", &ActionList},
      receiveAction{this, "receiveAction", &ActionList}, paymentAction{this, "paymentAction", &ActionList},
      barcodeAction{this, "barcodeAction", &ActionList}, nameAction{this, "nameAction", &ActionList},
      idAction{this, "idAction", &ActionList}, resetAction{this, "resetAction", &ActionList};
  ui::TPopupMenu gridMenu{this, "gridMenu"};
  ui::TMenuItem removeLine{this, "removeLine", &gridMenu.Items};

  // ---- screen state (the order itself is core().order) ----
  WWWconnection* link = nullptr;                  // connection: the opener's, never owned
  std::int32_t branchOid = 0;
  std::vector<std::int32_t> branchIds;            // aligned with the branch box's items
  std::vector<std::int32_t> paymentMethodIds;     // aligned with the three payment boxes
  std::vector<std::int32_t> soCategoryIds;        // aligned with soCategory and catGrid
  int currentRow = 1, currentColumn = 6;
  ui::TEdit* padTarget = nullptr;
  bool padTyping = false;
  std::int8_t drawerPort = 0, polePort = 0;
  bool listMode = true;       // cleared by the seat map's opener
  int printMode = 0;
  bool needInvoice = false;
  bool lineSelected = false, insertInPackage = false;
  bool noReceiptPrint = false, noProductPrint = false;
  std::int32_t pendingQuantity = 1;
  std::optional<orders::Money> pendingPrice;
  orders::OrderRights rights;
  bool categoryPrintsBar = true;
  std::string octopusMessage;
  // The pressed panel of the boards.
  enum class Board { product, package, option } pressedBoard = Board::product;

  orders::OrderCore& core() { return *core_; }
  const orders::FaceRules& face() const { return core_->settings().face; }
  orders::Order& order() { return core_->order; }
  // Lines may be entered (the checkout key shows).
  bool entryOpen() const { return savePrintButton.Visible; }

  // ---- opening ----
  // A stored order by its object id (the sales order list's opening):
  // header, customer and lines, before the screen shows. False, after
  // "無法檢視.", when it cannot be read.
  bool openStoredOrder(std::int32_t soOid, bool completed);
  // The serving employee when the shop asks for one; false: not shown.
  bool askEmployee();

  // ---- start-up and drawing ----
  void FormShow(ui::TObject* sender);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  // Refills the category board for the pressed panel and opens its first
  // category (the option panel shows none).
  void loadCategories();
  // The product board of the selected category (the category and product
  // panels' own work; the board stays as it is until then).
  void categoryClick(ui::TObject* sender);
  // The option grid for the line in a grid row: what the line may still
  // take; unchanged when its product or category cannot be read.
  void loadOptions(int row);
  void productPanelClick(ui::TObject* sender);
  void packagePanelClick(ui::TObject* sender);
  // A sales-category button: selects the category and whether it prints
  // drink stickers.
  void catGridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  // The held-order button: shows held orders (a new order's start), deletes
  // the merged ones, or holds the order (result 4).
  void toButtonClick(ui::TObject* sender);
  void Label6Click(ui::TObject* sender);

  // ---- item entry, tender and line editing (sol_form_entry.cpp) ----
  // Enter in the barcode box (a null sender: the product buttons, whose
  // pending quantity and price apply).
  void barcodeKeyPress(ui::TObject* sender, char& key);
  // Where item entry puts a line as the screen stands.
  orders::EntryPlace entryPlace(bool fromPanel) const;
  // Enter in a tender box (receive, receive2, receive3, ex2, ex3).
  void receiveKeyPress(ui::TObject* sender, char& key);
  // A tap on a line's cell: marks, the quantity and price pads, the set
  // meal the next product joins, the set-meal swap board; the grid never
  // moves its selection itself.
  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  // The cell under the pointer becomes current: the option grid over the
  // option columns, the pad types into the cell, the product's photo.
  void gridMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  // Ctrl+A: a product through the picker (or the touch chooser).
  void insertItemActionExecute(ui::TObject* sender);
  // Removes the current line (a set's head: its set).
  void removeLineClick(ui::TObject* sender);
  void showProductPhoto();
  // F1: the order screens' help page.
  void helpActionExecute(ui::TObject* sender);
  // Enter in the customer number box: the customer of that number.
  void customerKeyPress(ui::TObject* sender, char& key);
  // A tap on an option button; the option grid a row up or down.
  void optionClick(ui::TObject* sender);
  void upOptionClick(ui::TObject* sender);
  void nextOptionClick(ui::TObject* sender);

  // ---- boards, deals, discounts, pads and keys (sol_form_panels.cpp) ----
  // The active deals (read at FormShow), the deal being offered and its
  // items (while `dealOpen`, a product tap of one of its items applies it).
  std::vector<orders::DealRow> deals;
  bool dealOpen = false, dealOffering = false;
  orders::DealRow openDeal;
  std::vector<orders::DealItem> dealItems;
  // The product category the product board lists.
  std::int32_t currentCategory = 0;
  // The hidden set-meal list the boards read set meals from.
  TPackageListForm& setMeals();
  // A tap on the product board: a product, a set meal, a deal's item, a
  // set meal's substitute or a held order.
  void productClick(ui::TObject* sender);
  void optionPanelClick(ui::TObject* sender);
  // The deals the lines reach, and the chosen one opened.
  void findDiscounts();
  void discountClick(ui::TObject* sender);
  // "重新計算優惠".
  void clearButtonClick(ui::TObject* sender);
  // Enter in the discount box: a rate, or an amount off the order.
  void discountRateKeyPress(ui::TObject* sender, char& key);
  // "折扣:" and "手續費率:": the rate typed on a pad ("100" is the list price).
  void Label8Click(ui::TObject* sender);
  void markUseButtonClick(ui::TObject* sender);
  void couponBuyButtonClick(ui::TObject* sender);
  // Enter in an other-payment box: the tender starts again from the total.
  void arKeyPress(ui::TObject* sender, char& key);
  // "賒帳:": the open balance on account.
  void Label15Click(ui::TObject* sender);
  // The tender pad of receiveLabel, receiveLabel2 or receiveLabel3.
  void receiveLabelClick(ui::TObject* sender);
  // A key of the 數字 page: "C", digits, "Enter", "W95", "W", "T", "D".
  void Button1Click(ui::TObject* sender);
  // The pad's Enter on its target: that box's own Enter.
  bool padEnter(ui::TEdit* target);
  // A tap on a box makes it the pad's target.
  void discountRateClick(ui::TObject* sender);
  // F4 payment page, F5 customer search, F6 payment method, F7 barcode,
  // F8 product name, F9 the first free line.
  void receiveActionExecute(ui::TObject* sender);
  void searchActionExecute(ui::TObject* sender);
  void paymentActionExecute(ui::TObject* sender);
  void barcodeActionExecute(ui::TObject* sender);
  void nameActionExecute(ui::TObject* sender);
  void idActionExecute(ui::TObject* sender);
  // Enter in the product-name box: a product by its name into the free line.
  void nameKeyPress(ui::TObject* sender, char& key);
  // "新增": a new customer becomes the order's.
  void insertCustomerButtonClick(ui::TObject* sender);
  // The order's employee from the employee list.
  void employeeClick(ui::TObject* sender);
  // "簡報": the sales brief; captioned "刪除" the pad's clear key.
  void saleReportButtonClick(ui::TObject* sender);
  // The grid's layout kept, the pole display and two captions reset.
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);
  void FormDestroy(ui::TObject* sender);

  // ---- the payment, customer and discount labels (sol_form_pads.cpp) ----
  void paymentChange(ui::TObject* sender);
  // "使用儲值:": the amount payable from stored value.
  void Label21Click(ui::TObject* sender);
  // "可用儲值:", "可用積分:": the customer's histories.
  void Label22Click(ui::TObject* sender);
  void Label14Click(ui::TObject* sender);
  void showCustomerButtonClick(ui::TObject* sender);
  // "支付金額:", "禮券:", "積分折扣:".
  void payLabelClick(ui::TObject* sender);
  void discountAmountClick(ui::TObject* sender);
  void Label9Click(ui::TObject* sender);
  void Label29Click(ui::TObject* sender);
  void Label34Click(ui::TObject* sender);
  void barcodeLabelClick(ui::TObject* sender);
  void totalFeeClick(ui::TObject* sender);
  void feeLabelClick(ui::TObject* sender);
  // "實際", "實際貨額": the actual amount.
  void noChangeButtonClick(ui::TObject* sender);
  void bindPads();

  // ---- the touch grids (sol_form_touch.cpp) ----
  void XiButton1Click(ui::TObject* sender);
  void XiButton2Click(ui::TObject* sender);
  void XiButton3Click(ui::TObject* sender);
  void XiButton4Click(ui::TObject* sender);
  void pageDownButtonClick(ui::TObject* sender);
  void pageUpButtonClick(ui::TObject* sender);
  void optionButtonClick(ui::TObject* sender);
  void optionDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void productDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void categoryDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void catGridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void stopButtonClick(ui::TObject* sender);
  void photoClick(ui::TObject* sender);
  void PageControl1Change(ui::TObject* sender);
  // Ctrl+R: the designed widths and heights after a question.
  void resetActionExecute(ui::TObject* sender);
  void bindTouch();

  // ---- totals, records, save and cancel (sol_form_records.cpp) ----
  // The boxes into the core, the core's totals, the figures back.
  bool computeTotals();
  bool recomputeTotals() { return computeTotals(); }
  // The main window's customer display from the order.
  void updateCustomerDisplay();
  bool validateOrder();
  void fillSO(SO& record);
  void fillTO(TO& record);
  void showOrder(const SO& record);
  bool loadOrderLines(std::int32_t soOid);
  bool showHeldOrder(const TO& record);
  void showCustomer(std::int32_t customerOid);
  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  // What the receipts and the customer display read of the screen.
  orders::ReceiptScreen receiptScreen();
  // The receipt the terminal's settings choose (none with noReceiptPrint).
  void printOrderReceipt();
  // An empty order on the screen (the cancel key's "清除以上銷售資料?").
  void clearOrder();

  // ---- order actions and split (sol_form_actions.cpp) ----
  // Binds the whole-order buttons, the print keys and the checkout.
  void bindOrderActions();
  // The supervisor's own connection after a supervisor approved the delete
  // (null otherwise): the opener sends the deletion on it.
  std::shared_ptr<WWWconnection> approvedLink;
  // "刪除": after the question (and a supervisor for an employee without
  // the right) the screen ends with result 3.
  void deleteButtonClick(ui::TObject* sender);
  // "分座", "換座", "併單": the seat map decides (results 4, 5, 8).
  void breakButtonClick(ui::TObject* sender);
  void changeButtonClick(ui::TObject* sender);
  void mergeButtonClick(ui::TObject* sender);
  // "結帳佔位" / "取消佔位" (result 9).
  void holdSeatButtonClick(ui::TObject* sender);
  // "叫號", "重設時間", "作廢".
  void completeOrderButtonClick(ui::TObject* sender);
  void resetTimeButtonClick(ui::TObject* sender);
  void voidButtonClick(ui::TObject* sender);
  // "單不印" / "貼不印", "重印", "八達通" (nothing).
  void noPrintButtonClick(ui::TObject* sender);
  void noPrintButton2Click(ui::TObject* sender);
  void rePrintButtonClick(ui::TObject* sender);
  void octopusButtonClick(ui::TObject* sender);
  // "分單": to another seat's order, or settled on a second order screen.
  void splitButtonClick(ui::TObject* sender);

  // ---- receipt and checkout (sol_form_checkout.cpp) ----
  // F10: the receipt the terminal's settings choose.
  void printActionExecute(ui::TObject* sender);
  // F3: the core's checkout; the screen ends with result 6 once settled.
  void savePrintActionExecute(ui::TObject* sender);

  // The boxes and the grid from the core, and the header back.
  void showFigures();
  void showLines();
  void showHeader();
  void takeHeader();
  orders::FigureBoxes figureBoxes();
  // Shows the option grid in the pages' place, or the pages.
  void showOptionGrid(bool visible);

 private:
  // OrderPrompts, OrderDevices, OrderViews, CheckoutFace
  std::string text(const char* key, const char* defaultText) override;
  void showMessage(const std::string& text) override;
  bool askYesNo(const std::string& text) override;
  std::int32_t chooseTransferSource(const std::vector<orders::StockRow>& rows) override;
  void insertQuickTransfer(std::int32_t fromBranch, std::int32_t toBranch, const std::string& barcode) override;
  void writePoleDisplay(int port, const std::string& text, int mode) override;
  bool showing() const override { return Visible; }
  void showHoldAsSave() override;
  void refreshDiscounts() override { findDiscounts(); }
  bool takeDealItem(const std::string& productName) override;
  void refreshCustomerDisplay() override { updateCustomerDisplay(); }
  void applyDiscountRate(orders::Rate rate) override;
  bool selectSoCategory(std::int32_t soCategory) override;
  void clearScreen() override { clearOrder(); }
  bool discountOffered() override;
  bool businessNumberValid(const std::string& uid) override;
  bool tender(bool padNeeded) override;
  int chooseOptionPrice(const std::vector<orders::OptionPrice>& prices) override;
  std::optional<orders::PickedProduct> pickProduct(const std::string& code, const std::string& nameText) override;
  void openCashDrawer() override;
  // CheckoutFace (sol_form_checkout.cpp)
  bool invoiceNumbers(orders::InvoiceNumbers& numbers) override;
  void storeInvoiceNumbers(const orders::InvoiceNumbers& numbers) override;
  void showSettled() override;
  bool printReceipt() override { return !noReceiptPrint; }
  bool printsSingleCopies() override { return listMode; }
  void noteLastAmount(orders::Money total) override;

  void readTerminalRecords();
  void layoutBoards();
  // The whole window with the lines and figures the core holds.
  void showOrderScreen();
  // A stored order's buttons and pages (settled, seat held, split allowed).
  void showStoredOrderFace();
  // The boards', deals', pads' and keys' handlers bound (sol_form_panels.cpp).
  void bindPanels();

  std::unique_ptr<orders::OrderCore> core_;
  std::unique_ptr<TPackageListForm> packageList_;
};
