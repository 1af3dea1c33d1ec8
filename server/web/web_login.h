#pragma once
// The managers' log-in on the web: "webLogin" (and the empty page name)
// serves the working folder's "login.htm"; "checkLogin" checks id and
// password and opens a session; "mainMenu" lists the report pages;
// "logOut" ends the session. Every page behind the log-in calls
// resolveWebSession first.
//
// A session is a LoginSession row (peer address, employee, a number drawn
// at random) and, in the browser, a token: 128 random bits as 32 hex
// digits, which the web server maps to the row. Links and forms of the
// logged-in pages carry the token in their "session" parameter. A token
// works only from the address that logged in, while the employee still
// may log in on the web, and until it has not been used for the idle limit
// (server.ini webSessionIdleMinutes, default 30). Tokens live in the
// server's memory: a restart of the web server ends every session.
//
//   WebSession s = resolveWebSession(con);
//   if (!s) return writeWebErrorPage(con, webSessionMissingText);
//   ... links: "?page=saleReport&session=" + s.token
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "server/web/www_api.h"

inline constexpr char webSessionMissingText[] = "找不到登入SESSION";
inline constexpr int defaultWebSessionIdleMinutes = 30;

struct WebSession {
  std::int32_t number = 0;   // LoginSession.session; 0: no valid session
  std::int32_t employee = 0; // object id of the Employee
  std::string token;         // what the browser sends as "session"
  explicit operator bool() const { return number != 0; }
};

// The request's session, or an empty one. Reads only (no lock beyond the
// request's transaction); a token found idle too long is forgotten.
WebSession resolveWebSession(WWWconnection& con);

// Forgets every token and failed try (the web server starts) and sets the
// idle limit. Called before any page runs.
void resetWebSessions(int idleMinutes);

// Failed web passwords count in the server's one password throttle
// (server/protocol/password_throttle.h), with the client link's: per
// address and employee, and per employee over every address.
class PasswordThrottle;
PasswordThrottle& webLoginThrottle();
// Checks a password against its stored hash a few at a time, outside the
// database lock (a hash costs time and memory on purpose).
bool checkWebPassword(std::string_view clear, std::string_view stored);

bool webLoginPage(WWWconnection& con);
bool checkLoginPage(WWWconnection& con);
bool mainMenuPage(WWWconnection& con);
bool logOutPage(WWWconnection& con);

std::span<const PageEntry> webLoginPages();
