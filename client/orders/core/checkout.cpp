// Validation and checkout: the checks every stored order passes, and the
// settlement sequence from the minimum spend to the last amount.
#include <exception>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "link/message/message.h"

namespace orders {
namespace {

OrderPrinting* printingHook = nullptr;
InvoiceIssuer* invoiceHook = nullptr;

constexpr int maxPersonCount = 127;  // guests travel as one byte

}  // namespace

void registerOrderPrinting(OrderPrinting* printing) { printingHook = printing; }
OrderPrinting* orderPrinting() { return printingHook; }
void registerInvoiceIssuer(InvoiceIssuer* issuer) { invoiceHook = issuer; }
InvoiceIssuer* invoiceIssuer() { return invoiceHook; }

bool OrderCore::validateOrder(CheckoutFace& face) {
  Order& o = order;
  auto refuse = [&](const char* key, const char* text) {
    prompts_.showMessage(tr(key, text));
    return false;
  };
  if (o.branch == 0) return refuse("NoSelectBranch", "未選擇分行.");
  if (o.payments[0] == 0) return refuse("NoPayment", "未選擇付款方式, 請到進階管理設定付款方式.");
  if (o.soCategory == 0) return refuse("NoSoCategory", "未選擇銷售類別, 請到進階管理設定銷售類別.");
  if (o.pay > o.balance) return refuse("PayLessAP", "支付金額不能多過未付餘額.");
  if (o.markUse > o.markLeft) return refuse("MarkExceed", "使用積分不能多過可用積分.");
  if (o.couponUse > o.couponLeft) return refuse("CouponExceed", "使用儲值不能多過可用儲值.");
  // Amounts, not texts: "0.00" on account is nothing on account.
  if (o.customer == 0 && !o.ar.isZero()) return refuse("ARCustomer", "必須選擇客戶才能輸入賒帳金額.");
  if (o.customer == 0 && !o.couponBuy.isZero()) return refuse("CouponCustomer", "必須選擇客戶才能輸入購買儲值.");
  const FaceRules& rules = settings_.face;
  if (rules.guestsFromOne) {
    // A count that is no whole number arrives as -1.
    if (o.personCount < 1 || o.personCount > maxPersonCount) return refuse("PersonCountError", "入數必須1-127.");
  } else if (o.personCount < 0 || o.personCount > maxPersonCount) {
    return refuse("PersonCountError", "入數必須0-127.");
  }

  // Free rows between lines are closed up: every line the cashier entered
  // is kept, whatever row it stands in.
  std::erase_if(o.lines, [](const OrderLine& l) { return l.product == 0; });
  const bool receiveWas = o.receiveEnabled;
  o.receiveEnabled = false;
  if (!computeTotals()) {
    o.receiveEnabled = receiveWas;
    return false;
  }
  o.receiveEnabled = receiveWas;
  if (rules.emptyOrderChecked && o.payable.isZero() && o.lines.empty() && o.markUse.isZero())
    return refuse("NoSaleSave", "沒有銷售, 不能儲存.");

  const std::optional<PaymentMethod> first = paymentMethod(o.payments[0]);
  if (!o.change.isZero() && first && !first->cash) return refuse("PaymentError", "收取一必需是現金才能找贖.");
  if (face.discountOffered() && !prompts_.askYesNo(tr("DiscountError", "還有優惠沒選, 是否儲存?"))) return false;
  if (first && rateFromWire(first->rate) != Money::whole(1) && rateFromWire(first->rate) > Money())
    return refuse("PaymentRate1", "收取一匯流必須是 1.");
  // Paying off a customer's balance is a receipt of its own: no goods.
  if (!o.pay.isZero() && !o.lines.empty()) return refuse("NoSaleForAR", "如果是客戶支付賒帳, 不能有銷售貨品.");
  return true;
}

bool OrderCore::checkInvoiceNumber(InvoiceNumbers& numbers) {
  WWWconnection& con = session_.link();
  while (numbers.offline && !numbers.track.empty()) {
    putString(con, "SOInvoice");
    putString(con, numbers.track.c_str());
    putString(con, std::to_string(numbers.number).c_str());
    // Only a reply of 0 makes the number free: a look-up that fails could
    // hide a sale that holds it, so the cashier is asked as for a used one.
    std::int32_t uses = -1;
    if (exchange(con, LISTRECORD)) {
      try {
        uses = getValue<std::int32_t>(con);
      } catch (const LinkError&) {
        uses = -1;
      }
    }
    if (uses == 0) break;
    std::string padded = std::to_string(numbers.number);
    if (padded.size() < 8) padded.insert(0, 8 - padded.size(), '0');
    if (!prompts_.askYesNo(numbers.track + padded +
                           tr("InvoiceUsedAsk", "電子發票編號已經使用, 不能再用, 跳下一號嗎?")))
      return false;
    ++numbers.number;
    ++numbers.used;
  }
  return true;
}

SaveOutcome OrderCore::checkout(CheckoutFace& face) {
  Order& o = order;
  const int d = settings_.decimals;
  if (settings_.minSale > Money() && o.personCount > 0 &&
      o.totalAmount < settings_.minSale * o.personCount) {
    prompts_.showMessage(tr("MinSale", "最低消費: ") + formatNumber(settings_.minSale * o.personCount, d));
    return SaveOutcome::refused;
  }
  // An order whose answer was lost is settled before anything else: it
  // was validated and tendered when it was sent.
  const bool inDoubt = o.pendingKey != 0;
  if (!inDoubt) {
    if (!validateOrder(face)) return SaveOutcome::refused;
    if (o.payable.isZero() && o.lines.empty() && o.markUse.isZero()) {
      prompts_.showMessage(tr("NoSaleRecord", "沒有銷售, 不能結帳."));
      return SaveOutcome::refused;
    }
    if (o.uid.size() < 4) {
      o.uid.clear();
    } else if (o.uid.size() >= 5 && !face.businessNumberValid(o.uid)) {
      prompts_.showMessage(tr("UIDERROR", "統一編號錯誤."));
      return SaveOutcome::refused;
    }
    const bool padNeeded = !o.completed && o.receive2.isZero() && o.receive3.isZero() &&
                           (settings_.face.settledStays || o.payable > Money());
    if (!face.tender(padNeeded)) return SaveOutcome::refused;
    InvoiceNumbers numbers;
    if (face.invoiceNumbers(numbers)) {
      const bool go = checkInvoiceNumber(numbers);
      face.storeInvoiceNumbers(numbers);
      if (!go) return SaveOutcome::refused;
    }
  }

  const bool completedWas = o.completed;
  o.completed = true;
  const SaveOutcome saved = storeOrder(true);
  if (saved != SaveOutcome::stored) {
    // A refused save leaves the order unsettled, so a later F2 does not
    // store it as paid. In doubt it stays as sent until it is settled.
    if (saved == SaveOutcome::refused && !settings_.face.settledStays) o.completed = completedWas;
    return saved;
  }

  const std::string buyer = o.uid + o.visa;
  // A checkout finished before (its id negated) was invoiced then: never
  // twice, and never under the negated id.
  const bool finishedBefore = o.orderOid < 0;
  if (InvoiceIssuer* issuer = face.invoicing();
      issuer != nullptr && !finishedBefore && o.init.empty() && !o.payable.isZero())
    issuer->issueInvoice(*this, face);
  if (o.uid + o.visa != buyer) {
    WWWconnection& con = session_.link();
    putString(con, "SOuid");
    putValue<std::int32_t>(con, o.orderOid);
    putString(con, o.uid.c_str());
    putString(con, o.visa.c_str());
    exchange(con, UPDATE);  // the answer is not acted on
  }
  if (!finishedBefore) o.orderOid = -o.orderOid;
  face.showSettled();
  if (OrderPrinting* printing = orderPrinting()) {
    if (face.printReceipt()) {
      ReceiptScreen screen = face.receiptScreen();
      screen.printKind = 0;
      screen.singleCopy = face.printsSingleCopies();
      printStoredReceipt(*printing, screen);
    }
    // A ticket printer that fails is told, and the sale is still settled.
    if (face.printTickets()) printStoredTickets(*printing, face.receiptScreen());
  }
  if (!o.change.isZero()) {
    const Money received = o.receive + o.ex2 + o.ex3;
    prompts_.showMessage(tr("TotalAmount", "總額: $") + formatMoney(o.totalAmount, false, d) + "\n" +
                         tr("Received", "收取: $") + formatMoney(received, true, d) + "\n" +
                         tr("Changed", "請找錢 $") + formatMoney(o.change, true, d));
  }
  face.noteLastAmount(o.totalAmount);
  return SaveOutcome::stored;
}

void OrderCore::printStoredReceipt(OrderPrinting& printing, const ReceiptScreen& screen) {
  try {
    printing.printReceipt(*this, screen);
  } catch (const std::exception& e) {
    prompts_.showMessage(tr("ReceiptPrintError", "收據列印錯誤: ") + e.what());
  }
}

void OrderCore::printStoredTickets(OrderPrinting& printing, const ReceiptScreen& screen) {
  try {
    printing.printTickets(*this, screen);
  } catch (const std::exception& e) {
    prompts_.showMessage(tr("TicketPrintError", "廚房單列印錯誤: ") + e.what());
  }
}

}  // namespace orders
