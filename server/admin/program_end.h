#pragma once
// How the server program ends on its own (after a restore, after taking a
// main server's database): through one replaceable function, so that a
// test records the exit code instead of losing its process. The default
// flushes the standard streams and ends the process at once with the code.
#include <functional>

std::function<void(int code)>& programEnd();
// Calls programEnd(). With the default it does not return; a caller goes
// on only under a test's replacement, and then returns at once.
void endProgram(int code);
