// The e-invoice number range of the invoice settings form ("取號", "改號")
// against an HTTP stand-in of the number-range service on 127.0.0.1: what
// the till sends, and what each reply does to the form.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "client/invoice/invoice_port_form.h"
#include "client/invoice/tests/invoice_till.h"
#include "engine/datetime.h"
#include "platform/clock.h"
#include "testing/http_stand_in.h"

namespace {

using testing_support::HttpStandIn;

const char* const kRangeReply =
    R"({"RetCode":1,"Content":{"id":77,"InvoiceTrack":"ab","InvoiceBeginNo":"00000100","InvoiceEndNo":"00000149",)"
    R"("InvoiceCurrentNo":"00000120","Remainder":"30"}})";

class InvoiceRange : public invoice_test::InvoiceTill {
 protected:
  void SetUp() override {
    InvoiceTill::SetUp();
    platform::clock::setFixed(dbDateTime::fromDate(2024, 3, 15, 10).getStamp());
  }
  void TearDown() override {
    platform::clock::useSystem();
    InvoiceTill::TearDown();
  }
  // A hidden form speaking to `service` (both addresses), seller 04595257.
  static void aim(TInvoicePortForm& f, const HttpStandIn& service) {
    f.edUniNo.setText("04595257");
    f.url.setText(service.endpoint() + "/range");
    f.updateURL.setText(service.endpoint() + "/confirm");
  }
  static void holdRange(TInvoicePortForm& f) {
    f.InvoiceTrack.setText("XY");
    f.InvoiceBeginNo.setText("1");
    f.InvoiceEndNo.setText("50");
    f.InvoiceCount.setText("17");
    f.Remainder.setText("33");
  }
  void expectMessage(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& box) {
      EXPECT_NE(box.transcriptText().find(text), std::string::npos) << box.transcriptText();
      box.ModalResult = ui::mrOk;
    });
  }
};

TEST_F(InvoiceRange, TheRangeRequestNamesTheTillAndTheCurrentPeriod) {
  HttpStandIn service(R"({"RetCode":"0","Content":{}})");
  TInvoicePortForm f(nullptr);
  aim(f, service);
  f.invoiceButtonClick(nullptr);
  f.code.setText("T01");
  f.invoiceButtonClick(nullptr);
  platform::clock::setFixed(dbDateTime::fromDate(2024, 2, 1, 10).getStamp());
  f.invoiceButtonClick(nullptr);
  platform::clock::setFixed(dbDateTime::fromDate(2024, 4, 30, 10).getStamp());
  f.code.setText("A&B");  // a value is never taken for another key
  f.invoiceButtonClick(nullptr);
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].body, "Ban=04595257&YearMonth=11304");
  EXPECT_EQ(requests[1].body, "Ban=T01&YearMonth=11304");
  EXPECT_EQ(requests[2].body, "Ban=T01&YearMonth=11302");
  EXPECT_EQ(requests[3].body, "Ban=A%26B&YearMonth=11304");
  const auto& first = requests[0];
  EXPECT_EQ(first.line, "POST /range HTTP/1.1");
  EXPECT_EQ(first.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(first.header("Accept"), "text/html, */*");
  EXPECT_EQ(first.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(first.header("Authorization"), "Basic b3N0aXhhcGk6bW9rODA0OTIzODQ=");  // ostixapi:mok80492384
  EXPECT_EQ(first.header("Cookie"), "");
  // RetCode "0": the reply is shown, nothing else changes.
  EXPECT_TRUE(f.Memo1.Visible);
  EXPECT_EQ(f.Memo1.Text(), R"({"RetCode":"0","Content":{}})");
  EXPECT_FALSE(f.rangeFetched);
  EXPECT_EQ(f.InvoiceCount.Text(), "0");
}

TEST_F(InvoiceRange, AnAddressHoldingAPercentSignIsUsedAsItStands) {
  HttpStandIn service(R"({"RetCode":"0","Content":{}})");
  TInvoicePortForm f(nullptr);
  aim(f, service);
  f.url.setText(service.endpoint() + "/a%20b?x=%41");
  f.invoiceButtonClick(nullptr);
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].line, "POST /a%20b?x=%41 HTTP/1.1");
}

TEST_F(InvoiceRange, NoRequestWithoutAValidSellerNumber) {
  HttpStandIn service(kRangeReply);
  TInvoicePortForm f(nullptr);
  aim(f, service);
  for (const char* seller : {"", "12345678"}) {
    f.edUniNo.setText(seller);
    expectMessage("開立統一編號錯誤.");
    f.invoiceButtonClick(nullptr);
    expectMessage("開立統一編號錯誤.");
    f.invoiceUpdateButtonClick(nullptr);
    EXPECT_FALSE(f.rangeFetched);
  }
  EXPECT_TRUE(service.requests().empty());
  EXPECT_FALSE(f.Memo1.Visible);
}

