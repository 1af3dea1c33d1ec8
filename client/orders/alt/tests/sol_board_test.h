#pragma once
// The alternate screen on a shop with touch boards (products, set meals)
// and cash as its one payment: the base of the board, grid and pad tests.
#include <memory>
#include <string>

#include "client/dialogs/number_pads.h"
#include "client/orders/alt/tests/sol_form_fixture.h"
#include "client/orders/tests/board_seeds.h"
#include "schema/floor_plan.h"

// Each test file has its own copy, as of the fixture it stands on.
namespace {

class SOLBoardTest : public BoardSeeds<SOLFormTest> {
 protected:
  void SetUp() override {
    SOLFormTest::SetUp();
    if (HasFatalFailure()) return;
    onlyPayments({{"現金", true}});
    seedBoards();
  }
  void TearDown() override {
    currentSystemOption.clear();
    currentFloorPlan.clear();
    SOLFormTest::TearDown();
  }
  std::unique_ptr<TSOLForm> shown() {
    auto f = openForm();
    f->Show();
    return f;
  }
  // The next number pad answered with this text (OK or Cancel).
  void expectPad(const std::string& text, bool ok = true) {
    responder().expectForm("TNumPadPForm").answer([text, ok](ui::TForm& form) {
      dynamic_cast<TNumPadPForm&>(form).num.setText(text);
      form.ModalResult = ok ? ui::mrOk : ui::mrCancel;
    });
  }
};

}  // namespace
