// The managers' web log-in over real HTTP: log-in, the menu, sessions bound
// to the browser's address and its idle time, log-out, and the pages as a
// browser shows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "platform/clock.h"
#include "schema/about_config.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "schema/server/service_tables.h"
#include "server/admin/server_state.h"
#include "server/web/tests/web_test_support.h"

namespace {

// These tests log in over HTTP, take the session token from the reply and then ask for pages with
// it, looking into the database for the session rows behind the replies. login() posts the form,
// tokenOf() reads the token and page() sends it back in the address. The clock stands still from
// SetUp() on, so waits and idle times pass only when a test advances it. The server under test
// works on the same theDatabase, so a transaction opened by a test must be finished before a
// request that has to write.
class WebLoginTest : public web_test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    // The clock is stopped at the present time before the employee is added, so nothing in a test
    // depends on how long it runs.
    platform::clock::setFixed(platform::clock::now());
    // The name holds markup, which the log-out page has to show escaped.
    manager = addEmployee("A01", "<b>x", "Secret9", true);
  }
  void TearDown() override {
    // The fixed clock would otherwise stay in force for whatever runs next in this process.
    platform::clock::useSystem();
    WebServerTest::TearDown();
  }

  std::int32_t addEmployee(const char* id, const char* name, const char* password, bool webLogin) {
    return web_test::addEmployee(id, name, password, webLogin);
  }

  // The oid must be that of a stored employee, since the record found is used without a check.
  void setWebLogin(std::int32_t oid, bool on) {
    theDatabase.beginExclusive();
    dbCursor<Employee> employees(dbCursorForUpdate);
    employees.at(dbReference<Employee>(oid))->webLogin = on;
    employees.update();
    theDatabase.commit();
  }

  // Counts the stored sessions, expired ones included. It opens and commits its own transaction,
  // so call it between transactions.
  std::size_t sessionRows() {
    theDatabase.beginExclusive();
    dbCursor<LoginSession> rows;
    std::size_t n = rows.selectAll();
    theDatabase.commit();
    return n;
  }

  // The values go into the form body as they are, so a caller must write special characters
  // percent-encoded. With from left empty, the server sees 127.0.0.1.
  web_test::HttpReply login(const std::string& id, const std::string& password, const std::string& from = "") {
    web_test::HttpRequest r;
    r.post = true;
    r.contentType = "application/x-www-form-urlencoded";
    r.body = "page=checkLogin&id=" + id + "&password=" + password;
    r.from = from;
    return request(r);
  }

  // A successful log-in answers with a page whose onLoad script moves on to the menu, and the
  // token is the 32 hex digits in that address. Other replies give an empty string, so the length
  // tells whether the log-in worked.
  static std::string tokenOf(const web_test::HttpReply& r) {
    std::smatch m;
    static const std::regex script("onLoad=\"location='\\?page=mainMenu&amp;session=([0-9a-f]{32})'\">");
    return std::regex_search(r.body, m, script) ? m[1].str() : std::string();
  }

  // The token is put into the address unencoded, which lets a test send a zero byte as abc%00.
  web_test::HttpReply page(const std::string& name, const std::string& token, const std::string& from = "") {
    web_test::HttpRequest r;
    r.target = "/?page=" + name + "&session=" + token;
    r.from = from;
    return request(r);
  }

  // A missing session is answered with an ordinary page and status 200, so the text has to be
  // looked at too.
  static bool saysNoSession(const web_test::HttpReply& r) {
    return r.status == 200 && r.body.find("<CENTER><H1>找不到登入SESSION</H1>") != std::string::npos;
  }
  static bool saysWrongLogin(const web_test::HttpReply& r) {
    return r.body.find("<CENTER><H1>員工或密碼錯誤</H1>") != std::string::npos;
  }

  std::int32_t manager = 0;
};

