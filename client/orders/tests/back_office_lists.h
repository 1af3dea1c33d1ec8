#pragma once
// The back office's code-table lists as a manager reaches them from a till:
// the main window's "設定", the menu's button, the list closed with Esc.
// Closing "貨品類別" or "套餐類類型" makes the picker the order screens
// share read the shop's categories or set-meal types again, which is how
// a till running already learns of one added on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/catalogue/code_tables.h"
#include "client/catalogue/product_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/main_setup_form.h"
#include "client/session/session.h"
#include "ui/headless.h"

namespace order_screen_test {

// Opens and closes the list behind `button` (its form of class
// `listClass`); the picker then offers `shown`.
inline void visitCodeTable(ui::headless::Responder& responder, TMainForm& main, ui::TButton TMainSetupForm::*button,
                           const char* listClass, const std::string& shown) {
  registerCodeTableForms();
  responder.expectForm("TMainSetupForm").answer([&](ui::TForm& f) {
    auto& menu = dynamic_cast<TMainSetupForm&>(f);
    responder.expectForm(listClass).answer([](ui::TForm& list) {
      list.pressKey(ui::vk::Escape);
      if (list.ModalResult == 0) list.ModalResult = ui::mrCancel;
    });
    ASSERT_TRUE((menu.*button).click());
    menu.pressKey(ui::vk::Escape);
    if (menu.ModalResult == 0) menu.ModalResult = ui::mrCancel;
  });
  ASSERT_TRUE(main.settingButton.click());
  EXPECT_TRUE(responder.pending().empty()) << ::testing::PrintToString(responder.messages());
  ASSERT_NE(productListForm, nullptr);
  const std::vector<std::string>& offered =
      button == &TMainSetupForm::productBrandButton ? productListForm->brand.Items : productListForm->category.Items;
  EXPECT_NE(std::find(offered.begin(), offered.end(), shown), offered.end()) << shown;
}

}  // namespace order_screen_test
