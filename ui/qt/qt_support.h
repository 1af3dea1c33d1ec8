#pragma once
// What the Qt back end's sources share: the one Big5 <-> UTF-16 crossing,
// colours, fonts and pointers in Qt's terms, the painter that draws a
// canvas's calls, and key codes from Qt's keys. Not for form code.
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

#include <string>

#include "ui/graphics.h"
#include "ui/printers.h"
#include "ui/types.h"

class QPagedPaintDevice;

namespace ui::qt {

QString toQ(const std::string& big5);
std::string fromQ(const QString& s);
QColor toQColor(TColor c);
QFont toQFont(const TFont& f);
inline QRect toQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
Qt::CursorShape toQCursor(TCursor c);

TShiftState shiftOf(Qt::KeyboardModifiers m);
// The key code of a Qt key: the keypad's keys (with the keypad modifier)
// get their own codes, punctuation the US keyboard's; 0 when there is none.
Word keyOf(int qtKey, Qt::KeyboardModifiers mods, const QString& text);

// Draws the canvas calls of a control, a page or a preview with a painter.
class PainterDevice : public CanvasDevice {
 public:
  explicit PainterDevice(QPainter& p) : p_(p) {}
  void draw(const CanvasOp& op) override;
  TSize textExtent(const TFont& font, std::string_view text) override;

 private:
  QPainter& p_;
};

// The text measure of the screen's fonts, remembered per font and text
// (labels are measured at every layout).
TSize measureWithQt(const TFont& font, std::string_view text);

// Draws a print job's pages on a paged device: the page is the whole paper
// (no margins), the job's 96-per-inch page pixels scaled to the device's
// resolution.
bool renderJob(QPagedPaintDevice& device, int resolution, const PrintJob& job);

}  // namespace ui::qt
