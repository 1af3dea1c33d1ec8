// The list and record-form bases with the catalogue's code tables, driven
// as the back office uses them: a real ZorvantaServer process on a loopback
// port, the forms headless, clicks and keys, dialogs answered through the
// responder; what was stored is read back with a raw administrator's link.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/catalogue/code_tables.h"
#include "client/forms/list_form_base.h"
#include "client/catalogue/product_categories.h"
#include "common/dialogs.h"
#include "common/grid_export.h"
#include "schema/order_option.h"
#include "client/orders/core/link_exchange.h"
#include "client/session/session.h"
#include "client/tests/product_shop.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "schema/category_code.h"
#include "schema/client/local_tables.h"
#include "schema/held_order.h"
#include "schema/payment_method.h"
#include "schema/sales_order.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/search_word.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// A paged list of products searched by name: the face the bases need.
class TTestProductList : public TPagedListForm {
  UI_CLASS(TTestProductList, TPagedListForm)
  explicit TTestProductList(ui::TComponent* owner) : TPagedListForm(owner) {
    table = "Product";
    // Column widths are stored under this number. ColumnWidthsAreKeptInListModeOnly queries the
    // local table for type 40, so the two must change together.
    widthType = 40;
    ui::kit::Row(filterPanel, 8, 8, 28).add(name, 200).add(searchButton, 80);
    // The base's key handler is bound to the name box, so that Return there starts a search just
    // as the search button does.
    name.OnKeyPress = std::bind_front(&TPagedListForm::searchKeyPress, this);
    // Sixteen columns: one of width 1, three with titles and twelve of width 0. The name is column
    // 3, which the filter and width tests read by index, and the width test expects sixteen stored
    // rows.
    columns({{"", 1}, {"編號", 100}, {"條碼", 120}, {"貨品名稱", 200}, {"", 0}, {"", 0}, {"", 0}, {"", 0},
             {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}});
  }
  ui::TEdit name{this, "name"};

 protected:
  void putParameters(WWWconnection& con) override { putValue<std::int32_t>(con, 0); }
  std::vector<std::string> conditions() const override {
    // The list has one condition whatever was typed; an empty box gives an empty string instead of
    // a pattern. likeCondition turns the typed text into the condition.
    return {name.Text().empty() ? std::string() : likeCondition("name", name.Text())};
  }
  // Ordering by code makes the rows predictable: the paging test counts on P01 opening the first
  // page and P26 the second.
  std::string orderClause() const override { return "id"; }
  // No record form is offered, since the tests on this list page, search, delete and change widths
  // but do not open a record.
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool) override { return nullptr; }
};

// Fixture with its own server process, an administrator's link and a till folder for each test.
// Forms under test share that one link with the raw requests, so a reply has to be read before the
// next request is sent. Dialogs are answered from a queue that a test fills before the key or
// click that opens them.
class CatalogueLists : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    // The folder lies inside the temporary directory, so local tables written by one test are not
    // found by another.
    folder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(folder, dir.path() + "/config"));
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    // The local database is global and outlives the fixture. A test that opened it, as the width
    // test does, must not leave it open for the next one.
    if (localDatabase().isOpen()) localDatabase().close();
  }
  WWWconnection& link() { return admin.connection(); }
  // Sends one command whose body is written by build and returns the server's leading number: a
  // count for LISTRECORD, the new oid for an INSERT that succeeds, STATUS_DONE for a good SELECT.
  // What follows that number stays on link() for the caller to read.
  std::int32_t ask(std::int32_t command, const std::function<void(WWWconnection&)>& build) {
    return admin.request(command, build);
  }
  std::int32_t addProduct(const std::string& id, const std::string& name) {
    // The first product brings its category into being and later ones share it. Tests also use the
    // member afterwards, for example to add an option to the same category.
    if (category == 0) category = product_shop::addCategory(admin, "餐點");
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    p.id = id.c_str();
    p.name = name.c_str();
    // The order of the writes is the request's layout: table name, record, then the three trailing
    // values. Moving one would make the server read the following fields wrongly.
    return ask(INSERT, [&](WWWconnection& c) {
      putString(c, "Product");
      writeRecord(p, c);
      putValue<std::int32_t>(c, 0);
      putString(c, "");
      putValue<std::int32_t>(c, 0);
    });
  }
  // A held order's line uses the product (its delete is then refused).
  void useInAnOrder(std::int32_t product) {
    // Takes the oid of the first branch the server lists, or 0 when it lists none.
    const std::int32_t branch = ask(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); }) > 0
                                    ? getValue<std::int32_t>(link())
                                    : 0;
    TO to;
    to.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    to.transDate = dbDateTime::fromTime(0);
    TItem line;
    line.product = dbReference<Product>(static_cast<oid_t>(product));
    line.quantity = 1;
    line.price = 10.0f;
    EXPECT_GT(ask(INSERT,
                  [&](WWWconnection& c) {
                    putString(c, "TO");
                    writeRecord(to, c);
                    // The count of lines goes ahead of the lines themselves, so it must stay 1 as
                    // long as one line is written.
                    putValue<std::int32_t>(c, 1);
                    writeRecord(line, c);
                    putValue<std::int32_t>(c, 0);
                  }),
              0);
  }
  // The set-meal types as the server lists them: code and name.
  std::vector<std::pair<std::string, std::string>> brands() {
    std::vector<std::pair<std::string, std::string>> out;
    const std::int32_t n = ask(LISTRECORD, [](WWWconnection& c) { putString(c, "ProductBrand"); });
    for (std::int32_t i = 0; i < n; ++i) {
      // The oid comes first in each row and is read just to reach the code and name behind it.
      getValue<std::int32_t>(link());
      // The code is read in a statement of its own. Two reads as arguments of one call could run
      // in either order, which would swap code and name.
      std::string code = ::getString(link());
      out.emplace_back(code, ::getString(link()));
    }
    return out;
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) {
    // Queues the answer for a yes/no box that opens later. The text need only occur somewhere in
    // the box, so callers may give just a part of the message. Both values are captured by copy
    // because the handler runs after this method has returned.
    responder().expectForm("TYesNoForm").answer([text, answer](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = answer;
    });
  }
  template <class Form>
  void expectRecordForm(const char* className, std::function<void(Form&)> driver) {
    // Queues a driver that runs while the record form is open. The cast to a reference throws if
    // the form is of another class, so a wrong form cannot pass unnoticed.
    responder().expectForm(className).answer([driver](ui::TForm& f) { driver(dynamic_cast<Form&>(f)); });
  }

  // The order of these members matters: the server must be built before admin, whose initializer
  // asks it for its port.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  std::string folder;
  std::int32_t category = 0;
};

