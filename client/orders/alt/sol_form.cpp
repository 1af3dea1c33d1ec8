// The alternate sales order screen: its window, its start-up and the
// drawing of its line grid. The order is the core's; see sol_form.h.
#include "client/orders/alt/sol_form.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "client/catalogue/package_list_form.h"
#include "client/dialogs/touch_tiles.h"
#include "client/orders/core/held_order_request.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/face_panels.h"
#include "client/orders/face_startup.h"
#include "client/orders/face_touch.h"
#include "client/orders/order_session.h"
#include "client/devices/till_devices.h"
#include "client/shell/client_settings.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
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

constexpr TColor setOddColour = clAqua, setEvenColour = clLime;
constexpr TColor dealLineColour = static_cast<TColor>(12582911);   // "-1": set items, deals, discounts
constexpr TColor usedLineColour = static_cast<TColor>(12910532);   // "0": price barcodes, used by a deal
constexpr TColor drinkProductColour = static_cast<TColor>(16761478);

// A set-meal group number of a line cell; 0 for none or no number.
std::int32_t groupOf(const std::string& cell) {
  std::int32_t n = 0;
  auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), n);
  return ec == std::errc() && end == cell.data() + cell.size() ? n : 0;
}

}  // namespace

bool solBoardLayoutFor(int screenWidth, bool drinkMode, SolBoardLayout& l) {
  if (screenWidth >= 1901) l = drinkMode ? SolBoardLayout{12, 112, 45, 12, 16} : SolBoardLayout{7, 190, 50, 24, 16};
  else if (screenWidth >= 1201) l = drinkMode ? SolBoardLayout{10, 75, 40, 10, 10} : SolBoardLayout{6, 120, 60, 24, 10};
  else if (drinkMode) l = {8, 60, 35, 8, 6};
  else return false;
  return true;
}

