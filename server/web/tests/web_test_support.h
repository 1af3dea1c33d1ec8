#pragma once
// What the web server's tests share (and the page tests build on):
//
// - WebServerTest: a real server window, headless, on a new shop database in
//   a folder of its own, serving the client link on the folder's port and
//   the web server on another free port, with the program's page table and
//   the test's own pages after it (a test page of the same name wins).
// - httpRequest: a request as a browser or device sends it, over libcurl
//   (multipart forms and uploads, a chosen source address such as
//   127.0.0.2 for a second computer).
// - rawExchange: exact bytes in, every byte the server sends until it
//   closes out (the server's fixed replies are not HTTP a client library
//   accepts as such).
//
//   class ProductPagesTest : public web_test::WebServerTest {};
//   TEST_F(ProductPagesTest, ...) {
//     {  // records go in on the test's thread, committed before the request
//       theDatabase.beginExclusive();
//       insert(product);
//       theDatabase.commit();
//     }
//     web_test::HttpReply r = get("/?page=productInfoJ&oid=12");
//     EXPECT_EQ(r.status, 200);
//   }
#include <curl/curl.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/admin/data_patch_support.h"
#include "engine/cursor.h"
#include "server/admin/server_form.h"
#include "server/admin/server_state.h"
#include "server/admin/tests/admin_test_support.h"
#include "server/web/www_api.h"

struct SystemOption;

namespace web_test {

struct HttpReply {
  long status = 0;     // 0 when no HTTP reply came (see error)
  std::string head;    // the status line and head lines as received
  std::string body;
  std::string error;   // what libcurl said when the request failed
  // The value of a head line (name without regard to case), trailing
  // blanks kept; empty when absent.
  std::string header(std::string_view name) const;
};

struct FilePart {
  std::string name;      // the form field
  std::string fileName;  // the name the browser sends
  std::string bytes;
};

struct HttpRequest {
  std::string target = "/";  // path and query
  bool post = false;
  std::string contentType;   // of a POST body
  std::string body;
  // A multipart form (the request is then a POST of multipart/form-data).
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<FilePart> files;
  std::string from;          // source address, e.g. "127.0.0.2"
  std::vector<std::string> headers;  // extra head lines, "Name: value"
};

HttpReply httpRequest(int port, const HttpRequest& request);
inline HttpReply httpGet(int port, const std::string& target) {
  HttpRequest r;
  r.target = target;
  return httpRequest(port, r);
}

// Sends the bytes to 127.0.0.1:port and returns all the server sends until
// it closes the connection.
std::string rawExchange(int port, const std::string& bytes);

// The whole reply of a page: status line, length (as the server pads it),
// connection line, then what the page wrote.
std::string pageReply(const std::string& pageHead, const std::string& body);

// Headless Chromium on a page of the server (the browser connects from
// 127.0.0.1). chromiumScreenshot writes a PNG of the window's size and
// answers whether the file came out; with ZORVANTA_SCREENSHOT_DIR set a copy
// goes there under the same name, for a person to look at. chromiumDom is
// the page's document as the browser built it (UTF-8), after its scripts.
bool chromiumScreenshot(const std::string& url, const std::string& pngPath, int width = 800, int height = 900);
std::string chromiumDom(const std::string& url);

// An employee stored on the test's thread (its own transaction), with the
// password hashed as the server keeps it; returns the object id.
std::int32_t addEmployee(const char* id, const char* name, const char* password, bool webLogin);
// Logs in on the web as a browser does (POST page=checkLogin) and returns
// the session token of the reply, or "" when the log-in was refused.
std::string webLoginToken(int port, const std::string& id, const std::string& password);

// Stores a record as it stands, no record rule (its own transaction), with
// its own object id in its `oid` when it has one; returns the object id.
template <class T>
std::int32_t storeRecord(T& rec) {
  theDatabase.beginExclusive();
  oid_t oid = 0;
  if constexpr (requires { rec.oid; }) {
    oid = data_patch::insertWithOwnOid(rec).getOid();
  } else {
    oid = insert(rec).getOid();
  }
  theDatabase.commit();
  return static_cast<std::int32_t>(oid);
}

// Changes the shop's SystemOption record (its own transaction).
void changeSystemOption(const std::function<void(SystemOption&)>& change);
// Removes a record as it stands, past the rules, leaving what refers to it
// dangling (its own transaction): a product that order lines name, an
// employee that clock records name.
template <class T>
void removeStoredRecord(std::int32_t oid) {
  theDatabase.beginExclusive();
  dbCursor<T> records(dbCursorForUpdate);
  ASSERT_NE(records.at(dbReference<T>(static_cast<oid_t>(oid))), nullptr);
  records.removeCurrent();
  theDatabase.commit();
}
void removeProductRecord(std::int32_t oid);

class WebServerTest : public admin_test::ServerFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The test's own pages, after the program's.
  virtual std::vector<PageEntry> testPages() { return {}; }
  // Lines added to server.ini's [Server] section ("key=value\r\n" each).
  virtual std::string serverIniLines() { return ""; }
  // The web port the shop's settings name; 0 runs no web server.
  virtual int chooseWebPort() { return admin_test::freePort(); }
  // Whether the web server must be listening on the chosen port when the
  // set-up ends (else it starts again on another one).
  virtual bool webPortMustOpen() { return true; }

  HttpReply get(const std::string& target) { return httpGet(webPort, target); }
  std::string pageUrl(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(webPort) + target;
  }
  HttpReply request(const HttpRequest& r) { return httpRequest(webPort, r); }
  std::string raw(const std::string& bytes) { return rawExchange(webPort, bytes); }

  int webPort = 0;
  std::unique_ptr<TServerForm> form;
};

// The report pages' tests: a manager "M01" (password "Secret9") who may log
// in on the web and two branches, "總店" (S1, `shop`) and "二店<分>" (S2,
// `other`), made before the test's own records.
class ReportPageTest : public WebServerTest {
 protected:
  void SetUp() override;

  // The shop's business hours (SystemOption startTime, endTime), "HH:MM".
  void businessHours(const char* start, const char* end);
  // The manager's web session token; the test fails without one.
  std::string login();
  // The body of a page; the test fails on a status other than 200.
  std::string body(const std::string& target);
  // Voids a stored order as the manager, through the withdrawal rule.
  void voidSale(std::int32_t oid);

  std::int32_t manager = 0;
  std::int32_t shop = 0, other = 0;
};

}  // namespace web_test