TEST_F(WebLoginTest, LoginOpensTheMenuAndASecondLoginEndsTheFirst) {
  web_test::HttpReply first = login("A01", "Secret9");
  ASSERT_EQ(first.status, 200);
  EXPECT_NE(first.body.find("<title>主目錄</title>"), std::string::npos);
  const std::string token = tokenOf(first);
  ASSERT_EQ(token.size(), 32u) << first.body;
  EXPECT_EQ(sessionRows(), 1u);
  // The token is no number the row keeps, and never twice the same.
  theDatabase.beginExclusive();
  dbCursor<LoginSession> rows;
  ASSERT_EQ(rows.selectAll(), 1u);
  // The row ties the session to the employee and to the address it was opened from.
  EXPECT_EQ(rows.current()->employee, manager);
  EXPECT_STREQ(rows.current()->ip, "127.0.0.1");
  theDatabase.commit();

  web_test::HttpReply menu = page("mainMenu", token);
  ASSERT_EQ(menu.status, 200);
  // The six buttons in their order, each opening its page with the token.
  std::size_t at = 0;
  const char* const buttons[][2] = {{"營業簡報", "simpleReportW"}, {"發票明細", "soReportW"},
                                    {"銷售統計", "saleReport"},   {"商品統計", "productReport"},
                                    {"員工出勤", "workReport"},   {"登出", "logOut"}};
  for (const auto& b : buttons) {
    // Each search starts where the last button ended, so a button out of its place is not found.
    const std::string button = std::string("<P><input type=button class='btn btn-lg btn-primary btn-block'  value='") +
                               b[0] + "' onclick=\"location='?page=" + b[1] + "&session=" + token + "'\">";
    std::size_t found = menu.body.find(button, at);
    ASSERT_NE(found, std::string::npos) << b[1];
    at = found + button.size();
  }
  // Nothing but the closing tags may follow the last button.
  EXPECT_EQ(menu.body.substr(at), "</center></body></html>");

  web_test::HttpReply second = login("A01", "Secret9");
  const std::string token2 = tokenOf(second);
  ASSERT_EQ(token2.size(), 32u);
  EXPECT_NE(token2, token);
  // The count stays at one because the new log-in replaced the employee's earlier row, which is
  // why the first token is refused next.
  EXPECT_EQ(sessionRows(), 1u);
  EXPECT_TRUE(saysNoSession(page("mainMenu", token)));
  EXPECT_FALSE(saysNoSession(page("mainMenu", token2)));
}

TEST_F(WebLoginTest, RefusedLogins) {
  // Both twins have the right password and the right to log in, so only the doubled id can cause
  // the refusal.
  addEmployee("B02", "Twin", "Secret9", true);
  addEmployee("B02", "Twin too", "Secret9", true);
  addEmployee("C03", "Counter", "Secret9", false);
  struct Case {
    const char* id;
    const char* password;
    const char* message;
  } cases[] = {
      {"A01", "wrong", "員工或密碼錯誤"},
      {"A01", "secret", "員工或密碼錯誤"},
      {"A01", "", "員工或密碼錯誤"},
      {"Z99", "Secret9", "員工或密碼錯誤"},
      {"B02", "Secret9", "員工或密碼錯誤"},  // two employees with one id
      {"C03", "Secret9", "員工沒有Web登入權限"},
      {"A01%27%20or%20%271%27%3D%271", "x", "員工或密碼錯誤"},
  };
  for (const Case& c : cases) {
    web_test::HttpReply r = login(c.id, c.password);
    EXPECT_EQ(r.status, 200) << c.id;
    EXPECT_NE(r.body.find(std::string("<CENTER><H1>") + c.message + "</H1>"), std::string::npos)
        << c.id << " " << c.password;
    // Each refusal offers the way back to the log-in page.
    EXPECT_NE(r.body.find("value='重新登入' onclick=\"location='?page=webLogin'\">"), std::string::npos);
  }
  EXPECT_EQ(sessionRows(), 0u);
}

TEST_F(WebLoginTest, APasswordThatDiffersOnlyInLetterCaseLogsIn) {
  // The staff form and a new shop store passwords in capitals, as the tills
  // send them; the web takes them in any case. One stored with small
  // letters (an older database) still logs in as it was typed.
  addEmployee("D04", "Capitals", "ADM1234X", true);
  for (const char* typed : {"adm1234x", "Adm1234X", "ADM1234X", "aDm1234x"}) {
    EXPECT_EQ(tokenOf(login("D04", typed)).size(), 32u) << typed;
  }
  EXPECT_EQ(tokenOf(login("A01", "Secret9")).size(), 32u);
  // Letter case is forgiven, but a missing last character is not.
  EXPECT_TRUE(saysWrongLogin(login("D04", "adm1234")));
}

