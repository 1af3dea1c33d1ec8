// The goods received note form as a clerk uses it, headless against a real
// ZorvantaServer: an amount typed over a line (split so the total stays
// exact), the save checks, held notes kept, reopened, updated and deleted
// on the server, and the printout of a stored note with and without costs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/list_form.h"
#include "client/session/session.h"
#include "client/stock/po_form.h"
#include "client/stock/tests/purchasing_shop.h"
#include "common/dialogs.h"
#include "schema/goods_received.h"

namespace {

using purchasing_test::PurchasingShop;
using Texts = std::vector<std::string>;

// Each test makes a form with newForm() and drives it inside show(). The answers to dialogs are
// queued beforehand, because a dialog opens and waits within the click or key press that causes
// it.
class POFormTest : public PurchasingShop {
 protected:
  // A new note's form as the goods received list opens it.
  std::unique_ptr<TPOForm> newForm() {
    auto form = std::make_unique<TPOForm>(nullptr, &products);
    form->connection = &link();
    form->branch.Items = {"總店", "北店", "中店", "南店"};
    // The selected index and noteBranch must name the same branch, here entry 1 of both lists.
    form->branch.setItemIndex(1);
    form->noteBranch = branchOids[1];
    return form;
  }
  int show(TPOForm& form, std::function<void(TPOForm&)> driver) {
    // The driver is registered before ShowModal, which does not return until the form closes. It
    // runs while the form is open, so it can click and scan as a clerk would.
    responder().expectForm("入貨單").answer([driver](ui::TForm& f) {
      driver(dynamic_cast<TPOForm&>(f));
      // A driver that leaves the form open would keep ShowModal waiting, so the form is cancelled
      // for it. A result set by the form itself is kept and returned.
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
    return form.ShowModal();
  }
  // A line's texts from the name on.
  static Texts cells(const TPOForm& f, int row) {
    // Skips the first two columns; the name is column 2.
    const Texts all = f.grid.rowTexts(row);
    return Texts(all.begin() + 2, all.end());
  }
  // Call this before the double click on an amount cell, since the input dialog opens during that
  // click.
  void typeAmount(const std::string& text) {
    responder().expectForm("TInputForm").answer([text](ui::TForm& f) {
      auto& input = dynamic_cast<TInputForm&>(f);
      EXPECT_NE(input.transcriptText().find("請輸入金額"), std::string::npos);
      input.inputText.setText(text);
      f.ModalResult = ui::mrOk;
    });
  }
  // The held notes the server lists: barcode, supplier, quantity, amount.
  std::vector<Texts> heldNotes() {
    putString(link(), "TPO");
    EXPECT_TRUE(sendCommand(link(), LISTRECORD) && receiveMessage(link()));
    std::vector<Texts> out;
    // An empty first text ends the list. Each entry is six texts, and all six must be read, even
    // those not compared, or the next entry would start in the wrong place.
    for (std::string first = getString(link()); !first.empty(); first = getString(link())) {
      Texts t{first};
      for (int i = 1; i < 6; ++i) t.push_back(getString(link()));
      out.push_back({t[0], t[2], t[4], t[5]});
    }
    return out;
  }
  void chooseHeld(const std::string& barcode) {
    responder().expectForm("TTOListForm").answer([barcode](ui::TForm& f) {
      auto& chooser = dynamic_cast<TTOListForm&>(f);
      EXPECT_EQ(chooser.Caption, "入貨暫存單");
      // Starts below the heading row.
      for (int r = 1; r < chooser.grid.RowCount(); ++r) {
        if (chooser.grid.cell(0, r) == barcode) {
          ASSERT_TRUE(chooser.grid.dblClickCell(0, r));
          return;
        }
      }
      ADD_FAILURE() << barcode << " not listed";
      // Closes the chooser after a miss, so that the test fails with a message instead of waiting
      // on an open dialog.
      f.ModalResult = ui::mrCancel;
    });
  }
};

TEST_F(POFormTest, AnAmountTypedOverALineKeepsTheTotalExact) {
  auto form = newForm();
  show(*form, [&](TPOForm& f) {
    EXPECT_EQ(f.grid.RowCount(), 11);
    for (int i = 0; i < 3; ++i) scan(f, "4713");  // 芬達 at 3
    for (int i = 0; i < 3; ++i) scan(f, "4711");  // 可樂 at 5
    // Repeated scans of a barcode raise the quantity of its line: six scans make two lines of 3.
    ASSERT_EQ(f.lineCount(), 2);
    EXPECT_EQ(f.stockLeft.Caption, "貨品庫存量: 5");
    // 10 over 3 cannot be split evenly: 2 at 3.33 and a new line 1 at 3.34.
    typeAmount("10");
    ASSERT_TRUE(f.grid.dblClickCell(6, 1));
    EXPECT_EQ(f.lineCount(), 3);
    EXPECT_EQ(cells(f, 1), (Texts{"芬達", "罐裝", "2", "3.33", "6.66", "3.33"}));
    EXPECT_EQ(cells(f, 2), (Texts{"芬達", "罐裝", "1", "3.34", "3.34", "3.34"}));
    // 9 over 3 is one line at 3.00.
    typeAmount("9");
    // The split above inserted a line, so the second product has moved from row 2 to row 3.
    ASSERT_TRUE(f.grid.dblClickCell(6, 3));
    EXPECT_EQ(f.lineCount(), 3);
    EXPECT_EQ(f.grid.cell(5, 3), "3.00");
    EXPECT_EQ(f.grid.cell(6, 3), "9.00");
    // A fraction of a cent goes into the price; the price as shown is what
    // the line is worth.
    typeAmount("10.005");
    ASSERT_TRUE(f.grid.dblClickCell(6, 3));
    // 10.005 over 3 is 3.335, shown as 3.34, and 3 times 3.34 is the 10.02 below.
    EXPECT_EQ(f.grid.cell(5, 3), "3.34");
    EXPECT_EQ(f.grid.cell(6, 3), "10.02");
    // 2 + 1 + 3 pieces; the amounts are 6.66 + 3.34 + 10.02 = 20.02.
    EXPECT_EQ(f.totalQuantity.Caption, "6");
    EXPECT_EQ(f.totalAmount.Caption, "20.02");
  });
}

TEST_F(POFormTest, EscOnANewNoteWithLinesAsksBeforeDroppingThem) {
  auto form = newForm();
  const int result = show(*form, [&](TPOForm& f) {
    // Lines typed: Esc asks; No keeps the note and its lines.
    for (int i = 0; i < 2; ++i) scan(f, "4713");
    ASSERT_EQ(f.lineCount(), 1);
    responder().expectForm("TYesNoForm").answer([](ui::TForm& q) {
      EXPECT_NE(q.transcriptText().find("放棄以上資料?"), std::string::npos) << q.transcriptText();
      q.ModalResult = ui::mrCancel;
    });
    f.pressKey(ui::vk::Escape);
    // A result of 0 means that the form is still open after the refusal.
    EXPECT_EQ(f.ModalResult, 0);
    EXPECT_EQ(f.lineCount(), 1);
    // Yes drops them.
    responder().expectForm("TYesNoForm").answer([](ui::TForm& q) { q.ModalResult = ui::mrOk; });
    f.pressKey(ui::vk::Escape);
    EXPECT_EQ(f.ModalResult, ui::mrCancel);
  });
  EXPECT_EQ(result, ui::mrCancel);
  auto empty = newForm();
  // No answer is queued for this form, as Esc on an empty note should close it directly.
  EXPECT_EQ(show(*empty, [](TPOForm& f) { f.pressKey(ui::vk::Escape); }), ui::mrCancel) << "no question for an empty note";
}

TEST_F(POFormTest, TheSaveChecksStopAtTheFirstFaultAndDropLinesBelowAnEmptyRow) {
  auto form = newForm();
  const int result = show(*form, [&](TPOForm& f) {
    // A new form already has 11 grid rows, so the first row check passes and the missing supplier
    // is reported before the missing products.
    expectBox("未選擇供應商.");
    ASSERT_TRUE(f.saveButton.click());
    EXPECT_TRUE(f.searchButton.Focused());
    pickSupplier("大華");
    ASSERT_TRUE(f.searchButton.click());
    expectBox("請先輸入貨品.");
    ASSERT_TRUE(f.saveButton.click());
    scan(f, "4711");
    scan(f, "4712");
    // Index -1 selects no branch. Each step repairs the fault before it, so the next save reaches
    // the next check.
    f.branch.setItemIndex(-1);
    expectBox("未選擇分行.");
    ASSERT_TRUE(f.saveButton.click());
    f.branch.setItemIndex(1);
    // This option is global and would outlast the test, so it is switched back once its message
    // has been seen.
    currentSystemOption.record.inputRemark = true;
    expectBox("請輸入貨單號碼.");
    ASSERT_TRUE(f.saveButton.click());
    currentSystemOption.record.inputRemark = false;
    // A typed line below an empty row goes; a quantity of 0 stops.
    f.grid.Cells[0][5] = f.grid.cell(0, 1);
    // Rows 3 and 4 stay empty, which puts this row 5 below a gap.
    f.grid.Cells[4][5] = "1";
    f.grid.Cells[5][5] = "5";
    f.grid.Cells[4][2] = "0";
    expectBox("第 2 行的數量不能等於0.");
    ASSERT_TRUE(f.saveButton.click());
    EXPECT_EQ(f.ModalResult, 0);
    // Heading and two lines: the row below the gap is gone although the save was refused, so the
    // trimming happens before the quantity check.
    EXPECT_EQ(f.grid.RowCount(), 3);
    f.grid.Cells[4][2] = "-2";  // a return to the supplier passes
    ASSERT_TRUE(f.saveButton.click());
  });
  EXPECT_EQ(result, ui::mrOk);
  PO note;
  form->formToRecord(note);
  EXPECT_EQ(static_cast<std::int32_t>(note.supplier.getOid()), acme);
  // A stamp of 0 means no payment date was set.
  EXPECT_EQ(note.payDate.getStamp(), 0);
  // 1 piece of the first line and -2 of the second.
  EXPECT_EQ(form->totalQuantity.Caption, "-1");
}

TEST_F(POFormTest, AHeldNoteIsKeptReopenedUpdatedInPlaceAndDeleted) {
  {
    auto form = newForm();
    const int result = show(*form, [&](TPOForm& f) {
      // The caption tells what the button will do: show the held notes while there are no lines,
      // save once there is one, and delete when a held note was just reopened.
      EXPECT_EQ(f.toButton.Caption, "顯示暫存單");
      pickSupplier("大華");
      ASSERT_TRUE(f.searchButton.click());
      scan(f, "4711");
      EXPECT_EQ(f.toButton.Caption, "儲存暫存單");
      ASSERT_TRUE(f.toButton.click());
    });
    // The button does not save by itself: the form closes with mrRetry and the caller then stores
    // the note with saveHeldNote().
    ASSERT_EQ(result, ui::mrRetry);
    EXPECT_GT(saveHeldNote(*form, branchOids[1], admin.employee()), 0);
  }
  ASSERT_EQ(heldNotes(), (std::vector<Texts>{{"TP10000", "大華", "1", "5"}}));

  {
    auto form = newForm();
    const int result = show(*form, [&](TPOForm& f) {
      // The chooser's answer and the confirmation are both queued before the one click that raises
      // them.
      chooseHeld("TP10000");
      expectBox("開啟暫存單 TP10000 嗎?");
      ASSERT_TRUE(f.toButton.click());
      EXPECT_EQ(f.toButton.Caption, "刪除暫存單");
      EXPECT_GT(f.heldOid, 0);
      EXPECT_EQ(f.supplier.Text(), "大華");
      EXPECT_EQ(f.lineCount(), 1);
      EXPECT_EQ(f.grid.cell(2, 1), "可樂");
      EXPECT_EQ(f.barcode.Text(), "");
      // One more scan: the note is to be saved again.
      scan(f, "4713");
      // The scan changed the reopened note, so the button goes from delete back to save. The list
      // afterwards shows 2 pieces worth 5 + 3 = 8.
      EXPECT_EQ(f.toButton.Caption, "儲存暫存單");
      ASSERT_TRUE(f.toButton.click());
    });
    ASSERT_EQ(result, ui::mrRetry);
    EXPECT_GE(saveHeldNote(*form, branchOids[1], admin.employee()), STATUS_DONE);
  }
  // The same held note, its barcode unchanged, with both lines.
  ASSERT_EQ(heldNotes(), (std::vector<Texts>{{"TP10000", "大華", "2", "8"}}));

  {
    auto form = newForm();
    const int result = show(*form, [&](TPOForm& f) {
      chooseHeld("TP10000");
      expectBox("開啟暫存單 TP10000 嗎?");
      ASSERT_TRUE(f.toButton.click());
      EXPECT_EQ(f.lineCount(), 2);
      expectBox("刪除暫存單嗎?");
      expectBox("暫存單已成功刪除.");
      ASSERT_TRUE(f.toButton.click());
    });
    // Deleting closes the form with mrCancel, so nothing is left for the caller to save.
    EXPECT_EQ(result, ui::mrCancel);
  }
  EXPECT_TRUE(heldNotes().empty());
}

TEST_F(POFormTest, AStoredNotePrintsWithoutCostsWhenTheShopSaysSoAndLooksUnchangedAfterwards) {
  // A stored note of two lines.
  PO note;
  note.supplier = dbReference<Supplier>(static_cast<oid_t>(acme));
  note.branch = dbReference<Branch>(static_cast<oid_t>(branchOids[1]));
  note.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
  note.remark = "D-77";
  note.ratio = 1;
  const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& c) {
    putString(c, "PO");
    writeRecord(note, c);
    // The line count goes before the lines and must match the number of records written by the
    // loop.
    putValue<std::int32_t>(c, 2);
    for (auto [product, quantity, price] : {std::tuple{productOids[0], 4, 5.5f}, {productOids[2], 2, 3.0f}}) {
      PItem line;
      line.product = dbReference<Product>(static_cast<oid_t>(product));
      line.quantity = quantity;
      line.price = price;
      writeRecord(line, c);
    }
  });
  ASSERT_GT(oid, 0);
  currentSystemOption.record.poPrintCost = false;
  currentSystemOption.record.po4Decimal = true;
  shopName = "測試店";
  auto form = newForm();
  // Hiding the save button before loading makes this a view of a stored note; the print button is
  // then expected and the barcode box is not.
  form->saveButton.Visible = false;
  form->recordToForm(note);
  form->loadLines(oid);
  show(*form, [&](TPOForm& f) {
    EXPECT_TRUE(f.printButton.Visible);
    EXPECT_FALSE(f.barcode.Visible);
    EXPECT_FALSE(f.toButton.Visible);
    EXPECT_TRUE(f.sButton.Visible);
    // The four-decimal option shows in the line cells, while the total keeps two: 4 x 5.50 + 2 x
    // 3.00 = 28.00.
    EXPECT_EQ(f.grid.cell(5, 1), "5.5000");
    EXPECT_EQ(f.grid.cell(6, 1), "22.0000");
    EXPECT_EQ(f.totalAmount.Caption, "28.00");
    // A copy, so that it can be compared with the widths after printing.
    const std::vector<int> widths = f.grid.ColWidths;
    onPreview([](const Texts& lines) {
      std::string all;
      for (const std::string& l : lines) all += l + "\n";
      for (const char* shown : {"測試店", "入貨單", "可樂", "D-77"}) {
        EXPECT_NE(all.find(shown), std::string::npos) << shown << "\n" << all;
      }
      // With costs switched off the supplier's name must be missing too, not just prices and
      // totals.
      for (const char* hidden : {"大華", "5.5000", "22.0000", "入貨價", "總額:", "總成本:", "28.00"}) {
        EXPECT_EQ(all.find(hidden), std::string::npos) << hidden << "\n" << all;
      }
    });
    ASSERT_TRUE(f.printButton.click());
    EXPECT_EQ(f.grid.ColWidths, widths);
    // Labels of the hidden parts must be visible on the form again after printing.
    EXPECT_TRUE(f.supplierLabel.Visible);
    EXPECT_TRUE(f.amountLabel.Visible);
    ASSERT_TRUE(f.sButton.click());
  });
  // The shop name is global; clearing it keeps it out of later tests.
  shopName.clear();
}

TEST_F(POFormTest, AShopOfOneSupplierNeedNotChooseIt) {
  // Removes the second supplier before the form is shown, so that one is left to be found.
  ASSERT_EQ(admin.request(REMOVE,
                          [&](WWWconnection& c) {
                            putString(c, "Supplier");
                            putValue(c, other);
                          }),
            STATUS_DONE);
  auto form = newForm();
  show(*form, [&](TPOForm& f) {
    // The driver picks nothing: name and id must already be there when it starts.
    EXPECT_EQ(f.supplier.Text(), "大華");
    EXPECT_EQ(f.supplierOid, acme);
  });
}

}  // namespace