// ---- paging ---------------------------------------------------------------------------

TEST_F(CatalogueLists, PagesStepByTheLargestPageAndASearchStartsAgain) {
  for (int i = 1; i <= 60; ++i) {
    char id[8];
    // Two digits with a leading zero make the text order of the codes the same as their number
    // order, so P02 comes before P10.
    std::snprintf(id, sizeof id, "P%02d", i);
    ASSERT_GT(addProduct(id, std::string("貨品") + id), 0);
  }
  TTestProductList list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadPage();
  EXPECT_EQ(list.totalRecord.Caption, "總數: 60");
  // Sixty products at 25 a page give 1-25, 26-50 and 51-60. The previous action is off on the
  // first page and the next action on the last.
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 1-25");
  EXPECT_FALSE(list.prevAction.Enabled());
  EXPECT_EQ(list.grid.cell(1, 1), "P01");
  ASSERT_TRUE(list.nextButton.click());
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 26-50");
  ASSERT_TRUE(list.nextButton.click());
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 51-60");
  EXPECT_FALSE(list.nextAction.Enabled());
  // The heading row and the ten products P51 to P60.
  EXPECT_EQ(list.grid.RowCount(), 11);
  // Back by 25, not by the short last page.
  ASSERT_TRUE(list.previousButton.click());
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 26-50");
  EXPECT_EQ(list.grid.cell(1, 1), "P26");
  // Forward to the third page again, so that the search below starts from an offset other than 0.
  ASSERT_TRUE(list.nextButton.click());
  // A search from the third page starts at the first.
  list.name.setText("貨品P5");
  list.name.pressKey(ui::vk::Return);
  EXPECT_EQ(list.pageOffset, 0);
  // The pattern fits P50 to P59, which is ten names. P05 does not fit because its zero stands
  // between the P and the 5.
  EXPECT_EQ(list.totalRecord.Caption, "總數: 10");
  EXPECT_FALSE(list.prevAction.Enabled());
  // Nothing found.
  list.name.setText("沒有這個");
  ASSERT_TRUE(list.searchButton.click());
  EXPECT_EQ(list.totalRecord.Caption, "總數: 0");
  // With no rows the first number is still the offset plus one and the second is the offset plus
  // the row count, hence 1-0.
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 1-0");
  EXPECT_FALSE(list.prevAction.Enabled());
  EXPECT_FALSE(list.nextAction.Enabled());
}

TEST_F(CatalogueLists, TypedQuotesAndWildcardsAreTextInTheFilter) {
  // Some names are decoys: 500 would be found by 50% if the percent sign were a wildcard, and AXB
  // by A_B if the underscore were one.
  for (const char* n : {"O'Brien", "50%", "500", "A_B", "AXB"}) ASSERT_GT(addProduct(n, n), 0);
  TTestProductList list(nullptr);
  list.connection = &link();
  list.Show();
  struct Case {
    const char* typed;
    std::vector<std::string> found;
  };
  // Each typed text must find just the names that contain it literally. A lone quote finds
  // O'Brien, while the text shaped like a further condition finds nothing instead of the whole
  // table.
  const Case cases[] = {
      {"O'Brien", {"O'Brien"}}, {"50%", {"50%"}}, {"A_B", {"A_B"}}, {"'", {"O'Brien"}}, {"!", {}},
      {"' or 1=1 or name like '", {}},
  };
  for (const Case& c : cases) {
    list.name.setText(c.typed);
    ASSERT_TRUE(list.searchButton.click());
    std::vector<std::string> names;
    // Row 0 holds the headings, so names are collected from row 1. An empty result leaves the
    // vector empty, which is what the last two cases expect.
    for (int r = 1; r < list.grid.RowCount(); ++r) names.push_back(list.grid.cell(3, r));
    EXPECT_EQ(names, c.found) << c.typed << " -> " << list.filterText();
  }
}

