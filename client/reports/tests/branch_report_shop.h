#pragma once
// What the branch report screen's tests share on top of the report shop:
// the screen shown on a link with the shop's branch and a period around
// now, the bytes a report request carried after its code, and the answers
// to the questions and previews the screen shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "client/reports/branch_report_form.h"
#include "client/reports/tests/report_shop.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/print_preview.h"

namespace report_test {

// The raw bytes of a number as the link carries it.
template <class T>
std::string raw(T value) {
  std::string s(sizeof value, '\0');
  std::memcpy(s.data(), &value, sizeof value);
  return s;
}
// A text with its terminating zero.
inline std::string text(const std::string& t) { return t + '\0'; }

class BranchReportShop : public ReportShop {
 protected:
  // The screen on `link`, the shop's branch chosen, the period around now;
  // clicked as a person would: the window is up.
  void prepare(TBranchReportForm& form, ShopTill& till) { prepare(form, till.connection()); }
  void prepare(TBranchReportForm& form, WWWconnection& link) {
    form.connection = &link;
    form.branch.Items = branchNames;
    form.branch.setItemIndex(branchIndex());
    const std::int64_t now = dbDateTime::current().getStamp();
    form.fromDate.setDateTime(toTDateTime(dbDateTime::fromTime(now - 86400)));
    form.toDate.setDateTime(toTDateTime(dbDateTime::fromTime(now + 86400)));
    form.Show();
  }
  // The bytes after the code of the last report request, when it was
  // `code`'s.
  std::string lastParameters(const std::string& code) const {
    if (reportRequests.empty()) return "(none)";
    const std::string& r = reportRequests.back();
    if (r.compare(0, code.size() + 1, code + '\0') != 0) return "(" + r + ")";
    return r.substr(code.size() + 1);
  }
  // [branch][from][to] of the screen.
  std::string branchPeriod(const TBranchReportForm& form) const {
    return raw(branch) + raw(form.fromStamp().getStamp()) + raw(form.toStamp().getStamp());
  }
  void expectBox(const std::string& shown, int answer = ui::mrOk) {
    responder().expectForm("TYesNoForm").answer([shown, answer](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(shown), std::string::npos) << f.transcriptText();
      f.ModalResult = answer;
    });
  }
  // The print preview's second and third title lines, then closed.
  void expectPrintTitles(const std::string& line2, const std::string& line3) {
    responder().expectForm("TPrintPreviewForm").answer([line2, line3](ui::TForm& f) {
      auto& p = dynamic_cast<TPrintPreviewForm&>(f);
      EXPECT_EQ(p.title2, line2);
      EXPECT_EQ(p.title3, line3);
      f.ModalResult = ui::mrCancel;
    });
  }
  // A one-line prompt answered `answer`, or cancelled (nullopt).
  void answerInput(const std::string& prompt, const std::string& offered, std::optional<std::string> answer) {
    responder().expectForm("TInputForm").answer([=](ui::TForm& f) {
      auto& box = dynamic_cast<TInputForm&>(f);
      EXPECT_EQ(box.msg.Caption, prompt);
      EXPECT_EQ(box.inputText.Text(), offered);
      if (!answer) {
        f.ModalResult = ui::mrCancel;
        return;
      }
      box.inputText.setText(*answer);
      f.ModalResult = ui::mrOk;
    });
  }
  // The texts of column c, the heading first.
  static std::vector<std::string> columnWithHeading(const ui::TStringGrid& g, int c) {
    std::vector<std::string> texts;
    for (int r = 0; r < g.RowCount(); ++r) texts.push_back(g.cell(c, r));
    return texts;
  }
};

}  // namespace report_test
