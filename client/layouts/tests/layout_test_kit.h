#pragma once
// What the layout tests share: a terminal with its own local database and
// language folder on the headless back end with two printers, and the
// printed texts and rules of a page read back in millimetres.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/lang_form.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"
#include "ui/printers.h"
#include "ui/testing/ui_test.h"

namespace layout_test {

class LocalTill : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    TLForm::setWorkingFolder(dir.path());
    clientSettings() = ClientSettings();
    ASSERT_TRUE(localDatabase().open("ZorvantaClient", dir.file("ZorvantaClient.jov").c_str()));
    ui::headless::current().printers = {"A4 印表機", "收據機"};
    ui::headless::current().defaultPrinterIndex = 1;
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    localDatabase().commit();
    localDatabase().close();
    clientSettings() = ClientSettings();
  }
  static std::vector<ui::PrintJob>& jobs() { return ui::headless::current().printJobs; }

  testing_support::TempDir dir;
};

// A text as printed: its left edge, top and right edge in millimetres.
struct Placed {
  double x = 0, y = 0, right = 0;
  std::string text;
};

inline std::vector<Placed> placed(const ui::PrintedPage& page) {
  std::vector<Placed> out;
  for (const ui::CanvasOp& op : page.ops)
    if ((op.kind == ui::CanvasOpKind::TextOut || op.kind == ui::CanvasOpKind::TextRect) && !op.text.empty())
      out.push_back({ui::pagePixelsToMm(op.x), ui::pagePixelsToMm(op.y),
                     ui::pagePixelsToMm(op.x + ui::measureText(op.font, op.text).cx), op.text});
  return out;
}

// The first text equal to `text`; a failure when there is none.
inline Placed find(const ui::PrintedPage& page, const std::string& text) {
  for (const Placed& p : placed(page))
    if (p.text == text) return p;
  ADD_FAILURE() << "no text \"" << text << "\" in " << ::testing::PrintToString(page.texts());
  return {};
}
inline bool has(const ui::PrintedPage& page, const std::string& text) {
  for (const Placed& p : placed(page))
    if (p.text == text) return true;
  return false;
}

// The black rules of a page, from (x1, y1) to (x2, y2) in page pixels.
inline std::vector<ui::TRect> rules(const ui::PrintedPage& page) {
  std::vector<ui::TRect> out;
  for (const ui::CanvasOp& op : page.ops)
    if (op.kind == ui::CanvasOpKind::Line && op.penColor == ui::clBlack) out.push_back(op.rect);
  return out;
}

}  // namespace layout_test
