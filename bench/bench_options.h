#pragma once
// What the measuring tools share of their command lines.
#include <cstdio>
#include <cstdlib>

namespace bench_options {

// The whole number a flag's value must be, from least to most; anything
// else ends the program (exit 2) with a line naming the tool and the flag.
inline long readNumber(const char* tool, const char* flag, const char* text, long least, long most) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < least || n > most) {
    std::fprintf(stderr, "%s: %s needs a whole number from %ld to %ld\n", tool, flag, least, most);
    std::exit(2);
  }
  return n;
}

}  // namespace bench_options
