// The back-office lists, record forms and report screens as a person
// reaches them: logged in through the real login as a clerk of one branch
// and as a manager of every branch, each screen opened from the main
// window's menus, driven by keys and clicks, and checked by what it paints,
// prints or stores on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/catalogue/package_list_form.h"
#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/orders/so_form.h"
#include "client/records/cash_list_form.h"
#include "client/records/customer_form.h"
#include "client/records/customer_list_form.h"
#include "client/records/discount_list_form.h"
#include "client/records/so_list_form.h"
#include "client/records/staff_message_forms.h"
#include "client/records/supplier_list_form.h"
#include "client/reports/attendance_report_form.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/sales_chart_form.h"
#include "client/stock/shift_form.h"
#include "common/dialogs.h"
#include "client/stock/purchase_form.h"
#include "client/stock/purchase_list_form.h"
#include "client/stock/shift_list_form.h"
#include "client/stock/stock_list_form.h"
#include "schema/promotion.h"
#include "schema/stock.h"
#include "client/tests/product_shop.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_record.h"
#include "schema/cash.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/sales_order.h"
#include "testing/back_office_till.h"
#include "platform/big5.h"
#include "ui/graphics.h"
#include "ui/headless.h"

namespace {

using testing_support::BackOfficeTill;
using testing_support::Staff;

constexpr Staff kBoth[] = {Staff::ownBranch, Staff::everyBranch};

// Every mark of every page lies on the paper (text by its measured width).
void expectWithinPaper(const ui::TPrintDocument& doc, const std::string& what) {
  ASSERT_GT(doc.PageCount(), 0) << what;
  for (int n = 1; n <= doc.PageCount(); ++n) {
    for (const ui::CanvasOp& op : doc.Page(n).ops) {
      switch (op.kind) {
        case ui::CanvasOpKind::Rectangle:
        case ui::CanvasOpKind::FillRect:
        case ui::CanvasOpKind::RoundRect:
        case ui::CanvasOpKind::Ellipse:
        case ui::CanvasOpKind::StretchDraw:
        case ui::CanvasOpKind::Line:
          EXPECT_LE(std::max(op.rect.Left, op.rect.Right), doc.PageWidth()) << what << " page " << n;
          break;
        case ui::CanvasOpKind::TextOut:
        case ui::CanvasOpKind::TextRect:
          EXPECT_LE(op.x + ui::measureText(op.font, op.text).cx, doc.PageWidth()) << what << ": " << op.text;
          break;
        default:
          break;
      }
    }
  }
}

bool printed(const ui::TPrintDocument& doc, const std::string& text) {
  for (int n = 1; n <= doc.PageCount(); ++n)
    for (const std::string& t : doc.Page(n).texts())
      if (t.find(text) != std::string::npos) return true;
  return false;
}

// How a cell is painted: "left" (1 pixel in), "right" (5 pixels from the
// right edge), "other", or "" when its text is not painted in it.
std::string paintedAlignment(const std::vector<ui::CanvasOp>& ops, const ui::TStringGrid& grid, int col, int row,
                             const std::string& text) {
  const ui::TRect cell = grid.CellRect(col, row);
  // What is drawn last in the cell is what shows.
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    const ui::CanvasOp& op = *it;
    if (op.kind != ui::CanvasOpKind::TextRect || op.text != text || op.rect.Left != cell.Left ||
        op.rect.Top != cell.Top)
      continue;
    if (op.x == cell.Left + 1) return "left";
    if (op.x + ui::measureText(op.font, op.text).cx == cell.Right - 5) return "right";
    return "other at " + std::to_string(op.x) + " in " + std::to_string(cell.Left) + ".." + std::to_string(cell.Right) +
           " width " + std::to_string(ui::measureText(op.font, op.text).cx);
  }
  return "";
}

// 紅茶 (20 in both branches) and the supplier 大華.
class BackOfficeScreens : public BackOfficeTill {
 protected:
  void SetUp() override {
    BackOfficeTill::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(stockTheShop());
  }

  std::string storedName(std::int32_t oid) {
    Product p;
    EXPECT_EQ(admin.request(SELECT,
                            [oid](WWWconnection& c) {
                              putString(c, "Product");
                              putValue(c, oid);
                            }),
              STATUS_DONE);
    readRecord(p, admin.connection());
    return std::string(p.name);
  }

