// The back office's paged lists when the answer to a page load is lost on
// the way: a real ZorvantaServer process behind a loopback relay that cuts
// the link after the server got the request, the lists opened from the
// back-office menu after a real login. The grid, its counts and its keys
// stay as they were, and the list says the link is lost.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/forms/list_form_base.h"
#include "client/shell/main_setup_form.h"
#include "client/shell/setting_form.h"
#include "testing/back_office_till.h"
#include "testing/link_relay.h"

namespace {

using testing_support::BackOfficeTill;
using testing_support::LinkRelay;
using testing_support::Staff;

// A list and the key of the menu (or of its advanced page) that opens it.
struct List {
  const char* form;
  ui::TButton TMainSetupForm::*menuKey;
  ui::TButton TSettingForm::*advancedKey;
};

class PagedListLostReply : public BackOfficeTill {
 protected:
  // The shop stocked, the till's link through `relay`.
  void throughRelay() {
    ASSERT_TRUE(stockTheShop());
    relay = std::make_unique<LinkRelay>(server.port());
    client_test::pointAtServer(clientFolder, relay->port());
  }
  // The menu (or its advanced page) open, `press` given the list's key.
  void withKeyOf(const List& l, const std::function<void(ui::TButton&)>& press) {
    if (l.menuKey != nullptr) inMenu([&](TMainSetupForm& menu) { press(menu.*l.menuKey); });
    else inAdvancedMenu([&](TSettingForm& page) { press(page.*l.advancedKey); });
  }
  std::unique_ptr<LinkRelay> relay;
};

// What a person sees of a paged list.
std::vector<std::string> shown(const TPagedListForm& list) {
  std::vector<std::string> out{list.totalRecord.Caption, list.displayRecord.Caption,
                               list.nextAction.Enabled() ? "next" : "-", list.prevAction.Enabled() ? "prev" : "-"};
  for (int r = 0; r < list.grid.RowCount(); ++r)
    for (int c = 0; c < list.grid.ColCount(); ++c) out.push_back(list.grid.cell(c, r));
  return out;
}

TEST_F(PagedListLostReply, EveryPagedListKeepsItsPageAndSaysTheLinkIsLost) {
  throughRelay();
  const std::vector<List> lists{
      {"TProductListForm", &TMainSetupForm::productButton, nullptr},
      {"TSOListForm", &TMainSetupForm::soButton, nullptr},
      {"TEmpMsgListForm", &TMainSetupForm::empMsgButton, nullptr},
      {"TExpenseListForm", &TMainSetupForm::expenseButton, nullptr},
      {"TCashListForm", &TMainSetupForm::cashButton, nullptr},
      {"TPOListForm", &TMainSetupForm::poButton, nullptr},
      {"TShiftListForm", &TMainSetupForm::shiftButton, nullptr},
      {"TPackageListForm", &TMainSetupForm::packageButton, nullptr},
      {"TStockListForm", nullptr, &TSettingForm::stockButton},
      {"TAExpenseListForm", nullptr, &TSettingForm::aExpenseButton},
      {"TPurchaseListForm", nullptr, &TSettingForm::purchaseButton},
      {"TCustomerListForm", nullptr, &TSettingForm::customerButton},
      {"TSupplierListForm", nullptr, &TSettingForm::supplierButton},
  };
  for (const List& l : lists) {
    for (Staff who : {Staff::everyBranch, Staff::ownBranch}) {
      SCOPED_TRACE(std::string(l.form) + (who == Staff::everyBranch ? " every branch" : " own branch"));
      ASSERT_TRUE(login(who));
      bool opened = false;
      const auto press = [&](ui::TButton& key) {
        onForm<TPagedListForm>(l.form, [&](TPagedListForm& list) {
          opened = true;
          const std::vector<std::string> before = shown(list);
          relay->cutNext(LISTRECORD, "", LinkRelay::Action::loseReply);
          expectMessage("無法連線, 請從新連線.");
          ASSERT_TRUE(list.searchButton.click());
          EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
          EXPECT_EQ(shown(list), before);
          // The link stays lost until the next login: a list that asks the
          // server again as it closes (the product picker's page shown
          // again) says so once more, never twice.
          expectMessage("無法連線, 請從新連線.");
          list.pressKey(ui::vk::Escape);
        });
        if (!key.Enabled || !key.Visible) {
          responder().clear();
          return;
        }
        ASSERT_TRUE(key.click());
        responder().clear();
      };
      withKeyOf(l, press);
      EXPECT_TRUE(opened || who == Staff::ownBranch) << "reached from the menu";
    }
  }
}

// The code-table lists, whose whole list is read as they open: a lost
// answer is said, and no list is made of the part that came.
TEST_F(PagedListLostReply, EveryCodeTableListSaysTheLinkIsLostAsItOpens) {
  throughRelay();
  const std::vector<List> lists{
      {"TProductCategoryListForm", &TMainSetupForm::productCategoryButton, nullptr},
      {"TProductBrandListForm", &TMainSetupForm::productBrandButton, nullptr},
      {"TSOCategoryListForm", &TMainSetupForm::soCategoryButton, nullptr},
      {"TPaymentMethodListForm", &TMainSetupForm::paymentButton, nullptr},
      {"TExpenseCategoryListForm", &TMainSetupForm::expenseCategoryButton, nullptr},
      {"TEmployeeListForm", &TMainSetupForm::employeeButton, nullptr},
      {"TCustomerCategoryListForm", nullptr, &TSettingForm::customerCategoryButton},
      {"TAExpenseCategoryListForm", nullptr, &TSettingForm::aExpenseCatButton},
      {"TSurnameListForm", nullptr, &TSettingForm::surnameButton},
      {"TMarkUseListForm", nullptr, &TSettingForm::markUseButton},
      {"TCouponBuyListForm", nullptr, &TSettingForm::couponBuyButton},
      {"TOutMsgListForm", nullptr, &TSettingForm::outMsgButton},
      {"TSearchWordListForm", nullptr, &TSettingForm::XiButton2},
  };
  for (const List& l : lists) {
    SCOPED_TRACE(l.form);
    ASSERT_TRUE(login(Staff::everyBranch));
    bool opened = false;
    const auto press = [&](ui::TButton& key) {
      ASSERT_TRUE(key.Visible && key.Enabled);
      relay->cutNext(LISTRECORD, "", LinkRelay::Action::loseReply);
      const int cuts = relay->cuts();
      expectMessage("無法連線, 請從新連線.");
      onForm<TListFormBase>(l.form, [&](TListFormBase& list) {
        opened = true;
        EXPECT_EQ(relay->cuts(), cuts + 1);
        for (int r = 1; r < list.grid.RowCount(); ++r) EXPECT_EQ(list.grid.cell(0, r), "") << "no list of a part";
      });
      ASSERT_TRUE(key.click());
      EXPECT_TRUE(opened);
      responder().clear();
    };
    withKeyOf(l, press);
  }
}

}  // namespace
