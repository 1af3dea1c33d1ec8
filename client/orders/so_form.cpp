#include "client/orders/so_form.h"

#include "client/records/list_form.h"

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
#include "client/shell/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "client/shell/till_forms.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/held_order.h"
#include "schema/menu_option.h"
#include "schema/queue_ticket.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr int defaultPanelHeight = 100;

// A whole number in [low, high] typed as text; false for anything else
// (an empty text, a sign alone, letters, a fraction, out of range).
bool wholeNumber(const std::string& text, std::int32_t low, std::int32_t high, std::int32_t& value) {
  if (text.empty()) return false;
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  value = v;
  return true;
}

// The touch boards' layout of a screen width (the order screen's table).
struct BoardLayout {
  int columns, columnWidth, rowHeight, fontSize;
};
bool boardLayoutFor(int screenWidth, bool drinkMode, BoardLayout& layout) {
  if (drinkMode) {
    if (screenWidth >= 1600) layout = {12, 112, 50, 12};
    else if (screenWidth >= 1200) layout = {10, 75, 40, 10};
    else layout = {8, 60, 35, 8};
    return true;
  }
  if (screenWidth >= 1900) layout = {7, 190, 80, 24};
  else if (screenWidth >= 1600) layout = {6, 175, 80, 24};
  else if (screenWidth >= 1200) layout = {5, 140, 80, 24};
  else return false;
  return true;
}
// The set-meal screen's table: two widths apart, at 1900 and 1200.
bool setMealBoardLayoutFor(int screenWidth, bool drinkMode, BoardLayout& layout) {
  if (screenWidth > 1900) layout = drinkMode ? BoardLayout{12, 112, 50, 12} : BoardLayout{7, 190, 80, 24};
  else if (screenWidth > 1200) layout = drinkMode ? BoardLayout{10, 75, 40, 10} : BoardLayout{5, 140, 80, 24};
  else if (drinkMode) layout = {8, 60, 35, 8};
  else return false;
  return true;
}

