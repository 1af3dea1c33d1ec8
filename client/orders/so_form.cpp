/*
 * Builds the till's sales-order form in code and fills it for a new, stored or copied order. The
 * constructor binds and places the controls, then hands the settings to startScreen, which makes
 * the order core. Loading copies the order into the boxes, and FormShow lays out the boards, fills
 * the lists and applies the shop's switches and the employee's rights. The overrides run the base
 * class's step and add what this form has of its own: card digits, donation code, average and
 * board colours. An orderOid of 0 in the shared order marks a new one and steers FormShow. Loading
 * belongs before FormShow, which reads the payment ids and sales category that loading leaves in
 * the order.
 */
#include "client/orders/so_form.h"

#include "client/forms/list_form.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/dialogs/number_pads.h"
#include "client/dialogs/stop_form.h"
#include "client/catalogue/package_list_form.h"
#include "client/invoice/business_number.h"
#include "client/orders/core/held_order_request.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/face_common.h"
#include "client/orders/face_actions.h"
#include "client/orders/face_entry.h"
#include "client/orders/face_panels.h"
#include "client/orders/face_touch.h"
#include "client/orders/face_startup.h"
#include "client/orders/core/void_delete.h"
#include "client/orders/order_session.h"
#include "client/records/employee_list_form.h"
#include "client/devices/till_devices.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/held_order.h"
#include "schema/menu_option.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Starting height of both the category strip and the option panel. Each has a splitter beside it,
// so the height can change afterwards.
constexpr int defaultPanelHeight = 100;
// The category board's background shows which panel is active: productPanelClick sets this colour,
// packagePanelClick the other.
constexpr TColor productBoardColour = static_cast<TColor>(12910532);
constexpr TColor packageBoardColour = static_cast<TColor>(13565951);

// The touch boards' layout of a screen width (the order screen's table).
struct BoardLayout {
  // The brace lists below fill these by position, so the order of the members must not change. {7,
  // 190, 80, 24} is seven columns 190 wide, rows 80 high, font size 24.
  int columns, columnWidth, rowHeight, fontSize;
};
// Picks the widest row that the screen reaches; 1366 without drink mode gives five columns of 140.
// False means that no row fits, with layout left untouched. That happens below 1200 without drink
// mode, as drink mode has a row for every width.
bool boardLayoutFor(int screenWidth, bool drinkMode, BoardLayout& layout) {
  if (drinkMode) {
    if (screenWidth >= 1600) layout = {12, 112, 50, 12};
    else if (screenWidth >= 1200) layout = {10, 75, 40, 10};
    else layout = {8, 60, 35, 8};
    return true;
  }
  // Tested from the widest down, so the first match wins; in rising order 1920 would stop at the
  // 1200 row.
  if (screenWidth >= 1900) layout = {7, 190, 80, 24};
  else if (screenWidth >= 1600) layout = {6, 175, 80, 24};
  else if (screenWidth >= 1200) layout = {5, 140, 80, 24};
  else return false;
  return true;
}
// The set-meal screen's table: two widths apart, at 1900 and 1200.
bool setMealBoardLayoutFor(int screenWidth, bool drinkMode, BoardLayout& layout) {
  // The limits here are exclusive, unlike those of boardLayoutFor. A width of exactly 1200 without
  // drink mode gets no layout here but five columns there, and 1600 gets five columns here against
  // six there.
  if (screenWidth > 1900) layout = drinkMode ? BoardLayout{12, 112, 50, 12} : BoardLayout{7, 190, 80, 24};
  else if (screenWidth > 1200) layout = drinkMode ? BoardLayout{10, 75, 40, 10} : BoardLayout{5, 140, 80, 24};
  else if (drinkMode) layout = {8, 60, 35, 8};
  else return false;
  return true;
}

}  // namespace

// The plain sales order: passes its own rules, name and caption to the constructor below, which
// other faces can use with theirs.
TSOForm::TSOForm(TComponent* owner) : TSOForm(owner, orders::FaceRules::salesOrder(), "SOForm", "銷售單") {}

