// customer_export_bench: the customer list's export as a manager runs it,
// timed at the client: the real TCustomerListForm (headless) on a real
// connection to a zorvanta-gen shop served on loopback, every page walked
// and every customer fetched, the sheet written. Beside it, the walk of the
// same pages alone, so the share of the fetches shows.
//
//   customer_export_bench FOLDER [--password TEXT] [--server PATH]
//
// FOLDER holds a zorvanta-gen shop (the default 50,000 customers; the
// orders do not matter here, so "--orders 0" makes it quickly) and a
// "server.ini" that listens on 127.0.0.1; its name is the port. The real
// ZorvantaServer (the one built beside this program unless --server names
// another) serves it for the run. Logs in as the first till of the first
// generated branch.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "apps/tests/server_process.h"
#include "bench/shop_scheme.h"
#include "client/records/customer_list_form.h"
#include "client/session/session.h"
#include "testing/shop_server.h"
#include "ui/headless.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: customer_export_bench FOLDER [--password TEXT] [--server PATH]\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string password;
  std::string program =
      std::filesystem::absolute(std::filesystem::path(argv[0]).parent_path() / "../apps/ZorvantaServer").string();
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--password") == 0) password = argv[i + 1];
    else if (std::strcmp(argv[i], "--server") == 0) program = argv[i + 1];
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::Responder& responder = ui::headless::install();
  const int port = std::atoi(std::filesystem::path(folder).filename().c_str());
  apps_test::ServerProcess process(program, folder, folder + "/customer-export-bench-errors.txt");
  if (!process.started() || !process.waitForLine("listening on 127.0.0.1:" + std::to_string(port))) {
    std::fprintf(stderr, "the server did not start:\n%s%s\n", process.output().c_str(), process.errors().c_str());
    return 1;
  }
  testing_support::ShopTill till(port, shop_scheme::tillLogin(1, 1), password);
  if (till.employee() <= 0) {
    std::fprintf(stderr, "the till's login was refused\n");
    return 1;
  }
  TCustomerListForm list(nullptr);
  list.connection = &till.connection();
  list.FormShow(&list);
  std::printf("customer_export_bench: %s, %s\n", folder.c_str(), list.totalRecord.Caption.c_str());

  // The pages alone: what the export walks before any fetch.
  auto start = std::chrono::steady_clock::now();
  int pages = 1;
  list.searchButtonClick(&list);
  while (list.nextAction.Enabled()) {
    list.nextActionExecute(&list);
    ++pages;
  }
  std::printf("%-40s %8.2f s  %d pages\n", "page walk alone", secondsSince(start), pages);

  const std::string sheet = folder + "/customer-export-bench.xls";
  std::filesystem::remove(sheet);
  responder.expect(ui::headless::ModalKind::SaveFile).answerText(sheet);
  responder.expectForm("TYesNoForm").answer(ui::mrNo);
  start = std::chrono::steady_clock::now();
  list.exportButtonClick(&list);
  const double whole = secondsSince(start);
  std::printf("%-40s %8.2f s  %s, sheet %.1f MB\n", "export (pages + fetches + sheet)", whole,
              list.displayRecord.Caption.c_str(),
              static_cast<double>(std::filesystem::file_size(sheet)) / (1024.0 * 1024.0));
  std::filesystem::remove(sheet);
  process.signal(SIGTERM);
  process.wait();
  return whole < 120.0 ? 0 : 1;
}
