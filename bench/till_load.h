#pragma once
// zorvanta-load as a child of a benchmark: the tills selling while the
// benchmark runs something heavy, and their commands' times during chosen
// windows (zorvanta-report, backup_bench).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench_support {

// The steady clock in nanoseconds, as zorvanta-load's trace writes it.
inline std::int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The load tool's arguments for tills selling on a zorvanta-gen shop until
// stopped: --server, --tills, the shop's --products and --branches, the
// tills' --password and, when above 0, --logins.
inline std::vector<std::string> loadArguments(const std::string& server, int tills, int products, int branches,
                                              const std::string& password, int logins) {
  std::vector<std::string> args = {"--server",   server, "--tills",    std::to_string(tills), "--seconds",  "86400",
                                   "--products", std::to_string(products), "--branches", std::to_string(branches),
                                   "--password", password};
  if (logins > 0) {
    args.push_back("--logins");
    args.push_back(std::to_string(logins));
  }
  return args;
}

// zorvanta-load with the given arguments (--trace is added), running until stop().
class Load {
 public:
  Load(const std::string& program, std::vector<std::string> args) : trace_(traceFile()) {
    args.insert(args.begin(), program);
    args.push_back("--trace");
    args.push_back(trace_);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", program.c_str());
      std::exit(1);
    }
  }
  ~Load() {
    if (pid_ > 0) stop();
    std::filesystem::remove(trace_);
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  // Ends the run (the load tool prints its own figures) and reads the trace.
  void stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    clean_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(trace_);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      samples_.push_back({line.substr(0, a), std::stoll(line.substr(a + 1, b - a - 1)), std::stod(line.substr(b + 1))});
    }
  }

  struct Sample {
    std::string command;
    std::int64_t start;  // ns
    double millis;
  };
  const std::vector<Sample>& samples() const { return samples_; }
  // Where zorvanta-load writes its trace (removed with this object).
  const std::string& tracePath() const { return trace_; }
  // After stop: whether the load tool ended without an error (a refused
  // sale, a command unanswered).
  bool clean() const { return clean_; }

 private:
  static std::string traceFile() {
    const char* dir = std::getenv("TMPDIR");
    return (std::filesystem::path(dir != nullptr ? dir : "/tmp") /
            ("zorvanta-load-" + std::to_string(::getpid()) + ".trace"))
        .string();
  }

  std::string trace_;
  pid_t pid_ = 0;
  bool clean_ = false;
  std::vector<Sample> samples_;
};

// ---- figures ---------------------------------------------------------------------------------

struct Window {
  std::int64_t from, to;  // ns
};

struct Figures {
  std::size_t count = 0;
  double p50 = 0, p99 = 0, max = 0;
  std::size_t over = 0;  // above the limit `during` was given
};

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
  return v[i];
}

// The commands of the tills that overlapped any of the windows (and how
// many of them took longer than overMillis, when given).
inline Figures during(const std::vector<Load::Sample>& samples, const char* command, const std::vector<Window>& windows,
                      double overMillis = -1) {
  std::vector<double> v;
  for (const Load::Sample& s : samples) {
    if (s.command != command) continue;
    const std::int64_t end = s.start + static_cast<std::int64_t>(s.millis * 1e6);
    for (const Window& w : windows) {
      if (s.start < w.to && end > w.from) {
        v.push_back(s.millis);
        break;
      }
    }
  }
  Figures f;
  f.count = v.size();
  if (overMillis >= 0) f.over = static_cast<std::size_t>(std::count_if(v.begin(), v.end(), [&](double m) { return m > overMillis; }));
  if (!v.empty()) {
    f.p50 = percentile(v, 0.5);
    f.p99 = percentile(v, 0.99);
    f.max = *std::max_element(v.begin(), v.end());
  }
  return f;
}

inline void printFigures(const Figures& f) { std::printf(" %6zu %7.1f %7.1f %7.1f", f.count, f.p50, f.p99, f.max); }

}  // namespace bench_support
