#pragma once
// The fixture for tests that drive forms headless: a fresh headless back end
// whose responder turns every unexpected modal into a test failure, a fixed
// clock (timers move only when the test advances it) and the default screen.
// At the end every expectation the test queued must have been used.
#include <gtest/gtest.h>

#include "ui/headless.h"

namespace ui::testing {

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  headless::Responder& responder() { return *responder_; }
  // Moves the fixed clock and runs what is due (timers, posted calls).
  void advanceClock(std::int64_t ms) { headless::advanceClock(ms); }

 private:
  headless::Responder* responder_ = nullptr;
};

}  // namespace ui::testing