TSOLForm::TSOLForm(TComponent* owner) : TLForm(owner) {
  Name = "SOLForm";
  Caption = "銷售單";
  setClientSize(1016, 700);
  KeyPreview = true;

  // ---- below the pages ----
  kit::dock(Panel4, *this, TAlign::alBottom, 96);
  Panel4.BevelOuter = TBevelCut::bvNone;
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TSOLForm::helpActionExecute, this));
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TSOLForm::saveActionExecute, this));
  kit::bindAction(savePrintAction, "埋單 F3", "F3", {});
  kit::bindAction(printAction, "列印 F10", "F10", {});
  kit::bindAction(packageAction, "套裝 F11", "F11", {});
  kit::bindAction(insertItemAction, "Ctrl+A", "Ctrl+A", std::bind_front(&TSOLForm::insertItemActionExecute, this));
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TSOLForm::cancelActionExecute, this));
  kit::bindAction(searchAction, "尋找", nullptr, {});
  kit::bindAction(receiveAction, "receiveAction", nullptr, {});
  kit::bindAction(paymentAction, "paymentAction", nullptr, {});
  kit::bindAction(barcodeAction, "barcodeAction", nullptr, {});
  kit::bindAction(nameAction, "nameAction", nullptr, {});
  kit::bindAction(idAction, "idAction", nullptr, {});
  kit::bindAction(resetAction, "resetAction", nullptr, {});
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
  saveButton.setAction(&saveAction);
  savePrintButton.setAction(&savePrintAction);
  cancelButton.setAction(&cancelAction);
  printButton.setAction(&printAction);
  printButton.Visible = false;
  saleReportButton.Caption = "簡報";
  toButton.Caption = "顯示暫存單";
  toButton.Visible = false;
  toButton.OnClick = std::bind_front(&TSOLForm::toButtonClick, this);
  deleteButton.Caption = "刪除";
  breakButton.Caption = "分座";
  changeButton.Caption = "換座";
  mergeButton.Caption = "併單";
  splitButton.Caption = "分單";
  octopusButton.Caption = "八達通";
  holdSeatButton.Caption = "結帳佔位";
  completeOrderButton.Caption = "叫號";
  completeOrderButton.Visible = false;
  kit::label(Label6, Panel4, "人數:", 8, 60);
  kit::place(personCount, Panel4, 48, 54, 40, 28).setText("1");
  Label6.OnClick = std::bind_front(&TSOLForm::Label6Click, this);
  kit::label(Label32, Panel4, "座位:", 100, 60);
  kit::place(seatNo, Panel4, 140, 54, 100, 28).ReadOnly = true;
  kit::label(Label29, Panel4, "單號:", 252, 60);
  kit::place(id, Panel4, 292, 54, 100, 28).Enabled = false;
  kit::label(preOrder, Panel4, "上次暫存單編號:", 404, 60).Visible = false;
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
  XiButton1.Caption = "下貨";
  XiButton2.Caption = "上貨";
  XiButton3.Caption = "下類";
  XiButton4.Caption = "上類";
  productPanel.OnClick = std::bind_front(&TSOLForm::productPanelClick, this);
  packagePanel.OnClick = std::bind_front(&TSOLForm::packagePanelClick, this);
  kit::surfaceGrid(kit::dock(category, Panel1, TAlign::alTop, 247));
  kit::surfaceGrid(kit::dock(product, Panel1, TAlign::alClient));
  category.OnClickCell = [this](TObject* sender, int, int) { categoryClick(sender); };
  Memo1.Visible = Memo2.Visible = false;
  dgrid.Visible = false;
  dgrid.setParent(&Panel1);

  // ---- the lines ----
  kit::dock(Panel2, *this, TAlign::alClient);
  Panel2.BevelOuter = TBevelCut::bvNone;
  kit::dock(Panel5, Panel2, TAlign::alTop, 40);
  kit::label(barcodeLabel, Panel5, "條碼:", 4, 12);
  kit::place(barcode, Panel5, 44, 6, 150, 28);
  kit::Row(Panel5, 200, 6, 28, 4).add(addItemButton, 56).add(searchButton, 44);
  addItemButton.setAction(&insertItemAction);
  searchButton.setAction(&searchAction);
  kit::label(Label2, Panel5, "銷售日期:", 310, 12);
  kit::place(transDate, Panel5, 380, 6, 150, 28);
  kit::Row(Panel5, 540, 6, 28, 4)
      .add(upOption, 48)
      .add(nextOption, 48)
      .add(pageUpButton, 48)
      .add(pageDownButton, 48)
      .add(optionButton, 48);
  upOption.Caption = "上選";
  nextOption.Caption = "下選";
  pageUpButton.Caption = "上項";
  pageDownButton.Caption = "下項";
  optionButton.Caption = "選項";
  kit::dock(Panel3, Panel2, TAlign::alBottom, 250);
  Panel3.BevelOuter = TBevelCut::bvNone;
  kit::dock(option, Panel3, TAlign::alClient);
  kit::surfaceGrid(option);
  option.Visible = upOption.Visible = nextOption.Visible = false;
  kit::dock(PageControl1, Panel3, TAlign::alClient);
  kit::dock(grid, Panel2, TAlign::alClient);
  grid.Options |= goColSizing;
  grid.OnDrawCell = std::bind_front(&TSOLForm::gridDrawCell, this);
  dgrid.OnDrawCell = std::bind_front(&TSOLForm::gridDrawCell, this);
  removeLine.Caption = "刪除 (&D)";
  grid.PopupMenu = &gridMenu;
  dgrid.PopupMenu = &gridMenu;

  struct Field {
    TLabel& label;
    const char* caption;
    TControl& box;
  };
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
  mainSheet.Caption = "主頁";
  int top = fields(mainSheet, 6,
                   {{Label3, "總額:", totalAmount},
                    {Label20, "貨額:", saleAmount},
                    {Label4, "總數:", totalQuantity},
                    {Label25, "原額:", orgAmount},
                    {discountAmountLabel, "折讓:", discountAmount},
                    {Label8, "折扣:", discountRate}});
  kit::place(feeLabel, mainSheet, 6, top, 100, 24).Caption = "服務費:";
  kit::place(totalFee, mainSheet, 116, top, 120, 24);
  fields(mainSheet, 250,
         {{Label34, "統編:", uid}, {Label26, "暫存單號:", tid}, {Label12, "員工:", employee},
          {lastAmountLabel, "前一筆結帳金額:", lastAmount}});
  employee.ReadOnly = true;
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
  noChangeButton.Caption = "實際貨額";
  noPrintButton.Caption = "單不印";
  noPrintButton2.Caption = "貼不印";
  rePrintButton.Caption = "重印";
  resetTimeButton.Caption = "重設時間";
  resetTimeButton.Visible = false;
  voidButton.Caption = "作廢";
  removeProductButton.Caption = "刪除貨品";
  kit::dock(catGrid, mainSheet, TAlign::alBottom, 50);
  kit::surfaceGrid(catGrid);
  catGrid.setRowCount(1);
  catGrid.setColCount(1);
  catGrid.setDefaultRowHeight(40);
  catGrid.DefaultColWidth = 100;
  catGrid.OnSelectCell = std::bind_front(&TSOLForm::catGridSelectCell, this);
  // 付款
  paymentSheet.Caption = "付款";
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
  for (TEdit* e : {&change, &other, &payable}) e->ReadOnly = true;
  // 銷售
  saleSheet.Caption = "銷售";
  top = fields(saleSheet, 6,
               {{Label13, "銷售分店:", branch},
                {Label18, "銷售類別:", soCategory},
                {Label33, "發票編號:", init},
                {markLabel, "所獲積分:", mark},
                {feeRateLabel, "手續費率:", feeRate},
                {Label10, "單據格式:", receipt},
                {nameLabel, "貨品名稱:", name}});
  kit::place(count, saleSheet, 240, 6 + 2 * 28, 80, 24);
  kit::label(Label5, saleSheet, "備註:", 330, 10);
  kit::place(remark, saleSheet, 370, 6, 200, 24);
  branch.Style = soCategory.Style = receipt.Style = TComboBoxStyle::csDropDownList;
  receipt.Items = {"A4", "POS", "進階", "FR"};
  kit::label(weight, saleSheet, "重量:", 330, 40).Visible = false;
  kit::label(stockLeft, saleSheet, "庫存量:", 330, 68);
  kit::place(stopButton, saleSheet, 330, 96, 60, 28).Caption = "停售";
  // 客戶
  customerSheet.Caption = "客戶";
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
  kit::place(couponValue, customerSheet, 480, 6 + 3 * 28, 80, 24);
  for (TEdit* e : {&markLeft, &couponLeft}) e->ReadOnly = true;
  kit::Row(customerSheet, 6, top + 4, 28, 4)
      .add(insertCustomerButton, 60)
      .add(markUseButton, 80)
      .add(couponBuyButton, 80)
      .add(showCustomerButton, 80);
  insertCustomerButton.Caption = "新增";
  markUseButton.Caption = "使用積分";
  couponBuyButton.Caption = "購買儲值";
  showCustomerButton.Caption = "顯示客戶";
  // 其他付款
  otherSheet.Caption = "其他付款";
  fields(otherSheet, 6,
         {{balanceLabel, "未付餘額:", balance},
          {payLabel, "支付金額:", pay},
          {markDiscountLabel, "積分折扣:", markDiscount},
          {couponUseLabel, "使用儲值:", couponUse},
          {arLabel, "賒帳:", ar},
          {couponDiscountLabel, "禮券:", couponDiscount}});
  balance.ReadOnly = true;
  // 優惠
  discountSheet.Caption = "優惠";
  kit::label(Label11, discountSheet, "優惠", 6, 6);
  kit::place(discount, discountSheet, 0, 28, 400, 150);
  discount.setRowCount(1);
  discount.setFixedRows(0);
  kit::place(clearButton, discountSheet, 6, 184, 120, 28).Caption = "重新計算優惠";
  // 圖案
  photoSheet.Caption = "圖案";
  kit::dock(photo, photoSheet, TAlign::alClient);
  // 數字
  keypadSheet.Caption = "數字";
  const char* keys[] = {"7", "8", "9", "W95", "4", "5", "6", "W", "1", "2", "3", "T", "C", "0", "Enter", "D"};
  for (int i = 0; i < 16; ++i) {
    auto key = std::make_unique<TButton>(this, std::string("padKey") + std::to_string(i));
    kit::place(*key, keypadSheet, 6 + (i % 4) * 70, 6 + (i / 4) * 50, 66, 46).Caption = keys[i];
    key->TabStop = false;
    padKeys.push_back(std::move(key));
  }

  // Item entry, tender and line editing.
  barcode.OnKeyPress = std::bind_front(&TSOLForm::barcodeKeyPress, this);
  for (TEdit* box : {&receive, &receive2, &receive3, &ex2, &ex3})
    box->OnKeyPress = std::bind_front(&TSOLForm::receiveKeyPress, this);
  for (TStringGrid* g : {&grid, &dgrid}) {
    g->OnSelectCell = std::bind_front(&TSOLForm::gridSelectCell, this);
    g->OnMouseDown = std::bind_front(&TSOLForm::gridMouseDown, this);
  }
  removeLine.OnClick = std::bind_front(&TSOLForm::removeLineClick, this);
  removeProductButton.OnClick = std::bind_front(&TSOLForm::removeLineClick, this);
  customerId.OnKeyPress = std::bind_front(&TSOLForm::customerKeyPress, this);
  option.OnClick = std::bind_front(&TSOLForm::optionClick, this);
  upOption.OnClick = std::bind_front(&TSOLForm::upOptionClick, this);
  nextOption.OnClick = std::bind_front(&TSOLForm::nextOptionClick, this);

  bindOrderActions();
  bindPanels();
  bindTouch();
  bindPads();

  loadLanguageFile();
  OnShow = std::bind_front(&TSOLForm::FormShow, this);

  // Construction proper.
  link = mainForm != nullptr ? &mainForm->connection : nullptr;
  if (Screen().Width == 1024 && Screen().Height == 768) WindowState = TWindowState::wsMaximized;
  transDate.setDateTime(Now());
  orders::setUpLineGrid(*this);
  dgrid.setRowCount(1);

  readTerminalRecords();
  orders::OrderSettings settings = orders::terminalOrderSettings();
  settings.face = orders::FaceRules::alternate();
  // The weight line follows the shop's sales-by-country switch.
  settings.salesByCountry = clientSettings().salesByCountry;
  core_ = std::make_unique<orders::OrderCore>(shellOrderSession(), settings, static_cast<orders::OrderPrompts&>(*this),
                                              static_cast<orders::OrderDevices&>(*this),
                                              static_cast<orders::OrderViews&>(*this));
  orders::Order& o = core_->order;
  o.orderPaymentIds = {};
  o.orderSoCategoryId = 0;
  o.transDate = dbDateTime::current();
  writePoleDisplay(polePort, "0", 1);
  if (localDatabase().isOpen()) localDatabase().commit();
  o.orderOid = 0;
  padTarget = &receive;
  padTyping = false;
  category.Cells[0][0] = "";
  listMode = true;
  PageControl1.setActivePageIndex(0);
  printMode = 0;
  catGrid.setCol(0);
  grid.setCol(6);
  lineSelected = insertInPackage = false;
  o.completed = false;
  noProductPrint = noReceiptPrint = false;
  feeLabel.setChecked(currentFloorPlan->hasServiceCharge);
  o.feeOn = feeLabel.Checked();
  pendingQuantity = 1;
  octopusMessage.clear();
  categoryPrintsBar = true;
  o.lastPackageNo = 0;
}