// SELECT of one record by object id; false when it was refused, the link
// broke or the reply was cut short (the record is then not to be used).
template <class T>
bool selectRecord(WWWconnection& link, const char* table, std::int32_t oid, T& record) {
  putString(link, table);
  putValue<std::int32_t>(link, oid);
  if (!orders::exchange(link, SELECT)) return false;
  try {
    if (getValue<std::int32_t>(link) != STATUS_DONE) return false;
    readRecord(record, link);
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

}  // namespace

TSOForm::TSOForm(TComponent* owner) : TSOForm(owner, orders::FaceRules::salesOrder(), "SOForm", "銷售單") {}

TSOForm::TSOForm(TComponent* owner, const orders::FaceRules& face, const char* formName, const char* formCaption)
    : TLForm(owner) {
  Name = formName;
  Caption = formCaption;
  setClientSize(1016, 700);
  KeyPreview = true;

  // ---- the command bar ----
  kit::dock(Panel4, *this, TAlign::alBottom, 100);
  Panel4.BevelOuter = TBevelCut::bvNone;
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TSOForm::helpActionExecute, this));
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TSOForm::saveActionExecute, this));
  kit::bindAction(savePrintAction, "埋單 F3", "F3", std::bind_front(&TSOForm::savePrintActionExecute, this));
  kit::bindAction(receiveAction, "", "F4", std::bind_front(&TSOForm::receiveActionExecute, this));
  kit::bindAction(searchAction, "尋找", "F5", std::bind_front(&TSOForm::searchActionExecute, this));
  kit::bindAction(paymentAction, "", "F6", std::bind_front(&TSOForm::paymentActionExecute, this));
  kit::bindAction(barcodeAction, "", "F7", std::bind_front(&TSOForm::barcodeActionExecute, this));
  kit::bindAction(nameAction, "", "F8", std::bind_front(&TSOForm::nameActionExecute, this));
  kit::bindAction(idAction, "", "F9", std::bind_front(&TSOForm::idActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TSOForm::printActionExecute, this));
  kit::bindAction(packageAction, "套裝 F11", "F11", {});
  kit::bindAction(insertItemAction, "Ctrl+A", "Ctrl+A", std::bind_front(&TSOForm::insertItemActionExecute, this));
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TSOForm::cancelActionExecute, this));
  kit::bindAction(resetAction, "", "Ctrl+R", std::bind_front(&TSOForm::resetActionExecute, this));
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
  saveButton.setAction(&saveAction);
  savePrintButton.setAction(&savePrintAction);
  savePrintButton.Caption = "結帳 F3";
  cancelButton.setAction(&cancelAction);
  printButton.setAction(&printAction);
  saleReportButton.Caption = "簡報";
  saleReportButton.OnClick = std::bind_front(&TSOForm::saleReportButtonClick, this);
  toButton.Caption = "顯示暫存單";
  deleteButton.Caption = "刪除";
  breakButton.Caption = "分座";
  changeButton.Caption = "換座";
  mergeButton.Caption = "併單";
  splitButton.Caption = "分單";
  octopusButton.Caption = "八達通";
  holdSeatButton.Caption = "結帳佔位";
  completeOrderButton.Caption = "叫號";
  completeOrderButton.Visible = false;
  toButton.Visible = false;
  kit::label(Label6, Panel4, "人數:", 8, 62);
  kit::place(personCount, Panel4, 48, 56, 40, 28).setText("1");
  kit::label(Label32, Panel4, "座位:", 100, 62);
  kit::place(seatNo, Panel4, 140, 56, 100, 28).ReadOnly = true;
  kit::label(Label29, Panel4, "單號:", 252, 62);
  kit::place(id, Panel4, 292, 56, 100, 28).Enabled = false;
  kit::label(lastAmountLabel, Panel4, "前一筆金額:", 404, 62);
  kit::place(lastAmount, Panel4, 490, 56, 100, 28).ReadOnly = true;
  kit::label(preOrder, Panel4, "上次暫存單編號:", 600, 62).Visible = false;
  kit::label(totalTitle, Panel4, "總數量: 0 總金額: 0", 760, 62).Visible = false;
  Label6.OnClick = std::bind_front(&TSOForm::Label6Click, this);
  Label29.OnClick = std::bind_front(&TSOForm::Label29Click, this);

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
  XiButton1.Caption = "下貨";
  XiButton2.Caption = "上貨";
  XiButton3.Caption = "下類";
  XiButton4.Caption = "上類";
  updateItemButton.Caption = "改";
  XiButton1.OnClick = std::bind_front(&TSOForm::XiButton1Click, this);
  XiButton2.OnClick = std::bind_front(&TSOForm::XiButton2Click, this);
  XiButton3.OnClick = std::bind_front(&TSOForm::XiButton3Click, this);
  XiButton4.OnClick = std::bind_front(&TSOForm::XiButton4Click, this);
  resetTimeButton.Caption = "重設時間";
  kit::surfaceGrid(kit::dock(category, Panel1, TAlign::alTop, defaultPanelHeight));
  kit::dock(Splitter1, Panel1, TAlign::alTop, 4);
  kit::surfaceGrid(kit::dock(product, Panel1, TAlign::alClient));
  Memo1.Visible = Memo2.Visible = false;
  dgrid.Visible = false;
  dgrid.setParent(&Panel1);

  // ---- the line grid, its bar and the tabs ----
  kit::dock(Panel2, *this, TAlign::alClient);
  Panel2.BevelOuter = TBevelCut::bvNone;
  kit::dock(Panel5, Panel2, TAlign::alTop, 72);
  kit::label(Label1, Panel5, "銷售編號:", 4, 8);
  kit::label(Label2, Panel5, "銷售日期:", 160, 8);
  kit::place(transDate, Panel5, 230, 4, 150, 24);
  kit::label(barcodeLabel, Panel5, "條碼:", 4, 44);
  barcodeLabel.OnClick = std::bind_front(&TSOForm::barcodeLabelClick, this);
  barcode.OnKeyPress = std::bind_front(&TSOForm::barcodeKeyPress, this);
  grid.OnSelectCell = std::bind_front(&TSOForm::gridSelectCell, this);
  dgrid.OnSelectCell = std::bind_front(&TSOForm::gridSelectCell, this);
  grid.OnMouseDown = std::bind_front(&TSOForm::gridMouseDown, this);
  dgrid.OnMouseDown = std::bind_front(&TSOForm::gridMouseDown, this);
  grid.OnDrawCell = std::bind_front(&TSOForm::gridDrawCell, this);
  dgrid.OnDrawCell = std::bind_front(&TSOForm::gridDrawCell, this);
  removeProductButton.OnClick = std::bind_front(&TSOForm::removeLineClick, this);
  option.OnClick = std::bind_front(&TSOForm::optionClick, this);
  option.OnDrawCell = std::bind_front(&TSOForm::optionDrawCell, this);
  optionButton.OnClick = std::bind_front(&TSOForm::optionButtonClick, this);
  optionPanel.OnClick = std::bind_front(&TSOForm::optionPanelClick, this);
  upOption.OnClick = std::bind_front(&TSOForm::upOptionClick, this);
  nextOption.OnClick = std::bind_front(&TSOForm::nextOptionClick, this);
  kit::place(barcode, Panel5, 44, 38, 140, 28);
  kit::Row(Panel5, 190, 38, 28, 2)
      .add(addItemButton, 56)
      .add(searchButton, 44)
      .add(pageUpButton, 44)
      .add(pageDownButton, 44)
      .add(upOption, 44)
      .add(nextOption, 44)
      .add(optionButton, 44);
  addItemButton.setAction(&insertItemAction);
  addItemButton.Caption = "Ctrl+A";
  searchButton.setAction(&searchAction);
  pageUpButton.Caption = "上項";
  pageDownButton.Caption = "下項";
  upOption.Caption = "上選";
  nextOption.Caption = "下選";
  optionButton.Caption = "選項";
  kit::dock(PageControl1, Panel2, TAlign::alRight, 300);
  kit::dock(gridPanel, Panel2, TAlign::alClient);
  gridPanel.BevelOuter = TBevelCut::bvNone;
  kit::dock(Panel3, gridPanel, TAlign::alBottom, defaultPanelHeight);
  Panel3.BevelOuter = TBevelCut::bvNone;
  kit::dock(option, Panel3, TAlign::alClient);
  kit::surfaceGrid(option);
  kit::dock(Splitter2, gridPanel, TAlign::alBottom, 4);
  kit::dock(grid, gridPanel, TAlign::alClient);
  grid.Options |= goColSizing;

  // 主頁
  mainSheet.Caption = "主頁";
  struct Field {
    TLabel& label;
    const char* caption;
    TControl& box;
  };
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
  kit::place(feeLabel, Panel7, 6, top, 86, 24).Caption = "服務費:";
  kit::place(totalFee, Panel7, 96, top, 120, 24);
  top += 30;
  kit::Row(Panel7, 6, top, 28, 2).add(noChangeButton, 70).add(realAmountButton, 46).add(noPrintButton, 60).add(
      noPrintButton2, 60);
  kit::Row(Panel7, 6, top + 30, 28, 2).add(rePrintButton, 46).add(voidButton, 46).add(removeProductButton, 70);
  noChangeButton.Caption = "實際貨額";
  realAmountButton.Caption = "實際";
  noPrintButton.Caption = "單不印";
  noPrintButton2.Caption = "貼不印";
  rePrintButton.Caption = "重印";
  noPrintButton.OnClick = std::bind_front(&TSOForm::noPrintButtonClick, this);
  noPrintButton2.OnClick = std::bind_front(&TSOForm::noPrintButton2Click, this);
  rePrintButton.OnClick = std::bind_front(&TSOForm::rePrintButtonClick, this);
  voidButton.Caption = "作廢";
  removeProductButton.Caption = "刪除貨品";
  kit::dock(catGrid, mainSheet, TAlign::alBottom, 62);
  kit::surfaceGrid(catGrid);
  catGrid.setRowCount(1);
  catGrid.setColCount(1);
  catGrid.setDefaultRowHeight(40);
  catGrid.DefaultColWidth = 100;
  catGrid.Font.Height = -24;  // 24 pixels
  catGrid.Font.Style = fsBold;
  catGrid.ScrollBars = TScrollStyle::ssHorizontal;
  catGrid.OnSelectCell = std::bind_front(&TSOForm::catGridSelectCell, this);
  catGrid.DefaultDrawing = false;  // drawn by catGridDrawCell alone
  catGrid.OnDrawCell = std::bind_front(&TSOForm::catGridDrawCell, this);
  Label34.OnClick = std::bind_front(&TSOForm::Label34Click, this);
  // 付款
  paymentSheet.Caption = "付款";
  kit::label(receiveLabel, paymentSheet, "收取一:", 6, 10);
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
  saleSheet.Caption = "銷售";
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
  kit::place(count, saleSheet, 220, 6 + 3 * 28, 70, 24);
  branch.Style = soCategory.Style = receipt.Style = TComboBoxStyle::csDropDownList;
  receipt.Items = {"A4", "POS", "進階", "FR"};
  employee.ReadOnly = true;
  employee.OnClick = std::bind_front(&TSOForm::employeeClick, this);
  Label35.OnClick = std::bind_front(&TSOForm::Label35Click, this);
  Label36.OnClick = std::bind_front(&TSOForm::Label36Click, this);
  kit::label(weight, saleSheet, "重量:", 6, top + 4);
  kit::label(stockLeft, saleSheet, "庫存量:", 120, top + 4);
  kit::place(stopButton, saleSheet, 220, top, 60, 28).Caption = "停售";
  stopButton.OnClick = std::bind_front(&TSOForm::stopButtonClick, this);
  bindBoards();
  bindDiscounts();
  bindSeats();
  // 客戶
  customerSheet.Caption = "客戶";
  top = fields(customerSheet, {{Label9, "客戶編號:", customerId},
                               {customerLabel, "名稱:", customer},
                               {telLabel, "電話:", tel},
                               {customerRemarkLabel, "客戶備註:", customerRemark},
                               {markLeftLabel, "可用積分:", markLeft},
                               {couponLeftLabel, "可用儲值:", couponLeft}});
  kit::place(markUse, customerSheet, 96, top, 120, 24);
  kit::place(couponBuy, customerSheet, 96, top + 28, 120, 24);
  kit::place(couponValue, customerSheet, 96, top + 56, 120, 24);
  kit::Row(customerSheet, 6, top + 88, 28, 4).add(insertCustomerButton, 60).add(showCustomerButton, 80);
  insertCustomerButton.Caption = "新增";
  showCustomerButton.Caption = "顯示客戶";
  Label9.OnClick = std::bind_front(&TSOForm::Label9Click, this);
  customerId.OnKeyPress = std::bind_front(&TSOForm::customerKeyPress, this);
  name.OnKeyPress = std::bind_front(&TSOForm::nameKeyPress, this);
  PageControl1.OnChange = std::bind_front(&TSOForm::PageControl1Change, this);
  // 其他付款
  otherSheet.Caption = "其他付款";
  fields(otherSheet, {{balanceLabel, "未付餘額:", balance},
                      {payLabel, "支付金額:", pay},
                      {markDiscountLabel, "積分折扣:", markDiscount},
                      {couponUseLabel, "使用儲值:", couponUse},
                      {arLabel, "賒帳:", ar},
                      {couponDiscountLabel, "禮券:", couponDiscount}});
  kit::place(exPanel, otherSheet, 6, 180, 280, 40).Visible = false;
  // 優惠
  discountSheet.Caption = "優惠";
  kit::label(Label11, discountSheet, "優惠", 6, 6);
  kit::place(discount, discountSheet, 0, 28, 292, 200);
  discount.setRowCount(1);
  discount.setFixedRows(0);
  kit::place(clearButton, discountSheet, 6, 236, 120, 28).Caption = "重新計算優惠";
  // 圖案
  photoSheet.Caption = "圖案";
  kit::dock(photo, photoSheet, TAlign::alClient);
  // 數字
  keypadSheet.Caption = "數字";
  // Six keys to a row: the digits, "清除" and "輸入" on the left, "W95"
  // and the letters on the right.
  TButton* keys[] = {&key7, &key8, &key9, &key4, &key5, &key6, &key1, &key2, &key3, &key0, &keyClear, &keyEnter};
  const char* keyCaptions[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "清除", "輸入"};
  for (int i = 0; i < 12; ++i) {
    kit::place(*keys[i], keypadSheet, 4 + (i % 3) * 48, 6 + (i / 3) * 45, 46, 42).Caption = keyCaptions[i];
    keys[i]->TabStop = false;
  }

  for (TButton* k : keys) k->OnClick = std::bind_front(&TSOForm::Button1Click, this);
  TButton* letters[] = {&keyW95, &keyW, &keyT, &keyD, &keyA, &keyC, &keyB, &keyE, &keyF, &keyG, &keyH, &keyI, &keyJ};
  const char* letterCaptions[] = {"W95", "W", "T", "D", "A", "C", "B", "E", "F", "G", "H", "I", "J"};
  for (int i = 0; i < 13; ++i) {
    kit::place(*letters[i], keypadSheet, 4 + (3 + i % 3) * 48, 6 + (i / 3) * 45, 46, 42).Caption = letterCaptions[i];
    // A face whose keypad has only W, T and D (its "C" key clears).
    letters[i]->Visible = face.padLetterKeys || i < 4;
  }
  for (TButton* k : letters) {
    k->OnClick = std::bind_front(&TSOForm::Button1Click, this);
    k->TabStop = false;
  }
  // Without the letters the keypad's own keys read "C" and "Enter".
  if (!face.padLetterKeys) {
    keyClear.Caption = "C";
    keyEnter.Caption = "Enter";
  }
  // The line grid's menu removes the current line as the removal key does.
  removeLine.Caption = "刪除 (&D)";
  removeLine.OnClick = std::bind_front(&TSOForm::removeLineClick, this);
  grid.PopupMenu = dgrid.PopupMenu = &gridMenu;
  insertCustomerButton.OnClick = std::bind_front(&TSOForm::insertCustomerButtonClick, this);
  showCustomerButton.OnClick = std::bind_front(&TSOForm::showCustomerButtonClick, this);
  // "手續費率:" opens the discount keys as "折扣:" does.
  Label30.OnClick = std::bind_front(&TSOForm::Label8Click, this);
  // Tender: Enter in a tender box, a tap on its label, a method chosen.
  for (TEdit* box : {&receive, &receive2, &receive3, &ex2, &ex3})
    box->OnKeyPress = std::bind_front(&TSOForm::receiveKeyPress, this);
  for (TLabel* label : {&receiveLabel, &receiveLabel2, &receiveLabel3})
    label->OnClick = std::bind_front(&TSOForm::receiveLabelClick, this);
  for (TComboBox* box : {&payment, &payment2, &payment3})
    box->OnChange = std::bind_front(&TSOForm::paymentChange, this);
  // A tap on an entry box makes it the keypad's target.
  for (TEdit* box : {&personCount, &discountRate, &receive, &receive2, &receive3, &ex2, &ex3, &pay, &couponUse, &ar,
                     &couponDiscount, &customerId, &barcode})
    box->OnClick = std::bind_front(&TSOForm::discountRateClick, this);

  OnShow = std::bind_front(&TSOForm::FormShow, this);
  OnClose = std::bind_front(&TSOForm::FormClose, this);
  OnDestroy = std::bind_front(&TSOForm::FormDestroy, this);
  loadLanguageFile();

  // Construction proper.
  link = mainForm != nullptr ? &mainForm->connection : nullptr;
  transDate.setDateTime(Now());
  if (Screen().Width == 1024 && Screen().Height == 768) WindowState = TWindowState::wsMaximized;
  orders::setUpLineGrid(*this);

  readTerminalRecords();
  orders::OrderSettings settings = orders::terminalOrderSettings();
  settings.face = face;
  // The weight line follows the shop's sales-by-country switch on the
  // faces that weigh their orders.
  settings.salesByCountry = clientSettings().salesByCountry;
  core_ = std::make_unique<orders::OrderCore>(
      shellOrderSession(), settings,
      static_cast<orders::OrderPrompts&>(*this), static_cast<orders::OrderDevices&>(*this),
      static_cast<orders::OrderViews&>(*this));
  core_->order.orderPaymentIds = {};
  core_->order.orderSoCategoryId = 0;
  writePoleDisplay(polePort, "0", 1);

  if (localDatabase().isOpen()) localDatabase().commit();
  core_->order.orderOid = 0;
  keypadTarget = &receive;
  keypadFresh = true;
  category.Cells[0][0] = "";
  singleCopyReceipt = true;
  PageControl1.setActivePageIndex(0);
  printKind = 0;
  catGrid.setCol(0);
  grid.setCol(6);
  core_->order.completed = false;
  noReceiptPrint = noProductPrint = false;
  feeLabel.setChecked(currentFloorPlan->hasServiceCharge);
  core_->order.feeOn = feeLabel.Checked();
  newLineQuantity = 1;
  core_->order.lastPackageNo = 0;
}

