// The supplier list and form against a real ZorvantaServer process on a
// loopback port, headless: search filters, numbering, rights, the
// spreadsheet exchange and the form's checks.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "client/records/address_list_form.h"
#include "client/records/supplier_list_form.h"
#include "client/records/supplier_report.h"
#include "client/records/surname_list_form.h"
#include "schema/address_book.h"
#include "schema/goods_received.h"
#include "link/records/setup_orders.h"
#include "client/session/session.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "common/grid_import.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/records/stock_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;
using ui::headless::ModalKind;

// Every test starts from a fresh server, so the suppliers it finds are those it added itself.
// Tests put data in through the admin connection directly and then look at it through the forms,
// which share that same connection.
class SupplierList : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    ASSERT_TRUE(client_test::enterTillFolder(dir.path() + "/client", dir.path() + "/config"));
    currentEmployeeOid = admin.employee();
  }
  void TearDown() override {
    currentEmployeeOid = 0;
    HeadlessTest::TearDown();
  }
  // Returns the new supplier's object id, which fetch and the references in other records take.
  std::int32_t add(const char* id, const char* name, const char* fax = "", const char* email = "") {
    Supplier s;
    s.id = id;
    s.name = name;
    s.fax = fax;
    s.email = email;
    return admin.insert("Supplier", s);
  }
  Supplier fetch(std::int32_t oid) {
    Supplier s;
    // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that returns
    // void.
    EXPECT_EQ(admin.request(SELECT,
                            [oid](WWWconnection& c) {
                              putString(c, "Supplier");
                              putValue(c, oid);
                            }),
              STATUS_DONE);
    readRecord(s, admin.connection());
    return s;
  }
  void open(TSupplierListForm& list) {
    // Set before Show, since showing the list reads it.
    list.connection = &admin.connection();
    list.Show();
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  // The name column without the heading row, in the order the grid shows.
  std::vector<std::string> names(const TSupplierListForm& list) {
    std::vector<std::string> out;
    for (int r = 1; r < list.grid.RowCount(); ++r) out.push_back(list.grid.cell(2, r));
    return out;
  }

  // Declared before admin, which needs its port; it is therefore also destroyed after admin.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
};

TEST_F(SupplierList, SearchBoxesMakeThePlainFilterAndTypedWildcardsAreText) {
  ASSERT_GT(add("1", "50%"), 0);
  ASSERT_GT(add("2", "500"), 0);
  TSupplierListForm list(nullptr);
  open(list);
  EXPECT_EQ(names(list), (std::vector<std::string>{"50%", "500"})) << "read when shown";
  // Spaces around the text are dropped, filled boxes are joined with "and", and empty boxes add
  // nothing to the filter.
  list.id.setText(" 1 ");
  list.telephone.setText("22");
  EXPECT_EQ(list.filterText(), "id like '%1%' and telephone like '%22%'");
  list.id.setText("");
  list.telephone.setText("");
  // Taken as a wildcard the typed % would let "500" match as well, since it also contains 50.
  // Finding "50%" alone shows it is searched as a plain character.
  list.name.setText("50%");
  list.name.pressKey(ui::vk::Return);
  EXPECT_EQ(names(list), (std::vector<std::string>{"50%"}));
  // The quote is doubled so that it stays inside the SQL string: O' becomes O''.
  list.name.setText("O'");
  EXPECT_EQ(list.filterText(), "name like '%O''%'");
}

