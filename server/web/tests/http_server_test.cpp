// The web server as browsers and devices meet it: a real server window on a
// shop folder, requests over loopback (libcurl and raw sockets), the reply
// bytes compared whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/cursor.h"
#include "schema/branch.h"
#include "server/admin/server_state.h"
#include "link/message/tests/raw_peer.h"
#include "link/message/www_connection.h"
#include "server/web/http_api.h"
#include "server/web/reply.h"
#include "server/web/tests/web_test_support.h"
#include "server/web/web_request.h"
#include "server/web/web_server.h"

namespace {

using web_test::HttpReply;
using web_test::HttpRequest;
using web_test::pageReply;
using namespace std::string_literals;

// A page writes these bytes itself through writeHtmlHead. The server puts the status line, length
// and Connection line in front, so an expected page reply is that front part, this text, then the
// body.
constexpr char htmlHead[] = "Content-type: text/html; charset=big5\r\n\r\n";

// The size is passed along with the pointer, so zero bytes inside the text are written too.
void write(WWWconnection& con, const std::string& text) { con.appendBytes(text.data(), text.size()); }

// Turns null into a visible word, so the echo can tell an absent field from one that is present
// but empty.
std::string valueOr(const char* v) { return v != nullptr ? v : "(none)"; }

// ---- the test's pages ------------------------------------------------------------------------

bool loginStandIn(WWWconnection& con) {
  // Registered under the empty page name. Its text is what the file tests look for when a target
  // is not served as a file.
  writeHtmlHead(con);
  write(con, "LOGIN PAGE");
  return true;
}

bool tenBytesPage(WWWconnection& con) {
  // Exactly ten bytes follow the head, so the length has two digits and its field is filled up to
  // six columns with spaces.
  writeHtmlHead(con);
  write(con, "0123456789");
  return true;
}

bool twoMillionBytesPage(WWWconnection& con) {
  // A length of 2000000 has seven digits, one more than the padded field holds.
  writeHtmlHead(con);
  write(con, std::string(2000000, 'x'));
  return true;
}

bool otherPage(WWWconnection& con) {
  writeHtmlHead(con);
  write(con, "other page");
  return true;
}

// Tells what it saw of its request.
bool echoPage(WWWconnection& con) {
  writeHtmlHead(con);
  std::string out = "a=" + valueOr(con.get("a")) + "\n";
  out += "datafile=" + valueOr(con.get("datafile")) + "\n";
  // The upload is asked for separately from the parameter of the same name, so the echo shows
  // which of the two the request really gave.
  const char* upload = uploadedFile(con, "datafile");
  out += "upload=" + valueOr(upload) + "\n";
  // The file has to be read while the page runs; the upload test finds it gone once the reply is
  // in.
  if (upload != nullptr) out += "bytes=" + admin_test::readFile(upload) + "\n";
  out += "body=" + valueOr(requestBody(con)) + "\n";
  write(con, out);
  return true;
}

bool scannerStandIn(WWWconnection& con) {
  // The device's post names no page at all; its test reaches this one through the fields of the
  // body.
  writeHtmlHead(con);
  write(con, "scan=" + valueOr(con.get("vgdecoderesult")));
  return true;
}

void storeBranch(const char* id) {
  // The transaction is opened and left without a commit. The pages that call this throw straight
  // afterwards, so whether the branch survives depends wholly on how the server ends a failed
  // request.
  theDatabase.beginExclusive();
  Branch b;
  b.id = id;
  b.name = id;
  insert(b);
}

bool failsAfterItsHead(WWWconnection& con) {
  // Stores first, then breaks off in the middle of its output: both the branch and the half page
  // have to disappear.
  storeBranch("FAILED1");
  writeHtmlHead(con);
  write(con, "half a page");
  throw std::runtime_error("the page failed");
}

bool failsBeforeItsHead(WWWconnection&) {
  // Throws with nothing written yet. The expected reply differs from that of a page which had
  // begun: 404 here, 500 there.
  storeBranch("FAILED2");
  throw std::runtime_error("the page failed");
}

bool refusingPage(WWWconnection& con) {
  storeBranch("REFUSED");
  writeHtmlHead(con);
  // The text given to WebRefusal becomes the fixed reply, in place of the head already written.
  throw WebRefusal("403 Forbidden");
}

// Holds its worker until the test hands it a ticket.
struct Latch {
  // Guards all the fields below; the test and the pages touch them only while holding it.
  std::mutex mutex;
  // Serves both directions: pages announce that they have entered, the test announces tickets.
  // Waiters of both kinds may sleep on it, hence notify_all throughout.
  std::condition_variable changed;
  int entered = 0;
  // Goes down as pages leave, unlike released, which keeps the total handed out.
  int tickets = 0;
  int released = 0;
  // Per entry: the client's number and how many tickets had been handed out.
  std::vector<std::pair<int, int>> entries;
};
// The pages are plain functions with no object to carry state, so they share this one with the
// test through a global.
Latch latch;

// A test that holds workers starts from a latch nobody has entered.
void resetLatch() {
  // Call it before the first latched request goes out; a page already waiting would lose its place
  // in the counts.
  std::lock_guard<std::mutex> lock(latch.mutex);
  latch.entered = latch.tickets = latch.released = 0;
  latch.entries.clear();
}

bool latchedPage(WWWconnection& con) {
  std::unique_lock<std::mutex> lock(latch.mutex);
  // The entry notes released rather than tickets, because tickets drops again when a page takes
  // one. A page that got in before the first release thus records 0 for good.
  latch.entries.emplace_back(std::atoi(valueOr(con.get("n")).c_str()), latch.released);
  ++latch.entered;
  latch.changed.notify_all();
  // Waiting gives up the mutex, so further pages can enter meanwhile. The condition is checked
  // again after each wake-up, as notify_all wakes more pages than there may be tickets.
  latch.changed.wait(lock, [] { return latch.tickets > 0; });
  // Taken while the mutex is still held, so one ticket lets exactly one page go.
  --latch.tickets;
  writeHtmlHead(con);
  write(con, "done");
  return true;
}

class HttpServerTest : public web_test::WebServerTest {
 protected:
  // More clients than one address may hold come from 127.0.0.1 at once.
  std::string serverIniLines() override { return "webConnectionsPerAddress=0\r\n"; }
  // Maps page names to functions. getVersion and branchList are requested below but not listed
  // here, so they are answered by the server's own pages.
  std::vector<PageEntry> testPages() override {
    return {
        {"", loginStandIn},
        {"ten", tenBytesPage},
        {"twoMillion", twoMillionBytesPage},
        {"other", otherPage},
        {"echo", echoPage},
        {"vguang", scannerStandIn},
        {"failsAfterItsHead", failsAfterItsHead},
        {"failsBeforeItsHead", failsBeforeItsHead},
        {"refusing", refusingPage},
        {"latched", latchedPage},
    };
  }
  // Expected for "/" without an index file and for targets that are not served, so a forbidden
  // file looks the same as a missing one.
  const std::string loginReply = pageReply(htmlHead, "LOGIN PAGE");
};

// A file's head is not built like a page's: the length is not padded, Content-Type comes before
// Connection and there is no charset.
std::string fileReply(const std::string& type, const std::string& bytes) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\nContent-Type: " + type +
         "\r\nConnection: close\r\n\r\n" + bytes;
}