TSOForm::~TSOForm() { DoDestroy(); }

// The terminal's own records: ports, receipt layout, invoice choice.
void TSOForm::readTerminalRecords() {
  const orders::TerminalDevices t = orders::readTerminalDevices(receipt);
  drawerPort = t.drawerPort;
  polePort = t.polePort;
  invoiceWanted = t.needInvoice;
}

std::string quotedLiteral(const std::string& value) { return orders::quotedLiteral(value); }

// ---- OrderPrompts, OrderDevices, OrderViews ----------------------------------------------

std::string TSOForm::text(const char* key, const char* defaultText) { return getString(key, defaultText); }
void TSOForm::showMessage(const std::string& message) { showMessageBox(message, this); }
bool TSOForm::askYesNo(const std::string& question) { return ::askYesNo(question, this); }
std::int32_t TSOForm::chooseTransferSource(const std::vector<orders::StockRow>& rows) {
  return orders::chooseTransferSourceIn(*this, link, rows);
}
void TSOForm::insertQuickTransfer(std::int32_t fromBranch, std::int32_t toBranch, const std::string& barcode) {
  orders::quickTransferIn(*this, link, branch, fromBranch, toBranch, barcode);
}
void TSOForm::writePoleDisplay(int port, const std::string& line, int mode) { ::writePoleDisplay(port, line, mode); }

