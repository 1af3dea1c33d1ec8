#pragma once
// What the back-office list tests answer the forms' modals with: a yes/no
// or message box that must show a text, and a record form driven by the
// test.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "link/message/message.h"
#include "link/records/wire_record.h"
#include "testing/shop_server.h"
#include "ui/testing/ui_test.h"

namespace list_test {

inline void expectBox(ui::headless::Responder& responder, const std::string& text, int answer = ui::mrOk) {
  responder.expectForm("TYesNoForm").answer([text, answer](ui::TForm& f) {
    EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
    f.ModalResult = answer;
  });
}

template <class Form>
void expectRecordForm(ui::headless::Responder& responder, const char* className, std::function<void(Form&)> driver) {
  responder.expectForm(className).answer([driver](ui::TForm& f) { driver(dynamic_cast<Form&>(f)); });
}

// A record as the server stores it (SELECT through a raw link); its texts
// stand in the link's buffer until the next request.
template <class T>
void readStored(testing_support::ShopTill& till, const char* table, std::int32_t oid, T& record) {
  EXPECT_EQ(till.request(SELECT,
                         [table, oid](WWWconnection& c) {
                           putString(c, table);
                           putValue(c, oid);
                         }),
            STATUS_DONE)
      << table << " " << oid;
  readRecord(record, till.connection());
}

template <class T>
T storedRecord(testing_support::ShopTill& till, const char* table, std::int32_t oid) {
  T record;
  readStored(till, table, oid, record);
  return record;
}

}  // namespace list_test
