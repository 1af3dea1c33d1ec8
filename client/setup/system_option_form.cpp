/*
 * Builds the option form from tables that pair each SystemOption member with its control, so that
 * loading, saving and layout run over the same rows. The opening code at the end fills the form,
 * shows it modally and, after OK, copies the controls back into the caller's record. Saving first
 * parses the controls into a throwaway record, so bad input is met while the form is still up.
 * Texts need care: the record holds bare pointers, which refer to strings inside the form until
 * the opening takes them over.
 */
#include "client/setup/system_option_form.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "client/catalogue/image_scan_form.h"
#include "client/setup/whole_number.h"
#include "client/forms/back_office_forms.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/desktop.h"
#include "common/http_client.h"
#include "platform/big5.h"
#include "schema/system_option.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"
#include "ui/graphics.h"

using namespace ui;

namespace {

// The member pointer lets one loop read and write any switch, while name is the key of its box in
// boxes_. A page of -1 makes a box that is never shown but is still loaded and saved, so the
// record's value survives.
struct Flag {
  bool SystemOption::*field;
  const char* name;
  const char* caption;
  int page;  // 0 system, 1 products, 2 sales, 3 goods in, 4 main window, 6 shop
};

// Takes the member pointer and the name from one token, so a box's key can't drift from the field
// it stands for.
#define F(f, caption, page) {&SystemOption::f, #f, caption, page}
// The order of the rows is the order of the boxes on each page, so inserting a row shifts the
// later ones of that page. The sales page has 49 rows and shares its third column with useSOS and
// useSOL, which sit at its rows 18 and 19; a 59th sales row would land on useSOS.
const Flag kFlags[] = {
    F(useAdvanceSetting, "可用進階設定", 0), F(cashReset, "每天現金自動歸零", 0), F(employeeWork, "上下班", 0),
    F(changeShift, "可以改調貨日期", 0), F(loginOne, "同一員工同一時間只能登入一次", 0),
    F(showTax, "營業簡報出稅額", 0), F(productCommReport, "營業簡報出貨品佣金", 0),
    F(resetInvoice, "結束時備份和重設收據", 0), F(reset100, "重設收據單號由100開始", 0),
    F(clearTO, "結束時清除所有暫存單", 0), F(profitReportEmployee, "營業簡報出登入員工", 0),
    F(saleIn, "營業簡報入數", 0), F(octopus, "八達通增值服務", 0),
    F(sameBarcode, "貨品容許相同條碼", 1), F(sameProductId, "貨品容許相同編號", 1),
    F(quickShow, "貨品列表快速顯示貨品資料 (當尋找時只有一個貨品)", 1), F(bom, "貨品BOM銷售", 1),
    F(printButton, "銷售單顯示列印按鈕", 2), F(toShow, "銷售暫存單顯示列表選擇", 2),
    F(barcodeInsert, "銷售條碼部份尋找和加入", 2), F(updatePrice, "銷售單改單價後, 改貨品單價", 2),
    F(allowNegative, "銷售容許負數 (註:成本會計錯)", 2), F(needInputEmployee, "開單輸入員工編號", 2),
    F(ar, "銷售預設賒帳", 2), F(keepTO, "銷售後保留暫存單", 2), F(showPhoto, "銷售顯示圖案", 2),
    F(showProductTouch, "顯示貨品類別和貨品資料點選", 2), F(toAppend, "暫存單累加入銷售單", 2),
    F(sellSameLine, "如相同條碼和價錢加入同一行", 2), F(useCustomerId, "如找不到條碼,在客戶編號尋找", 2),
    F(soTouch, "銷售選擇貨品時, 使用觸點選擇", 2), F(noPrintZero, "銷售收據不列印金額為0的貨品", 2),
    F(enterQuantity, "選了貨品輸入數量", 2), F(enterPrice, "選了貨品輸入單價", 2),
    F(noProductPrint, "埋單列印收據不需要列印貨品", 2), F(deleteWarning, "銷售時刪除貨品需要提示", 2),
    F(holdSeat, "結帳佔位", 2), F(listPackage, "散叫列出套餐", 2), F(firstPackage, "預設套餐選擇", 2),
    F(noChangePrint, "單貼按下不能改", 2), F(barcode9, "條碼9, 6_5特別處理", 2),
    F(barcode947, "條碼9, 4_7特別處理", 2), F(enterPerson, "開單輸入人數", 2),
    F(changeDiscount, "單價變動後可折扣", 2), F(orginalPriceDiscount, "原價折扣", 2),
    F(inputSeatNo, "開單需要輸入座位編號", 2), F(zeroNoShow, "不顯示0庫存的貨品", 2),
    F(noShowOption, "單點貨品預設不顯示選項", 2), F(updateSOID, "開單可更改銷售編號", 2),
    F(discountMax0, "選項折扣最多折到0", 2), F(drinkMode, "使用飲料店UI模式", 2),
    F(savePrint, "儲存銷售單列印收據", 2), F(combinePrint, "收據合併列印", 2),
    F(packageInputQ, "套餐輸入數量", 2), F(packageCanDiscount, "套餐可再折扣", 2), F(split, "分單", 2),
    F(optionFeeAdd, "選項費用加入原價作折扣", 2), F(packagePop, "套餐顯示輸入套餐視窗", 2),
    F(packageSort, "套餐跟貨品編號排序", 2), F(hidePrint, "隱藏單貼全(不)印扭", 2),
    F(roundTotal, "總額4捨5入", 2), F(roundAll, "總額捨小數", 2),
    F(printPackage, "收據貨品名稱加入套餐編號", 2), F(allowSameId, "容許相同銷售編號", 2),
    F(hideSave, "隱藏[儲存]的按鈕", 2), F(insertTail, "新加貨品放在最後", 2),
    F(updatePurchaseCost, "入貨後, 自動更新貨品入貨成本", 3),
    F(barcodeEqualProductId, "加入貨品時, 如果沒有輸入條碼, 條碼等於貨品編號", 3),
    F(poPrintCost, "入貨單列印成本", 3), F(inputRemark, "入貨必須輸入貨單編號", 3),
    F(poDateChange, "可改入貨日期和貨單號碼", 3), F(importUniqueBarcode, "入貨匯入不能匯入已存在的條碼", 3),
    F(po4Decimal, "入貨價格4位小數", 3), F(needLoginOpenDrawer, "開收銀機需要登入", 4),
    F(booking, "排隊叫號", 4), F(poMain, "加入貨按鈕", 4), F(poLogin, "入貨需要員工登入", 4),
    F(createCustomer, "外賣建立客戶資料", 6), F(hasServiceCharge, "服務費率:", -1)};
#undef F

// Pairs a text of the record with its edit box. The record's side is a plain pointer that owns
// nothing, so whoever sets it must keep the string alive.
struct Text {
  const char* SystemOption::*field;
  TEdit TSystemOptionForm::*edit;
};
const Text kTexts[] = {{&SystemOption::id, &TSystemOptionForm::id},
                       {&SystemOption::password, &TSystemOptionForm::password},
                       {&SystemOption::ip, &TSystemOptionForm::ip},
                       {&SystemOption::port, &TSystemOptionForm::port},
                       {&SystemOption::name, &TSystemOptionForm::name},
                       {&SystemOption::tel, &TSystemOptionForm::tel},
                       {&SystemOption::address, &TSystemOptionForm::address},
                       {&SystemOption::description, &TSystemOptionForm::description},
                       {&SystemOption::officeHour, &TSystemOptionForm::officeHour},
                       {&SystemOption::mobile, &TSystemOptionForm::mobile}};

int wholeNumber(const std::string& text, long long low, long long high) { return wholeNumberInRange(text, low, high); }

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how much of the start matched. The shorter text is read as if padded with zeros; the
// length test that seeds diff is therefore needed, or a text would equal itself with a zero byte
// appended.
bool sameInConstantTime(const std::string& a, const std::string& b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned char x = k < a.size() ? static_cast<unsigned char>(a[k]) : 0;
    const unsigned char y = k < b.size() ? static_cast<unsigned char>(b[k]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One form-encoded POST of the form's HTTP client; each value
// percent-encoded, the fields in the order given.
HttpResult post(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                std::string rawBody = {}) {
  HttpCall call;
  call.url = url;
  call.post = true;
  // rawBody counts only when there are no fields, and then goes out as it stands, without
  // percent-encoding. With fields, the pairs are joined by '&' and only the values are encoded, so
  // keys must be plain names.
  if (fields.empty()) {
    call.body = std::move(rawBody);
  } else {
    for (const auto& [key, value] : fields) {
      if (!call.body.empty()) call.body += '&';
      call.body += key + "=" + percentEncode(value);
    }
  }
  call.contentType = "application/x-www-form-urlencoded";
  call.user = clientSettings().httpServiceUser;
  call.password = clientSettings().httpServicePassword;
  return httpCall(call);
}

// An HTTP failure reaches the user as the client's error.
void showFailure(const HttpResult& r) {
  if (!r.ok) ShowMessage(r.error.empty() ? std::string("HTTP error") : r.error);
}

}  // namespace

TSystemOptionForm::TSystemOptionForm(TComponent* owner) : TForm(owner) {
  Name = "SystemOptionForm";
  Caption = "系統選項設定";
  setClientSize(820, 600);
  KeyPreview = true;
  kit::place(PageControl1, 0, 0, 820, 560);
  const char* pageCaptions[] = {"系統", "貨品", "銷售", "入貨", "主視窗", "SMS", "店舖資料"};
  TTabSheet* pages[] = {&systemPage, &productPage, &salesPage, &poPage, &mainPage, &smsPage, &shopPage};
  for (int k = 0; k < 7; ++k) pages[k]->Caption = pageCaptions[k];
  // The next free row of each page. The system page starts at 1 because resetDay takes its first
  // row, and the shop page at 9 because its edit boxes come first.
  int rows[7] = {1, 0, 0, 0, 0, 0, 9};
  for (const Flag& f : kFlags) {
    auto b = std::make_unique<TCheckBox>(this, f.name);
    b->Caption = f.caption;
    if (f.page >= 0) {
      const int row = rows[f.page]++;
      kit::place(*b, *pages[f.page], 8 + 270 * (row / 20), 8 + 24 * (row % 20), 264, 22);
    } else {
      b->Visible = false;
    }
    // The map owns the box from here on. The box itself does not move, so the click handlers below
    // can hold references to it for the life of the form.
    boxes_[f.name] = std::move(b);
  }
  // The card top-up service is neither shown nor changed here.
  box("octopus")->Visible = false;
  box("octopus")->setChecked(false);
  kit::place(useSOS, salesPage, 548, 8 + 24 * 18, 264, 22).Caption = "使用夜市銷售介面";
  kit::place(useSOL, salesPage, 548, 8 + 24 * 19, 264, 22).Caption = "使用外語銷售介面";
  kit::label(resetDayLabel, systemPage, "歸零日 (0代表每日):", 8, 12);
  kit::place(resetDay, systemPage, 160, 8, 50, 24);
  kit::label(idLabel, smsPage, "SMS編號:", 8, 12);
  kit::place(id, smsPage, 100, 8, 200, 24);
  kit::label(passwordLabel, smsPage, "SMS密碼:", 8, 40);
  kit::place(password, smsPage, 100, 36, 200, 24).PasswordChar = '*';
  // Hidden, but still in kTexts: the record's values pass through these boxes and come back on
  // saving.
  ip.Visible = port.Visible = false;
  kit::place(smsButton, smsPage, 100, 70, 120, 26).Caption = "SMS測試";
  smsButton.OnClick = [this](TObject* s) { smsButtonClick(s); };
  TEdit* shopEdits[] = {&name, &tel, &takeawayCount, &address, &description, &officeHour, &startTime, &endTime};
  TLabel* shopLabels[] = {&nameLabel,        &telLabel,        &takeawayCountLabel, &addressLabel,
                          &descriptionLabel, &officeHourLabel, &startTimeLabel,     &endTimeLabel};
  const char* shopCaptions[] = {"店舖名稱:", "店舖電話:", "外賣單號:", "店舖地址:",
                                "店舖形容:", "辦公時間:", "開始時間:", "結束時間:"};
  for (int k = 0; k < 8; ++k) {
    kit::label(*shopLabels[k], shopPage, shopCaptions[k], 8, 12 + 28 * k);
    kit::place(*shopEdits[k], shopPage, 100, 8 + 28 * k, 300, 24);
  }
  mobile.Visible = false;
  kit::place(picturePanel, shopPage, 420, 8, 490, 200).Caption = "480X170";
  kit::place(picture, picturePanel, 5, 20, 480, 170);
  picture.OnClick = [this](TObject* s) { pictureClick(s); };
  // Both hidden boxes are still parsed by formToRecord, and an empty ratio would be refused, so it
  // starts at 1 until recordToForm puts the record's value there.
  ratio.Visible = serviceCharge.Visible = false;
  ratio.setText("1");
  kit::place(xmlButton, 700, 566, 100, 26).Caption = "TEST XML";
  kit::place(jsonButton, 590, 566, 100, 26).Caption = "TEST JSON";
  kit::place(pushButton, 480, 566, 100, 26).Caption = "TEST MSG";
  xmlButton.Visible = jsonButton.Visible = pushButton.Visible = false;
  xmlButton.OnClick = [this](TObject* s) { xmlButtonClick(s); };
  jsonButton.OnClick = [this](TObject* s) { jsonActionExecute(s); };
  pushButton.OnClick = [this](TObject*) { sendPushMessage("85291234567", "Order Received"); };

  // Boxes that exclude each other, on the click that ticks one.
  auto exclude = [this](TCheckBox& a, TCheckBox& b) {
    // Ticking one box clears the other, but clearing one does nothing, so both may be off. While
    // loading_ is set the handlers stay quiet, and a record with both switches on is shown as it
    // is stored.
    a.OnClick = [this, &a, &b](TObject*) {
      if (!loading_ && a.Checked()) b.setChecked(false);
    };
    b.OnClick = [this, &a, &b](TObject*) {
      if (!loading_ && b.Checked()) a.setChecked(false);
    };
  };
  exclude(*box("roundTotal"), *box("roundAll"));
  exclude(useSOS, useSOL);

  kit::bindAction(saveAction, "儲存 F4", "F4", [this](TObject* s) { saveActionExecute(s); });
  kit::bindAction(cancelAction, "取消 Esc", "Esc", [this](TObject*) { ModalResult = mrCancel; });
  kit::bindAction(helpAction, "說明 F1", "F1",
                  [](TObject*) { openDocumentIfExists(clientStartDirectory + "/client_help/setting.htm"); });
  kit::bindAction(printAction, "列印 F10", "F10", [](TObject*) {});
  kit::bindAction(jsonAction, "json", "Ctrl+J", [this](TObject* s) { jsonActionExecute(s); });
  kit::place(saveButton, 8, 566, 110, 28).setAction(&saveAction);
  kit::place(cancelButton, 126, 566, 110, 28).setAction(&cancelAction);
  kit::place(helpButton, 244, 566, 110, 28).setAction(&helpAction);
  PageControl1.setActivePageIndex(0);
}

// The callers here use the result without a null test, so a name they pass must have its row in
// kFlags.
TCheckBox* TSystemOptionForm::box(const std::string& field) {
  auto it = boxes_.find(field);
  return it == boxes_.end() ? nullptr : it->second.get();
}

void TSystemOptionForm::recordToForm(const SystemOption& r) {
  loading_ = true;
  for (const Flag& f : kFlags)
    if (std::string(f.name) != "octopus") box(f.name)->setChecked(r.*f.field);
  loading_ = false;
  // A null text shows as an empty box. Saving then stores an empty string in its place, so the
  // difference between null and empty does not survive a round trip.
  for (const Text& t : kTexts) (this->*t.edit).setText(r.*t.field ? r.*t.field : "");
  serviceCharge.setText(formatDecimals(r.serviceCharge, -1));
  ratio.setText(std::to_string(r.ratio));
  takeawayCount.setText(std::to_string(r.takeawayCount));
  resetDay.setText(std::to_string(r.resetDay));
  startTime.setText(formatTimeHm(r.startTime));
  endTime.setText(formatTimeHm(r.endTime));
  // The starting point for the change test in saveActionExecute. It is read back from the boxes,
  // so a null and an empty account count as the same.
  loadedId_ = id.Text();
  loadedPassword_ = password.Text();
}

void TSystemOptionForm::formToRecord(SystemOption& r) {
  // Every number and time is read before anything is written.
  SystemOption v = r;
  v.serviceCharge = static_cast<float>(parseAmount(serviceCharge.Text()));
  // The range is that of the int8_t target. Without it the cast would wrap: 200 would be stored as
  // -56 instead of being refused.
  v.ratio = static_cast<std::int8_t>(wholeNumber(ratio.Text(), -128, 127));
  v.takeawayCount = wholeNumber(takeawayCount.Text(), INT32_MIN, INT32_MAX);
  v.resetDay = static_cast<std::int8_t>(wholeNumber(resetDay.Text(), -128, 127));
  // Text without a colon in third place leaves the time copied from r, so clearing the box keeps
  // the old time.
  takeTimeOfDay(startTime.Text(), v.startTime);
  takeTimeOfDay(endTime.Text(), v.endTime);
  // octopus is skipped because its box does not reflect the record; v began as a copy of r and so
  // carries the stored value through.
  for (const Flag& f : kFlags)
    if (std::string(f.name) != "octopus") v.*f.field = box(f.name)->Checked();
  // The texts live in the form until the caller has sent the record.
  for (const Text& t : kTexts) v.*t.field = texts_.emplace_back((this->*t.edit).Text()).c_str();
  // The texts of r now point into texts_. A deque does not move its elements when it grows at the
  // end, so pointers from earlier calls stay good; a vector could move short strings and leave
  // them dangling. Each call adds ten strings, and they last only as long as the form.
  r = v;
}

void TSystemOptionForm::saveActionExecute(TObject*) {
  // The server never sends the SMS account: its boxes come empty, and
  // whatever is typed into either of them changes the account. So the
  // service password is asked whenever a box holds a text (or differs from
  // what was loaded); the answer also goes to the server, which checks it
  // again before it stores the account.
  // Every number is read before the form closes: a text that is no number
  // raises its conversion message and the form stays.
  SystemOption probe;
  // Run only for its exceptions: the probe is dropped, and the caller's record is filled by a
  // second call after the form has closed with OK.
  formToRecord(probe);
  const bool changed = id.Text() != loadedId_ || password.Text() != loadedPassword_;
  // Cleared on every attempt, so an answer accepted earlier is not handed on when the account no
  // longer differs.
  servicePassword.clear();
  if (changed && (!id.Text().empty() || !password.Text().empty())) {
    std::string answer;
    const bool given = InputQuery(Caption, "更改SMS設定必須輸入密碼:", answer);
    // Cancelling the question counts as a wrong answer. Both sides are put in capitals, so case
    // does not matter, and the return leaves ModalResult unset, which keeps the form open.
    if (!given || !sameInConstantTime(upper(answer), upper(clientSettings().smsServicePassword))) {
      ShowMessage("密碼錯誤.");
      return;
    }
    servicePassword = upper(answer);
  }
  ModalResult = mrOk;
}

// Uses what stands in the boxes now, so an account can be tried before it is saved.
void TSystemOptionForm::smsButtonClick(TObject*) {
  std::string mobileNumber;
  if (!InputQuery(Caption, "請輸入接收SMS手提電話號碼:", mobileNumber)) return;
  // No account typed: nothing to test, nothing sent.
  if (id.Text().empty()) return;
  const HttpResult r = post(clientSettings().smsServiceUrl + "?page=insertSMS", {{"mobile", mobileNumber},
                                                                               {"id", id.Text()},
                                                                               {"password", password.Text()},
                                                                               {"title", "TEST Title"},
                                                                               {"body", "TESTING Body"}});
  if (!r.ok) {
    showFailure(r);
    return;
  }
  // The call itself went through here, and the body is the service's verdict: exactly "0" means
  // accepted, anything else gives the message.
  if (r.body != "0" && Visible) ShowMessage("無法SEND SMS");
}

void TSystemOptionForm::sendPushMessage(const std::string& phone, const std::string& message) {
  // An empty relay address switches push messages off without telling the user.
  if (clientSettings().pushRelayUrl.empty()) return;
  post(clientSettings().pushRelayUrl + "/gcm_send", {{"appID", "com.ostix.shopping"},
                                                     {"userID", phone},
                                                     {"token", clientSettings().pushRelayToken},
                                                     {"message", platform::big5ToUtf8(message)}});
}

void TSystemOptionForm::xmlButtonClick(TObject*) {
  // The empty field list makes post send the XML as the raw body.
  const HttpResult r = post("http://127.0.0.1:8007/?page=xml", {},
                            "<?xml version='1.0' encoding='big5' ?><root><par><act>query</act><warecode>001"
                            "</warecode></par><inv_d><stockcode>SP2200BK</stockcode></inv_d><inv_d><stockcode>"
                            "SP2200GD</stockcode></inv_d></root>");
  if (!r.ok) {
    showFailure(r);
    return;
  }
  ShowMessage(r.body);
}

void TSystemOptionForm::jsonActionExecute(TObject*) {
  // The path is relative to the current directory. A file that can't be opened yields an empty
  // body, which is posted all the same.
  std::ifstream in("json.txt", std::ios::binary);
  const std::string body(std::istreambuf_iterator<char>(in), {});
  std::string last;
  for (int k = 0; k < 10000; ++k) {
    const HttpResult r = post("http://127.0.0.1:8087/?page=json", {}, body);
    // Keeps the latest good reply and passes over failures; if no call succeeds, the message shown
    // is empty.
    if (r.ok) last = r.body;
  }
  ShowMessage(last);
}

void TSystemOptionForm::pictureClick(TObject*) {
  TImageScanForm dialog(this);
  // The dialog works on its own Image, so leaving it without OK keeps the form's picture and
  // pictureChanged as they were.
  dialog.Image.Picture = picture.Picture;
  if (dialog.ShowModal() != mrOk) return;
  picture.Picture = dialog.Image.Picture;
  pictureChanged = true;
}

void registerSystemOptionForm() {
  registerBackOfficeForm(BackOfficeForm::systemOption, [](BackOfficeOpening& o) {
    TSystemOptionForm form(o.owner);
    form.useSOS.setChecked(o.useSOS);
    form.useSOL.setChecked(o.useSOL);
    if (o.systemOption) form.recordToForm(*o.systemOption);
    if (!o.picture.empty()) decodeImage(o.picture, form.picture.Picture.Bitmap);
    // Repeats only after a conversion error. The same form object is shown again, and any result
    // other than OK returns before the opening is written to.
    for (;;) {
      const int result = form.ShowModal();
      if (result != mrOk) return result;
      try {
        if (o.systemOption) {
          // Leaves the record pointing into the form, which is destroyed on return, so the loop
          // below must move every text to o.keep first. Its list has to match kTexts: a text added
          // there but not here would dangle.
          form.formToRecord(*o.systemOption);
          // The texts outlive the form in the opening.
          for (const char* SystemOption::*field : {&SystemOption::id, &SystemOption::password, &SystemOption::ip,
                                                   &SystemOption::port, &SystemOption::name, &SystemOption::tel,
                                                   &SystemOption::address, &SystemOption::description,
                                                   &SystemOption::officeHour, &SystemOption::mobile})
            o.systemOption->*field = o.keep(o.systemOption->*field);
        }
      } catch (const EConvertError& e) {
        // The form stays with everything typed: only the bad box is to mend.
        ShowMessage(e.what());
        continue;
      }
      // An untouched picture is not encoded again, which spares it another lossy JPEG pass. An
      // empty string with pictureChanged set stands for a picture that was emptied.
      if (form.pictureChanged) {
        o.pictureChanged = true;
        o.picture = form.picture.Picture.Empty() ? std::string() : encodeJpeg(form.picture.Picture.Bitmap);
      }
      o.servicePassword = form.servicePassword;
      o.useSOS = form.useSOS.Checked();
      o.useSOL = form.useSOL.Checked();
      return result;
    }
  });
}