TSOLForm::~TSOLForm() { DoDestroy(); }

// The terminal's own records: ports, receipt layout, invoice choice.
void TSOLForm::readTerminalRecords() {
  const orders::TerminalDevices t = orders::readTerminalDevices(receipt);
  drawerPort = t.drawerPort;
  polePort = t.polePort;
  needInvoice = t.needInvoice;
}

// ---- OrderPrompts, OrderDevices, OrderViews, CheckoutFace ---------------------------------

std::string TSOLForm::text(const char* key, const char* defaultText) { return getString(key, defaultText); }
void TSOLForm::showMessage(const std::string& message) { showMessageBox(message, this); }
bool TSOLForm::askYesNo(const std::string& question) { return ::askYesNo(question, this); }
void TSOLForm::writePoleDisplay(int port, const std::string& line, int mode) { ::writePoleDisplay(port, line, mode); }
void TSOLForm::showHoldAsSave() { toButton.Caption = getString("SAVETO", "儲存暫存單"); }
bool TSOLForm::discountOffered() { return discount.RowCount() > 0 && !discount.cell(0, 0).empty(); }

void TSOLForm::applyDiscountRate(orders::Rate rate) {
  discountRate.setText(orders::formatNumber(rate, core().settings().decimals));
  takeHeader();
  std::string typed = discountRate.Text();
  core().applyOrderDiscount(typed);
  discountRate.setText(typed);
  showLines();
  showFigures();
}

