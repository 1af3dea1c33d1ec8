// The system options and the terminal's receipt settings under Qt
// (offscreen), opened from the back-office menu of a logged-in main
// window the way staff open them: a picture of every page that holds edit
// boxes, and every box with its caption. ZORVANTA_SCREENSHOT_DIR keeps the
// pictures to look at.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/client_forms.h"
#include "client/dialogs/access_code_form.h"
#include "client/setup/receipt_setting_form.h"
#include "client/setup/system_option_form.h"
#include "client/shell/main_setup_form.h"
#include "client/tests/qt_till.h"

namespace {

// Once a form of that class is on screen, `act` runs on it.
template <class Form>
void whenShown(std::function<void(Form&)> act) {
  ui::Application().post([act] {
    for (ui::TForm* f : ui::Screen().forms()) {
      auto* form = dynamic_cast<Form*>(f);
      if (form != nullptr && form->Visible) {
        ui::qt::sync();
        act(*form);
        return;
      }
    }
    whenShown<Form>(act);
  });
}

// The access code, typed once its dialog is up.
void typeAccessCodeWhenShown() {
  whenShown<TLoginForm>([](TLoginForm& d) {
    d.password.type("SETUP7");
    d.login.click();
  });
}

TEST(SetupFormsQt, EveryPageWithBoxesOfTheSystemOptionsAndReceiptSettingsIsDrawn) {
  registerClientForms();
  client_test::QtTill till("client_setup_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  clientSettings().setupAccessCode = "SETUP7";
  int pictures = 0;
  whenShown<TMainSetupForm>([&](TMainSetupForm& menu) {
    typeAccessCodeWhenShown();
    whenShown<TSystemOptionForm>([&](TSystemOptionForm& f) {
      for (int page : {0, 5, 6}) {
        f.PageControl1.selectTab(page);
        ui::qt::sync();
        pictures += till.picture(f, "system-options-" + std::to_string(page) + ".png") ? 1 : 0;
      }
      f.ModalResult = ui::mrCancel;
    });
    menu.pressKey('S', ui::ssCtrl);
    typeAccessCodeWhenShown();
    whenShown<TReceiptSettingForm>([&](TReceiptSettingForm& f) {
      for (int page : {0, 1, 2, 5}) {
        f.PageControl1.selectTab(page);
        ui::qt::sync();
        pictures += till.picture(f, "receipt-settings-" + std::to_string(page) + ".png") ? 1 : 0;
      }
      f.Close();
    });
    menu.receiptButton.click();
    menu.ModalResult = ui::mrOk;
  });
  till.main->settingButton.click();
  EXPECT_EQ(pictures, 7);
  till.main->Close();
}

}  // namespace