TEST_F(SupplierList, TheServerNumbersAnEmptyCodeAndTheInsertRightGuardsAddAndImport) {
  // The next number follows the highest numeric code, 1002 + 1 = 1003; "ABC" plays no part in it.
  for (const char* code : {"1001", "1002", "ABC"}) ASSERT_GT(add(code, code), 0);
  TSupplierListForm list(nullptr);
  open(list);
  responder().expectForm("TSupplierForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TSupplierForm&>(f);
    EXPECT_FALSE(form.supplierReport.Visible);
    form.name_.setText("  新供應商 ");
    form.pressKey(ui::vk::F2);
    EXPECT_EQ(form.name_.Text(), "新供應商") << "trimmed";
  });
  list.pressKey(ui::vk::F2);
  ASSERT_EQ(list.totalRecord.Caption, "總數: 4");
  bool found = false;
  // Looks the row up by name, because where the new supplier lands in the list is not what is
  // tested.
  for (int r = 1; r < list.grid.RowCount(); ++r) {
    if (list.grid.cell(2, r) == "新供應商") {
      EXPECT_EQ(list.grid.cell(1, r), "1003");
      found = true;
    }
  }
  EXPECT_TRUE(found);

  // The one action governs three ways in: the button, the F2 key and the import button, which
  // opens no file dialog without the right to insert.
  list.insertAction.setEnabled(false);
  EXPECT_FALSE(list.insertButton.Enabled);
  list.pressKey(ui::vk::F2);
  list.ImportButton.click();
  EXPECT_TRUE(responder().pending().empty()) << "no form and no file dialog";
}

TEST_F(SupplierList, AnExportedSheetComesBackWithEveryFieldInItsPlace) {
  ASSERT_GT(add("A1", "甲公司", "2345 6789", "a@b.hk"), 0);
  TSupplierListForm list(nullptr);
  open(list);
  const std::string sheet = dir.path() + "/suppliers.xls";
  responder().expect(ModalKind::SaveFile).answerText(sheet);
  // The leading 1 is the number of suppliers written. The box comes after the file dialog, so the
  // two are registered in that order.
  expectBox("1資料已成功輸出到", ui::mrNo);
  list.exportButton.click();
  ui::TAdvStringGrid back(nullptr, "back");
  readGridXls(sheet, back, false);
  // The heading row and the one supplier.
  ASSERT_EQ(back.RowCount(), 2);
  EXPECT_EQ(back.cell(0, 0), "編號") << "A1";
  EXPECT_EQ(back.cell(10, 0), "備註") << "K1";
  // Columns count from 0, so 11 of them run from A (0) to K (10). Fax and e-mail are therefore in
  // I (8) and J (9).
  EXPECT_EQ(back.ColCount(), 11) << "nothing in L";
  EXPECT_EQ(back.cell(8, 1), "2345 6789");
  EXPECT_EQ(back.cell(9, 1), "a@b.hk");

  // Read in again: a second supplier with the fax and e-mail where they were.
  responder().expect(ModalKind::OpenFile).answerText(sheet);
  expectBox("1資料已成功由");
  // Importing adds and does not update: code A1 exists already, yet the list grows from 1 to 2.
  list.ImportButton.click();
  ASSERT_EQ(list.totalRecord.Caption, "總數: 2");
  // Both suppliers must hold the same values, so the loop need not know which row is the imported
  // one. The fax is checked on the stored record, fetched by the object id in column 0.
  for (int r = 1; r <= 2; ++r) {
    EXPECT_EQ(list.grid.cell(4, r), "a@b.hk");
    const Supplier s = fetch(std::atoi(list.grid.cell(0, r).c_str()));
    EXPECT_STREQ(s.fax, "2345 6789");
    EXPECT_STREQ(s.email, "a@b.hk");
  }
}

TEST_F(SupplierList, ALongRemarkIsRefusedAndTheNarrowScreenNarrowsTwoColumns) {
  // No connection is given: F2 here checks the fields and sets ModalResult, and in the end gives
  // mrOk without a server.
  TSupplierForm form(nullptr);
  std::string remark;
  for (int i = 0; i < 32768; ++i) remark += "字";
  form.remark.setText(remark);
  form.Show();
  expectBox("客戶資料太長.");
  form.pressKey(ui::vk::F2);
  EXPECT_EQ(form.ModalResult, ui::mrNone);
  EXPECT_TRUE(form.remark.Focused());
  // Two bytes less is enough to pass the length check, as the next complaint is about the pay day.
  // In UTF-8 the character takes 3 bytes, so the text goes from 98304 bytes to 98302.
  remark.resize(remark.size() - 2);
  form.remark.setText(remark);
  // The pay day has the range of a signed byte, -128 to 127: 128 is the first value refused above
  // it, and -128 below is the lowest accepted.
  form.payDay.setText("128");
  expectBox("'128' 不是有效的整數.");
  form.pressKey(ui::vk::F2);
  EXPECT_EQ(form.ModalResult, ui::mrNone);
  form.payDay.setText("-128");
  form.pressKey(ui::vk::F2);
  EXPECT_EQ(form.ModalResult, ui::mrOk);

  for (auto [w, h, name, email] : {std::tuple{800, 600, 200, 80}, std::tuple{1024, 768, 400, 200}}) {
    // The screen size is set before the list is built, because the widths are already checked
    // without showing it, straight after the constructor.
    ui::Screen().Width = w;
    ui::Screen().Height = h;
    TSupplierListForm list(nullptr);
    EXPECT_EQ(list.grid.ColWidths[2], name);
    EXPECT_EQ(list.grid.ColWidths[4], email);
  }
}

TEST_F(SupplierList, ADeleteRefusedForAGoodsReceivedNoteKeepsTheListAsItWas) {
  const std::int32_t used = add("S1", "用中");
  ASSERT_GT(used, 0);
  // The note refers to the supplier, and that reference is what makes the server refuse the
  // delete.
  PO note;
  note.supplier = dbReference<Supplier>(static_cast<oid_t>(used));
  note.branch = dbReference<Branch>(static_cast<oid_t>(admin.addBranch("B1", "總店")));
  ASSERT_GE(admin.request(INSERT,
                          [&note](WWWconnection& c) {
                            // The order of the message is fixed: the class name, the note, then
                            // the number of its lines.
                            putString(c, "PO");
                            writeRecord(note, c);
                            putValue<std::int32_t>(c, 0);  // no lines
                          }),
            STATUS_DONE);
  TSupplierListForm list(nullptr);
  open(list);
  ASSERT_GT(add("S2", "後加"), 0);  // a reload would show it
  expectBox("刪除資料編號 'S1' 嗎?");
  expectBox("無法刪除編號 'S1'");
  // F4 asks first and then reports the refusal. S2 was added behind the list's back, so a total
  // still at 1 shows that a refused delete does not read the list again.
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 1");
  EXPECT_EQ(names(list), (std::vector<std::string>{"用中"}));
}

TEST_F(SupplierList, AnUnseenAddLeavesOneRowWithTheNewObjectIdAndAnUnseenPageItsLoneSupplier) {
  ASSERT_GT(add("1001", "舊"), 0);
  TSupplierListForm list(nullptr);
  // The list is never shown here, so it has read nothing: the grid ends with the heading and the
  // added row, although the server also holds "1001".
  list.connection = &admin.connection();
  responder().expectForm("TSupplierForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TSupplierForm&>(f);
    form.name_.setText("新");
    form.pressKey(ui::vk::F2);
  });
  list.insertActionExecute(nullptr);
  ASSERT_EQ(list.grid.RowCount(), 2);
  const std::int32_t oid = std::atoi(list.grid.cell(0, 1).c_str());
  ASSERT_GT(oid, 0);
  const Supplier s = fetch(oid);
  EXPECT_STREQ(s.name, "新");
  // The form's answer filled in just the name; the employee on the record is the one logged in.
  EXPECT_EQ(static_cast<std::int32_t>(s.employee.getOid()), admin.employee());

  // A picker's page read unseen: a code that matches one supplier takes it.
  list.actionPanel.Visible = false;
  // The code matches the old supplier alone, so it is taken. With the box emptied below, both
  // suppliers match and there is no lone one.
  list.id.setText("1001");
  list.loadPage();
  ASSERT_TRUE(list.loneSupplier());
  EXPECT_EQ(list.chosenSupplier().second, "舊");
  list.id.setText("");
  list.loadPage();
  EXPECT_FALSE(list.loneSupplier());
}