TEST_F(WebLoginTest, WrongTriesMakeTheEmployeeWait) {
  // During the wait the reply is the same as for a wrong password, so the page doesn't tell that a
  // wait is running.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(saysWrongLogin(login("A01", "wrong")));
  // The sixth wrong try started a wait: even the right password is refused.
  EXPECT_TRUE(saysWrongLogin(login("A01", "Secret9")));
  // The wait is measured on the stopped clock and would never end without this step; after 31
  // seconds it must be over.
  platform::clock::advanceMillis(31 * 1000);
  EXPECT_EQ(tokenOf(login("A01", "Secret9")).size(), 32u);
}

// A wrong password changes nothing, so its log-in never waits for the
// writer's lock: while a reader holds the database (a writer would wait for
// it), the wrong tries are answered, the hashed ones and those of the address
// already waiting, and each is logged; the right one then logs in.
TEST_F(WebLoginTest, AWrongPasswordIsAnsweredWithoutWaitingForTheWritersLock) {
  // The test itself is the reader here: it keeps a shared lock through all the wrong tries and
  // gives it up before the right log-in, which has to write a session row.
  theDatabase.beginTransaction(dbDatabase::dbSharedLock);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(saysWrongLogin(login("A01", "guess", "127.0.0.3"))) << i;
  theDatabase.commit();
  EXPECT_EQ(sessionRows(), 0u);
  EXPECT_EQ(tokenOf(login("A01", "Secret9", "127.0.0.4")).size(), 32u);
}

TEST_F(WebLoginTest, ASessionWorksOnlyFromItsAddressWhileUsedAndAllowed) {
  const std::string token = tokenOf(login("A01", "Secret9"));
  ASSERT_EQ(token.size(), 32u);
  EXPECT_TRUE(saysNoSession(page("mainMenu", token, "127.0.0.2")));
  // The try from the other address was refused but did not end the session for its owner.
  EXPECT_FALSE(saysNoSession(page("mainMenu", token)));
  // Unknown, malformed and missing tokens alike.
  for (const char* other : {"0123456789abcdef0123456789abcdef", "12", "abc%00", ""}) {
    EXPECT_TRUE(saysNoSession(page("mainMenu", other))) << other;
  }
  EXPECT_TRUE(saysNoSession(get("/?page=mainMenu")));

  // Each use starts the idle time again.
  platform::clock::advanceMillis(29 * 60 * 1000);
  EXPECT_FALSE(saysNoSession(page("mainMenu", token)));
  // By now 58 minutes have passed since the log-in, but never more than 29 between two uses. The
  // 31 minutes after that are too long.
  platform::clock::advanceMillis(29 * 60 * 1000);
  EXPECT_FALSE(saysNoSession(page("mainMenu", token)));
  platform::clock::advanceMillis(31 * 60 * 1000);
  EXPECT_TRUE(saysNoSession(page("mainMenu", token)));
  // The row of the expired session goes with the next log-in.
  const std::string other = tokenOf(login("A01", "Secret9"));
  EXPECT_EQ(sessionRows(), 1u);

  // The right to log in is checked at each use and not only at log-in. Taking it away blocks the
  // session without deleting it, so the same token works again once the right is back.
  setWebLogin(manager, false);
  EXPECT_TRUE(saysNoSession(page("mainMenu", other)));
  setWebLogin(manager, true);
  EXPECT_FALSE(saysNoSession(page("mainMenu", other)));
}

TEST_F(WebLoginTest, LogOutEndsTheSession) {
  const std::string token = tokenOf(login("A01", "Secret9"));
  web_test::HttpReply r = page("logOut", token);
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("<title>登出成功</title>"), std::string::npos);
  EXPECT_NE(r.body.find("員工編號 'A01' 員工名稱 '&lt;b&gt;x' 己成功登出.<P><P><input type=button class='btn btn-lg "
                        "btn-primary btn-block'  value='重新登入' onclick=\"location='?page=webLogin'\"></center></body></html>"),
            std::string::npos)
      << r.body;
  EXPECT_EQ(sessionRows(), 0u);
  // The token is spent, so a second log-out finds no session.
  EXPECT_TRUE(saysNoSession(page("logOut", token)));
}

