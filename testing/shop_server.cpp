/*
 * Runs a real shop server as a child process in a temporary folder and talks to it as a till
 * would. The server gets a folder named after its port, holding its settings, and counts as ready
 * once it prints its listening line; it can be stopped, have its database filled directly, and be
 * started again. The till side queues values on a connection, sends a command and reads the reply,
 * so the order of puts and gets has to match the protocol exactly.
 */
#include "testing/shop_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "apps/tests/server_process.h"
#include "engine/ostix.h"
#include "engine/socket.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "schema/branch.h"
#include "schema/sales_order.h"
#include "testing/free_port.h"

namespace testing_support {

int freeLoopbackPort() { return freeTestPort(); }

ShopServer::ShopServer(const std::string& program, const std::string& adminPassword, const std::string& host,
                       int port)
    : program_(program), host_(host), adminPassword_(adminPassword) {
  // A free port can be taken by another test between the probe and the
  // server's bind; the server then ends at once, so try a few new ports.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = port != 0 ? port : freeLoopbackPort();
    folder_ = dir_.path() + "/" + std::to_string(port_);
    std::filesystem::create_directory(folder_);
    std::ofstream(folder_ + "/server.ini", std::ios::binary)
        << "[Server]\r\nlistenHost=" << host << "\r\ninitialAdminPassword=" << adminPassword << "\r\n";
    // Leaves the loop when the server is ready, when the process could not be started at all, or
    // when the caller fixed the port, since another try would then use the same one.
    if (start() || !running_ || port != 0) break;
    // Only a port someone else took is worth another try.
    process_->signal(SIGKILL);
    // Waits for the killed process, so its output is complete before it is searched for the port
    // message.
    stop();
    if (output().find("Port" + std::to_string(port_)) == std::string::npos) break;
  }
}

bool ShopServer::start() {
  stop();
  // The old process object must be gone before the new one is built, as both use the same error
  // file; plain assignment would build the new one first.
  process_.reset();
  process_ = std::make_unique<apps_test::ServerProcess>(program_, folder_, dir_.file("server-errors.txt"));
  running_ = process_->started();
  ready_ = running_ && process_->waitForLine("listening on " + host_ + ":" + std::to_string(port_));
  return ready_;
}

// Writes to the server's database directly, which is why the server is stopped first. If the
// database cannot be opened the result is false and the server stays stopped; otherwise the result
// tells whether it came up again.
bool ShopServer::fillWhileStopped(const std::function<void()>& fill) {
  stop();
  {
    // The inner scope ends the database object before the restarted server opens the same files.
    ostixDatabase db;
    db.directory = folder_;
    const std::string name = std::to_string(port_);
    if (!db.open(name.c_str(), (folder_ + "/" + name + ".jov").c_str())) return false;
    db.beginExclusive();
    fill();
    db.commit();
    db.close();
  }
  return start();
}

ShopServer::~ShopServer() { stop(); }

std::string ShopServer::output() const { return process_->output() + process_->errors(); }

// May be called repeatedly: once the process has been waited for, later calls only return the
// stored exit code.
int ShopServer::stop() {
  ready_ = false;
  // Once reaped, its pid may be another process's: never signalled again.
  if (!running_) return exitCode_;
  running_ = false;
  process_->signal(SIGTERM);
  exitCode_ = process_->wait();
  return exitCode_;
}

ShopTill::ShopTill(int port, const std::string& id, const std::string& password, std::int32_t terminal,
                   const std::string& host) {
  const std::string address = host + ":" + std::to_string(port);
  con_.socket = socket_t::connectTo(address.c_str(), socket_t::tcpDomain, 1, 1);
  // Without a connection no login is tried and employee_ keeps its initial value.
  if (!con_.socket || !con_.socket->isOk()) return;
  putValue(con_, std::int32_t{604});
  putValue(con_, terminal);
  putString(con_, id.c_str());
  putString(con_, password.c_str());
  employee_ = exchange(LOGIN);
}

// Sends the command with the values queued before it and returns the first number of the reply.
// What follows that number stays on the connection for the caller to read, as changeSystemOption
// does with its record. A failed transfer or a reply too short to hold a number counts as refused.
std::int32_t ShopTill::exchange(std::int32_t command) {
  if (!sendCommand(con_, command) || !receiveMessage(con_)) return STATUS_REFUSED;
  try {
    return getValue<std::int32_t>(con_);
  } catch (const LinkError&) {
    return STATUS_REFUSED;
  }
}

// Reads the whole record, lets the caller alter it and sends all of it back, so the fields left
// alone keep the values just read.
bool ShopTill::changeSystemOption(const std::function<void(SystemOption&)>& change) {
  putString(con_, "SystemOption");
  putValue<std::int32_t>(con_, 0);
  if (exchange(SELECT) != STATUS_DONE) return false;
  SystemOption options;
  try {
    readRecord(options, con_);
  } catch (const LinkError&) {
    return false;
  }
  change(options);
  putString(con_, "SystemOption");
  putValue<std::int32_t>(con_, 0);
  writeRecord(options, con_);
  putValue<std::uint8_t>(con_, 0);
  return exchange(UPDATE) == STATUS_DONE;
}

