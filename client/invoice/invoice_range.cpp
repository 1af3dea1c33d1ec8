// The e-invoice number range of the invoice settings form: "取號" asks the
// number-range service for the till's current range, "改號" confirms a
// range the till received ahead (offline mode).
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "client/invoice/business_number.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/invoice_port_form.h"
#include "client/session/client_settings.h"
#include "common/dialogs.h"
#include "common/http_client.h"
#include "engine/datetime.h"

using nlohmann::json;
using namespace ui;

namespace {

// Posts a form body to the service and gives the reply body. No reply, an
// HTTP error status: an error for the caller.
std::string postToService(const std::string& address, const std::string& body) {
  HttpCall call;
  call.url = address;  // used as the settings hold it
  call.post = true;
  call.body = body;
  call.contentType = "application/x-www-form-urlencoded";
  call.accept = "text/html, */*";
  call.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
  call.user = clientSettings().invoiceServiceUser;
  call.password = clientSettings().invoiceServicePassword;
  // The till waits for the reply: a dead service must not hold it long.
  call.connectTimeoutMs = 5000;
  call.totalTimeoutMs = 15000;
  const HttpResult reply = httpCall(call);
  if (!reply.ok) throw std::runtime_error("發票服務沒有回應: " + reply.error);
  if (reply.status < 200 || reply.status > 299)
    throw std::runtime_error("發票服務錯誤: HTTP " + std::to_string(reply.status));
  return reply.body;
}

json parseReply(const std::string& body) {
  json reply = json::parse(body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) throw std::runtime_error("發票服務的回覆無法解讀.");
  return reply;
}

// A value the service may send as text or as a number, as text; absent or
// null: empty.
std::string textOf(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
  return it->dump();
}

bool succeeded(const json& reply) { return textOf(reply, "RetCode") == "1"; }

std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The id of a range as its whole number in decimal (offline mode).
std::string rangeIdNumber(const json& content) {
  const std::string text = textOf(content, "id");
  try {
    std::size_t used = 0;
    const long long id = std::stoll(text, &used);
    if (used == text.size()) return std::to_string(id);
  } catch (const std::exception&) {
  }
  throw std::runtime_error("發票服務的回覆無法解讀.");
}

}  // namespace

void TInvoicePortForm::invoiceButtonClick(TObject*) {
  rangeFetched = false;
  if (edUniNo.Text().empty() || !isValidBusinessNumber(edUniNo.Text())) {
    showMessageBox("開立統一編號錯誤.", this);
    return;
  }
  const std::string currentPeriod = invoicePeriod(dbDateTime::current());
  const std::string ban = code.Text().empty() ? edUniNo.Text() : code.Text();
  const std::string replyText = postToService(url.Text(), "Ban=" + percentEncode(ban) + "&YearMonth=" + currentPeriod);
  Memo1.setText(replyText);
  Memo1.Visible = true;
  const json reply = parseReply(replyText);
  const auto content = reply.find("Content");
  if (content == reply.end() || !content->is_object()) throw std::runtime_error("發票服務的回覆沒有號碼區間.");
  if (!succeeded(reply)) return;

  const std::string begin = textOf(*content, "InvoiceBeginNo"), end = textOf(*content, "InvoiceEndNo"),
                    remainder = textOf(*content, "Remainder"), current = textOf(*content, "InvoiceCurrentNo");
  if (offline.Checked()) {
    const std::string id = rangeIdNumber(*content);
    const std::string track = upperCase(textOf(*content, "InvoiceTrack"));
    invoiceId = id;
    const bool alreadyHeld =
        track == InvoiceTrack.Text() && begin == InvoiceBeginNo.Text() && end == InvoiceEndNo.Text();
    if (!alreadyHeld) {
      rangeFetched = true;
      if (Visible) {
        InvoiceTrack.setText(track);
        InvoiceBeginNo.setText(begin);
        InvoiceEndNo.setText(end);
        InvoiceCount.setText(current);
        Remainder.setText(remainder);
        period = currentPeriod;
      } else {
        // The checkout's form: the range waits as the pending one until
        // the current range is used up.
        newInvoiceTrack = track;
        newInvoiceBeginNo = begin;
        newInvoiceEndNo = end;
        newRemainder = remainder;
        newPeriod = currentPeriod;
        newUsed = false;
      }
    }
    // Nothing on the till depends on the confirmation: the checkout's form
    // keeps the range it received even when the service does not answer;
    // the shown form tells the manager, who can confirm again.
    try {
      invoiceUpdateButtonClick(nullptr);
    } catch (const std::exception&) {
      if (Visible) throw;
    }
    return;
  }
  invoiceId = textOf(*content, "id");
  InvoiceTrack.setText(textOf(*content, "InvoiceTrack"));
  InvoiceBeginNo.setText(begin);
  InvoiceEndNo.setText(end);
  InvoiceCount.setText(current);
  Remainder.setText(remainder);
  period = currentPeriod;
  rangeFetched = true;
}

void TInvoicePortForm::invoiceUpdateButtonClick(TObject*) {
  if (edUniNo.Text().empty() || !isValidBusinessNumber(edUniNo.Text())) {
    showMessageBox("開立統一編號錯誤.", this);
    return;
  }
  const std::string replyText = postToService(updateURL.Text(), "id=" + percentEncode(invoiceId) + "&obtain_status=2");
  Memo1.setText(replyText);
  Memo1.Visible = true;
  if (succeeded(parseReply(replyText)) && Visible) showMessageBox("改號成功.", this);
}