bool TSOLForm::selectSoCategory(std::int32_t soCategoryOid) {
  // Choosing the category recomputes the totals, which read the header
  // back from the boxes: the boxes show the loaded order first.
  showHeader();
  showFigures();
  for (std::size_t i = 0; i < soCategoryIds.size(); ++i) {
    if (soCategoryIds[i] != soCategoryOid) continue;
    const int col = static_cast<int>(i);
    catGrid.setCol(col);
    bool canSelect = true;
    catGridSelectCell(&catGrid, col, 0, canSelect);
    soCategory.setItemIndex(col);
    return true;
  }
  return false;
}

// ---- the boxes and the core -----------------------------------------------------------------

orders::FigureBoxes TSOLForm::figureBoxes() {
  orders::FigureBoxes b;
  b.totalAmount = &totalAmount, b.saleAmount = &saleAmount, b.totalQuantity = &totalQuantity;
  b.orgAmount = &orgAmount, b.totalFee = &totalFee, b.other = &other, b.payable = &payable, b.change = &change;
  b.receive = &receive, b.receive2 = &receive2, b.receive3 = &receive3, b.ex2 = &ex2, b.ex3 = &ex3, b.ar = &ar;
  b.couponUse = &couponUse, b.couponDiscount = &couponDiscount, b.markDiscount = &markDiscount;
  b.markUse = &markUse, b.couponBuy = &couponBuy, b.couponValue = &couponValue, b.pay = &pay;
  b.balance = &balance, b.markLeft = &markLeft, b.couponLeft = &couponLeft, b.discountAmount = &discountAmount;
  b.personCount = &personCount;
  return b;
}

