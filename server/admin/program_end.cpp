/*
 * Ends the process through one swappable handler; the default skips destructors and atexit
 * handlers.
 */
#include "server/admin/program_end.h"

#include <cstdio>
#include <cstdlib>

std::function<void(int code)>& programEnd() {
  static std::function<void(int)> end = [](int code) {
    std::fflush(nullptr);
    std::_Exit(code);
  };
  return end;
}

void endProgram(int code) { programEnd()(code); }
