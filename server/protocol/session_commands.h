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
// is replaced by its hash at the first login that matches), with the
// database released, through the server's one password throttle
// (password_throttle.h): repeated failures make the failing address wait,
// never the employee at another till.
#include <cstdint>
#include "server/protocol/password_throttle.h"
#include "server/protocol/server_api.h"

inline constexpr char loginUnknownText[] = "無法登入.";
inline constexpr char loginRefusedText[] = "登入編號或密碼錯誤, 無法登入.";
inline constexpr char loginTwiceText[] = "這用戶已登入, 不能同時登入.";
// The shop's name when the database holds none.
inline constexpr char defaultShopName[] = "示範有限公司";

std::int32_t handleLogin(WWWconnection& con, PasswordThrottle& throttle);
std::int32_t handleGetInfo(WWWconnection& con);
std::int32_t handleEndSession(WWWconnection& con);

// Puts LOGIN (with the server's password throttle), GETINFO and ENDSESSION into the table.
void installSessionCommands(CommandTable& table);