// The bytes of a GET as a browser sends it.
std::string getBytes(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: shop\r\n\r\n"; }

// ---- files -----------------------------------------------------------------------------------

TEST_F(HttpServerTest, FilesOfTheWorkingFolderGoOutWhole) {
  // The length is given because the text has a zero in the middle. It counts 18 bytes of text plus
  // the literal's closing zero, so the file ends in a zero byte as well.
  const std::string jpeg("\xFF\xD8\xFF\xE0 photo \0 bytes", 19);
  std::filesystem::create_directory(file("photo"));
  admin_test::writeFile(file("index.html"), "<p>shop</p>");
  admin_test::writeFile(file("photo/12.jpg"), jpeg);
  // The ending is compared with its case: .jpg goes out as image/jpeg, while .JPG gets the general
  // text/html.
  admin_test::writeFile(file("photo/12.JPG"), "upper case");
  // Asked for as /%41+b.css, where %41 becomes "A" and the plus sign a space.
  admin_test::writeFile(file("A b.css"), "p{}");
  const std::string big(300000, 'b');  // streamed rather than built in the buffer
  admin_test::writeFile(file("big.js"), big);
  struct Case {
    const char* target;
    std::string reply;
  } cases[] = {
      {"/", fileReply("text/html", "<p>shop</p>")},
      {"/index.html", fileReply("text/html", "<p>shop</p>")},
      {"/photo/12.jpg", fileReply("image/jpeg", jpeg)},
      {"/photo/12.JPG", fileReply("text/html", "upper case")},
      {"/%41+b.css", fileReply("text/html", "p{}")},
      {"/big.js", fileReply("text/html", big)},
      {"/missing.html", loginReply},
  };
  // Whole replies are compared, so a wrong length, a changed order of head lines or a byte too
  // many fails as well.
  for (const Case& c : cases) EXPECT_EQ(raw(getBytes(c.target)), c.reply) << c.target;

  // Without the index file the root target falls back to the login page.
  std::filesystem::remove(file("index.html"));
  EXPECT_EQ(raw(getBytes("/")), loginReply);
  HttpReply r = get("/photo/12.jpg");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "image/jpeg");
  EXPECT_EQ(r.body, jpeg);
}

