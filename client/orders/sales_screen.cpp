// The screen layer of the sales screens, its own part: the core made, the
// controls bound, the boards laid out, the boxes filled from the core and
// read back, save, cancel and print. The handlers that hand the cashier's
// key or tap to a routine every face shares (face_*.h) are in
// sales_screen_handlers.cpp: the routines stand on this layer, which
// includes none of them. Where the faces' rules differ,
// orders::FaceRules says so.
#include "client/orders/sales_screen.h"

#include <algorithm>
#include <functional>

#include "client/catalogue/package_list_form.h"
#include "client/dialogs/number_pads.h"
#include "client/dialogs/touch_tiles.h"
#include "client/invoice/business_number.h"
#include "client/orders/order_session.h"
#include "client/devices/till_devices.h"
#include "client/session/session.h"
#include "common/db_date_time.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;
TSalesScreen::TSalesScreen(TComponent* owner) : TLForm(owner) {}

TSalesScreen::~TSalesScreen() = default;

// The core gets this screen three times over, as prompts, devices and views, so a core method that
// is still running can call back into the screen's methods below. Calling makeCore again destroys
// the earlier core, and references taken from it before then are dead.
void TSalesScreen::makeCore(orders::OrderSettings settings) {
  core_ = std::make_unique<orders::OrderCore>(shellOrderSession(), settings,
                                              static_cast<orders::OrderPrompts&>(*this),
                                              static_cast<orders::OrderDevices&>(*this),
                                              static_cast<orders::OrderViews&>(*this));
}

