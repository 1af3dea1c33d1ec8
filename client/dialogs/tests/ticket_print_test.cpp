// Kitchen tickets and drink stickers, headless: the forms filled as the
// order screens fill them and printed on the printers a test installs, the
// jobs read back line by line, the QR codes scanned, and the wide option and
// sales-category names asked of a real ZorvantaServer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/catalogue/code_tables.h"
#include "client/dialogs/tests/program_folder_test.h"
#include "client/dialogs/ticket_fr_forms.h"
#include "platform/big5.h"
#include "platform/clock.h"
#include "schema/category_code.h"
#include "schema/order_option.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "testing/shop_server.h"
#include "ui/headless.h"
#include "ui/raw_printer.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Reads byte for byte, so two template files can be compared exactly; a file that cannot be opened
// gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The list grows through a test, so the counts checked below include the jobs of its earlier
// steps.
std::vector<ui::PrintJob>& jobs() { return ui::headless::current().printJobs; }

// Three printers and helpers that fill a form as its callers would. SetUp has to run before a form
// is made, since the form's constructor fills the printer list and looks for its template file.
class TicketTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ui::headless::current().printers = {"Kitchen", "Bar", "Counter"};
    // Index 2 is "Counter", so a form on which no printer is chosen prints there.
    ui::headless::current().defaultPrinterIndex = 2;
  }
  // A name that is not in the list leaves the choice as it was, without failing the test.
  static void choose(TTemplatePrintForm& f, const std::string& printer) {
    for (std::size_t i = 0; i < f.printer.Items.size(); ++i)
      if (f.printer.Items[i] == printer) f.printer.setItemIndex(static_cast<int>(i));
  }
  static void fillTicket(TKitchFRForm& f) {
    // Drops the sample row the constructor leaves in the grid, so only the two rows added here
    // print.
    f.grid.setRowCount(1);
    addGridRow(f, {"1", "牛肉麵X2", "大碗 加辣", "麵食", "120"});
    addGridRow(f, {"2", "水餃X10", "", "麵食", "80"});
    f.label("seatNo").Caption = "A3";
    f.label("itemTotal").Caption = "共 2 項";
    f.label("remark").Caption = "快一點";
    f.label("soCategory").Caption = "內用";
  }
  // A shop's template: the given one with the call number as a QR picture.
  static void saveWithQRCode(void (*build)(ui::TReport&), const std::string& path) {
    ui::TReport shop(nullptr, "shop");
    build(shop);
    ui::TReportBand& title = *shop.findBand("ReportTitle1");
    // The band grows before the picture is placed from its new height: the kitchen title goes from
    // 112 to 222, and the picture, from 116 to 221, stays inside it.
    title.Height += 110;
    shop.addObject(title, ui::TReportObjectKind::Picture, "Picture1", 0, title.Height - 106, 105, 105);
    // The text matters as much as the picture: the form draws the code into Picture1 while it
    // answers invoice_no3, so a template that does not ask for that value gets no code.
    shop.addObject(title, ui::TReportObjectKind::Text, "CallNumber", 120, title.Height - 60, 140, 18).Text =
        "[invoice_no3]";
    ASSERT_TRUE(shop.save(path));
  }
};

TEST_F(TicketTest, AFreshFolderGetsTheBuiltInTicketAndItsLinesPrint) {
  TKitchFRForm form(nullptr);
  ASSERT_TRUE(fs::exists(dir.file("kitchen.fr3")));
  EXPECT_EQ(form.printer.Items, (Lines{"Kitchen", "Bar", "Counter"}));
  EXPECT_EQ(form.printer.ItemIndex(), 2) << "the system's default chosen";
  EXPECT_FALSE(form.fastPrintButton.Visible);
  EXPECT_EQ(form.grid.Cells[8][0], "optionU");
  fillTicket(form);
  choose(form, "Kitchen");
  form.printButtonClick(nullptr);
  ASSERT_EQ(jobs().size(), 1u);
  EXPECT_EQ(jobs()[0].printer, "Kitchen");
  Lines lines = jobs()[0].pages.at(0).lines();
  // Five title lines, two for the first dish and one for the second, whose empty option leaves no
  // line. The seat and the ticket's word stand at the same height and read back as one line.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "座號: A3 廚房");
  // Only the prefix is compared, because the rest is the date and time of the print.
  EXPECT_EQ(lines[1].substr(0, 6), "時間: ");
  EXPECT_EQ(Lines(lines.begin() + 2, lines.end()),
            (Lines{"共 2 項", "快一點", "內用", "1 牛肉麵X2", "大碗 加辣", "2 水餃X10"}));
  // The report's OnAfterPrint clears this; left true, it would make the next print wait.
  EXPECT_FALSE(form.printing);

  // Only the title row: the title band alone.
  form.grid.setRowCount(1);
  // A row count of 1 means no records, so just the five title lines come out.
  form.printButtonClick(nullptr);
  ASSERT_EQ(jobs().size(), 2u);
  EXPECT_EQ(jobs()[1].pages.at(0).lines().size(), 5u);
  EXPECT_EQ(jobs()[1].printer, "Kitchen");
}