  // A customer of a new category; its object id.
  std::int32_t addCustomer(const char* id, const char* name) {
    CustomerCategory category;
    category.name = "VIP";
    const std::int32_t cat = admin.insert("CustomerCategory", category);
    EXPECT_GT(cat, 0);
    Customer c;
    c.category = dbReference<CustomerCategory>(static_cast<oid_t>(cat));
    c.id = id;
    c.name = name;
    return admin.request(INSERT, [&](WWWconnection& con) {
      putString(con, "Customer");
      writeRecord(c, con);
      putValue<std::int32_t>(con, 0);
    });
  }

  // A settled sale of the first branch to `customer`, `ar` put on account.
  std::int32_t sellOnAccount(std::int32_t customer, std::int32_t id, float ar, int day) {
    SO so;
    so.id = id;
    so.branch = dbReference<Branch>(static_cast<oid_t>(firstBranch));
    so.customer = dbReference<Customer>(static_cast<oid_t>(customer));
    so.transDate = dbDateTime::fromDate(2024, 3, day, 12);
    so.startDate = so.transDate;
    so.completed = true;
    so.ar = ar;
    return admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, 0);
      putString(c, "");
    });
  }

  // A customer's form from 客戶管理 (F3 on its row), driven by `driver`.
  void inCustomerForm(const std::string& name, const std::function<void(TCustomerForm&)>& driver) {
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TCustomerListForm>("客戶列表", [&](TCustomerListForm& list) {
        const int row = rowOf(list.grid, 3, name);
        ASSERT_GT(row, 0);
        ASSERT_TRUE(list.grid.clickCell(3, row));
        onForm<TCustomerForm>("客戶表格", driver);
        list.pressKey(ui::vk::F3);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.customerButton.click());
    });
  }

  // The branch report screen from the menu, driven by `driver`.
  void inBranchReports(const std::function<void(TBranchReportForm&)>& driver) {
    inMenu([&](TMainSetupForm& menu) {
      onForm<TBranchReportForm>("TBranchReportForm", [&](TBranchReportForm& f) {
        driver(f);
        f.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.branchReportButton.click());
    });
  }
};

// ---- 貨品管理: a product opens by a double click or Enter -------------------------------