// Places the controls panel by panel, then loads the language file and starts the screen. The
// steps that touch the order or the core belong after startScreen at the end.
TSOForm::TSOForm(TComponent* owner, const orders::FaceRules& face, const char* formName, const char* formCaption)
    : TSalesScreen(owner) {
  // Comes before the layout. The OnClick assignments further down run later and so replace
  // whatever was bound to those controls here.
  bindScreen();
  Name = formName;
  Caption = formCaption;

  // ---- the command bar ----
  kit::dock(Panel4, *this, TAlign::alBottom, 100);
  Panel4.BevelOuter = TBevelCut::bvNone;
  kit::Row(Panel4, 4, 4, 44, 4)
      .add(saveButton, 80)
      .add(savePrintButton, 80)
      .add(cancelButton, 80)
      .add(printButton, 80)
      .add(saleReportButton, 70)
      .add(toButton, 100)
      .add(deleteButton, 60)
      .add(breakButton, 60)
      .add(changeButton, 60)
      .add(mergeButton, 60)
      .add(splitButton, 60)
      .add(octopusButton, 70)
      .add(holdSeatButton, 80)
      .add(completeOrderButton, 60);
  savePrintButton.Caption = "結帳 F3";
  kit::label(Label6, Panel4, "人數:", 8, 62);
  kit::place(personCount, Panel4, 48, 56, 40, 28).setText("1");
  kit::label(Label32, Panel4, "座位:", 100, 62);
  // Closed to typing; showOrderBoxes writes the seat from the order, and FormShow reads this text
  // when it fills the sales categories.
  kit::place(seatNo, Panel4, 140, 56, 100, 28).ReadOnly = true;
  kit::label(Label29, Panel4, "單號:", 252, 62);
  kit::place(id, Panel4, 292, 56, 100, 28).Enabled = false;
  kit::label(lastAmountLabel, Panel4, "前一筆金額:", 404, 62);
  kit::place(lastAmount, Panel4, 490, 56, 100, 28).ReadOnly = true;
  kit::label(preOrder, Panel4, "上次暫存單編號:", 600, 62).Visible = false;
  kit::label(totalTitle, Panel4, "總數量: 0 總金額: 0", 760, 62).Visible = false;

  // ---- the item pickers ----
  kit::dock(Panel1, *this, TAlign::alLeft, 420);
  Panel1.BevelOuter = TBevelCut::bvNone;
  kit::dock(actionPanel, Panel1, TAlign::alTop, 44);
  kit::Row(actionPanel, 2, 2, 40, 2)
      .add(productPanel, 48)
      .add(packagePanel, 48)
      .add(optionPanel, 48)
      .add(XiButton1, 44)
      .add(XiButton2, 44)
      .add(XiButton3, 44)
      .add(XiButton4, 44)
      .add(updateItemButton, 30)
      .add(resetTimeButton, 60);
  productPanel.Caption = "單點";
  packagePanel.Caption = "套餐";
  optionPanel.Caption = "選項";
  updateItemButton.Caption = "改";
  // Category on top, splitter under it, products in what remains. Dragging the splitter trades
  // height between the two boards.
  kit::surfaceGrid(kit::dock(category, Panel1, TAlign::alTop, defaultPanelHeight));
  kit::dock(Splitter1, Panel1, TAlign::alTop, 4);
  kit::surfaceGrid(kit::dock(product, Panel1, TAlign::alClient));
  dgrid.setParent(&Panel1);

  // ---- the line grid, its bar and the tabs ----
  kit::dock(Panel2, *this, TAlign::alClient);
  Panel2.BevelOuter = TBevelCut::bvNone;
  kit::dock(Panel5, Panel2, TAlign::alTop, 72);
  kit::label(Label1, Panel5, "銷售編號:", 4, 8);
  kit::label(Label2, Panel5, "銷售日期:", 160, 8);
  kit::place(transDate, Panel5, 230, 4, 150, 24);
  kit::label(barcodeLabel, Panel5, "條碼:", 4, 44);
  kit::place(barcode, Panel5, 44, 38, 140, 28);
  kit::Row(Panel5, 190, 38, 28, 2)
      .add(addItemButton, 56)
      .add(searchButton, 44)
      .add(pageUpButton, 44)
      .add(pageDownButton, 44)
      .add(upOption, 44)
      .add(nextOption, 44)
      .add(optionButton, 44);
  addItemButton.Caption = "Ctrl+A";
  // The tabs take their 300 on the right first; gridPanel then fills the rest.
  kit::dock(PageControl1, Panel2, TAlign::alRight, 300);
  kit::dock(gridPanel, Panel2, TAlign::alClient);
  gridPanel.BevelOuter = TBevelCut::bvNone;
  // The option grid lives in this bottom panel and the line grid fills the space above, with
  // Splitter2 between them.
  kit::dock(Panel3, gridPanel, TAlign::alBottom, defaultPanelHeight);
  Panel3.BevelOuter = TBevelCut::bvNone;
  kit::dock(option, Panel3, TAlign::alClient);
  kit::surfaceGrid(option);
  kit::dock(Splitter2, gridPanel, TAlign::alBottom, 4);
  kit::dock(grid, gridPanel, TAlign::alClient);

  // 主頁
  struct Field {
    // References, so a row names controls that already exist. The box is a plain TControl, which
    // lets edits, combo boxes and labels share one list.
    TLabel& label;
    const char* caption;
    TControl& box;
  };
  // Puts label and box pairs in a column, 28 apart, and returns the top of the next free row. Nine
  // rows give 6 + 9 * 28 = 258, which the caller uses to place what comes below.
  auto fields = [](TWinControl& sheet, std::initializer_list<Field> list) {
    int top = 6;
    for (const Field& f : list) {
      kit::label(f.label, sheet, f.caption, 6, top + 4);
      kit::place(f.box, sheet, 96, top, 120, 24);
      top += 28;
    }
    return top;
  };
  // The totals stand on the main tab's panel, the category buttons below it.
  kit::dock(Panel7, mainSheet, TAlign::alClient);
  Panel7.BevelOuter = TBevelCut::bvNone;
  Panel7.OnClick = std::bind_front(&TSOForm::Panel7Click, this);
  int top = fields(Panel7, {{Label3, "總額:", totalAmount},
                            {Label20, "貨額:", saleAmount},
                            {Label4, "總數:", totalQuantity},
                            {Label25, "原額:", orgAmount},
                            {averageLabel, "平均:", average},
                            {Label8, "折扣:", discountRate},
                            {discountAmountLabel, "折讓:", discountAmount},
                            {Label34, "統編:", uid},
                            {Label26, "暫存單號:", tid}});
  // Sits on the first free row, at 258 after the nine pairs; the button rows follow at 288 and
  // 318. Adding a pair above moves them all down by 28.
  kit::place(feeLabel, Panel7, 6, top, 86, 24).Caption = "服務費:";
  kit::place(totalFee, Panel7, 96, top, 120, 24);
  top += 30;
  kit::Row(Panel7, 6, top, 28, 2).add(noChangeButton, 70).add(realAmountButton, 46).add(noPrintButton, 60).add(
      noPrintButton2, 60);
  kit::Row(Panel7, 6, top + 30, 28, 2).add(rePrintButton, 46).add(voidButton, 46).add(removeProductButton, 70);
  realAmountButton.Caption = "實際";
  kit::dock(catGrid, mainSheet, TAlign::alBottom, 62);
  kit::surfaceGrid(catGrid);
  catGrid.Font.Height = -24;  // 24 pixels
  catGrid.Font.Style = fsBold;
  catGrid.ScrollBars = TScrollStyle::ssHorizontal;
  catGrid.DefaultDrawing = false;  // drawn by catGridDrawCell alone
  // 付款
  kit::label(receiveLabel, paymentSheet, "收取一:", 6, 10);
  // A drop-down list takes no free text, so the cashier can choose only among the payments that
  // FormShow fills in. The second and third boxes work the same way.
  kit::place(payment, paymentSheet, 70, 6, 110, 24).Style = TComboBoxStyle::csDropDownList;
  kit::place(receive, paymentSheet, 184, 6, 100, 24);
  kit::label(receiveLabel2, paymentSheet, "收取二:", 6, 38);
  kit::place(payment2, paymentSheet, 70, 34, 110, 24).Style = TComboBoxStyle::csDropDownList;
  kit::place(receive2, paymentSheet, 184, 34, 100, 24);
  kit::place(ex2, paymentSheet, 184, 62, 100, 24);
  kit::label(receiveLabel3, paymentSheet, "收取三:", 6, 94);
  kit::place(payment3, paymentSheet, 70, 90, 110, 24).Style = TComboBoxStyle::csDropDownList;
  kit::place(receive3, paymentSheet, 184, 90, 100, 24);
  kit::place(ex3, paymentSheet, 184, 118, 100, 24);
  kit::label(changeLabel, paymentSheet, "找贖:", 6, 154);
  kit::place(change, paymentSheet, 70, 150, 110, 24);
  kit::label(Label17, paymentSheet, "其他:", 6, 182);
  kit::place(other, paymentSheet, 70, 178, 110, 24);
  kit::label(Label19, paymentSheet, "應付:", 6, 210);
  kit::place(payable, paymentSheet, 70, 206, 110, 24);
  // 銷售
  top = fields(saleSheet, {{Label12, "員工:", employee},
                           {Label13, "銷售分店:", branch},
                           {Label18, "銷售類別:", soCategory},
                           {Label33, "發票編號:", init},
                           {markLabel, "所獲積分:", mark},
                           {Label30, "手續費率:", feeRate},
                           {Label10, "單據格式:", receipt},
                           {nameLabel, "貨品名稱:", name},
                           {Label5, "備註:", remark},
                           {Label35, "信用卡末四碼:", visa},
                           {Label36, "愛心碼:", heartNo}});
  // Stands beside the fourth row, the invoice number: three rows of 28 below the first. A pair
  // inserted above that row calls for a change of the 3.
  kit::place(count, saleSheet, 220, 6 + 3 * 28, 70, 24);
  Label35.OnClick = std::bind_front(&TSOForm::Label35Click, this);
  Label36.OnClick = std::bind_front(&TSOForm::Label36Click, this);
  kit::label(weight, saleSheet, "重量:", 6, top + 4);
  kit::label(stockLeft, saleSheet, "庫存量:", 120, top + 4);
  kit::place(stopButton, saleSheet, 220, top, 60, 28).Caption = "停售";
  // 客戶
  top = fields(customerSheet, {{Label9, "客戶編號:", customerId},
                               {customerLabel, "名稱:", customer},
                               {telLabel, "電話:", tel},
                               {customerRemarkLabel, "客戶備註:", customerRemark},
                               {markLeftLabel, "可用積分:", markLeft},
                               {couponLeftLabel, "可用儲值:", couponLeft},
                               // Named as the alternate screen and the receipt name them.
                               {markUseLabel, "使用積分:", markUse},
                               {couponBuyLabel, "購買儲值:", couponBuy},
                               {couponValueLabel, "儲值金額:", couponValue}});
  // top is still the value returned for this sheet, so the buttons land just under its last pair.
  kit::Row(customerSheet, 6, top + 4, 28, 4).add(insertCustomerButton, 60).add(showCustomerButton, 80);
  // 其他付款
  fields(otherSheet, {{balanceLabel, "未付餘額:", balance},
                      {payLabel, "支付金額:", pay},
                      {markDiscountLabel, "積分折扣:", markDiscount},
                      {couponUseLabel, "使用儲值:", couponUse},
                      {arLabel, "賒帳:", ar},
                      {couponDiscountLabel, "禮券:", couponDiscount}});
  // Starts hidden, below the six pairs, which end at 6 + 6 * 28 = 174.
  kit::place(exPanel, otherSheet, 6, 180, 280, 40).Visible = false;
  // 優惠
  kit::label(Label11, discountSheet, "優惠", 6, 6);
  kit::place(discount, discountSheet, 0, 28, 292, 200);
  kit::place(clearButton, discountSheet, 6, 236, 120, 28).Caption = "重新計算優惠";
  // 圖案
  kit::dock(photo, photoSheet, TAlign::alClient);
  // 數字
  // Six keys to a row: the digits, "清除" and "輸入" on the left, "W95"
  // and the letters on the right.
  TButton* keys[] = {&key7, &key8, &key9, &key4, &key5, &key6, &key1, &key2, &key3, &key0, &keyClear, &keyEnter};
  const char* keyCaptions[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "清除", "輸入"};
  // Keys and captions are matched by index, so the two arrays must keep the same order and length.
  for (int i = 0; i < 12; ++i) {
    // Three keys to a row from the left edge. For i = 7 the column is 1 and the row 2, so "2"
    // stands at 52, 96.
    kit::place(*keys[i], keypadSheet, 4 + (i % 3) * 48, 6 + (i / 3) * 45, 46, 42).Caption = keyCaptions[i];
    // Keeps the pad out of the Tab order, so Tab goes on between the entry boxes.
    keys[i]->TabStop = false;
    keys[i]->OnClick = std::bind_front(&TSOForm::Button1Click, this);
  }
  TButton* letters[] = {&keyW95, &keyW, &keyT, &keyD, &keyA, &keyC, &keyB, &keyE, &keyF, &keyG, &keyH, &keyI, &keyJ};
  const char* letterCaptions[] = {"W95", "W", "T", "D", "A", "C", "B", "E", "F", "G", "H", "I", "J"};
  for (int i = 0; i < 13; ++i) {
    // The same grid moved three columns to the right: i = 4, the "A", falls in column 4 of row 1,
    // at 196, 51.
    kit::place(*letters[i], keypadSheet, 4 + (3 + i % 3) * 48, 6 + (i / 3) * 45, 46, 42).Caption = letterCaptions[i];
    // A face whose keypad has only W, T and D (its "C" key clears).
    letters[i]->Visible = face.padLetterKeys || i < 4;
    letters[i]->OnClick = std::bind_front(&TSOForm::Button1Click, this);
    letters[i]->TabStop = false;
  }
  // Without the letters the keypad's own keys read "C" and "Enter".
  if (!face.padLetterKeys) {
    // These must follow the loops, which would otherwise write the longer captions over them.
    // Since Button1Click sends the caption, this also changes what the two keys send.
    keyClear.Caption = "C";
    keyEnter.Caption = "Enter";
  }
  // "手續費率:" opens the discount keys as "折扣:" does.
  Label30.OnClick = std::bind_front(&TSOForm::Label8Click, this);
  // Reads the Top of markUse, so it must come after the customer sheet's pairs are placed. The
  // boxes end at 96 + 120 = 216, which leaves the button its place at 220.
  kit::place(markUseButton, customerSheet, 220, markUse.Top, 70, 24).Caption = "使用積分";
  kit::place(couponBuyButton, customerSheet, 220, couponBuy.Top, 70, 24).Caption = "購買儲值";
  realAmountButton.OnClick = std::bind_front(&TSOForm::noChangeButtonClick, this);
  // The three panel buttons are bound through TSOForm, so a press runs the versions below that
  // also colour the category board.
  productPanel.OnClick = std::bind_front(&TSOForm::productPanelClick, this);
  packagePanel.OnClick = std::bind_front(&TSOForm::packagePanelClick, this);
  optionPanel.OnClick = std::bind_front(&TSOForm::optionPanelClick, this);
  // The product board's colour to start with; a press on either board panel sets it anew.
  category.Color = productBoardColour;

  // Runs after the captions above are set, so that no text it puts in is overwritten by them.
  loadLanguageFile();

  orders::OrderSettings settings = orders::terminalOrderSettings();
  // The terminal's settings carry no say over the face: the one given to this constructor replaces
  // theirs before startScreen builds the core from them.
  settings.face = face;
  startScreen(settings);
}

