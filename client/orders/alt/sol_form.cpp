// The alternate sales order screen: its window, its start-up and the
// handlers that are its own; the rest is the screen layer's
// (client/orders/sales_screen.h). The order is the core's; see sol_form.h.
#include "client/orders/alt/sol_form.h"

#include <algorithm>
#include <functional>

#include "client/catalogue/package_list_form.h"
#include "client/dialogs/touch_tiles.h"
#include "client/orders/core/held_order_request.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/face_panels.h"
#include "client/orders/face_startup.h"
#include "client/orders/face_touch.h"
#include "client/orders/order_session.h"
#include "client/orders/sot_form.h"
#include "client/records/customer_list_form.h"
#include "client/devices/till_devices.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Replaces the product board's designed colour in layoutBoards when drink mode is on.
constexpr TColor drinkProductColour = static_cast<TColor>(16761478);
// The panel of the pages: the main page's seven rows above its
// sales-category bar.
constexpr int pagesPanelHeight = 290;

}  // namespace

// Chooses the boards' measures by screen width, widest first, so each test needs only its lower
// limit. A screen 1366 wide gets the second pair, of which drink mode takes the one with 10
// columns. Below 1201 only drink mode has measures; otherwise the result is false and l is left
// untouched, so the caller must not use it.
bool solBoardLayoutFor(int screenWidth, bool drinkMode, SolBoardLayout& l) {
  if (screenWidth >= 1901) l = drinkMode ? SolBoardLayout{12, 112, 45, 12, 16} : SolBoardLayout{7, 190, 50, 24, 16};
  else if (screenWidth >= 1201) l = drinkMode ? SolBoardLayout{10, 75, 40, 10, 10} : SolBoardLayout{6, 120, 60, 24, 10};
  else if (drinkMode) l = {8, 60, 35, 8, 6};
  else return false;
  return true;
}