// The captions come first, then the actions, then the buttons that take their action, so each
// button is given an action that already has its caption, key and handler. The handlers hold a
// bare `this`, so the form must stay at its address for as long as a control can fire.
void TSalesScreen::bindScreen() {
  using S = TSalesScreen;
  captionControls();
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&S::helpActionExecute, this));
  kit::bindAction(saveAction, "儲存 F2", "F2", [this](TObject* s) { saveActionExecute(s); });
  kit::bindAction(savePrintAction, "埋單 F3", "F3", std::bind_front(&S::savePrintActionExecute, this));
  kit::bindAction(receiveAction, "", "F4", std::bind_front(&S::receiveActionExecute, this));
  kit::bindAction(searchAction, "尋找", "F5", std::bind_front(&S::searchActionExecute, this));
  kit::bindAction(paymentAction, "", "F6", std::bind_front(&S::paymentActionExecute, this));
  kit::bindAction(barcodeAction, "", "F7", std::bind_front(&S::barcodeActionExecute, this));
  kit::bindAction(nameAction, "", "F8", std::bind_front(&S::nameActionExecute, this));
  kit::bindAction(idAction, "", "F9", std::bind_front(&S::idActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&S::printActionExecute, this));
  kit::bindAction(packageAction, "套裝 F11", "F11", {});
  kit::bindAction(insertItemAction, "Ctrl+A", "Ctrl+A", [this](TObject* s) { insertItemActionExecute(s); });
  kit::bindAction(cancelAction, "取消 Esc", "Esc", [this](TObject* s) { cancelActionExecute(s); });
  kit::bindAction(resetAction, "", "Ctrl+R", [this](TObject* s) { resetActionExecute(s); });
  saveButton.setAction(&saveAction);
  savePrintButton.setAction(&savePrintAction);
  cancelButton.setAction(&cancelAction);
  printButton.setAction(&printAction);
  addItemButton.setAction(&insertItemAction);
  searchButton.setAction(&searchAction);

  // The boards.
  XiButton1.OnClick = std::bind_front(&S::XiButton1Click, this);
  XiButton2.OnClick = std::bind_front(&S::XiButton2Click, this);
  XiButton3.OnClick = std::bind_front(&S::XiButton3Click, this);
  XiButton4.OnClick = std::bind_front(&S::XiButton4Click, this);
  // These four grids get their own OnDrawCell handlers in this method, and with default drawing
  // off those handlers must paint the whole cell, background included.
  for (TStringGrid* g : {&category, &product, &option, &catGrid}) g->DefaultDrawing = false;
  category.OnClickCell = [this](TObject* sender, int, int) { categoryClick(sender); };
  product.OnClickCell = [this](TObject* sender, int, int) { productClick(sender); };
  category.OnDrawCell = std::bind_front(&S::categoryDrawCell, this);
  product.OnDrawCell = std::bind_front(&S::productDrawCell, this);
  photo.OnClick = std::bind_front(&S::photoClick, this);
  toButton.OnClick = std::bind_front(&S::toButtonClick, this);
  stopButton.OnClick = std::bind_front(&S::stopButtonClick, this);

  // The lines and the options.
  barcode.OnKeyPress = std::bind_front(&S::barcodeKeyPress, this);
  barcodeLabel.OnClick = std::bind_front(&S::barcodeLabelClick, this);
  // The line grid and the removed-lines grid share their handlers, which have to tell the two
  // apart by the sender, as gridDrawCell does.
  for (TStringGrid* g : {&grid, &dgrid}) {
    g->OnSelectCell = std::bind_front(&S::gridSelectCell, this);
    g->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { gridMouseDown(s, b, sh, x, y); };
    g->OnDrawCell = std::bind_front(&S::gridDrawCell, this);
  }
  removeLine.Caption = "刪除 (&D)";
  removeLine.OnClick = [this](TObject* s) { removeLineClick(s); };
  grid.PopupMenu = dgrid.PopupMenu = &gridMenu;
  // The button and the menu entry run the same routine, so both obey the guards in
  // removeLineClick.
  removeProductButton.OnClick = [this](TObject* s) { removeLineClick(s); };
  pageDownButton.OnClick = std::bind_front(&S::pageDownButtonClick, this);
  pageUpButton.OnClick = std::bind_front(&S::pageUpButtonClick, this);
  option.OnClick = std::bind_front(&S::optionClick, this);
  option.OnDrawCell = std::bind_front(&S::optionDrawCell, this);
  optionButton.OnClick = std::bind_front(&S::optionButtonClick, this);
  upOption.OnClick = std::bind_front(&S::upOptionClick, this);
  nextOption.OnClick = std::bind_front(&S::nextOptionClick, this);

  // The header, the sales category, the customer.
  catGrid.OnSelectCell = std::bind_front(&S::catGridSelectCell, this);
  catGrid.OnDrawCell = std::bind_front(&S::catGridDrawCell, this);
  employee.ReadOnly = true;
  employee.OnClick = std::bind_front(&S::employeeClick, this);
  saleReportButton.OnClick = std::bind_front(&S::saleReportButtonClick, this);
  Label6.OnClick = std::bind_front(&S::Label6Click, this);
  Label9.OnClick = std::bind_front(&S::Label9Click, this);
  Label29.OnClick = std::bind_front(&S::Label29Click, this);
  Label34.OnClick = std::bind_front(&S::Label34Click, this);
  customerId.OnKeyPress = std::bind_front(&S::customerKeyPress, this);
  name.OnKeyPress = [this](TObject* s, char& k) { nameKeyPress(s, k); };
  PageControl1.OnChange = std::bind_front(&S::PageControl1Change, this);
  insertCustomerButton.OnClick = std::bind_front(&S::insertCustomerButtonClick, this);
  showCustomerButton.OnClick = std::bind_front(&S::showCustomerButtonClick, this);

  // Discounts, deals, points, stored value, other payments.
  discountRate.OnKeyPress = std::bind_front(&S::discountRateKeyPress, this);
  Label8.OnClick = std::bind_front(&S::Label8Click, this);
  noChangeButton.OnClick = std::bind_front(&S::noChangeButtonClick, this);
  discount.OnClick = std::bind_front(&S::discountClick, this);
  clearButton.OnClick = std::bind_front(&S::clearButtonClick, this);
  discountAmountLabel.OnClick = discountAmount.OnClick = std::bind_front(&S::discountAmountClick, this);
  totalFee.OnClick = std::bind_front(&S::totalFeeClick, this);
  feeLabel.OnClick = std::bind_front(&S::feeLabelClick, this);
  markUseButton.OnClick = std::bind_front(&S::markUseButtonClick, this);
  couponBuyButton.OnClick = std::bind_front(&S::couponBuyButtonClick, this);
  for (TEdit* box : {&pay, &markDiscount, &couponUse, &ar, &couponDiscount})
    box->OnKeyPress = std::bind_front(&S::arKeyPress, this);
  arLabel.OnClick = std::bind_front(&S::Label15Click, this);
  couponUseLabel.OnClick = std::bind_front(&S::Label21Click, this);
  for (TLabel* label : {&payLabel, &couponDiscountLabel, &markDiscountLabel})
    label->OnClick = std::bind_front(&S::payLabelClick, this);
  couponLeftLabel.OnClick = std::bind_front(&S::Label22Click, this);
  markLeftLabel.OnClick = std::bind_front(&S::Label14Click, this);

  // Tender: Enter in a tender box, a tap on its label, a method chosen.
  for (TEdit* box : {&receive, &receive2, &receive3, &ex2, &ex3})
    box->OnKeyPress = std::bind_front(&S::receiveKeyPress, this);
  for (TLabel* label : {&receiveLabel, &receiveLabel2, &receiveLabel3})
    label->OnClick = std::bind_front(&S::receiveLabelClick, this);
  for (TComboBox* box : {&payment, &payment2, &payment3})
    box->OnChange = [this](TObject* s) { paymentChange(s); };
  // A tap on an entry box makes it the keypad's target.
  for (TEdit* box : {&personCount, &discountRate, &receive, &receive2, &receive3, &ex2, &ex3, &pay, &couponUse, &ar,
                     &couponDiscount, &customerId, &barcode})
    box->OnClick = std::bind_front(&S::discountRateClick, this);

  // The whole order.
  breakButton.OnClick = std::bind_front(&S::breakButtonClick, this);
  changeButton.OnClick = std::bind_front(&S::changeButtonClick, this);
  mergeButton.OnClick = std::bind_front(&S::mergeButtonClick, this);
  holdSeatButton.OnClick = std::bind_front(&S::holdSeatButtonClick, this);
  splitButton.OnClick = std::bind_front(&S::splitButtonClick, this);
  completeOrderButton.OnClick = std::bind_front(&S::completeOrderButtonClick, this);
  resetTimeButton.OnClick = std::bind_front(&S::resetTimeButtonClick, this);
  voidButton.OnClick = std::bind_front(&S::voidButtonClick, this);
  deleteButton.OnClick = [this](TObject* s) { deleteButtonClick(s); };
  noPrintButton.OnClick = [this](TObject* s) { noPrintButtonClick(s); };
  noPrintButton2.OnClick = std::bind_front(&S::noPrintButton2Click, this);
  rePrintButton.OnClick = std::bind_front(&S::rePrintButtonClick, this);

  // FormShow runs first, so that keepBoardLayout records the widths the form really opens with.
  // Resizes that arrive before then do nothing, because fitBoards returns while no option column
  // width has been recorded.
  OnShow = [this](TObject* s) {
    FormShow(s);
    keepBoardLayout();
  };
  OnResize = [this](TObject*) { fitBoards(); };
  OnClose = std::bind_front(&S::FormClose, this);
  OnDestroy = std::bind_front(&S::FormDestroy, this);
}