void TSOLForm::showLines() {
  orders::showLines(grid, order(), core().settings().decimals, core().settings().face.lineForm);
}

// ---- start-up -------------------------------------------------------------------------------

void TSOLForm::layoutBoards() {
  const bool drinkMode = currentSystemOption->drinkMode;
  SolBoardLayout l;
  if (solBoardLayoutFor(Screen().Width, drinkMode, l)) {
    for (TStringGrid* g : {&category, &product}) {
      g->setColCount(l.columns);
      g->DefaultColWidth = l.buttonWidth;
      for (int& w : g->ColWidths) w = l.buttonWidth;
      g->setDefaultRowHeight(l.rowHeight);
      g->Font.setSize(l.fontSize);
    }
    Memo1.Width = l.buttonWidth;
    Memo1.Font.setSize(l.fontSize);
    option.setColCount(l.optionColumns);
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
    product.Color = drinkProductColour;
  }
}

void TSOLForm::FormShow(TObject*) {
  const SystemOption& options = currentSystemOption.record;
  orders::Order& o = order();
  const bool newOrder = o.orderOid == 0;
  layoutBoards();
  orders::showEntryControls(*this, savePrintButton.Visible, true);
  // The lists, asked for only while they are empty (a refused hold
  // shows the same screen again).
  orders::fillPaymentBoxes(link, {&payment, &payment2, &payment3}, paymentMethodIds, o.orderPaymentIds);
  orders::fillSoCategories(link, soCategory, catGrid, soCategoryIds, o.orderSoCategoryId, seatNo.Text(),
                           orders::SeatCategoryRule::seatOverFirst);
  orders::selectFirstLine(*this, savePrintButton.Visible);
  grid.Invalidate();
  if (barcode.Visible && Visible) {
    padTarget = &barcode;
    padTyping = false;
    if (barcode.CanFocus()) barcode.SetFocus();
  }
  // The set-meal list, then the categories; the active deals.
  if (link != nullptr) setMeals();
  loadCategories();
  deals = orders::activeDeals(link);
  noChangeButton.Visible = clientSettings().salesByCountry;
  orders::applyLineGridLayout(grid, category, Panel3);
  if (newOrder) orders::startNewOrder(*this, link, branchOid);
  orders::showPrintFlags(*this);
  const bool setMealsFirst = options.firstPackage && !options.packagePop;
  if (setMealsFirst) packagePanelClick(nullptr);
  holdSeatButton.Visible = options.holdSeat;
  orders::applyOrderRights(rights, !newOrder, discountRate, removeProductButton, savePrintAction);
  if (newOrder) {
    if (options.enterPerson) Label6Click(nullptr);
    if ((currentEmployee->permission & 8192) == 0) saleReportButton.Visible = false;
  }
  orders::applyMenuFont(*this);
  // The sales category, then a new order's held orders and board.
  receive.Enabled = false;
  o.receiveEnabled = false;
  {
    const int col = catGrid.Col();
    bool canSelect = true;
    catGridSelectCell(&catGrid, col, 0, canSelect);
  }
  if (newOrder) {
    toButtonClick(nullptr);
    if (product.cell(0, 0).empty()) {
      if (setMealsFirst) packagePanelClick(nullptr);
      else productPanelClick(nullptr);
    }
  }
  receive.Enabled = true;
  o.receiveEnabled = true;
  orders::matchFieldsToLabels(*this);
  orders::showLastAmount(lastAmount, core().settings().decimals);
}

// ---- boards ---------------------------------------------------------------------------------

