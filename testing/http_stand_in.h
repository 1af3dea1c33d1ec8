#pragma once
// An HTTP service stand-in for the tests of everything that calls out over
// HTTP: it listens on 127.0.0.1 at a port the system chooses, records each
// request (request line, head lines, body) and answers every one with a set
// body, or never answers at all (a dead service).
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct RecordedRequest {
  std::string line;                  // "GET /?page=x HTTP/1.1"
  std::vector<std::string> headers;  // "Name: value", as received
  std::string body;
  // The value of a head line (name without regard to case); empty when absent.
  std::string header(const std::string& name) const;
};

class HttpStandIn {
 public:
  // Answers `replyBody` (status 200, "text/html"); with answer false it
  // reads requests but never answers, holding each connection until it goes.
  explicit HttpStandIn(std::string replyBody = "0", bool answer = true);
  ~HttpStandIn();
  HttpStandIn(const HttpStandIn&) = delete;
  HttpStandIn& operator=(const HttpStandIn&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void setReply(std::string body);
  // The status line's code and text of later answers ("200 OK" at first).
  void setStatus(std::string status);
  // A copy of the requests received so far, in order.
  std::vector<RecordedRequest> requests() const;
  // Waits until n requests have come (false after a minute).
  bool waitForRequests(std::size_t n) const;

 private:
  void run();
  void serve(int fd);

  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  bool answer_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::string reply_;
  std::string status_ = "200 OK";
  std::vector<RecordedRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread thread_;
};

}  // namespace testing_support