TEST_F(HttpServerTest, NothingOutsideTheWebFilesAndPhotosIsServed) {
  // Written into several files below, so one search of the reply shows whether any of them leaked.
  const std::string secret = "SECRET BYTES";
  admin_test::writeFile(dir.path() + "/secret.html", secret);  // beside the shop folder
  std::filesystem::create_directory(file("photo"));
  std::filesystem::create_directory(file("log"));
  // These links have names that would pass as a photo or a web file. They can be refused only by
  // looking at where the link leads.
  std::filesystem::create_symlink(dir.path() + "/secret.html", file("photo/l.jpg"));
  std::filesystem::create_symlink("/etc/hostname", file("photo/h.jpg"));
  std::filesystem::create_symlink(dir.path() + "/secret.html", file("up.html"));
  // These lie inside the shop folder but in the wrong place or with the wrong ending: another
  // folder, a .txt file, a folder below photo.
  admin_test::writeFile(file("log/today.json"), secret);
  admin_test::writeFile(file("lang.txt"), secret);
  std::filesystem::create_directories(file("photo/deeper"));
  admin_test::writeFile(file("photo/deeper/x.jpg"), secret);
  const std::string db = std::filesystem::path(databaseFile()).filename().string();
  const std::string hostname = admin_test::readFile("/etc/hostname");
  // The targets try parent folders plainly and as %2E and %2F, backslashes, a drive letter, a
  // doubled slash, an encoded zero and the absolute form. They go out raw, since libcurl would
  // tidy the dots away before sending.
  for (const std::string& target : std::vector<std::string>{"/server.ini", "/%2E%2E/etc/passwd", "/a/../../x", "/\\x", "/C:/x", "/photo/../" + db, "/" + db,
        "/photo/l.jpg", "/photo/h.jpg", "/up.html", "/log/today.json", "/lang.txt", "/photo/deeper/x.jpg",
        "//etc/hostname", "/..%2Fsecret.html", "/photo%2F..%2F..%2Fsecret.html", "/%00index.html",
        "http://shop/../secret.html"}) {
    std::string reply = raw(getBytes(target));
    EXPECT_EQ(reply, loginReply) << target;
    EXPECT_EQ(reply.find(secret), std::string::npos) << target;
    // An empty string is found in every text, so a machine with an empty host name has to skip
    // this check.
    if (!hostname.empty()) {
      EXPECT_EQ(reply.find(hostname), std::string::npos) << target;
    }
  }
}

// ---- pages and fixed replies -----------------------------------------------------------------