// Called from this destructor because TSOForm's own members still exist here; by the time the base
// class's destructor runs they are gone.
TSOForm::~TSOForm() { DoDestroy(); }

// ---- the boxes and the core -----------------------------------------------------------------

// This face's own header boxes: the card digits and the donation code.
void TSOForm::takeHeader() {
  // The base class takes the shared boxes first, then the two that this form adds. showHeaderBoxes
  // is the way back, so a header box added to one belongs in the other, and in showOrderBoxes as
  // well.
  TSalesScreen::takeHeader();
  order().visa = visa.Text();
  order().heartNo = heartNo.Text();
}

void TSOForm::showHeaderBoxes() {
  TSalesScreen::showHeaderBoxes();
  visa.setText(order().visa);
  heartNo.setText(order().heartNo);
}

// Extends the base class's set of boxes with the average. The structure holds a pointer to this
// form's control, so it must not be used after the form is gone.
orders::FigureBoxes TSOForm::figureBoxes() {
  orders::FigureBoxes b = TSalesScreen::figureBoxes();
  b.average = &average;
  return b;
}

// The pressed board colours the category board.
void TSOForm::productPanelClick(TObject* sender) {
  category.Color = productBoardColour;
  TSalesScreen::productPanelClick(sender);
}

// A tap on the main tab's panel puts the tabs back in the option grid's place.
void TSOForm::Panel7Click(TObject*) { orders::closeOptionGrid(*this); }