// Works out the width the boards need: 4 columns of 100 give 4 * 101 + 4 = 408. The panel itself
// is not touched here; fitBoards applies the figure when the form is shown or resized. A face that
// does not call this leaves boardsWidth_ to decide, by being zero, that the panel keeps its width.
void TSalesScreen::widenPickers(int columns, int columnWidth) {
  // A column's share of the board's lines, and the panel's edges.
  boardsWidth_ = columns * (columnWidth + 1) + 4;
  boardColumnWidth_ = columnWidth;
  // A window that is not maximised opens wide enough for the boards and
  // the lines beside them, as far as the screen allows, centred on it.
  if (WindowState != TWindowState::wsMaximized && ClientWidth() < boardsWidth_ + linesRoom_) {
    // The screen's width caps the request, so the window can still end up narrower than the boards
    // and lines want; fitBoards then shares out what there is.
    setClientSize(std::min(Screen().Width, boardsWidth_ + linesRoom_), ClientHeight());
    // Centring uses the outer width, frame included, which can exceed the screen. The floor of 0
    // then keeps the left edge in sight.
    Left = std::max(0, (Screen().Width - Width) / 2);
  }
}

// Records the panel and option column widths as the starting point for fitting. The panel's width
// becomes the floor fitBoards will not go below, and the non-zero option column width is what lets
// fitBoards run at all.
void TSalesScreen::keepBoardLayout() {
  optionColumnWidth_ = option.DefaultColWidth;
  shownPickersWidth_ = Panel1.Width;
  fitBoards();
}

void TSalesScreen::fitBoards() {
  if (optionColumnWidth_ == 0) return;  // not laid out yet
  // The panel takes what the boards need, limited by what the lines leave over, but not less than
  // its width when shown. With boards of 408, a shown width of 300 and 700 kept for the lines, a
  // client width of 1016 gives min(408, 316) = 316, while 900 leaves 200 and the floor of 300
  // holds.
  if (boardsWidth_ > 0) {
    // The pickers' panel holds the boards as laid out; in a window too
    // narrow for them and the lines, the tiles share what it can give.
    Panel1.Width = std::max(shownPickersWidth_, std::min(boardsWidth_, ClientWidth() - linesRoom_));
    // The boards must have taken up the panel's new width before their columns are fitted to it.
    realign();
    // Memo1 is a hidden helper that categoryDrawCell hands to the tile painter, so its width
    // follows the fitted width of a category column.
    Memo1.Width = touch_tiles::fitColumns(category, boardColumnWidth_);
    // The held-order board keeps the size it was given.
    if (product.Align == TAlign::alClient) touch_tiles::fitColumns(product, boardColumnWidth_);
  }
  // This pass also runs for a face without a boards width, so the option grid is laid out before
  // its columns are fitted.
  realign();
  // A hidden option grid is passed over here; showOptionGrid calls fitBoards again when it brings
  // the grid back.
  if (option.Visible) touch_tiles::fitColumns(option, optionColumnWidth_);
}

void TSalesScreen::captionControls() {
  setClientSize(1016, 700);
  // The form sees key presses before the focused control does.
  KeyPreview = true;
  saleReportButton.Caption = "簡報";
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
  XiButton1.Caption = "下貨";
  XiButton2.Caption = "上貨";
  XiButton3.Caption = "下類";
  XiButton4.Caption = "上類";
  resetTimeButton.Caption = "重設時間";
  resetTimeButton.Visible = false;
  // The two memos are not for the cashier. They stay hidden and serve the drawing code, as Memo2
  // does in gridDrawCell, where it breaks a long text into lines.
  Memo1.Visible = Memo2.Visible = false;
  dgrid.Visible = false;
  pageUpButton.Caption = "上項";
  pageDownButton.Caption = "下項";
  upOption.Caption = "上選";
  nextOption.Caption = "下選";
  optionButton.Caption = "選項";
  // The cashier may drag the column widths; FormClose hands the grid over to have its layout
  // stored.
  grid.Options |= goColSizing;
  mainSheet.Caption = "主頁";
  noChangeButton.Caption = "實際貨額";
  noPrintButton.Caption = "單不印";
  noPrintButton2.Caption = "貼不印";
  rePrintButton.Caption = "重印";
  voidButton.Caption = "作廢";
  removeProductButton.Caption = "刪除貨品";
  catGrid.setRowCount(1);
  catGrid.setColCount(1);
  catGrid.setDefaultRowHeight(40);
  catGrid.DefaultColWidth = 100;
  paymentSheet.Caption = "付款";
  saleSheet.Caption = "銷售";
  // Drop-down lists accept no typed text, so a choice can be read back by its index, as takeHeader
  // and receiptScreen do.
  branch.Style = soCategory.Style = receipt.Style = TComboBoxStyle::csDropDownList;
  // The position in this list is the receipt type that receiptScreen passes on: A4 is 0, POS 1, 進階
  // 2 and FR 3. Reordering or inserting an entry changes what the printing code is told.
  receipt.Items = {"A4", "POS", "進階", "FR"};
  customerSheet.Caption = "客戶";
  insertCustomerButton.Caption = "新增";
  showCustomerButton.Caption = "顯示客戶";
  otherSheet.Caption = "其他付款";
  discountSheet.Caption = "優惠";
  discount.setRowCount(1);
  // Row 0 has to be an ordinary row, not a heading, because discountOffered looks at its first
  // cell to tell whether there is any discount.
  discount.setFixedRows(0);
  photoSheet.Caption = "圖案";
  keypadSheet.Caption = "數字";
}