TEST_F(HttpServerTest, PageRepliesAndTheFixedTexts) {
  // Strings rather than char pointers, since one request carries a zero byte in a header; its s
  // suffix keeps what follows the zero.
  struct Case {
    std::string request;
    std::string reply;
  } cases[] = {
      {getBytes("/?page=getVersion"), pageReply(htmlHead, "1")},
      {getBytes("/?page=ten"), "HTTP/1.1 200 OK\r\nContent-Length: 10    \r\nConnection: close\r\n" +
                              std::string(htmlHead) + "0123456789"},
      {getBytes("/shop?page=getVersion&x=1"), pageReply(htmlHead, "1")},
      {getBytes("http://shop:80/?page=getVersion"), pageReply(htmlHead, "1")},
      {getBytes("/?page=barcode9"), fixedReplyText("404 Not found")},
      {getBytes("/?page=barcode14"), fixedReplyText("404 Not found")},
      {getBytes("/?page=invoiceAppPage"), fixedReplyText("404 Not found")},
      {getBytes("/?page=noSuchPage"), fixedReplyText("404 Not found")},
      {getBytes("/?page=GETVERSION"), fixedReplyText("404 Not found")},
      {getBytes("/?a=1"), fixedReplyText("Not acceptable")},
      {"HEAD / HTTP/1.1\r\n\r\n", fixedReplyText("405 Method not allowed")},
      {"OPTIONS /?page=getVersion HTTP/1.1\r\n\r\n", fixedReplyText("405 Method not allowed")},
      {"BREW /?page=getVersion HTTP/1.1\r\n\r\n", fixedReplyText("405 Method not allowed")},
      {"POST /?page=getVersion HTTP/1.1\r\nContent-Length: 0\r\n\r\n", fixedReplyText("405 Method not allowed")},
      {"GET /?page=getVersion HTTP/1.1\r\nX: a\0b\r\n\r\n"s, fixedReplyText("400 Bad Request")},
      {"GET /?page=getVersion HTTP/1.1\r\nX: 1\r\n\rX\r\n", fixedReplyText("400 Bad Request")},
      {"GET /?page=getVersion\r\n\r\n", fixedReplyText("400 Bad Request")},
      {"GET /?page=refusing HTTP/1.1\r\n\r\n", fixedReplyText("403 Forbidden")},
  };
  // The table covers accepted targets, unknown or wrongly cased page names (404), a query without
  // a page, methods that do not fit, and broken heads: a zero byte, a stray carriage return, a
  // missing version (400).
  for (const Case& c : cases) EXPECT_EQ(raw(c.request), c.reply) << c.request;

  // Seven or more digits widen the length field rather than overwrite it.
  std::string big = raw(getBytes("/?page=twoMillion"));
  EXPECT_EQ(big, "HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\nConnection: close\r\n" + std::string(htmlHead) +
                     std::string(2000000, 'x'));
  // libcurl reads the same reply by its length field, which shows that the widened field still
  // makes a valid head.
  HttpReply r = get("/?page=twoMillion");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body.size(), 2000000u);
}

TEST_F(HttpServerTest, BranchListNamesEveryBranchInOrderOfItsId) {
  theDatabase.beginExclusive();
  // B01 is stored before A01, so a list in order of storing would start with 台中 and fail.
  for (auto [id, name] : {std::pair{"B01", "台中"}, std::pair{"A01", "台北"}}) {
    Branch b;
    b.id = id;
    b.name = name;
    insert(b);
  }
  // Done before the request, so the page does not meet an exclusive transaction still open in the
  // test.
  theDatabase.commit();
  // The new shop's own branch is "OSTIX"; names go out as stored (Big5).
  EXPECT_EQ(raw(getBytes("/?page=branchList")), pageReply(htmlHead, "台北;台中;OSTIX;"));
}

TEST_F(HttpServerTest, AFailedPageKeepsNothingItStored) {
  // Half a page had been written, yet none of it arrives: the output is held back until the page
  // has returned.
  EXPECT_EQ(raw(getBytes("/?page=failsAfterItsHead")), fixedReplyText("500 Internal server error"));
  EXPECT_EQ(raw(getBytes("/?page=failsBeforeItsHead")), fixedReplyText("404 Not found"));
  EXPECT_EQ(raw(getBytes("/?page=refusing")), fixedReplyText("403 Forbidden"));
  dbCursor<Branch> branches;
  // One query for the ids of all three failing pages; a count of zero means that none of their
  // branches was kept.
  dbQuery q("id='FAILED1' or id='FAILED2' or id='REFUSED'");
  EXPECT_EQ(branches.select(q), 0u);
  // Ends the transaction the select ran in before the next request goes out.
  theDatabase.commit();
  // The workers go on serving.
  EXPECT_EQ(raw(getBytes("/?page=getVersion")), pageReply(htmlHead, "1"));
}