TEST_F(TicketTest, TheRemovedLinesTicketStartsAsACopyOfTheLoadedOne) {
  {
    ui::TReport shop(nullptr, "shop");
    buildKitchenTemplate(shop);
    // The changed word marks the shop's own template, so a copy made from the built-in one would
    // not pass.
    shop.findView("Memo2")->Text = "廚房單";
    ASSERT_TRUE(shop.save(dir.file("kitchen.fr3")));
  }
  const std::string loaded = slurp(dir.file("kitchen.fr3"));
  TKitchFRForm form(nullptr);
  fillTicket(form);
  // Printing between the load and the copy shows that the copy holds the template as loaded, with
  // nothing the print put into the report.
  form.printButtonClick(nullptr);
  form.setTemplate("kitchenDel.fr3");
  EXPECT_EQ(slurp(dir.file("kitchenDel.fr3")), loaded);
  EXPECT_EQ(form.templateFile, "kitchenDel.fr3");
  // A file that is there is loaded as it stands.
  {
    ui::TReport del(nullptr, "del");
    buildKitchenTemplate(del);
    del.findView("Memo2")->Text = "取消";
    // Writes over the copy just made. Finding this word on the ticket shows that the second
    // setTemplate read the file instead of replacing it.
    ASSERT_TRUE(del.save(dir.file("kitchenDel.fr3")));
  }
  form.setTemplate("kitchenDel.fr3");
  form.printButtonClick(nullptr);
  EXPECT_EQ(jobs().back().pages.at(0).lines().at(0), "座號: A3 取消");

  // The hidden fast print: ten tickets at once on the chosen printer.
  choose(form, "Bar");
  form.fastPrintButton.Click();
  // One print before the switch of template, one after it and ten from the button.
  ASSERT_EQ(jobs().size(), 12u);
  EXPECT_EQ(jobs().back().printer, "Bar");
}

