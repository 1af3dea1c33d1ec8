#pragma once
// Stored passwords (staff logins, customers' stored-value passwords) are
// salted hashes, never the clear text.
#include <string>
#include <string_view>

// A new salted hash of the clear text (yescrypt).
std::string hashPassword(std::string_view clear);

// True when the stored text is a hash made by hashPassword (rather than a
// clear text left by an older database).
bool isPasswordHash(std::string_view stored);

// Compares a clear text with what is stored, in constant time for a hash.
// A stored value that is not a hash yet is compared as text; the caller then
// replaces it with hashPassword(clear) (see needsRehash).
bool verifyPassword(std::string_view clear, std::string_view stored);

// True when the stored value should be replaced by a hash after a
// successful verification.
inline bool needsRehash(std::string_view stored) { return !isPasswordHash(stored); }