// Gives the key under which FormClose has Panel3's height stored beside the column widths. A
// negative number cannot clash with a real grid column.
std::int8_t TSalesScreen::panel3Column() const {
  // ColWidth column -2 (-3 on the night market's layout) keeps Panel3's height.
  return face().nightMarketLayout ? -3 : -2;
}

// ---- OrderPrompts, OrderDevices, OrderViews ------------------------------------------------

std::string TSalesScreen::text(const char* key, const char* defaultText) { return getString(key, defaultText); }
void TSalesScreen::showMessage(const std::string& message) { showMessageBox(message, this); }
// Inside the class the plain name finds this member, so the leading :: is needed to reach the free
// function.
bool TSalesScreen::askYesNo(const std::string& question) { return ::askYesNo(question, this); }
// The member and the free function take the same arguments, so without the :: in the body this
// would call itself without end.
void TSalesScreen::writePoleDisplay(int port, const std::string& line, int mode) {
  ::writePoleDisplay(port, line, mode);
}
// The caption lasts until FormClose puts the "show held orders" text back.
void TSalesScreen::showHoldAsSave() { toButton.Caption = getString("SAVETO", "儲存暫存單"); }
void TSalesScreen::openCashDrawer() { ::openCashDrawer(drawerPort); }

// Looks the id up in soCategoryIds and uses its position for the grid column and the combo box
// alike, so the ids, the grid and the box must stay in the same order. An unknown id returns false
// and leaves the choice as it was, though the boxes have been refreshed by then.
bool TSalesScreen::selectSoCategory(std::int32_t soCategoryOid) {
  // Choosing the category recomputes the totals, which read the header
  // back from the boxes: the boxes show the loaded order first.
  showHeaderBoxes();
  showFigures();
  for (std::size_t i = 0; i < soCategoryIds.size(); ++i) {
    if (soCategoryIds[i] != soCategoryOid) continue;
    const int col = static_cast<int>(i);
    catGrid.setCol(col);
    bool canSelect = true;
    // The handler is called by hand with the column found, and what it writes to canSelect is not
    // looked at.
    catGridSelectCell(&catGrid, col, 0, canSelect);
    soCategory.setItemIndex(col);
    return true;
  }
  return false;
}

// ---- CheckoutFace ----------------------------------------------------------------------------

bool TSalesScreen::discountOffered() { return discount.RowCount() > 0 && !discount.cell(0, 0).empty(); }

bool TSalesScreen::businessNumberValid(const std::string& text) { return isValidBusinessNumber(text); }

void TSalesScreen::showSettled() {
  id.setText(order().id);
  printButton.Visible = true;
  // The kind travels to the printing code through receiptScreen, so a print after settling starts
  // from kind 0.
  printKind = 0;
}

// ---- opening -----------------------------------------------------------------------------------

bool TSalesScreen::openStoredOrder(std::int32_t soOid, bool completed) {
  // The core reads the order (its header through showOrder), then its lines.
  if (!core().openOrder(soOid)) return false;
  // The flag is set once the core has read the order and before the screen is redrawn from it.
  // askEmployee passes it on as well.
  order().completed = completed;
  showLoadedOrder();
  return true;
}

// Fills the branch box, picks the starting branch and puts the branch and the employee into the
// order. The order must already exist, so makeCore comes before this.
void TSalesScreen::prepareOpening(int mainBranchIndex) {
  if (sessionLink() != nullptr) link = &sessionLink()->connection;
  branch.Items.clear();
  branchIds.clear();
  const std::vector<std::string> names = sessionBranchNames();
  // Names and ids are paired by position and the shorter list sets the end, so an index in the box
  // is also a valid index in branchIds.
  for (std::size_t i = 0; i < names.size() && i < branchOids.size(); ++i) {
    branch.Items.push_back(names[i]);
    branchIds.push_back(branchOids[i]);
  }
  const std::int32_t own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
  int chosen = -1;
  for (std::size_t i = 0; i < branchIds.size(); ++i)
    if (own != 0 && branchIds[i] == own) chosen = static_cast<int>(i);
  // An employee with a branch of their own that is in the list is fixed to it: the box is
  // disabled. An own branch of 0 means none and matches nothing.
  if (chosen >= 0) {
    branch.setItemIndex(chosen);
    branch.Enabled = false;
  } else if (!branchIds.empty()) {
    // mainBranchIndex counts from 1, so 3 becomes index 2, while 1, 0 or a negative number becomes
    // 0. An index past the end, such as 9 in a list of four, falls back to the first branch on the
    // next line.
    const int index = mainBranchIndex - 1 < 1 ? 0 : mainBranchIndex - 1;
    branch.setItemIndex(index < static_cast<int>(branchIds.size()) ? index : 0);
  }
  const int b = branch.ItemIndex();
  // With an empty list nothing is chosen, the index is -1, and the branch of the current branch
  // record is used instead.
  branchId = b >= 0 ? branchIds[b] : static_cast<std::int32_t>(currentBranch.record.oid);
  order().branch = branchId;
  order().employee = currentEmployeeOid;
  order().employeeName = currentEmployeeName;
  employee.setText(currentEmployeeName);
}