TEST_F(WebLoginTest, TheFrameEscapesTheShopNameAndLeavesTheBannerOutWithoutOne) {
  theDatabase.beginExclusive();
  {
    dbCursor<AboutConfig> about(dbCursorForUpdate);
    ASSERT_EQ(about.selectAll(), 1u);
    // The shop name has an ampersand, quotes and angle brackets, each of which must come out
    // escaped in the heading.
    about.current()->regName = "Tom & \"Jerry\" <b>";
    about.update();
  }
  theDatabase.commit();
  const std::string token = tokenOf(login("A01", "Secret9"));
  web_test::HttpReply menu = page("mainMenu", token);
  EXPECT_EQ(menu.header("Content-type"), "text/html; charset=big5");
  const std::string head =
      "<LINK href='bootstrap.css' rel=stylesheet>"
      "<SCRIPT language=javascript src='common.js'></SCRIPT>"
      "<html><head><title>主目錄</title><LINK href='bootstrap.css' type=text/css rel=stylesheet>"
      "<meta http-equiv=Content-Type content=text/html; charset=big5><meta name='viewport' "
      "content='width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no'></head>"
      "<body bgcolor=#FFFFFF text=#000000>"
      "<center><h1>Tom &amp; &quot;Jerry&quot; &lt;b&gt;</h1><P><h3>主目錄</h3><P>";
  // Compared from the first byte of the body, so nothing may come before the style sheet link.
  EXPECT_EQ(menu.body.substr(0, head.size()), head);

  theDatabase.beginExclusive();
  {
    dbCursor<AboutConfig> about(dbCursorForUpdate);
    ASSERT_EQ(about.selectAll(), 1u);
    // Without this record there is no shop name; the session is not affected and the same token is
    // used again.
    about.removeAllSelected();
  }
  theDatabase.commit();
  menu = page("mainMenu", token);
  // The whole banner goes, the page title under the shop name included, and the buttons follow the
  // body tag directly.
  EXPECT_NE(menu.body.find("<body bgcolor=#FFFFFF text=#000000><P><input"), std::string::npos) << menu.body;
  EXPECT_EQ(menu.body.find("<h1>"), std::string::npos);
}

TEST_F(WebLoginTest, TheLogInPageIsTheWorkingFoldersFile) {
  // The server put its own files into the folder; a shop's own page wins.
  for (const char* name : {"login.htm", "bootstrap.css", "common.js"}) {
    EXPECT_TRUE(std::filesystem::exists(file(name))) << name;
  }
  web_test::HttpReply r = get("/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, admin_test::readFile(file("login.htm")));
  EXPECT_NE(r.body.find("name=\"page\" value=\"checkLogin\""), std::string::npos);
  // The file is read again for the next request, so a changed page shows without restarting the
  // server.
  admin_test::writeFile(file("login.htm"), "<form>our own</form>");
  EXPECT_EQ(get("/?page=webLogin").body, "<form>our own</form>");
}

TEST_F(WebLoginTest, BrowserShowsTheLogInPageAndTheMenu) {
  const std::string shots = dir.path();
  ASSERT_TRUE(web_test::chromiumScreenshot(pageUrl("/login.htm"), shots + "/web-login.png", 600, 500));
  // The size is only a rough sign that something was drawn.
  EXPECT_GT(std::filesystem::file_size(shots + "/web-login.png"), 5000u);

  const std::string token = tokenOf(login("A01", "Secret9"));
  const std::string menuUrl = pageUrl("/?page=mainMenu&session=" + token);
  ASSERT_TRUE(web_test::chromiumScreenshot(menuUrl, shots + "/web-main-menu.png", 600, 700));
  const std::string dom = web_test::chromiumDom(menuUrl);
  std::size_t at = 0;
  for (const char* label : {"營業簡報", "發票明細", "銷售統計", "商品統計", "員工出勤", "登出"}) {
    // The browser gives its document back in UTF-8 with attributes in double quotes, so the Big5
    // labels are converted first. Searching on from the last match checks their order.
    std::size_t found = dom.find("value=\"" + platform::big5ToUtf8(label) + "\"", at);
    ASSERT_NE(found, std::string::npos) << platform::big5ToUtf8(label) << "\n" << dom;
    at = found;
  }
}

}  // namespace
