#pragma once
// A real ZorvantaServer for client tests: a new shop in a temp folder named
// after a free loopback port, started as its own process with "--headless",
// ready once it says "listening on", stopped by its pid when the object
// goes. ShopTill is a raw logged-in connection to it (an administrator's,
// say) that seeds the shop with staff and branches the way a till's forms
// would.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"
#include "link/records/setup_orders.h"
#include "testing/temp_dir.h"

namespace apps_test {
class ServerProcess;
}

namespace testing_support {

// A loopback port nobody listens on at the moment.
int freeLoopbackPort();

class ShopServer {
 public:
  // Starts `program` in a new shop folder whose "server.ini" listens on
  // `host` (a loopback address) and gives ADMIN `adminPassword`; the port
  // is `port`, or a free one when 0.
  explicit ShopServer(const std::string& program, const std::string& adminPassword = "OPEN",
                      const std::string& host = "127.0.0.1", int port = 0);
  ~ShopServer();
  ShopServer(const ShopServer&) = delete;
  ShopServer& operator=(const ShopServer&) = delete;

  // True once the server listens.
  bool ready() const { return ready_; }
  int port() const { return port_; }
  const std::string& folder() const { return folder_; }
  const std::string& adminPassword() const { return adminPassword_; }
  // What the server wrote so far (standard output, then the error stream).
  std::string output() const;
  const std::string& host() const { return host_; }
  // Stops it (SIGTERM) and waits: its exit code.
  int stop();
  // Starts it again in its folder after a stop: true once it listens.
  bool start();
  // Stops it, lets `fill` store records in the shop's database (opened
  // here, in one exclusive transaction that is then committed) and starts
  // it again: true once it listens. For records no till's form stores in
  // one request (a day of business, staff with any rights).
  bool fillWhileStopped(const std::function<void()>& fill);
  // The same with another program (a newer build that takes the folder over).
  bool start(const std::string& program) {
    program_ = program;
    return start();
  }

 private:
  TempDir dir_;
  std::string program_;
  std::string host_;
  int port_ = 0;
  std::string folder_;
  std::string adminPassword_;
  std::unique_ptr<apps_test::ServerProcess> process_;
  bool ready_ = false;
  bool running_ = false;
  int exitCode_ = -1;
};

// A record stored by `fill` of fillWhileStopped, knowing its own object id
// where it keeps one: its object id.
template <class T>
std::int32_t storeRecord(T& record) {
  const dbReference<T> ref = insert(record);
  const auto oid = static_cast<std::int32_t>(ref.getOid());
  if constexpr (requires { record.oid = oid; }) {
    dbCursor<T> c(dbCursorForUpdate);
    c.at(ref)->oid = oid;
    c.update();
  }
  return oid;
}

// A product's stock at a branch as the server holds it (SELECT "Product"
// on a logged-in connection); INT32_MIN when it cannot be read.
std::int32_t branchStock(WWWconnection& con, std::int32_t product, std::int32_t branch);

// The object ids of a list whose rows are [oid][text][text] (LISTRECORD on a
// logged-in connection, e.g. "PaymentMethod"); none when it cannot be read.
std::vector<std::int32_t> listedOids(WWWconnection& con, const char* list);

// One logged-in connection to a server.
class ShopTill {
 public:
  ShopTill(int port, const std::string& id, const std::string& password, std::int32_t terminal = 0,
           const std::string& host = "127.0.0.1");
  // The logged-in employee's object id; negative when refused or unreachable.
  std::int32_t employee() const { return employee_; }

  // INSERT of a record: the reply's first number (the new object id).
  template <class T>
  std::int32_t insert(const char* table, const T& record) {
    putString(con_, table);
    writeRecord(record, con_);
    return exchange(INSERT);
  }
  // A request that `build` puts, sent under `command`: the reply's first
  // number (the rest stays to be read from connection()).
  std::int32_t request(std::int32_t command, const std::function<void(WWWconnection&)>& build) {
    build(con_);
    return exchange(command);
  }
  // A branch with this id and name; its object id.
  std::int32_t addBranch(const std::string& id, const std::string& name);
  // An employee with this id, password and rights (use, insert, update,
  // delete), of every branch when `branch` is 0; its object id.
  std::int32_t addEmployee(const std::string& id, const std::string& password, std::int32_t permission,
                           std::int32_t insertPermission, std::int32_t updatePermission,
                           std::int32_t deletePermission, std::int32_t branch = 0);

  // Another branch (made here, prefix "B") sells `count` orders numbered as
  // `branch`'s next ones, as a busier branch of a chain does: that branch's
  // own next number stays, but another order already carries it. The other
  // branch's object id (0 when the shop refused).
  std::int32_t sellNextNumbersElsewhere(std::int32_t branch, int count);

  // Reads the shop's SystemOption, lets `change` alter it and stores it
  // (a till reads it at its next login): false when either was refused.
  bool changeSystemOption(const std::function<void(SystemOption&)>& change);

  // A category "餐點" and in it the product "紅茶" (id and barcode
  // "4710001"), 1000 in stock at 40 in `branch`: the product's object id.
  std::int32_t addStockedProduct(std::int32_t branch);

  WWWconnection& connection() { return con_; }

 private:
  std::int32_t exchange(std::int32_t command);
  WWWconnection con_;
  std::int32_t employee_ = -2;
};

}  // namespace testing_support
