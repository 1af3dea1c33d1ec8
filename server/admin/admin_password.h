#pragma once
// ADMIN's first password when the installation names none. A new shop is
// never left with an administrator anybody can log in as: the first start
// draws a random password, stores only its hash, and tells it once, on the
// standard output and in "admin-password.txt" in the working folder
// (readable by the server's user only).
#include <string>

inline constexpr char adminPasswordFileName[] = "admin-password.txt";

// 12 characters from an alphabet without look-alikes (no 0/O, 1/I/L), drawn
// from the kernel's random source: about 59 bits.
std::string generateAdminPassword();

// Writes the password into the folder's "admin-password.txt", mode 0600,
// through a temporary file that is synced and renamed, so the file is whole
// or absent. Empty on success, else the reason.
std::string writeAdminPasswordFile(const std::string& folder, const std::string& password);
