/*
 * Translates between the toolkit's own values and Qt's: text, colours, fonts, cursors, shift
 * states and key codes. On top of these conversions, PainterDevice replays recorded canvas calls
 * on a QPainter, one CanvasOp at a time, each carrying its own pen, brush and font. renderJob
 * feeds the pages of a print job through that same device, so paper and screen share one drawing
 * path. Text measuring uses the same font conversion as drawing, which keeps measured and painted
 * widths in step, and its cache is the one piece of state kept between calls.
 */
#include "ui/qt/qt_support.h"

#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPagedPaintDevice>

#include <algorithm>
#include <unordered_map>

#include "platform/big5.h"
#include "ui/controls.h"

namespace ui::qt {

QString toQ(const std::string& big5) { return QString::fromStdU16String(platform::big5ToUtf16(big5)); }
std::string fromQ(const QString& s) { return platform::utf16ToBig5(s.toStdU16String()); }

QColor toQColor(TColor c) {
  Rgb rgb = toRgb(c);
  return QColor(rgb.r, rgb.g, rgb.b);
}

QFont toQFont(const TFont& f) {
  QFont q(toQ(f.Name));
  // The size is set in pixels, so it doesn't vary with the screen's dots per inch. Qt refuses a
  // pixel size of zero or less, hence the floor of 1.
  q.setPixelSize(std::max(1, f.pixelHeight()));
  q.setBold(f.Style & fsBold);
  q.setItalic(f.Style & fsItalic);
  q.setUnderline(f.Style & fsUnderline);
  q.setStrikeOut(f.Style & fsStrikeOut);
  return q;
}

Qt::CursorShape toQCursor(TCursor c) {
  switch (c) {
    case TCursor::crHourGlass: return Qt::WaitCursor;
    case TCursor::crHandPoint: return Qt::PointingHandCursor;
    case TCursor::crIBeam: return Qt::IBeamCursor;
    case TCursor::crHSplit: return Qt::SplitHCursor;
    case TCursor::crVSplit: return Qt::SplitVCursor;
    // Both leave the switch for the arrow below, as does a value with no case of its own.
    case TCursor::crDefault:
    case TCursor::crArrow: break;
  }
  return Qt::ArrowCursor;
}

TShiftState shiftOf(Qt::KeyboardModifiers m) {
  // Other Qt modifiers, such as the keypad's, are dropped here; keyOf reads that one itself.
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::AltModifier) s |= ssAlt;
  return s;
}

Word keyOf(int key, Qt::KeyboardModifiers mods, const QString& text) {
  // This has to come before the general digit and punctuation cases: Qt gives keypad 5 and the top
  // row's 5 the same Key_5, and the modifier alone tells them apart. Keypad 5 becomes Numpad0 + 5,
  // the other '5'.
  if (mods & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<Word>(vk::Numpad0 + (key - Qt::Key_0));
    switch (key) {
      case Qt::Key_Period:
      case Qt::Key_Comma: return vk::Decimal;
      case Qt::Key_Plus: return vk::Add;
      case Qt::Key_Minus: return vk::Subtract;
      case Qt::Key_Asterisk: return vk::Multiply;
      case Qt::Key_Slash: return vk::Divide;
      default: break;  // Enter and the keys of the keypad with Num Lock off
    }
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<Word>(vk::F1 + (key - Qt::Key_F1));
  // Qt reports the same key for "a" and "A", so a letter's code is its capital whatever the shift
  // state; Key_C gives 'A' + 2 = 'C'.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<Word>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<Word>('0' + (key - Qt::Key_0));
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Tab:
    // Qt turns Shift+Tab into a key of its own. It maps back to Tab, and the direction has to be
    // read from the shift state.
    case Qt::Key_Backtab: return vk::Tab;
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Delete: return vk::Delete;
    case Qt::Key_Insert: return vk::Insert;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_End: return vk::End;
    case Qt::Key_PageUp: return vk::Prior;
    case Qt::Key_PageDown: return vk::Next;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt: return vk::Menu;
    case Qt::Key_Period: return vk::OemPeriod;
    case Qt::Key_Comma: return vk::OemComma;
    case Qt::Key_Minus: return vk::OemMinus;
    case Qt::Key_Equal: return vk::OemPlus;
    case Qt::Key_Slash: return vk::OemSlash;
    case Qt::Key_Semicolon: return vk::OemSemicolon;
    case Qt::Key_Apostrophe: return vk::OemQuote;
    case Qt::Key_BracketLeft: return vk::OemOpenBracket;
    case Qt::Key_BracketRight: return vk::OemCloseBracket;
    case Qt::Key_Backslash: return vk::OemBackslash;
    case Qt::Key_QuoteLeft: return vk::OemTilde;
    default: break;
  }
  // Shifted symbols ('!', '+', ':' ...) come as keys of their own: the key
  // that types them on a US keyboard.
  if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() < 127)
    return keyCodeOfChar(static_cast<char>(text[0].unicode()));
  // Reached by keys without a mapping whose text is empty, longer than one character or outside
  // printable ASCII, such as text committed by an input method.
  return 0;
}