// ---- bodies, forms and uploads ---------------------------------------------------------------

TEST_F(HttpServerTest, FormBodiesGiveTheirFieldsAndTheBodyText) {
  struct Case {
    const char* what;
    HttpRequest request;
    std::vector<std::string> lines;  // expected in the echo
  };
  HttpRequest form;
  form.post = true;
  form.contentType = "application/x-www-form-urlencoded";
  // The field a must arrive decoded as "A b", while the body text keeps the raw %41+b.
  form.body = "page=echo&a=%41+b";
  HttpRequest json = form;
  // The page is named in the target, because a JSON body gives no fields to take it from.
  json.target = "/?page=echo";
  json.contentType = "application/json";
  // The three high bytes are one UTF-8 character and must come back unchanged.
  json.body = "{\"a\":\"\xE8\xA8\xB1\"}";
  HttpRequest octets = form;
  octets.contentType = "binary/octet-stream";
  // The 14 bytes are 13 characters and the zero after them. The field is still read as 5, but for
  // this type the page gets no body text.
  octets.body = std::string("page=echo&a=5\0", 14);
  HttpRequest bodyAsParameters = form;
  bodyAsParameters.target = "/any";
  bodyAsParameters.body = "page=echo&a=7";
  HttpRequest tooLong = form;
  tooLong.target = "/?page=echo";
  // Four bytes of field and 1048572 of filler make exactly 1048576, the first length that is not
  // read. The page still runs, named by the target, but sees neither field nor body.
  tooLong.body = "a=1&" + std::string(1048576 - 4, 'x');
  HttpRequest justBelow = tooLong;
  // At 1048575 bytes the body is read again, so the limit itself is excluded.
  justBelow.body.pop_back();
  for (const Case& c : {
           Case{"form", form, {"a=A b", "body=page=echo&a=%41+b"}},
           Case{"json", json, {"a=(none)", "body={\"a\":\"\xE8\xA8\xB1\"}"}},
           Case{"octets", octets, {"a=5", "body=(none)"}},
           Case{"body as parameters", bodyAsParameters, {"a=7"}},
           Case{"1 MiB body", tooLong, {"a=(none)", "body=(none)"}},
           Case{"just below 1 MiB", justBelow, {"a=1"}},
       }) {
    HttpReply r = request(c.request);
    ASSERT_EQ(r.status, 200) << c.what << " " << r.error;
    // The added newline fixes the end of the value: a=5 would not be satisfied by a longer value
    // beginning with 5.
    for (const std::string& line : c.lines) EXPECT_NE(r.body.find(line + "\n"), std::string::npos) << c.what << ": " << line;
  }
}

TEST_F(HttpServerTest, LongHeadsAreReadWholeWithTheBodyThatCameWithThem) {
  // A worker keeps a small buffer for heads; longer ones, up to the most a
  // head may hold, are read as whole as the short ones.
  for (std::size_t padding : {std::size_t{10}, std::size_t{16300}, std::size_t{16400}, std::size_t{70000},
                              std::size_t{250000}}) {
    SCOPED_TRACE(padding);
    const std::string body = "page=echo&a=7";
    // The padding stands ahead of Content-Type and Content-Length, so the form can be read only if
    // the head was taken in beyond it.
    const std::string request = "POST / HTTP/1.1\r\nHost: shop\r\nX-Padding: " + std::string(padding, 'y') +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string reply = raw(request);
    // rfind with position 0 looks only at the start, so this asks whether the reply begins with
    // the status line.
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK", 0), 0u) << reply.substr(0, 80);
    EXPECT_NE(reply.find("a=7\n"), std::string::npos);
  }
  // One that never ends within that is no request.
  const std::string endless = "GET /?page=getVersion HTTP/1.1\r\nX-Padding: " + std::string(300000, 'y');
  // Leaves open what comes back, an error text or nothing; it just must not be the page.
  EXPECT_EQ(raw(endless).find("200 OK"), std::string::npos);
  EXPECT_EQ(raw(getBytes("/?page=getVersion")), pageReply(htmlHead, "1"));
}

