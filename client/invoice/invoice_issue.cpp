#include "client/invoice/invoice_issue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "client/invoice/einvoice_xml.h"
#include "client/invoice/invoice_form.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/invoice_port_form.h"
#include "client/invoice/paper_roll.h"
#include "client/invoice/invoice_programs.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"

using namespace ui;

namespace {

constexpr int choicePrint = mrYes, choiceHand = mrOk, choiceCarrier = mrRetry, choiceNone = mrCancel;
// Insert bit 10: "不能按[不用] 列印發票".
constexpr std::int32_t mustIssueRight = 1024;

std::int64_t wholeOf(const std::string& text) { return static_cast<std::int64_t>(std::trunc(invoiceAmountOf(text))); }

std::string padded(const std::string& number) {
  return number.size() >= 8 ? number : std::string(8 - number.size(), '0') + number;
}

bool pendingRange(const TInvoicePortForm& port) { return !port.newUsed && !port.newInvoiceTrack.empty(); }

// The pending range becomes the stock.
void takePending(TInvoicePortForm& port, TInvoiceForm& dialog) {
  port.InvoiceTrack.setText(port.newInvoiceTrack);
  port.InvoiceBeginNo.setText(port.newInvoiceBeginNo);
  port.InvoiceEndNo.setText(port.newInvoiceEndNo);
  port.InvoiceCount.setText(port.newInvoiceBeginNo);
  port.nextNumber = invoiceNumberOf(port.newInvoiceBeginNo);
  // The stored track follows the stock, so an issue that ends here keeps
  // track and number together.
  port.currentTrack = port.newInvoiceTrack;
  port.Remainder.setText(port.newRemainder);
  port.period = port.newPeriod;
  port.newUsed = true;
  dialog.init.setText(port.InvoiceTrack.Text());
  dialog.count.setText(port.InvoiceCount.Text());
}

// Asks the number-range service; false when the request failed.
bool fetchRange(TInvoicePortForm& port) {
  try {
    port.invoiceButtonClick(nullptr);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

InvoiceIssue::InvoiceIssue(TComponent* owner, WWWconnection& link, InvoiceSale& sale, bool alternate)
    : sale_(sale), owner_(owner), link_(link), alternate_(alternate) {}

void InvoiceIssue::run() {
  // Invoices an earlier sale could not record go first, while the link is fresh.
  settleKeptInvoices(link_, [this](const char* key, const char* def) { return tr(key, def); },
                     [this](const std::string& text) { showMessageBox(text, owner_); });
  while (once() == Step::restart) {
  }
}

std::optional<std::int32_t> InvoiceIssue::numberUses(const std::string& track, const std::string& number) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0 && (!reconnect || !reconnect())) break;
    putString(link_, "SOInvoice");
    putString(link_, track.c_str());
    putString(link_, number.c_str());
    if (!orders::exchange(link_, LISTRECORD)) continue;
    try {
      const std::int32_t uses = getValue<std::int32_t>(link_);
      refusal_ = uses < 0 && bytesLeft(link_) > 0 ? getString(link_) : "";
      return uses;
    } catch (const LinkError&) {
      // Cut short: ask again on a new link.
    }
  }
  return std::nullopt;
}

std::string InvoiceIssue::refusalText() const {
  return refusal_.empty() ? tr("InvoiceCheckRefused", "伺服器無法查詢發票編號.") : refusal_;
}

std::string InvoiceIssue::tr(const char* key, const char* defaultText) const {
  return texts ? texts(key, defaultText) : std::string(defaultText);
}

void InvoiceIssue::keepIssued(TInvoicePortForm& port) {
  port.storeNow();
  if (keptKey_ == 0) keptKey_ = keepIssuedInvoice(invoiceRecordOf(sale_));
}

