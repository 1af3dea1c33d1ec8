#pragma once
// What the print benches share: a step run a number of rounds on the
// headless back end (its recorded jobs dropped after each), the median,
// the 90th percentile and the longest printed on one line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "ui/headless.h"

namespace print_timing {

inline void measure(const char* what, int rounds, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    step();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    ui::headless::current().printJobs.clear();
  }
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
  std::printf("%-44s %8.3f %8.3f %8.3f ms (median, 90th, longest)\n", what, at(0.5), at(0.9), times.back());
}

}  // namespace print_timing