TEST_F(HttpServerTest, OnlyAFilePartOfTheRequestIsAnUpload) {
  // The 35 bytes are lines of 12 and 20 bytes, then 0, FF and the literal's closing zero. Line
  // ends, leading dashes and zeros must not end the file part early.
  const std::string bytes("first line\r\n--not the boundary\r\n\0\xFF", 35);
  HttpRequest upload;
  upload.target = "/?page=other";  // the body's page field wins
  upload.fields = {{"page", "echo"}, {"a", "2"}};
  upload.files = {{"datafile", "photo.jpg", bytes}};
  HttpReply r = request(upload);
  ASSERT_EQ(r.status, 200) << r.error;
  EXPECT_NE(r.body.find("a=2\n"), std::string::npos);
  EXPECT_NE(r.body.find("datafile=(none)\n"), std::string::npos) << "a file part is not a parameter";
  EXPECT_NE(r.body.find("bytes=" + bytes + "\n"), std::string::npos);
  std::size_t at = r.body.find("upload=");
  ASSERT_NE(at, std::string::npos);
  // The path starts after the 7 characters of "upload=" and runs to the end of the line, hence the
  // subtraction of at and 7.
  std::string path = r.body.substr(at + 7, r.body.find('\n', at) - at - 7);
  EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
  EXPECT_FALSE(std::filesystem::exists(path)) << "the upload outlived its request";

  // A plain field or a parameter of the same name is no upload.
  HttpRequest plain;
  // Both the target and a plain field name a file of the system. The field wins as a parameter,
  // but uploadedFile must not return either path.
  plain.target = "/?datafile=/etc/passwd";
  plain.fields = {{"page", "echo"}, {"datafile", "/etc/hostname"}};
  r = request(plain);
  EXPECT_NE(r.body.find("datafile=/etc/hostname\n"), std::string::npos);
  EXPECT_NE(r.body.find("upload=(none)\n"), std::string::npos);
  // A file part with an empty file name is passed over.
  HttpRequest empty;
  empty.fields = {{"page", "echo"}};
  empty.files = {{"datafile", "", "x"}};
  r = request(empty);
  EXPECT_NE(r.body.find("upload=(none)\n"), std::string::npos);
  // Holds when the upload folder was never made or has been emptied again, and covers all the
  // requests of this test.
  EXPECT_FALSE(std::filesystem::exists(file(uploadFolderName)) &&
               !std::filesystem::is_empty(file(uploadFolderName)));
}

TEST_F(HttpServerTest, TheScannerPostRunsItsPage) {
  const std::string body = "vgdecoderesult=12345&devicenumber=7";
  // There is no space after the colon of Content-Type and the type is text/plain; the body must be
  // read as fields all the same.
  const std::string head = "POST /anything HTTP/1.1\r\nContent-Type:text/plain\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
  EXPECT_EQ(raw(head + body), pageReply(htmlHead, "scan=12345"));
  // The body may follow the head in a later packet.
  link_testing::RawPeer peer(webPort);
  // The head announces 35 bytes, so a worker that has received only the head knows it must wait
  // for the rest.
  peer.send(head);
  peer.send(body);
  EXPECT_EQ(peer.readToEnd(), pageReply(htmlHead, "scan=12345"));
}

// ---- the worker pool -------------------------------------------------------------------------

