#pragma once
// The program's text is Big5 (code page 950). These convert at the edges:
// the window system, web pages, JSON and UTF-8 files.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::string big5ToUtf8(std::string_view big5);
std::string utf8ToBig5(std::string_view utf8);
std::u16string big5ToUtf16(std::string_view big5);
// Malformed sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToBig5(std::u16string_view utf16);

// True when b can start a double-byte character.
inline bool isBig5Lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// The text with its ASCII small letters made capitals, the second bytes of
// double-byte characters left alone (as a till's upper-case box does).
std::string upperCaseBig5(std::string_view text);

// The longest prefix of s of at most maxBytes bytes that does not split a
// double-byte character.
std::size_t big5Prefix(std::string_view s, std::size_t maxBytes);

// Whether `needle` stands in `text` starting at a character start: a
// byte match that begins on the second byte of a double-byte character
// (where a Latin letter can look like the text) does not count.
bool big5Contains(std::string_view text, std::string_view needle);

}  // namespace platform