TEST_F(SupplierList, TheFormsPickersFillTheContactAndTheFourAddressLines) {
  ASSERT_GT(admin.insert("Surname", Surname{"陳", "", 0, 0}), 0);
  const char* names[] = {"海怡", "海怡一座", "A座", "12樓", "C室"};
  const char* tables[] = {"AddressCourt", "AddressBuilding", "AddressBlock", "AddressFloor", "AddressRoom"};
  std::int32_t estate = 0;
  // The estate has to go in first, because the building's record carries the object id the estate
  // was given. The other three refer to nothing.
  for (int i = 0; i < 5; ++i) {
    // The building is of the estate.
    const NameRecord r{names[i], "", 0, i == 1 ? estate : 0};
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, tables[i]);
      writeNameRecord(c, tables[i], r);
    });
    ASSERT_GT(oid, 0);
    if (i == 0) estate = oid;
  }
  TSupplierForm form(nullptr);
  form.connection = &admin.connection();
  form.person.setText("李AB");
  form.address1.setText("舊苑");
  form.Show();
  responder().expectForm("TSurnameListForm").answer([](ui::TForm& f) {
    auto& list = dynamic_cast<TSurnameListForm&>(f);
    EXPECT_FALSE(list.actionPanel.Visible);
    EXPECT_EQ(list.chinese.Text(), "李AB");
    // This grid has no heading row: cell 0, 0 is already the surname. The chosen one takes the
    // place of the Latin letters, while the Chinese character before them stays, so "李AB" becomes
    // "李陳".
    list.grid.clickCell(0, 0);
    list.doneButton.click();
  });
  form.XiButton1.click();
  EXPECT_EQ(form.person.Text(), "李陳");

  responder().expectForm("TAddressListForm").answer([](ui::TForm& f) {
    auto& book = dynamic_cast<TAddressListForm&>(f);
    EXPECT_EQ(book.court.Text(), "舊苑");
    // The estate is picked before the building that belongs to it. It stands in row 2 of its grid,
    // while the other four picks are in row 1 of theirs.
    book.grid0.clickCell(1, 2);
    for (ui::TAdvStringGrid* g : {&book.grid1, &book.grid2, &book.grid3, &book.grid4}) g->clickCell(1, 1);
    book.doneButton.click();
  });
  form.addButton.click();
  EXPECT_EQ(form.address1.Text(), "海怡");
  EXPECT_EQ(form.address2.Text(), "海怡一座");
  EXPECT_EQ(form.address3.Text(), "A座");
  // Five picks go into four lines, so floor and room share the last: "12樓" and "C室" give "12樓C室".
  EXPECT_EQ(form.address4.Text(), "12樓C室");
}

TEST_F(SupplierList, TheReportButtonOpensTheOfferedReportForTheSupplierShown) {
  const std::int32_t oid = add("R1", "報表行");
  ASSERT_GT(oid, 0);
  EXPECT_FALSE(TSupplierForm(nullptr).supplierReport.Visible) << "no report offered";
  SupplierReportRequest seen;
  // Offered before the supplier form is created, because the form built earlier without an offer
  // hides its button.
  offerSupplierReport([&seen](const SupplierReportRequest& r) { seen = r; });
  TSupplierListForm list(nullptr);
  open(list);
  responder().expectForm("TSupplierForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TSupplierForm&>(f);
    EXPECT_TRUE(form.supplierReport.Visible);
    form.supplierReport.click();
    f.ModalResult = ui::mrCancel;
  });
  list.pressKey(ui::vk::F3);
  // The offer is global and its callback holds a reference to the local "seen"; it must be
  // withdrawn before this test ends.
  offerSupplierReport({});
  EXPECT_EQ(seen.name, "報表行");
  EXPECT_EQ(seen.supplier, oid);
  EXPECT_EQ(seen.connection, &admin.connection());
}

}  // namespace