TEST_F(HttpServerTest, AHundredRequestsRunAtOnceTheNextWhenOneReturns) {
  // Must come before the first client, as earlier tests leave their counts behind.
  resetLatch();
  std::vector<std::unique_ptr<link_testing::RawPeer>> clients;
  // Runs to webWorkerCount inclusive: one client more than there are workers.
  for (int n = 0; n <= webWorkerCount; ++n) {
    clients.push_back(std::make_unique<link_testing::RawPeer>(webPort));
    ASSERT_TRUE(clients.back()->connected());
    clients.back()->send(getBytes("/?page=latched&n=" + std::to_string(n)));
  }
  {
    // The block ends the lock before the replies are read. The pages need the mutex to leave their
    // wait, so reading under it would hang.
    std::unique_lock<std::mutex> lock(latch.mutex);
    latch.changed.wait(lock, [] { return latch.entered == webWorkerCount; });
    // One returns: the last client is served by the worker it frees.
    latch.tickets = 1;
    // Set under the same lock as the ticket, so a page entering from now on records 1.
    latch.released = 1;
    latch.changed.notify_all();
    // The extra client can get in only after a page has taken the ticket and freed its worker.
    latch.changed.wait(lock, [] { return latch.entered == webWorkerCount + 1; });
    std::vector<int> numbers;
    for (int i = 0; i <= webWorkerCount; ++i) {
      // The first webWorkerCount entries came before the release and the last one after it. An
      // early entry with 1, or a late one with 0, would break the limit.
      EXPECT_EQ(latch.entries[i].second, i < webWorkerCount ? 0 : 1) << "entry " << i;
      numbers.push_back(latch.entries[i].first);
    }
    // Clients enter in no fixed order. Sorted, the numbers must run from 0 without gap or repeat,
    // so each client was served once.
    std::sort(numbers.begin(), numbers.end());
    for (int i = 0; i <= webWorkerCount; ++i) EXPECT_EQ(numbers[i], i);
    // One of the webWorkerCount + 1 pages has already gone, which leaves this many waiting.
    latch.tickets += webWorkerCount;
    latch.released += webWorkerCount;
    latch.changed.notify_all();
  }
  for (auto& c : clients) EXPECT_EQ(c->readToEnd(), pageReply(htmlHead, "done"));
}

// A burst of clients while every worker is busy (or before the accept loop
// gets a core): the system holds every one of them until it is accepted;
// none is dropped to try again a second later.
TEST_F(HttpServerTest, ABurstOfClientsWhileEveryWorkerIsBusyWaitsWholeAndIsServed) {
  resetLatch();
  std::vector<std::unique_ptr<link_testing::RawPeer>> busy;
  for (int n = 0; n < webWorkerCount; ++n) {
    busy.push_back(std::make_unique<link_testing::RawPeer>(webPort));
    ASSERT_TRUE(busy.back()->connected());
    busy.back()->send(getBytes("/?page=latched&n=" + std::to_string(n)));
  }
  {
    std::unique_lock<std::mutex> lock(latch.mutex);
    // The burst must not start earlier, or free workers would take part of it.
    latch.changed.wait(lock, [] { return latch.entered == webWorkerCount; });
  }
  constexpr int burst = 40;
  std::vector<int> waiting;
  for (int n = 0; n < burst; ++n) {
    // Non-blocking, so a connection that does not complete cannot hold up the loop and the whole
    // burst goes out together.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(webPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EINPROGRESS is the usual answer of a non-blocking connect; the outcome is looked at below.
    ASSERT_TRUE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS);
    waiting.push_back(fd);
  }
  // A connection the system dropped stays unconnected while the workers are
  // held: its next try finds the queue as full.
  for (int n = 0; n < burst; ++n) {
    pollfd p{waiting[n], POLLOUT, 0};
    // The socket turns writable when the connection is made, and is also reported when it failed,
    // so the error is asked for afterwards.
    ASSERT_EQ(::poll(&p, 1, 3000), 1) << "client " << n << " of the burst was not taken into the backlog";
    // Starts at -1, so a getsockopt call that fails is not taken for a good connection.
    int error = -1;
    socklen_t length = sizeof error;
    ::getsockopt(waiting[n], SOL_SOCKET, SO_ERROR, &error, &length);
    ASSERT_EQ(error, 0) << "client " << n;
    ::fcntl(waiting[n], F_SETFL, ::fcntl(waiting[n], F_GETFL) & ~O_NONBLOCK);
    // The numbers go on after those of the busy clients. The request can be sent now, since the
    // system keeps it until a worker accepts the connection.
    ASSERT_TRUE(link_testing::sendAll(waiting[n], getBytes("/?page=latched&n=" + std::to_string(webWorkerCount + n))));
  }
  {
    std::lock_guard<std::mutex> lock(latch.mutex);
    // Enough for both groups at once: the busy pages leave, and those of the burst find tickets
    // ready when they enter.
    latch.tickets += webWorkerCount + burst;
    latch.released += webWorkerCount + burst;
    latch.changed.notify_all();
  }
  for (auto& c : busy) EXPECT_EQ(c->readToEnd(), pageReply(htmlHead, "done"));
  for (int fd : waiting) {
    std::string reply;
    char chunk[4096];
    // Reads until the server closes the connection or an error occurs, so bytes after the expected
    // reply would be noticed.
    for (ssize_t k; (k = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<std::size_t>(k));
    ::close(fd);
    EXPECT_EQ(reply, pageReply(htmlHead, "done"));
  }
}