void TSOForm::packagePanelClick(TObject* sender) {
  // Repeats the test of the base class's packagePanelClick and must stay equal to it. When the
  // set-meal screen opens, the base returns to the product board afterwards, so the package colour
  // would mark the wrong board.
  const bool opensSetMealScreen = currentSystemOption->packagePop && sender != nullptr && face().setMealPopUp;
  if (!opensSetMealScreen) category.Color = packageBoardColour;
  TSalesScreen::packagePanelClick(sender);
}


// ---- opening ------------------------------------------------------------------------------

void TSOForm::showLoadedOrder() {
  // The boxes are filled first, then the controls are set for a stored order. showReopenedOrder
  // does the first half alone.
  showOrderBoxes();
  orders::showStoredOrderControls(*this);
}

void TSOForm::showReopenedOrder() { showOrderBoxes(); }

// The order's header, customer, lines and figures in the boxes, its seat buttons.
void TSOForm::showOrderBoxes() {
  orders::Order& o = order();
  id.setText(o.id);
  remark.setText(o.remark);
  uid.setText(o.uid);
  visa.setText(o.visa);
  heartNo.setText(o.heartNo);
  tid.setText(o.tid);
  showLoadedHeader();
  // startScreen emptied these two. They are filled from the stored order here because FormShow
  // passes them on when it fills the payment boxes and sales categories.
  o.orderPaymentIds = o.payments;
  o.orderSoCategoryId = o.soCategory;
  // An order without a seat leaves the box as it was, instead of blanking a seat already shown
  // there.
  if (!o.seatNo.empty()) seatNo.setText(o.seatNo);
  feeLabel.setChecked(o.feeOn);
  showLines();
  showFigures();
  orders::showSeatButtons(*this);
}