bool TSOForm::selectSoCategory(std::int32_t soCategoryOid) {
  // Choosing the category recomputes the totals, which read the header
  // back from the boxes: the boxes show the loaded header first.
  showHeaderBoxes();
  for (std::size_t i = 0; i < soCategoryIds.size(); ++i) {
    if (soCategoryIds[i] == soCategoryOid) {
      catGrid.setCol(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

// ---- the boxes and the core -----------------------------------------------------------------

void TSOForm::takeHeader() {
  orders::Order& o = order();
  o.feeOn = feeLabel.Checked();
  o.branch = branchId;
  o.remark = remark.Text();
  o.uid = uid.Text();
  o.visa = visa.Text();
  o.heartNo = heartNo.Text();
  o.seatNo = seatNo.Text();
  o.id = id.Text();
  o.transDate = fromTDateTime(transDate.DateTime());
  auto paymentOf = [&](const TComboBox& box) {
    const int i = box.ItemIndex();
    return i >= 0 && i < static_cast<int>(paymentIds.size()) ? paymentIds[i] : 0;
  };
  o.payments = {paymentOf(payment), paymentOf(payment2), paymentOf(payment3)};
  const int c = soCategory.ItemIndex();
  o.soCategory = c >= 0 && c < static_cast<int>(soCategoryIds.size()) ? soCategoryIds[c] : 0;
  takeAmounts();
}

void TSOForm::showHeaderBoxes() {
  const orders::Order& o = order();
  remark.setText(o.remark);
  uid.setText(o.uid);
  visa.setText(o.visa);
  heartNo.setText(o.heartNo);
  seatNo.setText(o.seatNo);
  tid.setText(o.tid);
}

orders::FigureBoxes TSOForm::figureBoxes() {
  orders::FigureBoxes b;
  b.totalAmount = &totalAmount, b.saleAmount = &saleAmount, b.totalQuantity = &totalQuantity;
  b.orgAmount = &orgAmount, b.average = &average, b.totalFee = &totalFee, b.other = &other, b.payable = &payable;
  b.change = &change, b.receive = &receive, b.receive2 = &receive2, b.receive3 = &receive3, b.ex2 = &ex2;
  b.ex3 = &ex3, b.ar = &ar, b.couponUse = &couponUse, b.couponDiscount = &couponDiscount;
  b.markDiscount = &markDiscount, b.markUse = &markUse, b.couponBuy = &couponBuy, b.couponValue = &couponValue;
  b.pay = &pay, b.balance = &balance, b.markLeft = &markLeft, b.couponLeft = &couponLeft;
  b.discountAmount = &discountAmount, b.personCount = &personCount;
  return b;
}

void TSOForm::showFigures() {
  const orders::Order& o = order();
  const int d = core_->settings().decimals;
  orders::showFigures(figureBoxes(), o, d, face());
  totalTitle.Caption = orders::totalTitle(o, core_->settings());
  orders::showOrderWeight(weight, o, d);
}

void TSOForm::showLines() { orders::showLines(grid, order(), core_->settings().decimals, face().lineForm); }

bool TSOForm::recomputeTotals() {
  takeHeader();
  const bool ok = core_->computeTotals();
  showFigures();
  return ok;
}

// ---- opening ------------------------------------------------------------------------------

void TSOForm::prepareOpening(int mainBranchIndex) {
  if (mainForm != nullptr) link = &mainForm->connection;
  branch.Items.clear();
  branchIds.clear();
  if (mainForm != nullptr) {
    const auto& names = mainForm->branch.Items;
    for (std::size_t i = 0; i < names.size() && i < branchOids.size(); ++i) {
      branch.Items.push_back(names[i]);
      branchIds.push_back(branchOids[i]);
    }
  }
  const std::int32_t own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
  int chosen = -1;
  for (std::size_t i = 0; i < branchIds.size(); ++i)
    if (own != 0 && branchIds[i] == own) chosen = static_cast<int>(i);
  if (chosen >= 0) {
    branch.setItemIndex(chosen);
    branch.Enabled = false;
  } else if (!branchIds.empty()) {
    const int index = mainBranchIndex - 1 < 1 ? 0 : mainBranchIndex - 1;
    branch.setItemIndex(index < static_cast<int>(branchIds.size()) ? index : 0);
  }
  const int b = branch.ItemIndex();
  branchId = b >= 0 ? branchIds[b] : static_cast<std::int32_t>(currentBranch.record.oid);
  order().branch = branchId;
  order().employee = currentEmployeeOid;
  order().employeeName = currentEmployeeName;
  employee.setText(currentEmployeeName);
}

void TSOForm::openForSeat(const DeskTicket& ticket, const std::string& seatName, std::int32_t bookingOid,
                          bool floorPlanHasSeats) {
  order().seatTicket = ticket;
  seatNo.setText(seatName);
  order().seatNo = seatName;
  Booking booking;
  if (bookingOid != 0 && link != nullptr && selectRecord(*link, "Booking", bookingOid, booking))
    remark.setText(booking.name);
  singleCopyReceipt = false;
  if (!floorPlanHasSeats) saveButton.Visible = false;
}

bool TSOForm::openStoredOrder(std::int32_t soOid, bool completed) {
  if (!core_->openOrder(soOid)) return false;
  order().completed = completed;
  showLoadedOrder();
  orders::showStoredOrderControls(*this);
  return true;
}

void TSOForm::showLoadedOrder() {
  orders::Order& o = order();
  id.setText(o.id);
  remark.setText(o.remark);
  uid.setText(o.uid);
  visa.setText(o.visa);
  heartNo.setText(o.heartNo);
  tid.setText(o.tid);
  init.setText(o.init);
  count.setText(std::to_string(o.count));
  personCount.setText(std::to_string(o.personCount));
  employee.setText(o.employeeName);
  customerId.setText(o.customerId);
  customer.setText(o.customerName);
  tel.setText(o.tel);
  customerRemark.setText(o.customerRemark);
  o.orderPaymentIds = o.payments;
  o.orderSoCategoryId = o.soCategory;
  if (!o.seatNo.empty()) seatNo.setText(o.seatNo);
  feeLabel.setChecked(o.feeOn);
  showLines();
  showFigures();
  showSeatState();
}

bool TSOForm::openCopyOf(std::int32_t soOid) {
  if (!openStoredOrder(soOid, false)) return false;
  order().orderOid = 0;
  order().employee = currentEmployeeOid;
  order().employeeName = currentEmployeeName;
  employee.setText(currentEmployeeName);
  return true;
}

bool TSOForm::askEmployee() {
  orders::OrderRights rights;
  const bool asked = orders::askServingEmployee(*this, link, order().completed, order(), rights, employee);
  lineDeletePermission = rights.remove;
  lineUpdatePermission = rights.update;
  return asked;
}

bool TSOForm::holdOrder() {
  if (link == nullptr) return false;
  takeHeader();
  orders::Order& o = order();
  TO held;
  core_->fillTO(held);
  held.branch = dbReference<Branch>(static_cast<oid_t>(branchId));
  held.employee = dbReference<Employee>(static_cast<oid_t>(o.employee));
  held.seatNo = o.seatNo.c_str();
  const orders::HeldOrderAnswer answer = orders::storeHeldOrder(
      *link, held, [this](WWWconnection& con) { core_->putLineBlocks(con, true); }, o.customerRemark,
      o.heldOrderIds);
  if (!answer.stored) {
    showMessageBox(answer.refusal, this);
    return false;
  }
  preOrder.Caption = "上次暫存單編號: " + answer.number;
  id.setText(answer.number);
  return true;
}

void TSOForm::removeMergedHeldOrders() {
  orders::Order& o = order();
  if (o.orderOid == 0 || currentSystemOption->keepTO || link == nullptr) return;
  orders::removeHeldOrders(*link, o.heldOrderIds);
  o.heldOrderIds.clear();
}

// ---- showing ------------------------------------------------------------------------------

void TSOForm::layoutTouchBoards() {
  const bool drinkMode = currentSystemOption->drinkMode;
  BoardLayout l{};
  const bool laidOut = face().setMealLayout ? setMealBoardLayoutFor(Screen().Width, drinkMode, l)
                                            : boardLayoutFor(Screen().Width, drinkMode, l);
  if (laidOut) {
    for (TStringGrid* g : {&category, &product}) {
      g->setColCount(l.columns);
      g->DefaultColWidth = l.columnWidth;
      for (int& w : g->ColWidths) w = l.columnWidth;
      g->setDefaultRowHeight(l.rowHeight);
      g->Font.setSize(l.fontSize);
    }
    Memo1.Width = l.columnWidth;
    Memo1.Font.setSize(l.fontSize);
  }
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

void TSOForm::loadPaymentMethods() {
  orders::fillPaymentBoxes(link, {&payment, &payment2, &payment3}, paymentIds, order().orderPaymentIds);
}

void TSOForm::loadSoCategories() {
  orders::fillSoCategories(link, soCategory, catGrid, soCategoryIds, order().orderSoCategoryId, seatNo.Text(),
                           orders::SeatCategoryRule::presetFirst);
}

void TSOForm::applyColumnWidths() {
  orders::applyLineGridLayout(grid, category, Panel3, panel3Column());
  // The set-meal screen has no use for the set column: it composes one set.
  if (face().setMealLayout) grid.ColWidths[15] = 0;
  realign();
}

void TSOForm::FormShow(TObject*) {
  const SystemOption& options = currentSystemOption.record;
  const bool stores = face().storesOrders;
  layoutTouchBoards();
  orders::showEntryControls(*this, entryOpen(), stores);
  loadPaymentMethods();
  loadSoCategories();
  loadDeals();
  orders::selectFirstLine(*this, entryOpen());
  if (barcode.Visible && Visible) {
    keypadTarget = &barcode;
    keypadFresh = true;
    barcode.SetFocus();
  }
  noChangeButton.Visible = clientSettings().salesByCountry;
  applyColumnWidths();
  shownCategoryHeight_ = category.Height;
  shownPanel3Height_ = Panel3.Height;
  orders::Order& o = order();
  if (o.orderOid == 0 && stores) orders::startNewOrder(*this, link, branchId);
  orders::showPrintFlags(*this);
  holdSeatButton.Visible = stores && options.holdSeat;
  orders::applyOrderRights({lineUpdatePermission, lineDeletePermission}, o.orderOid > 0, discountRate,
                           removeProductButton, savePrintAction);
  if (o.orderOid == 0 && stores) {
    if (options.enterPerson) Label6Click(nullptr);
    if ((currentEmployee->permission & 8192) == 0) saleReportButton.Visible = false;
  }
  orders::applyMenuFont(*this);
  // The boards: the categories of the product panel, or the set-meal
  // panel first where the shop wants it.
  // (Where the set-meal panel opens the set-meal screen, that screen is
  // the one that starts on it.)
  const bool setMealsFirst = options.firstPackage && !(options.packagePop && face().setMealPopUp);
  if (setMealsFirst) packagePanelClick(nullptr);
  else loadCategories();
  receive.Enabled = false;
  const int col = soCategory.ItemIndex();
  if (col >= 0) {
    bool canSelect = true;
    catGrid.setCol(col);
    catGridSelectCell(&catGrid, col, 0, canSelect);
  }
  if (o.orderOid == 0) {
    if (stores) toButtonClick(nullptr);
    if (product.cell(0, 0).empty()) {
      if (setMealsFirst) packagePanelClick(nullptr);
      else productPanelClick(nullptr);
    }
  }
  receive.Enabled = true;
  if (realAmountButton.Visible) realAmountButton.Visible = (currentEmployee->updatePermission & 128) != 0;
  orders::matchFieldsToLabels(*this);
  orders::showLastAmount(lastAmount, core_->settings().decimals);
  // The shop's switch may hide the save key; it never brings back one that
  // the opener (no floor plan) or a hold-only employee took away.
  if (options.hideSave) saveButton.Visible = false;
}

void TSOForm::FormClose(TObject*, TCloseAction&) {
  // The sales screen asks before a moved layout is kept; the set-meal
  // screen keeps what the cashier left.
  orders::storeLineGridLayout(*this, grid, category, Panel3, face().askBeforeKeepingLayout, panel3Column());
  writePoleDisplay(polePort, "0", 1);
  holdSeatButton.Caption = getString("HoldSeatComplete", "結帳佔位");
  toButton.Caption = getString("SHOWTO", "顯示暫存單");
}

void TSOForm::FormDestroy(TObject*) {}

std::int8_t TSOForm::panel3Column() const {
  // ColWidth column -2 (-3 on the night market's layout) keeps Panel3's height.
  return face().nightMarketLayout ? -3 : -2;
}

void TSOForm::clearOrder() {
  orders::clearOrderScreen(*this);
  printKind = 0;
}

// ---- the sales category ---------------------------------------------------------------------

void TSOForm::catGridSelectCell(TObject*, int col, int, bool&) {
  orders::chooseSoCategoryCell(*this, col);
}

void TSOForm::catGridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  orders::drawSoCategoryCell(*this, col, row, rect);
}

// ---- customer, employee and order fields ---------------------------------------------------

bool TSOForm::askPad(std::string& value, bool number) {
  TNumPadPForm pad(this);
  pad.dPanel.Visible = false;
  pad.startEmpty = !number;
  pad.num.setText(number ? value : std::string());
  if (pad.ShowModal() != mrOk) return false;
  value = pad.num.Text();
  return true;
}

// ---- the main tab's panel and the customer keys ----

void TSOForm::Panel7Click(TObject*) { orders::closeOptionGrid(*this); }

void TSOForm::insertCustomerButtonClick(TObject*) { orders::addOrderCustomer(*this); }

void TSOForm::showCustomerButtonClick(TObject*) { orders::openOrderCustomer(*this); }

void TSOForm::Label9Click(TObject*) {
  orders::customerNumberPad(*this);
}

void TSOForm::Label34Click(TObject*) {
  orders::businessNumberPad(*this);
}

void TSOForm::Label35Click(TObject*) {
  std::string v;
  if (!askPad(v, false)) return;
  visa.setText(v);
  order().visa = v;
}

void TSOForm::Label36Click(TObject*) {
  std::string v;
  if (!askPad(v, false)) return;
  heartNo.setText(v);
  order().heartNo = v;
}

void TSOForm::Label29Click(TObject*) {
  orders::orderNumberPad(*this);
}

void TSOForm::Label6Click(TObject*) { orders::askPersonCount(*this, personCount, order(), face().nightPads); }

void TSOForm::barcodeLabelClick(TObject*) {
  orders::barcodePad(*this);
}

void TSOForm::employeeClick(TObject*) {
  orders::chooseOrderEmployee(*this);
}

void TSOForm::saleReportButtonClick(TObject*) {
  orders::salesBriefOrClear(*this);
}

orders::OrderLine TSOForm::startLine() const {
  orders::OrderLine line;
  line.quantity = newLineQuantity;
  line.stickerMark = stickerPrinting ? 'Y' : 'N';
  return line;
}

// ---- item entry -----------------------------------------------------------------------------

orders::EntryPlace TSOForm::entryPlace(bool fromPanel) const {
  orders::EntryPlace place;
  place.fromPanel = fromPanel;
  place.pendingPrice = pendingPrice;
  place.packageInsertMode = packageInsertMode;
  place.productPanelActive = productPanelActive;
  place.stickerPrinting = stickerPrinting;
  place.newLineQuantity = newLineQuantity;
  return place;
}

void TSOForm::barcodeKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterBarcode(*this, sender == nullptr);
}

void TSOForm::showEntry(const orders::EntryResult& r) { orders::showEntryResult(*this, r); }

void TSOForm::idActionExecute(TObject*) {
  orders::selectFreeLine(*this);
}

void TSOForm::receiveActionExecute(TObject*) {
  orders::showPaymentPage(*this);
}

void TSOForm::searchActionExecute(TObject*) {
  orders::searchCustomerAgain(*this);
}

void TSOForm::paymentActionExecute(TObject*) {
  if (payment.Enabled && Visible && payment.CanFocus()) payment.SetFocus();
}

void TSOForm::barcodeActionExecute(TObject*) {
  if (Panel5.Visible && barcode.Visible && Visible && barcode.CanFocus()) barcode.SetFocus();
}

void TSOForm::nameActionExecute(TObject*) {
  if (name.Visible && Visible && name.CanFocus()) name.SetFocus();
}

void TSOForm::nameKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  orders::enterProductByName(*this);
}

void TSOForm::customerKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  findCustomer();
}

void TSOForm::findCustomer() { orders::findCustomerFor(*this); }

void TSOForm::showCustomerBoxes() {
  const orders::Order& o = order();
  customerId.setText(o.customerId);
  customer.setText(o.customerName);
  tel.setText(o.tel);
  customerRemark.setText(o.customerRemark);
}

void TSOForm::PageControl1Change(TObject*) {
  orders::focusCustomerPage(*this);
}

std::optional<orders::PickedProduct> TSOForm::pickProduct(const std::string& code, const std::string& nameText) {
  return orders::pickProductAt(branchId, code, nameText);
}

orders::PickedProduct pickedOf(const ::PickedProduct& row) {
  orders::PickedProduct p;
  p.product = row.oid;
  p.name = row.name;
  p.barcode = row.barcode;
  try {
    p.listPrice = orders::Money::parse(row.price);
  } catch (const orders::MoneyTextError&) {
    p.listPrice = orders::Money();
  }
  p.stock = parseIntText(row.stock);
  return p;
}

int TSOForm::chooseOptionPrice(const std::vector<orders::OptionPrice>& prices) {
  return orders::chooseOptionPriceIn(*this, prices, core().settings().decimals);
}

// ---- line editing ---------------------------------------------------------------------------

void TSOForm::showOptionGrid(bool visible) {
  option.Visible = upOption.Visible = nextOption.Visible = visible;
  PageControl1.Visible = !visible;
}

void TSOForm::showRemovedLines() { orders::showRemovedLines(*this); }

void TSOForm::gridSelectCell(TObject*, int col, int row, bool& canSelect) {
  if (caretMove) return;  // the screen moves its own caret: no cell action
  if (orders::tapLineCell(*this, col, row, canSelect) || row <= 0) return;
  const int i = row - 1;
  if (col == 1 && order().lines[i].package > 0) {
    // The next product entered joins this set meal, below this line.
    productPanelClick(nullptr);
    packageInsertMode = true;
    return;
  }
  orders::showBoardOfLine(*this, row);
}

void TSOForm::removeLineClick(TObject*) {
  if (!removeProductButton.Visible) return;
  if (barcode.Visible && barcode.CanFocus()) barcode.SetFocus();
  if ((!savePrintButton.Visible && !toButton.Visible) || !barcode.Visible) return;
  removeCurrentLine();
}

void TSOForm::removeCurrentLine() { orders::removeCurrentLine(*this); }

void TSOForm::gridMouseDown(TObject* sender, TMouseButton, TShiftState, int x, int y) {
  orders::pressLineCell(*this, sender == &dgrid ? dgrid : grid, x, y);
}

void TSOForm::insertItemActionExecute(TObject*) {
  if (!addItemButton.Visible || !barcode.Visible) return;
  if (orders::insertByTouch(*this)) return;
  const std::optional<orders::PickedProduct> picked = pickProduct(std::string(), std::string());
  if (picked) orders::enterPickedProduct(*this, *picked);
}

void TSOForm::helpActionExecute(TObject*) { openDocumentIfExists(clientStartDirectory + "/client_help/so.htm"); }

void TSOForm::stopButtonClick(TObject*) {
  orders::stopSale(*this);
}

// ---- options --------------------------------------------------------------------------------

void TSOForm::loadOptions(int row) {
  const std::optional<std::vector<std::string>> cells = core().optionCells(row - 1);
  if (!cells) return;  // nothing to read: the grid stays as it was
  const int cols = std::max(1, option.ColCount());
  const int rows = std::max<int>(1, (static_cast<int>(cells->size()) + cols - 1) / cols);
  option.setRowCount(rows);
  for (int k = 0; k < rows * cols; ++k)
    option.Cells[k % cols][k / cols] = k < static_cast<int>(cells->size()) ? (*cells)[k] : std::string();
  showOptionGrid(!cells->empty());
}

void TSOForm::optionClick(TObject*) { orders::chooseOptionCell(*this); }

void TSOForm::optionButtonClick(TObject*) {
  orders::freeTextOption(*this);
}

void TSOForm::optionPanelClick(TObject*) { orders::showOptionPanel(*this); }

void TSOForm::XiButton1Click(TObject*) { orders::pageTouchBoard(*this, product, +1, false); }
void TSOForm::XiButton2Click(TObject*) { orders::pageTouchBoard(*this, product, -1, false); }
void TSOForm::XiButton3Click(TObject*) { orders::pageTouchBoard(*this, category, +1, true); }
void TSOForm::XiButton4Click(TObject*) { orders::pageTouchBoard(*this, category, -1, true); }

void TSOForm::upOptionClick(TObject*) {
  orders::pageOptionGrid(*this, -1);
}

void TSOForm::nextOptionClick(TObject*) {
  orders::pageOptionGrid(*this, +1);
}

void TSOForm::optionDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState state) {
  orders::drawOptionCell(*this, col, row, rect, state);
}

