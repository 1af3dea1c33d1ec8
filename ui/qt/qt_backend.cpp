// The Qt 6 Widgets back end. The model (ui/) holds all state; this file
// creates one widget per control, copies the model's state into the widgets
// after every event it delivers (sync), and turns what a person does into
// the model's gestures. Text crosses into Qt through the one Big5 <-> UTF-16
// conversion; file paths are the file system's bytes and are not converted.
#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#ifdef ZORVANTA_HAVE_QT_PRINT
#include <QPrinter>
#include <QPrinterInfo>
#endif

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/big5.h"
#include "ui/actions.h"
#include "ui/backend.h"
#include "ui/grids.h"
#include "ui/internal.h"
#include "ui/printers.h"
#include "ui/stdctrls.h"

namespace ui::qt {

namespace {

QString toQ(const std::string& big5) { return QString::fromStdU16String(platform::big5ToUtf16(big5)); }
std::string fromQ(const QString& s) { return platform::utf16ToBig5(s.toStdU16String()); }

QColor toQColor(TColor c) {
  Rgb rgb = toRgb(c);
  return QColor(rgb.r, rgb.g, rgb.b);
}

QFont toQFont(const TFont& f) {
  QFont q(toQ(f.Name));
  q.setPixelSize(std::max(1, f.pixelHeight()));
  q.setBold(f.Style & fsBold);
  q.setItalic(f.Style & fsItalic);
  q.setUnderline(f.Style & fsUnderline);
  q.setStrikeOut(f.Style & fsStrikeOut);
  return q;
}

QRect toQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

TShiftState shiftOf(Qt::KeyboardModifiers m) {
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::AltModifier) s |= ssAlt;
  return s;
}

Word keyOf(int key) {
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<Word>(vk::F1 + (key - Qt::Key_F1));
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<Word>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<Word>('0' + (key - Qt::Key_0));
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Tab:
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
    default: return 0;
  }
}

// Draws the canvas calls of a control with a painter.
class PainterDevice : public CanvasDevice {
 public:
  explicit PainterDevice(QPainter& p) : p_(p) {}
  void draw(const CanvasOp& op) override {
    QRect r = toQRect(op.rect);
    QPen pen(toQColor(op.penColor));
    pen.setWidth(op.penWidth);
    QBrush brush = op.brushClear ? QBrush(Qt::NoBrush) : QBrush(toQColor(op.brushColor));
    switch (op.kind) {
      case CanvasOpKind::FillRect:
        if (!op.brushClear) p_.fillRect(r, toQColor(op.brushColor));
        break;
      case CanvasOpKind::TextOut:
      case CanvasOpKind::TextRect: {
        p_.save();
        if (op.kind == CanvasOpKind::TextRect) p_.setClipRect(r);
        if (!op.brushClear) p_.fillRect(r, toQColor(op.brushColor));
        QFont f = toQFont(op.font);
        p_.setFont(f);
        p_.setPen(toQColor(op.font.Color));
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
        QRect inner = r.adjusted(0, 0, -1, -1);
        if (op.kind == CanvasOpKind::Rectangle) p_.drawRect(inner);
        else if (op.kind == CanvasOpKind::RoundRect) p_.drawRoundedRect(inner, op.radius, op.radius);
        else p_.drawEllipse(inner);
        break;
      }
      case CanvasOpKind::Draw:
      case CanvasOpKind::StretchDraw:
        if (op.bitmap && !op.bitmap->Empty()) {
          QImage img(reinterpret_cast<const uchar*>(op.bitmap->pixels().data()), op.bitmap->Width(),
                     op.bitmap->Height(), QImage::Format_ARGB32);
          p_.drawImage(r, img);
        }
        break;
    }
  }
  TSize textExtent(const TFont& font, std::string_view text) override {
    QFontMetrics m(toQFont(font));
    return TSize{m.horizontalAdvance(toQ(std::string(text))), m.height()};
  }

 private:
  QPainter& p_;
};