TEST_F(TicketTest, TheCallNumberAndSetMealGroupAsAQRCode) {
  saveWithQRCode(buildKitchenTemplate, dir.file("kitchen.fr3"));
  saveWithQRCode(buildStickerTemplate, dir.file("bar.fr3"));
  TKitchFRForm kitchen(nullptr);
  TBarFRForm bar(nullptr);
  struct Case {
    std::string package, code;
  };
  // A single digit is padded to two, so package 7 gives U07 and 0 gives U00, while 12 and 123
  // follow the U unchanged.
  const Case cases[] = {{"7", "A12U07"}, {"0", "A12U00"}, {"12", "A12U12"}, {"123", "A12U123"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    // The code is made in the base class both forms share, so each case runs on both.
    for (TTicketFRForm* form : {static_cast<TTicketFRForm*>(&kitchen), static_cast<TTicketFRForm*>(&bar)}) {
      SCOPED_TRACE(form->ClassName());
      form->label("invoice_no3").Caption = "A12";
      form->label("package").Caption = c.package;
      form->printButton.Click();
      // The forms are reused from case to case, so a code left over from the case before would
      // show here.
      EXPECT_EQ(scanPrinted(form->frxReport1.findView("Picture1")->Picture()), Lines{c.code});
      // The picture on the printed page is the code too.
      const ui::PrintedPage& page = jobs().back().pages.at(0);
      ASSERT_EQ(page.pictures.size(), 1u);
      EXPECT_EQ(scanPrinted(*page.pictures[0]), Lines{c.code});
    }
  }
  EXPECT_FALSE(fs::exists(dir.file("data.bmp")));
  EXPECT_FALSE(fs::exists(dir.file("data.jpg")));
  // The built-in templates have no picture: the number prints as text.
  fs::remove(dir.file("kitchen.fr3"));
  // With the shop's file gone, this form writes the built-in template and loads it. Asking for the
  // number must still work when there is no Picture1 to draw in.
  TKitchFRForm plain(nullptr);
  plain.label("invoice_no3").Caption = "A12";
  EXPECT_EQ(askValue(plain, "invoice_no3"), "A12");
  EXPECT_EQ(plain.frxReport1.findView("Picture1"), nullptr);
}

TEST_F(TicketTest, ThreeStickersOnTwoPrintersAndTheWaitForABusyPrint) {
  TBarFRForm bar(nullptr);
  ASSERT_TRUE(fs::exists(dir.file("bar.fr3")));
  bar.label("seatNo").Caption = "B1";
  bar.label("itemTotal").Caption = "3";
  const char* printers[] = {"Bar", "Counter", "Bar"};
  const char* drinks[] = {"紅茶", "綠茶", "奶茶"};
  // One form serves all three stickers: the caller changes the printer and the labels, then prints
  // again.
  for (int i = 0; i < 3; ++i) {
    choose(bar, printers[i]);
    bar.label("item").Caption = std::to_string(i + 1);
    bar.label("productName").Caption = drinks[i];
    // Set each time, because a label keeps its text and 少冰 would otherwise carry over to the third
    // sticker.
    bar.label("option").Caption = i == 1 ? "少冰" : "";
    bar.printButtonClick(nullptr);
  }
  ASSERT_EQ(jobs().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(jobs()[i].printer, printers[i]);
    ASSERT_EQ(jobs()[i].pages.size(), 1u);
    Lines lines = jobs()[i].pages[0].lines();
    // Seat, time, count and name make four lines; a fifth comes only with an option, as on the
    // second sticker.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "座號: B1 貼紙");
    EXPECT_EQ(lines[2], std::to_string(i + 1) + " / 3");
    EXPECT_EQ(lines[3], drinks[i]) << "one record: the name once";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(drinks[i])), 1);
  }
  EXPECT_EQ(jobs()[1].pages[0].lines().at(4), "少冰");

  // A print still on its way (its end never reported) holds the next one
  // 5 seconds on the clock, no more.
  bar.printing = true;
  const std::uint64_t start = platform::clock::tickCount();
  bar.printButtonClick(nullptr);
  // The wait of 5 that printTicket asks for is 5000 ticks here. The print then goes ahead as the
  // fourth job, and its end clears the flag.
  EXPECT_EQ(platform::clock::tickCount() - start, 5000u);
  EXPECT_EQ(jobs().size(), 4u);
  EXPECT_FALSE(bar.printing);
}

TEST_F(TicketTest, APrinterThatCannotBeReachedIsSaidAndTheFormStaysUsable) {
  // The printer's path lies in a folder that does not exist, so it cannot be opened.
  ui::setRawPrinters({{"Kitchen", ui::RawPrinter{dir.file("no-such-folder/printer"), {}, 0}}});
  TKitchFRForm form(nullptr);
  fillTicket(form);
  choose(form, "Kitchen");
  responder().expectMessage("無法列印.").answer(ui::mrOk);
  form.printButtonClick(nullptr);
  ui::setRawPrinters({});
  EXPECT_FALSE(form.printing);
  choose(form, "Counter");
  form.printButtonClick(nullptr);
  // Only the print to "Counter" left a job; the failed one left none.
  EXPECT_EQ(jobs().size(), 1u);
}