// Builds the whole window in code: docked panels first, then the pages, then the handlers and
// colours, and last the start of the order core. Nothing here asks the server for lists; that
// waits for FormShow, when the link and the branch have been set from outside.
TSOLForm::TSOLForm(TComponent* owner) : TSalesScreen(owner) {
  // Comes before any control is placed, so that the handlers assigned further down replace the
  // shared ones and are not replaced by them.
  bindScreen();
  Name = "SOLForm";
  Caption = "銷售單";

  // ---- below the pages ----
  kit::dock(Panel4, *this, TAlign::alBottom, 96);
  Panel4.BevelOuter = TBevelCut::bvNone;
  kit::Row(Panel4, 4, 4, 44, 4)
      .add(saveButton, 80)
      .add(savePrintButton, 80)
      .add(cancelButton, 80)
      .add(printButton, 80)
      .add(saleReportButton, 60)
      .add(toButton, 96)
      .add(deleteButton, 56)
      .add(breakButton, 56)
      .add(changeButton, 56)
      .add(mergeButton, 56)
      .add(splitButton, 56)
      .add(octopusButton, 64)
      .add(holdSeatButton, 76)
      .add(completeOrderButton, 56);
  // Hidden on this face, yet still reachable for the seat map through
  // AlternateOrderScreen::printButton().
  printButton.Visible = false;
  kit::label(Label6, Panel4, "人數:", 8, 60);
  kit::place(personCount, Panel4, 48, 54, 40, 28).setText("1");
  kit::label(Label32, Panel4, "座位:", 100, 60);
  // The seat is not typed here; it arrives through setSeatNo or with a loaded order.
  kit::place(seatNo, Panel4, 140, 54, 100, 28).ReadOnly = true;
  kit::label(Label29, Panel4, "單號:", 252, 60);
  kit::place(id, Panel4, 292, 54, 100, 28).Enabled = false;
  kit::label(preOrder, Panel4, "上次暫存單編號:", 404, 60).Visible = false;
  // Starts hidden, but showFigures keeps its caption up to date all the same.
  kit::label(totalTitle, Panel4, "總數量: 0 總金額: 0", 600, 60).Visible = false;

  // ---- the boards ----
  kit::dock(Panel1, *this, TAlign::alLeft, 420);
  Panel1.BevelOuter = TBevelCut::bvNone;
  kit::dock(panelBar, Panel1, TAlign::alTop, 44);
  kit::Row(panelBar, 2, 2, 40, 2)
      .add(optionPanel, 56)
      .add(packagePanel, 56)
      .add(productPanel, 56)
      .add(XiButton1, 48)
      .add(XiButton2, 48)
      .add(XiButton3, 48)
      .add(XiButton4, 48);
  optionPanel.Caption = "選項";
  packagePanel.Caption = "套餐";
  productPanel.Caption = "單點";
  // Bound to this class's own handlers, which change the look of the pressed panel before they
  // hand over to TSalesScreen.
  productPanel.OnClick = std::bind_front(&TSOLForm::productPanelClick, this);
  packagePanel.OnClick = std::bind_front(&TSOLForm::packagePanelClick, this);
  kit::surfaceGrid(kit::dock(category, Panel1, TAlign::alTop, 247));
  kit::surfaceGrid(kit::dock(product, Panel1, TAlign::alClient));
  dgrid.setParent(&Panel1);

  // ---- the lines ----
  kit::dock(Panel2, *this, TAlign::alClient);
  Panel2.BevelOuter = TBevelCut::bvNone;
  // Two rows, so that the option and paging keys stay inside the bar on a
  // screen 1024 wide as on a wider one.
  kit::dock(Panel5, Panel2, TAlign::alTop, 72);
  kit::label(barcodeLabel, Panel5, "條碼:", 4, 12);
  kit::place(barcode, Panel5, 44, 6, 150, 28);
  kit::Row(Panel5, 200, 6, 28, 4).add(addItemButton, 56).add(searchButton, 44);
  kit::label(Label2, Panel5, "銷售日期:", 310, 12);
  kit::place(transDate, Panel5, 380, 6, 150, 28);
  kit::Row(Panel5, 44, 38, 28, 4)
      .add(upOption, 48)
      .add(nextOption, 48)
      .add(pageUpButton, 48)
      .add(pageDownButton, 48)
      .add(optionButton, 48);
  // Docked at the bottom before the grid is docked as client, since a client control takes the
  // room the others leave.
  kit::dock(Panel3, Panel2, TAlign::alBottom, pagesPanelHeight);
  Panel3.BevelOuter = TBevelCut::bvNone;
  kit::dock(option, Panel3, TAlign::alClient);
  kit::surfaceGrid(option);
  // The options and the pages fill the same panel, so the options and their two paging keys start
  // out hidden and leave the room to the pages.
  option.Visible = upOption.Visible = nextOption.Visible = false;
  kit::dock(PageControl1, Panel3, TAlign::alClient);
  kit::dock(grid, Panel2, TAlign::alClient);

  // One row of a page: the label, its text and the box beside it. The references mean that the
  // controls belong to the form and must outlive the call, which they do as its members.
  struct Field {
    TLabel& label;
    const char* caption;
    TControl& box;
  };
  // Lays out a column of rows 28 pixels apart, each box 110 pixels right of its label, and returns
  // the top of the next free row. Six rows starting at 6 return 6 + 6 * 28 = 174, which is where
  // the service fee is placed on the main page.
  auto fields = [](TWinControl& sheet, int left, std::initializer_list<Field> list) {
    int top = 6;
    for (const Field& f : list) {
      kit::label(f.label, sheet, f.caption, left, top + 4);
      kit::place(f.box, sheet, left + 110, top, 120, 24);
      top += 28;
    }
    return top;
  };
  // 主頁
  int top = fields(mainSheet, 6,
                   {{Label3, "總額:", totalAmount},
                    {Label20, "貨額:", saleAmount},
                    {Label4, "總數:", totalQuantity},
                    {Label25, "原額:", orgAmount},
                    {discountAmountLabel, "折讓:", discountAmount},
                    {Label8, "折扣:", discountRate}});
  kit::place(feeLabel, mainSheet, 6, top, 100, 24).Caption = "服務費:";
  kit::place(totalFee, mainSheet, 116, top, 120, 24);
  // Four rows end at 6 + 4 * 28 = 118, so the button rows placed at 120 and 150 just clear them.
  // Adding a row here means moving those buttons down.
  fields(mainSheet, 250,
         {{Label34, "統編:", uid}, {Label26, "暫存單號:", tid}, {Label12, "員工:", employee},
          {lastAmountLabel, "前一筆結帳金額:", lastAmount}});
  lastAmount.ReadOnly = true;
  lastAmount.setText("0");
  kit::Row(mainSheet, 250, 120, 28, 2)
      .add(XiButton6, 46)
      .add(noChangeButton, 70)
      .add(noPrintButton, 60)
      .add(noPrintButton2, 60);
  kit::Row(mainSheet, 250, 150, 28, 2)
      .add(rePrintButton, 46)
      .add(resetTimeButton, 70)
      .add(voidButton, 46)
      .add(removeProductButton, 70);
  XiButton6.Caption = "實際";
  kit::dock(catGrid, mainSheet, TAlign::alBottom, 50);
  kit::surfaceGrid(catGrid);
  // 付款
  kit::label(receiveLabel, paymentSheet, "收取一:", 6, 10);
  kit::place(payment, paymentSheet, 70, 6, 110, 24).Style = TComboBoxStyle::csDropDownList;
  kit::place(receive, paymentSheet, 184, 6, 100, 24);
  kit::label(receiveLabel2, paymentSheet, "收取二:", 6, 38);
  kit::place(payment2, paymentSheet, 70, 34, 110, 24).Style = TComboBoxStyle::csDropDownList;
  kit::place(receive2, paymentSheet, 184, 34, 100, 24);
  kit::label(receiveLabel3, paymentSheet, "收取三:", 6, 66);
  kit::place(payment3, paymentSheet, 70, 62, 110, 24).Style = TComboBoxStyle::csDropDownList;
  kit::place(receive3, paymentSheet, 184, 62, 100, 24);
  kit::place(exPanel, paymentSheet, 290, 0, 110, 96).BevelOuter = TBevelCut::bvNone;
  kit::place(ex2, exPanel, 4, 34, 100, 24);
  kit::place(ex3, exPanel, 4, 62, 100, 24);
  kit::label(changeLabel, paymentSheet, "找贖:", 6, 104);
  kit::place(change, paymentSheet, 70, 100, 110, 24);
  kit::label(Label17, paymentSheet, "其他:", 6, 132);
  kit::place(other, paymentSheet, 70, 128, 110, 24);
  kit::label(Label19, paymentSheet, "應付:", 6, 160);
  kit::place(payable, paymentSheet, 70, 156, 110, 24);
  // These three only show figures, so the cashier can read but not type in them.
  for (TEdit* e : {&change, &other, &payable}) e->ReadOnly = true;
  // 銷售
  top = fields(saleSheet, 6,
               {{Label13, "銷售分店:", branch},
                {Label18, "銷售類別:", soCategory},
                {Label33, "發票編號:", init},
                {markLabel, "所獲積分:", mark},
                {feeRateLabel, "手續費率:", feeRate},
                {Label10, "單據格式:", receipt},
                {nameLabel, "貨品名稱:", name}});
  // The top is that of the third row in the list above, which puts the count beside the invoice
  // number. It has to follow if rows are added or moved before that one.
  kit::place(count, saleSheet, 240, 6 + 2 * 28, 80, 24);
  kit::label(Label5, saleSheet, "備註:", 330, 10);
  kit::place(remark, saleSheet, 370, 6, 200, 24);
  kit::label(weight, saleSheet, "重量:", 330, 40).Visible = false;
  kit::label(stockLeft, saleSheet, "庫存量:", 330, 68);
  kit::place(stopButton, saleSheet, 330, 96, 60, 28).Caption = "停售";
  // 客戶
  top = fields(customerSheet, 6,
               {{Label9, "客戶編號:", customerId},
                {customerLabel, "名稱:", customer},
                {telLabel, "電話:", tel},
                {customerRemarkLabel, "客戶備註:", customerRemark}});
  fields(customerSheet, 250,
         {{markLeftLabel, "可用積分:", markLeft},
          {couponLeftLabel, "可用儲值:", couponLeft},
          {markUseLabel, "使用積分:", markUse},
          {couponBuyLabel, "購買儲值:", couponBuy}});
  // Level with the fourth row of the second column, the stored value to buy. As with the count
  // box, the row number is written out by hand.
  kit::place(couponValue, customerSheet, 480, 6 + 3 * 28, 80, 24);
  for (TEdit* e : {&markLeft, &couponLeft}) e->ReadOnly = true;
  kit::Row(customerSheet, 6, top + 4, 28, 4)
      .add(insertCustomerButton, 60)
      .add(markUseButton, 80)
      .add(couponBuyButton, 80)
      .add(showCustomerButton, 80);
  markUseButton.Caption = "使用積分";
  couponBuyButton.Caption = "購買儲值";
  // 其他付款
  fields(otherSheet, 6,
         {{balanceLabel, "未付餘額:", balance},
          {payLabel, "支付金額:", pay},
          {markDiscountLabel, "積分折扣:", markDiscount},
          {couponUseLabel, "使用儲值:", couponUse},
          {arLabel, "賒帳:", ar},
          {couponDiscountLabel, "禮券:", couponDiscount}});
  balance.ReadOnly = true;
  // 優惠
  kit::label(Label11, discountSheet, "優惠", 6, 6);
  kit::place(discount, discountSheet, 0, 28, 400, 150);
  kit::place(clearButton, discountSheet, 6, 184, 120, 28).Caption = "重新計算優惠";
  // 圖案
  kit::dock(photo, photoSheet, TAlign::alClient);
  // 數字
  const char* keys[] = {"7", "8", "9", "W95", "4", "5", "6", "W", "1", "2", "3", "T", "C", "0", "Enter", "D"};
  // Four keys to a row: the remainder gives the column and the quotient the row. Key 13, the "0",
  // lands in column 1 of row 3, at left 76 and top 156. The keys are no tab stops, so tabbing
  // passes from box to box without visiting them.
  for (int i = 0; i < 16; ++i) {
    auto key = std::make_unique<TButton>(this, std::string("padKey") + std::to_string(i));
    kit::place(*key, keypadSheet, 6 + (i % 4) * 70, 6 + (i / 4) * 50, 66, 46).Caption = keys[i];
    key->TabStop = false;
    padKeys.push_back(std::move(key));
  }

  // This face's own keys and taps.
  for (auto& key : padKeys) key->OnClick = std::bind_front(&TSOLForm::Button1Click, this);
  optionPanel.OnClick = std::bind_front(&TSOLForm::optionPanelClick, this);
  // The fee rate's label shares the handler of the discount label, so that handler too depends on
  // its sender.
  feeRateLabel.OnClick = std::bind_front(&TSOLForm::Label8Click, this);
  XiButton6.OnClick = std::bind_front(&TSOLForm::noChangeButtonClick, this);
  octopusButton.OnClick = std::bind_front(&TSOLForm::octopusButtonClick, this);
  // Empty handlers on purpose: a fast second tap on a line or on the set-meal grid does nothing
  // more than the first.
  grid.OnDblClick = dgrid.OnDblClick = [](TObject*) {};
  // The designed colours of the grids (drink mode recolours them at start-up).
  option.Color = static_cast<TColor>(0x80FF80);
  category.Color = static_cast<TColor>(0xBBFFFF);
  product.Color = static_cast<TColor>(0xFFFFE6);
  catGrid.Color = static_cast<TColor>(0xACFFFF);


  // Runs after the captions above are set; the other way round they would overwrite the loaded
  // texts.
  loadLanguageFile();

  dgrid.setRowCount(1);
  // The terminal's settings are copied and given this face's rules before startScreen receives
  // them, since the screen is started with the settings as they are at that moment.
  orders::OrderSettings settings = orders::terminalOrderSettings();
  settings.face = orders::FaceRules::alternate();
  startScreen(settings);
  order().transDate = dbDateTime::current();
  octopusMessage.clear();
}