// Draws a print job's pages on a paged device: the page is the whole
// paper (no margins), the job's 96-per-inch page pixels scaled to the
// device's resolution.
bool renderJob(QPagedPaintDevice& device, int resolution, const PrintJob& job) {
  device.setPageSize(QPageSize(QSizeF(job.paperWidthMm, job.paperHeightMm), QPageSize::Millimeter));
  device.setPageOrientation(job.orientation == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                                : QPageLayout::Portrait);
  device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const double scale = resolution / kPagePixelsPerInch;
  for (std::size_t i = 0; i < job.pages.size(); ++i) {
    if (i > 0 && !device.newPage()) return false;
    painter.save();
    painter.scale(scale, scale);
    PainterDevice draw(painter);
    for (const CanvasOp& op : job.pages[i].ops) draw.draw(op);
    painter.restore();
  }
  return painter.end();
}

class QtBackend;
QtBackend* theBackend = nullptr;
QApplication* keptApplication = nullptr;

// A control the model draws itself (labels, panels, grids, shapes, pictures,
// status bars); mouse presses go to the model.
class PaintWidget : public QWidget {
 public:
  PaintWidget(TControl& c, QWidget* parent) : QWidget(parent), control_(c) { setMouseTracking(false); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PainterDevice device(p);
    control_.Canvas.setDevice(&device);
    control_.paint(control_.Canvas);
    control_.Canvas.setDevice(nullptr);
  }
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  TControl& control_;
};

// A form's window: closing and resizing go to the model.
class FormWindow : public QWidget {
 public:
  explicit FormWindow(TForm& f) : QWidget(nullptr), form_(f) {}
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), toQColor(form_.Color));
  }
  TForm& form_;
};

