// The setup menu's entry switches, headless: the flags in record order
// and the form as the setup menu opens it.
#include <gtest/gtest.h>

#include <cstring>

#include "client/setup/menu_option_form.h"
#include "client/forms/back_office_forms.h"
#include "schema/menu_option.h"
#include "ui/testing/ui_test.h"

namespace {

class MenuOptions : public ui::testing::HeadlessTest {
 protected:
  void TearDown() override {
    registerBackOfficeForm(BackOfficeForm::menuOption, {});
    HeadlessTest::TearDown();
  }
};

// The record's flags as bytes, in record order (34 bools, nothing else).
std::array<bool, 34> flagsOf(const MenuOption& m) {
  static_assert(offsetof(MenuOption, report) == 33);
  std::array<bool, 34> out{};
  std::memcpy(out.data(), &m.productCategory, out.size());
  return out;
}

TEST_F(MenuOptions, EveryFlagSurvivesAPassInRecordOrder) {
  TMenuOptionForm f(nullptr);
  ASSERT_EQ(f.flags[11]->Name, "branch");
  ASSERT_EQ(f.flags[12]->Name, "branchReport");
  ASSERT_EQ(f.flags[33]->Name, "report");
  EXPECT_EQ(f.flags[13]->Caption, "現金管理 ");
  // Each flag alone, then alternating patterns.
  std::vector<std::array<bool, 34>> patterns;
  for (int k = 0; k < 34; ++k) {
    std::array<bool, 34> p{};
    p[static_cast<std::size_t>(k)] = true;
    patterns.push_back(p);
  }
  std::array<bool, 34> alternate{};
  for (int k = 0; k < 34; ++k) alternate[static_cast<std::size_t>(k)] = k % 3 != 1;
  patterns.push_back(alternate);
  for (const auto& p : patterns) {
    MenuOption in;
    std::memcpy(&in.productCategory, p.data(), p.size());
    f.recordToForm(in);
    MenuOption out;
    std::memset(&out.productCategory, 1, 34);
    f.formToRecord(out);
    EXPECT_EQ(flagsOf(out), p);
  }
}

TEST_F(MenuOptions, TheSetupMenuGetsTheBoxesOnF2AndNothingOnEsc) {
  registerMenuOptionForm();
  MenuOption shown;
  BackOfficeOpening o = openingOf(BackOfficeForm::menuOption, nullptr, nullptr);
  o.menuOption = &shown;
  responder().expectForm("功能選項設定").answer([](ui::TForm& form) {
    auto& f = dynamic_cast<TMenuOptionForm&>(form);
    EXPECT_TRUE(f.flags[0]->Checked());
    EXPECT_FALSE(f.useLocal.Checked());
    f.flags[33]->click();
    f.useLocal.click();
    f.pressKey(ui::vk::F2);
  });
  EXPECT_EQ(openBackOfficeForm(o), ui::mrOk);
  EXPECT_FALSE(shown.report);
  EXPECT_TRUE(o.useLocal);

  responder().expectForm("功能選項設定").answer([](ui::TForm& form) {
    auto& f = dynamic_cast<TMenuOptionForm&>(form);
    EXPECT_FALSE(f.flags[33]->Checked());
    EXPECT_TRUE(f.useLocal.Checked());
    f.flags[0]->click();
    f.useLocal.click();
    f.pressKey(ui::vk::Escape);
  });
  EXPECT_EQ(openBackOfficeForm(o), ui::mrCancel);
  EXPECT_TRUE(shown.productCategory);
  EXPECT_TRUE(o.useLocal);
}

}  // namespace