// Loads a stored order and then makes it a new one under the current employee. If loading fails it
// returns false before changing the order's number or employee.
bool TSOForm::openCopyOf(std::int32_t soOid) {
  if (!openStoredOrder(soOid, false)) return false;
  // With the number at 0, FormShow treats the copy as a new order, so the stored one is not the
  // order being worked on.
  order().orderOid = 0;
  order().employee = currentEmployeeOid;
  order().employeeName = currentEmployeeName;
  employee.setText(currentEmployeeName);
  return true;
}

// ---- showing ------------------------------------------------------------------------------

void TSOForm::layoutTouchBoards() {
  // Drink mode affects both halves of this function: the row chosen from the tables, and the
  // smaller fonts and own colours at the end.
  const bool drinkMode = currentSystemOption->drinkMode;
  BoardLayout l{};
  const bool laidOut = face().setMealLayout ? setMealBoardLayoutFor(Screen().Width, drinkMode, l)
                                            : boardLayoutFor(Screen().Width, drinkMode, l);
  // With no matching row the boards keep the sizes they had; l holds zeros then and must not be
  // applied.
  if (laidOut) {
    for (TStringGrid* g : {&category, &product}) {
      g->setColCount(l.columns);
      g->DefaultColWidth = l.columnWidth;
      // The default width alone is not relied on: each column's own width is set too. This comes
      // after setColCount, so that added columns are covered.
      for (int& w : g->ColWidths) w = l.columnWidth;
      g->setDefaultRowHeight(l.rowHeight);
      g->Font.setSize(l.fontSize);
    }
    Memo1.Width = l.columnWidth;
    Memo1.Font.setSize(l.fontSize);
    // Seven columns of 190 need 1330, far more than the 420 the picker panel was docked with, so
    // it is told the new figures.
    widenPickers(l.columns, l.columnWidth);
  }
  // Applied whether or not a layout row was found, since these values do not depend on the screen
  // width.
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
    product.Color = static_cast<TColor>(16761478);
  }
}