// The rights start as orderRights gives them and are passed along with the question. Whatever they
// hold afterwards is stored even when the result is false, so the caller has to look at the result
// before going on.
bool TSalesScreen::askEmployee() {
  orders::OrderRights rights = orderRights();
  const bool asked = orders::askServingEmployee(*this, link, order().completed, order(), rights, employee);
  lineUpdatePermission = rights.update;
  lineDeletePermission = rights.remove;
  return asked;
}

// ---- window events -----------------------------------------------------------------------------

void TSalesScreen::FormClose(TObject*, TCloseAction&) {
  orders::storeLineGridLayout(*this, grid, category, Panel3, face().askBeforeKeepingLayout, panel3Column());
  writePoleDisplay(polePort, "0", 1);
  // The two captions return to their resting texts, so that one changed while the window was open,
  // as by showHoldAsSave, does not carry over to the next showing.
  holdSeatButton.Caption = getString("HoldSeatComplete", "結帳佔位");
  toButton.Caption = getString("SHOWTO", "顯示暫存單");
}

void TSalesScreen::FormDestroy(TObject*) {
  dealOpen = false;
  dealItems.clear();
  // The package list was created with this form as its owner, so it is released here while the
  // form is still whole.
  packageList_.reset();
}

// ---- keys ------------------------------------------------------------------------------------

void TSalesScreen::helpActionExecute(TObject*) {
  openDocumentIfExists(clientStartDirectory + "/client_help/so.htm");
}

// Reads the boxes into the order, lets the core check it with this screen as the checkout face,
// and redraws lines and figures whether or not the order passed. Skipping the first step would
// check an order that lacks the cashier's latest typing.
bool TSalesScreen::validateOrder() {
  takeHeader();
  grid.EditorMode = false;
  const bool valid = core().validateOrder(static_cast<orders::CheckoutFace&>(*this));
  showLines();
  showFigures();
  return valid;
}

void TSalesScreen::saveActionExecute(TObject*) {
  // The F2 key arrives here too, so a hidden save button has to block the routine itself, not just
  // the tap.
  if (!saveButton.Visible || !validateOrder()) return;
  // A phone order is known by 電購 in the seat text. The number is asked for when the remark is
  // empty, and leaving the pad without OK ends the save before anything is stored.
  if (face().phoneOrderAsksNumber && seatNo.Text().find("電購") != std::string::npos && remark.Text().empty()) {
    TNumPadForm pad(this);
    pad.Caption = "請輸入電話";
    pad.num.setText("");
    if (pad.ShowModal() != mrOk) return;
    remark.setText(pad.num.Text());
    // validateOrder has already read the boxes, so the new remark must be put into the order by
    // hand or it would be missing from what is stored.
    order().remark = remark.Text();
  }
  // The button is off while the store call runs, so a second tap on it cannot start another save.
  saveButton.Enabled = false;
  // The core's save never loses an order or stores it twice: an order whose
  // answer did not come stays pending until the server said.
  const orders::SaveOutcome saved = core().storeOrder(false);
  saveButton.Enabled = true;
  showOrderScreen();
  // With any other outcome the window stays open and the redrawn order remains in front of the
  // cashier.
  if (saved != orders::SaveOutcome::stored) return;
  id.setText(order().id);
  printButton.Visible = printButton.Visible || currentSystemOption->savePrint;
  printKind = 0;
  // This must come before the printing, because receiptScreen works out its `saved` flag from
  // ModalResult.
  ModalResult = orders::screen_result::saved;
  // The order is stored; the window closes with "saved" whatever the
  // printers do.
  if (orders::OrderPrinting* printing = orders::orderPrinting()) {
    // The receipt depends on the savePrint option and on noReceiptPrint; the tickets on the next
    // line are sent to the core's routine without either condition.
    if (currentSystemOption->savePrint && !noReceiptPrint) core().printStoredReceipt(*printing, receiptScreen());
    core().printStoredTickets(*printing, receiptScreen());
  }
}

void TSalesScreen::cancelActionExecute(TObject*) {
  // An order in doubt stays until it is settled: closing would leave the
  // cashier without an answer.
  if (order().pendingKey != 0 && !::askYesNo(getString("CloseInDoubt", "銷售單未確認, 是否仍然關閉?"), this)) return;
  // Lines with product 0 do not count, so an order made up of such lines alone closes without a
  // question.
  const bool anyLine = std::any_of(order().lines.begin(), order().lines.end(),
                                   [](const orders::OrderLine& l) { return l.product != 0; });
  // A screen whose save key was taken away (a held-order-only employee)
  // closes; the night market has none and asks while it has lines.
  if (order().orderOid != 0 || !anyLine || (face().saveKeyShown && !saveButton.Visible)) {
    // An order that already has an id in the store also ends here, without the question about
    // clearing: closing does not remove what was stored.
    ModalResult = orders::screen_result::cancelled;
    return;
  }
  // A yes empties the order but leaves the window open for the next sale; a no changes nothing.
  if (::askYesNo(getString("ClearRecord", "清除以上銷售資料?"), this)) clearOrder();
}