class SilentClientTest : public HttpServerTest {
 protected:
  // Adds to the lines of the base class, so the limit on connections per address stays lifted.
  std::string serverIniLines() override { return "webReadTimeout=1\r\n" + HttpServerTest::serverIniLines(); }
};

TEST_F(SilentClientTest, AClientThatSendsNoWholeHeadIsDroppedAfterTheLimit) {
  // One client says nothing; the other sends complete lines but not the blank line that ends a
  // head.
  for (const std::string& sent : {std::string(), std::string("GET /?page=getVersion HTTP/1.1\r\nHost: x\r\n")}) {
    link_testing::RawPeer peer(webPort);
    if (!sent.empty()) peer.send(sent);
    // Returns when the server closes the connection, so the test waits out the one-second limit
    // for both clients.
    EXPECT_EQ(peer.readToEnd(), fixedReplyText("408 Request Timeout")) << sent;
  }
  EXPECT_EQ(raw(getBytes("/?page=getVersion")), pageReply(htmlHead, "1"));
}

// ---- start-up --------------------------------------------------------------------------------

class NoWebPortTest : public web_test::WebServerTest {
 protected:
  int chooseWebPort() override { return 0; }
};

TEST_F(NoWebPortTest, PortZeroRunsNoWebServer) {
  // -1 stands for no web server, whereas the client link must still have a real port.
  EXPECT_EQ(webServerPort(), -1);
  EXPECT_GT(form->listeningPort(), 0);
}

class TakenWebPortTest : public web_test::WebServerTest {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStderr();
    // Capturing has to be on before this call, as the message is written while the server starts.
    WebServerTest::SetUp();
    stderrText = ::testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    WebServerTest::TearDown();
    // Closed after the window is gone, so the port stays taken for as long as the server lives.
    if (holder >= 0) ::close(holder);
  }
  // Someone else listens on the web port already.
  int chooseWebPort() override {
    holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system pick a free one; getsockname then tells which it
    // was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(holder, 1);
    socklen_t len = sizeof a;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
    const int taken = ntohs(a.sin_port);
    // The window says so, as it says a client port that is taken.
    responder().expectForm("TYesNoForm").answer([this](ui::TForm& f) {
      // The answer is set up before the port is handed over, because the dialog appears during
      // start-up. It keeps the text for the test and closes the dialog with OK.
      shown = f.transcriptText();
      f.ModalResult = ui::mrOk;
    });
    return taken;
  }
  bool webPortMustOpen() override { return false; }
  int holder = -1;
  std::string stderrText, shown;
};

TEST_F(TakenWebPortTest, ATakenPortLeavesTheTillsServed) {
  // The failure is reported in three places: on stderr, in the dialog and in the window's log, the
  // last two with the same words.
  EXPECT_NE(stderrText.find("Failed to open WWW session\n"), std::string::npos) << stderrText;
  EXPECT_EQ(webServerPort(), -1);
  const std::string said = "無法開伺服器Port" + std::to_string(webPort);
  EXPECT_EQ(shown, said);
  const std::vector<std::string> lines = form->log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end()) << "in the window's log";
  // LOGIN still answers on the client link.
  link_testing::RawPeer till(port);
  ASSERT_TRUE(till.connected());
  using link_testing::bytesOf;
  // The first integer goes ahead of the frame, not inside it. The length 7 keeps both zeros after
  // ADMIN.
  till.send(bytesOf<std::int32_t>(1) +
            link_testing::frame(bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) + std::string("ADMIN\0\0", 7)));
  EXPECT_GT(till.receiveInt(), 4);
}

}  // namespace
