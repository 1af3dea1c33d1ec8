/*
 * Swaps in headless global state before a test, then reports unused expectations and restores the
 * system clock.
 */
#include "ui/testing/ui_test.h"

#include "platform/clock.h"

namespace ui::testing {

// Overriding fixtures call this first; responder_ is null until then.
void HeadlessTest::SetUp() {
  responder_ = &headless::install();
  responder_->onFailure = [](const std::string& what) { ADD_FAILURE() << what; };
  platform::clock::setFixed(1700000000);
  Screen().Width = 1024;
  Screen().Height = 768;
  Application().resetForTest();
}

void HeadlessTest::TearDown() {
  // ADD_FAILURE does not return, so every leftover is listed and the clock still restored.
  for (const auto& p : responder_->pending()) ADD_FAILURE() << "expected but never shown: " << p;
  platform::clock::useSystem();
}

}  // namespace ui::testing
