/*
 * Hashes clear passwords and checks them against stored ones. Both paths run crypt through one
 * helper, with a fresh setting for a new hash and the stored hash itself for a check.
 */
#include "schema/password.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// Equal texts in time that depends only on their lengths.
bool sameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string hashWith(std::string_view clear, const char* setting) {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  std::string text(clear);
  const char* out = crypt_r(text.c_str(), setting, data.get());
  // Failure shows as null or as a text starting with '*'; both become an empty string, which
  // callers must test for.
  if (out == nullptr || out[0] == '*') return {};
  return out;
}

}  // namespace

std::string hashPassword(std::string_view clear) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // Null random bytes let the library draw the salt itself; count 0 selects its default cost.
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr) {
    throw std::runtime_error("no random salt for a password hash");
  }
  std::string hash = hashWith(clear, setting);
  if (hash.empty()) throw std::runtime_error("password hashing failed");
  return hash;
}

// A text hashPassword made: "$y$" parameters "$" salt "$" 43 characters of
// the hash alphabet. A clear password that merely starts with "$y$" is not one.
bool isPasswordHash(std::string_view stored) {
  if (stored.substr(0, 3) != "$y$") return false;
  auto inAlphabet = [](char c) {
    return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  std::string_view rest = stored.substr(3);
  int separators = 0;
  for (char c : rest) {
    if (c == '$') {
      ++separators;
    } else if (!inAlphabet(c)) {
      return false;
    }
  }
  std::size_t last = rest.rfind('$');
  // The separator count is tested first, so rest[0] is read only when rest is not empty.
  return separators == 2 && last != std::string_view::npos && rest.size() - last - 1 == 43 && rest[0] != '$';
}

bool verifyPassword(std::string_view clear, std::string_view stored) {
  if (!isPasswordHash(stored)) return sameBytes(clear, stored);
  // The stored hash carries its parameters and salt, so the same password gives the same text
  // again.
  std::string again = hashWith(clear, std::string(stored).c_str());
  return !again.empty() && sameBytes(again, stored);
}