void TSalesScreen::printActionExecute(TObject*) {
  if (noReceiptPrint) return;
  orders::OrderPrinting* printing = orders::orderPrinting();
  if (printing == nullptr) return;
  // Text typed since the last recompute is still in the boxes alone, so it is read into the order
  // before the receipt is drawn.
  takeHeader();
  printing->printReceipt(core(), receiptScreen());
  // The template receipt may raise a line's regular price.
  showLines();
}

void TSalesScreen::paymentActionExecute(TObject*) {
  // SetFocus raises an exception on a control that cannot take the focus, hence the checks before
  // it here and in the two routines that follow.
  if (payment.Enabled && Visible && payment.CanFocus()) payment.SetFocus();
}

void TSalesScreen::barcodeActionExecute(TObject*) {
  if (Panel5.Visible && barcode.Visible && Visible && barcode.CanFocus()) barcode.SetFocus();
}

void TSalesScreen::nameActionExecute(TObject*) {
  if (name.Visible && Visible && name.CanFocus()) name.SetFocus();
}

// ---- item entry and tender -------------------------------------------------------------------

orders::EntryPlace TSalesScreen::entryPlace(bool fromPanel) const {
  // The result is a copy of the screen's entry modes at this moment, so a mode changed later needs
  // a new call.
  orders::EntryPlace place;
  place.fromPanel = fromPanel;
  place.pendingPrice = pendingPrice;
  place.packageInsertMode = packageInsertMode;
  place.productPanelActive = productPanelActive;
  place.stickerPrinting = stickerPrinting;
  place.newLineQuantity = newLineQuantity;
  return place;
}

orders::OrderLine TSalesScreen::startLine() const {
  orders::OrderLine line;
  line.quantity = newLineQuantity;
  line.stickerMark = stickerPrinting ? 'Y' : 'N';
  return line;
}

// Plays an Enter from the on-screen keypad into the handler of the target box. A box that is not
// named in the chain goes to arKeyPress, so a new box with its own Enter rule needs a branch here.
// The result tells whether the key was taken.
bool TSalesScreen::padEnter(TEdit* target) {
  // The handlers take the key by reference and may set it to 0, so it has to be a variable.
  char enter = '\r';
  if (target == nullptr) {
    // Without a box: the line grid's own key handler takes the Return on
    // a face whose rules say so; elsewhere the key does nothing.
    if (!face().padEnterToLineGrid) return false;
    if (grid.OnKeyDown) {
      Word key = vk::Return;
      grid.OnKeyDown(&grid, key, TShiftState{});
    }
    return true;
  }
  if (target == &receive || target == &receive2 || target == &receive3) receiveKeyPress(target, enter);
  else if (target == &discountRate) discountRateKeyPress(target, enter);
  else if (target == &barcode) barcodeKeyPress(target, enter);
  else if (target == &customerId) customerKeyPress(target, enter);
  else arKeyPress(target, enter);
  return true;
}

void TSalesScreen::discountRateClick(TObject* sender) {
  // A sender that is not an edit box gives a null target, and padEnter then follows its path for
  // no box.
  keypadTarget = dynamic_cast<TEdit*>(sender);
  keypadFresh = true;
}

void TSalesScreen::customerKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Clearing the key marks the Return as used, so the edit box does not handle it as well.
  key = 0;
  findCustomer();
}

// ---- the line grid ---------------------------------------------------------------------------

void TSalesScreen::removeLineClick(TObject*) {
  // Row 0 is the heading, so the first order line is row 1.
  if (!removeProductButton.Visible || currentRow < 1) return;
  if (barcode.Visible && barcode.CanFocus()) barcode.SetFocus();
  // The focus may have moved by now, but the removal still needs a sale in progress: the pay or
  // the hold key in sight, and the barcode box and its panel shown.
  if ((!savePrintButton.Visible && !toButton.Visible) || !barcode.Visible || !Panel5.Visible) return;
  removeCurrentLine();
}