InvoiceIssue::Step InvoiceIssue::once() {
  // 1. A sale with an invoice, or nothing to pay: no invoice.
  if (!sale_.init.empty() || invoiceAmountOf(alternate_ ? sale_.totalAmount : sale_.payable) == 0) return Step::end;
  // 2. The dialog and the hidden settings form (which stores the stock when it goes).
  auto dialog = std::make_unique<TInvoiceForm>(owner_);
  if (texts) dialog->texts = texts;
  if ((currentEmployee->insertPermission & mustIssueRight) != 0) dialog->NoAction.setEnabled(false);
  auto port = std::make_unique<TInvoicePortForm>(owner_);
  const auto release = [&] {
    port.reset();
    dialog.reset();
  };
  const bool elec = port->useElecInvoice.Checked(), needTax = port->needTax.Checked(),
             offline = port->offline.Checked();

  // 3. The offline stock.
  if (offline) {
    const std::string current = invoicePeriod(dbDateTime::current());
    if (port->period != current) {
      // The rest of the old range is given up, once: a range already given
      // up has no numbers left to hand back.
      const std::string edit = invoiceEditProgramPath();
      const bool numbersLeft = invoiceNumberOf(port->InvoiceCount.Text()) <= invoiceNumberOf(port->InvoiceEndNo.Text());
      if (numbersLeft && pathExists(edit)) {
        const std::string path = invoiceProgramPath("Bravedit_data.txt");
        if (writeHandOverFile(path, blankInvoiceLines(port->edUniNo.Text(), port->businessID.Text(), port->period,
                                                      port->InvoiceTrack.Text(), port->InvoiceCount.Text(),
                                                      port->InvoiceEndNo.Text())))
          startInvoiceProgram(edit);
        else
          showMessageBox(tr("NoWriteFile", "無法寫入檔案: ") + path, owner_);
      }
      port->nextNumber = invoiceNumberOf(port->InvoiceEndNo.Text()) + 1;
      port->InvoiceCount.setText(std::to_string(port->nextNumber));
      if (alternate_) port->period = current;
    }
    if (invoiceNumberOf(port->InvoiceEndNo.Text()) < port->nextNumber) {
      if (pendingRange(*port)) {
        takePending(*port, *dialog);
        if (port->period != current) {
          release();
          if (!alternate_)
            while (!askYesNo("未用的發票是否已成功回傳?", owner_)) {
            }
          return Step::restart;
        }
      } else {
        if (!fetchRange(*port)) {
          showMessageBox(tr("ElectErr", "無法取電子發票."), owner_);
          release();
          return Step::end;
        }
        if (!pendingRange(*port)) {
          showMessageBox(tr("ElectOver", "電子發票編號沒有新的發票可用, 請盡快申請才能使用."), owner_);
          release();
          return Step::end;
        }
        takePending(*port, *dialog);
      }
    }
  }

  // 4, 5. The buyer's number and card, and the cashier's choice.
  dialog->uid.setText(sale_.uid);
  if (!alternate_) dialog->visa.setText(sale_.visa);
  int choice = choiceNone;
  if (port->needInvoice.Checked()) {
    choice = dialog->ShowModal();
  } else if (!elec) {
    release();
    return Step::end;
  } else if (!needTax) {
    dialog->init.setText("");
    dialog->count.setText(sale_.id);
    choice = choicePrint;
  } else {
    dialog->YesButton.Caption = "捐贈";
    dialog->toolButton.Visible = true;
    dialog->init.Enabled = false;
    dialog->count.Enabled = false;
    choice = dialog->ShowModal();
    sale_.uid = dialog->uid.Text();
  }

  // 6. Issue, or record a hand-written number or none.
  const bool issue = choice == choicePrint || (choice != choiceNone && needTax);
  if (!issue) {
    if (choice == choiceHand) {
      sale_.init = dialog->init.Text();
      sale_.count = std::to_string(-static_cast<std::int64_t>(invoiceNumberOf(dialog->count.Text())));
    } else {
      sale_.init.clear();
      sale_.count = "0";
    }
  } else {
    // 7. The e-invoice number.
    if (elec && needTax) {
      if (choice == choiceHand || choice == choiceCarrier) {
        std::string& code = choice == choiceHand ? donation : carrier;
        code.clear();
        if (!inputString(choice == choiceHand ? "請輸入捐贈碼:" : "請用掃描槍掃手機上的條碼:", code, owner_, false)) {
          release();
          return Step::restart;
        }
      }
      if (offline) {
        const std::int32_t left = invoiceNumberOf(port->InvoiceEndNo.Text()) - invoiceNumberOf(port->InvoiceCount.Text());
        if (!pendingRange(*port) && invoiceNumberOf(port->safeCount.Text()) >= left &&
            askYesNo(tr("ElectInvoiceLeft", "電子發票編號只剩餘") + std::to_string(left) +
                         tr("ElectInvoiceLeftN", "個, 是否取新的嗎?"),
                     owner_)) {
          // A failed top-up is told; the stock still holds numbers.
          if (!fetchRange(*port))
            showMessageBox(tr("ElectErr", "無法取電子發票."), owner_);
          else if (!pendingRange(*port))
            showMessageBox(tr("ElectOver", "電子發票編號沒有新的發票可用, 請盡快申請才能使用."), owner_);
        }
      } else {
        const bool fetched = fetchRange(*port);
        if (!fetched || !port->rangeFetched) {
          // Tried again once; a service still down leaves this sale
          // without an e-invoice rather than the cashier in a loop.
          const std::string why = fetched ? tr("ElectOver", "電子發票編號沒有新的發票可用, 請盡快申請才能使用.")
                                          : tr("ElectErr", "無法取電子發票.");
          release();
          if (++serviceFailures_ >= serviceTries) {
            showMessageBox(why + "\n" + tr("ElectNoInvoice", "電子發票服務無法使用, 本單未開立發票."), owner_);
            return Step::end;
          }
          showMessageBox(why, owner_);
          return Step::restart;
        }
      }
      dialog->count.setText(port->InvoiceCount.Text());
      dialog->init.setText(port->InvoiceTrack.Text());
    }

    // 8. The print fields.
    port->edBuyer.setText(dialog->uid.Text() + " " + sale_.customer);
    port->edDateTime.setText(formatDateSlashed(sale_.transDate) + " " + formatTimeHm(sale_.transDate));
    port->receivedText =
        formatAmount(invoiceAmountOf(sale_.receive) + invoiceAmountOf(sale_.receive2) + invoiceAmountOf(sale_.receive3), true);
    port->changeText = sale_.change;
    port->paymentText = sale_.payment;

    // 9. The number must not be on another sale. A server that cannot be
    // asked, also after a new login, does not hold the cashier: the number
    // is the till's own, as at the checkout's own check.
    if (!dialog->init.Text().empty()) {
      const std::optional<std::int32_t> uses = numberUses(dialog->init.Text(), dialog->count.Text());
      if (uses && *uses < 0) {
        // The server could not look the number up: its text, and the
        // cashier chooses again.
        showMessageBox(refusalText(), owner_);
        release();
        return Step::restart;
      }
      if (uses && *uses != 0) {
        showMessageBox(dialog->init.Text() + padded(dialog->count.Text()) +
                           tr("InvoiceUsed", "電子發票編號已經使用, 不能再用."),
                       owner_);
        // The stock moves on, so the next run offers the next number.
        if (offline && dialog->count.Text() == port->InvoiceCount.Text()) {
          port->nextNumber = invoiceNumberOf(port->InvoiceCount.Text()) + 1;
          port->InvoiceCount.setText(std::to_string(port->nextNumber));
        }
        release();
        return Step::restart;
      }
    }

    // 10. The exchange file of the main screen.
    if (!alternate_) {
      sale_.visa = dialog->visa.Text();
      const std::string json = invoiceProgramPath("json.txt");
      if (pathExists(invoiceProgramFolder())) {
        std::error_code ec;
        std::filesystem::remove(json, ec);
        writeHandOverFile(json, {jsonExchangeLine(sale_.visa, sale_.heartNo, sale_.id)});
      }
    }

    // 11. The invoice itself.
    const bool paper = !elec;
    std::string printFault;
    if (elec && port->createXML.Checked()) {
      EInvoiceData data;
      data.track = dialog->init.Text();
      data.number = invoiceNumberOf(dialog->count.Text());
      data.transDate = sale_.transDate;
      data.sellerId = port->edUniNo.Text();
      data.sellerName = port->edCompName.Text();
      data.buyerId = dialog->uid.Text();
      data.buyerName = sale_.customer;
      data.saleId = sale_.id;
      data.randomNumber = eInvoiceRandomNumber();
      for (const InvoiceSale::Line& l : sale_.lines) data.lines.push_back({l.name, l.quantity, l.price, l.amount});
      data.totalFee = sale_.totalFee;
      data.discountAmount = sale_.discountAmount;
      data.totalAmount = sale_.totalAmount;
      data.serviceChargeText = tr("ServiceCharge", "服務費");
      data.discountText = tr("discountAmount", "折讓");
      try {
        writeEInvoiceFile(eInvoiceOutbox(), data);
      } catch (const EInvoiceFileError& e) {
        // No file, no invoice: nothing is recorded on the sale.
        showMessageBox(e.what(), owner_);
        release();
        return Step::end;
      }
    } else if (elec) {
      const std::string program = invoicePrinterProgramPath();
      if (needTax && !pathExists(program)) {
        showMessageBox(tr("NoFile", "找不到檔案: ") + program, owner_);
        release();
        return Step::end;
      }
      std::string track = dialog->init.Text(), number = dialog->count.Text();
      if (!alternate_ && readStartNumber(invoiceProgramPath("start.txt"), track, number)) {
        dialog->init.setText(track);
        dialog->count.setText(number);
      }
      InvoiceDataSale data;
      data.track = dialog->init.Text();
      data.number = dialog->count.Text();
      data.transDate = sale_.transDate;
      data.buyerId = dialog->uid.Text();
      data.carrier = carrier;
      data.donation = donation;
      data.amountWithTax = alternate_ ? sale_.totalAmount : sale_.payable;
      data.totalAmount = sale_.totalAmount;
      data.totalFee = sale_.totalFee;
      data.discountAmount = sale_.discountAmount;
      data.couponBuy = sale_.couponBuy;
      data.couponUse = sale_.couponUse;
      for (const InvoiceSale::Line& l : sale_.lines)
        data.lines.push_back({l.name, l.quantity, l.price, l.amount, l.lineNo});
      InvoiceDataSettings settings;
      settings.sellerName = port->edCompName.Text();
      settings.sellerId = port->edUniNo.Text();
      settings.businessId = port->businessID.Text();
      settings.representId = port->representID.Text();
      settings.code = port->code.Text();
      settings.printer = port->printer.Text();
      settings.needTax = needTax;
      settings.writeServiceCharge = port->writeServiceCharge.Checked();
      settings.alternate = alternate_;
      settings.serviceChargeText = tr("ServiceCharge", "服務費");
      settings.discountText = tr("discountAmount", "折讓");
      std::filesystem::create_directories(invoiceProgramFolder());
      const std::string failed = writeInvoiceDataFiles(invoiceProgramFolder(), data, settings);
      if (!failed.empty()) {
        // The program would never see this invoice: nothing is recorded.
        showMessageBox(tr("NoWriteFile", "無法寫入檔案: ") + failed, owner_);
        release();
        return Step::end;
      }
      if (needTax) startInvoiceProgram(program);
    } else {
      // The paper roll.
      port->edCreditNo.setText(maskedCard(sale_.remark));
      fillRollItems(*port, link_, sale_, alternate_ ? sale_.totalAmount : sale_.payable, RollItems{});
      try {
        port->btnPrintClick(nullptr);
      } catch (const std::exception& e) {
        // The printer service's fault is told once the number is safe; the
        // invoice number is kept.
        printFault = e.what();
      }
    }

    // 12. The sale and the stock.
    const std::int32_t number = invoiceNumberOf(dialog->count.Text());
    const std::string rollTrack = port->currentTrack;
    const std::int32_t rollNext = port->nextNumber;
    sale_.init = dialog->init.Text();
    sale_.count = std::to_string(number);
    port->currentTrack = dialog->init.Text();
    if (!paper) {
      port->nextNumber = number + 1;
    } else {
      // The printer fills 8 items a page in two-line mode. The roll's next
      // number never goes back below one it has given on its track.
      const std::int32_t next =
          number + rollNumbersUsed(port->grid.RowCount() - 1, port->UseTwoLines.Checked() ? 8 : 17);
      port->nextNumber = rollTrack == sale_.init ? std::max(rollNext, next) : next;
    }
    keepIssued(*port);
    if (!printFault.empty()) showMessageBox(printFault, owner_);

    // 13. Warnings.
    if (paper) {
      warnIfRollEnding(owner_, port->nextNumber, texts);
    } else if (needTax && !offline) {
      const std::int32_t remainder = invoiceNumberOf(port->Remainder.Text());
      if (invoiceNumberOf(port->safeCount.Text()) >= remainder)
        showMessageBox(tr("ElectInvoiceLeft", "電子發票編號只剩餘") + std::to_string(remainder) +
                           tr("ElectInvoiceLeft2", "個, 沒有新的發票可用, 請盡快申請."),
                       owner_);
    }
  }

  // 14. Recorded on the stored sale; a hand-written number is kept first
  // as an issued one is.
  if (!sale_.init.empty()) keepIssued(*port);
  record();
  // 15. The stock is stored as the settings form goes.
  release();
  return Step::end;
}

