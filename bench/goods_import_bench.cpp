// goods_import_bench: the goods received list's "匯入" of a supplier's
// sheet, timed at the client: the real TPOListForm (headless) on a real
// ZorvantaServer on loopback, a sheet written with the spreadsheet writer.
//
// - N rows of known products, each received by three branches: three notes
//   of N lines, one "BP" a row and branch;
// - beside it, N rows of products the shop does not have yet, received by
//   one branch: every product created (category and type once) before its
//   line, one note of N lines.
//
//   goods_import_bench [--rows N] [--server PATH]
//
// A new shop in a temp folder: three branches, one supplier, one category
// and N products kept in stock.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/stocked_shop.h"
#include "client/catalogue/product_list_form.h"
#include "client/forms/list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "client/stock/po_list_form.h"
#include "common/grid_export.h"
#include "schema/supplier.h"
#include "link/records/stock_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A sheet of `rows` products numbered from `first`: category, type, number,
// barcode, name, descriptions, prices, commission, then the quantities of
// the first `branches` branches.
void writeSheet(const std::string& path, int first, int rows, int branches) {
  ui::TStringGrid g(nullptr, "sheet");
  g.setColCount(13);
  g.setRowCount(rows + 1);
  g.Cells[0][0] = "類別";
  for (int r = 1; r <= rows; ++r) {
    const std::string id = "P" + std::to_string(first + r - 1);
    const std::vector<std::string> cells = {"飲品", "標準", id, id, id, "", "", "10", "5.25", "0"};
    for (std::size_t c = 0; c < cells.size(); ++c) g.Cells[static_cast<int>(c)][r] = cells[c];
    for (int b = 0; b < branches; ++b) g.Cells[10 + b][r] = std::to_string(1 + (r + b) % 7);
  }
  writeGridXls(g, path, -1);
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 1000;
  std::string program = ZORVANTA_SERVER;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--server") == 0) program = argv[i + 1];
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::Responder& responder = ui::headless::install();
  testing_support::ShopServer server(program);
  if (!server.ready()) {
    std::fprintf(stderr, "the server did not start: %s\n", server.output().c_str());
    return 1;
  }
  testing_support::ShopTill admin(server.port(), "ADMIN", "OPEN");
  const stocked_shop::Stock stock = stocked_shop::seed(admin, rows);
  const std::vector<std::int32_t>& branches = stock.branches;
  const std::int32_t drinks = stock.category;
  Supplier supplier;
  supplier.id = "S1";
  supplier.name = "大華";
  admin.insert("Supplier", supplier);
  testing_support::TempDir dir;
  currentEmployeeOid = admin.employee();
  TProductListForm products(nullptr);
  products.connection = &admin.connection();
  products.actionPanel.Visible = false;
  products.category.Items = {"所有", "飲品"};
  products.categoryOids = {drinks};
  products.brand.Items = {"所有"};
  TPOListForm list(nullptr);
  list.connection = &admin.connection();
  list.productList = &products;
  BranchChoice choice;
  choice.names = {"所有", "北店", "中店", "南店"};
  list.setBranches(choice, branches);
  std::printf("goods_import_bench: %d rows on loopback port %d\n", rows, server.port());

  auto run = [&](const char* what, const std::string& sheet) {
    responder.expectForm("供應商列表").answer([](ui::TForm& f) {
      auto& l = dynamic_cast<TPagedListForm&>(f);
      l.grid.setRow(1);
      f.ModalResult = ui::mrOk;
    });
    responder.expect(ui::headless::ModalKind::OpenFile).answerText(sheet);
    std::string said;
    responder.expectForm("TYesNoForm").answer([&](ui::TForm& f) {
      said = f.transcriptText();
      f.ModalResult = ui::mrOk;
    });
    const auto start = std::chrono::steady_clock::now();
    list.ImportButtonClick(nullptr);
    const double seconds = secondsSince(start);
    std::printf("%-46s %8.2f s  %s\n", what, seconds, said.substr(0, said.find("資料")).c_str());
    return seconds;
  };
  const std::string known = dir.path() + "/known.xls", fresh = dir.path() + "/new.xls";
  writeSheet(known, 1000, rows, 3);
  writeSheet(fresh, 1000 + rows, rows, 1);
  const double seconds = run("known products, 3 branches (notes stored)", known);
  run("new products created, 1 branch (notes stored)", fresh);
  return seconds < 20.0 ? 0 : 1;
}
