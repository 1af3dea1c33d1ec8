#pragma once
// The password the login dialog keeps for the automatic login. It is never
// stored in clear: it is sealed (authenticated encryption) with a key that
// lives only in the user's own configuration folder, readable by that user
// alone ("$XDG_CONFIG_HOME/zorvanta/login.key", else "~/.config/..."). A
// copy of the terminal's database alone does not give the password away.
#include <optional>
#include <string>

// The sealed form of the password as a text for the EmployeeLogin record;
// empty when the key cannot be made or kept.
std::string sealSavedPassword(const std::string& password);
// The password back; nothing when the text is not one this user's key
// sealed (another user, a lost key, a damaged text).
std::optional<std::string> openSavedPassword(const std::string& sealed);
// Where the key lives.
std::string savedPasswordKeyFile();