void InvoiceIssue::record() {
  const InvoiceRecord r = invoiceRecordOf(sale_);
  if (!r.init.empty()) {
    // The invoice exists: it must reach the sale, but never at the price of
    // a cashier who cannot go on.
    recordIssuedInvoice(owner_, link_, reconnect, r, keptKey_, recordTries, texts);
    keptKey_ = 0;
    return;
  }
  std::string refusal;
  // No invoice: the stored sale already carries none, so the cashier may
  // give up.
  for (;;) {
    const InvoiceRecordAnswer answer = sendInvoiceRecord(link_, r, refusal);
    if (answer == InvoiceRecordAnswer::recorded) return;
    const bool broken = answer == InvoiceRecordAnswer::broken;
    const std::string question = broken && !alternate_
                                     ? tr("FailTansferInvoiceAskReconnect", "無法轉送發票更改, 是否再試?")
                                     : tr("FailTansferInvoiceAskRetry", "無法轉送發票更改, 是否再試?");
    if (!askYesNo(question, owner_)) return;
    if (broken && reconnect) reconnect();
  }
}

InvoiceSale invoiceSaleOf(const orders::OrderCore& core) {
  const orders::Order& o = core.order;
  const bool compact = core.settings().face.totalsForm == orders::MoneyForm::compact;
  const int decimals = core.settings().decimals;
  const auto text = [&](orders::Money m) { return orders::formatMoney(m, compact, decimals); };
  InvoiceSale sale;
  sale.orderOid = o.orderOid;
  sale.branch = o.branch;
  sale.init = o.init;
  sale.count = std::to_string(o.count);
  sale.payable = text(o.payable);
  sale.totalAmount = text(o.totalAmount);
  sale.uid = o.uid;
  sale.visa = o.visa;
  sale.heartNo = o.heartNo;
  sale.id = o.id;
  sale.customer = o.customerName;
  sale.remark = o.remark;
  sale.change = text(o.change);
  sale.receive = text(o.receive);
  sale.receive2 = text(o.receive2);
  sale.receive3 = text(o.receive3);
  sale.totalFee = text(o.totalFee);
  sale.discountAmount = text(o.discountAmount);
  sale.couponBuy = text(o.couponBuy);
  sale.couponUse = text(o.couponUse);
  sale.transDate = o.transDate;
  int n = 0;
  for (const orders::OrderLine& l : o.lines) {
    if (l.product == 0) continue;
    sale.lines.push_back({l.product, std::to_string(++n), l.name, std::to_string(l.quantity),
                          orders::formatMoney(l.price, true, decimals), orders::formatMoney(l.amount, true, decimals)});
  }
  return sale;
}

