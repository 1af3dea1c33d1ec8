/*
 * Keeps the session rows and the log lines behind one mutex, handing readers copies. A method that
 * changes them does so in an inner scope and calls changed() only after the lock is released,
 * because changed() takes the same non-recursive mutex. Removing or touching a row that is not
 * found reports false and notifies nobody.
 */
#include "server/protocol/login_list.h"

#include <algorithm>
#include <utility>

std::string loginCountText(std::size_t sessions) { return "總登入: " + std::to_string(sessions); }

void LoginListModel::add(const LoginRow& row) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rows_.push_back(row);
  }
  changed();
}

bool LoginListModel::removeByThread(const std::string& thread) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const LoginRow& r) { return r.thread == thread; });
    if (it != rows_.end()) {
      rows_.erase(it);
      removed = true;
    }
  }
  if (removed) changed();
  return removed;
}

bool LoginListModel::removeById(const std::string& id) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const LoginRow& r) { return r.id == id; });
    if (it != rows_.end()) {
      rows_.erase(it);
      removed = true;
    }
  }
  if (removed) changed();
  return removed;
}

bool LoginListModel::touch(const std::string& thread, const std::string& time, const std::string& stamp) {
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const LoginRow& r) { return r.thread == thread; });
    if (it != rows_.end()) {
      it->time = time;
      it->stamp = stamp;
      found = true;
    }
  }
  if (found) changed();
  return found;
}

std::vector<LoginRow> LoginListModel::rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_;
}

void LoginListModel::log(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(line);
    // One line is added per call under the lock, so dropping one is enough to hold the limit.
    if (log_.size() > logLimit) log_.pop_front();
  }
  changed();
}

std::size_t LoginListModel::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_.size();
}

std::string LoginListModel::countText() const { return loginCountText(count()); }

std::vector<std::string> LoginListModel::logLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {log_.begin(), log_.end()};
}

// Replaces the handler without calling it; an empty function turns the notifications off.
void LoginListModel::setChangeHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  onChange_ = std::move(handler);
}

void LoginListModel::changed() {
  // The handler is copied under the lock and run outside it, so it may call rows() or count()
  // without a deadlock. A copy already taken can still run after setChangeHandler() has replaced
  // it.
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler = onChange_;
  }
  if (handler) handler();
}
