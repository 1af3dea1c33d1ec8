// zorvanta-gen: fills a new server database in a working folder with a shop
// of a given size, through the record rules the server itself runs, so the
// folder is one ZorvantaServer opens and serves as it stands.
//
//   zorvanta-gen FOLDER [--seed N] [--branches N] [--tills N] [--products N]
//                [--customers N] [--orders N] [--min-lines N] [--max-lines N]
//                [--days N] [--last-day YYYY-MM-DD] [--password TEXT]
//                [--batch N]
//
// The defaults are a big chain: 30 branches of 4 tills, 50,000 products,
// 50,000 customers, 1,000,000 sales orders of 3 to 5 lines over the 3 years
// (1095 days) up to today, each settled and invoiced (track "ZV", a counter
// per branch). The same seed and sizes give the same shop (the
// dates count back from --last-day). The folder must not hold a database
// yet; it starts as the server starts a new shop (administrator, settings,
// cash payment, receipt layout, first branch, "version.cfg"), ADMIN's
// password from "server.ini" as the server takes it. Every till employee
// gets --password (default empty).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/shop_scheme.h"
#include "engine/cursor.h"
#include "engine/datetime.h"
#include "engine/ostix.h"
#include "schema/all.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/server/service_tables.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/receipt_setup.h"
#include "schema/sales_line.h"
#include "schema/defaults.h"
#include "schema/layout.h"
#include "schema/password.h"
#include "schema/record.h"
#include "schema/sales_order.h"
#include "server/admin/data_patch.h"
#include "server/admin/installation_settings.h"
#include "server/admin/new_database.h"
#include "server/admin/server_state.h"
#include "server/admin/version_gate.h"

namespace {

// Sizes and settings of one run, filled by readOptions and read-only afterwards. The initial
// values are the defaults for flags that are not given; folder has none and must be named.
struct Options {
  std::string folder;
  std::uint32_t seed = 1;
  int branches = 30;
  int tills = 4;
  int products = 50000;
  int customers = 50000;
  int orders = 1000000;
  int minLines = 3;
  int maxLines = 5;
  int days = 1095;
  std::string lastDay;  // YYYY-MM-DD; empty: today
  std::string password;
  // Records stored between two commits in the product, customer and order loops.
  int batch = 2000;
  int webPort = 0;  // the web server's port; till employees may then log in on the web
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: zorvanta-gen FOLDER [--seed N] [--branches N] [--tills N] [--products N] [--customers N]\n"
               "                    [--orders N] [--min-lines N] [--max-lines N] [--days N]\n"
               "                    [--last-day YYYY-MM-DD] [--password TEXT] [--batch N] [--web-port N]\n");
  std::exit(2);
}

// Ends the process with status 1, so callers need no error path after it. std::exit does not
// unwind the stack: destructors of main's locals, the database among them, do not run.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "zorvanta-gen: %s\n", what.c_str());
  std::exit(1);
}

long readNumber(const char* flag, const char* text, long least, long most) {
  return bench_options::readNumber("zorvanta-gen", flag, text, least, most);
}

Options readOptions(int argc, char** argv) {
  Options o;
  // Ties a flag to the field it fills and the range it accepts. The pointers lead into the local
  // o, so the table is of use only until readOptions returns.
  struct Count {
    const char* flag;
    int* value;
    long least, most;
  };
  // The upper limits all fit an int, which the cast below relies on. Branches stop at 99, in step
  // with the two-digit branch ids, and customers and orders may be 0 for a shop without them.
  const Count counts[] = {{"--branches", &o.branches, 1, 99},        {"--tills", &o.tills, 1, 99},
                          {"--products", &o.products, 1, 5000000},   {"--customers", &o.customers, 0, 5000000},
                          {"--orders", &o.orders, 0, 50000000},      {"--min-lines", &o.minLines, 1, 100},
                          {"--max-lines", &o.maxLines, 1, 100},      {"--days", &o.days, 1, 36500},
                          {"--batch", &o.batch, 1, 1000000},         {"--web-port", &o.webPort, 0, 65535}};
  // An argument without a leading dash is the folder, and a second one ends in the usage text.
  // Each flag takes the next argument as its value whatever it looks like, so "--password -x" sets
  // the password "-x".
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (arg[0] != '-') {
      if (!o.folder.empty()) usage();
      o.folder = arg;
      continue;
    }
    if (i + 1 >= argc) usage();
    const char* value = argv[++i];
    bool known = false;
    for (const Count& c : counts) {
      if (std::strcmp(arg, c.flag) == 0) {
        *c.value = static_cast<int>(readNumber(c.flag, value, c.least, c.most));
        known = true;
      }
    }
    if (known) continue;
    if (std::strcmp(arg, "--seed") == 0) {
      o.seed = static_cast<std::uint32_t>(readNumber("--seed", value, 0, 4294967295L));
    } else if (std::strcmp(arg, "--last-day") == 0) {
      o.lastDay = value;
    } else if (std::strcmp(arg, "--password") == 0) {
      o.password = value;
    } else {
      usage();
    }
  }
  if (o.folder.empty()) usage();
  // Must hold before any order is made: the line count is drawn from maxLines - minLines + 1
  // values, and 4 against 3 would leave 0 values and a division by zero.
  if (o.minLines > o.maxLines) fail("--min-lines is above --max-lines");
  return o;
}