TEST_F(InvoiceRange, OnlineTheReplyBecomesTheCurrentRangeWithoutConfirmation) {
  HttpStandIn service(kRangeReply);
  TInvoicePortForm f(nullptr);
  aim(f, service);
  f.period = "11302";
  f.invoiceButtonClick(nullptr);
  EXPECT_TRUE(f.rangeFetched);
  EXPECT_EQ(f.InvoiceTrack.Text(), "ab");  // as sent
  EXPECT_EQ(f.InvoiceBeginNo.Text(), "00000100");
  EXPECT_EQ(f.InvoiceEndNo.Text(), "00000149");
  EXPECT_EQ(f.InvoiceCount.Text(), "00000120");
  EXPECT_EQ(f.Remainder.Text(), "30");
  EXPECT_EQ(f.invoiceId, "77");
  EXPECT_EQ(f.period, "11304");
  EXPECT_EQ(f.newInvoiceTrack, "");
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(InvoiceRange, OfflineAHiddenFormKeepsANewRangeAsThePendingOneAndConfirmsIt) {
  HttpStandIn service(
      R"({"RetCode":"1","Content":{"id":"0042","InvoiceTrack":"cd","InvoiceBeginNo":200,"InvoiceEndNo":249,)"
      R"("InvoiceCurrentNo":200,"Remainder":50}})");
  TInvoicePortForm f(nullptr);
  aim(f, service);
  f.useElecInvoice.setChecked(true);
  f.offline.setChecked(true);
  holdRange(f);
  f.newUsed = true;
  f.invoiceButtonClick(nullptr);
  EXPECT_TRUE(f.rangeFetched);
  EXPECT_EQ(f.newInvoiceTrack, "CD");
  EXPECT_EQ(f.newInvoiceBeginNo, "200");
  EXPECT_EQ(f.newInvoiceEndNo, "249");
  EXPECT_EQ(f.newRemainder, "50");
  EXPECT_EQ(f.newPeriod, "11304");
  EXPECT_FALSE(f.newUsed);
  EXPECT_EQ(f.InvoiceTrack.Text(), "XY");
  EXPECT_EQ(f.InvoiceCount.Text(), "17");
  EXPECT_EQ(f.Remainder.Text(), "33");
  EXPECT_EQ(f.invoiceId, "42");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].line, "POST /confirm HTTP/1.1");
  EXPECT_EQ(requests[1].body, "id=42&obtain_status=2");
  EXPECT_EQ(requests[1].header("Authorization"), "Basic b3N0aXhhcGk6bW9rODA0OTIzODQ=");

  // The same range again: nothing changes, but it is confirmed again.
  f.InvoiceTrack.setText("CD");
  f.InvoiceBeginNo.setText("200");
  f.InvoiceEndNo.setText("249");
  f.newInvoiceTrack = "";
  f.invoiceButtonClick(nullptr);
  EXPECT_FALSE(f.rangeFetched);
  EXPECT_EQ(f.newInvoiceTrack, "");
  EXPECT_EQ(f.InvoiceCount.Text(), "17");
  EXPECT_EQ(service.requests().size(), 4u);
}

TEST_F(InvoiceRange, OfflineTheShownFormTakesTheRangeAndReportsTheConfirmation) {
  HttpStandIn service(
      R"({"RetCode":1,"Content":{"id":9,"InvoiceTrack":"cd","InvoiceBeginNo":"200","InvoiceEndNo":"249",)"
      R"("InvoiceCurrentNo":"201","Remainder":"49"}})");
  TInvoicePortForm f(nullptr);
  aim(f, service);
  f.useElecInvoice.setChecked(true);
  f.offline.setChecked(true);
  f.needTax.setChecked(true);
  holdRange(f);
  f.Show();
  expectMessage("改號成功.");
  EXPECT_TRUE(f.invoiceButton.click());
  EXPECT_TRUE(f.rangeFetched);
  EXPECT_EQ(f.InvoiceTrack.Text(), "CD");
  EXPECT_EQ(f.InvoiceCount.Text(), "201");
  EXPECT_EQ(f.Remainder.Text(), "49");
  EXPECT_EQ(f.newInvoiceTrack, "");
  EXPECT_EQ(service.requests().size(), 2u);
  // The confirmation alone; a refused one says nothing.
  expectMessage("改號成功.");
  EXPECT_TRUE(f.invoiceUpdateButton.click());
  service.setReply(R"({"RetCode":"0"})");
  EXPECT_TRUE(f.invoiceUpdateButton.click());
  EXPECT_EQ(service.requests().size(), 4u);
  EXPECT_EQ(f.Memo1.Text(), R"({"RetCode":"0"})");
}

TEST_F(InvoiceRange, AFailedRequestReachesTheCallerAndChangesNothing) {
  struct Case {
    const char* name;
    const char* body;
  };
  const Case cases[] = {
      {"no Content", R"({"RetCode":"1"})"},
      {"Content no object", R"({"RetCode":"1","Content":"x"})"},
      {"not JSON", "<html>busy</html>"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpStandIn service(c.body);
    TInvoicePortForm f(nullptr);
    aim(f, service);
    holdRange(f);
    f.rangeFetched = true;
    EXPECT_THROW(f.invoiceButtonClick(nullptr), std::exception);
    EXPECT_FALSE(f.rangeFetched);
    EXPECT_EQ(f.InvoiceTrack.Text(), "XY");
    EXPECT_EQ(f.InvoiceCount.Text(), "17");
  }
}

TEST_F(InvoiceRange, AnHttpErrorOrADeadServiceReachesTheCaller) {
  // An address nothing listens on, then a service that never answers.
  TInvoicePortForm f(nullptr);
  {
    HttpStandIn gone(kRangeReply);
    aim(f, gone);
  }
  f.rangeFetched = true;
  EXPECT_THROW(f.invoiceButtonClick(nullptr), std::exception);
  EXPECT_FALSE(f.rangeFetched);
  // A server error, though its body holds a whole range.
  HttpStandIn failing(kRangeReply);
  failing.setStatus("500 Internal Server Error");
  aim(f, failing);
  f.rangeFetched = true;
  EXPECT_THROW(f.invoiceButtonClick(nullptr), std::exception);
  EXPECT_FALSE(f.rangeFetched);
  EXPECT_EQ(f.InvoiceCount.Text(), "0");
  HttpStandIn dead("", false);
  aim(f, dead);
  EXPECT_THROW(f.invoiceButtonClick(nullptr), std::exception);
  EXPECT_FALSE(f.rangeFetched);
  EXPECT_EQ(f.InvoiceCount.Text(), "0");
}

}  // namespace