class QtBackend : public Backend, public QObject {
 public:
  QtBackend(int& argc, char** argv) {
    // The application object lives until the process ends: Qt's own
    // globals (input devices among them) may be gone before any destructor
    // of ours could run at exit.
    if (!QApplication::instance()) keptApplication = new QApplication(argc, argv);
    qApp->installEventFilter(this);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      Application().fireDueTimers();
      afterEvent();
      timersChanged();
    });
    theBackend = this;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      Screen().Width = s->geometry().width();
      Screen().Height = s->geometry().height();
    }
  }
  ~QtBackend() override {
    qApp->removeEventFilter(this);
    for (auto& [c, w] : widgets_) QObject::disconnect(w, nullptr, nullptr, nullptr);
    std::vector<QWidget*> windows;
    for (auto& [c, w] : widgets_)
      if (w->isWindow()) windows.push_back(w);
    widgets_.clear();
    controls_.clear();
    for (QWidget* w : windows) delete w;
    theBackend = nullptr;
  }

  std::string name() const override { return "qt"; }

  void formShown(TForm& form) override {
    syncForm(form);
    QWidget* w = widgets_[&form];
    if (form.Modal()) w->setWindowModality(Qt::ApplicationModal);
    if (form.WindowState == TWindowState::wsMaximized) w->showMaximized();
    else w->show();
    w->raise();
    w->activateWindow();
    syncFocus(form);
  }

  void formHidden(TForm& form) override {
    if (QWidget* w = find(form)) {
      w->hide();
      w->setWindowModality(Qt::NonModal);
    }
    quitFinishedLoops();
  }

  void controlDestroyed(TControl& c) override {
    auto it = widgets_.find(&c);
    if (it == widgets_.end()) return;
    QWidget* w = it->second;
    forget(w);
    w->deleteLater();
    w->hide();
    // Its child widgets go with it.
    for (QWidget* child : w->findChildren<QWidget*>()) forget(child);
  }

  void invalidate(TControl& c) override {
    if (QWidget* w = find(c)) w->update();
  }

  bool waitModal(TForm& form) override {
    QEventLoop loop;
    loops_.push_back({&form, &loop});
    afterEvent();
    if (form.ModalResult == mrNone && form.Visible && !Application().Terminated()) loop.exec();
    loops_.erase(std::remove_if(loops_.begin(), loops_.end(), [&](auto& l) { return l.loop == &loop; }),
                 loops_.end());
    return form.ModalResult != mrNone || !Application().Terminated();
  }

  void processMessages() override {
    sync();
    QCoreApplication::processEvents();
    Application().runPosted();
    Application().fireDueTimers();
    sync();
  }

  void runMainLoop() override {
    sync();
    while (!Application().Terminated()) {
      QEventLoop loop;
      mainLoop_ = &loop;
      loop.exec();
      mainLoop_ = nullptr;
    }
  }

  void wake() override {
    QMetaObject::invokeMethod(
        this,
        [this] {
          Application().runPosted();
          afterEvent();
          if (Application().Terminated()) {
            for (auto& l : loops_) l.loop->quit();
            if (mainLoop_) mainLoop_->quit();
          }
        },
        Qt::QueuedConnection);
  }

  int showDialog(DialogRequest& r) override {
    QWidget* parent = activeWindow();
    int result = mrCancel;
    switch (r.kind) {
      case DialogKind::Message: {
        QMessageBox::Icon icon = r.type == MsgType::mtWarning ? QMessageBox::Warning
                                 : r.type == MsgType::mtError ? QMessageBox::Critical
                                 : r.type == MsgType::mtConfirmation ? QMessageBox::Question
                                                                     : QMessageBox::Information;
        QMessageBox::StandardButtons buttons;
        switch (r.buttons) {
          case MsgButtons::mbOK: buttons = QMessageBox::Ok; break;
          case MsgButtons::mbOKCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
          case MsgButtons::mbYesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
          case MsgButtons::mbYesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
          case MsgButtons::mbAbortRetryIgnore: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
          case MsgButtons::mbRetryCancel: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
        }
        QMessageBox box(icon, toQ(r.caption), toQ(r.text), buttons, parent);
        switch (box.exec()) {
          case QMessageBox::Ok: result = mrOk; break;
          case QMessageBox::Yes: result = mrYes; break;
          case QMessageBox::No: result = mrNo; break;
          case QMessageBox::Abort: result = mrAbort; break;
          case QMessageBox::Retry: result = mrRetry; break;
          case QMessageBox::Ignore: result = mrIgnore; break;
          default: result = mrCancel; break;
        }
        break;
      }
      case DialogKind::Input: {
        bool ok = false;
        QString v = QInputDialog::getText(parent, toQ(r.caption), toQ(r.text), QLineEdit::Normal, toQ(r.value), &ok);
        if (ok) {
          r.value = fromQ(v);
          result = mrOk;
        }
        break;
      }
      case DialogKind::OpenFile:
      case DialogKind::SaveFile: {
        // "Excel File|*.xls|All|*.*" becomes "Excel File (*.xls);;All (*.*)".
        QStringList parts = toQ(r.filter).split('|');
        QStringList filters;
        for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
        QString dir = QString::fromLocal8Bit(r.value.empty() ? r.initialDir.c_str() : r.value.c_str());
        QString path = r.kind == DialogKind::OpenFile
                           ? QFileDialog::getOpenFileName(parent, toQ(r.caption), dir, filters.join(";;"))
                           : QFileDialog::getSaveFileName(parent, toQ(r.caption), dir, filters.join(";;"));
        if (!path.isEmpty()) {
          r.value = path.toLocal8Bit().toStdString();
          result = mrOk;
        }
        break;
      }
      case DialogKind::Folder: {
        QString path = QFileDialog::getExistingDirectory(parent, toQ(r.caption), QString::fromLocal8Bit(r.value.c_str()));
        if (!path.isEmpty()) {
          r.value = path.toLocal8Bit().toStdString();
          result = mrOk;
        }
        break;
      }
      case DialogKind::Color: {
        QColor c = QColorDialog::getColor(toQColor(r.color), parent, toQ(r.caption));
        if (c.isValid()) {
          r.color = RGB(c.red(), c.green(), c.blue());
          result = mrOk;
        }
        break;
      }
      case DialogKind::Font: {
        bool ok = false;
        QFont f = QFontDialog::getFont(&ok, toQFont(r.font), parent, toQ(r.caption));
        if (ok) {
          r.font.Name = fromQ(f.family());
          r.font.Height = -(f.pixelSize() > 0 ? f.pixelSize() : f.pointSize() * 96 / 72);
          r.font.Style = (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0) |
                         (f.strikeOut() ? fsStrikeOut : 0);
          result = mrOk;
        }
        break;
      }
    }
    afterEvent();
    return result;
  }

  void popup(TPopupMenu& menu, int x, int y) override {
    QMenu m;
    addItems(m, menu.Items);
    m.exec(QPoint(x, y));
    afterEvent();
  }

  void beep() override { QApplication::beep(); }

  void setCursor(TCursor cursor) override {
    bool busy = cursor == TCursor::crHourGlass;
    if (busy && !overrideCursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!busy && overrideCursor_) QApplication::restoreOverrideCursor();
    overrideCursor_ = busy;
  }

  TSize textExtent(const TFont& font, std::string_view text) override {
    QFontMetrics m(toQFont(font));
    return TSize{m.horizontalAdvance(toQ(std::string(text))), m.height()};
  }