// The clean-up runs in this destructor's body, while the members of this class still exist and
// virtual calls still reach its own overrides. Left to the base class, it would run after both are
// gone.
TSOLForm::~TSOLForm() { DoDestroy(); }

// ---- start-up -------------------------------------------------------------------------------

void TSOLForm::layoutBoards() {
  const bool drinkMode = currentSystemOption->drinkMode;
  SolBoardLayout l;
  // Without measures for this width the boards keep the sizes they had, and linesRoom_ and the
  // pickers are not adjusted either.
  if (solBoardLayoutFor(Screen().Width, drinkMode, l)) {
    for (TStringGrid* g : {&category, &product}) {
      g->setColCount(l.columns);
      // The default width is for columns yet to come; those already there need theirs set one by
      // one.
      g->DefaultColWidth = l.buttonWidth;
      for (int& w : g->ColWidths) w = l.buttonWidth;
      g->setDefaultRowHeight(l.rowHeight);
      g->Font.setSize(l.fontSize);
    }
    Memo1.Width = l.buttonWidth;
    Memo1.Font.setSize(l.fontSize);
    option.setColCount(l.optionColumns);
    // The pages stand under the lines here, as wide as they are.
    linesRoom_ = 600;
    widenPickers(l.columns, l.buttonWidth);
  }
  // Has to follow the block above: in drink mode that block sets the option columns to the
  // layout's number, and here they are put to six of 85 pixels whatever the screen's width.
  if (drinkMode) {
    grid.setDefaultRowHeight(25);
    grid.Font.setSize(10);
    grid.Color = clWhite;
    option.setColCount(6);
    option.DefaultColWidth = 85;
    for (int& w : option.ColWidths) w = 85;
    option.Font.setSize(10);
    option.Color = clYellow;
    category.Color = clNavy;
    category.Font.Color = clWhite;
    product.Color = drinkProductColour;
  }
}

