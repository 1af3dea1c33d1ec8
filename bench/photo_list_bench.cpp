// photo_list_bench: the sales picture list as the report screen prints it,
// timed at the client: the real TFRSaleForm (headless) on a real connection
// to a ZorvantaServer on loopback whose products were sent with photos.
// Each figure is the whole print a person waits for: a photo asked and
// decoded per line, the pages built and handed to the printer. The peer is
// the same list without a connection (names and numbers only).
//
//   photo_list_bench [--lines N] [--rounds N] [--server PATH]
//
// A new shop is made in a temp folder (N products, each with a 640 x 480
// photo, whose 144-pixel copy the server sends).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/dialogs/list_fr_forms.h"
#include "client/session/session.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/graphics.h"
#include "ui/headless.h"

namespace {

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Prints the median, the 90th percentile and the longest of `rounds` runs.
void measure(const char* what, int rounds, int lines, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    step();
    times.push_back(millisSince(start));
  }
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
  std::printf("%-36s %9.1f %9.1f %9.1f ms   %6.3f ms a line\n", what, at(0.5), at(0.9), times.back(),
              at(0.5) / lines);
}

std::string photo(int seed) {
  ui::TBitmap bmp;
  bmp.setSize(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      bmp.setPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(((x + seed) & 0xFF) << 16 | (y & 0xFF) << 8 | seed));
  return ui::encodeJpeg(bmp, 85);
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 200, rounds = 10;
  std::string program =
      std::filesystem::absolute(std::filesystem::path(argv[0]).parent_path() / "../apps/ZorvantaServer").string();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) lines = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--server") == 0) program = argv[i + 1];
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::install();
  ui::headless::current().printers = {"A4"};
  ui::headless::current().defaultPrinterIndex = 0;
  testing_support::TempDir programFolder;
  clientStartDirectory = programFolder.path();

  testing_support::ShopServer server(program);
  if (!server.ready()) {
    std::fprintf(stderr, "the server did not start:\n%s\n", server.output().c_str());
    return 1;
  }
  testing_support::ShopTill till(server.port(), "ADMIN", "OPEN");
  if (till.employee() <= 0) {
    std::fprintf(stderr, "no login\n");
    return 1;
  }
  ProductCategory category;
  category.name = "bench";
  const std::int32_t categoryOid = till.request(INSERT, [&](WWWconnection& con) {
    putString(con, "ProductCategory");
    writeRecord(category, con);
    putValue<std::int32_t>(con, 0);
  });
  std::vector<std::int32_t> products;
  for (int i = 0; i < lines; ++i) {
    Product p;
    const std::string name = "product " + std::to_string(i), code = std::to_string(4710000 + i);
    p.name = name.c_str();
    p.barcode = code.c_str();
    p.category = dbReference<ProductCategory>(categoryOid);
    const std::string jpeg = photo(i);
    products.push_back(till.request(INSERT, [&](WWWconnection& con) {
      putString(con, "Product");
      writeRecord(p, con);
      putValue<std::int32_t>(con, 0);
      putString(con, "");
      putValue<std::int32_t>(con, static_cast<std::int32_t>(jpeg.size()));
      putBytes(con, jpeg.data(), jpeg.size());
    }));
    if (products.back() <= 0) {
      std::fprintf(stderr, "product %d refused\n", i);
      return 1;
    }
  }

  TFRSaleForm form(nullptr);
  form.grid.setRowCount(lines + 1);
  for (int i = 0; i < lines; ++i) {
    const int row = i + 1;
    form.grid.Cells[0][row] = std::to_string(products[static_cast<std::size_t>(i)]);
    form.grid.Cells[1][row] = std::to_string(4710000 + i);
    form.grid.Cells[2][row] = "product " + std::to_string(i);
    form.grid.Cells[3][row] = "2";
    form.grid.Cells[4][row] = "40";
    form.grid.Cells[5][row] = "80";
  }
  std::printf("sales picture list, %d lines           median       p90       max\n", lines);
  auto print = [&] {
    form.printButtonClick(nullptr);
    ui::headless::current().printJobs.clear();
  };
  form.connection = &till.connection();
  measure("with photos (ProductPhoto per line)", rounds, lines, print);
  form.connection = nullptr;
  measure("peer: no connection, no photos", rounds, lines, print);
  return 0;
}
