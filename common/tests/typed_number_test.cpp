#include <gtest/gtest.h>

#include <climits>

#include "common/lang_form.h"
#include "common/typed_number.h"
#include "testing/temp_dir.h"
#include "ui/ini_file.h"
#include "ui/stdctrls.h"
#include "ui/testing/ui_test.h"

namespace {

using namespace ui;

class TypedNumberTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    TLForm::setWorkingFolder(dir.path());
  }
  void TearDown() override {
    TLForm::setWorkingFolder("");
    HeadlessTest::TearDown();
  }
  testing_support::TempDir dir;
};

TEST_F(TypedNumberTest, WholeNumbersAreReadOrRefusedWithTheMessage) {
  struct Case {
    const char* typed;
    bool ok;
    int value;
  } cases[] = {
      {"12", true, 12},         {" 12 ", true, 12},     {"+7", true, 7},
      {"-5", true, -5},         {"1,234", true, 1234},  {"0", true, 0},
      {"2147483647", true, INT_MAX},                    {"-2147483648", true, INT_MIN},
      {"", false, 0},           {" ", false, 0},        {"abc", false, 0},
      {"12a", false, 0},        {"1.5", false, 0},      {"2147483648", false, 0},
      {"99999999999", false, 0}, {"-", false, 0},       {",", false, 0},
      {"--1", false, 0},        {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int value = -99;
    std::string message;
    EXPECT_EQ(readTypedInteger(c.typed, value, message), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(typedInteger(c.typed), c.value);
    } else {
      EXPECT_EQ(message, std::string("'") + c.typed + "' 不是有效的整數.");
      EXPECT_EQ(value, -99) << "a refused text leaves the value";
      try {
        typedInteger(c.typed);
        ADD_FAILURE() << "no exception";
      } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), message);
      }
    }
  }
  // A range of the field: a signed byte refuses 128 instead of keeping its low byte.
  EXPECT_EQ(typedInteger("127", nullptr, -128, 127), 127);
  EXPECT_THROW(typedInteger("128", nullptr, -128, 127), EConvertError);
  EXPECT_THROW(typedInteger("0", nullptr, 1, INT_MAX), EConvertError);
}

TEST_F(TypedNumberTest, AmountsAreReadOrRefusedWithTheMessage) {
  struct Case {
    const char* typed;
    bool ok;
    double value;
  } cases[] = {
      {"12.5", true, 12.5}, {" 1,234.50 ", true, 1234.5}, {"-3", true, -3}, {"+0.25", true, 0.25},
      {"", false, 0},       {"abc", false, 0},           {"12a", false, 0}, {"1.2.3", false, 0},
      {"inf", false, 0},    {"nan", false, 0},           {"1e999", false, 0}, {"0x1p3", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    double value = -99;
    std::string message;
    EXPECT_EQ(readTypedAmount(c.typed, value, message), c.ok);
    if (c.ok)
      EXPECT_DOUBLE_EQ(value, c.value);
    else
      EXPECT_EQ(message, std::string("'") + c.typed + "' 不是有效的浮點數值.");
  }
  // Where the form reads an empty box as 0, only the empty text is 0.
  EXPECT_EQ(typedAmount("", nullptr, true), 0);
  EXPECT_EQ(typedAmount("  ", nullptr, true), 0);
  EXPECT_THROW(typedAmount("x", nullptr, true), EConvertError);
}

// A form of the shop's language files says it its own way; a box on a form
// owned by that form takes its text from there.
class TTranslatedForm : public TLForm {
  UI_CLASS(TTranslatedForm, TLForm)
  explicit TTranslatedForm(TComponent* owner) : TLForm(owner) {
    Name = "TranslatedForm";
    loadLanguageFile();
  }
};

TEST_F(TypedNumberTest, TheMessageComesThroughTheNearestTranslatableForm) {
  TTranslatedForm owner(nullptr);
  TForm dialog(&owner);
  TEdit box(&dialog, "box");
  box.setParent(&dialog);
  // No key yet: the default, and the file is not changed.
  EXPECT_EQ(conversionMessage(NumberKind::whole, "x", &box), "'x' 不是有效的整數.");
  EXPECT_EQ(owner.languageFile()->ReadString("STRING", "NotInteger", "?"), "?");
  owner.languageFile()->WriteString("STRING", "NotInteger", "%s 不是整數");
  owner.languageFile()->WriteString("STRING", "NotFloat", "數字錯誤 %s %s %d");
  EXPECT_EQ(conversionMessage(NumberKind::whole, "x", &box), "x 不是整數");
  // Only the first %s is the text: the rest is shown as it stands.
  EXPECT_EQ(conversionMessage(NumberKind::fraction, "y", &dialog), "數字錯誤 y %s %d");
  // Without an asker the form on screen answers, the readings of grid
  // cells and replies included; with none on screen, the default.
  EXPECT_EQ(conversionMessage(NumberKind::whole, "x"), "'x' 不是有效的整數.");
  owner.Show();
  EXPECT_EQ(conversionMessage(NumberKind::whole, "x"), "x 不是整數");
  try {
    parseIntText("q");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "q 不是整數");
  }
  owner.Hide();
  try {
    typedInteger("abc", &box);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "abc 不是整數");
  }
  // A screen's own lookup of its texts.
  const MessageSource screen([](const char* key, const char* def) {
    return std::string(key) == "NotInteger" ? std::string("螢幕: %s") : std::string(def);
  });
  EXPECT_EQ(conversionMessage(NumberKind::whole, "z", screen), "螢幕: z");
  EXPECT_EQ(conversionMessage(NumberKind::fraction, "z", screen), "'z' 不是有效的浮點數值.");
  // A form without a translatable owner keeps the default.
  TForm lone(nullptr);
  EXPECT_EQ(conversionMessage(NumberKind::whole, "x", &lone), "'x' 不是有效的整數.");
}

}  // namespace