// Paints the background first and the text over it. The colour tests run in order of weight:
// heading, current row, set, line mark, then the face's own colours. A current row that belongs to
// a set is therefore yellow, while set 3 elsewhere is aqua and set 4 lime.
void TSalesScreen::gridDrawCell(TObject* sender, int col, int row, TRect rect, TGridDrawState) {
  TStringGrid& g = sender == &dgrid ? dgrid : grid;
  if (col < 0 || row < 0) return;
  TCanvas& c = g.Canvas;
  c.Font = g.Font;
  c.Font.Color = clBlack;
  // The removed-lines grid takes its colours from the same rows of the line grid.
  auto lineCell = [&](int column) { return row < grid.RowCount() ? grid.cell(column, row) : std::string(); };
  // Column 15 holds the set number and column 6 the line mark. A blank or non-numeric set counts
  // as 0, which means no set.
  const std::int32_t set = orders::wholeNumberOr(lineCell(15), 0);
  const std::string lineMark = lineCell(6);
  if (row == 0) {
    c.Brush.Color = g.FixedColor;
  } else if (row == currentRow) {
    c.Brush.Color = clYellow;
  } else if (set != 0) {
    c.Brush.Color = set % 2 != 0 ? clAqua : clLime;  // sets alternate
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
  // Centres the text vertically: in a cell 40 high starting at 80, text 16 high begins at 80 + 12
  // = 92.
  const int middle = rect.Top + (rect.Height() - h) / 2;
  // Columns 3 to 9 are set against the right edge with a gap of 5. Headings in row 0 keep to the
  // left.
  if (col >= 3 && col <= 9 && row > 0) {
    c.TextOut(rect.Right - 5 - c.TextWidth(t), middle, t);
    return;
  }
  if (face().longNamesInTwoLines && (col == 2 || col == 11)) {
    // A text too long for its column shows as its first two lines, smaller.
    Memo2.Font = c.Font;
    // The hidden memo does the line breaking, so it needs the cell's font and width before the
    // text. The floor of 1 keeps a very narrow column from giving a zero or negative width.
    Memo2.Width = std::max(1, rect.Width() - 5);
    Memo2.setText(t);
    const std::vector<std::string> lines = Memo2.Lines();
    if (lines.size() > 1) {
      const int size = c.Font.Size();
      c.Font.setSize(10);
      const int lineHeight = c.TextHeight("Wg");
      // The first line is clipped to the upper part of the cell, 40 high on wide screens and 30 on
      // others. A third line and beyond are not drawn.
      const int clip = Screen().Width >= 1200 ? 40 : 30;
      c.TextRect(TRect{rect.Left, rect.Top, rect.Right, rect.Top + clip}, rect.Left + 1, rect.Top + 5, lines[0]);
      c.TextRect(rect, rect.Left + 1, rect.Top + lineHeight + 5, lines[1]);
      c.Font.setSize(size);
      return;
    }
  }
  c.TextOut(rect.Left + 1, middle, t);
}

// ---- options ---------------------------------------------------------------------------------

void TSalesScreen::loadOptions(int row) {
  // Grid rows count from 1 because of the heading, while the core's lines count from 0.
  const std::optional<std::vector<std::string>> cells = core().optionCells(row - 1);
  if (!cells) return;  // no product, or it cannot be read: the grid stays as it was
  const int cols = std::max(1, option.ColCount());
  // Rounds up to whole rows: 10 options in 4 columns give (10 + 3) / 4 = 3 rows. The loop below
  // then blanks the 2 spare cells, which could otherwise show texts of the previous item.
  const int rows = std::max<int>(1, (static_cast<int>(cells->size()) + cols - 1) / cols);
  option.setRowCount(rows);
  for (int k = 0; k < rows * cols; ++k)
    option.Cells[k % cols][k / cols] =
        k < static_cast<int>(cells->size()) ? (*cells)[static_cast<std::size_t>(k)] : std::string();
  // An item that was read but has no options hides the grid, unlike the unreadable case above,
  // which leaves it alone.
  showOptionGrid(!cells->empty());
}

// Shows or hides the option grid with its two paging buttons. Hiding it brings the pages back on
// every face; showing it hides them just where the grid takes their place.
void TSalesScreen::showOptionGrid(bool visible) {
  option.Visible = upOption.Visible = nextOption.Visible = visible;
  // Where the option grid has its own place under the lines, the pages
  // beside them, with the totals, stay in sight while items go in.
  if (face().optionGridTakesPagesPlace || !visible) PageControl1.Visible = !visible;
  // fitBoards leaves out a hidden option grid, so a resize in the meantime has not reached its
  // columns.
  if (visible) fitBoards();
}

// ---- the boards ------------------------------------------------------------------------------

TPackageListForm& TSalesScreen::setMeals() {
  // The package list is built on first use and then kept. It receives the link as it is at that
  // moment, so prepareOpening should have set the link before.
  if (!packageList_) {
    packageList_ = std::make_unique<TPackageListForm>(this);
    packageList_->connection = link;
    packageList_->actionPanel.Visible = false;
    // The list's show routine is run by hand, without the window being shown.
    packageList_->FormShow(nullptr);
  }
  return *packageList_;
}

void TSalesScreen::productPanelClick(TObject*) {
  // The modes are switched before the categories are loaded; entryPlace hands two of them on with
  // later item entry.
  packageInsertMode = false;
  productPanelActive = true;
  packagePanelActive = false;
  loadCategories();
}

void TSalesScreen::categoryDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  touch_tiles::drawCategory(category, Memo1, col, row, rect, touch_tiles::withinSelection(category, col, row));
}

// ---- the sales category, the header pads -----------------------------------------------------

void TSalesScreen::Label6Click(TObject*) { orders::askPersonCount(*this, personCount, order(), face().nightPads); }

// ---- discounts, deals, points, stored value, other payments ----------------------------------

// Setting the box from code (opening, a sales category) clicks it too; the
// totals follow there anyway, so only the cashier's tick recomputes here.
void TSalesScreen::feeLabelClick(TObject*) {
  if (Visible) recomputeTotals();
}

// ---- whole-order actions ---------------------------------------------------------------------

void TSalesScreen::breakButtonClick(TObject*) {
  // Setting ModalResult ends the modal window; carrying out the hold is left to the code that
  // opened it. The seat change and the merge below work the same way.
  if (breakButton.Visible) ModalResult = orders::screen_result::hold;
}