std::int32_t ShopTill::addBranch(const std::string& id, const std::string& name) {
  Branch b;
  b.id = id.c_str();
  b.name = name.c_str();
  return insert("Branch", b);
}

// Takes the next sale number offered for one branch and uses it, and those after it, for sales of
// a new branch: with 5 offered and a count of 3, sales 5, 6 and 7 are stored there. Returns the
// new branch's oid, or 0 on a failure, in which case the records already inserted remain.
std::int32_t ShopTill::sellNextNumbersElsewhere(std::int32_t branch, int count) {
  Branch b;
  b.id = "B2";
  b.name = "第二分店";
  b.so = "B";
  const std::int32_t other = insert("Branch", b);
  if (other <= 0) return 0;
  putString(con_, "SO_NextID");
  putValue<std::int32_t>(con_, branch);
  // The reply's first number is the sale number itself here, not a status, so zero or less means
  // failure.
  const std::int32_t next = exchange(SELECT);
  if (next <= 0) return 0;
  for (int i = 0; i < count; ++i) {
    SO so;
    so.id = next + i;
    so.branch = dbReference<Branch>(static_cast<oid_t>(other));
    so.completed = true;
    putString(con_, "SO");
    writeRecord(so, con_);
    putValue<std::int32_t>(con_, 0);  // no lines
    if (exchange(INSERT) <= 0) return 0;
  }
  return other;
}

std::int32_t ShopTill::addEmployee(const std::string& id, const std::string& password, std::int32_t permission,
                                   std::int32_t insertPermission, std::int32_t updatePermission,
                                   std::int32_t deletePermission, std::int32_t branch) {
  Employee e;
  e.id = id.c_str();
  // The id doubles as the name.
  e.name = id.c_str();
  e.password = password.c_str();
  e.permission = permission;
  e.insertPermission = insertPermission;
  e.updatePermission = updatePermission;
  e.deletePermission = deletePermission;
  e.branch = dbReference<Branch>(static_cast<oid_t>(branch));
  // A till never sends a password it read, so the wire writer leaves
  // password fields empty; the staff form sends a new one in clear, as
  // this does.
  putString(con_, "Employee");
  writeRecordWithSecrets(e, con_);
  return exchange(INSERT);
}

std::vector<std::int32_t> listedOids(WWWconnection& con, const char* list) {
  std::vector<std::int32_t> oids;
  putString(con, list);
  // A failed exchange gives the same empty list as a list without entries.
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) return oids;
  const std::int32_t n = getValue<std::int32_t>(con);
  for (std::int32_t i = 0; i < n; ++i) {
    oids.push_back(getValue<std::int32_t>(con));
    // Each entry carries two strings after its oid; they must be read to reach the next one.
    getString(con);
    getString(con);
  }
  return oids;
}

// Returns INT32_MIN when the product or the branch's line cannot be read, so that zero stays a
// real quantity.
std::int32_t branchStock(WWWconnection& con, std::int32_t product, std::int32_t branch) {
  putString(con, "Product");
  putValue<std::int32_t>(con, product);
  if (!sendCommand(con, SELECT) || !receiveMessage(con)) return INT32_MIN;
  try {
    if (getValue<std::int32_t>(con) != STATUS_DONE) return INT32_MIN;
    Product p;
    readRecord(p, con);
    // The strings after the product end with an empty one and must be used up before the count of
    // branch lines.
    while (*getString(con) != '\0') {
    }
    const std::int32_t n = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < n; ++i) {
      // A string stands before each branch record and has to be read past.
      getString(con);
      BranchInfo info;
      readRecord(info, con);
      if (static_cast<std::int32_t>(info.branch.getOid()) == branch) return info.quantity;
    }
  } catch (const LinkError&) {
  }
  return INT32_MIN;
}

}  // namespace testing_support

namespace testing_support {

// Inserts a category and then a product in it, with 1000 pieces at 40 in the given branch. The
// category goes first because the product refers to its oid; if it is refused, its status is
// returned and no product is sent.
std::int32_t ShopTill::addStockedProduct(std::int32_t branch) {
  ProductCategory food;
  food.name = "餐點";
  const std::int32_t category = request(INSERT, [&](WWWconnection& c) {
    putString(c, "ProductCategory");
    writeRecord(food, c);
    putValue<std::int32_t>(c, 0);
  });
  if (category <= 0) return category;
  Product p;
  p.id = "4710001";
  p.name = "紅茶";
  p.barcode = "4710001";
  p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
  return request(INSERT, [&](WWWconnection& c) {
    putString(c, "Product");
    writeRecord(p, c);
    // Exactly one branch record follows this 1, so a second record would need the number raised.
    putValue<std::int32_t>(c, 1);
    BranchInfo line;
    line.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    line.quantity = 1000;
    line.price = 40.0f;
    writeRecord(line, c);
    putString(c, "");
    putValue<std::int32_t>(c, 0);
  });
}

}  // namespace testing_support