namespace {

// The order core's hook: the sale's values out of the core, the invoice's back.
class CoreInvoiceIssuer final : public orders::InvoiceIssuer {
 public:
  void issueInvoice(orders::OrderCore& core, orders::CheckoutFace& face) override {
    orders::Order& o = core.order;
    InvoiceSale sale = invoiceSaleOf(core);
    // The roll's payment line names the first payment as the screen shows it.
    sale.payment = face.receiptScreen().paymentNames[0];
    InvoiceIssue issue(nullptr, core.session().link(), sale, core.settings().face.alternateInvoice);
    issue.reconnect = [&core] { return core.session().reconnect(); };
    issue.texts = [&core](const char* key, const char* def) { return core.prompts().text(key, def); };
    issue.run();
    o.uid = sale.uid;
    o.visa = sale.visa;
    o.init = sale.init;
    o.count = invoiceNumberOf(sale.count);
  }
};

// Invoices a previous run (or a lost link) left unrecorded reach their
// sales once the session is logged in again.
void settleKeptInvoicesOfSession() {
  SessionLink* session = sessionLink();
  if (session == nullptr) return;
  TLForm& window = session->sessionWindow();
  settleKeptInvoices(
      session->connection, [&window](const char* key, const char* def) { return window.getString(key, def); },
      [&window](const std::string& text) { showMessageBox(text, &window); });
}

}  // namespace

void registerInvoiceIssue() {
  static CoreInvoiceIssuer issuer;
  orders::registerInvoiceIssuer(&issuer);
  registerSessionStartTask(settleKeptInvoicesOfSession);
}
