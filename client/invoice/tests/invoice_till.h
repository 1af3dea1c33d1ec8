#pragma once
// A till for the invoice tests: the headless back end, a local database
// and language folder of its own in a temporary folder, and the serial
// ports the test maps forgotten again at the end.
#include <gtest/gtest.h>

#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/lang_form.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace invoice_test {

class InvoiceTill : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    TLForm::setWorkingFolder(dir.path());
    ASSERT_TRUE(localDatabase().open("ZorvantaClient", dir.file("ZorvantaClient.jov").c_str()));
  }
  void TearDown() override {
    clientSettings().serialPorts.clear();
    HeadlessTest::TearDown();
    localDatabase().commit();
    localDatabase().close();
  }
  // Two rows where there should be one: track "AA" number 1, then "BB" 2.
  static void insertTwoRows() {
    InvoicePort first, second;
    first.init = "AA";
    first.count = 1;
    second.init = "BB";
    second.count = 2;
    insert(first);
    insert(second);
    localDatabase().commit();
  }

  testing_support::TempDir dir;
};

}  // namespace invoice_test
