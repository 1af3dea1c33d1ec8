#pragma once
// Plain value types of the window layer: geometry, colours, keys, shortcuts,
// modal results and the class-name chain every component answers to.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

using Word = std::uint16_t;
using TStrings = std::vector<std::string>;

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  bool operator==(const TRect&) const = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const TSize&) const = default;
};

// ---- colours -------------------------------------------------------------
// A colour is the integer 0x00BBGGRR, or 0x80000000 + n for system colour n.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clScrollBar = clSystemColor + 0, clBackground = clSystemColor + 1,
                 clActiveCaption = clSystemColor + 2, clInactiveCaption = clSystemColor + 3,
                 clMenu = clSystemColor + 4, clWindow = clSystemColor + 5, clWindowFrame = clSystemColor + 6,
                 clMenuText = clSystemColor + 7, clWindowText = clSystemColor + 8,
                 clCaptionText = clSystemColor + 9, clActiveBorder = clSystemColor + 10,
                 clInactiveBorder = clSystemColor + 11, clAppWorkSpace = clSystemColor + 12,
                 clHighlight = clSystemColor + 13, clHighlightText = clSystemColor + 14,
                 clBtnFace = clSystemColor + 15, clBtnShadow = clSystemColor + 16,
                 clGrayText = clSystemColor + 17, clBtnText = clSystemColor + 18,
                 clInactiveCaptionText = clSystemColor + 19, clBtnHighlight = clSystemColor + 20,
                 cl3DDkShadow = clSystemColor + 21, cl3DLight = clSystemColor + 22,
                 clInfoText = clSystemColor + 23, clInfoBk = clSystemColor + 24;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
// The plain 0x00BBGGRR value of a colour; system colours map to the fixed
// values of the layer's colour scheme (the same in every back end).
TColor ColorToRGB(TColor c);
Rgb toRgb(TColor c);
inline TColor RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// ---- input ---------------------------------------------------------------
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Virtual key codes (the values keyboard handlers compare against).
namespace vk {
constexpr Word Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27,
               Space = 32, Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39,
               Down = 40, Insert = 45, Delete = 46, F1 = 0x70, F2 = 0x71, F3 = 0x72, F4 = 0x73,
               F5 = 0x74, F6 = 0x75, F7 = 0x76, F8 = 0x77, F9 = 0x78, F10 = 0x79, F11 = 0x7A, F12 = 0x7B;
// The numeric keypad (with Num Lock on): tills take amounts and quantities
// from it, and handlers tell its keys from the main row's.
constexpr Word Numpad0 = 0x60, Numpad9 = 0x69, Multiply = 0x6A, Add = 0x6B, Separator = 0x6C, Subtract = 0x6D,
               Decimal = 0x6E, Divide = 0x6F;
// The punctuation keys of the main block (US layout).
constexpr Word OemSemicolon = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD, OemPeriod = 0xBE,
               OemSlash = 0xBF, OemTilde = 0xC0, OemOpenBracket = 0xDB, OemBackslash = 0xDC,
               OemCloseBracket = 0xDD, OemQuote = 0xDE;
}  // namespace vk

// Shortcut: key code plus modifier bits.
using TShortCut = std::uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
TShortCut ShortCut(Word key, TShiftState shift);
// "F2", "Esc", "Enter", "Ins", "Del", "Ctrl+A", "Shift+F5", "Alt+X", "PgUp"...; 0 when unknown.
TShortCut TextToShortCut(std::string_view text);
std::string ShortCutToText(TShortCut sc);

// Scroll requests a control may be sent (one line up or down).
constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1;

// ---- forms ---------------------------------------------------------------
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TTextLayout { tlTop, tlCenter, tlBottom };
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class TCursor { crDefault, crHourGlass, crArrow, crHandPoint, crIBeam, crHSplit, crVSplit };

// The thickness of a scroll bar, the same in every back end, so a control's
// client area (and what fits in it) does not depend on the back end.
constexpr int kScrollBarSize = 17;

// ---- run-time class names ------------------------------------------------
// Every component answers its class name and whether it is, or derives
// from, a class of a given name (language files and the wheel handling
// tell controls apart this way). Intermediate class names that the layer
// does not model as C++ classes are listed after the base.
class TObject {
 public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const { return "TObject"; }
  virtual bool InheritsFrom(std::string_view name) const { return name == "TObject"; }
};

}  // namespace ui

#define UI_CLASS(Name, Base, ...)                                                     \
 public:                                                                              \
  const char* ClassName() const override { return #Name; }                            \
  bool InheritsFrom(std::string_view n) const override {                              \
    for (std::string_view x : std::initializer_list<std::string_view>{#Name __VA_OPT__(, ) __VA_ARGS__}) \
      if (x == n) return true;                                                        \
    return Base::InheritsFrom(n);                                                     \
  }                                                                                   \
                                                                                      \
 public:
