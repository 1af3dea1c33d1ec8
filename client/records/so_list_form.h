#pragma once
// The sales list ("銷售列表"): the sales orders of a date and time range, a
// page at a time, newest first, under a dozen filters, on the paged list
// base. It opens a sale in the order screen (openSale), copies one into a
// new order, voids a sale (with the outside invoice program's cancel files)
// or takes a void back, prints the page shown and every later page, and
// opens the sales import.
//
// Four uses:
// - the back office's full list (action panel shown);
// - the main window's picker (action panel hidden): a click on an open
//   sale closes it with mrNo (7), the row read by the main window;
// - unseen, for one sale: the seat map and the reports set `connection`
//   and call openSale (results in saleCompleted, heldSeatCheckout,
//   deletingLink, lastScreenResult);
// - unseen, by the order screens' void button:
//     TSOListForm list(screen);
//     list.connection = link;
//     list.fromDate.setDateTime(Now() - 366 days);
//     list.invoiceNo.setText("AB12345678");
//     list.voidState = TSOListForm::VoidState::any;
//     list.loadPage();
//     row 1: column 0 the object id, 2 the sale number, 4 "是" when voided;
//     list.grid.setRow(1); list.deleteActionExecute(nullptr);
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/forms/list_form_base.h"

class OrderScreen;
class WWWconnection;

// The void reason dialog ("輸入原因"): a typed reason or one of up to four
// preset reasons (the buttons with a text are shown by the caller).
class TInputReasonForm : public ui::TForm {
  UI_CLASS(TInputReasonForm, ui::TForm)
  explicit TInputReasonForm(ui::TComponent* owner);

  ui::TLabel msg{this, "msg"};
  ui::TEdit inputText{this, "inputText"};
  ui::TButton YesButton{this, "YesButton"}, NoButton{this, "NoButton"};
  ui::TButton reason1{this, "reason1"}, reason2{this, "reason2"}, reason3{this, "reason3"}, reason4{this, "reason4"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction YesAction{this, "YesAction", &ActionList1};
  ui::TAction NoAction{this, "NoAction", &ActionList1};

  void YesActionExecute(ui::TObject* sender);
  void NoActionExecute(ui::TObject* sender);
  void inputTextKeyPress(ui::TObject* sender, char& key);
  void reasonClick(ui::TObject* sender);
};

class TSOListForm : public TPagedListForm {
  UI_CLASS(TSOListForm, TPagedListForm)
  explicit TSOListForm(ui::TComponent* owner);
  ~TSOListForm() override;

  static constexpr int kColumns = 17;

  ui::TLabel Label1{this, "Label1"}, Label2{this, "Label2"}, branchLabel{this, "branchLabel"},
      idLabel{this, "idLabel"}, invoiceLabel{this, "invoiceLabel"}, customerIdLabel{this, "customerIdLabel"},
      customerLabel{this, "customerLabel"}, productLabel{this, "productLabel"}, barcodeLabel{this, "barcodeLabel"},
      remarkLabel{this, "remarkLabel"}, paymentLabel{this, "paymentLabel"}, Label11{this, "Label11"},
      Label4{this, "Label4"}, totalText{this, "totalText"};
  ui::TDateTimePicker fromDate{this, "fromDate"}, toDate{this, "toDate"};
  ui::TEdit fromTime{this, "fromTime"}, toTime{this, "toTime"};
  // "所有", then the main window's branches (filled by the opener).
  ui::TComboBox branch{this, "branch"};
  ui::TEdit id{this, "id"}, invoiceNo{this, "invoiceNo"}, customerId{this, "customerId"}, customer{this, "customer"},
      productName{this, "productName"}, barcode{this, "barcode"}, remark{this, "remark"};
  ui::TComboBox payment{this, "payment"}, soCategory{this, "soCategory"};
  ui::TCheckBox cancel{this, "cancel"}, couponUse{this, "couponUse"};
  ui::TButton closeButton2{this, "closeButton2"};
  ui::TButton copyButton{this, "copyButton"}, printButton{this, "printButton"}, ImportButton{this, "ImportButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // Object ids of the payment methods and sales categories after "所有".
  std::vector<std::int32_t> paymentOids, categoryOids;

  // Which sales the list shows by their void state: the check box "未注銷"
  // (checked: the sales not voided; unchecked: only the voided ones), or
  // every sale whatever its state (the void button, which must find a sale
  // to tell it is voided already).
  enum class VoidState { byCheckBox, any };
  VoidState voidState = VoidState::byCheckBox;

  // ---- the results of the last openSale ----
  bool saleCompleted = false;
  bool heldSeatCheckout = false;
  // The screen's modal result (3, 4, 5 and 8 are returned as they are).
  int lastScreenResult = 0;
  // After 3 approved by another employee: the link the deletion goes out on.
  std::shared_ptr<WWWconnection> deletingLink;
  // What an opener adds around the screen: before it is shown, and after
  // a run that ended with anything but 3, 4, 5 or 8.
  std::function<void(OrderScreen&)> screenReady, screenClosed;

  void FormShow(ui::TObject* sender);
  std::string filterText() const override;
  // Opens a sale in the order screen: the order object id the screen holds
  // at its close, or its result 3, 4, 5 or 8; 0 when it could not be shown.
  std::int32_t openSale(std::int32_t soOid);
  // Voids the selected sale, or takes its void back.
  void deleteActionExecute(ui::TObject* sender) override;
  // No plain insert or change here.
  void insertActionExecute(ui::TObject*) override {}
  void updateActionExecute(ui::TObject*) override {}
  void copyButtonClick(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void ImportButtonClick(ui::TObject* sender);
  // Enter in a search box: the page at the current offset, then the box
  // emptied (the customer number stays).
  void idKeyPress(ui::TObject* sender, char& key);
  void gridClick(ui::TObject* sender);
  void gridDblClick(ui::TObject* sender);
  void previousButtonClick(ui::TObject* sender) { prevActionExecute(sender); }
  void nextButtonClick(ui::TObject* sender) { nextActionExecute(sender); }

  // The selected data row; 0 when none.
  int selectedRow() const;

 protected:
  std::vector<std::string> conditions() const override;
  void putParameters(WWWconnection& con) override;
  void readBeforeRows(WWWconnection& con) override;
  std::string readCell(WWWconnection& con, int col) override;
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool) override { return nullptr; }

 private:
  // The combo's items from LISTRECORD of a code table (object id, code, name).
  void fillChoice(const char* table, ui::TComboBox& box, std::vector<std::int32_t>& oids);
  // Fetches the sale into the screen and prepares it as openSale steps 3-5
  // do; false (after "無法檢視.") when it cannot be fetched.
  bool loadSaleInto(OrderScreen& screen, std::int32_t soOid, bool copy);
  // The void's hand-over files for the outside invoice programs.
  void writeCancelFiles(std::int32_t oid, int row, const std::string& reason);
  bool inputReason(std::string& reason);
  std::int32_t sendRemove(const char* table, std::int32_t oid);
  bool loading_ = false;
  bool openedCompleted_ = false;
};

// Offers the sales list to the back-office menu, the main window's
// "銷售記錄" picker and the reports' opening of a sale.
void registerSalesRecordForms();