void PainterDevice::draw(const CanvasOp& op) {
  QRect r = toQRect(op.rect);
  QPen pen(toQColor(op.penColor));
  // Qt treats width 0 as a cosmetic pen, one device pixel wide even when the painter is scaled for
  // print.
  pen.setWidth(op.penWidth);
  QBrush brush = op.brushClear ? QBrush(Qt::NoBrush) : QBrush(toQColor(op.brushColor));
  switch (op.kind) {
    case CanvasOpKind::FillRect:
      if (!op.brushClear) p_.fillRect(r, toQColor(op.brushColor));
      break;
    case CanvasOpKind::TextOut:
    case CanvasOpKind::TextRect: {
      // The clip, font and pen set for text must not leak into the next operation, so they are
      // undone by the restore below.
      p_.save();
      // Intersecting keeps a clip the caller has already set; replacing it would let text paint
      // outside that area.
      if (op.kind == CanvasOpKind::TextRect) p_.setClipRect(r, Qt::IntersectClip);
      if (!op.brushClear) p_.fillRect(r, toQColor(op.brushColor));
      QFont f = toQFont(op.font);
      p_.setFont(f);
      p_.setPen(toQColor(op.font.Color));
      // op.y is the top of the text while drawText expects the baseline, so the font's ascent is
      // added.
      p_.drawText(op.x, op.y + QFontMetrics(f).ascent(), toQ(op.text));
      p_.restore();
      break;
    }
    case CanvasOpKind::Line:
      p_.setPen(pen);
      p_.drawLine(op.rect.Left, op.rect.Top, op.rect.Right, op.rect.Bottom);
      break;
    case CanvasOpKind::Rectangle:
    case CanvasOpKind::RoundRect:
    case CanvasOpKind::Ellipse: {
      p_.setPen(pen);
      p_.setBrush(brush);
      // With a one-pixel pen Qt's outline reaches one pixel past the rectangle's width and height.
      // Shrinking by one keeps it inside: for 50 to 300 the last column drawn is 299.
      QRect inner = r.adjusted(0, 0, -1, -1);
      if (op.kind == CanvasOpKind::Rectangle) p_.drawRect(inner);
      else if (op.kind == CanvasOpKind::RoundRect) p_.drawRoundedRect(inner, op.radius, op.radius);
      else p_.drawEllipse(inner);
      break;
    }
    case CanvasOpKind::Draw:
    case CanvasOpKind::StretchDraw:
      if (op.bitmap && !op.bitmap->Empty()) {
        // QImage only wraps the bitmap's pixels without copying, so they must stay alive and
        // unchanged until drawImage returns. No row stride is passed, so rows have to follow each
        // other at four bytes per pixel.
        QImage img(reinterpret_cast<const uchar*>(op.bitmap->pixels().data()), op.bitmap->Width(),
                   op.bitmap->Height(), QImage::Format_ARGB32);
        p_.drawImage(r, img);
      }
      break;
  }
}

TSize PainterDevice::textExtent(const TFont& font, std::string_view text) { return measureWithQt(font, text); }

TSize measureWithQt(const TFont& font, std::string_view text) {
  // Keyed by the font's fields and the text; dropped whole when it grows
  // large (report grids measure many different texts).
  static std::unordered_map<std::string, TSize> remembered;
  std::string key = font.Name;
  // The zero bytes separate the fields, so a name ending in digits can't run into the height and
  // produce another font's key.
  key += '\0';
  key += std::to_string(font.Height) + ',' + std::to_string(font.Style) + '\0';
  key.append(text);
  if (auto it = remembered.find(key); it != remembered.end()) return it->second;
  QFontMetrics m(toQFont(font));
  TSize size{m.horizontalAdvance(toQ(std::string(text))), m.height()};
  // Checked before the insert, so the map holds at most 20001 entries. The new size is added after
  // the clear and survives it.
  if (remembered.size() > 20000) remembered.clear();
  remembered.emplace(std::move(key), size);
  return size;
}

bool renderJob(QPagedPaintDevice& device, int resolution, const PrintJob& job) {
  // Size, orientation and margins are set before the painter begins, because begin already opens
  // the first page with the layout in force.
  device.setPageSize(QPageSize(QSizeF(job.paperWidthMm, job.paperHeightMm), QPageSize::Millimeter));
  device.setPageOrientation(job.orientation == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                                : QPageLayout::Portrait);
  device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const double scale = resolution / kPagePixelsPerInch;
  for (std::size_t i = 0; i < job.pages.size(); ++i) {
    // The first page exists once painting has begun; asking for one here as well would put a blank
    // sheet in front.
    if (i > 0 && !device.newPage()) return false;
    // Saved and restored per page, since scale multiplies the current transform and would
    // otherwise compound from page to page. At 288 dots per inch the factor is 3, so x = 50 lands
    // on dot 150.
    painter.save();
    painter.scale(scale, scale);
    PainterDevice draw(painter);
    for (const CanvasOp& op : job.pages[i].ops) draw.draw(op);
    painter.restore();
  }
  return painter.end();
}

}  // namespace ui::qt