void TSOForm::applyColumnWidths() {
  // Sets all the line grid's columns, so the set-meal change has to come after it and the realign
  // last, when the widths are final.
  orders::applyLineGridLayout(grid, category, Panel3, panel3Column());
  // The set-meal screen has no use for the set column: it composes one set.
  if (face().setMealLayout) grid.ColWidths[15] = 0;
  realign();
}

// Brings the form to its first working state. Sizes and lists come first, then the new order and
// its rights, then the boards and the starting sales category. Later steps narrow what earlier
// ones showed, so moving a visibility line up may let another step undo it.
void TSOForm::FormShow(TObject*) {
  const SystemOption& options = currentSystemOption.record;
  const bool stores = face().storesOrders;
  layoutTouchBoards();
  orders::showEntryControls(*this, entryOpen(), stores);
  // orderPaymentIds is empty for a new order and holds the stored order's payments after
  // showOrderBoxes, so loading must come first.
  orders::fillPaymentBoxes(link, {&payment, &payment2, &payment3}, paymentIds, order().orderPaymentIds);
  orders::fillSoCategories(link, soCategory, catGrid, soCategoryIds, order().orderSoCategoryId, seatNo.Text(),
                           orders::SeatCategoryRule::presetFirst);
  deals = orders::activeDeals(link);
  orders::selectFirstLine(*this, entryOpen());
  // Both the box and the form have to be visible before the focus is moved. The keypad's target is
  // changed in the same step, so keys and pad work on the same box.
  if (barcode.Visible && Visible) {
    keypadTarget = &barcode;
    keypadFresh = true;
    barcode.SetFocus();
  }
  noChangeButton.Visible = clientSettings().salesByCountry;
  applyColumnWidths();
  // Noted after applyColumnWidths, whose realign may still change the heights.
  shownCategoryHeight_ = category.Height;
  shownPanel3Height_ = Panel3.Height;
  orders::Order& o = order();
  // A loaded order has a number other than 0 and skips this, as does a face that stores no orders.
  if (o.orderOid == 0 && stores) orders::startNewOrder(*this, link, branchId);
  orders::showPrintFlags(*this);
  holdSeatButton.Visible = stores && options.holdSeat;
  // Comes after showEntryControls, so the employee's rights have the last word over the controls
  // named here. It is told whether the order is already stored.
  orders::applyOrderRights(orderRights(), o.orderOid > 0, discountRate,
                           removeProductButton, savePrintAction);
  if (o.orderOid == 0 && stores) {
    if (options.enterPerson) Label6Click(nullptr);
    // Bit 8192 of the permission is needed for the report button. The test can only hide it, and
    // is made for new orders on faces that store them.
    if ((currentEmployee->permission & 8192) == 0) saleReportButton.Visible = false;
  }
  orders::applyMenuFont(*this);
  // The boards: the categories of the product panel, or the set-meal
  // panel first where the shop wants it.
  // (Where the set-meal panel opens the set-meal screen, that screen is
  // the one that starts on it.)
  const bool setMealsFirst = options.firstPackage && !(options.packagePop && face().setMealPopUp);
  // The null sender keeps packagePanelClick from opening the set-meal screen while the form is
  // being shown.
  if (setMealsFirst) packagePanelClick(nullptr);
  else loadCategories();
  // Kept disabled until the boards and category are settled, so it takes no input meanwhile. The
  // code between must not return early, or the box would stay disabled.
  receive.Enabled = false;
  const int col = soCategory.ItemIndex();
  // The index is negative when no category is chosen, and nothing is selected then.
  if (col >= 0) {
    bool canSelect = true;
    catGrid.setCol(col);
    // Called directly so that the starting category goes through the same routine as a tap. The
    // list's index serves as the grid's column, so both must hold the categories in the same
    // order.
    catGridSelectCell(&catGrid, col, 0, canSelect);
  }
  if (o.orderOid == 0) {
    if (stores) toButtonClick(nullptr);
    // An empty first cell means that the board shows no products yet; the matching panel is then
    // pressed from code to fill it.
    if (product.cell(0, 0).empty()) {
      if (setMealsFirst) packagePanelClick(nullptr);
      else productPanelClick(nullptr);
    }
  }
  receive.Enabled = true;
  // The right can hide the button but not bring it back: one that is already hidden is not looked
  // at.
  if (realAmountButton.Visible) realAmountButton.Visible = (currentEmployee->updatePermission & 128) != 0;
  orders::matchFieldsToLabels(*this);
  orders::showLastAmount(lastAmount, core().settings().decimals);
  // The shop's switch may hide the save key; it never brings back one that
  // the opener (no floor plan) or a hold-only employee took away.
  if (options.hideSave || !face().saveKeyShown) saveButton.Visible = false;
}