void TSOForm::gridDrawCell(TObject* sender, int col, int row, TRect rect, TGridDrawState) {
  TStringGrid& g = sender == &dgrid ? dgrid : grid;
  if (col < 0 || row < 0) return;
  TCanvas& c = g.Canvas;
  c.Font = g.Font;
  c.Font.Color = clBlack;
  // The removed-lines grid takes its colours from the same rows of the line grid.
  auto mark = [&](int column) { return row < grid.RowCount() ? grid.cell(column, row) : std::string(); };
  const std::string package = mark(15), lineMark = mark(6);
  if (row == 0) {
    c.Brush.Color = g.FixedColor;
  } else if (row == currentRow) {
    c.Brush.Color = clYellow;
  } else if (!package.empty() && package != "0") {
    std::int32_t n = 0;
    wholeNumber(package, INT32_MIN + 1, INT32_MAX, n);
    c.Brush.Color = n % 2 != 0 ? clAqua : clLime;  // sets alternate
  } else if (lineMark == "-1") {
    c.Brush.Color = static_cast<TColor>(12582911);  // pale yellow: discount and deal lines
  } else if (lineMark == "0") {
    c.Brush.Color = static_cast<TColor>(12910532);  // pale green: stored lines
  } else if (face().nightMarketLayout) {
    // The figures the cashier reads most on grey.
    const bool grey = col == 2 || col == 5 || col == 8 || col == 9 || col == 10;
    c.Brush.Color = grey ? static_cast<TColor>(15790320) : clWhite;
  } else {
    c.Brush.Color = g.Color;
  }
  c.FillRect(rect);
  const std::string& t = g.cell(col, row);
  const int h = c.TextHeight("Wg");
  const int top = rect.Top + (rect.Height() - h) / 2;
  if (col >= 3 && col <= 9 && row > 0) {
    c.TextOut(rect.Right - 5 - c.TextWidth(t), top, t);
  } else {
    c.TextOut(rect.Left + 1, top, t);
  }
}
