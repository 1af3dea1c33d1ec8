// The shop's price code: the coding of label prices from the form's boxes
// (a seeded random source for the leading letters), and the form opened
// from the settings menu against a real ZorvantaServer, read back from it.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "client/catalogue/code_tables.h"
#include "client/catalogue/price_code_form.h"
#include "client/forms/back_office_forms.h"
#include "client/tests/product_shop.h"
#include "common/amount_format.h"
#include "schema/promotion.h"

namespace {

class PriceCodes : public product_shop::ProductShopTest {};

TEST_F(PriceCodes, PricesAreCodedDigitByDigitAfterTheRandomLetters) {
  TPriceCodeForm form(nullptr);
  const struct {
    const char* price;
    const char* coded;
  } table[] = {{"35", "AADF"}, {"12345", "BCDEF"}, {"7", "AAAH"}, {"-5", "AAXF"}, {"0", "AAAA"}, {"1.5", "ABXF"}};
  for (const auto& row : table) EXPECT_EQ(form.codePrice(row.price), row.coded) << row.price;
  // A box of two letters puts both, an empty box none.
  form.c3.setText("XY");
  form.c5.setText("");
  EXPECT_EQ(form.codePrice("35"), "AAXY");
  form.c3.setText("D");
  form.c5.setText("F");
  // Two random letters from the seeded source, then the code.
  std::mt19937 seeded(7);
  std::vector<int> drawn;
  form.randomDigit = [&] {
    drawn.push_back(std::uniform_int_distribution<int>(0, 9)(seeded));
    return drawn.back();
  };
  form.ranNum.setText("2");
  const std::string coded = form.codePrice("35");
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(coded, std::string(1, static_cast<char>('A' + drawn[0])) + static_cast<char>('A' + drawn[1]) + "AADF");
  // Not printed: nothing at all.
  form.print.setChecked(false);
  EXPECT_EQ(form.codePrice("35"), "");
  // A count one signed byte cannot hold is refused like a text that is no number.
  form.print.setChecked(true);
  for (const char* bad : {"200", "-129", "二"}) {
    form.ranNum.setText(bad);
    EXPECT_THROW(form.codePrice("35"), EConvertError) << bad;
    PriceCode r;
    EXPECT_THROW(form.formToRecord(r), EConvertError) << bad;
  }
  form.ranNum.setText("-3");
  EXPECT_EQ(form.codePrice("35"), "AADF");
}

TEST_F(PriceCodes, TheSettingsMenuEditsTheShopsRecordAndSaysWhenItIsRefused) {
  registerCodeTableForms();
  responder().expectForm("價錢代碼資料").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TPriceCodeForm&>(f);
    EXPECT_EQ(form.c0.Text(), "A");
    EXPECT_TRUE(form.print.Checked());
    form.c1.setText("Z");
    form.ranNum.setText("300");
    ASSERT_TRUE(form.saveButton.click());
    EXPECT_EQ(form.ModalResult, 0);
    form.ranNum.setText("1");
    ASSERT_TRUE(form.saveButton.click());
  });
  expectBox("'300' 不是有效的整數.");
  BackOfficeOpening opening = openingOf(BackOfficeForm::priceCode, nullptr, &link());
  EXPECT_EQ(openBackOfficeForm(opening), ui::mrOk);
  TPriceCodeForm stored(nullptr);
  ASSERT_TRUE(stored.loadShopPriceCode(link()));
  EXPECT_EQ(stored.c1.Text(), "Z");
  EXPECT_EQ(stored.ranNum.Text(), "1");
  EXPECT_EQ(stored.c2.Text(), "C");
  // The link breaks while the form is open: the change is refused.
  responder().expectForm("價錢代碼資料").answer([&](ui::TForm& f) {
    admin.connection().socket->shutdown();
    ASSERT_TRUE(dynamic_cast<TPriceCodeForm&>(f).saveButton.click());
  });
  expectBox("不能更改.");
  EXPECT_EQ(openBackOfficeForm(opening), ui::mrOk);
  registerBackOfficeForm(BackOfficeForm::priceCode, {});
}

}  // namespace