// Brings the screen to life each time it is shown: boards and lists first, then the new order or
// the loaded one, then the rights, and last the sales category and the held orders. It can run
// more than once for the same order, so the steps must bear repeating.
void TSOLForm::FormShow(TObject*) {
  const SystemOption& options = currentSystemOption.record;
  orders::Order& o = order();
  // Decided once at the top and used down to the end, so that nothing done in between can change
  // which branch is taken.
  const bool newOrder = o.orderOid == 0;
  layoutBoards();
  orders::showEntryControls(*this, savePrintButton.Visible, true);
  // The lists, asked for only while they are empty (a refused hold
  // shows the same screen again).
  orders::fillPaymentBoxes(link, {&payment, &payment2, &payment3}, paymentIds, o.orderPaymentIds);
  // Passes the seat text along because the category may depend on the seat, so the seat must be
  // set before the window is shown.
  orders::fillSoCategories(link, soCategory, catGrid, soCategoryIds, o.orderSoCategoryId, seatNo.Text(),
                           orders::SeatCategoryRule::seatOverFirst);
  orders::selectFirstLine(*this, savePrintButton.Visible);
  grid.Invalidate();
  // The keypad is pointed at the barcode box so that an item number can be keyed at once. The
  // focus is asked for only if the box can take it.
  if (barcode.Visible && Visible) {
    keypadTarget = &barcode;
    keypadFresh = true;
    if (barcode.CanFocus()) barcode.SetFocus();
  }
  // The set-meal list, then the categories; the active deals.
  if (link != nullptr) setMeals();
  // Loaded after the set meals and before the held orders at the end, which look at the product
  // board to see whether it is still empty.
  loadCategories();
  deals = orders::activeDeals(link);
  noChangeButton.Visible = clientSettings().showActualAmountButton;
  orders::applyLineGridLayout(grid, category, Panel3, panel3Column());
  // The stored height is the order screen's, whose panel holds only its
  // options: here the panel holds the pages, which stay whole.
  Panel3.Height = std::max(Panel3.Height, pagesPanelHeight);
  // Starts the order only after the payment and category lists are in place. A loaded order skips
  // this and keeps its contents.
  if (newOrder) orders::startNewOrder(*this, link, branchId);
  orders::showPrintFlags(*this);
  // With packagePop the set meals open as a screen of their own, so they are not put on the board
  // at the start. The null sender tells packagePanelClick that no one tapped the panel.
  const bool setMealsFirst = options.firstPackage && !options.packagePop;
  if (setMealsFirst) packagePanelClick(nullptr);
  holdSeatButton.Visible = options.holdSeat;
  // Comes after the steps that show or hide buttons, so that the employee's rights have the later
  // word on the controls passed here.
  orders::applyOrderRights(orderRights(), !newOrder, discountRate, removeProductButton, savePrintAction);
  if (newOrder) {
    if (options.enterPerson) Label6Click(nullptr);
    // Tests a single bit of the permission number; the button is hidden if the bit is missing.
    // This is done for a new order only.
    if ((currentEmployee->permission & 8192) == 0) saleReportButton.Visible = false;
  }
  orders::applyMenuFont(*this);
  // The sales category, then a new order's held orders and board.
  receive.Enabled = false;
  // The order carries its own copy of the box's state, and both are switched off together while
  // the category is selected and the held orders come in. If they differed, takeHeader would copy
  // the box's state over the order's.
  o.receiveEnabled = false;
  {
    // Calls the handler directly with the current column, so the category takes effect even though
    // no cell was tapped. canSelect is there because the handler needs a variable to write to; its
    // answer is not used.
    const int col = catGrid.Col();
    bool canSelect = true;
    catGridSelectCell(&catGrid, col, 0, canSelect);
  }
  if (newOrder) {
    toButtonClick(nullptr);
    // The held orders may already have filled the board. Only if its first cell is still empty are
    // set meals or single products loaded, by the same rule as above.
    if (product.cell(0, 0).empty()) {
      if (setMealsFirst) packagePanelClick(nullptr);
      else productPanelClick(nullptr);
    }
  }
  // The counterpart of the two lines that switched receiving off; without it the cashier could not
  // enter an amount.
  receive.Enabled = true;
  o.receiveEnabled = true;
  orders::matchFieldsToLabels(*this);
  orders::showLastAmount(lastAmount, core().settings().decimals);
}