void TSalesScreen::changeButtonClick(TObject*) {
  if (changeButton.Visible) ModalResult = orders::screen_result::changeSeat;
}

void TSalesScreen::mergeButtonClick(TObject*) {
  if (mergeButton.Visible) ModalResult = orders::screen_result::merge;
}

// ---- the boxes and the core ------------------------------------------------------------------

void TSalesScreen::takeHeader() {
  // The boxes overwrite the order here, so an order changed by code must be shown in them first,
  // or its new values are replaced by the old texts. selectSoCategory refreshes the boxes for this
  // reason.
  orders::Order& o = order();
  o.feeOn = feeLabel.Checked();
  o.branch = branchId;
  o.remark = remark.Text();
  o.uid = uid.Text();
  o.seatNo = seatNo.Text();
  o.id = id.Text();
  o.transDate = fromTDateTime(transDate.DateTime());
  auto paymentOf = [&](const TComboBox& box) {
    const int i = box.ItemIndex();
    // No choice, or an index beyond the known ids, is stored as payment 0.
    return i >= 0 && i < static_cast<int>(paymentIds.size()) ? paymentIds[static_cast<std::size_t>(i)] : 0;
  };
  o.payments = {paymentOf(payment), paymentOf(payment2), paymentOf(payment3)};
  const int c = soCategory.ItemIndex();
  o.soCategory = c >= 0 && c < static_cast<int>(soCategoryIds.size()) ? soCategoryIds[static_cast<std::size_t>(c)] : 0;
  takeAmounts();
}

void TSalesScreen::showHeaderBoxes() {
  const orders::Order& o = order();
  remark.setText(o.remark);
  uid.setText(o.uid);
  seatNo.setText(o.seatNo);
  // Goes one way: takeHeader does not read this box back.
  tid.setText(o.tid);
}

void TSalesScreen::showLoadedHeader() {
  const orders::Order& o = order();
  init.setText(o.init);
  count.setText(std::to_string(o.count));
  personCount.setText(std::to_string(o.personCount));
  employee.setText(o.employeeName);
  showCustomerBoxes();
}

void TSalesScreen::showCustomerBoxes() {
  const orders::Order& o = order();
  customerId.setText(o.customerId);
  customer.setText(o.customerName);
  tel.setText(o.tel);
  customerRemark.setText(o.customerRemark);
}

// One table of pointers to the screen's own boxes serves both takeAmounts and showFigures, so a
// figure is read from the same box it is written to. A box left out here is missing from both
// directions.
orders::FigureBoxes TSalesScreen::figureBoxes() {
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

void TSalesScreen::showFigures() {
  const orders::Order& o = order();
  orders::showFigures(figureBoxes(), o, core().settings().decimals, face());
  totalTitle.Caption = orders::totalTitle(o, core().settings());
  orders::showOrderWeight(weight, o, core().settings().decimals);
}

void TSalesScreen::showLines() {
  orders::showLines(grid, order(), core().settings().decimals, face().lineForm);
}

// Refreshes the screen from the order without reading the boxes first, so typing that has not been
// taken over may be replaced.
void TSalesScreen::showOrderScreen() {
  if (face().redrawsWholeOrder) showHeaderBoxes();
  showLines();
  showFigures();
}

// Reads the boxes, computes, then draws. Drawing first would overwrite what the cashier has just
// typed. The figures are redrawn even when the core reports failure, and its answer goes to the
// caller.
bool TSalesScreen::recomputeTotals() {
  takeHeader();
  const bool ok = core().computeTotals();
  if (face().redrawsWholeOrder) showLines();
  showFigures();
  return ok;
}

void TSalesScreen::takeAmounts() { orders::takeAmounts(figureBoxes(), order()); }

// Gathers what the printing code needs from the screen at the moment of the call. It changes
// nothing, but its result depends on ModalResult and the print flags, so those must be set
// beforehand.
orders::ReceiptScreen TSalesScreen::receiptScreen() {
  orders::ReceiptScreen s;
  s.paymentNames = {payment.Text(), payment2.Text(), payment3.Text()};
  s.soCategoryName = soCategory.Text();
  s.receiptType = receipt.ItemIndex();
  // The branch chosen now (the shop's branch list at the box's index).
  const int b = branch.ItemIndex();
  s.branch = b >= 0 && b < static_cast<int>(branchIds.size()) ? branchIds[static_cast<std::size_t>(b)] : branchId;
  s.printKind = printKind;
  s.singleCopy = singleCopyReceipt;
  s.noReceiptPrint = noReceiptPrint;
  // The night market's pad chooses a receipt without lines for itself.
  s.noProductPrint = noProductPrint || skipProductPrint;
  s.saved = ModalResult == orders::screen_result::saved;
  // The text is passed on just while its box is visible, so a leftover in a hidden box is not
  // printed.
  if (mark.Visible) s.markText = mark.Text();
  // No choice at all gives index -1 and counts as the first payment method too.
  s.firstPaymentIsFirst = payment.ItemIndex() <= 0;
  s.copyMark = getString("COPY", "副");
  return s;
}

void TSalesScreen::refreshCustomerDisplay() {
  // A face without customer lookup leaves the customer display untouched.
  if (face().customerLookup) orders::showOnCustomerDisplay(core(), receiptScreen(), grid);
}
