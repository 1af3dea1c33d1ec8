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

using client_test::whenShown;

// The button is on screen whole: shown, inside its form's client area,
// with the caption of its action.
void expectWholeButton(const ui::TForm& form, const ui::TButton& b, const std::string& caption) {
  for (const ui::TControl* c = &b; c != nullptr && c != &form; c = c->Parent()) EXPECT_TRUE(c->Visible) << caption;
  const ui::TPoint at = b.ClientToScreen({0, 0}), origin = form.ClientToScreen({0, 0});
  const int left = at.X - origin.X, top = at.Y - origin.Y;
  EXPECT_GE(left, 0) << caption;
  EXPECT_GE(top, 0) << caption;
  EXPECT_LE(left + b.Width, form.ClientWidth()) << caption;
  EXPECT_LE(top + b.Height, form.ClientHeight()) << caption;
  EXPECT_GE(b.Width, 60) << caption;
  EXPECT_EQ(b.Caption, caption);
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
      expectWholeButton(f, f.saveButton, "儲存 F4");
      expectWholeButton(f, f.cancelButton, "取消 Esc");
      expectWholeButton(f, f.helpButton, "說明 F1");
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
      expectWholeButton(f, f.exitButton, "退出 Esc");
      expectWholeButton(f, f.helpButton, "Help");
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
