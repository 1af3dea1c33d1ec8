/*
 * Converts text between Big5, UTF-16 and UTF-8, and cuts, searches and upper-cases Big5 without
 * splitting its two-byte characters. UTF-16 is the middle step: Big5 and UTF-8 reach each other
 * only through it. Conversions size their output for the worst case, then trim it to the length
 * ICU reports. The Big5 ones share one converter per thread, opened on first use.
 */
#include "platform/big5.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>


#include "platform/thread.h"

namespace platform {

namespace {

// Converters are not shareable between threads; each thread keeps its own.
UConverter* big5Converter() {
  struct Holder {
    UConverter* conv = nullptr;
    ~Holder() {
      if (conv) ucnv_close(conv);
    }
  };
  // The holder's destructor closes the converter when its thread ends, so callers must not close
  // it or hand it to another thread.
  thread_local Holder holder;
  if (holder.conv == nullptr) {
    // ICU calls do nothing when the status passed in is already a failure, so each one starts from
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    holder.conv = ucnv_open("windows-950", &status);
    PLATFORM_CHECK(U_SUCCESS(status));
  }
  return holder.conv;
}

}  // namespace

std::u16string big5ToUtf16(std::string_view big5) {
  if (big5.empty()) return {};
  UConverter* conv = big5Converter();
  // The converter outlives the call, so state left by an earlier text is dropped first.
  ucnv_resetToUnicode(conv);
  // A character of one or two bytes becomes one unit, so the byte count is enough; the extra unit
  // is for ICU's terminator.
  std::u16string out(big5.size() + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                            big5.data(), static_cast<int32_t>(big5.size()), &status);
  PLATFORM_CHECK(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING);
  // The reported length leaves out the terminator, so the resize removes it with the unused tail.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string utf16ToBig5(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  UConverter* conv = big5Converter();
  ucnv_resetFromUnicode(conv);
  // Each UTF-16 unit needs at most two Big5 bytes.
  std::string out(utf16.size() * 2 + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                              &status);
  PLATFORM_CHECK(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string big5ToUtf8(std::string_view big5) {
  std::u16string u = big5ToUtf16(big5);
  if (u.empty()) return {};
  // One unit takes at most three UTF-8 bytes; a surrogate pair takes four for its two units.
  std::string out(u.size() * 3 + 1, '\0');
  int32_t n = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, reinterpret_cast<const UChar*>(u.data()),
                     static_cast<int32_t>(u.size()), 0xFFFD, nullptr, &status);
  PLATFORM_CHECK(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
  if (utf8.empty()) return {};
  std::u16string u(utf8.size() + 1, u'\0');
  int32_t n = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Malformed input does not fail the conversion: U+FFFD takes its place.
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(u.data()), static_cast<int32_t>(u.size()), &n, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  PLATFORM_CHECK(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING);
  u.resize(static_cast<std::size_t>(n));
  return u;
}

std::string utf8ToBig5(std::string_view utf8) {
  if (utf8.empty()) return {};
  return utf16ToBig5(utf8ToUtf16(utf8));
}

// Walks from the start because a byte alone does not show whether it begins a character. With two
// two-byte characters and maxBytes 3, the second would end at 4, so the result is 2.
std::size_t big5Prefix(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s.size();
  std::size_t i = 0;
  while (i < maxBytes) {
    std::size_t step = (isBig5Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

bool big5Contains(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  // Advancing by whole characters prevents a match that starts on a character's second byte. A
  // needle longer than the text never enters the loop.
  for (std::size_t i = 0; i + needle.size() <= text.size();) {
    if (text.compare(i, needle.size(), needle) == 0) return true;
    i += (isBig5Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
  }
  return false;
}

std::string upperCaseBig5(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    // A lead byte at the very end has no partner, so it is treated as a single byte and left
    // unchanged.
    if (isBig5Lead(c) && i + 1 < out.size()) {
      ++i;  // its second byte may look like a letter
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

}  // namespace platform
