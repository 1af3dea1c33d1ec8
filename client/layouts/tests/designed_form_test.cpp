// The designed sales form: its run-time designer driven by mouse gestures
// and menu commands, the terminal's rows saved and read back, and the
// panel-by-panel printing with its page breaks.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "client/layouts/tests/layout_test_kit.h"
#include "client/setup/receipt2_form.h"
#include "common/print_preview.h"
#include "schema/terminal_setup.h"

namespace {

using layout_test::has;
using ModalKind = ui::headless::ModalKind;

class DesignedForm : public layout_test::LocalTill {
 protected:
  static std::size_t storedRows() {
    dbCursor<FieldRecord> rows;
    return rows.selectAll();
  }
  // A gesture on a control: press at (x, y) of it, move by (dx, dy),
  // release.
  static void drag(ui::TControl& c, int x, int y, int dx, int dy) {
    c.mouseDown(ui::TMouseButton::mbLeft, 0, x, y);
    c.mouseMove(0, x + dx, y + dy);
    c.mouseUp(ui::TMouseButton::mbLeft, 0, x + dx, y + dy);
  }
};

TEST_F(DesignedForm, TheDesignerMovesAndSizesOnItsGridAndTheCommandsActOnTheSelection) {
  TReceipt2Form f(nullptr);
  f.Show();
  // Designer off: a press selects nothing.
  drag(f.company, 5, 5, 33, 0);
  EXPECT_EQ(f.selectedControl, nullptr);
  EXPECT_EQ(f.company.Left, 120);
  f.SetPosition1.click();
  drag(f.company, 5, 5, 33, 14);
  EXPECT_EQ(f.selectedControl, &f.company);
  EXPECT_EQ(f.company.Left, 150);
  EXPECT_EQ(f.company.Top, 20);
  // The bottom-right corner sizes.
  drag(f.date, f.date.Width - 2, f.date.Height - 2, -96, 0);
  EXPECT_EQ(f.selectedControl, &f.date);
  EXPECT_EQ(f.date.Width, 100);
  EXPECT_EQ(f.date.Left, 570);
  // "Text" on a hidden shape shows it without asking.
  drag(f.Shape1, 100, 0, 0, 0);
  ASSERT_EQ(f.selectedControl, &f.Shape1);
  f.Delete1.click();
  EXPECT_FALSE(f.Shape1.Visible);
  f.text1.click();
  EXPECT_TRUE(f.Shape1.Visible);
  // On a label it asks for the caption.
  drag(f.title, 3, 3, 0, 0);
  responder().expect(ModalKind::Input, "輸入新的字串:").answerText("發票");
  f.text1.click();
  EXPECT_EQ(f.title.Caption, "發票");
  // Value setting: the controls keep their own mouse again.
  f.SetValue1.click();
  EXPECT_EQ(f.selectedControl, &f.title);  // the Edit commands still act on it
  drag(f.title, 3, 3, 50, 0);
  EXPECT_EQ(f.title.Left, 560);
  f.Hide();
}

TEST_F(DesignedForm, ASavedDesignComesBackWhenTheFormIsMadeAgain) {
  ui::TBitmap logo;
  logo.setSize(20, 10);
  const std::string file = dir.file("logo.bmp");
  std::ofstream(file, std::ios::binary) << ui::encodeBmp(logo);
  {
    TReceipt2Form f(nullptr);
    f.Show();
    responder().expect(ModalKind::OpenFile).answerText(file);
    f.headerImage.dblClick();
    ASSERT_FALSE(f.headerImage.Picture.Empty());
    f.SetPosition1.click();
    drag(f.Label5, 2, 2, 20, 10);
    ui::TFont big;
    big.Name = "標楷體";
    big.Height = -20;
    responder().expect(ModalKind::Font).answerFont(big);
    f.Font1.click();
    responder().expect(ModalKind::Color).answerColor(ui::clRed);
    f.Color1.click();
    drag(f.Shape11, 50, 0, 0, 0);
    responder().expect(ModalKind::Color).answerColor(ui::clBlue);
    f.Color1.click();
    drag(f.address, 2, 2, 0, 0);
    f.Delete1.click();
    drag(f.customer, 2, 2, 0, 0);
    f.Delete1.click();
    f.Save1.click();
    EXPECT_FALSE(f.Visible);
  }
  EXPECT_GT(storedRows(), 60u);
  TReceipt2Form again(nullptr);
  EXPECT_EQ(again.Label5.Left, 500);
  EXPECT_EQ(again.Label5.Top, 120);
  EXPECT_EQ(again.Label5.Font.Name, "標楷體");
  EXPECT_EQ(again.Label5.Font.Color, ui::clRed);
  EXPECT_EQ(again.Shape11.Brush.Color, ui::clBlue);
  EXPECT_FALSE(again.address.Visible);
  EXPECT_FALSE(again.customer.Visible);  // an edit's saved visibility is applied
  EXPECT_TRUE(again.Label1.Visible);
  EXPECT_EQ(again.headerImage.Picture.Bitmap.Width(), 20);
  EXPECT_EQ(again.address.Text(), "地址:\r\n電話:");

  // Reset (Yes): the rows go and the next form is the built-in design.
  responder().expectMessage("這功能返回最初系統的預設, 確定嗎?").answer(ui::mrNo);
  again.Reset1.click();
  EXPECT_GT(storedRows(), 0u);
  responder().expectMessage("這功能返回最初系統的預設, 確定嗎?").answer(ui::mrYes);
  again.Reset1.click();
  EXPECT_EQ(storedRows(), 0u);
  TReceipt2Form fresh(nullptr);
  EXPECT_EQ(fresh.Label5.Left, 480);
  EXPECT_TRUE(fresh.address.Visible);
  EXPECT_TRUE(fresh.headerImage.Picture.Empty());
}

class DesignedPrint : public DesignedForm {
 protected:
  void SetUp() override {
    DesignedForm::SetUp();
    preview = std::make_unique<TPrintPreviewForm>(nullptr);
    form = std::make_unique<TReceipt2Form>(nullptr);
    preview->Preview1.Document.setCustomPaperSize(210, 100);
  }
  void TearDown() override {
    form.reset();
    preview.reset();
    DesignedForm::TearDown();
  }
  ui::TPrintDocument& doc() { return preview->Preview1.Document; }
  std::unique_ptr<TPrintPreviewForm> preview;
  std::unique_ptr<TReceipt2Form> form;
};

TEST_F(DesignedPrint, APanelEndingAtThePageLessEightyStaysOneMoreStartsAPageUnderTheHead) {
  const int limit = doc().PageHeight() - 80;
  form->id.setText("A1");
  int height = limit - form->body.Height;
  form->printPanel(*preview, form->body, height, true);
  EXPECT_EQ(doc().PageCount(), 1);
  EXPECT_EQ(height, limit);
  height = limit - form->body.Height + 1;
  form->printPanel(*preview, form->body, height, true);
  ASSERT_EQ(doc().PageCount(), 2);
  EXPECT_EQ(preview->toPage.Text(), "2");
  EXPECT_EQ(height, form->head.Height + form->body.Height);
  EXPECT_TRUE(has(doc().Page(2), "銷售發票"));
  EXPECT_TRUE(has(doc().Page(2), "A1"));
  // A head taller than the page less 80 is printed once a page, never in a loop.
  form->head.Height = doc().PageHeight();
  height = limit;
  form->printPanel(*preview, form->body, height, true);
  EXPECT_EQ(doc().PageCount(), 3);
}

TEST_F(DesignedPrint, AHiddenDescriptionMovesNothingAndAShownOneRunsOnToNewPages) {
  form->description.setText("第一行\r\n第二行");
  form->description.Visible = false;
  int height = 100;
  const std::size_t before = doc().Page(1).ops.size();
  form->printMemoLines(*preview, &form->dPanel, form->description, height, true);
  EXPECT_EQ(height, 100);
  EXPECT_EQ(doc().Page(1).ops.size(), before);
  form->description.Visible = true;
  form->printMemoLines(*preview, &form->dPanel, form->description, height, true);
  EXPECT_TRUE(has(doc().Page(1), "商品說明:"));
  EXPECT_TRUE(has(doc().Page(1), "第二行"));
  EXPECT_EQ(height, 100 + form->dPanel.Height + form->description.Font.pixelHeight());
  // The last line past the limit still starts a page with the head.
  height = doc().PageHeight() - 80 - form->description.Font.pixelHeight() - 1;
  form->printMemoLines(*preview, nullptr, form->description, height, true);
  EXPECT_EQ(doc().PageCount(), 2);
  EXPECT_EQ(height, form->head.Height);
}

TEST_F(DesignedPrint, GreyOrEmptyLabelsAndHiddenControlsAreLeftOutAndAmountsStandRight) {
  form->Label3.Font.Color = ui::clGray;
  form->Label12.Caption = "";
  form->customer.Visible = false;
  form->customer.setText("黃小姐");
  form->invoiceNo.setText("S0001");
  int height = 0;
  form->printPanel(*preview, form->head, height, true);
  const ui::PrintedPage& page = doc().Page(1);
  EXPECT_FALSE(has(page, "發票編號:"));
  EXPECT_FALSE(has(page, "黃小姐"));
  EXPECT_TRUE(has(page, "S0001"));
  EXPECT_TRUE(has(page, "客戶:"));
  form->amount.setText("90.00");
  form->printPanel(*preview, form->body, height, true);
  const layout_test::Placed amount = layout_test::find(doc().Page(1), "90.00");
  EXPECT_NEAR(ui::mmToPagePixels(amount.right), form->amount.Left + form->amount.Width, 1);
}

}  // namespace