void TSOLForm::productPanelClick(TObject*) {
  pressedBoard = Board::product;
  insertInPackage = false;
  productPanel.BevelOuter = TBevelCut::bvLowered;
  packagePanel.BevelOuter = optionPanel.BevelOuter = TBevelCut::bvRaised;
  loadCategories();
}

void TSOLForm::packagePanelClick(TObject* sender) {
  if (currentSystemOption->packagePop && sender != nullptr) {
    orders::takeSetMealScreen(*this);
    productPanelClick(nullptr);
    return;
  }
  pressedBoard = Board::package;
  packagePanel.BevelOuter = TBevelCut::bvLowered;
  productPanel.BevelOuter = optionPanel.BevelOuter = TBevelCut::bvRaised;
  loadCategories();
}

void TSOLForm::loadCategories() {
  orders::loadBoardCategories(*this);
}

void TSOLForm::categoryClick(TObject* sender) { orders::fillProductBoard(*this, sender); }

void TSOLForm::loadOptions(int row) {
  const std::optional<std::vector<std::string>> cells = core().optionCells(row - 1);
  if (!cells) return;  // no product, or it cannot be read: the grid stays as it was
  const int cols = std::max(1, option.ColCount());
  const int rows = std::max<int>(1, (static_cast<int>(cells->size()) + cols - 1) / cols);
  option.setRowCount(rows);
  for (int k = 0; k < rows * cols; ++k)
    option.Cells[k % cols][k / cols] = k < static_cast<int>(cells->size()) ? (*cells)[static_cast<std::size_t>(k)] : std::string();
  showOptionGrid(!cells->empty());
}

void TSOLForm::showOptionGrid(bool visible) {
  option.Visible = upOption.Visible = nextOption.Visible = visible;
  PageControl1.Visible = !visible;
}

void TSOLForm::catGridSelectCell(TObject*, int col, int, bool&) { orders::chooseSoCategoryCell(*this, col); }

void TSOLForm::toButtonClick(TObject* sender) {
  orders::heldOrderButton(*this, sender, sol_result::hold);
}

void TSOLForm::Label6Click(TObject*) { orders::askPersonCount(*this, personCount, order()); }

// ---- drawing --------------------------------------------------------------------------------

void TSOLForm::gridDrawCell(TObject* sender, int col, int row, TRect rect, TGridDrawState) {
  if (col < 0 || row < 0) return;
  TStringGrid& g = sender == &dgrid ? dgrid : grid;
  TCanvas& c = g.Canvas;
  c.Font = g.Font;
  c.Font.Color = clBlack;
  // Colours follow the line grid's row, for the removed lines too.
  auto lineCell = [&](int column) { return row < grid.RowCount() ? grid.cell(column, row) : std::string(); };
  const std::int32_t group = groupOf(lineCell(15));
  const std::string mark = lineCell(6);
  if (row == 0) c.Brush.Color = g.FixedColor;
  else if (row == currentRow) c.Brush.Color = clYellow;
  else if (group != 0) c.Brush.Color = group % 2 != 0 ? setOddColour : setEvenColour;
  else if (mark == "-1") c.Brush.Color = dealLineColour;
  else if (mark == "0") c.Brush.Color = usedLineColour;
  else c.Brush.Color = g.Color;
  c.FillRect(rect);
  const std::string& t = g.cell(col, row);
  const int h = c.TextHeight("Wg");
  const int middle = rect.Top + (rect.Height() - h) / 2;
  if (col >= 3 && col <= 9) {
    c.TextOut(rect.Right - 5 - c.TextWidth(t), middle, t);
    return;
  }
  if (col == 2 || col == 11) {
    // A text too long for its column shows as its first two lines, smaller.
    Memo2.Font = c.Font;
    Memo2.Width = std::max(1, rect.Width() - 5);
    Memo2.setText(t);
    const std::vector<std::string> lines = Memo2.Lines();
    if (lines.size() > 1) {
      const int size = c.Font.Size();
      c.Font.setSize(10);
      const int lineHeight = c.TextHeight("Wg");
      const int clip = Screen().Width >= 1200 ? 40 : 30;
      c.TextRect(TRect{rect.Left, rect.Top, rect.Right, rect.Top + clip}, rect.Left + 1, rect.Top + 5, lines[0]);
      c.TextRect(rect, rect.Left + 1, rect.Top + lineHeight + 5, lines[1]);
      c.Font.setSize(size);
      return;
    }
  }
  c.TextOut(rect.Left + 1, middle, t);
}