// A double click on a row, or Enter on it, opens the product's form (there
// is no 更改 button to press); what is saved there is what the server keeps.
TEST_F(BackOfficeScreens, AProductOpensFromItsRowByDoubleClickOrEnter) {
  for (Staff who : kBoth) {
    SCOPED_TRACE(staffName(who));
    ASSERT_TRUE(login(who));
    const std::string renamed = who == Staff::ownBranch ? "紅茶一" : "紅茶二";
    inMenu([&](TMainSetupForm& menu) {
      onForm<TProductListForm>("貨品列表", [&](TProductListForm& list) {
        EXPECT_FALSE(list.updateButton.Visible);
        int row = rowOf(list.grid, 2, "4710001");
        ASSERT_GT(row, 0);
        onForm<TProductForm>("貨品表格", [&](TProductForm& f) {
          EXPECT_EQ(f.barcode.Text(), "4710001");
          f.name_.setText("");
          f.name_.type(renamed);
          ASSERT_TRUE(f.saveButton.click());
        });
        ASSERT_TRUE(list.grid.dblClickCell(3, row));
        EXPECT_EQ(list.grid.cell(3, row), renamed);
        // Enter on the row just saved opens it again.
        bool opened = false;
        onForm<TProductForm>("貨品表格", [&](TProductForm& f) {
          opened = true;
          EXPECT_EQ(f.name_.Text(), renamed);
        });
        ASSERT_TRUE(list.grid.clickCell(1, row));
        list.grid.pressKey(ui::vk::Return);
        EXPECT_TRUE(opened);
        EXPECT_EQ(list.ModalResult, 0);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.productButton.click());
    });
    EXPECT_EQ(storedName(tea), renamed);
  }
}

// ---- 分行報表: the chart's entry, the attendance caption, the empty area -----------------

TEST_F(BackOfficeScreens, TheBranchReportsOpenEmptyTheChartOnQuantitiesAndTheAttendanceWithItsCaption) {
  ASSERT_TRUE(admin.changeSystemOption([](SystemOption& o) { o.employeeWork = true; }));
  // A manager who sees costs: the chart's measure stays free to change.
  ASSERT_GT(addCostManager("COST", "3"), 0);
  for (const char* who : {"CLERK", "BOSS", "COST"}) {
    SCOPED_TRACE(who);
    ASSERT_TRUE(std::string(who) == "COST" ? login("COST", "3") : login(std::string(who) == "CLERK" ? Staff::ownBranch : Staff::everyBranch));
    inBranchReports([&](TBranchReportForm& reports) {
      // Before the first report the area shows no cell at all.
      for (const ui::CanvasOp& op : ui::headless::paint(reports.grid)) {
        if (op.kind == ui::CanvasOpKind::TextRect || op.kind == ui::CanvasOpKind::Rectangle ||
            op.kind == ui::CanvasOpKind::Line)
          ADD_FAILURE() << "a cell is drawn at " << op.rect.Left << "," << op.rect.Top << " to " << op.rect.Right << ","
                        << op.rect.Bottom;
        if (op.kind == ui::CanvasOpKind::FillRect && op.rect.Right > op.rect.Left && op.brushColor != reports.grid.Color)
          ADD_FAILURE() << "a filled cell " << op.rect.Right - op.rect.Left << " wide";
      }
      onForm<TSaleReportForm>("TSaleReportForm", [&](TSaleReportForm& chart) {
        EXPECT_EQ(chart.data.Text(), "銷售量");
        EXPECT_EQ(chart.data.Enabled, std::string(who) == "COST");
      });
      ASSERT_TRUE(reports.XiButton2.click());
      ASSERT_TRUE(reports.employeeWorkButton.Visible);
      onForm<TWorkMonthReportForm>("TWorkMonthReportForm", [](TWorkMonthReportForm& f) {
        EXPECT_EQ(f.Caption, "員工每日工作報表");
      });
      ASSERT_TRUE(reports.employeeWorkButton.click());
    });
  }
}

// ---- 客戶管理: a history opens each of its sales, the newest included --------------------

TEST_F(BackOfficeScreens, ACustomersHistoryOpensEverySaleItShows) {
  const std::int32_t customer = addCustomer("C1", "陳大文");
  ASSERT_GT(customer, 0);
  std::vector<std::int32_t> sales;
  for (int i = 0; i < 3; ++i) sales.push_back(sellOnAccount(customer, 301 + i, 10.0f + i, 1 + i));
  for (std::int32_t s : sales) ASSERT_GT(s, 0);
  for (Staff who : kBoth) {
    SCOPED_TRACE(staffName(who));
    ASSERT_TRUE(login(who));
    inCustomerForm("陳大文", [&](TCustomerForm& f) {
      onForm<TDetailReportForm>("TDetailReportForm", [&](TDetailReportForm& history) {
        ASSERT_EQ(history.grid.RowCount(), 4);
        // Top to bottom, oldest first: each row opens its own sale.
        for (int r = 1; r <= 3; ++r) {
          SCOPED_TRACE(r);
          std::int32_t shown = -1;
          responder().expectForm("TSOForm").answer([&shown](ui::TForm& screen) {
            shown = std::atoi(dynamic_cast<TSOForm&>(screen).id.Text().c_str());
            screen.ModalResult = ui::mrCancel;
          });
          ASSERT_TRUE(history.grid.dblClickCell(2, r));
          EXPECT_EQ(history.grid.cell(0, r), std::to_string(sales[static_cast<std::size_t>(r - 1)]));
          EXPECT_NE(shown, -1) << "row " << r << " opened nothing";
        }
      });
      ASSERT_TRUE(f.balanceButton.click());
    });
  }
}

// ---- form printing: what is laid out stays on the paper --------------------------------

// A transfer saved and printed (F5 in the menu, save, F10), a product's form
// and a customer's form (F10): every panel lies within the page.
TEST_F(BackOfficeScreens, PrintedFormsStayOnThePaper) {
  const std::int32_t customer = addCustomer("C2", "李小明");
  ASSERT_GT(customer, 0);
  for (Staff who : kBoth) {
    SCOPED_TRACE(staffName(who));
    ASSERT_TRUE(login(who));
    const std::int32_t before = stockIn(secondBranch);
    inMenu([&](TMainSetupForm& menu) {
      onForm<TShiftListForm>("調貨列表", [&](TShiftListForm& list) {
        onForm<TShiftForm>("調貨單", [&](TShiftForm& f) {
          ASSERT_TRUE(f.to.select(f.from.ItemIndex() == 0 ? 1 : 0));
          f.barcode.type("4710001");
          f.barcode.pressKey(ui::vk::Return);
          onForm<TShiftForm>("調貨單", [&](TShiftForm& shown) {
            onPreview([&](TPrintPreviewForm& p, const std::vector<std::string>&) {
              expectWithinPaper(p.Preview1.Document, "transfer");
              EXPECT_TRUE(printed(p.Preview1.Document, "紅茶"));
              EXPECT_TRUE(printed(p.Preview1.Document, "負責人:"));
            });
            shown.pressKey(ui::vk::F10);
          });
          ASSERT_TRUE(f.saveButton.click());
        });
        list.pressKey(ui::vk::F2);
        list.pressKey(ui::vk::Escape);
      });
      menu.pressKey(ui::vk::F5);
    });
    EXPECT_EQ(stockIn(secondBranch), before + 1);

    inMenu([&](TMainSetupForm& menu) {
      onForm<TProductListForm>("貨品列表", [&](TProductListForm& list) {
        const int row = rowOf(list.grid, 2, "4710001");
        ASSERT_GT(row, 0);
        onForm<TProductForm>("貨品表格", [&](TProductForm& f) {
          onPreview([&](TPrintPreviewForm& p, const std::vector<std::string>&) {
            expectWithinPaper(p.Preview1.Document, "product");
            EXPECT_TRUE(printed(p.Preview1.Document, "4710001"));
          });
          f.pressKey(ui::vk::F10);
        });
        ASSERT_TRUE(list.grid.dblClickCell(3, row));
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.productButton.click());
    });

    inCustomerForm("李小明", [&](TCustomerForm& f) {
      onPreview([&](TPrintPreviewForm& p, const std::vector<std::string>&) {
        expectWithinPaper(p.Preview1.Document, "customer");
        EXPECT_TRUE(printed(p.Preview1.Document, "李小明"));
      });
      f.pressKey(ui::vk::F10);
    });
  }
}

// ---- 套餐設定: the set-meal list -----------------------------------------------------------

// The colour column shows the colour named "底色", the figures stand right-
// aligned; the list prints from its own "列印 F10" and views with F3 only.
TEST_F(BackOfficeScreens, TheSetMealListDrawsItsColourAndFiguresAndPrintsFromItsButton) {
  const std::int32_t category = product_shop::addSetMealCategory(admin, "午餐");
  ASSERT_GT(product_shop::addSetMeal(admin, category, "A餐", 7, tea, 25), 0);
  for (Staff who : kBoth) {
    SCOPED_TRACE(staffName(who));
    ASSERT_TRUE(login(who));
    inMenu([&](TMainSetupForm& menu) {
      onForm<TPackageListForm>("套裝列表", [&](TPackageListForm& list) {
        const int row = rowOf(list.grid, 1, "A餐");
        ASSERT_GT(row, 0);
        EXPECT_FALSE(list.updateButton.Visible);
        EXPECT_EQ(list.updateAction.Caption(), "檢視 F3");
        ASSERT_TRUE(list.printButton.Visible);
        EXPECT_EQ(list.printButton.Caption, "列印 F10");
        const std::string colour = list.grid.cell(5, row);
        const std::vector<ui::CanvasOp> ops = ui::headless::paint(list.grid);
        EXPECT_EQ(paintedAlignment(ops, list.grid, 1, row, "A餐"), "left");
        for (int c = 2; c <= 4; ++c)
          EXPECT_EQ(paintedAlignment(ops, list.grid, c, row, list.grid.cell(c, row)), "right") << "column " << c;
        EXPECT_EQ(paintedAlignment(ops, list.grid, 5, row, "底色"), "right");
        EXPECT_EQ(paintedAlignment(ops, list.grid, 5, row, colour), "") << "the colour is drawn as a number";
        const ui::TRect swatch = list.grid.CellRect(5, row);
        bool filled = false;
        for (const ui::CanvasOp& op : ops)
          filled |= op.kind == ui::CanvasOpKind::FillRect && op.rect.Left == swatch.Left && op.rect.Top == swatch.Top &&
                    op.brushColor == static_cast<ui::TColor>(std::atol(colour.c_str()));
        EXPECT_TRUE(filled) << "no swatch of colour " << colour;
        // 列印 F10: the title asked for, the list on the paper.
        onForm<ui::TForm>("TInputForm", [](ui::TForm& f) {
          auto& box = dynamic_cast<TInputForm&>(f);
          box.inputText.type("套餐表");
          ASSERT_TRUE(box.YesButton.click());
        });
        onPreview([&](TPrintPreviewForm& p, const std::vector<std::string>&) {
          expectWithinPaper(p.Preview1.Document, "set meals");
          EXPECT_TRUE(printed(p.Preview1.Document, "套餐表"));
          EXPECT_TRUE(printed(p.Preview1.Document, "A餐"));
        });
        ASSERT_TRUE(list.printButton.click());
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.packageButton.click());
    });
  }
}

// ---- lists whose figures stand right-aligned -------------------------------------------

// 調貨管理 (注銷 and 數量), 銷售記錄 (數量 to 已埋) and 優惠設定 (金額 to 貨品).
TEST_F(BackOfficeScreens, ListsDrawTheirFiguresRightAligned) {
  Shift note;
  note.from = dbReference<Branch>(static_cast<oid_t>(firstBranch));
  note.to = dbReference<Branch>(static_cast<oid_t>(secondBranch));
  note.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
  note.transDate = dbDateTime::current();
  ASSERT_GT(admin.request(INSERT,
                          [&](WWWconnection& c) {
                            putString(c, "Shift");
                            writeRecord(note, c);
                            putValue<std::int32_t>(c, 1);
                            ShItem line;
                            line.product = dbReference<Product>(static_cast<oid_t>(tea));
                            line.quantity = 2;
                            writeRecord(line, c);
                          }),
            0);
  product_shop::TodaysSale sale;
  sale.id = 41;
  ASSERT_GT(product_shop::sellToday(admin, firstBranch, tea, sale), 0);
  Discount offer;
  offer.name = "買一送一";
  offer.amount = 100;
  offer.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
  ASSERT_GT(admin.request(INSERT,
                          [&](WWWconnection& c) {
                            putString(c, "Discount");
                            writeRecord(offer, c);
                            putValue<std::int32_t>(c, 1);
                            putValue<std::int32_t>(c, tea);
                            putValue<float>(c, 5.0f);
                            putValue<std::int32_t>(c, 1);
                          }),
            0);
  // The first data row of a list painted: each column's alignment.
  auto alignments = [](ui::TStringGrid& grid) {
    std::vector<std::string> out;
    const std::vector<ui::CanvasOp> ops = ui::headless::paint(grid);
    for (int c = 1; c < grid.ColCount(); ++c)
      out.push_back(grid.ColWidths[c] <= 0 || grid.cell(c, 1).empty() ? "-"
                                                                      : paintedAlignment(ops, grid, c, 1, grid.cell(c, 1)));
    return out;
  };
  auto expectFrom = [](const std::vector<std::string>& got, int firstRight, const char* what) {
    for (std::size_t i = 0; i < got.size(); ++i) {
      const int col = static_cast<int>(i) + 1;
      if (got[i] == "-") continue;
      EXPECT_EQ(got[i], col >= firstRight ? "right" : "left") << what << " column " << col;
    }
  };
  for (Staff who : kBoth) {
    SCOPED_TRACE(staffName(who));
    ASSERT_TRUE(login(who));
    inMenu([&](TMainSetupForm& menu) {
      onForm<TShiftListForm>("調貨列表", [&](TShiftListForm& list) {
        ASSERT_GE(list.dataRowCount(), 1);
        expectFrom(alignments(list.grid), 5, "transfers");
        list.pressKey(ui::vk::Escape);
      });
      menu.pressKey(ui::vk::F5);
    });
    // The manager's till names the sales category as a country.
    clientSettings().salesCountryLabels = who == Staff::everyBranch;
    inMenu([&](TMainSetupForm& menu) {
      onForm<TSOListForm>("銷售列表", [&](TSOListForm& list) {
        ASSERT_GE(list.dataRowCount(), 1);
        EXPECT_EQ(list.grid.cell(7, 0), who == Staff::everyBranch ? "銷售國家" : "銷售類別");
        expectFrom(alignments(list.grid), 10, "sales");
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.soButton.click());
    });
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TDiscountListForm>("優惠列表", [&](TDiscountListForm& list) {
        ASSERT_GE(list.dataRowCount(), 1);
        expectFrom(alignments(list.grid), 3, "discounts");
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.discountButton.click());
    });
  }
}

// ---- what the lists and forms print -----------------------------------------------------

// 庫存調整 prints under the shop's name and its caption; the supplier form
// and the staff message form print themselves from their "列印 F10".
TEST_F(BackOfficeScreens, StockListSupplierFormAndMessageFormPrintAsTheyShould) {
  ASSERT_GT(adjustTea(firstBranch, 5, "盤點"), 0);
  for (Staff who : kBoth) {
    SCOPED_TRACE(staffName(who));
    ASSERT_TRUE(login(who));
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TStockListForm>("庫存調整列表", [&](TStockListForm& list) {
        ASSERT_GE(list.dataRowCount(), 1);
        onPreview([&](TPrintPreviewForm& p, const std::vector<std::string>&) {
          EXPECT_EQ(p.title1, shopName);
          EXPECT_EQ(p.title2, "庫存調整列表");
          EXPECT_EQ(p.title3, "");
          EXPECT_TRUE(printed(p.Preview1.Document, "盤點"));
          expectWithinPaper(p.Preview1.Document, "stock adjustments");
        });
        list.pressKey(ui::vk::F10);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.stockButton.click());

      onForm<TSupplierListForm>("供應商列表", [&](TSupplierListForm& list) {
        const int row = rowOf(list.grid, 2, "大華");
        ASSERT_GT(row, 0);
        ASSERT_TRUE(list.grid.clickCell(2, row));
        onForm<TSupplierForm>("供應商表格", [&](TSupplierForm& f) {
          ASSERT_TRUE(f.printButton.Visible);
          EXPECT_EQ(f.printButton.Caption, "列印 F10");
          onPreview([&](TPrintPreviewForm& p, const std::vector<std::string>&) {
            for (const char* text : {"名稱:", "大華", "編號:", "S1"})
              EXPECT_TRUE(printed(p.Preview1.Document, text)) << text;
            expectWithinPaper(p.Preview1.Document, "supplier");
          });
          f.pressKey(ui::vk::F10);
        });
        list.pressKey(ui::vk::F3);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.supplierButton.click());
    });
    inMenu([&](TMainSetupForm& menu) {
      onForm<TEmpMsgListForm>("信息列表", [&](TEmpMsgListForm& list) {
        onForm<TEmpMsgForm>("員工信息", [&](TEmpMsgForm& f) {
          ASSERT_TRUE(f.printButton.Visible);
          f.message.type("明天盤點");
          onPreview([&](TPrintPreviewForm& p, const std::vector<std::string>&) {
            EXPECT_EQ(p.title1, shopName);
            EXPECT_EQ(p.title2, "員工信息");
            EXPECT_TRUE(printed(p.Preview1.Document, "明天盤點"));
            EXPECT_TRUE(printed(p.Preview1.Document, "由員工:"));
          });
          ASSERT_TRUE(f.printButton.click());
        });
        list.pressKey(ui::vk::F2);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.empMsgButton.click());
    });
  }
}

// ---- entries that propose or keep what a person typed -----------------------------------

// 現金管理's F2 proposes taking out the cash of the entry's branch, also
// when the list shows every branch; saved as proposed, that branch's till
// is empty and the other's untouched.
TEST_F(BackOfficeScreens, ANewCashEntryProposesItsOwnBranchsCash) {
  auto cashIn = [this](std::int32_t branch, float amount) {
    Cash c;
    c.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    c.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
    c.transDate = dbDateTime::current();
    c.description = "開檯";
    c.amount = amount;
    ASSERT_GT(admin.insert("Cash", c), 0);
  };
  auto cashOf = [this](std::int32_t branch) {
    const std::int32_t n = admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
    std::string cash;
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t oid = getValue<std::int32_t>(admin.connection());
      ::getString(admin.connection());
      ::getString(admin.connection());
      const std::string text = ::getString(admin.connection());
      if (oid == branch) cash = text;
    }
    return cash;
  };
  for (Staff who : kBoth) {
    SCOPED_TRACE(staffName(who));
    cashIn(firstBranch, 300);
    cashIn(secondBranch, 500);
    const std::string other = cashOf(secondBranch);
    ASSERT_TRUE(login(who));
    inMenu([&](TMainSetupForm& menu) {
      onForm<TCashListForm>("現金列表", [&](TCashListForm& list) {
        EXPECT_EQ(list.branch.Text(), who == Staff::ownBranch ? main->branch.Items[0] : "所有");
        onForm<TCashForm>("TCashForm", [&](TCashForm& f) {
          EXPECT_EQ(f.branch.ItemIndex(), 0);
          EXPECT_EQ(f.amount.Text(), "-300.00") << "the first branch's own cash";
          f.pressKey(ui::vk::F2);
        });
        list.pressKey(ui::vk::F2);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.cashButton.click());
    });
    EXPECT_EQ(cashOf(firstBranch), "0");
    EXPECT_EQ(cashOf(secondBranch), other);
  }
}

// 庫存調整: a quantity typed before the product is picked stays; 貨品管理:
// the figure for every branch is typed at once, and an empty answer blanks
// nothing.
TEST_F(BackOfficeScreens, TypedFiguresStayAndEveryBranchFiguresAreTypedAtOnce) {
  for (Staff who : kBoth) {
    SCOPED_TRACE(staffName(who));
    ASSERT_TRUE(login(who));
    const std::int32_t before = stockIn(firstBranch);
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TStockListForm>("庫存調整列表", [&](TStockListForm& list) {
        onForm<TStockForm>("庫存調整", [&](TStockForm& f) {
          f.quantity.setText("");
          f.quantity.type("4");
          product_shop::answerPicker(responder(), "紅茶");
          ASSERT_TRUE(f.selectProductButton.click());
          EXPECT_EQ(f.productName.Text(), "紅茶");
          EXPECT_EQ(f.quantity.Text(), "4");
          ASSERT_TRUE(f.saveButton.click());
        });
        list.pressKey(ui::vk::F2);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.stockButton.click());
    });
    EXPECT_EQ(stockIn(firstBranch), before + 4);
  }

  // Each staff member types a new minimum stock and price for every branch.
  for (Staff who : kBoth) {
    SCOPED_TRACE(staffName(who));
    const int bound = who == Staff::ownBranch ? 6 : 7, price = who == Staff::ownBranch ? 12 : 13;
    ASSERT_TRUE(login(who));
    inMenu([&](TMainSetupForm& menu) {
      onForm<TProductListForm>("貨品列表", [&](TProductListForm& list) {
        const int row = rowOf(list.grid, 2, "4710001");
        ASSERT_GT(row, 0);
        onForm<TProductForm>("貨品表格", [&](TProductForm& f) {
          ASSERT_EQ(f.grid.RowCount(), 3);
          for (int col : {4, 5}) {
            SCOPED_TRACE(col);
            const std::string kept = f.grid.cell(col, 1), kept2 = f.grid.cell(col, 2);
            // F4 on the untouched box leaves the dialog open and every cell as it was.
            onForm<TInputForm>("輸入字串", [&](TInputForm& box) {
              EXPECT_TRUE(box.inputText.Focused());
              box.pressKey(ui::vk::F4);
              EXPECT_EQ(box.ModalResult, 0);
              box.pressKey(ui::vk::Escape);
            });
            ASSERT_TRUE(f.grid.clickCell(col, 0));
            EXPECT_EQ(f.grid.cell(col, 1), kept);
            EXPECT_EQ(f.grid.cell(col, 2), kept2);
            onForm<TInputForm>("輸入字串", [&](TInputForm& box) {
              ASSERT_TRUE(box.inputText.Focused());
              box.inputText.type(std::to_string(col == 4 ? bound : price));
              box.pressKey(ui::vk::F4);
            });
            ASSERT_TRUE(f.grid.clickCell(col, 0));
          }
          ASSERT_TRUE(f.saveButton.click());
        });
        ASSERT_TRUE(list.grid.dblClickCell(3, row));
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.productButton.click());
    });
    // What the server keeps for each branch.
    putString(admin.connection(), "Product");
    putValue<std::int32_t>(admin.connection(), tea);
    ASSERT_TRUE(sendCommand(admin.connection(), SELECT) && receiveMessage(admin.connection()));
    ASSERT_EQ(getValue<std::int32_t>(admin.connection()), STATUS_DONE);
    Product p;
    readRecord(p, admin.connection());
    while (*::getString(admin.connection()) != '\0') {
    }
    const std::int32_t n = getValue<std::int32_t>(admin.connection());
    ASSERT_EQ(n, 2);
    for (std::int32_t i = 0; i < n; ++i) {
      ::getString(admin.connection());
      BranchInfo info;
      readRecord(info, admin.connection());
      EXPECT_EQ(info.bound, bound);
      EXPECT_FLOAT_EQ(info.price, static_cast<float>(price));
    }
  }
}

// ---- figures after a document was saved ------------------------------------------------

// A saved document shown again for printing, and the next one, show the
// figures the save left: a purchase order's 採購量 counts what was just
// ordered, a transfer's 由存量 is what the source holds after it.
TEST_F(BackOfficeScreens, TheNextDocumentShowsWhatTheLastOneLeft) {
  int orders = 0, transfers = 0;
  for (Staff who : kBoth) {
    SCOPED_TRACE(staffName(who));
    ASSERT_TRUE(login(who));
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TPurchaseListForm>("採購列表", [&](TPurchaseListForm& list) {
        for (int k = 0; k < 2; ++k, ++orders) {
          // Each order takes 紅茶 twice, scanned and picked.
          const std::string expected = "採購量: " + std::to_string(2 * orders);
          onForm<TPurchaseForm>("採購單", [&](TPurchaseForm& f) {
            onForm<ui::TForm>("供應商列表", [](ui::TForm& picker) {
              auto& l = dynamic_cast<TPagedListForm&>(picker);
              ASSERT_TRUE(l.grid.dblClickCell(2, rowOf(l.grid, 2, "大華")));
            });
            ASSERT_TRUE(f.searchButton.click());
            f.barcode.type("4710001");
            f.barcode.pressKey(ui::vk::Return);
            EXPECT_NE(f.stockLeft.Caption.find(expected), std::string::npos) << platform::big5ToUtf8(f.stockLeft.Caption);
            product_shop::answerPicker(responder(), "紅茶");
            f.grid.setCol(1);
            f.grid.setRow(2);
            f.grid.pressKey(ui::vk::Return);
            EXPECT_NE(f.stockLeft.Caption.find(expected), std::string::npos)
                << "picked: " << platform::big5ToUtf8(f.stockLeft.Caption);
            // Shown again for printing: this order counted.
            onForm<TPurchaseForm>("採購單", [&](TPurchaseForm& shown) {
              const std::string now = "採購量: " + std::to_string(2 * (orders + 1));
              EXPECT_NE(shown.stockLeft.Caption.find(now), std::string::npos)
                  << platform::big5ToUtf8(shown.stockLeft.Caption);
            });
            ASSERT_TRUE(f.saveButton.click());
          });
          list.pressKey(ui::vk::F2);
        }
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.purchaseButton.click());
    });
    inMenu([&](TMainSetupForm& menu) {
      onForm<TShiftListForm>("調貨列表", [&](TShiftListForm& list) {
        for (int k = 0; k < 2; ++k, ++transfers) {
          onForm<TShiftForm>("調貨單", [&](TShiftForm& f) {
            ASSERT_EQ(f.from.ItemIndex(), 0);
            ASSERT_TRUE(f.to.select(1));
            f.barcode.type("4710001");
            f.barcode.pressKey(ui::vk::Return);
            EXPECT_EQ(f.grid.cell(5, 1), std::to_string(20 - transfers));
            // Shown again for printing: what the source holds now.
            onForm<TShiftForm>("調貨單", [&](TShiftForm& shown) {
              const std::string now = std::to_string(stockIn(firstBranch));
              EXPECT_EQ(now, std::to_string(19 - transfers));
              EXPECT_EQ(shown.grid.cell(5, 1), now);
              EXPECT_EQ(shown.stockLeft.Caption, "貨品庫存量: " + now);
            });
            ASSERT_TRUE(f.saveButton.click());
          });
          list.pressKey(ui::vk::F2);
        }
        list.pressKey(ui::vk::Escape);
      });
      menu.pressKey(ui::vk::F5);
    });
  }
  EXPECT_EQ(stockIn(firstBranch), 16);
}

}  // namespace