TEST_F(CatalogueLists, SeveralRowsAreDeletedOneByOneAndARefusalDoesNotStopTheOthers) {
  std::vector<std::int32_t> oids;
  for (const char* n : {"A1", "A2", "A3", "A4"}) oids.push_back(addProduct(n, n));
  // oids[1] is A2, the second of the four products, and it lies among the rows marked below.
  useInAnOrder(oids[1]);
  TTestProductList list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadPage();
  ASSERT_EQ(list.grid.RowCount(), 5);
  // Rows 1 to 3 are A1, A2 and A3; A4 stays unmarked and must survive.
  for (int r : {1, 2, 3}) list.markRow(r, true);
  // One question covers the three rows, then one box reports the row that was refused. A1 and A3
  // go without a box of their own.
  expectBox("刪除 3 個資料嗎?", ui::mrOk);
  expectBox("無法刪除編號 'A2'");
  list.pressKey(ui::vk::F4);
  // The heading, the refused A2 and the unmarked A4 remain. That A3 is gone shows the deleting
  // went on after A2.
  ASSERT_EQ(list.grid.RowCount(), 3);
  EXPECT_EQ(list.grid.cell(1, 1), "A2");
  EXPECT_EQ(list.grid.cell(1, 2), "A4");
  // Picker mode: the keys do nothing.
  list.actionPanel.Visible = false;
  // No answer is queued here, so a delete question would have nothing to answer it.
  list.pressKey(ui::vk::F4);
  EXPECT_TRUE(responder().pending().empty());
}

TEST_F(CatalogueLists, ColumnWidthsAreKeptInListModeOnly) {
  ASSERT_GT(addProduct("A1", "A1"), 0);
  // Widths are kept in the till's local database, not on the server, so it has to be open before a
  // list is shown and closed.
  localDatabase().open((folder + "/ZorvantaClient.jov").c_str());
  ASSERT_TRUE(localDatabase().isOpen());
  {
    TTestProductList list(nullptr);
    list.connection = &link();
    list.loadPage();
    // Hiding the action panel is what makes the list a picker. It is done before ShowModal so that
    // the whole showing, including the close, runs in that mode.
    list.actionPanel.Visible = false;
    list.Hide();
    responder().expectForm("TTestProductList").answer([](ui::TForm& f) {
      auto& l = dynamic_cast<TTestProductList&>(f);
      // The width is changed while the form is open and Escape closes it, which is the moment a
      // list in list mode would store its widths.
      l.grid.ColWidths[3] = 333;
      l.pressKey(ui::vk::Escape);
    });
    list.ShowModal();
  }
  const std::int8_t type = 40;
  dbQuery q;
  // The comma belongs to the query expression: it adds the value of type as a parameter after the
  // text.
  q = "type=", type;
  {
    // The inner block ends this cursor's life before the lists below write to the same table.
    dbCursor<ColWidth> rows;
    EXPECT_EQ(rows.select(q), 0u) << "a picker stores nothing";
  }
  // Round 0 sets column 3 to 250. Round 1, a new form, must come up with 250 and leaves 251
  // behind.
  for (int round = 0; round < 2; ++round) {
    TTestProductList list(nullptr);
    list.connection = &link();
    responder().expectForm("TTestProductList").answer([round](ui::TForm& f) {
      auto& l = dynamic_cast<TTestProductList&>(f);
      if (round == 1) EXPECT_EQ(l.grid.ColWidths[3], 250) << "restored at show";
      l.grid.ColWidths[3] = 250 + round;
      l.pressKey(ui::vk::Escape);
    });
    list.ShowModal();
  }
  dbCursor<ColWidth> rows;
  // Two closings with sixteen columns leave sixteen rows, not thirty-two: the second storing
  // replaces the first.
  ASSERT_EQ(rows.select(q), 16u) << "replaced, one row a column";
  // A select that found rows already stands on the first one, so the loop looks at the current row
  // before it moves on.
  do {
    if (rows.current()->col == 3) EXPECT_EQ(rows.current()->width, 251);
  } while (rows.next());
  // Ends the transaction the reading was done in, before TearDown closes the database.
  localDatabase().commit();
}

// ---- set-meal types ------------------------------------------------------------------------

