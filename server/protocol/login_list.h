#pragma once
// The server window's login list as data: one row per logged-in session,
// the counter text and the log of failed logins. LOGIN, ENDSESSION and the
// other commands change it from worker threads through the LoginList
// interface; the window shows it on its own thread, reading copies and
// repainting when told of a change.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "server/protocol/services.h"

// "總登入: " and the number of session rows.
std::string loginCountText(std::size_t sessions);

class LoginListModel : public LoginList {
 public:
  // The log keeps this many of the newest lines.
  static constexpr std::size_t logLimit = 1000;

  void add(const LoginRow& row) override;
  // The first matching row goes; the rows after it move up.
  bool removeByThread(const std::string& thread) override;
  bool removeById(const std::string& id) override;
  bool touch(const std::string& thread, const std::string& time, const std::string& stamp) override;
  std::vector<LoginRow> rows() const override;
  void log(const std::string& line) override;

  std::size_t count() const;
  std::string countText() const;
  std::vector<std::string> logLines() const;

  // Runs after every change, on the thread that made it and outside the
  // list's lock: the window hands a repaint to its own thread from here.
  void setChangeHandler(std::function<void()> handler);

 private:
  void changed();

  mutable std::mutex mutex_;
  std::vector<LoginRow> rows_;
  std::deque<std::string> log_;
  std::function<void()> onChange_;
};
