#pragma once
// The session commands: LOGIN (1), GETINFO (4) and ENDSESSION (12).
//
// LOGIN  request: int32 protocol version, int32 terminal number, text id,
//        text password. Reply: int32 -3 when the version is not this build's
//        record layout (schemaLayout()); -2 and a text when refused; else the
//        Employee's object id, the Employee record (password sent as "") and
//        the shop's name. The session goes on either way.
// GETINFO reply: the shop's name, the maximum of clients as decimal text.
// ENDSESSION forgets the session's user and its login-list row; it ends the
//        session when somebody was logged in.
//
// The password is checked against the stored salted hash (an old clear text
// is replaced by its hash at the first login that matches). Failed logins
// are throttled per employee: after a few failures in a row every LOGIN of
// that employee is refused, without looking at the password, for a wait
// that doubles with each further failure.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "server/protocol/server_api.h"

inline constexpr char loginUnknownText[] = "無法登入.";
inline constexpr char loginRefusedText[] = "登入編號或密碼錯誤, 無法登入.";
inline constexpr char loginTwiceText[] = "這用戶已登入, 不能同時登入.";
// The shop's name when the database holds none.
inline constexpr char defaultShopName[] = "示範有限公司";

class LoginThrottle {
 public:
  // Failures in a row that cost nothing; the next one starts the first wait.
  static constexpr int freeFailures = 5;
  static constexpr std::int64_t firstWaitSeconds = 30;
  static constexpr std::int64_t longestWaitSeconds = 15 * 60;

  // Whether the employee (by object id) must wait before the next try.
  bool waiting(std::int32_t employee);
  void failed(std::int32_t employee);
  void succeeded(std::int32_t employee);

 private:
  struct Entry {
    int failures = 0;
    std::int64_t until = 0;  // seconds on the system clock
  };
  std::mutex mutex_;
  std::map<std::int32_t, Entry> entries_;
};

std::int32_t handleLogin(WWWconnection& con, LoginThrottle& throttle);
std::int32_t handleGetInfo(WWWconnection& con);
std::int32_t handleEndSession(WWWconnection& con);

// Puts LOGIN (with a throttle of its own), GETINFO and ENDSESSION into the table.
void installSessionCommands(CommandTable& table);
