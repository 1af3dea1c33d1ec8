/*
 * Resolves colours to plain values and converts shortcuts to text and back. toRgb builds on
 * ColorToRGB, which looks system colours up in a fixed table. The two shortcut conversions share
 * kKeyNames, so a key name written by one is understood by the other. A shortcut is one 16-bit
 * number, with the key in the low byte and the modifiers in the top three bits.
 */
#include "ui/types.h"

#include <array>
#include <cctype>
#include <string>

namespace ui {

namespace {
// The fixed colour scheme for system colours 0x80000000 + n (as RGB).
constexpr std::array<std::uint32_t, 31> kSystemRgb = {
    0xC8C8C8,  // scroll bar
    0x000000,  // desktop
    0x99B4D1,  // active caption
    0xBFCDDB,  // inactive caption
    0xF0F0F0,  // menu
    0xFFFFFF,  // window
    0x646464,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0x000000,  // caption text
    0xB4B4B4,  // active border
    0xF4F7FC,  // inactive border
    0xABABAB,  // application workspace
    0x0078D7,  // highlight
    0xFFFFFF,  // highlight text
    0xF0F0F0,  // button face
    0xA0A0A0,  // button shadow
    0x6D6D6D,  // grey text
    0x000000,  // button text
    0x000000,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x696969,  // 3D dark shadow
    0xE3E3E3,  // 3D light
    0x000000,  // tooltip text
    0xFFFFE1,  // tooltip background
    0x000000,  // (unused)
    0x0066CC,  // hot light
    0xB9D1EA,  // gradient active caption
    0xD7E4F2,  // gradient inactive caption
    0x3399FF,  // menu highlight
    0xF0F0F0,  // menu bar
};
}  // namespace

TColor ColorToRGB(TColor c) {
  auto u = static_cast<std::uint32_t>(c);
  if (u & 0x80000000u) {
    std::uint32_t n = u & 0xFF;
    // An index past the end of the table gives black.
    std::uint32_t rgb = n < kSystemRgb.size() ? kSystemRgb[n] : 0;
    // The table is written as RRGGBB while a TColor is BBGGRR, so the channels are taken apart and
    // swapped: highlight 0x0078D7 becomes 0xD77800.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  // This must come before the mask below, which would turn clDefault (0x20000000) into 0, that is
  // black.
  if (c == clNone || c == clDefault) return clWhite;
  return static_cast<TColor>(u & 0xFFFFFF);
}

Rgb toRgb(TColor c) {
  auto v = static_cast<std::uint32_t>(ColorToRGB(c));
  return Rgb{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
             static_cast<std::uint8_t>((v >> 16) & 0xFF)};
}

TShortCut ShortCut(Word key, TShiftState shift) {
  // Ctrl with F5 gives 0x4000 | 0x74 = 0x4074. Mouse button bits in shift are ignored.
  TShortCut sc = key & 0xFF;
  if (shift & ssShift) sc |= scShift;
  if (shift & ssCtrl) sc |= scCtrl;
  if (shift & ssAlt) sc |= scAlt;
  return sc;
}

namespace {
struct KeyName {
  const char* name;
  Word key;
};
constexpr KeyName kKeyNames[] = {
    {"BkSp", vk::Back}, {"Tab", vk::Tab}, {"Enter", vk::Return}, {"Esc", vk::Escape},
    {"Space", vk::Space}, {"PgUp", vk::Prior}, {"PgDn", vk::Next}, {"End", vk::End},
    {"Home", vk::Home}, {"Left", vk::Left}, {"Up", vk::Up}, {"Right", vk::Right},
    {"Down", vk::Down}, {"Ins", vk::Insert}, {"Del", vk::Delete},
};

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter because tolower is undefined for negative char values other than EOF.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

TShortCut TextToShortCut(std::string_view text) {
  TShortCut mods = 0;
  for (;;) {
    auto plus = text.find('+');
    // A plus sign at the very end is not a separator, so the loop stops there. "Ctrl+Shift+A"
    // leaves "A" with 0x6000 collected and ends as 0x6041; an unknown modifier makes the whole
    // text 0.
    if (plus == std::string_view::npos || plus + 1 >= text.size()) break;
    std::string_view mod = text.substr(0, plus);
    if (equalNoCase(mod, "Ctrl")) mods |= scCtrl;
    else if (equalNoCase(mod, "Shift")) mods |= scShift;
    else if (equalNoCase(mod, "Alt")) mods |= scAlt;
    else return 0;
    text.remove_prefix(plus + 1);
  }
  if (text.size() == 1) {
    // Letter keys use their upper-case codes, so "ctrl+a" and "Ctrl+A" give the same shortcut.
    auto c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (std::isalnum(c)) return mods | c;
    return 0;
  }
  // A lone "F" was already taken as the letter key above. "F12" gives n = 12 and 0x70 + 11 = 0x7B,
  // while "F13" gives 0.
  if ((text[0] == 'F' || text[0] == 'f') && text.size() <= 3) {
    int n = 0;
    for (char c : text.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return mods | static_cast<TShortCut>(vk::F1 + n - 1);
    return 0;
  }
  for (const auto& k : kKeyNames)
    if (equalNoCase(text, k.name)) return mods | k.key;
  // The long names are accepted only on input. Kept out of the table, they cannot appear in what
  // ShortCutToText writes.
  if (equalNoCase(text, "Escape")) return mods | vk::Escape;
  if (equalNoCase(text, "Delete")) return mods | vk::Delete;
  if (equalNoCase(text, "Insert")) return mods | vk::Insert;
  return 0;
}

std::string ShortCutToText(TShortCut sc) {
  if (sc == 0) return {};
  std::string s;
  if (sc & scCtrl) s += "Ctrl+";
  if (sc & scShift) s += "Shift+";
  if (sc & scAlt) s += "Alt+";
  Word key = sc & 0xFF;
  // Must precede the isalnum test, as function key codes overlap lower-case letters: F5 is 0x74,
  // which is also 't'.
  if (key >= vk::F1 && key <= vk::F12) return s + "F" + std::to_string(key - vk::F1 + 1);
  for (const auto& k : kKeyNames)
    if (k.key == key) return s + k.name;
  if (std::isalnum(key)) return s + static_cast<char>(key);
  return s + "#" + std::to_string(key);
}

}  // namespace ui
