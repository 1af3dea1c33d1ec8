#pragma once
// Small text helpers of the HTTP layer. Only ASCII letters compare without
// regard to case; every other byte (Big5 included) compares exactly.
#include <cstddef>
#include <string_view>

inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The first position of `word` in `text`, ASCII letters compared without
// regard to case; npos when absent.
inline std::size_t findTextIgnoringCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (equalsIgnoringCase(text.substr(i, word.size()), word)) return i;
  }
  return std::string_view::npos;
}