#ifdef ZORVANTA_HAVE_QT_PRINT
  std::vector<std::string> printerNames() override {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(fromQ(n));
    return names;
  }

  int defaultPrinter() override {
    QString def = QPrinterInfo::defaultPrinterName();
    QStringList names = QPrinterInfo::availablePrinterNames();
    return def.isEmpty() ? -1 : static_cast<int>(names.indexOf(def));
  }

  bool print(const PrintJob& job) override {
    QPrinter printer(QPrinter::HighResolution);
    if (!job.printer.empty()) printer.setPrinterName(toQ(job.printer));
    if (!printer.isValid()) return false;
    printer.setFullPage(true);
    printer.setCopyCount(job.copies);
    printer.setCollateCopies(false);
    printer.setDuplex(QPrinter::DuplexNone);
    printer.setColorMode(QPrinter::Color);
    printer.setDocName(toQ(job.title));
    return renderJob(printer, printer.resolution(), job);
  }
#endif

  void timersChanged() override {
    std::int64_t ms = Application().msUntilNextTimer();
    if (ms < 0) timer_.stop();
    else timer_.start(static_cast<int>(std::min<std::int64_t>(ms, 1 << 30)));
  }

  // ---- model -> widgets ----

  void sync() {
    for (TForm* f : Screen().forms())
      if (f->Visible || find(*f)) syncForm(*f);
  }

  // After every delivered event: show the model's state and end modal
  // loops whose form has its result.
  void afterEvent() {
    sync();
    quitFinishedLoops();
  }

  QWidget* find(const TControl& c) const {
    auto it = widgets_.find(&c);
    return it == widgets_.end() ? nullptr : it->second;
  }

  TControl* controlOf(QObject* o) const {
    for (; o; o = o->parent()) {
      auto it = controls_.find(static_cast<QWidget*>(o));
      if (it != controls_.end() && o->isWidgetType()) return it->second;
    }
    return nullptr;
  }

  TForm* formOfWidget(QWidget* w) const {
    if (!w) return nullptr;
    auto it = controls_.find(w->window());
    return it == controls_.end() ? nullptr : dynamic_cast<TForm*>(it->second);
  }

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (!obj->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(obj);
    switch (ev->type()) {
      case QEvent::ShortcutOverride:
        if (formOfWidget(w)) {
          ev->accept();
          return true;
        }
        return false;
      case QEvent::KeyPress: {
        TForm* form = formOfWidget(w);
        if (!form) return false;
        auto* k = static_cast<QKeyEvent*>(ev);
        deliverKey(*form, k->key(), k->modifiers(), k->text());
        return true;
      }
      case QEvent::InputMethod: {
        TForm* form = formOfWidget(w);
        if (!form) return false;
        auto* im = static_cast<QInputMethodEvent*>(ev);
        if (!im->commitString().isEmpty()) {
          form->type(fromQ(im->commitString()));
          afterEvent();
        }
        return true;
      }
      case QEvent::FocusIn: {
        auto* c = dynamic_cast<TWinControl*>(controlOf(w));
        TForm* form = formOfWidget(w);
        if (c && form && c != form && form->ActiveControl != c && !syncing_) {
          focusByMouse(*c);
          afterEvent();
        }
        return false;
      }
      default:
        return false;
    }
  }

 private:
  friend class PaintWidget;
  friend class FormWindow;

  struct ModalLoop {
    TForm* form;
    QEventLoop* loop;
  };

  void quitFinishedLoops() {
    for (auto& l : loops_)
      if (l.form->ModalResult != mrNone || !l.form->Visible || Application().Terminated()) l.loop->quit();
  }

  void deliverKey(TForm& form, int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
    TShiftState shift = shiftOf(mods);
    Word key = keyOf(qtKey);
    bool plainChar = !text.isEmpty() && text[0].unicode() >= 32 && !(shift & (ssCtrl | ssAlt));
    if (plainChar && (key == 0 || (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == vk::Space)) {
      form.type(fromQ(text));
    } else if (key == vk::Tab && qtKey == Qt::Key_Backtab) {
      form.pressKey(vk::Tab, shift | ssShift);
    } else if (key != 0) {
      form.pressKey(key, shift);
    }
    afterEvent();
  }

  void addItems(QMenu& m, TMenuItem& parent) {
    for (TMenuItem* i : parent.items()) {
      if (!i->Visible) continue;
      if (i->Caption == "-") {
        m.addSeparator();
        continue;
      }
      if (!i->items().empty()) {
        QMenu* sub = m.addMenu(toQ(i->Caption));
        addItems(*sub, *i);
        continue;
      }
      QAction* a = m.addAction(toQ(i->Caption));
      a->setEnabled(i->Enabled);
      a->setCheckable(i->Checked);
      a->setChecked(i->Checked);
      QObject::connect(a, &QAction::triggered, [i] { i->click(); });
    }
  }

  QWidget* activeWindow() const {
    for (auto it = loops_.rbegin(); it != loops_.rend(); ++it)
      if (QWidget* w = find(*it->form)) return w;
    return QApplication::activeWindow();
  }

  void remember(TControl& c, QWidget* w) {
    widgets_[&c] = w;
    controls_[w] = &c;
    QObject::connect(w, &QObject::destroyed, [this, w] { forget(w); });
  }

  void forget(QWidget* w) {
    auto it = controls_.find(w);
    if (it == controls_.end()) return;
    widgets_.erase(it->second);
    controls_.erase(it);
  }

  QWidget* create(TControl& c, QWidget* parent) {
    QWidget* w = nullptr;
    if (auto* f = dynamic_cast<TForm*>(&c)) {
      w = new FormWindow(*f);
    } else if (auto* b = dynamic_cast<TButton*>(&c)) {
      auto* q = new QPushButton(parent);
      QObject::connect(q, &QPushButton::clicked, [this, b] { b->click(); afterEvent(); });
      w = q;
    } else if (auto* cb = dynamic_cast<TCheckBox*>(&c)) {
      auto* q = new QCheckBox(parent);
      QObject::connect(q, &QCheckBox::clicked, [this, cb] { cb->click(); afterEvent(); });
      w = q;
    } else if (auto* rb = dynamic_cast<TRadioButton*>(&c)) {
      auto* q = new QRadioButton(parent);
      q->setAutoExclusive(false);
      QObject::connect(q, &QRadioButton::clicked, [this, rb] { rb->click(); afterEvent(); });
      w = q;
    } else if (auto* m = dynamic_cast<TMemo*>(&c)) {
      (void)m;
      auto* q = new QPlainTextEdit(parent);
      q->setReadOnly(true);  // typing goes through the model
      w = q;
    } else if (dynamic_cast<TCustomEdit*>(&c)) {
      w = new QLineEdit(parent);
    } else if (auto* combo = dynamic_cast<TComboBox*>(&c)) {
      auto* q = new QComboBox(parent);
      QObject::connect(q, QOverload<int>::of(&QComboBox::activated), [this, combo](int i) {
        combo->select(i);
        afterEvent();
      });
      w = q;
    } else if (auto* checks = dynamic_cast<TCheckListBox*>(&c)) {
      auto* q = new QListWidget(parent);
      QObject::connect(q, &QListWidget::itemChanged, [this, checks, q](QListWidgetItem* item) {
        if (syncing_) return;
        checks->clickCheck(q->row(item));
        afterEvent();
      });
      QObject::connect(q, &QListWidget::itemClicked, [this, checks, q](QListWidgetItem* item) {
        checks->clickItem(q->row(item), shiftOf(QApplication::keyboardModifiers()));
        afterEvent();
      });
      w = q;
    } else if (auto* list = dynamic_cast<TCustomListBox*>(&c)) {
      auto* q = new QListWidget(parent);
      QObject::connect(q, &QListWidget::itemClicked, [this, list, q](QListWidgetItem* item) {
        list->clickItem(q->row(item), shiftOf(QApplication::keyboardModifiers()));
        afterEvent();
      });
      QObject::connect(q, &QListWidget::itemDoubleClicked, [this, list, q](QListWidgetItem* item) {
        list->DblClick();
        (void)q, (void)item;
        afterEvent();
      });
      w = q;
    } else if (auto* pc = dynamic_cast<TPageControl*>(&c)) {
      auto* q = new QTabWidget(parent);
      QObject::connect(q->tabBar(), &QTabBar::tabBarClicked, [this, pc](int i) {
        pc->selectTab(i);
        afterEvent();
      });
      w = q;
    } else if (dynamic_cast<TTabSheet*>(&c)) {
      w = new QWidget(nullptr);
      w->setAutoFillBackground(false);
    } else if (dynamic_cast<TGroupBox*>(&c)) {
      w = new QGroupBox(parent);
    } else if (dynamic_cast<TProgressBar*>(&c)) {
      w = new QProgressBar(parent);
    } else if (auto* picker = dynamic_cast<TDateTimePicker*>(&c)) {
      auto* q = new QDateTimeEdit(parent);
      q->setCalendarPopup(true);
      QObject::connect(q, &QDateTimeEdit::dateTimeChanged, [this, picker](const QDateTime& dt) {
        if (syncing_) return;
        picker->pick(EncodeDate(dt.date().year(), dt.date().month(), dt.date().day()) +
                     EncodeTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
        afterEvent();
      });
      w = q;
    } else if (auto* ud = dynamic_cast<TUpDown*>(&c)) {
      auto* q = new QWidget(parent);
      auto* layout = new QVBoxLayout(q);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      auto* up = new QToolButton(q);
      up->setArrowType(Qt::UpArrow);
      auto* down = new QToolButton(q);
      down->setArrowType(Qt::DownArrow);
      layout->addWidget(up);
      layout->addWidget(down);
      QObject::connect(up, &QToolButton::clicked, [this, ud] { ud->clickUp(); afterEvent(); });
      QObject::connect(down, &QToolButton::clicked, [this, ud] { ud->clickDown(); afterEvent(); });
      w = q;
    } else {
      w = new PaintWidget(c, parent);
    }
    remember(c, w);
    return w;
  }

  void syncForm(TForm& form) {
    bool was = syncing_;
    syncing_ = true;
    form.realign();
    QWidget* w = find(form);
    if (!w) w = create(form, nullptr);
    w->setWindowTitle(toQ(form.Caption));
    if (w->size() != QSize(form.Width, form.Height)) w->resize(form.Width, form.Height);
    if (w->pos() != QPoint(form.Left, form.Top)) w->move(form.Left, form.Top);
    for (TControl* child : form.controls()) syncControl(*child, w);
    if (!form.Visible && w->isVisible()) w->hide();
    w->update();
    syncing_ = was;
    if (form.Visible) syncFocus(form);
  }

  void syncFocus(TForm& form) {
    if (!form.ActiveControl) return;
    QWidget* w = find(*form.ActiveControl);
    if (w && !w->hasFocus() && w->window()->isActiveWindow()) {
      bool was = syncing_;
      syncing_ = true;
      w->setFocus(Qt::OtherFocusReason);
      syncing_ = was;
    }
  }

  void syncControl(TControl& c, QWidget* parentWidget) {
    QWidget* w = find(c);
    if (!w) w = create(c, parentWidget);
    auto* sheet = dynamic_cast<TTabSheet*>(&c);
    if (!sheet && w->parentWidget() != parentWidget) w->setParent(parentWidget);
    QSignalBlocker block(w);
    if (!sheet) {
      QRect g(c.Left, c.Top, c.Width, c.Height);
      if (w->geometry() != g) w->setGeometry(g);
      if (w->isVisibleTo(parentWidget) != c.Visible) w->setVisible(c.Visible);
    }
    w->setEnabled(c.Enabled);
    QFont f = toQFont(c.Font);
    if (w->font() != f) w->setFont(f);
    if (!c.Hint.empty() && c.ShowHint) w->setToolTip(toQ(c.Hint));

    if (auto* b = dynamic_cast<TButton*>(&c)) {
      static_cast<QPushButton*>(w)->setText(toQ(b->Caption));
    } else if (auto* cb = dynamic_cast<TCheckBox*>(&c)) {
      auto* q = static_cast<QCheckBox*>(w);
      q->setText(toQ(cb->Caption));
      q->setChecked(cb->Checked());
    } else if (auto* rb = dynamic_cast<TRadioButton*>(&c)) {
      auto* q = static_cast<QRadioButton*>(w);
      q->setText(toQ(rb->Caption));
      q->setChecked(rb->Checked());
    } else if (auto* m = dynamic_cast<TMemo*>(&c)) {
      auto* q = static_cast<QPlainTextEdit*>(w);
      QString t = toQ(m->Text());
      t.replace("\r\n", "\n");
      if (q->toPlainText() != t) q->setPlainText(t);
      q->setLineWrapMode(m->WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    } else if (auto* e = dynamic_cast<TCustomEdit*>(&c)) {
      auto* q = static_cast<QLineEdit*>(w);
      QString t = toQ(e->Text());
      if (q->text() != t) q->setText(t);
      q->setEchoMode(e->PasswordChar ? QLineEdit::Password : QLineEdit::Normal);
      q->setReadOnly(e->ReadOnly);
      // Selection: byte offsets to UTF-16 positions.
      int start = static_cast<int>(toQ(e->Text().substr(0, e->SelStart())).size());
      int len = static_cast<int>(toQ(e->SelText()).size());
      if (len > 0) q->setSelection(start, len);
      else q->setCursorPosition(start);
    } else if (auto* combo = dynamic_cast<TComboBox*>(&c)) {
      auto* q = static_cast<QComboBox*>(w);
      QStringList items;
      for (const auto& i : combo->Items) items << toQ(i);
      QStringList current;
      for (int i = 0; i < q->count(); ++i) current << q->itemText(i);
      if (current != items) {
        q->clear();
        q->addItems(items);
      }
      q->setEditable(combo->Style != TComboBoxStyle::csDropDownList);
      q->setCurrentIndex(combo->ItemIndex());
      if (q->isEditable()) q->setEditText(toQ(combo->Text()));
    } else if (auto* list = dynamic_cast<TCustomListBox*>(&c)) {
      auto* q = static_cast<QListWidget*>(w);
      auto* checks = dynamic_cast<TCheckListBox*>(&c);
      if (q->count() != static_cast<int>(list->Items.size())) {
        q->clear();
        for (const auto& i : list->Items) q->addItem(toQ(i));
      }
      for (int i = 0; i < q->count(); ++i) {
        QListWidgetItem* item = q->item(i);
        QString t = toQ(list->Items[i]);
        if (item->text() != t) item->setText(t);
        item->setSelected(list->Selected(i));
        if (checks) {
          item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
          item->setCheckState(checks->Checked(i) ? Qt::Checked : Qt::Unchecked);
        }
      }
      q->setSelectionMode(list->MultiSelect ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    } else if (auto* pc = dynamic_cast<TPageControl*>(&c)) {
      auto* q = static_cast<QTabWidget*>(w);
      bool same = q->count() == pc->PageCount();
      for (int i = 0; same && i < pc->PageCount(); ++i) same = q->widget(i) == find(*pc->Pages(i));
      if (!same) {
        while (q->count() > 0) q->removeTab(0);
        for (int i = 0; i < pc->PageCount(); ++i) {
          QWidget* page = find(*pc->Pages(i));
          if (!page) page = create(*pc->Pages(i), nullptr);
          q->addTab(page, toQ(pc->Pages(i)->Caption));
        }
      }
      for (int i = 0; i < pc->PageCount(); ++i) {
        q->setTabText(i, toQ(pc->Pages(i)->Caption));
        q->setTabVisible(i, pc->Pages(i)->TabVisible);
      }
      if (pc->ActivePageIndex() >= 0) q->setCurrentIndex(pc->ActivePageIndex());
    } else if (auto* gb = dynamic_cast<TGroupBox*>(&c)) {
      static_cast<QGroupBox*>(w)->setTitle(toQ(gb->Caption));
    } else if (auto* pb = dynamic_cast<TProgressBar*>(&c)) {
      auto* q = static_cast<QProgressBar*>(w);
      q->setRange(pb->Min, pb->Max);
      q->setValue(pb->Position);
    } else if (auto* picker = dynamic_cast<TDateTimePicker*>(&c)) {
      auto* q = static_cast<QDateTimeEdit*>(w);
      int y, mo, d, h, mi, s, ms;
      DecodeDate(picker->DateTime(), y, mo, d);
      DecodeTime(picker->DateTime(), h, mi, s, ms);
      q->setDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
      q->setDisplayFormat(picker->Kind == TDateTimeKind::dtkDate ? "yyyy/MM/dd" : "HH:mm:ss");
    } else if (auto* pw = dynamic_cast<PaintWidget*>(w)) {
      pw->update();
    }

    if (auto* wc = dynamic_cast<TWinControl*>(&c)) {
      QWidget* container = w;
      for (TControl* child : wc->controls()) syncControl(*child, container);
    }
  }

  std::unordered_map<const TControl*, QWidget*> widgets_;
  std::unordered_map<QWidget*, TControl*> controls_;
  std::vector<ModalLoop> loops_;
  QEventLoop* mainLoop_ = nullptr;
  QTimer timer_;
  bool overrideCursor_ = false;
  bool syncing_ = false;
};

void PaintWidget::mousePressEvent(QMouseEvent* e) {
  TShiftState shift = shiftOf(e->modifiers());
  int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  if (auto* g = dynamic_cast<TStringGrid*>(&control_)) {
    if (e->button() == Qt::LeftButton) g->clickAt(x, y, shift);
  } else {
    TMouseButton b = e->button() == Qt::RightButton ? TMouseButton::mbRight
                     : e->button() == Qt::MiddleButton ? TMouseButton::mbMiddle
                                                      : TMouseButton::mbLeft;
    if (auto* w = dynamic_cast<TWinControl*>(&control_); w && w->TabStop) focusByMouse(*w);
    control_.mouseDown(b, shift | ssLeft, x, y);
  }
  if (e->button() == Qt::RightButton && control_.PopupMenu) {
    control_.PopupMenu->Popup(e->globalPosition().toPoint().x(), e->globalPosition().toPoint().y());
  }
  if (theBackend) theBackend->afterEvent();
}

void PaintWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (!dynamic_cast<TStringGrid*>(&control_)) {
    int x = e->position().toPoint().x(), y = e->position().toPoint().y();
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) control_.Click();
    control_.mouseUp(TMouseButton::mbLeft, shiftOf(e->modifiers()), x, y);
  }
  if (theBackend) theBackend->afterEvent();
}

void PaintWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  if (auto* g = dynamic_cast<TStringGrid*>(&control_)) {
    g->DblClick();
    int c, r;
    g->MouseToCell(x, y, c, r);
    if (c >= 0 && r >= 0 && g->OnDblClickCell) g->OnDblClickCell(g, r, c);
  } else {
    control_.DblClick();
  }
  if (theBackend) theBackend->afterEvent();
}

void FormWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  form_.closeByUser();
  if (theBackend) theBackend->afterEvent();
}

void FormWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!theBackend || theBackend->syncing_) return;
  if (width() != form_.Width || height() != form_.Height) {
    form_.resizeByUser(width(), height());
    theBackend->afterEvent();
  }
}

void FormWindow::wheelEvent(QWheelEvent* e) {
  QPoint global = e->globalPosition().toPoint();
  form_.mouseWheel(e->angleDelta().y(), TPoint{global.x(), global.y()}, shiftOf(e->modifiers()));
  if (theBackend) theBackend->afterEvent();
}

}  // namespace

namespace {
// Qt's own globals die at exit; the back end (and the application object
// it made) must go before them, so its end is registered after they exist.
void endAtExit() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit([] {
    if (theBackend && &backend() == theBackend) setBackend(nullptr);
  });
}
}  // namespace

void registerBackend() {
  ui::registerBackend(
      "qt",
      [](int& argc, char** argv) -> std::unique_ptr<Backend> {
        auto b = std::make_unique<QtBackend>(argc, argv);
        endAtExit();
        return b;
      },
      true);
}

void install(int& argc, char** argv) {
  if (theBackend && &backend() == theBackend) return;
  setBackend(std::make_unique<QtBackend>(argc, argv));
  endAtExit();
}

void sync() {
  if (theBackend) theBackend->sync();
}

QWidget* widgetFor(const TControl& control) { return theBackend ? theBackend->find(control) : nullptr; }

bool writePdf(const PrintJob& job, const std::string& path) {
  QPdfWriter writer(QString::fromLocal8Bit(path.c_str()));
  writer.setResolution(static_cast<int>(kPagePixelsPerInch));
  writer.setTitle(toQ(job.title));
  return renderJob(writer, writer.resolution(), job);
}

bool grabForm(TForm& form, const std::string& pngPath) {
  if (!theBackend) return false;
  theBackend->sync();
  QWidget* w = theBackend->find(form);
  if (!w) return false;
  return w->grab().save(QString::fromLocal8Bit(pngPath.c_str()), "PNG");
}

}  // namespace ui::qt
