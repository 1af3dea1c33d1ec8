#pragma once
// The server window's list of sessions, as the client-link commands reach
// it from their worker threads. The rows live here under a lock (every call
// is safe from any thread, and rows() is a consistent copy); each change is
// handed to the window's thread through `changed`, which redraws the grid
// from a copy. Log lines go to `logLine` the same way.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "server/protocol/services.h"

class ServerLoginList : public LoginList {
 public:
  ServerLoginList(std::function<void()> changed, std::function<void(const std::string&)> logLine);

  void add(const LoginRow& row) override;
  bool removeByThread(const std::string& thread) override;
  bool removeById(const std::string& id) override;
  bool touch(const std::string& thread, const std::string& time, const std::string& stamp) override;
  std::vector<LoginRow> rows() const override;
  void log(const std::string& line) override;

 private:
  mutable std::mutex mutex_;
  std::vector<LoginRow> rows_;
  std::function<void()> changed_;
  std::function<void(const std::string&)> logLine_;
};
