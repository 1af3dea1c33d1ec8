// A print from the branch list's preview under Qt (offscreen) to the queues of a
// print scheduler of the test's own: a queue that refuses the job says
// "無法列印.", one that takes it gets the pages.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "client/client_forms.h"
#include "client/records/branch_list_form.h"
#include "client/shell/main_setup_form.h"
#include "client/tests/qt_till.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "testing/print_scheduler.h"

namespace {

using client_test::whenShown;

int indexOf(const ui::TComboBox& box, const std::string& item) {
  for (std::size_t i = 0; i < box.Items.size(); ++i)
    if (box.Items[i] == item) return static_cast<int>(i);
  return -1;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PrintRefusalQt, AJobTheQueueRefusesIsSaidAndOneItTakesArrives) {
  ASSERT_EQ(::access("/usr/sbin/cupsd", X_OK), 0) << "Debian cups-daemon is needed";
  registerClientForms();
  testing_support::PrintScheduler scheduler({{"Refusing", false}, {"Office", true}});
  client_test::QtTill till("client_print_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(scheduler.ready([] { return ui::printerNames().size() == 2; }));
  ASSERT_TRUE(till.start()) << till.server().output();
  std::vector<std::string> said;
  bool previewShown = false;
  whenShown<TMainSetupForm>([&](TMainSetupForm& menu) {
    whenShown<TBranchListForm>([&](TBranchListForm& list) {
      whenShown<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        previewShown = true;
        for (const char* queue : {"Refusing", "Office"}) {
          ASSERT_TRUE(preview.printer.select(indexOf(preview.printer, queue))) << queue;
          whenShown<TYesNoForm>([&said](TYesNoForm& box) {
            said.push_back(box.transcriptText());
            box.ModalResult = ui::mrOk;
          });
          preview.printButton.click();
          // A message not shown leaves its watcher waiting: drained below.
          ui::Application().ProcessMessages();
        }
        preview.ModalResult = ui::mrCancel;
      });
      EXPECT_TRUE(list.printButton.click()) << list.dataRowCount();
      list.Close();
    });
    EXPECT_TRUE(menu.branchButton.click());
    menu.ModalResult = ui::mrOk;
  });
  till.main->settingButton.click();
  EXPECT_TRUE(previewShown);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("無法列印."), std::string::npos) << said[0];
  // The queue that takes jobs got the pages as a PDF.
  for (int i = 0; i < 200 && readFile(scheduler.output(1)).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readFile(scheduler.output(1)).substr(0, 5), "%PDF-");
  EXPECT_TRUE(readFile(scheduler.output(0)).empty());
  till.main->Close();
}

}  // namespace
