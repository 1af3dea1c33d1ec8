/*
 * Keeps the session rows behind one mutex and reports changes through callbacks. Each changing
 * method edits the rows in an inner block and calls changed_ only after that block has let the
 * lock go. A callback may therefore call rows() itself; under the lock that would block on the
 * same non-recursive mutex.
 */
#include "server/admin/login_list.h"

#include <algorithm>

ServerLoginList::ServerLoginList(std::function<void()> changed, std::function<void(const std::string&)> logLine)
    : changed_(std::move(changed)), logLine_(std::move(logLine)) {}

void ServerLoginList::add(const LoginRow& row) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rows_.push_back(row);
  }
  if (changed_) changed_();
}

bool ServerLoginList::removeByThread(const std::string& thread) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The text may be a thread or a session id; only the first row that matches either goes.
    auto it = std::find_if(rows_.begin(), rows_.end(),
                           [&](const LoginRow& r) { return r.thread == thread || r.id == thread; });
    if (it != rows_.end()) {
      rows_.erase(it);
      removed = true;
    }
  }
  // When no row matched nothing has changed, so no redraw is asked for.
  if (removed && changed_) changed_();
  return removed;
}

bool ServerLoginList::removeById(const std::string& id) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const LoginRow& r) { return r.id == id; });
    if (it != rows_.end()) {
      rows_.erase(it);
      removed = true;
    }
  }
  if (removed && changed_) changed_();
  return removed;
}

bool ServerLoginList::touch(const std::string& thread, const std::string& time, const std::string& stamp) {
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike removeByThread, this matches the thread alone and never the id.
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const LoginRow& r) { return r.thread == thread; });
    if (it != rows_.end()) {
      it->time = time;
      it->stamp = stamp;
      found = true;
    }
  }
  if (found && changed_) changed_();
  return found;
}

std::vector<LoginRow> ServerLoginList::rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_;
}

void ServerLoginList::log(const std::string& line) {
  if (logLine_) logLine_(line);
}
