// product_export_bench: the product list's "匯出" as a manager runs it,
// timed at the client: the real TProductListForm (headless) with the
// shop's categories and set-meal types, on a real connection to a
// zorvanta-gen shop served on loopback; every page walked, every product
// fetched (one GET each) into the hidden product form, the sheet written.
// Beside it, the walk of the same pages alone, so the share of the
// fetches shows.
//
//   product_export_bench FOLDER [--password TEXT] [--server PATH]
//
// FOLDER holds a zorvanta-gen shop (the default 50,000 products in 30
// branches; "--orders 0 --customers 0" makes it quickly) and a
// "server.ini" that listens on 127.0.0.1; its name is the port. Logs in as
// the first till of the first generated branch.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "apps/tests/server_process.h"
#include "bench/served_shop.h"
#include "bench/shop_scheme.h"
#include "client/catalogue/product_list_form.h"
#include "client/catalogue/product_sheets.h"
#include "client/session/session.h"
#include "link/message/message.h"
#include "testing/shop_server.h"
#include "ui/headless.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The list's category or set-meal type combo as start-up fills it.
void fillCombo(testing_support::ShopTill& till, const char* table, ui::TComboBox& box,
               std::vector<std::int32_t>& oids) {
  box.Items.assign(1, "所有");
  oids.clear();
  const std::int32_t n = till.request(LISTRECORD, [&](WWWconnection& c) { putString(c, table); });
  for (std::int32_t i = 0; i < n; ++i) {
    oids.push_back(getValue<std::int32_t>(till.connection()));
    getString(till.connection());
    box.Items.push_back(getString(till.connection()));
  }
  box.setItemIndex(0);
}

}  // namespace

int main(int argc, char** argv) {
  bench_shop::BenchArguments args;
  if (!args.read(argc, argv, "product_export_bench FOLDER [--password TEXT] [--server PATH]")) return 2;
  const std::string& folder = args.folder;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::Responder& responder = ui::headless::install();
  auto process = bench_shop::serveShop(args, "product-export-bench-errors.txt");
  if (!process) return 1;
  auto login = bench_shop::logIn(args, shop_scheme::tillLogin(1, 1));
  if (!login) return 1;
  testing_support::ShopTill& till = *login;
  currentEmployee.clear();
  currentEmployee.record.productCost = true;
  TProductListForm list(nullptr);
  list.connection = &till.connection();
  fillCombo(till, "ProductCategory", list.category, list.categoryOids);
  fillCombo(till, "ProductBrand", list.brand, list.brandOids);
  list.canSale.setChecked(false);

  // The pages alone: what the export walks before any fetch.
  auto start = std::chrono::steady_clock::now();
  int pages = 1;
  list.searchButtonClick(&list);
  while (list.nextAction.Enabled()) {
    list.nextActionExecute(&list);
    ++pages;
  }
  std::printf("product_export_bench: %s, %s\n", folder.c_str(), list.totalRecord.Caption.c_str());
  std::printf("%-40s %8.2f s  %d pages\n", "page walk alone", secondsSince(start), pages);

  const std::string sheet = folder + "/product-export-bench.xls";
  std::filesystem::remove(sheet);
  responder.expect(ui::headless::ModalKind::SaveFile).answerText(sheet);
  std::string question;
  responder.expectForm("TYesNoForm").answer([&](ui::TForm& f) {
    question = f.transcriptText();
    f.ModalResult = ui::mrNo;
  });
  start = std::chrono::steady_clock::now();
  runProductSheetAction(list, ProductSheetAction::exportAll);
  const double whole = secondsSince(start);
  const bool written = std::filesystem::exists(sheet);
  std::printf("%-40s %8.2f s  %s, sheet %.1f MB\n", "export (pages + GETs + sheet)", whole,
              list.displayRecord.Caption.c_str(),
              written ? static_cast<double>(std::filesystem::file_size(sheet)) / (1024.0 * 1024.0) : 0.0);
  if (!written) std::printf("no sheet: %s\n", question.c_str());
  std::filesystem::remove(sheet);
  process->signal(SIGTERM);
  process->wait();
  return written && whole < 60.0 ? 0 : 1;
}