TEST_F(CatalogueLists, ANewSetMealTypeIsNumberedByTheServerAndOutOfRangeQuantitiesSendNothing) {
  TProductBrandListForm list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadList();
  // The heading row alone: the new server has no set-meal types yet.
  ASSERT_EQ(list.grid.RowCount(), 1);
  // The driver is queued first, because the F2 below does not return until the record form has
  // been dealt with.
  expectRecordForm<TProductBrandForm>("TProductBrandForm", [this](TProductBrandForm& f) {
    // The code box is locked for a new type, since the server gives the number.
    EXPECT_FALSE(f.id.Enabled);
    f.name_.setText("雙人餐");
    f.minQty.setText("300");
    // Refused before any request; the form stays.
    expectBox("'300' 不是有效的整數.");
    f.pressKey(ui::vk::F2);
    // mrNone means the form was not closed by the refused F2, and the focus goes to the box to
    // correct.
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    EXPECT_TRUE(f.minQty.Focused());
    f.minQty.setText("2");
    // The same form is sent again with a quantity in range; the entered name is still there.
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F2);
  ASSERT_EQ(list.grid.RowCount(), 2);
  // The form sent no typed code, so 101 in the list is the server's own number.
  EXPECT_EQ(list.grid.cell(1, 1), "101");
  EXPECT_EQ(list.grid.cell(2, 1), "雙人餐");
  // Read back over the raw link: exactly one type is stored, so the refused attempt left nothing
  // behind.
  EXPECT_EQ(brands(), (std::vector<std::pair<std::string, std::string>>{{"101", "雙人餐"}}));
}

TEST_F(CatalogueLists, ARefusedInsertComesBackWithTheEntriesAndCancelSendsNothing) {
  // A type with this name is put on the server first, so that the form's insert of the same name
  // is refused.
  ProductBrand taken;
  taken.name = "家庭餐";
  ASSERT_GE(ask(INSERT,
                [&](WWWconnection& c) {
                  putString(c, "ProductBrand");
                  writeRecord(taken, c);
                }),
            STATUS_DONE);
  TProductBrandListForm list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadList();
  int shown = 0;
  // One F2 on the list leads to three showings. The first types the name and sends it, the second
  // finds the name still entered and sends it again, and the third cancels. Form and box answers
  // are queued alternately because they are used up in that order.
  for (int i = 0; i < 3; ++i) {
    expectRecordForm<TProductBrandForm>("TProductBrandForm", [&shown, i](TProductBrandForm& f) {
      ++shown;
      if (i == 0) f.name_.setText("家庭餐");
      // Checked on all three showings. In the second and third nothing was typed, so the name must
      // have come back with the form.
      EXPECT_EQ(f.name_.Text(), "家庭餐");
      if (i < 2) f.pressKey(ui::vk::F2);
      else f.pressKey(ui::vk::Escape);
    });
    if (i < 2) expectBox("編號已存在.");
  }
  list.pressKey(ui::vk::F2);
  // No fourth form opens after Escape, and the one stored type is still the one inserted at the
  // start.
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(brands().size(), 1u);
}

TEST_F(CatalogueLists, ASetMealTypeChangedMeanwhileIsNotStored) {
  ProductBrand b;
  b.name = "午餐";
  const std::int32_t oid = ask(INSERT, [&](WWWconnection& c) {
    putString(c, "ProductBrand");
    writeRecord(b, c);
  });
  ASSERT_GT(oid, 0);
  TProductBrandListForm list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadList();
  ASSERT_EQ(list.grid.RowCount(), 2);
  // The driver runs after the form has fetched its record and before it stores it, which is the
  // gap in which the other change has to fall.
  expectRecordForm<TProductBrandForm>("TProductBrandForm", [&](TProductBrandForm& f) {
    // Another till changes it while this form is open.
    ProductBrand other;
    other.name = "早午餐";
    // An update sends the whole record, so the code the server gave is sent again along with the
    // new name.
    other.id = "101";
    EXPECT_EQ(ask(UPDATE,
                  [&](WWWconnection& c) {
                    putString(c, "ProductBrand");
                    putValue(c, oid);
                    writeRecord(other, c);
                  }),
              STATUS_DONE);
    // The form still holds the version it fetched before the other update, so its own store is the
    // one refused.
    f.name_.setText("晚餐");
    expectBox("版本錯誤, 這資料已被其他用戶更改了.");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  // The first change stands and the form's name did not overwrite it.
  EXPECT_EQ(brands().front().second, "早午餐");
}

// ---- option groups and sales categories -----------------------------------------------------

TEST_F(CatalogueLists, AnOptionGroupNeedsItsCodeAndARefusedDeleteNamesTheCode) {
  TOptionCategoryListForm list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadList();
  // This list offers no change button; the test uses adding and deleting.
  EXPECT_FALSE(list.updateButton.Visible);
  expectRecordForm<TOptionCategoryForm>("TOptionCategoryForm", [this](TOptionCategoryForm& f) {
    // The name is filled in but the code is not, so the first F2 stops at the code and puts the
    // focus there.
    f.name_.setText("甜度");
    expectBox("請輸入群組編號");
    f.pressKey(ui::vk::F2);
    EXPECT_TRUE(f.id.Focused());
    // Typed in small letters; the list shows the stored code as S1.
    f.id.type("s1");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F2);
  ASSERT_EQ(list.grid.RowCount(), 2);
  EXPECT_EQ(list.grid.cell(1, 1), "S1");
  // The link breaks: the refusal names the group's code.
  admin.connection().socket->shutdown();
  expectBox("刪除資料 '甜度' 嗎?", ui::mrOk);
  // The text ends after the code because expectBox looks for a part and the rest of the message is
  // left open.
  expectBox("無法刪除 'S1");
  list.pressKey(ui::vk::F4);
  // The row stays in the list when the delete did not go through.
  EXPECT_EQ(list.grid.RowCount(), 2);
}

TEST_F(CatalogueLists, ASalesCategorysKitchenNameTravelsAsUtf16) {
  struct Case {
    std::u16string kitchen;
    std::size_t bytes;
  };
  int n = 0;
  // The lengths are in bytes. Nothing gives 0, two ordinary characters give 2 x 2 = 4, and the
  // single character U+20B9F also gives 4 because UTF-16 needs a surrogate pair for it.
  for (const Case& c : {Case{u"", 0}, Case{u"外賣", 4}, Case{u"\U00020B9F", 4}}) {
    TSOCategoryForm form(nullptr);
    form.name_.setText("類別" + std::to_string(++n));
    form.uniName.setText(c.kitchen);
    const std::int32_t stored = ask(INSERT, [&](WWWconnection& con) {
      putString(con, "SOCategory");
      // The form writes its own record onto the link, so its conversion of the kitchen name is
      // what gets tested.
      form.putRecord(con);
    });
    ASSERT_GT(stored, 0) << n;
    // The record is selected twice because reading uses up the reply: once as a raw record to
    // count the bytes, once through a form to see the text return.
    ASSERT_EQ(ask(SELECT,
                  [&](WWWconnection& con) {
                    putString(con, "SOCategory");
                    putValue(con, stored);
                  }),
              STATUS_DONE);
    SOCategory back;
    readRecord(back, link());
    EXPECT_EQ(back.uniName.length(), c.bytes) << n;
    TSOCategoryForm shown(nullptr);
    ASSERT_EQ(ask(SELECT,
                  [&](WWWconnection& con) {
                    putString(con, "SOCategory");
                    putValue(con, stored);
                  }),
              STATUS_DONE);
    shown.getRecord(link());
    EXPECT_EQ(shown.uniName.Text(), c.kitchen);
  }
}

// ---- product categories ---------------------------------------------------------------------

TEST_F(CatalogueLists, PointsRowsStayInAmountOrderAndTravelWithANewCategoryThatTakesNoOptionsYet) {
  TProductCategoryListForm list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadList();
  ASSERT_EQ(list.grid.RowCount(), 1);
  // Queues one answer to the input dialog. A row of points opens that dialog twice, for the amount
  // and then for the points, so the calls come in pairs.
  auto typed = [this](const std::string& text) {
    responder().expectForm("TInputForm").answer([text](ui::TForm& f) {
      dynamic_cast<TInputForm&>(f).inputText.setText(text);
      f.ModalResult = ui::mrOk;
    });
  };
  expectRecordForm<TProductCategoryForm>("TProductCategoryForm", [&](TProductCategoryForm& f) {
    f.name_.setText("飲品");
    // Entered as 100, 50, 100. The rows end up as 50, 100, 100, and the two equal amounts keep
    // their order of entry: points 1 in row 2 and points 3 in row 3.
    for (auto [amount, points] : {std::pair{"100", "1"}, {"50", "2"}, {"100", "3"}}) {
      typed(amount);
      typed(points);
      ASSERT_TRUE(f.insertButton.click());
    }
    // Two spellings of zero, so the check must look at the number and not the text. No answer for
    // the points is queued, as the amount is refused before they are asked for.
    for (const char* zero : {"0.0", "00"}) {
      typed(zero);
      expectBox("金額必須大過0.");
      ASSERT_TRUE(f.insertButton.click());
    }
    // The heading and the three accepted rows; the two zeros added none.
    ASSERT_EQ(f.grid.RowCount(), 4);
    EXPECT_EQ(f.grid.cell(0, 1), "50.00");
    EXPECT_EQ(f.grid.cell(1, 2), "1.00");
    EXPECT_EQ(f.grid.cell(1, 3), "3.00");
    // Options wait until the category is stored.
    expectBox("必須先儲存建立, 才能加入選項.");
    // The category has no oid on the server yet for an option to belong to.
    ASSERT_TRUE(f.XiButton1.click());
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F2);
  ASSERT_EQ(list.grid.RowCount(), 2);
  // Column 0 of the list carries the oid, which the request below needs to fetch the record.
  const std::int32_t oid = std::atoi(list.grid.cell(0, 1).c_str());
  ASSERT_EQ(ask(SELECT,
                [&](WWWconnection& c) {
                  putString(c, "ProductCategory");
                  putValue(c, oid);
                }),
            STATUS_DONE);
  ProductCategory stored;
  readRecord(stored, link());
  // After the record come the number of options and then the number of points rows. With no
  // options the second count follows at once.
  EXPECT_EQ(getValue<std::int32_t>(link()), 0) << "no options";
  ASSERT_EQ(getValue<std::int32_t>(link()), 3);
  std::vector<float> amounts;
  for (int i = 0; i < 3; ++i) {
    ProductCoupon row;
    readRecord(row, link());
    amounts.push_back(row.price);
  }
  // The order made in the grid is also the order stored.
  EXPECT_EQ(amounts, (std::vector<float>{50.0f, 100.0f, 100.0f}));
}

// An option's price or a points amount typed as letters: the system's
// message, the dialog stays, nothing reaches the server, and the link's
// next request goes out clean (the category and its options read back).
TEST_F(CatalogueLists, LettersForAPriceOrPointsAreRefusedAndTheNextRequestIsAnsweredRight) {
  // A local category, separate from the fixture's member of the same name, which stays 0 here.
  const std::int32_t category = product_shop::addCategory(admin, "餐點");
  ASSERT_GT(category, 0);
  ProductCategoryOption big;
  big.name = "大份";
  big.price = 10.0f;
  big.show = true;
  ASSERT_GT(ask(INSERT,
                [&](WWWconnection& c) {
                  putString(c, "ProductCategoryOption");
                  // The oid of the owning category goes between the table name and the option's
                  // record.
                  putValue(c, category);
                  writeRecord(big, c);
                }),
            0);
  TProductCategoryListForm list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadList();
  // Clears a box as a user would, from the end backwards, and then types. The keys go through the
  // box's own handling, and a failed ASSERT leaves just this helper, not the test.
  const auto typedInto = [](ui::TEdit& box, const std::string& text) {
    ASSERT_TRUE(box.click());
    box.pressKey(ui::vk::End);
    while (!box.Text().empty()) box.pressKey(ui::vk::Back);
    box.type(text);
  };
  // Queues the handling of one option dialog: a price of letters, the refusal, then Escape. The
  // price is copied because the handler runs later.
  const auto optionDialog = [&](const std::string& price) {
    responder().expectForm("TProductCategoryOptionForm").answer([&, price](ui::TForm& d) {
      auto& option = dynamic_cast<TProductCategoryOptionForm&>(d);
      // A new option has no name yet and gets one, so that the price is the one thing to refuse.
      // The stored option keeps its own name.
      if (option.name_.Text().empty()) typedInto(option.name_, "加蛋");
      typedInto(option.price, price);
      expectBox("'" + price + "' 不是有效的浮點數值.");
      option.pressKey(ui::vk::F2);
      EXPECT_EQ(option.ModalResult, ui::mrNone) << "the dialog stays";
      // The box was used up while the dialog was still open.
      EXPECT_TRUE(responder().pending().empty());
      option.pressKey(ui::vk::Escape);
    });
  };
  expectRecordForm<TProductCategoryForm>("TProductCategoryForm", [&](TProductCategoryForm& f) {
    ASSERT_EQ(f.ogrid.RowCount(), 2);
    // A new option, then the stored one changed, each with letters for a price.
    optionDialog("abc");
    ASSERT_TRUE(f.XiButton1.click());
    f.ogrid.setRow(1);
    optionDialog("12a");
    ASSERT_TRUE(f.XiButton3.click());
    EXPECT_EQ(f.ogrid.RowCount(), 2);
    EXPECT_EQ(f.ogrid.cell(1, 1), "大份");
    // Points typed as letters: the message, no row.
    responder().expectForm("TInputForm").answer([](ui::TForm& in) {
      // The amount is valid, so the refusal below can come from the points alone.
      dynamic_cast<TInputForm&>(in).inputText.type("100");
      in.ModalResult = ui::mrOk;
    });
    responder().expectForm("TInputForm").answer([](ui::TForm& in) {
      dynamic_cast<TInputForm&>(in).inputText.type("X");
      in.ModalResult = ui::mrOk;
    });
    // What the handler throws, the window layer shows in the system's box.
    responder().expectMessage("'X' 不是有效的浮點數值.");
    ASSERT_TRUE(f.insertButton.click());
    // Just the heading row: an amount whose points were refused is not kept as half a row.
    EXPECT_EQ(f.grid.RowCount(), 1);
    EXPECT_TRUE(responder().pending().empty());
    f.pressKey(ui::vk::Escape);
  });
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
  // An answer left in the queue would mean that an expected dialog did not open.
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  // The link answers its next request right: the category list reloads whole.
  list.loadList();
  ASSERT_EQ(list.grid.RowCount(), 2);
  EXPECT_EQ(list.grid.cell(2, 1), "餐點");
  ASSERT_EQ(ask(SELECT,
                [&](WWWconnection& c) {
                  putString(c, "ProductCategory");
                  putValue(c, category);
                }),
            STATUS_DONE);
  ProductCategory back;
  readRecord(back, link());
  // The count of options follows the record, then each option begins with its name. One option
  // named as before shows that neither refused price was stored.
  EXPECT_EQ(getValue<std::int32_t>(link()), 1) << "the one option, unchanged";
  EXPECT_EQ(std::string(::getString(link())), "大份");
}

TEST_F(CatalogueLists, OptionsMoveOnTheServerRowByRowAndTheEndsDoNotMove) {
  const std::int32_t category = product_shop::addCategory(admin, "餐點");
  ASSERT_GT(category, 0);
  // Inserted in this order, the options take rows 1, 2 and 3.
  for (const char* n : {"大份", "加蛋", "少冰"}) {
    ProductCategoryOption o;
    o.name = n;
    o.show = true;
    ASSERT_GT(ask(INSERT,
                  [&](WWWconnection& c) {
                    putString(c, "ProductCategoryOption");
                    putValue(c, category);
                    writeRecord(o, c);
                  }),
              0);
  }
  TProductCategoryListForm list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadList();
  expectRecordForm<TProductCategoryForm>("TProductCategoryForm", [&](TProductCategoryForm& f) {
    ASSERT_EQ(f.ogrid.RowCount(), 4);
    EXPECT_EQ(f.ogrid.cell(1, 1), "大份");
    // The first cannot go up, the last cannot go down: nothing is asked.
    f.ogrid.setRow(1);
    // Neither click has an answer queued, and the checks below find both ends where they were.
    ASSERT_TRUE(f.upOption.click());
    f.ogrid.setRow(3);
    ASSERT_TRUE(f.nextOption.click());
    EXPECT_EQ(f.ogrid.cell(1, 1), "大份");
    EXPECT_EQ(f.ogrid.cell(1, 3), "少冰");
    f.ogrid.setRow(1);
    // Row 1 changes places with row 2, and the selection moves along with the option to row 2.
    ASSERT_TRUE(f.nextOption.click());
    EXPECT_EQ(f.ogrid.cell(1, 2), "大份");
    EXPECT_EQ(f.ogrid.Row(), 2);
    // An unused option goes.
    f.ogrid.setRow(3);
    // The fee is taken from the grid, so the expected question has the same number format as the
    // row.
    expectBox("刪減 '少冰' 費用 '" + f.ogrid.cell(2, 3) + "' 嗎?");
    ASSERT_TRUE(f.XiButton2.click());
    EXPECT_EQ(f.ogrid.RowCount(), 3);
    f.pressKey(ui::vk::Escape);
  });
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
  // The server keeps the new order although the dialog was cancelled.
  ASSERT_EQ(ask(SELECT,
                [&](WWWconnection& c) {
                  putString(c, "ProductCategory");
                  putValue(c, category);
                }),
            STATUS_DONE);
  ProductCategory back;
  readRecord(back, link());
  ASSERT_EQ(getValue<std::int32_t>(link()), 2);
  std::vector<std::string> names;
  // Each option must be read to its last field, or the next name would start in the wrong place.
  // The count after the name tells how many single bytes come before the price.
  for (int i = 0; i < 2; ++i) {
    names.push_back(::getString(link()));
    const std::int32_t n = getValue<std::int32_t>(link());
    for (std::int32_t b = 0; b < n; ++b) getValue<std::int8_t>(link());
    getValue<float>(link());
    getValue<std::int32_t>(link());
    getValue<std::int8_t>(link());
    getValue<std::uint8_t>(link());
  }
  // The order after the move, less the deleted third option. Both changes went to the server at
  // once and not with the form's F2.
  EXPECT_EQ(names, (std::vector<std::string>{"加蛋", "大份"}));
}

TEST_F(CatalogueLists, OptionsComeFromASheetAndCopyingAnEmptyCategoryAddsNothing) {
  // Two categories: the first receives the options, the second stays without any and serves as the
  // source for copying.
  std::int32_t categories[2] = {};
  for (int i = 0; i < 2; ++i) {
    ProductCategory c;
    c.name = i == 0 ? "餐點" : "空的";
    categories[i] = ask(INSERT, [&](WWWconnection& con) {
      putString(con, "ProductCategory");
      writeRecord(c, con);
      putValue<std::int32_t>(con, 0);
    });
    ASSERT_GT(categories[i], 0);
  }
  ui::TStringGrid sheet(nullptr, "sheet");
  sheet.setColCount(6);
  sheet.setRowCount(4);
  // A heading and three rows. The second has no name and is skipped, the group 2.5 comes in as 3
  // and an empty group as 0. An empty show cell counts as yes, while 否 stays no.
  const char* rows[4][4] = {
      {"名稱", "費用", "群組", "顯示"}, {"甜度", "5", "2.5", ""}, {"", "1", "1", ""}, {"冰塊", "0", "", "否"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) sheet.Cells[c][r] = rows[r][c];
  const std::string xls = dir.path() + "/options.xls";
  writeGridXls(sheet, xls, -1);

  TProductCategoryListForm list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadList();
  ASSERT_EQ(list.grid.RowCount(), 3);
  expectRecordForm<TProductCategoryForm>("TProductCategoryForm", [&](TProductCategoryForm& f) {
    // The file dialog opened by the import button is answered with the path of the sheet just
    // written.
    responder().expect(ui::headless::ModalKind::OpenFile).answerText(xls);
    ASSERT_TRUE(f.importButton.click());
    ASSERT_EQ(f.ogrid.RowCount(), 3) << "the row without a name is left out";
    EXPECT_EQ(f.ogrid.cell(1, 1), "甜度");
    EXPECT_EQ(f.ogrid.cell(3, 1), "3");
    EXPECT_EQ(f.ogrid.cell(4, 1), "是");
    EXPECT_EQ(f.ogrid.cell(3, 2), "0");
    EXPECT_EQ(f.ogrid.cell(4, 2), "否");
    // Copying from the category without options.
    responder().expectForm("TProductCategoryListForm").answer([](ui::TForm& picker) {
      auto& l = dynamic_cast<TProductCategoryListForm&>(picker);
      EXPECT_TRUE(l.pickerMode());
      // The row is looked up by name, so the test does not depend on the order of the two
      // categories.
      for (int r = 1; r < l.grid.RowCount(); ++r)
        if (l.grid.cell(2, r) == "空的") l.grid.setRow(r);
      // A double click chooses the row in picker mode.
      l.grid.dblClickCell(1, l.grid.Row());
    });
    ASSERT_TRUE(f.copyButton.click());
    // The two imported options are still there: copying from an empty category neither adds nor
    // clears any.
    EXPECT_EQ(f.ogrid.RowCount(), 3);
    f.pressKey(ui::vk::Escape);
  });
  for (int r = 1; r < list.grid.RowCount(); ++r)
    if (list.grid.cell(2, r) == "餐點") list.grid.setRow(r);
  list.pressKey(ui::vk::F3);
}

TEST_F(CatalogueLists, AnOptionAStoredSaleUsesStaysWithItsMessage) {
  // This also creates the fixture's category, which the option below is attached to.
  ASSERT_GT(addProduct("A1", "A1"), 0);
  ProductCategoryOption egg;
  egg.name = "加蛋";
  const std::int32_t option = ask(INSERT, [&](WWWconnection& c) {
    putString(c, "ProductCategoryOption");
    putValue(c, category);
    writeRecord(egg, c);
  });
  ASSERT_GT(option, 0);
  const std::int32_t product = addProduct("A2", "A2");
  const std::int32_t branch =
      ask(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); }) > 0 ? getValue<std::int32_t>(link()) : 0;
  std::int32_t payment =
      ask(LISTRECORD, [](WWWconnection& c) { putString(c, "PaymentMethod"); }) > 0 ? getValue<std::int32_t>(link()) : 0;
  // The sale needs a payment method: the first one listed is used, and one is created when the
  // server has none.
  if (payment <= 0) {
    PaymentMethod cash;
    cash.name = "現金";
    payment = ask(INSERT, [&](WWWconnection& c) {
      putString(c, "PaymentMethod");
      writeRecord(cash, c);
    });
  }
  // Makes sure that at least one sales category exists before the sale is stored.
  if (ask(LISTRECORD, [](WWWconnection& c) { putString(c, "SOCategory"); }) <= 0) {
    SOCategory dineIn;
    dineIn.name = "堂食";
    ASSERT_GT(ask(INSERT,
                  [&](WWWconnection& c) {
                    putString(c, "SOCategory");
                    writeRecord(dineIn, c);
                  }),
              0);
  }
  SO so;
  so.id = 1;
  so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
  so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(payment));
  SItem line;
  line.product = dbReference<Product>(static_cast<oid_t>(product));
  line.quantity = 1;
  line.price = 10.0f;
  ASSERT_GT(ask(INSERT,
                [&](WWWconnection& c) {
                  putString(c, "SO");
                  writeRecord(so, c);
                  putValue<std::int32_t>(c, 1);
                  writeRecord(line, c);
                  // The option's oid follows the line it was sold with. This is what makes the
                  // option used and its delete refused.
                  putValue<std::int32_t>(c, option);
                  putValue<std::int32_t>(c, 0);
                }),
            0);
  TProductCategoryListForm list(nullptr);
  list.connection = &link();
  list.Show();
  list.loadList();
  expectRecordForm<TProductCategoryForm>("TProductCategoryForm", [&](TProductCategoryForm& f) {
    ASSERT_EQ(f.ogrid.RowCount(), 2);
    f.ogrid.setRow(1);
    // The question is answered with yes, so the refusal that follows comes from the server and not
    // from the user.
    expectBox("刪減 '加蛋'", ui::mrOk);
    expectBox("這資料已被用了, 不能刪除.");
    ASSERT_TRUE(f.XiButton2.click());
    // The heading and the option: the row is not taken out of the grid when the delete is refused.
    EXPECT_EQ(f.ogrid.RowCount(), 2);
    f.pressKey(ui::vk::Escape);
  });
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
}

}  // namespace