// ---- the panel buttons ----------------------------------------------------------------------

namespace {

// Makes the three panels act as one switch: one lowered, the other two raised. It changes only the
// look; which board is active is decided by the callers and the base class.
void pressPanel(TPanel& pressed, TPanel& other, TPanel& third) {
  pressed.BevelOuter = TBevelCut::bvLowered;
  other.BevelOuter = third.BevelOuter = TBevelCut::bvRaised;
}

}  // namespace

// Marks the panel first and then lets the base class load the products, also when FormShow calls
// it with a null sender.
void TSOLForm::productPanelClick(TObject* sender) {
  pressPanel(productPanel, packagePanel, optionPanel);
  TSalesScreen::productPanelClick(sender);
}

// A null sender, as FormShow passes, always presses this panel, even with packagePop on.
void TSOLForm::packagePanelClick(TObject* sender) {
  // With packagePop the set-meal screen opens and the product panel is
  // pressed after it.
  if (!(currentSystemOption->packagePop && sender != nullptr)) pressPanel(packagePanel, productPanel, optionPanel);
  TSalesScreen::packagePanelClick(sender);
}

bool TSOLForm::takeSetMealScreen() { return orders::takeSetMealScreen(*this); }

void TSOLForm::optionPanelClick(TObject* sender) {
  // Both flags are cleared before the base handler runs, so it no longer finds the product or
  // set-meal board marked as active.
  productPanelActive = packagePanelActive = false;
  pressPanel(optionPanel, productPanel, packagePanel);
  TSalesScreen::optionPanelClick(sender);
}

