// The web report pages and the branch an employee belongs to: an employee
// bound to a branch sees that branch alone, as the till's screens hold him;
// an employee of every branch sees any. Every report page behind the web
// log-in, for both, over real HTTP; and the query form's answer to a date
// typed in another form.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "link/message/report_codes.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "server/web/tests/web_test_support.h"

namespace {

constexpr char refusedText[] = "沒有這功能權限.";

class ReportBranchTest : public web_test::ReportPageTest {
 protected:
  void SetUp() override {
    ReportPageTest::SetUp();
    Employee e;
    e.id = "B01";
    e.name = "分店員";
    const std::string hash = hashPassword("Branch-Pw-1");
    e.password = hash.c_str();
    e.webLogin = true;
    e.branch = dbReference<Branch>(static_cast<oid_t>(shop));
    web_test::storeRecord(e);
  }
  std::string token(bool bound) {
    const std::string t = bound ? web_test::webLoginToken(webPort, "B01", "Branch-Pw-1") : login();
    EXPECT_EQ(t.size(), 32u);
    return t;
  }
};

// The pages of the main menu and the drill-down pages their rows link.
const char* const reportPages[] = {
    "simpleReportW", "soReportW", "saleReport", "productReport", "workReport",
};
const char* const drillDownPages[] = {
    "saleHReport&date=20261219",
    "saleDReport&date=20261219&time=10:59",
};

TEST_F(ReportBranchTest, ABranchBoundEmployeeSeesOnlyTheOwnBranchOnEveryReportPage) {
  const std::string own = std::to_string(shop), another = std::to_string(other);
  struct Employee {
    bool bound;
    const char* name;
  } employees[] = {{true, "bound to 總店"}, {false, "of every branch"}};
  // page x employee x requested branch: refused or shown.
  for (const Employee& who : employees) {
    const std::string session = "&session=" + token(who.bound);
    std::vector<std::string> targets;
    for (const char* page : reportPages) targets.push_back(std::string("/?page=") + page + "&fromDate=20261219");
    for (const char* page : drillDownPages) targets.push_back(std::string("/?page=") + page);
    for (const std::string& target : targets) {
      struct Case {
        std::string branch;
        bool refused;
      } cases[] = {
          {"", false},
          {"0", false},
          {own, false},
          {another, who.bound},
      };
      for (const Case& c : cases) {
        const std::string url = target + session + (c.branch.empty() ? "" : "&branch=" + c.branch);
        const std::string page = body(url);
        EXPECT_EQ(page.find(refusedText) != std::string::npos, c.refused) << who.name << " " << url << "\n" << page;
        if (c.refused) {
          EXPECT_EQ(page.find("二店"), std::string::npos) << url;
        } else if (who.bound) {
          // The day buttons keep the branch the page showed: the own one.
          EXPECT_EQ(page.find("branch=" + another), std::string::npos) << url;
          EXPECT_EQ(page.find("branch=0"), std::string::npos) << url;
        }
      }
    }
  }
}

TEST_F(ReportBranchTest, TheQueryFormOffersABoundEmployeeTheOwnBranchAlone) {
  for (bool bound : {true, false}) {
    const std::string session = "&session=" + token(bound);
    for (const char* page : reportPages) {
      const std::string form = body(std::string("/?page=") + page + session);
      ASSERT_NE(form.find("<select name=branch>"), std::string::npos) << page;
      EXPECT_NE(form.find(">總店</option>"), std::string::npos) << page;
      EXPECT_EQ(form.find(">二店&lt;分&gt;</option>") != std::string::npos, !bound) << page << "\n" << form;
      EXPECT_EQ(form.find(">所有</option>") != std::string::npos, !bound) << page;
    }
  }
}

// Every web page a report code's definition names is one of the report
// pages above (so the branch rule is checked for it) and served by the
// web's table behind the log-in: its query form with a session, the log-in's
// error page without one.
TEST_F(ReportBranchTest, EveryPageAReportCodeNamesIsAReportPageBehindTheLogIn) {
  const std::string session = "&session=" + token(false);
  for (const ReportCodeDefinition& d : reportCodeDefinitions) {
    if (d.web.empty()) continue;
    const std::string page(d.web);
    SCOPED_TRACE(std::string(d.code) + ": " + page);
    EXPECT_NE(std::find(std::begin(reportPages), std::end(reportPages), page), std::end(reportPages));
    EXPECT_NE(body("/?page=" + page + session).find("<select name=branch>"), std::string::npos);
    EXPECT_NE(body("/?page=" + page).find("找不到登入SESSION"), std::string::npos);
  }
}

TEST_F(ReportBranchTest, ADateInAnotherFormIsToldOnTheForm) {
  const std::string session = "&session=" + token(false);
  struct Case {
    const char* parameters;
    bool told;
  } cases[] = {
      {"&fromDate=2026-12-19", true},
      {"&fromDate=2026/1/1", true},
      {"&fromDate=20261340", true},
      {"&fromDate=20261219&toDate=19.12.26", true},
      {"&date=abc", true},
      {"", false},
      {"&fromDate=20261219", false},
  };
  for (const char* page : reportPages) {
    for (const Case& c : cases) {
      const std::string url = std::string("/?page=") + page + session + c.parameters;
      const std::string reply = body(url);
      EXPECT_EQ(reply.find("日期必須是yyyymmdd") != std::string::npos, c.told) << url << "\n" << reply;
      if (c.told) EXPECT_NE(reply.find("<FORM name=inputForm"), std::string::npos) << url;
    }
  }
}

}  // namespace
