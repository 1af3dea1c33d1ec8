// One server build's step on a database file that the builds carry forward
// one after the other: `layout_step_a <folder> <file>`. Prints what went
// wrong and answers 1, or answers 0.
#include <cstdio>

#include "schema/tests/declarations_a_support.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> <file>\n", argv[0]);
    return 2;
  }
  std::string errors = decl_a::runLayoutStep(argv[1], argv[2]);
  if (errors.empty()) return 0;
  std::fputs(errors.c_str(), stdout);
  return 1;
}