// ---- the card reader ------------------------------------------------------------------------

void TSOLForm::octopusButtonClick(TObject*) {}

// ---- the boxes and the core -----------------------------------------------------------------

void TSOLForm::takeHeader() {
  // The base class reads the shared boxes first; what follows adds this face's own fields and
  // overrides the branch.
  TSalesScreen::takeHeader();
  orders::Order& o = order();
  // This face's order belongs to the branch chosen in its box.
  const int b = branch.ItemIndex();
  // The index is -1 when nothing is chosen, and it could also exceed the list of ids. In both
  // cases the form's own branchId is used instead.
  o.branch = b >= 0 && b < static_cast<int>(branchIds.size()) ? branchIds[static_cast<std::size_t>(b)] : branchId;
  o.init = init.Text();
  o.count = orders::wholeNumberOr(count.Text(), 0);
  // Each box is parsed on its own, so a fee rate that cannot be read does not stop the points from
  // being taken.
  for (auto [box, into] : {std::pair{&feeRate, &o.feeRate}, std::pair{&mark, &o.mark}}) {
    try {
      *into = orders::Money::parse(box->Text());
    } catch (const orders::MoneyTextError&) {
      // Not a number (yet): the order keeps its figure.
    }
  }
  // Whether the boxes are enabled is part of the order, so showHeaderBoxes can give the fee box
  // the same state back later.
  o.receiveEnabled = receive.Enabled;
  o.totalFeeEnabled = totalFee.Enabled;
}

