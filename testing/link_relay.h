#pragma once
// A loopback relay between a till and a server for tests of a link that
// breaks in the middle of a request: it forwards each client-link request
// and its reply, and a rule may cut the link after the server got a request
// (the answer is lost) or before (the request is lost). Requests and replies
// of up to 64 KiB only (no acknowledged pieces).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class LinkRelay {
 public:
  enum class Action {
    pass,         // forward the request and the reply
    loseReply,    // forward the request, read the server's reply, close the till's link
    loseRequest,  // close both links without forwarding the request
    halveReply,   // forward the first half of the server's reply as a whole message; the link stays
    replaceReply, // forward the request, send the replacement (setReplacement) in place of the reply
  };
  // What to do with a request: its command code and its message bytes.
  using Rule = std::function<Action(std::int32_t code, const std::string& request)>;

  // Listens on a free loopback port and relays to 127.0.0.1:serverPort.
  explicit LinkRelay(int serverPort);
  ~LinkRelay();
  LinkRelay(const LinkRelay&) = delete;
  LinkRelay& operator=(const LinkRelay&) = delete;

  int port() const { return port_; }
  // The rule for the requests from now on (pass by default).
  void setRule(Rule rule);
  // Cuts the next request of `code` whose bytes begin with `prefix` (say an
  // INSERT of "SO"); the others pass.
  void cutNext(std::int32_t code, const std::string& prefix, Action action);
  // The same for every such request from now on (a link that stays down
  // for them).
  void cutEvery(std::int32_t code, const std::string& prefix, Action action);
  // The reply sent for requests the rule answers with replaceReply: a
  // stand-in for figures a test shop cannot produce.
  void setReplacement(std::string reply);
  // Requests whose link was cut so far.
  int cuts() const { return cuts_; }

 private:
  void acceptLoop();
  void relay(int till);
  Action decide(std::int32_t code, const std::string& request);

  int serverPort_ = 0;
  int port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> cuts_{0};
  std::mutex mutex_;
  Rule rule_;
  std::string replacement_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace testing_support