// 00:00 local of the last day of sales.
dbDateTime lastDayOf(const Options& o) {
  if (o.lastDay.empty()) return dbDateTime::currentDate();
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The trailing %c catches text after the date: "2024-05-01x" converts four items and is refused,
  // as is "2024-05" with two. The day is tested against 31 for all months; a date that fromDate
  // leaves unset is stopped by the isSet test.
  if (std::sscanf(o.lastDay.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 || d < 1 ||
      d > 31)
    fail("--last-day must read YYYY-MM-DD");
  const dbDateTime day = dbDateTime::fromDate(y, m, d);
  if (!day.isSet()) fail("--last-day is out of range");
  return day;
}

// Prints a progress line about every twentieth of the work, with the average rate since
// construction. It keeps the what pointer and not a copy, so the text must outlive the object;
// string literals do.
class Progress {
 public:
  explicit Progress(const char* what, long total) : what_(what), total_(total) {
    start_ = std::chrono::steady_clock::now();
    // Never 0, since at() takes a remainder by it. A total of 1,000,000 gives a line every 50,000
    // records, and a total of 12 a line for each record.
    step_ = total >= 20 ? total / 20 : 1;
  }
  void at(long done) {
    // The second test brings out the closing line when the total is no multiple of the step.
    if (done % step_ != 0 && done != total_) return;
    const double s = seconds();
    std::printf("  %-10s %9ld / %-9ld %7.1f s %9.0f /s\n", what_, done, total_, s, s > 0 ? done / s : 0.0);
    std::fflush(stdout);
  }
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  const char* what_;
  long total_;
  long step_;
  std::chrono::steady_clock::time_point start_;
};

template <class T>
std::int32_t storeThroughRules(dbDatabase& db, T& rec, const char* what) {
  // Opened before the insert so that the message of a refusing rule is at hand for the error text.
  // An id of 0 or less counts as a refusal and ends the program, so callers use the returned id
  // unchecked.
  RuleScope scope;
  const std::int32_t oid = insertRecord(db, rec);
  if (oid <= 0) fail(std::string("the rules refused ") + what + (scope.message.empty() ? "" : ": ") + scope.message);
  return oid;
}

// Names in the shop's own language (Big5 in the program).
const char* const kDrinks[] = {"珍珠奶茶", "紅茶", "綠茶", "烏龍茶", "咖啡", "拿鐵", "豆漿", "果汁"};
// The lengths of these lists are repeated as bare numbers where they are drawn from: below(8) for
// drinks and food, below(3) for sizes, % 8 for materials, % 6 for option names, below(5) for
// customer categories. An added entry is not picked until its number is raised, and a removed one
// lets the index run past the end.
const char* const kFood[] = {"雞排", "便當", "炒飯", "湯麵", "水餃", "蛋糕", "三明治", "漢堡"};
const char* const kSizes[] = {"大", "中", "小"};
const char* const kMaterials[] = {"糖漿", "牛奶", "茶葉", "咖啡豆", "麵粉", "雞肉", "米", "杯"};
const char* const kOptionNames[] = {"少冰", "去冰", "半糖", "加大", "加蛋", "加辣"};
const char* const kCustomerCategories[] = {"一般", "會員", "金卡", "公司", "員工"};

// What the order loop needs of a stored product, kept in memory so that no product is read back
// for a sales line. The price is 0 for an ingredient.
struct ProductInfo {
  std::int32_t oid = 0;
  float price = 0;
  int category = 0;  // index into the categories
};

// A stored category as products and sales lines use it. options and optionPrices run in parallel:
// the same index means the same option.
struct CategoryInfo {
  std::int32_t oid = 0;
  std::vector<std::int32_t> options;
  std::vector<float> optionPrices;
};

}  // namespace