// The way back from takeHeader: fills the boxes from the order. Numbers are written with the
// decimals of the core's settings.
void TSOLForm::showHeaderBoxes() {
  const orders::Order& o = order();
  const int d = core().settings().decimals;
  remark.setText(o.remark);
  uid.setText(o.uid);
  tid.setText(o.tid);
  // An order without a seat leaves the box alone, so a seat shown there is not wiped out.
  if (!o.seatNo.empty()) seatNo.setText(o.seatNo);
  showLoadedHeader();
  feeRate.setText(orders::formatNumber(o.feeRate, d));
  mark.setText(orders::formatMoney(o.mark, false, d));
  discountRate.setText(orders::formatNumber(o.discountRate, d));
  // The tick may touch the fee box, so that box's enabled state is set from the order as the last
  // step.
  feeLabel.setChecked(o.feeOn);
  totalFee.Enabled = o.totalFeeEnabled;
}

void TSOLForm::showFigures() {
  // Must come first: the caption below is put together from the text of the total boxes, which
  // this call brings up to date. In the other order it would show the previous totals.
  TSalesScreen::showFigures();
  totalTitle.Caption = getString("TotalWeight", "總數量: ") + totalQuantity.Text() +
                       getString("TotalAmount", " 總金額: ") + totalAmount.Text();
}

void TSOLForm::clearOrder() {
  // Empties the order first and then resets the category board with a null sender, so that the
  // board is drawn for an order that has no lines left.
  TSalesScreen::clearOrder();
  categoryClick(nullptr);
  showOrderScreen();
}

// What a stored order changes on the screen beyond its figures.
void TSOLForm::showLoadedOrder() {
  orders::showStoredOrderControls(*this);
  id.setText(order().id);
  showOrderScreen();
  // A grid needs at least one row that is not fixed, so the heading row is fixed only once there
  // is a row beneath it.
  if (grid.RowCount() > 1) grid.setFixedRows(1);
}

// Redraws everything from the order: header boxes, then lines, then totals. Unlike
// showLoadedOrder, it leaves the buttons and the order number as they are.
void TSOLForm::showReopenedOrder() {
  showHeaderBoxes();
  showLines();
  showFigures();
}
