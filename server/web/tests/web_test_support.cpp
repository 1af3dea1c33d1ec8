/*
 * Runs a real server inside the test process and talks to it from outside, through libcurl, a raw
 * socket or a spawned Chromium. WebServerTest prepares server.ini, the database file and the page
 * table before it shows the server form, which starts the server on them. The record helpers work
 * on the shared theDatabase and commit before they return, so a request sent afterwards finds
 * their records. ReportPageTest therefore adds its own records only after the base set-up has
 * finished.
 */
#include "server/web/tests/web_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "schema/product.h"
#include "schema/record.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "schema/server/service_tables.h"
#include "server/admin/new_database.h"
#include "server/admin/server_state.h"
#include "link/message/tests/raw_peer.h"
#include "server/web/http_text.h"
#include "server/web/page_table.h"
#include "server/web/web_server.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace web_test {

namespace {

// The callback for both head and body. libcurl gives up the transfer when the returned number
// differs from the bytes it handed over, so the full size is returned.
std::size_t appendTo(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Made as a static local in httpRequest, so libcurl is set up once, before its first handle, even
// when several threads send their first request together.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

std::string HttpReply::header(std::string_view name) const {
  std::string_view rest = head;
  while (!rest.empty()) {
    std::size_t eol = rest.find("\r\n");
    std::string_view line = rest.substr(0, eol);
    // The last line may lack its line break; then everything left is consumed and the loop ends.
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 2);
    // The colon must stand right after the name, so asking for "Content" does not match
    // "Content-Type: ...". The first matching line wins.
    if (line.size() > name.size() && line[name.size()] == ':' && equalsIgnoringCase(line.substr(0, name.size()), name)) {
      std::string_view value = line.substr(name.size() + 1);
      if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
  }
  return {};
}

HttpReply httpRequest(int port, const HttpRequest& request) {
  static CurlGlobal global;
  HttpReply reply;
  CURL* curl = curl_easy_init();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + request.target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendTo);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.head);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  // A server that never answers fails the test instead of hanging it.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
  // Keeps libcurl from using signals, which would reach the whole process, server threads
  // included.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!request.from.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, request.from.c_str());

  curl_slist* headers = nullptr;
  for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  curl_mime* mime = nullptr;
  // Fields or files decide for a multipart form; post, contentType and body are then ignored.
  // libcurl picks the boundary and writes the Content-Type line.
  if (!request.fields.empty() || !request.files.empty()) {
    mime = curl_mime_init(curl);
    for (const auto& [name, value] : request.fields) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, name.c_str());
      // The size is passed along, so values may hold zero bytes.
      curl_mime_data(part, value.data(), value.size());
    }
    for (const FilePart& f : request.files) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, f.name.c_str());
      curl_mime_filename(part, f.fileName.c_str());
      curl_mime_data(part, f.bytes.data(), f.bytes.size());
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  } else if (request.post) {
    // With no type given, libcurl sends its own default, application/x-www-form-urlencoded.
    if (!request.contentType.empty())
      headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
    // libcurl keeps this pointer without copying the bytes, so request.body must stay unchanged
    // until the transfer is over.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  // Set after the last append: the list starts as null, and the first append is what gives it a
  // head to hand over.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  CURLcode rc = curl_easy_perform(curl);
  // An HTTP refusal such as 403 still counts as CURLE_OK and gives a status. Only a failed
  // transfer leaves status at 0 and fills error.
  if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.error = curl_easy_strerror(rc);
  }
  // The form and the head lines are in use during the transfer, so they are freed only now; both
  // calls accept null.
  curl_mime_free(mime);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