int main(int argc, char** argv) {
  const Options o = readOptions(argc, argv);
  std::error_code ec;
  std::filesystem::create_directories(o.folder, ec);
  const std::string folder = std::filesystem::absolute(o.folder).lexically_normal().string();
  // lexically_normal keeps a trailing slash, so "shop/" would end in one; the loop strips it but
  // leaves the root "/" whole.
  std::string working = folder;
  while (working.size() > 1 && working.back() == '/') working.pop_back();
  // Comes before databaseFile(), which is handed no folder of its own.
  setWorkingFolder(working);
  const std::string file = databaseFile();
  // The database file is what must not exist; the folder itself may, so a "server.ini" can lie
  // there before the run.
  if (std::filesystem::exists(file, ec)) fail(file + " exists already: give a new folder");
  // Asked before the database is opened, so a refusal ends the run with no database opened.
  const VersionGateResult gate = runSchemaVersionGate(working, schemaLayout());
  if (!gate.accepted) fail("version.cfg refuses this build");

  const auto started = std::chrono::steady_clock::now();
  ostixDatabase db;
  db.setAllowDroppedFields(true);
  db.directory = working;
  if (!db.open(databaseName.c_str(), file.c_str())) fail("the database did not open: " + file);
  std::printf("zorvanta-gen: %s (layout %d, seed %u)\n", file.c_str(), schemaLayout(), o.seed);

  // The single source of chance for the whole shop. Each draw moves the sequence on, so a draw
  // added, dropped or moved changes all that is generated after it, even with the same seed.
  std::mt19937 rnd(o.seed);
  // A number from 0 to n - 1. n must be above 0, as it is the divisor of the remainder.
  auto below = [&rnd](int n) { return static_cast<int>(rnd() % static_cast<std::uint32_t>(n)); };

  // ---- what a new shop starts with ----
  const InstallationSettings installation = loadInstallationSettings(working);
  const NewDatabaseRecords base =
      storeNewDatabaseRecords(working, installation.initialAdminPassword, installation.shopName);
  // The server's first start: every data patch step makes the rest of a new
  // shop (options, sales categories, floor plan, ...).
  runDataPatches(DataPatchSettings{working, installation.presetProfile, nullptr});
  {
    // The options record is made by the data patches above, so this has to follow them. With
    // nothing selected there is no current record to change, hence the stop on 0.
    dbCursor<SystemOption> options(dbCursorForUpdate);
    if (options.selectAll() == 0) fail("the new shop has no options");
    options.current()->allowNegative = true;  // the tills sell what the stock lines do not show yet
    options.update();
  }
  // Port 0 leaves the server's setting as it is, and the same test later decides whether till
  // employees get webLogin.
  if (o.webPort != 0) {
    dbCursor<ServerSetup> setup(dbCursorForUpdate);
    if (setup.selectAll() == 0) fail("the new shop has no server settings");
    setup.current()->webPort = o.webPort;
    setup.update();
  }
  PaymentMethod card;
  card.name = "信用卡";
  card.id = "102";
  card.rate = 1.0f;
  const std::int32_t cardOid = storeThroughRules(db, card, "the card payment method");
  // How an order is served: the till's insert needs at least one.
  std::vector<std::int32_t> serving;
  {
    dbCursor<SOCategory> categories(dbCursorForUpdate);
    // Both must be there: each order picks its entry in serving with below(2).
    if (categories.selectWhere("id='101' or id='102'") != 2) fail("the new shop lacks its sales categories");
    do {
      // The orders below count the plain sum of their lines as the amount due, with no service
      // charge in it.
      categories.current()->serviceCharge = false;
      categories.update();
      serving.push_back(categories.current()->oid);
    } while (categories.next() != nullptr);
  }
  db.commit();

  // ---- branches and their tills ----
  std::vector<std::int32_t> branches{base.branch};
  for (int b = 2; b <= o.branches; b++) {
    Branch branch;
    fillInitialBranch(branch);
    char id[16], name[32];
    std::snprintf(id, sizeof id, "%02d", b);
    std::snprintf(name, sizeof name, "分店%02d", b);
    branch.id = id;
    branch.name = name;
    // All branches share the one receipt layout of the new shop, for both references.
    branch.soSetup = dbReference<ReceiptSetup>(base.receiptSetup);
    branch.srSetup = dbReference<ReceiptSetup>(base.receiptSetup);
    branches.push_back(storeThroughRules(db, branch, "a branch"));
  }
  // Hashed once, ahead of the loops, because all till employees share the same password.
  const std::string hash = hashPassword(o.password);
  // tills[b] holds the employees of branches[b]; orders use this to pair a branch with one of its
  // own employees.
  std::vector<std::vector<std::int32_t>> tills(branches.size());
  for (std::size_t b = 0; b < branches.size(); b++) {
    for (int t = 1; t <= o.tills; t++) {
      // Branch and till numbers count from 1 while b counts from 0: the third branch with 4 tills
      // asks for (3, 1) to (3, 4).
      const std::string login = shop_scheme::tillLogin(static_cast<int>(b) + 1, t);
      const std::string name = "收銀員 " + login;
      Employee e;
      e.id = login.c_str();
      e.name = name.c_str();
      e.password = hash.c_str();
      e.branch = dbReference<Branch>(branches[b]);
      e.permission = administratorRights;  // every right, so a load run is never refused for rights
      e.insertPermission = administratorRights;
      e.updatePermission = administratorRights;
      e.deletePermission = administratorRights;
      e.messageDate = dbDateTime::current();
      e.webLogin = o.webPort != 0;
      tills[b].push_back(storeThroughRules(db, e, "an employee"));
    }
  }
  db.commit();
  std::printf("  branches %zu, tills %zu each\n", branches.size(), tills[0].size());

  // ---- categories with their options ----
  const int categoryCount = std::max(1, std::min(500, o.products / 250));
  std::vector<CategoryInfo> categories(static_cast<std::size_t>(categoryCount));
  for (int c = 0; c < categoryCount; c++) {
    CategoryInfo& info = categories[static_cast<std::size_t>(c)];
    ProductCategory category;
    char id[16], name[32];
    std::snprintf(id, sizeof id, "%d", 101 + c);
    std::snprintf(name, sizeof name, "%s類 %03d", c % 2 == 0 ? "飲料" : "餐點", c + 1);
    category.id = id;
    category.name = name;
    const int optionCount = 2 + below(3);
    for (int k = 0; k < optionCount; k++) {
      ProductCategoryOption option;
      // Names are taken in a row from position c, wrapping at six. With at most four options, no
      // name comes twice in a category: c = 5 with three options takes entries 5, 0 and 1.
      option.name = kOptionNames[(c + k) % 6];
      option.price = static_cast<float>(below(3) * 5);
      option.category = static_cast<std::int8_t>(k);
      option.show = true;
      // The option is stored first because the category's list holds references. Only the category
      // itself goes through storeThroughRules.
      const dbReference<ProductCategoryOption> ref = insert(option);
      category.options.append(ref);
      info.options.push_back(static_cast<std::int32_t>(ref.getOid()));
      info.optionPrices.push_back(option.price);
    }
    info.oid = storeThroughRules(db, category, "a product category");
  }
  db.commit();
  std::printf("  categories %d\n", categoryCount);

  // ---- products: ingredients first, then what is sold ----
  const int materials = shop_scheme::materialCount(o.products);
  std::vector<ProductInfo> products(static_cast<std::size_t>(o.products));
  {
    Progress progress("products", o.products);
    for (int n = 0; n < o.products; n++) {
      ProductInfo& info = products[static_cast<std::size_t>(n)];
      const bool material = n < materials;
      info.category = below(categoryCount);
      // Sold products cost 20 to 300 in steps of 5, and their purchase cost is 40 percent of that:
      // a price of 100 gives a cost of 40. Ingredients have no price and cost 1 to 30.
      info.price = material ? 0.0f : static_cast<float>(20 + below(57) * 5);
      const float cost = material ? static_cast<float>(1 + below(30)) : info.price * 0.4f;
      const std::string barcode = shop_scheme::barcodeOf(n);
      const std::string id = std::to_string(shop_scheme::firstProductNumber + n);
      char name[64];
      if (material)
        std::snprintf(name, sizeof name, "%s %d", kMaterials[n % 8], n + 1);
      else
        std::snprintf(name, sizeof name, "%s(%s) %d", n % 2 == 0 ? kDrinks[below(8)] : kFood[below(8)],
                      kSizes[below(3)], n + 1);
      Product p;
      p.barcode = barcode.c_str();
      p.id = id.c_str();
      p.name = name;
      p.rName = name;
      p.category = dbReference<ProductCategory>(categories[static_cast<std::size_t>(info.category)].oid);
      p.purchaseCost = cost;
      p.averageCost = cost;
      p.canSale = !material;
      p.lastUpdate = dbDateTime::current();
      // A stock line in every branch, with the branch's selling price.
      for (std::int32_t branch : branches) {
        // The number of these lines is products times branches, 1,500,000 with the defaults, so
        // --branches weighs on the product step as much as --products does.
        BranchInfo line;
        line.branch = dbReference<Branch>(branch);
        line.quantity = below(200);
        line.bound = 10;
        line.price = info.price;
        p.branchInfos.append(insert(line));
      }
      // One sold product in ten is made from 1 to 3 ingredients.
      if (!material && materials > 0 && below(10) == 0) {
        const int parts = 1 + below(3);
        for (int k = 0; k < parts; k++) {
          // Index n is past the ingredients here, so all entries drawn from already have their
          // object ids.
          const dbReference<Product> component(static_cast<oid_t>(products[static_cast<std::size_t>(below(materials))].oid));
          bool taken = false;
          // The product holds only references to its ingredient lines, so each is read back
          // through a cursor to compare its component. A repeated draw is dropped and not redrawn:
          // draws of 7, 7 and 12 leave two lines.
          for (std::size_t j = 0; j < p.deduces.length(); j++) {
            dbCursor<ProductDeduce> line;
            if (line.at(p.deduces[j])->product == component) taken = true;
          }
          if (taken) continue;
          ProductDeduce d;
          d.product = component;
          d.quantity = 1 + below(3);
          p.deduces.append(insert(d));
        }
      }
      // Stored after its stock and ingredient lines, which it refers to. The id kept in info is
      // what later products and the sales lines point at.
      info.oid = storeThroughRules(db, p, "a product");
      // Commits after each full batch; the commit behind the loop takes the rest, such as the last
      // 500 of 4,500 records with a batch of 2,000.
      if ((n + 1) % o.batch == 0) db.commit();
      progress.at(n + 1);
    }
    db.commit();
  }

  // ---- customers ----
  std::vector<std::int32_t> customerCategories;
  for (const char* name : kCustomerCategories) {
    CustomerCategory c;
    c.name = name;
    // No discount in any category, in line with the orders, whose prices do not depend on the
    // customer.
    c.discountRate = 0.0f;
    customerCategories.push_back(storeThroughRules(db, c, "a customer category"));
  }
  std::vector<std::int32_t> customers(static_cast<std::size_t>(o.customers));
  {
    Progress progress("customers", o.customers);
    for (int n = 0; n < o.customers; n++) {
      const std::string id = std::to_string(shop_scheme::firstCustomerNumber + n);
      char name[32], phone[16];
      std::snprintf(name, sizeof name, "顧客 %d", n + 1);
      // Padded to eight digits, so a draw of 1234 gives "0900001234". Nothing keeps two customers
      // from drawing the same number.
      std::snprintf(phone, sizeof phone, "09%08d", static_cast<int>(rnd() % 100000000u));
      Customer c;
      c.id = id.c_str();
      c.name = name;
      c.telephone = phone;
      c.category = dbReference<CustomerCategory>(customerCategories[static_cast<std::size_t>(below(5))]);
      c.lastUpdate = dbDateTime::current();
      customers[static_cast<std::size_t>(n)] = storeThroughRules(db, c, "a customer");
      if ((n + 1) % o.batch == 0) db.commit();
      progress.at(n + 1);
    }
    db.commit();
  }

  // ---- sales orders, in time order ----
  const std::int64_t lastMidnight = lastDayOf(o).stamp;
  // Stamps count seconds. With one day the period runs from 08:00 to 22:00 of that day, 50,400
  // seconds; with more days it is one unbroken stretch, nights included.
  const std::int64_t first = lastMidnight - static_cast<std::int64_t>(o.days - 1) * 86400 + 8 * 3600;  // 08:00
  const std::int64_t span = static_cast<std::int64_t>(o.days) * 86400 - 10 * 3600;  // up to 22:00 of the last day
  const int sold = o.products - materials;
  {
    Progress progress("orders", o.orders);
    // Each branch prints its invoices from its own roll of numbers.
    std::vector<std::int32_t> invoices(branches.size(), 0);
    // 64 bits wide, as the largest sizes allowed, 50,000,000 orders of 100 lines, make
    // 5,000,000,000 lines.
    std::int64_t lines = 0;
    for (int n = 0; n < o.orders; n++) {
      const std::size_t b = static_cast<std::size_t>(below(static_cast<int>(branches.size())));
      // Orders are spread evenly over the period, plus 0 to 59 seconds. The defaults put them
      // about 94 seconds apart. The multiplication comes before the division to keep the fraction,
      // and span being 64 bits wide keeps the product from overflowing.
      const std::int64_t when = first + span * n / std::max(1, o.orders) + below(60);
      SO order;
      order.transDate = dbDateTime::fromTime(when);
      // Opened 60 to 659 seconds before it was paid.
      order.startDate = dbDateTime::fromTime(when - 60 - below(600));
      order.branch = dbReference<Branch>(branches[b]);
      order.employee = dbReference<Employee>(tills[b][static_cast<std::size_t>(below(o.tills))]);
      // Three orders in ten name a customer. The empty test stands first so that below(0) is never
      // reached with --customers 0.
      if (!customers.empty() && below(10) < 3)
        order.customer = dbReference<Customer>(customers[static_cast<std::size_t>(below(o.customers))]);
      if (below(10) < 3) order.payment = dbReference<PaymentMethod>(cardOid);  // else cash, the first method
      order.personCount = static_cast<std::int8_t>(1 + below(4));
      order.soCategory = dbReference<SOCategory>(serving[static_cast<std::size_t>(below(2))]);
      // Paid in full at the till: settled, with an invoice.
      order.completed = true;
      order.init = "ZV";
      // Raised before use, so each branch's invoices start at 1 and run without gaps. Two branches
      // can carry the same number.
      order.count = ++invoices[b];
      // Both ends are included: 3 to 5 lines come from 3 + below(3).
      const int lineCount = o.minLines + below(o.maxLines - o.minLines + 1);
      double total = 0;
      for (int k = 0; k < lineCount; k++) {
        // Popular products sell more: the square of a uniform draw.
        const double u = static_cast<double>(rnd()) / 4294967296.0;
        // u stays below 1, so the pick stays inside the products. With 40,000 sold products a draw
        // of 0.5 lands 10,000 places in, which means half of all draws fall on the first quarter
        // of them.
        const int pick = materials + static_cast<int>(u * u * sold);
        const ProductInfo& p = products[static_cast<std::size_t>(pick)];
        SItem line;
        line.product = dbReference<Product>(p.oid);
        line.quantity = below(10) < 8 ? 1 : 2 + below(2);
        // fee keeps the product's own price, while price also takes the option's surcharge below:
        // a product at 50 with an option at 5 has fee 50 and price 55.
        line.fee = p.price;
        line.price = p.price;
        const CategoryInfo& category = categories[static_cast<std::size_t>(p.category)];
        if (!category.options.empty() && below(10) < 3) {
          // One index serves both lists, so the surcharge added is that of the option attached.
          const std::size_t which = static_cast<std::size_t>(below(static_cast<int>(category.options.size())));
          line.options.append(dbReference<ProductCategoryOption>(category.options[which]));
          line.price += category.optionPrices[which];
        }
        total += static_cast<double>(line.price) * line.quantity;
        // Each line is stored ahead of its order, which holds references to its lines.
        order.items.append(insert(line));
      }
      // Set after the lines are summed, so the amount received equals the order's total.
      order.receive1 = static_cast<float>(total);
      {
        RuleScope scope;
        // The effects are applied only to an order that was stored, and before the batch can be
        // committed. A refusal of either ends the run, the second naming the product object that
        // stopped it.
        if (insertRecord(db, order) <= 0) fail("the rules refused a sales order: " + scope.message);
        oid_t stopped = 0;
        if (applySaleEffects(order, &stopped) != SaleAnswer::applied)
          fail("a sale's effects were refused (product object " + std::to_string(stopped) + ")");
      }
      lines += lineCount;
      if ((n + 1) % o.batch == 0) db.commit();
      progress.at(n + 1);
    }
    db.commit();
    std::printf("  sales lines %lld\n", static_cast<long long>(lines));
  }

  // Closed before the clock is read and the file measured, so the time includes the closing and
  // the size is that of the closed file.
  db.close();
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // On failure ec is set and bytes holds no usable size, so the report shows 0.0 MB instead.
  const auto bytes = std::filesystem::file_size(file, ec);
  std::printf("zorvanta-gen: done in %.1f s; %s holds %.1f MB\n", total, file.c_str(),
              ec ? 0.0 : static_cast<double>(bytes) / 1e6);
  return 0;
}