// The wide names come from the server: options of a category and a sales
// category, each with its kitchen name in UTF-16.
class TicketNamesTest : public TicketTest {
 protected:
  void SetUp() override {
    TicketTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(till.employee(), 0);
    // The category comes first, because addOption sends its id with each option.
    category = addProductCategory(till, "麵食");
    ASSERT_GT(category, 0);
    large = addOption("大碗", u"大碗");
    // The wide name differs from the narrow one, which shows which of them is read back, and it
    // ends in a character that takes two UTF-16 units.
    spicy = addOption("加辣", u"辣\U0001F336");
    SOCategory dineIn;
    dineIn.name = "堂食";
    storeUnits(dineIn.uniName, u"內用 Eat in");
    dineInOid = till.insert("SOCategory", dineIn);
    ASSERT_GT(dineInOid, 0);
  }
  std::int32_t addOption(const char* name, const std::u16string& wide) {
    ProductCategoryOption o;
    o.name = name;
    storeUnits(o.uniName, wide);
    // The request is the class name, the owning category's id and then the record; the id that
    // comes back is what optionNames later asks by.
    const std::int32_t oid = till.request(INSERT, [&](WWWconnection& con) {
      putString(con, "ProductCategoryOption");
      putValue<std::int32_t>(con, category);
      writeRecord(o, con);
    });
    EXPECT_GT(oid, 0);
    return oid;
  }
  // Declared before the till because members are made in this order and the till needs the port;
  // they go in reverse, so the till ends before its server.
  testing_support::ShopServer server{ZORVANTA_SERVER_604};
  testing_support::ShopTill till{server.port(), "ADMIN", "OPEN"};
  std::int32_t category = 0, large = 0, spicy = 0, dineInOid = 0;
};

TEST_F(TicketNamesTest, OptionAndSalesCategoryNamesAreAskedAsWideTexts) {
  TKitchFRForm form(nullptr);
  form.connection = &till.connection();
  form.soCategoryOid = dineInOid;
  const std::string l = std::to_string(large), s = std::to_string(spicy);
  struct Case {
    std::string ids;
    std::u16string names;
  };
  // A semicolon closes an id and brings a blank after its name, so the first case ends in a blank
  // and the second does not.
  const Case cases[] = {
      {l + ";" + s + ";", u"大碗 辣\U0001F336 "},
      {l + ";" + s, u"大碗 辣\U0001F336"},
      {"", u""},
      {l + ";999999;" + s + ";", u"大碗 辣\U0001F336 "},  // not an option: left out
      {l + ";x;;" + s, u"大碗 辣\U0001F336"},               // no id: nothing asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids);
    EXPECT_EQ(form.optionNames(c.ids), c.names);
    form.grid.setRowCount(2);
    form.grid.Cells[TKitchFRForm::colOptionIds][1] = c.ids;
    // The expected text goes through the same Big5 conversion as the form's answer, so the test
    // does not depend on what becomes of the character outside Big5.
    EXPECT_EQ(askValue(form, "optionU"), platform::utf16ToBig5(c.names));
  }
  std::u16string name;
  ASSERT_TRUE(form.categoryName(name));
  EXPECT_EQ(name, u"內用 Eat in");
  EXPECT_EQ(askValue(form, "soCategoryU"), "內用 Eat in");
  // A sales category the server does not know leaves the value as it was.
  form.soCategoryOid = 999999;
  EXPECT_EQ(askValue(form, "soCategoryU"), "untouched");
  // Without a connection nothing is asked.
  form.connection = nullptr;
  // The two values differ here: optionNames gives an empty text that is stored, while categoryName
  // reports failure and the value is not written.
  EXPECT_EQ(askValue(form, "optionU"), "");
  EXPECT_EQ(askValue(form, "soCategoryU"), "untouched");

  // The sticker reads its ids from its label, and prints them.
  {
    ui::TReport shop(nullptr, "shop");
    buildStickerTemplate(shop);
    shop.findView("Memo6")->Text = "[optionU] / [soCategoryU]";
    ASSERT_TRUE(shop.save(dir.file("bar.fr3")));
  }
  TBarFRForm bar(nullptr);
  bar.connection = &till.connection();
  bar.soCategoryOid = dineInOid;
  // On the sticker form this label holds ids, not names. One id without a semicolon leaves no
  // extra blank before the slash.
  bar.label("optionU").Caption = l;
  bar.productUniName = u"牛肉麵";
  EXPECT_EQ(askValue(bar, "productUniName"), "牛肉麵");
  bar.printButtonClick(nullptr);
  Lines lines = jobs().back().pages.at(0).lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "大碗 / 內用 Eat in"), lines.end());
}

}  // namespace