// ---- the sales category ---------------------------------------------------------------------

// ---- customer, employee and order fields ---------------------------------------------------

bool TSOForm::askPad(std::string& value, bool number) {
  // Shows the number pad as a dialog. With number true it opens on the value given; with false it
  // starts empty. The answer goes into value.
  TNumPadPForm pad(this);
  pad.dPanel.Visible = false;
  pad.startEmpty = !number;
  pad.num.setText(number ? value : std::string());
  // Cancelling returns false with the caller's value unchanged, so the label handlers can simply
  // stop.
  if (pad.ShowModal() != mrOk) return false;
  value = pad.num.Text();
  return true;
}

// Asks for the card digits and writes them to both the box and the order, so they agree before
// takeHeader next reads the box. Confirming an empty pad clears them.
void TSOForm::Label35Click(TObject*) {
  std::string v;
  if (!askPad(v, false)) return;
  visa.setText(v);
  order().visa = v;
}

// The donation code, handled as the card digits are: a cancelled pad changes neither the box nor
// the order.
void TSOForm::Label36Click(TObject*) {
  std::string v;
  if (!askPad(v, false)) return;
  heartNo.setText(v);
  order().heartNo = v;
}

// ---- line editing ---------------------------------------------------------------------------

// ---- options --------------------------------------------------------------------------------

