// night_ticket_bench: the labels and kitchen tickets of a night-market
// checkout, timed at the till: an order of 30 lines whose products each
// name 8 kitchen printers and the bar printer, printed through the client's
// printing room (the template forms on the headless back end) with every
// "Product" look-up answered by a real ZorvantaServer on loopback: 30
// labels and 8 kitchen tickets, 30 + 8 × 30 = 270 look-ups. The peer is the
// sales order screen's pass over the same order in the same run (kitchen
// tickets, then the bar tickets). The slips must be out before the next
// customer: the aim is a median under 150 ms.
//
//   night_ticket_bench [--rounds N]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/print_timing.h"
#include "client/orders/core/order.h"
#include "client/orders/receipt_printing.h"
#include "common/lang_form.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/records/catalogue_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"

namespace {

constexpr int lineCount = 30, kitchenCount = 8;

class TillSession : public orders::OrderSession {
 public:
  explicit TillSession(testing_support::ShopTill& till) : till_(till) {}
  WWWconnection& link() override { return till_.connection(); }
  std::int32_t insertPermission() const override { return 0; }
  std::int32_t warehouseBranch() const override { return 0; }
  void noteOrderNumber(std::int32_t) override {}

 private:
  testing_support::ShopTill& till_;
};

struct Silent : orders::OrderPrompts, orders::OrderDevices {
  void showMessage(const std::string&) override {}
  bool askYesNo(const std::string&) override { return false; }
  std::int32_t chooseTransferSource(const std::vector<orders::StockRow>&) override { return 0; }
  void insertQuickTransfer(std::int32_t, std::int32_t, const std::string&) override {}
  void writePoleDisplay(int, const std::string&, int) override {}
};

std::int32_t addProduct(testing_support::ShopTill& admin, int n, std::int32_t category,
                        const std::vector<std::string>& kitchens) {
  const std::string id = std::to_string(9100 + n), name = "招牌滷肉飯 " + std::to_string(n);
  Product p;
  p.id = id.c_str();
  p.name = name.c_str();
  p.barcode = p.id;
  p.printer = "水吧";
  p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
  return admin.request(INSERT, [&](WWWconnection& c) {
    putString(c, "Product");
    writeRecord(p, c);
    putValue<std::int32_t>(c, 0);  // no branch rows
    for (const std::string& k : kitchens) putString(c, k.c_str());
    putString(c, "");
    putValue<std::int32_t>(c, 0);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 30;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = static_cast<int>(bench_options::readNumber("night_ticket_bench", "--rounds", argv[i + 1], 1, 100000));

  testing_support::TempDir dir;
  if (::chdir(dir.path().c_str()) != 0) return 1;
  TLForm::setWorkingFolder(dir.path());
  ui::headless::install();
  std::vector<std::string> kitchens;
  for (int k = 1; k <= kitchenCount; ++k) kitchens.push_back("廚房" + std::to_string(k));
  ui::headless::current().printers = kitchens;
  ui::headless::current().printers.push_back("水吧");
  ui::headless::current().defaultPrinterIndex = 0;

  testing_support::ShopServer server(ZORVANTA_SERVER);
  if (!server.ready()) {
    std::fprintf(stderr, "the server did not start:\n%s\n", server.output().c_str());
    return 1;
  }
  testing_support::ShopTill admin(server.port(), "ADMIN", "OPEN");
  ProductCategory category;
  category.name = "飯類";
  const std::int32_t categoryOid = admin.request(INSERT, [&](WWWconnection& c) {
    putString(c, "ProductCategory");
    writeRecord(category, c);
    putValue<std::int32_t>(c, 0);
  });
  orders::Order order;
  for (int n = 1; n <= lineCount; ++n) {
    orders::OrderLine l;
    l.product = addProduct(admin, n, categoryOid, kitchens);
    if (l.product <= 0) {
      std::fprintf(stderr, "product %d refused\n", n);
      return 1;
    }
    l.item = n;
    l.name = "招牌滷肉飯 " + std::to_string(n);
    l.quantity = 1;
    l.price = l.amount = orders::Money::parse("35");
    l.ticketMark = l.stickerMark = 'Y';
    order.lines.push_back(l);
  }
  order.id = "S10001";

  testing_support::ShopTill till(server.port(), "ADMIN", "OPEN");
  TillSession session(till);
  Silent silent;
  orders::OrderViews views;
  std::printf("%d lines on %d kitchen printers and the bar printer, %d rounds\n", lineCount, kitchenCount, rounds);
  std::size_t jobs = 0;
  auto pass = [&](const char* what, const orders::FaceRules& face) {
    orders::OrderSettings settings;
    settings.face = face;
    orders::OrderCore core(session, settings, silent, silent, views);
    core.order = order;
    print_timing::measure(what, rounds, [&] {
      tillPrinting().printTickets(core, orders::ReceiptScreen{});
      jobs = ui::headless::current().printJobs.size();
    });
    std::printf("  %zu jobs a round\n", jobs);
  };
  pass("night market: labels, then kitchen tickets", orders::FaceRules::nightMarket());
  pass("sales order screen: kitchen, then bar tickets", orders::FaceRules::salesOrder());
  return 0;
}
