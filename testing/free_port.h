#pragma once
// A TCP port for a test's server to listen on. The system picks a free one,
// but it is free only until someone binds it: test processes running side
// by side could each be handed the same port between the probe and their
// server's bind. Each port handed out here is also marked taken, across
// processes, by a lock file held until this process ends, so two test
// processes never get the same one.

namespace testing_support {

int freeTestPort();

}  // namespace testing_support