namespace {

// Runs the browser with the arguments; its standard output, or nothing when
// it could not run.
std::string runChromium(std::vector<std::string> arguments) {
  // A profile of its own keeps each run apart from other browsers that may be running.
  testing_support::TempDir profile;
  std::vector<std::string> args = {"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                   "--no-first-run", "--hide-scrollbars", "--user-data-dir=" + profile.path()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the pipe's write end becomes standard output, and the messages on standard error
  // are dropped.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself; 0 means the child was made.
  const int rc = ::posix_spawnp(&pid, "chromium", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  if (rc == 0) {
    char buffer[4096];
    // The read returns 0 once every write end is closed, which is why the parent closed its own
    // above. The pipe is emptied before waitpid, because a browser blocked on a full pipe would
    // not exit.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(out[0]);
  return text;
}

}  // namespace

bool chromiumScreenshot(const std::string& url, const std::string& pngPath, int width, int height) {
  // A picture left from an earlier run would otherwise pass for this one's, since success is
  // judged by whether the file exists.
  std::filesystem::remove(pngPath);
  runChromium({"--screenshot=" + pngPath, "--window-size=" + std::to_string(width) + "," + std::to_string(height), url});
  if (!std::filesystem::exists(pngPath)) return false;
  // The copy is an extra: its failure goes into ec and does not change the answer.
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) {
    std::error_code ec;
    std::filesystem::copy_file(pngPath, std::string(keep) + "/" + std::filesystem::path(pngPath).filename().string(),
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  return true;
}

std::string chromiumDom(const std::string& url) { return runChromium({"--dump-dom", url}); }

std::string rawExchange(int port, const std::string& bytes) {
  link_testing::RawPeer peer(port);
  if (!peer.connected()) return "(no connection)";
  peer.send(bytes);
  return peer.readToEnd();
}

std::string pageReply(const std::string& pageHead, const std::string& body) {
  std::string length = std::to_string(body.size());
  // Lengths under six digits are filled with blanks on the right: 42 becomes "42    ". Longer ones
  // stay as they are.
  if (length.size() < 6) length.append(6 - length.size(), ' ');
  return "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n" + pageHead + body;
}

std::int32_t addEmployee(const char* id, const char* name, const char* password, bool webLogin) {
  const std::string hash = hashPassword(password);
  Employee e;
  e.id = id;
  e.name = name;
  e.password = hash.c_str();
  e.webLogin = webLogin;
  theDatabase.beginExclusive();
  dbReference<Employee> ref = insert(e);
  // The object id is known only after the insert, so the oid field is filled in by a second step.
  // Both lie in one transaction, so the commit stores the record with its id.
  dbCursor<Employee> employees(dbCursorForUpdate);
  employees.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
  employees.update();
  theDatabase.commit();
  return static_cast<std::int32_t>(ref.getOid());
}

std::string webLoginToken(int port, const std::string& id, const std::string& password) {
  HttpRequest r;
  r.post = true;
  r.contentType = "application/x-www-form-urlencoded";
  // The values are put in without URL encoding, so an id or password here must not contain
  // characters such as &, + or %.
  r.body = "page=checkLogin&id=" + id + "&password=" + password;
  const HttpReply reply = httpRequest(port, r);
  std::smatch m;
  // Only a successful log-in answers with this redirect to the main menu. The ampersand is written
  // as &amp; because it stands in an HTML attribute.
  static const std::regex script("onLoad=\"location='\\?page=mainMenu&amp;session=([0-9a-f]{32})'\">");
  return std::regex_search(reply.body, m, script) ? m[1].str() : std::string();
}

void changeSystemOption(const std::function<void(SystemOption&)>& change) {
  theDatabase.beginExclusive();
  dbCursor<SystemOption> options(dbCursorForUpdate);
  ASSERT_GT(options.selectAll(), 0u);
  change(*options.current());
  options.update();
  theDatabase.commit();
}

void removeProductRecord(std::int32_t oid) { removeStoredRecord<Product>(oid); }

void WebServerTest::SetUp() {
  ServerFolderTest::SetUp();
  // Written before the form starts the server. The test's lines come last and so still belong to
  // the [Server] section.
  admin_test::writeFile(file("server.ini"),
                        "[Server]\r\nlistenHost=127.0.0.1\r\nwebListenHost=127.0.0.1\r\n" + serverIniLines());
  // A free port can be taken by another test process between the probe and
  // the server's bind; its web server would then answer this test's
  // requests. Start again on a new port until ours is the one listening.
  for (int attempt = 0;; ++attempt) {
    webPort = chooseWebPort();
    {
      // The shop's database as the server makes a new one, with the web port set.
      ostixDatabase db;
      db.directory = folder;
      ASSERT_TRUE(db.open(databaseName.c_str(), databaseFile().c_str()));
      // Later attempts reopen the same file and change only the port. Storing the records again
      // would add to those already there, while the check below expects exactly one ServerSetup.
      if (attempt == 0) storeNewDatabaseRecords(folder, "");
      dbCursor<ServerSetup> setups(dbCursorForUpdate);
      ASSERT_EQ(setups.selectAll(), 1u);
      setups.current()->webPort = webPort;
      setups.update();
      db.commit();
      db.close();
    }
    // Built anew on each attempt, since the table is moved away by the registration.
    std::vector<PageEntry> table = webPageTable();
    for (const PageEntry& e : testPages()) table.push_back(e);
    registerWebServer(std::move(table));
    form = std::make_unique<TServerForm>(nullptr);
    form->Show();
    ASSERT_TRUE(form->serverStarted);
    // The loop ends when no web server is wanted, when the test does not need the port open, when
    // the server has the chosen port, or after the fifth attempt (attempt 4).
    if (webPort == 0 || !webPortMustOpen() || webServerPort() == webPort || attempt == 4) break;
    form->Close();
    form.reset();
  }
}

void WebServerTest::TearDown() {
  // The form is null when the set-up stopped early, as googletest runs TearDown even then. It
  // closes before the base class tears down the folder the server works in.
  if (form) {
    form->Close();
    form.reset();
  }
  ServerFolderTest::TearDown();
}

void ReportPageTest::SetUp() {
  WebServerTest::SetUp();
  // addEmployee runs a transaction of its own, so it comes before the one for the branches is
  // opened.
  manager = addEmployee("M01", "經理", "Secret9", true);
  theDatabase.beginExclusive();
  Branch b;
  b.name = "總店";
  b.id = "S1";
  shop = insertRecord(theDatabase, b);
  Branch o;
  // The angle brackets show whether a page escapes the names it prints.
  o.name = "二店<分>";
  o.id = "S2";
  other = insertRecord(theDatabase, o);
  theDatabase.commit();
  ASSERT_GT(shop, 0);
  ASSERT_GT(other, 0);
}

void ReportPageTest::businessHours(const char* start, const char* end) {
  changeSystemOption([&](SystemOption& o) {
    o.startTime.setTimeOfDay(start);
    o.endTime.setTimeOfDay(end);
  });
}

std::string ReportPageTest::login() {
  const std::string token = webLoginToken(webPort, "M01", "Secret9");
  EXPECT_EQ(token.size(), 32u);
  return token;
}

void ReportPageTest::voidSale(std::int32_t oid) {
  theDatabase.beginExclusive();
  EXPECT_EQ(voidRecord<SO>(theDatabase, static_cast<oid_t>(oid), static_cast<oid_t>(manager)), recordDone);
  theDatabase.commit();
}

std::string ReportPageTest::body(const std::string& target) {
  HttpReply r = get(target);
  EXPECT_EQ(r.status, 200) << target;
  return r.body;
}

}  // namespace web_test
