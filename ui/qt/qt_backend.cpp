// The Qt 6 Widgets back end. The model (ui/) holds all state; this file
// creates one widget per control and turns what a person does into the
// model's gestures. After an event it brings the widgets of the forms the
// event can have changed up to date (the event's form, the active and
// modal forms, forms whose controls asked for a repaint); every other open
// form catches up once events pause, so the cost of an event does not grow
// with the number of open forms. A sync touches a widget only where the
// model differs from what the widget was last given.
// Text crosses into Qt through the one Big5 <-> UTF-16 conversion; file
// paths are the file system's bytes and are not converted.
#include "ui/qt/qt_backend.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QLibraryInfo>
#include <QVBoxLayout>
#include <QWheelEvent>
#ifdef ZORVANTA_HAVE_QT_PRINT
#include <QPrinter>
#include <QPrinterInfo>
#include <QDir>
#include <QTemporaryFile>
#ifdef ZORVANTA_HAVE_CUPS
#include <cups/cups.h>
#endif
#endif

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/actions.h"
#include "ui/backend.h"
#include "ui/dialogs.h"
#include "ui/grids.h"
#include "ui/internal.h"
#include "ui/printers.h"
#include "ui/qt/qt_support.h"
#include "ui/stdctrls.h"
#include "ui/tray_icon.h"
#include "ui/wide_edit.h"

namespace ui::qt {

#ifdef ZORVANTA_HAVE_QT_MEDIA
// Declared here by hand because the constructor of the back end calls it when media support is
// compiled in.
void installMediaEngine();  // qt_media.cpp
#endif

namespace {

class QtBackend;
// The live back end, or null before the first one is made and after it is destroyed. Widgets can
// outlive it or receive events while it goes down, so their handlers test this pointer before
// using it.
QtBackend* theBackend = nullptr;
// Holds the application object when the back end had to make one. It is deliberately not owned by
// the back end, whose destructor leaves it alone.
QApplication* keptApplication = nullptr;

// Whatever a handler throws inside Qt's event delivery (a paint, a signal,
// a window event the gestures do not cover) ends at the event, as in the
// class library's message loop, and never unwinds through Qt.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // The result stays false when a handler throws, so Qt sees the event as not handled. The lambda
  // stores the result because guarded() is used here for its catching, not for a return value.
  bool notify(QObject* receiver, QEvent* event) override {
    bool done = false;
    guarded([&] { done = QApplication::notify(receiver, event); });
    return done;
  }
};

// Other open forms catch up this long after the last event.
constexpr int kCatchUpMs = 40;

// Decides which widget create() makes and which branch syncControl() takes. Painted is the
// fallback for controls that have no native widget here.
enum class Kind {
  Form, Button, CheckBox, Radio, Memo, Edit, WideEdit, Combo, CheckList, List, Pages, Sheet, Group, Progress, Picker,
  UpDown, Grid, Painted
};

// The first matching cast wins, so derived classes must be tested before their bases. A memo is
// also handled as a TCustomEdit, and a TCheckListBox is a TCustomListBox; testing the base first
// would give both the wrong widget. A new control class has to be placed with the same care.
Kind kindOf(TControl& c) {
  if (dynamic_cast<TForm*>(&c)) return Kind::Form;
  if (dynamic_cast<TButton*>(&c)) return Kind::Button;
  if (dynamic_cast<TCheckBox*>(&c)) return Kind::CheckBox;
  if (dynamic_cast<TRadioButton*>(&c)) return Kind::Radio;
  if (dynamic_cast<TMemo*>(&c)) return Kind::Memo;
  if (dynamic_cast<TCustomEdit*>(&c)) return Kind::Edit;
  if (dynamic_cast<TWideEdit*>(&c)) return Kind::WideEdit;
  if (dynamic_cast<TComboBox*>(&c)) return Kind::Combo;
  if (dynamic_cast<TCheckListBox*>(&c)) return Kind::CheckList;
  if (dynamic_cast<TCustomListBox*>(&c)) return Kind::List;
  if (dynamic_cast<TPageControl*>(&c)) return Kind::Pages;
  if (dynamic_cast<TTabSheet*>(&c)) return Kind::Sheet;
  if (dynamic_cast<TGroupBox*>(&c)) return Kind::Group;
  if (dynamic_cast<TProgressBar*>(&c)) return Kind::Progress;
  if (dynamic_cast<TDateTimePicker*>(&c)) return Kind::Picker;
  if (dynamic_cast<TUpDown*>(&c)) return Kind::UpDown;
  if (dynamic_cast<TStringGrid*>(&c)) return Kind::Grid;
  return Kind::Painted;
}

// What a widget was last given; a sync compares the model with it.
struct Shown {
  QRect geometry;
  bool visible = false, enabled = true, tracking = false;
  TFont font;
  TColor color = clNone, fontColor = clNone;
  std::string caption, text, hint;
  TStrings items;
  std::vector<char> flags;
  int n1 = INT_MIN, n2 = INT_MIN, n3 = INT_MIN, n4 = INT_MIN;
  double value = -1;
  TWindowState windowState = TWindowState::wsNormal;
};

// Ties one control to its widget. The pointers are not owning: the control belongs to the model
// and the widget to its Qt parent, or to the back end when it is a window. QtBackend keeps the
// record itself in bindings_.
struct Binding {
  TControl* control = nullptr;
  Kind kind = Kind::Painted;
  QWidget* widget = nullptr;     // shows the control
  QWidget* container = nullptr;  // holds the child controls' widgets
  QWidget* view = nullptr;       // where the model paints (painted kinds)
  Shown shown;
  // Also set again when the widget moves to another parent, because Qt hides a widget that is
  // reparented and its geometry and visibility must then be given anew.
  bool fresh = true;  // not synced yet: every property is set
};

class QtBackend;

// A control the model draws itself (labels, panels, shapes, pictures,
// status bars, splitters; a grid's cells): paint and mouse go to the model.
class PaintWidget : public QWidget {
 public:
  // Tracking is switched on here for good so that moves arrive with no button held, which the
  // cursor shape needs. Click focus is given just to window controls with TabStop, so a click on a
  // label leaves the focus where it was.
  PaintWidget(TControl& c, QWidget* parent) : QWidget(parent), control_(c) {
    setMouseTracking(true);
    auto* w = dynamic_cast<TWinControl*>(&c);
    if (w && w->TabStop) setFocusPolicy(Qt::ClickFocus);
  }
  // The painter and its device live on this stack frame, so the canvas borrows the device for the
  // length of the paint and must be set back to null before they go.
  void paintEvent(QPaintEvent*) override {
    if (!bound()) return;
    QPainter p(this);
    PainterDevice device(p);
    control_.Canvas.setDevice(&device);
    control_.paint(control_.Canvas);
    control_.Canvas.setDevice(nullptr);
  }
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  // The wheel goes to the form, whichever control is under the pointer.
  void wheelEvent(QWheelEvent* e) override;
  // Whether the control is still there (see FormWindow::bound).
  bool bound() const;

 private:
  TControl& control_;
};

// A grid: the model paints its client area; the scroll bars beside it move
// its top row and left column.
class GridWidget : public QWidget {
 public:
  // Both bars start hidden; syncGrid() decides from the model whether they show, and places them
  // and the view. The grid is bound to this outer widget, with the inner PaintWidget as the
  // binding's view.
  GridWidget(TStringGrid& g, QWidget* parent)
      : QWidget(parent), view(new PaintWidget(g, this)), vbar(new QScrollBar(Qt::Vertical, this)),
        hbar(new QScrollBar(Qt::Horizontal, this)) {
    vbar->hide();
    hbar->hide();
  }
  PaintWidget* view;
  QScrollBar* vbar;
  QScrollBar* hbar;
};

// A form's window: a menu bar when the form has one, and below it the
// client area that holds the controls. Closing, resizing, minimising and
// the wheel go to the model.
class FormWindow : public QWidget {
 public:
  // Built without a parent, which makes it a top-level window. Controls are parented to client and
  // not to the window itself, so their coordinates do not shift when a menu bar appears.
  explicit FormWindow(TForm& f) : QWidget(nullptr), form_(f), client(new QWidget(this)) {}
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void changeEvent(QEvent* e) override;
  void paintEvent(QPaintEvent*) override {
    if (!bound()) return;
    QPainter p(this);
    p.fillRect(rect(), toQColor(form_.Color));
  }
  // Whether the form is still there: a window whose form is gone waits for
  // its deletion, and the window manager may still resize or close it.
  bool bound() const;
  // The model's form height leaves the menu bar out. With a bar of 24 pixels, a form of height 400
  // needs a window of 424, and a window resized to 524 is reported to the model as 500. syncForm()
  // and resizeEvent() both convert with this value.
  int menuHeight() const { return menu && menu->isVisible() ? menu->sizeHint().height() : 0; }
  // Lays out the bar and the client area by hand, as the window has no Qt layout. A window lower
  // than its menu bar gives a client height of zero instead of a negative one.
  void arrange() {
    int top = menuHeight();
    if (menu) menu->setGeometry(0, 0, width(), top);
    client->setGeometry(0, top, width(), std::max(0, height() - top));
  }
  TForm& form_;
  QWidget* client;
  QMenuBar* menu = nullptr;
  // The describeMenu() text the bar was last built from; empty means no menu items.
  std::string menuKey;
  // Wheel movement not yet passed on, in Qt's angle units. It keeps its sign and stays below 120
  // either way once wheelEvent() has run through.
  int wheelRest = 0;
};

// A combo box whose list opens and closes with the model's DroppedDown.
class ComboWidget : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void showPopup() override;
  void hidePopup() override;
  // What the widget last did with its list. syncCombo() compares it with DroppedDown to decide
  // whether the list must be opened or closed.
  bool open = false;

 private:
  void report(bool dropped);
};

// Qt's own texts (the file dialogs, the standard buttons) in the shop's
// language, from Qt's translations; without them installed they stay in
// English. Installed once for the application.
void installQtTranslations() {
  // Stays null when neither translation loads, so a back end made later tries again. Once one is
  // installed, further calls return at once and no second translator is stacked on it.
  static QTranslator* installed = nullptr;
  if (installed != nullptr) return;
  auto* translator = new QTranslator(qApp);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (translator->load(QStringLiteral("qtbase_zh_TW"), folder) || translator->load(QStringLiteral("qt_zh_TW"), folder)) {
    QCoreApplication::installTranslator(translator);
    installed = translator;
  } else {
    delete translator;
  }
}

// Whether a form is still alive (a handler may free forms).
bool alive(TForm* f) {
  const auto& forms = Screen().forms();
  return f && std::find(forms.begin(), forms.end(), f) != forms.end();
}

// A description of a menu's items, so that a menu bar is rebuilt only when
// its items change.
void describeMenu(const TMenuItem& parent, std::string& out) {
  for (const TMenuItem* i : parent.items()) {
    out += i->Caption;
    out += i->Visible ? 'v' : '-';
    out += i->Enabled ? 'e' : '-';
    out += i->Checked ? 'c' : '-';
    out += std::to_string(i->ShortCut);
    out += '{';
    describeMenu(*i, out);
    out += '}';
  }
}

// Buttons other than right and middle, such as the side buttons, count as left.
TMouseButton buttonOf(Qt::MouseButton b) {
  return b == Qt::RightButton ? TMouseButton::mbRight : b == Qt::MiddleButton ? TMouseButton::mbMiddle : TMouseButton::mbLeft;
}

TShiftState pressedOf(Qt::MouseButtons b) {
  TShiftState s = 0;
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// Byte offset in Big5 text <-> position in the UTF-16 text Qt shows.
int utf16Pos(const std::string& big5, int bytes) {
  return static_cast<int>(toQ(big5.substr(0, static_cast<std::size_t>(std::max(0, bytes)))).size());
}

// The forms' icons in the desktop's notification area: one of Qt's own
// per icon that is to show, a click (or a double click) on it restoring
// its form.
class QtTrayHost : public TrayHost {
 public:
  bool available() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
  // The Qt icon is made the first time the model's icon is visible and is kept when it is hidden
  // again, so showing it later reuses the same object and its connection. Hint is passed on at
  // each visible change.
  void changed(TTrayIcon& icon) override {
    auto it = shown_.find(&icon);
    if (!icon.Visible()) {
      if (it != shown_.end()) it->second->hide();
      return;
    }
    if (it == shown_.end()) {
      auto* q = new QSystemTrayIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
      // The lambda keeps a reference to the model's icon. The lookup in shown_ comes before the
      // first use of it, so an activation for an icon that was removed does nothing.
      QObject::connect(q, &QSystemTrayIcon::activated, [this, &icon](QSystemTrayIcon::ActivationReason why) {
        if (why != QSystemTrayIcon::Trigger && why != QSystemTrayIcon::DoubleClick) return;
        if (shown_.count(&icon) == 0) return;
        icon.click();
        afterTrayClick(icon);
      });
      it = shown_.emplace(&icon, std::unique_ptr<QSystemTrayIcon>(q)).first;
    }
    it->second->setToolTip(toQ(icon.Hint));
    it->second->show();
  }
  // Erasing the entry deletes the Qt icon with it, which also takes it out of the notification
  // area.
  void removed(TTrayIcon& icon) override { shown_.erase(&icon); }
  // The back end catches up with what the click changed.
  std::function<void(TTrayIcon&)> afterTrayClick = [](TTrayIcon&) {};

 private:
  std::unordered_map<TTrayIcon*, std::unique_ptr<QSystemTrayIcon>> shown_;
};

class QtBackend : public Backend, public QObject {
 public:
  QtBackend(int& argc, char** argv) {
    // The application object lives until the process ends: Qt's own
    // globals (input devices among them) may be gone before any destructor
    // of ours could run at exit.
    if (!QApplication::instance()) keptApplication = new GuardedApplication(argc, argv);
    installQtTranslations();
    // A filter on the application sees events before the widget they are meant for. This is how
    // keys, input method text and clicks on edits reach the model first.
    qApp->installEventFilter(this);
#ifdef ZORVANTA_HAVE_QT_MEDIA
    installMediaEngine();
#endif
    timer_.setSingleShot(true);
    // The timer is single shot: after the due model timers have fired and their effects are shown,
    // timersChanged() asks for the next due time and arms it again.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      Application().fireDueTimers();
      afterEvent(nullptr);
      timersChanged();
    });
    catchUp_.setSingleShot(true);
    QObject::connect(&catchUp_, &QTimer::timeout, [this] { sync(); });
    theBackend = this;
    // Connects the tray host to the sync machinery; until this is set its hook is an empty
    // function.
    trayHost_.afterTrayClick = [this](TTrayIcon& icon) { afterEvent(icon.form()); };
    setTrayHost(&trayHost_);
    // The model's screen size is read once, from the primary screen, when the back end is made.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      Screen().Width = s->geometry().width();
      Screen().Height = s->geometry().height();
    }
  }
  ~QtBackend() override {
    // Another tray host may have been set in the meantime; it is left in place.
    if (trayHost() == &trayHost_) setTrayHost(nullptr);
    qApp->removeEventFilter(this);
    std::vector<QWidget*> windows;
    for (auto& [c, b] : bindings_) {
      // Without this, deleting a widget would call forget() through its destroyed signal while the
      // maps are being taken down.
      QObject::disconnect(b->widget, nullptr, nullptr, nullptr);
      if (b->widget->isWindow()) windows.push_back(b->widget);
    }
    // The maps are emptied before the windows are deleted. Events that Qt sends during the
    // deletion then find no binding, so bound() is false and no handler touches a control. The
    // list of windows is gathered first because it can no longer be read from the bindings
    // afterwards; child widgets go with their windows.
    byWidget_.clear();
    bindings_.clear();
    for (QWidget* w : windows) delete w;
    theBackend = nullptr;
  }

  std::string name() const override { return "qt"; }

  // syncForm() comes first because it creates the window when there is none yet, and the lookups
  // after it rely on the binding being there.
  void formShown(TForm& form) override {
    syncForm(form);
    auto* w = static_cast<FormWindow*>(find(form)->widget);
    // Set before the window is shown, since Qt applies a new modality when a window is shown and
    // not while it is visible.
    if (form.Modal()) w->setWindowModality(Qt::ApplicationModal);
    // Passing true shows the window even if its state equals the one last given, which a plain
    // sync would skip.
    applyWindowState(form, *find(form), true);
    w->raise();
    w->activateWindow();
    syncFocus(form);
  }

  void formHidden(TForm& form) override {
    if (Binding* b = find(form)) {
      b->widget->hide();
      // The same window may be shown again as an ordinary form, so the modality is taken back.
      b->widget->setWindowModality(Qt::NonModal);
    }
    // Hiding a modal form ends its wait, even when no result was set.
    quitFinishedLoops();
  }

  // Called while the control is being destroyed, so the control is used just as an address from
  // here on. The set of dirty forms is searched by comparing base pointers, because a lookup would
  // need a TForm.
  void controlDestroyed(TControl& c) override {
    // A form is no longer a TForm by the time its control part goes.
    for (auto it = dirty_.begin(); it != dirty_.end(); ++it)
      if (static_cast<TControl*>(*it) == &c) {
        dirty_.erase(it);
        break;
      }
    Binding* b = find(c);
    if (!b) return;
    QWidget* w = b->widget;
    // Its child widgets go with it.
    for (QWidget* child : w->findChildren<QWidget*>()) forget(child);
    forget(w);
    w->hide();
    // Deletion is put off because the control may be freed by a handler that this very widget is
    // still calling. Until then the widget is hidden and unbound, and its event handlers return
    // early.
    w->deleteLater();
  }

  // Two things happen: the form is noted for the next afterEvent(), and Qt is asked to repaint.
  // update() merely schedules a paint, so many calls in a row cost little. A control that has no
  // widget yet just marks its form.
  void invalidate(TControl& c) override {
    if (TForm* f = c.parentForm()) dirty_.insert(f);
    if (Binding* b = find(c)) (b->view ? b->view : b->widget)->update();
  }

  // Returns false in one case: the application has terminated and the form has no result. The loop
  // is registered before afterEvent() so that the modal form is synced and quitFinishedLoops()
  // knows about it.
  bool waitModal(TForm& form) override {
    QEventLoop loop;
    loops_.push_back({&form, &loop});
    afterEvent(&form);
    // Handlers run by the sync may already have closed the form. Quitting a loop that has not
    // started has no effect, so the conditions are tested again here or exec() would wait for an
    // end that has passed.
    if (form.ModalResult == mrNone && form.Visible && !Application().Terminated()) loop.exec();
    loops_.erase(std::remove_if(loops_.begin(), loops_.end(), [&](auto& l) { return l.loop == &loop; }),
                 loops_.end());
    return form.ModalResult != mrNone || !Application().Terminated();
  }

  // The model is shown before the events are handled, so pending repaints paint the current state,
  // and again afterwards for what events, posted calls and timers changed.
  void processMessages() override {
    afterEvent(nullptr);
    QCoreApplication::processEvents();
    Application().runPosted();
    Application().fireDueTimers();
    afterEvent(nullptr);
  }

  // The loop is started again after a quit that did not come from termination. mainLoop_ is set
  // while exec() runs, so that wake() can end it.
  void runMainLoop() override {
    sync();
    while (!Application().Terminated()) {
      QEventLoop loop;
      mainLoop_ = &loop;
      loop.exec();
      mainLoop_ = nullptr;
    }
  }

  // The queued call makes the work run later, from the event loop of the back end's thread, and
  // not inside the caller. Posted calls run first; if one of them terminated the application, the
  // modal loops are told to quit along with the main loop, or the program would stay inside the
  // innermost one.
  void wake() override {
    QMetaObject::invokeMethod(
        this,
        [this] {
          Application().runPosted();
          afterEvent(nullptr);
          if (Application().Terminated()) {
            for (auto& l : loops_) l.loop->quit();
            if (mainLoop_) mainLoop_->quit();
          }
        },
        Qt::QueuedConnection);
  }

  // Runs the dialog to its end and writes the answer back into the request. The result starts as
  // mrCancel, and file, folder, colour, font and input values are replaced just when the person
  // accepts.
  int showDialog(DialogRequest& r) override {
    QWidget* parent = activeWindow();
    int result = mrCancel;
    switch (r.kind) {
      case DialogKind::Message: result = showMessage(r, parent); break;
      case DialogKind::Input: {
        QInputDialog box(parent);
        box.setWindowTitle(toQ(r.caption));
        box.setLabelText(toQ(r.text));
        box.setTextValue(toQ(r.value));
        box.setOkButtonText(toQ(buttonCaption(mrOk)));
        box.setCancelButtonText(toQ(buttonCaption(mrCancel)));
        if (box.exec() == QDialog::Accepted) {
          r.value = fromQ(box.textValue());
          result = mrOk;
        }
        break;
      }
      case DialogKind::OpenFile:
      case DialogKind::SaveFile: {
        // "Excel File|*.xls|All|*.*" becomes "Excel File (*.xls);;All (*.*)".
        QStringList parts = toQ(r.filter).split('|');
        QStringList filters;
        // Parts are taken in pairs of name and pattern, and a name left over without a pattern is
        // dropped. Qt separates patterns with blanks, so "Excel|*.xls;*.xlsx" becomes "Excel
        // (*.xls *.xlsx)".
        for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
        // A value already in the request, such as an earlier file, decides where the dialog opens;
        // initialDir is used when there is none.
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
        // Custom colours as "ColorA=<colour value in hex>" ... "ColorP=...".
        for (const std::string& entry : r.customColors) {
          // The shortest entry accepted has eight characters, such as "ColorA=0": five of name,
          // one letter, the equals sign and a digit. Others are skipped. The letter gives the
          // slot, so A is 0 and C is 2, and a letter beyond Qt's number of slots is skipped as
          // well.
          if (entry.size() < 8 || entry.compare(0, 5, "Color") != 0 || entry[6] != '=') continue;
          const int index = entry[5] - 'A';
          if (index < 0 || index >= QColorDialog::customCount()) continue;
          const auto value = static_cast<TColor>(std::strtoul(entry.c_str() + 7, nullptr, 16));
          QColorDialog::setCustomColor(index, toQColor(value));
        }
        QColor c = QColorDialog::getColor(toQColor(r.color), parent, toQ(r.caption));
        // The custom colours are read back even when the dialog is cancelled, because Qt keeps
        // changes to them apart from the chosen colour. The list is rebuilt with an entry for each
        // of Qt's slots.
        r.customColors.clear();
        for (int i = 0; i < QColorDialog::customCount(); ++i) {
          const QColor k = QColorDialog::customColor(i);
          char entry[24];
          std::snprintf(entry, sizeof entry, "Color%c=%06X", 'A' + i,
                        static_cast<unsigned>(RGB(k.red(), k.green(), k.blue())) & 0xFFFFFFu);
          r.customColors.emplace_back(entry);
        }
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
          // The model takes a negative height in pixels. When Qt has no pixel size, points are
          // converted at 96 per inch: 12 points give 12 * 96 / 72 = 16, stored as -16.
          r.font.Height = -(f.pixelSize() > 0 ? f.pixelSize() : f.pointSize() * 96 / 72);
          r.font.Style = (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0) |
                         (f.strikeOut() ? fsStrikeOut : 0);
          result = mrOk;
        }
        break;
      }
    }
    // The dialog ran its own event loop, in which timers and posted calls may have changed forms.
    afterEvent(nullptr);
    return result;
  }

  // exec() returns when the menu closes. A chosen item has by then run through the handler that
  // menuAction() connected, so nothing has to be read from the result. The position is in screen
  // coordinates.
  void popup(TPopupMenu& menu, int x, int y) override {
    QMenu m;
    addItems(m, menu.Items);
    m.exec(QPoint(x, y));
    afterEvent(nullptr);
  }

  void beep() override { QApplication::beep(); }

  // Qt stacks override cursors, so a second set would need a second restore. The flag keeps at
  // most one on the stack, however often the model sets the same cursor. Shapes other than the
  // hourglass are shown by the controls themselves.
  void setCursor(TCursor cursor) override {
    bool busy = cursor == TCursor::crHourGlass;
    if (busy && !overrideCursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!busy && overrideCursor_) QApplication::restoreOverrideCursor();
    overrideCursor_ = busy;
  }

  TSize textExtent(const TFont& font, std::string_view text) override { return measureWithQt(font, text); }

  std::string clipboardText() override { return fromQ(QGuiApplication::clipboard()->text()); }
  void setClipboardText(const std::string& big5) override { QGuiApplication::clipboard()->setText(toQ(big5)); }

#ifdef ZORVANTA_HAVE_QT_PRINT
  std::vector<std::string> printerNames() override {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(fromQ(n));
    return names;
  }

  // The index refers to the same order of names that printerNames() returns. It is -1 when there
  // is no default or when the default is not among the names.
  int defaultPrinter() override {
    QString def = QPrinterInfo::defaultPrinterName();
    QStringList names = QPrinterInfo::availablePrinterNames();
    return def.isEmpty() ? -1 : static_cast<int>(names.indexOf(def));
  }

  // True means the job was accepted: by the print system when CUPS is built in, otherwise by
  // renderJob() drawing through Qt. An empty printer name leaves Qt's default printer in place.
  bool print(const PrintJob& job) override {
    QPrinter printer(QPrinter::HighResolution);
    if (!job.printer.empty()) printer.setPrinterName(toQ(job.printer));
    if (!printer.isValid()) return false;
#ifdef ZORVANTA_HAVE_CUPS
    // Qt hands its pages to the print system and drops the answer, so a
    // queue that refuses the job would pass as printed: the pages go as a
    // PDF of our own, and the print system's answer is the job's.
    const QString queue = printer.printerName().section(QLatin1Char('/'), 0, 0);
    if (queue.isEmpty()) return false;
    QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/zorvanta-print-XXXXXX.pdf"));
    if (!pdf.open()) return false;
    // Closing keeps the file and its unique name, so the PDF writer can open it by name. The file
    // is removed when the temporary object goes out of scope, which is after the print system has
    // been given it.
    pdf.close();
    if (!ui::qt::writePdf(job, pdf.fileName().toStdString())) return false;
    cups_option_t* options = nullptr;
    // cupsAddOption() returns the new number of options and may move the array, so the count is
    // carried from call to call and the array is passed by address. Both are needed again to free
    // it.
    int count = cupsAddOption("copies", std::to_string(job.copies).c_str(), 0, &options);
    count = cupsAddOption("collate", "false", count, &options);
    count = cupsAddOption("sides", "one-sided", count, &options);
    const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), pdf.fileName().toLocal8Bit().constData(),
                                  toQ(job.title).toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    // CUPS returns the job number, and zero when the job was not taken.
    return id > 0;
#else
    printer.setFullPage(true);
    printer.setCopyCount(job.copies);
    printer.setCollateCopies(false);
    printer.setDuplex(QPrinter::DuplexNone);
    printer.setColorMode(QPrinter::Color);
    printer.setDocName(toQ(job.title));
    return renderJob(printer, printer.resolution(), job);
#endif
  }
#endif

  bool writePdf(const PrintJob& job, const std::string& path) override { return ui::qt::writePdf(job, path); }

  // A negative time means that no timer is waiting. Long waits are cut to 1 << 30 milliseconds,
  // about twelve days, to fit Qt's int; when that runs out, the timeout handler simply asks for
  // the remaining time again.
  void timersChanged() override {
    std::int64_t ms = Application().msUntilNextTimer();
    if (ms < 0) timer_.stop();
    else timer_.start(static_cast<int>(std::min<std::int64_t>(ms, 1 << 30)));
  }

  // ---- model -> widgets ----

  // Every open form.
  void sync() {
    catchUp_.stop();
    for (TForm* f : std::vector<TForm*>(Screen().forms()))
      if (alive(f) && (f->Visible || find(*f))) syncForm(*f);
  }

  // After an event: the forms it can have changed, then modal loops whose
  // form has its result end; the other forms catch up a little later.
  void afterEvent(TForm* origin) {
    std::vector<TForm*> todo;
    if (origin) todo.push_back(origin);
    // Timers, posted calls and dialogs come from no window: the one the
    // person works in is the one to show at once.
    else if (TForm* a = formOfWidget(QApplication::activeWindow())) todo.push_back(a);
    else if (TForm* a = Screen().ActiveForm()) todo.push_back(a);
    for (auto& l : loops_) todo.push_back(l.form);
    todo.insert(todo.end(), dirty_.begin(), dirty_.end());
    // Cleared before the syncs and not after, so a form marked by a handler during them stays
    // marked for the next round.
    dirty_.clear();
    std::vector<TForm*> done;
    for (TForm* f : todo) {
      if (std::find(done.begin(), done.end(), f) != done.end() || !alive(f)) continue;
      done.push_back(f);
      if (f->Visible || find(*f)) syncForm(*f);
    }
    // Comes after the syncs, so the widgets already show the final state when a modal wait
    // returns.
    quitFinishedLoops();
    // A catch-up that is already waiting keeps its deadline, so a steady stream of events cannot
    // push it back for ever.
    if (!catchUp_.isActive()) catchUp_.start(kCatchUpMs);
  }

  // Null when the control has no widget yet or its widget has been forgotten. The address is used
  // as a key and the control is not read.
  Binding* find(const TControl& c) const {
    auto it = bindings_.find(&c);
    return it == bindings_.end() ? nullptr : it->second.get();
  }

  Binding* bindingOf(QObject* o) const {
    auto it = byWidget_.find(o);
    return it == byWidget_.end() ? nullptr : it->second;
  }

  // The control a widget (or one of its parts) shows.
  Binding* owningBinding(QObject* o) const {
    for (; o; o = o->parent())
      if (Binding* b = bindingOf(o)) return b;
    return nullptr;
  }

  // Null for windows the model does not know, such as Qt's dialogs and the open list of a combo
  // box. The event filter uses this to leave their keys and input to Qt.
  TForm* formOfWidget(QWidget* w) const {
    if (!w) return nullptr;
    Binding* b = bindingOf(w->window());
    return b ? dynamic_cast<TForm*>(b->control) : nullptr;
  }

  // Counts calls of syncForm() and syncControl() since the back end was made, so that the work an
  // event causes can be measured.
  std::size_t controlsSynced = 0;
  // True while the back end itself changes widgets. Signals, focus changes and window events that
  // arrive then are echoes of the model and must not go back to it as gestures. Code that sets it
  // saves the old value and puts that back, because syncs nest.
  bool syncing_ = false;

 protected:
  // Returning true ends the event here and the widget does not see it. False lets Qt go on as
  // usual.
  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (!obj->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(obj);
    switch (ev->type()) {
      // Qt asks this before it looks for a shortcut. Accepting it makes Qt send the key as an
      // ordinary KeyPress, so shortcuts and mnemonics are worked out by the model.
      case QEvent::ShortcutOverride:
        if (formOfWidget(w)) {
          ev->accept();
          return true;
        }
        return false;
      // The widget's own key handling does not run for form windows. An edit shows a typed letter
      // because the model took it and the sync wrote the new text back.
      case QEvent::KeyPress: {
        TForm* form = formOfWidget(w);
        if (!form) return false;
        auto* k = static_cast<QKeyEvent*>(ev);
        deliverKey(*form, k->key(), k->modifiers(), k->text());
        return true;
      }
      // Just committed text goes to the model; events that carry nothing but an unfinished
      // composition are swallowed, so the widget does not insert it by itself. A wide edit gets
      // the UTF-16 text unchanged, other controls get it converted to Big5.
      case QEvent::InputMethod: {
        TForm* form = formOfWidget(w);
        if (!form) return false;
        auto* im = static_cast<QInputMethodEvent*>(ev);
        if (!im->commitString().isEmpty()) {
          if (auto* wide = dynamic_cast<TWideEdit*>(form->ActiveControl))
            wide->typeWide(std::u16string_view(reinterpret_cast<const char16_t*>(im->commitString().utf16()),
                                               static_cast<std::size_t>(im->commitString().size())));
          else
            form->type(fromQ(im->commitString()));
          afterEvent(form);
        }
        return true;
      }
      case QEvent::FocusIn: {
        Binding* b = owningBinding(w);
        auto* c = b ? dynamic_cast<TWinControl*>(b->control) : nullptr;
        TForm* form = formOfWidget(w);
        // Focus that the model already knows about, or that a sync has just set, is not reported
        // again; otherwise syncFocus() and this handler would answer each other. The event still
        // goes on to the widget.
        if (c && form && c != form && form->ActiveControl != c && !syncing_) {
          focusByMouse(*c);
          afterEvent(form);
        }
        return false;
      }
      case QEvent::ContextMenu: return contextMenu(w, static_cast<QContextMenuEvent*>(ev));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove: return mouseOnNative(w, ev->type(), static_cast<QMouseEvent*>(ev));
      default: return false;
    }
  }

 private:
  friend class PaintWidget;
  friend class FormWindow;
  friend class ComboWidget;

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
    Word key = keyOf(qtKey, mods, text);
    // Qt turns Shift+Tab into a key of its own, Key_Backtab, so the shift state is added back for
    // the model.
    if (qtKey == Qt::Key_Backtab) shift |= ssShift;
    // Characters beyond ASCII go to a wide edit as they are: Big5 cannot
    // hold them all.
    if (auto* wide = dynamic_cast<TWideEdit*>(form.ActiveControl);
        wide && !text.isEmpty() && text.at(0).unicode() >= 0x80 && !(shift & (ssCtrl | ssAlt))) {
      wide->typeWide(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                         static_cast<std::size_t>(text.size())));
      afterEvent(&form);
      return;
    }
    std::string chars = text.isEmpty() ? std::string() : fromQ(text);
    // A key with neither a model code nor a character is dropped without a sync.
    if (key == 0 && chars.empty()) return;
    form.keyStroke(key, shift, chars);
    afterEvent(&form);
  }

  // Edits and memos take the caret from a click; Qt's own mouse editing
  // (selection by dragging, the middle button's paste) never runs, so the
  // model's text and caret stay what the widget shows. Native controls with
  // an OnMouseMove handler report moves.
  bool mouseOnNative(QWidget* w, QEvent::Type type, QMouseEvent* e) {
    Binding* b = bindingOf(w);
    QPlainTextEdit* memo = nullptr;
    if (!b && w->parent()) {
      Binding* pb = bindingOf(w->parent());
      // Mouse events of a memo arrive at its viewport, which has no binding of its own; the
      // binding is found through the parent. Scroll bars are also inside the memo but are not its
      // viewport, so they keep Qt's handling.
      if (pb && pb->kind == Kind::Memo && static_cast<QPlainTextEdit*>(pb->widget)->viewport() == w) {
        b = pb;
        memo = static_cast<QPlainTextEdit*>(pb->widget);
      }
    }
    if (!b) return false;
    if (b->kind == Kind::WideEdit) {
      auto* edit = static_cast<TWideEdit*>(b->control);
      TForm* form = edit->parentForm();
      if (type == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
        // cursorPositionAt() counts UTF-16 units, which is what a wide edit uses, so the position
        // is passed on without conversion.
        edit->clickAtPos(static_cast<QLineEdit*>(w)->cursorPositionAt(e->position().toPoint()));
        afterEvent(form);
      }
      return true;
    }
    if (b->kind == Kind::Edit || b->kind == Kind::Memo) {
      auto* edit = static_cast<TCustomEdit*>(b->control);
      TForm* form = edit->parentForm();
      if (type == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
        QPoint at = e->position().toPoint();
        int pos = 0;
        if (b->kind == Kind::Edit) {
          int index = static_cast<QLineEdit*>(w)->cursorPositionAt(at);
          // Qt's index is turned into a byte offset by converting the text left of it. After one
          // two-byte character and "A" the index is 2 and the offset is 3.
          pos = static_cast<int>(fromQ(static_cast<QLineEdit*>(w)->text().left(index)).size());
        } else if (memo) {
          // The memo's text has CR LF where Qt shows one line break.
          QString shownText = memo->toPlainText();
          QString before = shownText.left(memo->cursorForPosition(at).position());
          // With "ab", a line break and "cd", a click after the "c" is position 4 in Qt. One line
          // break lies before it, so the model's offset is 4 + 1 = 5, counting its CR.
          pos = static_cast<int>(fromQ(before).size()) + static_cast<int>(before.count('\n'));
        }
        edit->clickAtPos(pos);
        afterEvent(form);
      } else if (type == QEvent::MouseButtonDblClick && e->button() == Qt::LeftButton) {
        edit->DblClick();
        afterEvent(form);
      }
      if (type == QEvent::MouseMove && edit->OnMouseMove) reportMove(*b, e);
      return true;
    }
    if (type == QEvent::MouseMove && b->control->OnMouseMove && b->kind != Kind::Grid && b->kind != Kind::Painted)
      reportMove(*b, e);
    return false;
  }

  // The move may have arrived at an inner widget such as the viewport, so the position is taken
  // from screen coordinates into those of the bound widget. The form is fetched before the handler
  // runs, since the handler may free the control.
  void reportMove(Binding& b, QMouseEvent* e) {
    TForm* form = b.control->parentForm();
    QPoint at = b.widget->mapFromGlobal(e->globalPosition().toPoint());
    b.control->mouseMove(shiftOf(e->modifiers()) | pressedOf(e->buttons()), at.x(), at.y());
    afterEvent(alive(form) ? form : nullptr);
  }

  // A control's own pop-up menu; edits without one get cut, copy, paste
  // and select all, worked through the model. Nothing else gets Qt's menus.
  bool contextMenu(QWidget* w, QContextMenuEvent* e) {
    Binding* b = owningBinding(w);
    // A right click on the bare form is swallowed. Widgets that belong to no control, such as
    // those in Qt's dialogs, give false and keep their own menus.
    if (!b || b->kind == Kind::Form) return b != nullptr;
    TControl* c = b->control;
    // The search starts at the control and goes outwards, so the nearest parent with a menu
    // supplies it when the control has none.
    for (TControl* p = c; p; p = p->Parent())
      if (p->PopupMenu) {
        p->PopupMenu->Popup(e->globalPos().x(), e->globalPos().y());
        afterEvent(c->parentForm());
        return true;
      }
    if (b->kind == Kind::Edit || b->kind == Kind::Memo) {
      auto* edit = static_cast<TCustomEdit*>(c);
      TForm* form = edit->parentForm();
      QMenu m;
      // Cut and copy are disabled for a password field, so its text cannot reach the clipboard
      // through this menu. Paste stays possible unless the edit is read-only.
      bool secret = edit->PasswordChar != 0;
      QAction* cut = m.addAction(QString::fromUtf8("剪下"));
      cut->setEnabled(!secret && !edit->ReadOnly && edit->SelLength() > 0);
      QAction* copy = m.addAction(QString::fromUtf8("複製"));
      copy->setEnabled(!secret && edit->SelLength() > 0);
      QAction* paste = m.addAction(QString::fromUtf8("貼上"));
      paste->setEnabled(!edit->ReadOnly && !QGuiApplication::clipboard()->text().isEmpty());
      m.addSeparator();
      QAction* all = m.addAction(QString::fromUtf8("全選"));
      QObject::connect(cut, &QAction::triggered, [edit] { edit->CutToClipboard(); });
      QObject::connect(copy, &QAction::triggered, [edit] { edit->CopyToClipboard(); });
      QObject::connect(paste, &QAction::triggered, [edit] { edit->PasteFromClipboard(); });
      QObject::connect(all, &QAction::triggered, [edit] { edit->SelectAll(); });
      m.exec(e->globalPos());
      // A modal menu runs an event loop of its own, and the form may be gone when it ends.
      if (alive(form)) afterEvent(form);
    }
    return true;
  }

  int showMessage(const DialogRequest& r, QWidget* parent) {
    QMessageBox::Icon icon = r.type == MsgType::mtWarning        ? QMessageBox::Warning
                             : r.type == MsgType::mtError        ? QMessageBox::Critical
                             : r.type == MsgType::mtConfirmation ? QMessageBox::Question
                             : r.type == MsgType::mtCustom       ? QMessageBox::NoIcon
                                                                 : QMessageBox::Information;
    QMessageBox box(icon, toQ(r.caption), toQ(r.text), QMessageBox::NoButton, parent);
    // Buttons given by the caller replace the standard set completely.
    std::vector<DialogButton> choices = r.choices.empty() ? messageButtons(r.buttons) : r.choices;
    // Action roles keep the buttons in the caller's order.
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (const DialogButton& d : choices) buttons.emplace_back(box.addButton(toQ(d.caption), QMessageBox::ActionRole), d.result);
    auto withResult = [&](int result) -> QAbstractButton* {
      for (auto& [b, res] : buttons)
        if (res == result) return b;
      return nullptr;
    };
    if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front().first));
    // Escape and the window's close button act as Cancel, or else as No, or else as the one button
    // there is. With several buttons and neither of those results, no escape button is set here.
    QAbstractButton* escape = withResult(mrCancel);
    if (!escape) escape = withResult(mrNo);
    if (!escape && buttons.size() == 1) escape = buttons.front().first;
    if (escape) box.setEscapeButton(escape);
    box.exec();
    for (auto& [b, res] : buttons)
      if (box.clickedButton() == b) return res;
    return mrCancel;
  }

  // Used for pop-up menus and for the submenus of a menu bar. An item with children becomes a
  // submenu, and its own click handler is not connected. A caption of "-" is a separator.
  void addItems(QMenu& m, TMenuItem& parent) {
    for (TMenuItem* i : parent.items()) {
      if (!i->Visible) continue;
      if (i->Caption == "-") {
        m.addSeparator();
        continue;
      }
      if (!i->items().empty()) {
        QMenu* sub = m.addMenu(toQ(i->Caption));
        sub->setEnabled(i->Enabled);
        addItems(*sub, *i);
        continue;
      }
      m.addAction(menuAction(*i, &m));
    }
  }

  QAction* menuAction(TMenuItem& i, QObject* parent) {
    auto* a = new QAction(toQ(i.Caption), parent);
    a->setEnabled(i.Enabled);
    // An item is checkable just while it is checked; an unchecked one looks like a plain item. The
    // mark does not need to follow a click, because the action is built anew for the next popup or
    // when the menu bar's description changes.
    a->setCheckable(i.Checked);
    a->setChecked(i.Checked);
    // The shortcut is shown as text after a tab and not registered with QAction. The keystroke
    // itself goes through deliverKey() to the model, so it cannot fire twice.
    if (i.ShortCut != 0) a->setText(toQ(i.Caption) + '\t' + toQ(ShortCutToText(i.ShortCut)));
    TMenuItem* item = &i;
    QObject::connect(a, &QAction::triggered, [this, item] {
      TForm* form = nullptr;
      // The form is looked up through the owners before the click, as the click may free the item
      // and the form with it.
      for (TComponent* o = item->Owner(); o && !form; o = o->Owner()) form = dynamic_cast<TForm*>(o);
      item->click();
      afterEvent(alive(form) ? form : nullptr);
    });
    return a;
  }

  // The innermost modal form becomes the parent of a dialog, so the dialog opens above it. Without
  // a modal form it is the window Qt regards as active, which may be null.
  QWidget* activeWindow() const {
    for (auto it = loops_.rbegin(); it != loops_.rend(); ++it)
      if (Binding* b = find(*it->form)) return b->widget;
    return QApplication::activeWindow();
  }

  // Enters the control in both maps. The widget's destroyed signal leads to forget(), so the
  // entries also go when Qt deletes the widget along with its parent and not through
  // controlDestroyed().
  Binding* bind(TControl& c, QWidget* widget, QWidget* container, QWidget* view) {
    auto b = std::make_unique<Binding>();
    b->control = &c;
    b->kind = kindOf(c);
    b->widget = widget;
    b->container = container;
    b->view = view;
    Binding* raw = b.get();
    bindings_[&c] = std::move(b);
    byWidget_[widget] = raw;
    QObject::connect(widget, &QObject::destroyed, [this, widget] { forget(widget); });
    return raw;
  }

  // Safe to call twice for the same widget; the second call finds nothing. The control's address
  // is copied first, because erasing from bindings_ frees the binding it is read from.
  void forget(QWidget* w) {
    auto it = byWidget_.find(w);
    if (it == byWidget_.end()) return;
    const TControl* c = it->second->control;
    byWidget_.erase(it);
    bindings_.erase(c);
  }

  // A widget's signal delivered to the model as what a person did.
  template <class Sender, class Signal, class Fn>
  void onSignal(Sender* sender, Signal signal, TControl& c, Fn fn) {
    // The form is fetched before fn runs, because fn may free the control. Afterwards c is not
    // used again, and the form is passed on just if it is still alive. The connection has the back
    // end as its context, so Qt drops it when the back end goes.
    QObject::connect(sender, signal, this, [this, &c, fn](auto... args) {
      if (syncing_) return;
      TForm* form = c.parentForm();
      fn(args...);
      afterEvent(alive(form) ? form : nullptr);
    });
  }

  // Makes the widget, connects what a person can do with it and binds it. It sets no model values;
  // the binding starts fresh, and the sync that follows fills them in. A null view means that Qt
  // draws the widget, not the model.
  Binding* create(TControl& c, QWidget* parent) {
    Kind kind = kindOf(c);
    switch (kind) {
      case Kind::Form: {
        auto* w = new FormWindow(static_cast<TForm&>(c));
        return bind(c, w, w->client, nullptr);
      }
      case Kind::Button: {
        auto* q = new QPushButton(parent);
        auto* b = static_cast<TButton*>(&c);
        onSignal(q, &QPushButton::clicked, c, [b](bool) { b->click(); });
        return bind(c, q, q, nullptr);
      }
      case Kind::CheckBox: {
        auto* q = new QCheckBox(parent);
        auto* cb = static_cast<TCheckBox*>(&c);
        onSignal(q, &QCheckBox::clicked, c, [cb](bool) { cb->click(); });
        return bind(c, q, q, nullptr);
      }
      case Kind::Radio: {
        auto* q = new QRadioButton(parent);
        // Qt would otherwise uncheck the neighbouring radio buttons by itself. Which one is
        // checked is decided by the model, and syncControl() shows it.
        q->setAutoExclusive(false);
        auto* rb = static_cast<TRadioButton*>(&c);
        onSignal(q, &QRadioButton::clicked, c, [rb](bool) { rb->click(); });
        return bind(c, q, q, nullptr);
      }
      case Kind::Memo: {
        auto* q = new QPlainTextEdit(parent);
        q->setAcceptDrops(false);
        auto* memo = static_cast<TMemo*>(&c);
        QScrollBar* bar = q->verticalScrollBar();
        // Where a person scrolled the view to (the wheel, the bar): the
        // memo's TopLine, its end as the end.
        onSignal(bar, &QScrollBar::valueChanged, c, [memo, bar](int v) {
          memo->TopLine = v >= bar->maximum() ? TMemo::endLine : v;
        });
        // The widget lays its lines out as it goes: a view kept on the end
        // stays on it as the lines below come in.
        QObject::connect(bar, &QScrollBar::rangeChanged, q, [this, q, memo, bar](int, int most) {
          // The binding is checked because the lambda holds a raw pointer to the memo, and the
          // widget can live on for a while after the control is gone.
          if (bindingOf(q) && memo->TopLine == TMemo::endLine && bar->value() != most) bar->setValue(most);
        });
        return bind(c, q, q, nullptr);
      }
      case Kind::Edit:
      case Kind::WideEdit: {
        // No signals are connected: keys, input method text and clicks come through the event
        // filter, and syncEdit() or syncWideEdit() writes the outcome back.
        auto* q = new QLineEdit(parent);
        q->setAcceptDrops(false);
        return bind(c, q, q, nullptr);
      }
      case Kind::Combo: {
        auto* combo = static_cast<TComboBox*>(&c);
        auto* q = new ComboWidget(parent);
        onSignal(q, QOverload<int>::of(&QComboBox::activated), c, [combo](int i) { combo->select(i); });
        return bind(c, q, q, nullptr);
      }
      case Kind::CheckList:
      case Kind::List: {
        auto* q = new QListWidget(parent);
        auto* list = static_cast<TCustomListBox*>(&c);
        if (kind == Kind::CheckList) {
          auto* checks = static_cast<TCheckListBox*>(&c);
          onSignal(q, &QListWidget::itemChanged, c, [checks, q](QListWidgetItem* item) {
            bool ticked = item->checkState() == Qt::Checked;
            // itemChanged also reports changes that are not ticks. Comparing with the model lets
            // just a real change of the box through.
            if (ticked != checks->Checked(q->row(item))) checks->clickCheck(q->row(item));
          });
        }
        onSignal(q, &QListWidget::itemClicked, c, [list, q](QListWidgetItem* item) {
          list->clickItem(q->row(item), shiftOf(QApplication::keyboardModifiers()));
        });
        onSignal(q, &QListWidget::itemDoubleClicked, c, [list](QListWidgetItem*) { list->DblClick(); });
        return bind(c, q, q, nullptr);
      }
      case Kind::Pages: {
        auto* q = new QTabWidget(parent);
        auto* pc = static_cast<TPageControl*>(&c);
        onSignal(q->tabBar(), &QTabBar::tabBarClicked, c, [pc](int i) { pc->selectTab(i); });
        return bind(c, q, q, nullptr);
      }
      case Kind::Sheet: {
        // Has no parent yet; addTab() in syncPages() takes it over.
        auto* w = new QWidget(nullptr);
        return bind(c, w, w, nullptr);
      }
      case Kind::Group: {
        auto* q = new QGroupBox(parent);
        return bind(c, q, q, nullptr);
      }
      case Kind::Progress: {
        auto* q = new QProgressBar(parent);
        q->setTextVisible(false);
        return bind(c, q, q, nullptr);
      }
      case Kind::Picker: {
        auto* q = new QDateTimeEdit(parent);
        q->setCalendarPopup(true);
        auto* picker = static_cast<TDateTimePicker*>(&c);
        onSignal(q, &QDateTimeEdit::dateTimeChanged, c, [picker](const QDateTime& dt) {
          // The model keeps date and time as one number, so the two encoded parts are added.
          // Seconds are the finest unit passed on.
          picker->pick(EncodeDate(dt.date().year(), dt.date().month(), dt.date().day()) +
                       EncodeTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
        });
        return bind(c, q, q, nullptr);
      }
      case Kind::UpDown: {
        // Two stacked buttons stand in for the control. Both report to the model, and a sync has
        // nothing of its own to update here beyond the common properties.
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
        auto* ud = static_cast<TUpDown*>(&c);
        onSignal(up, &QToolButton::clicked, c, [ud](bool) { ud->clickUp(); });
        onSignal(down, &QToolButton::clicked, c, [ud](bool) { ud->clickDown(); });
        return bind(c, q, q, nullptr);
      }
      case Kind::Grid: {
        auto* g = static_cast<TStringGrid*>(&c);
        auto* q = new GridWidget(*g, parent);
        onSignal(q->vbar, &QScrollBar::valueChanged, c, [g](int v) { g->setTopRow(v); });
        onSignal(q->hbar, &QScrollBar::valueChanged, c, [g](int v) { g->setLeftCol(v); });
        return bind(c, q, q, q->view);
      }
      case Kind::Painted: {
        auto* q = new PaintWidget(c, parent);
        return bind(c, q, q, q);
      }
    }
    return nullptr;
  }

  // With showing set, the window is shown in the form's state whatever was given before. Without
  // it the call does nothing when the state is unchanged, and for a hidden window it just records
  // the state, since showNormal() and the others would make it visible.
  void applyWindowState(TForm& form, Binding& b, bool showing) {
    auto* w = static_cast<FormWindow*>(b.widget);
    if (!showing && b.shown.windowState == form.WindowState) return;
    b.shown.windowState = form.WindowState;
    if (!showing && !w->isVisible()) return;
    bool was = syncing_;
    // Qt may send resize and state events from within these calls; the flag keeps them from being
    // taken for the person's doing.
    syncing_ = true;
    switch (form.WindowState) {
      case TWindowState::wsMinimized: w->showMinimized(); break;
      case TWindowState::wsMaximized:
        // A till's bare X session has no window manager to answer a
        // maximise: a window shown maximised takes the screen's free area
        // itself (a window manager still maximises it as it sees fit).
        if (showing && QGuiApplication::platformName() == "xcb" && w->screen())
          w->setGeometry(w->screen()->availableGeometry());
        w->showMaximized();
        break;
      case TWindowState::wsNormal: w->showNormal(); break;
    }
    syncing_ = was;
  }

  void syncMenu(TForm& form, FormWindow& w) {
    std::string key;
    if (form.Menu) describeMenu(form.Menu->Items, key);
    // A form without a menu has an empty key like a new window, so no menu bar is made for it. A
    // menu that is removed later gives an empty key too, which clears and hides the bar.
    if (key == w.menuKey) return;
    w.menuKey = key;
    if (!w.menu) w.menu = new QMenuBar(&w);
    w.menu->clear();
    if (form.Menu) {
      for (TMenuItem* i : form.Menu->Items.items()) {
        if (!i->Visible) continue;
        if (i->items().empty()) {
          w.menu->addAction(menuAction(*i, w.menu));
        } else {
          QMenu* sub = w.menu->addMenu(toQ(i->Caption));
          sub->setEnabled(i->Enabled);
          addItems(*sub, *i);
        }
      }
    }
    w.menu->setVisible(!key.empty());
  }

  // Brings the window and the controls in it up to date. realign() comes first because it can move
  // controls, and the menu comes before the size because the window's height includes the bar.
  void syncForm(TForm& form) {
    bool was = syncing_;
    syncing_ = true;
    ++controlsSynced;
    form.realign();
    Binding* b = find(form);
    if (!b) b = create(form, nullptr);
    auto* w = static_cast<FormWindow*>(b->widget);
    if (b->fresh || b->shown.caption != form.Caption) {
      w->setWindowTitle(toQ(form.Caption));
      b->shown.caption = form.Caption;
    }
    syncMenu(form, *w);
    QSize size(form.Width, form.Height + w->menuHeight());
    // Size and position are imposed just in the normal state. A maximised or minimised window
    // keeps what the window system gave it.
    if (form.WindowState == TWindowState::wsNormal && w->size() != size) w->resize(size);
    w->arrange();
    if (form.WindowState == TWindowState::wsNormal && w->pos() != QPoint(form.Left, form.Top)) w->move(form.Left, form.Top);
    if (b->fresh || b->shown.color != form.Color) {
      b->shown.color = form.Color;
      w->update();
    }
    // Controls are handled parents first, so a child's container exists when the child's widget is
    // created.
    for (TControl* child : form.controls()) syncControl(*child, w->client);
    if (!form.Visible && w->isVisible()) w->hide();
    if (form.Visible) applyWindowState(form, *b, false);
    b->fresh = false;
    syncing_ = was;
    dirty_.erase(&form);
    // Done after the flag is restored and the controls exist, since the active control may have
    // been created in this very sync.
    if (form.Visible) syncFocus(form);
  }

  void syncFocus(TForm& form) {
    if (!form.ActiveControl) return;
    Binding* b = find(*form.ActiveControl);
    if (!b) return;
    QWidget* w = b->view ? b->view : b->widget;
    // Focus is not set in a window that is not active, so syncing a form in the background does
    // not disturb the one being worked in. For a painted control the view gets the focus.
    if (!w->hasFocus() && w->window()->isActiveWindow()) {
      bool was = syncing_;
      syncing_ = true;
      w->setFocus(Qt::OtherFocusReason);
      syncing_ = was;
    }
  }

  // The palette roles a native control's colour and font colour go to.
  void syncColours(Binding& b) {
    TControl& c = *b.control;
    if (!b.fresh && b.shown.color == c.Color && b.shown.fontColor == c.Font.Color) return;
    b.shown.color = c.Color;
    b.shown.fontColor = c.Font.Color;
    QWidget* w = b.widget;
    QPalette p = w->palette();
    switch (b.kind) {
      case Kind::CheckBox:
      case Kind::Radio:
      case Kind::Group:
      case Kind::Sheet:
        p.setColor(QPalette::Window, toQColor(c.Color));
        p.setColor(QPalette::WindowText, toQColor(c.Font.Color));
        w->setAutoFillBackground(true);
        break;
      case Kind::Edit:
      case Kind::WideEdit:
      case Kind::Memo:
      case Kind::Combo:
      case Kind::List:
      case Kind::CheckList:
      case Kind::Picker:
        p.setColor(QPalette::Base, toQColor(c.Color));
        p.setColor(QPalette::Text, toQColor(c.Font.Color));
        break;
      // Kinds not listed, such as buttons and progress bars, keep the style's own palette, though
      // their colours are still recorded as seen.
      default: return;
    }
    w->setPalette(p);
  }

  // Handles one control and then its children. Common properties come first, then those of the
  // kind, and fresh is cleared at the end, so the kind's own sync method can still see that this
  // is the first time.
  void syncControl(TControl& c, QWidget* parentWidget) {
    ++controlsSynced;
    Binding* b = find(c);
    if (!b) b = create(c, parentWidget);
    QWidget* w = b->widget;
    Shown& s = b->shown;
    // A sheet's parent, place and visibility belong to the QTabWidget that holds it, so they must
    // not be set from the model.
    if (b->kind != Kind::Sheet) {
      if (w->parentWidget() != parentWidget) {
        w->setParent(parentWidget);
        b->fresh = true;
      }
      QRect g(c.Left, c.Top, c.Width, c.Height);
      if (b->fresh || s.geometry != g) {
        w->setGeometry(g);
        s.geometry = g;
      }
      if (b->fresh || s.visible != c.Visible) {
        w->setVisible(c.Visible);
        s.visible = c.Visible;
      }
    }
    if (b->fresh || s.enabled != c.Enabled) {
      w->setEnabled(c.Enabled);
      s.enabled = c.Enabled;
    }
    if (b->fresh || s.font != c.Font) {
      w->setFont(toQFont(c.Font));
      s.font = c.Font;
    }
    syncColours(*b);
    // Switching ShowHint off is treated as an empty hint, so the tool tip goes without Hint being
    // changed.
    std::string hint = c.ShowHint ? c.Hint : std::string();
    if (b->fresh || s.hint != hint) {
      w->setToolTip(toQ(hint));
      s.hint = hint;
    }
    bool tracking = bool(c.OnMouseMove);
    // Native widgets report moves without a button held just when a handler wants them. Widgets
    // with a view are left out, because PaintWidget needs tracking at all times for its cursor.
    if (b->view == nullptr && (b->fresh || s.tracking != tracking)) {
      w->setMouseTracking(tracking);
      s.tracking = tracking;
    }

    switch (b->kind) {
      case Kind::Button: {
        auto& btn = static_cast<TButton&>(c);
        auto* q = static_cast<QPushButton*>(w);
        if (b->fresh || s.caption != btn.Caption) q->setText(toQ(s.caption = btn.Caption));
        if (b->fresh || s.n1 != int(btn.Default)) q->setDefault((s.n1 = btn.Default) != 0);
        break;
      }
      case Kind::CheckBox:
      case Kind::Radio: {
        auto* q = static_cast<QAbstractButton*>(w);
        bool checked = b->kind == Kind::CheckBox ? static_cast<TCheckBox&>(c).Checked() : static_cast<TRadioButton&>(c).Checked();
        if (b->fresh || s.caption != c.Caption) q->setText(toQ(s.caption = c.Caption));
        if (b->fresh || s.n1 != int(checked)) {
          // The signal is blocked so that setting the state from the model cannot come back as a
          // change made by the person.
          QSignalBlocker block(q);
          q->setChecked(checked);
          s.n1 = checked;
        }
        break;
      }
      case Kind::Memo: syncMemo(static_cast<TMemo&>(c), *b); break;
      case Kind::Edit: syncEdit(static_cast<TCustomEdit&>(c), *b); break;
      case Kind::WideEdit: syncWideEdit(static_cast<TWideEdit&>(c), *b); break;
      case Kind::Combo: syncCombo(static_cast<TComboBox&>(c), *b); break;
      case Kind::List:
      case Kind::CheckList: syncList(static_cast<TCustomListBox&>(c), *b); break;
      case Kind::Pages: syncPages(static_cast<TPageControl&>(c), *b); break;
      case Kind::Group:
        if (b->fresh || s.caption != c.Caption) static_cast<QGroupBox*>(w)->setTitle(toQ(s.caption = c.Caption));
        break;
      case Kind::Progress: {
        auto& pb = static_cast<TProgressBar&>(c);
        auto* q = static_cast<QProgressBar*>(w);
        if (b->fresh || s.n1 != pb.Min || s.n2 != pb.Max) q->setRange(s.n1 = pb.Min, s.n2 = pb.Max);
        if (b->fresh || s.n3 != pb.Position) q->setValue(s.n3 = pb.Position);
        break;
      }
      case Kind::Picker: syncPicker(static_cast<TDateTimePicker&>(c), *b); break;
      case Kind::Grid: syncGrid(static_cast<TStringGrid&>(c), *b); break;
      case Kind::Painted: {
        Qt::CursorShape shape = toQCursor(c.cursorAt(0, 0));
        if (b->fresh || s.n1 != shape) w->setCursor(static_cast<Qt::CursorShape>(s.n1 = shape));
        // What a painted control draws may depend on anything in the model, so it is repainted on
        // each sync instead of being compared.
        w->update();
        break;
      }
      case Kind::Form:
      case Kind::Sheet:
      case Kind::UpDown: break;
    }
    b->fresh = false;

    if (auto* wc = dynamic_cast<TWinControl*>(&c)) {
      QWidget* container = b->container;
      for (TControl* child : wc->controls()) syncControl(*child, container);
    }
  }

  void syncEdit(TCustomEdit& e, Binding& b) {
    auto* q = static_cast<QLineEdit*>(b.widget);
    Shown& s = b.shown;
    QSignalBlocker block(q);
    if (b.fresh || s.text != e.Text()) q->setText(toQ(s.text = e.Text()));
    if (b.fresh || s.n1 != e.PasswordChar) {
      q->setEchoMode(e.PasswordChar ? QLineEdit::Password : QLineEdit::Normal);
      s.n1 = e.PasswordChar;
    }
    if (b.fresh || s.n2 != int(e.ReadOnly)) q->setReadOnly((s.n2 = e.ReadOnly) != 0);
    if (auto* aligned = dynamic_cast<TALEdit*>(&e)) {
      const Qt::Alignment a = aligned->Alignment == TAlignment::taRightJustify ? Qt::AlignRight
                              : aligned->Alignment == TAlignment::taCenter     ? Qt::AlignHCenter
                                                                               : Qt::AlignLeft;
      if ((q->alignment() & Qt::AlignHorizontal_Mask) != a) q->setAlignment(a | Qt::AlignVCenter);
    }
    // The selection or caret, byte offsets as UTF-16 positions.
    if (b.fresh || s.n3 != e.SelStart() || s.n4 != e.SelLength() || q->cursorPosition() != s.value) {
      s.n3 = e.SelStart();
      s.n4 = e.SelLength();
      int start = utf16Pos(e.Text(), e.SelStart());
      int end = utf16Pos(e.Text(), e.SelStart() + e.SelLength());
      // The ends are converted separately and subtracted, since a length in bytes is not a length
      // in UTF-16 units. Two selected two-byte characters are 4 in the model and 2 in Qt.
      if (end > start) q->setSelection(start, end - start);
      else q->setCursorPosition(start);
      s.value = q->cursorPosition();
    }
  }

  // The wide edit's text is UTF-16 already; positions are code units.
  void syncWideEdit(TWideEdit& e, Binding& b) {
    auto* q = static_cast<QLineEdit*>(b.widget);
    Shown& s = b.shown;
    QSignalBlocker block(q);
    QString text = QString::fromUtf16(e.Text().data(), static_cast<qsizetype>(e.Text().size()));
    // Compares with the widget's present text and not with a stored copy, so s.text is unused for
    // this kind.
    if (b.fresh || q->text() != text) q->setText(text);
    if (b.fresh || s.n2 != int(e.ReadOnly)) q->setReadOnly((s.n2 = e.ReadOnly) != 0);
    if (b.fresh || s.n3 != e.SelStart() || s.n4 != e.SelLength() || q->cursorPosition() != s.value) {
      s.n3 = e.SelStart();
      s.n4 = e.SelLength();
      if (e.SelLength() > 0) q->setSelection(e.SelStart(), e.SelLength());
      else q->setCursorPosition(e.SelStart());
      s.value = q->cursorPosition();
    }
  }

  void syncMemo(TMemo& m, Binding& b) {
    auto* q = static_cast<QPlainTextEdit*>(b.widget);
    Shown& s = b.shown;
    QSignalBlocker block(q);
    if (b.fresh || s.text != m.Text()) {
      s.text = m.Text();
      QString t = toQ(s.text);
      t.replace("\r\n", "\n");
      q->setPlainText(t);
      // setPlainText() puts the cursor back to the start. The impossible value -1 makes the
      // comparison below fail, so the caret is placed again.
      s.n3 = -1;
    }
    if (b.fresh || s.n1 != int(m.WordWrap)) {
      q->setLineWrapMode(m.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
      s.n1 = m.WordWrap;
    }
    if (b.fresh || s.n2 != int(m.ReadOnly)) q->setReadOnly((s.n2 = m.ReadOnly) != 0);
    int bars = static_cast<int>(m.ScrollBars);
    if (b.fresh || s.n4 != bars) {
      s.n4 = bars;
      bool v = m.ScrollBars == TScrollStyle::ssVertical || m.ScrollBars == TScrollStyle::ssBoth;
      bool h = m.ScrollBars == TScrollStyle::ssHorizontal || m.ScrollBars == TScrollStyle::ssBoth;
      q->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
      q->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    int caret = m.SelStart() + m.SelLength();
    if (s.n3 != m.SelStart() || s.value != caret) {
      s.n3 = m.SelStart();
      s.value = caret;
      // CR LF in the model is one line break in the widget.
      auto shownPos = [&](int bytes) {
        std::string before = m.Text().substr(0, static_cast<std::size_t>(bytes));
        // In "ab" CR LF "cd", offset 4 lies before the "c". Four characters come before it, one of
        // them a CR, so the position in the widget is 3. Counting CR bytes is sound because the
        // second byte of a Big5 character is 0x40 or above.
        return utf16Pos(before, bytes) - static_cast<int>(std::count(before.begin(), before.end(), '\r'));
      };
      QTextCursor cur = q->textCursor();
      cur.setPosition(shownPos(m.SelStart()));
      // KeepAnchor leaves the start of the selection where the first call put it and moves the
      // other end.
      if (m.SelLength() > 0) cur.setPosition(shownPos(caret), QTextCursor::KeepAnchor);
      q->setTextCursor(cur);
    }
    // Last: a new text and the caret move Qt's view by themselves. The bar
    // counts the lines scrolled off, up to the last line at the bottom.
    QScrollBar* bar = q->verticalScrollBar();
    bar->setValue(std::min(m.TopLine, bar->maximum()));
  }

  void syncCombo(TComboBox& combo, Binding& b) {
    auto* q = static_cast<ComboWidget*>(b.widget);
    Shown& s = b.shown;
    QSignalBlocker block(q);
    if (b.fresh || s.items != combo.Items) {
      s.items = combo.Items;
      q->clear();
      QStringList items;
      for (const auto& i : combo.Items) items << toQ(i);
      q->addItems(items);
      // Refilling the box makes Qt choose an index of its own, so the stored index is reset to
      // force the model's to be set.
      s.n1 = INT_MIN;
      s.text.clear();
    }
    bool editable = combo.Style != TComboBoxStyle::csDropDownList;
    if (b.fresh || s.n2 != int(editable)) {
      q->setEditable(editable);
      s.n2 = editable;
      // A text that stands for "nothing shown yet": switching between the styles replaces the
      // inner edit, and the mismatch makes the text be written again.
      s.text = "\x01";
    }
    if (s.n1 != combo.ItemIndex()) q->setCurrentIndex(s.n1 = combo.ItemIndex());
    if (editable && s.text != combo.Text()) {
      q->setEditText(toQ(s.text = combo.Text()));
    }
    // The list is opened just while the control is on screen. showPopup() and hidePopup() call
    // report(), which ignores the call because a sync is running.
    if (combo.DroppedDown != q->open && combo.Showing()) {
      if (combo.DroppedDown) q->showPopup();
      else q->hidePopup();
    }
  }

  void syncList(TCustomListBox& list, Binding& b) {
    auto* q = static_cast<QListWidget*>(b.widget);
    auto* checks = b.kind == Kind::CheckList ? static_cast<TCheckListBox*>(&list) : nullptr;
    Shown& s = b.shown;
    QSignalBlocker block(q);
    if (b.fresh || s.items != list.Items) {
      s.items = list.Items;
      q->clear();
      for (const auto& i : list.Items) {
        auto* item = new QListWidgetItem(toQ(i), q);
        if (checks) item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      }
      // New items have neither selection nor ticks, so the stored flags are dropped and set again
      // from the model.
      s.flags.clear();
    }
    // Bit 1: selected, bit 2: ticked.
    std::vector<char> flags(list.Items.size());
    for (std::size_t i = 0; i < flags.size(); ++i)
      flags[i] = static_cast<char>((list.Selected(static_cast<int>(i)) ? 1 : 0) |
                                   (checks && checks->Checked(static_cast<int>(i)) ? 2 : 0));
    if (flags != s.flags) {
      for (int i = 0; i < q->count(); ++i) {
        QListWidgetItem* item = q->item(i);
        item->setSelected(flags[i] & 1);
        if (checks) item->setCheckState(flags[i] & 2 ? Qt::Checked : Qt::Unchecked);
      }
      s.flags = std::move(flags);
    }
    if (b.fresh || s.n1 != int(list.MultiSelect))
      q->setSelectionMode((s.n1 = list.MultiSelect) ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    // Columns: the items flow down the first column, then the next; each
    // column takes an equal share of the width.
    if (b.fresh || s.n2 != list.Columns || s.n3 != list.Width || s.n4 != list.ItemHeight) {
      s.n2 = list.Columns;
      s.n3 = list.Width;
      s.n4 = list.ItemHeight;
      if (list.Columns > 0) {
        q->setFlow(QListView::TopToBottom);
        q->setWrapping(true);
        q->setResizeMode(QListView::Adjust);
        q->setUniformItemSizes(true);
        // A list 204 wide with 2 columns gets cells of (204 - 4) / 2 = 100. The lower limit of 1
        // keeps the cell size valid for a very narrow list or an item height of zero.
        q->setGridSize(QSize(std::max(1, (list.Width - 4) / list.Columns), std::max(1, list.ItemHeight)));
        q->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        q->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      } else {
        q->setWrapping(false);
        q->setGridSize(QSize());
        q->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      }
    }
    // A TopIndex outside the items is ignored and not recorded, so it takes effect once the list
    // has grown far enough.
    if (s.value != list.TopIndex && list.TopIndex >= 0 && list.TopIndex < q->count()) {
      q->scrollToItem(q->item(list.TopIndex), QAbstractItemView::PositionAtTop);
      s.value = list.TopIndex;
    }
  }

  void syncPages(TPageControl& pc, Binding& b) {
    auto* q = static_cast<QTabWidget*>(b.widget);
    QSignalBlocker block(q);
    // The tabs are rebuilt when a page was added, removed or moved. Captions and hidden tabs do
    // not count here; they are handled below without a rebuild.
    bool same = q->count() == pc.PageCount();
    for (int i = 0; same && i < pc.PageCount(); ++i) {
      Binding* page = find(*pc.Pages(i));
      same = page && q->widget(i) == page->widget;
    }
    if (!same) {
      while (q->count() > 0) q->removeTab(0);
      for (int i = 0; i < pc.PageCount(); ++i) {
        Binding* page = find(*pc.Pages(i));
        // A sheet may not have been synced yet, but addTab() needs its widget. syncControl() later
        // finds this binding and fills in the page. Taking tabs out with removeTab() does not
        // delete their widgets, so known pages are reused.
        if (!page) page = create(*pc.Pages(i), nullptr);
        q->addTab(page->widget, toQ(pc.Pages(i)->Caption));
      }
      b.shown.items.clear();
      b.shown.flags.clear();
    }
    TStrings captions;
    std::vector<char> tabs;
    for (int i = 0; i < pc.PageCount(); ++i) {
      captions.push_back(pc.Pages(i)->Caption);
      tabs.push_back(pc.Pages(i)->TabVisible);
    }
    if (captions != b.shown.items || tabs != b.shown.flags) {
      for (int i = 0; i < pc.PageCount(); ++i) {
        q->setTabText(i, toQ(captions[i]));
        // Hidden pages keep their tab, just invisible, so a tab's index equals the page's index in
        // the model. selectTab() and the active page rely on that.
        q->setTabVisible(i, tabs[i]);
      }
      b.shown.items = std::move(captions);
      b.shown.flags = std::move(tabs);
    }
    if (pc.ActivePageIndex() >= 0 && q->currentIndex() != pc.ActivePageIndex()) q->setCurrentIndex(pc.ActivePageIndex());
  }

  void syncPicker(TDateTimePicker& picker, Binding& b) {
    auto* q = static_cast<QDateTimeEdit*>(b.widget);
    Shown& s = b.shown;
    QSignalBlocker block(q);
    if (b.fresh || s.n1 != int(picker.Kind)) {
      s.n1 = static_cast<int>(picker.Kind);
      q->setDisplayFormat(picker.Kind == TDateTimeKind::dtkDate ? "yyyy/MM/dd" : "HH:mm:ss");
      // A changed format makes the value be given to the widget again.
      s.value = -1;
    }
    if (s.value != picker.DateTime()) {
      s.value = picker.DateTime();
      int y, mo, d, h, mi, sec, ms;
      DecodeDate(picker.DateTime(), y, mo, d);
      DecodeTime(picker.DateTime(), h, mi, sec, ms);
      q->setDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, sec)));
    }
    // Field is the section the model is editing, such as year, month or day. Keys go to the model
    // and not to Qt, so Qt's marked section has to be moved to match.
    if (q->currentSectionIndex() != picker.Field()) q->setCurrentSectionIndex(picker.Field());
  }

  void syncGrid(TStringGrid& g, Binding& b) {
    auto* q = static_cast<GridWidget*>(b.widget);
    bool h = false, v = false;
    g.scrollBarsShown(h, v);
    TRect client = g.ClientRect();
    q->view->setGeometry(toQRect(client));
    q->vbar->setVisible(v);
    q->hbar->setVisible(h);
    if (v) {
      q->vbar->setGeometry(client.Right, 0, kScrollBarSize, client.Bottom);
      QSignalBlocker block(q->vbar);
      // The values are row numbers, not pixels, and begin after the fixed rows because these do
      // not scroll. With 1 fixed row the bar's lowest value is 1. Signals are blocked, since a
      // narrower range can move the value and would look like scrolling by the person.
      q->vbar->setRange(g.FixedRows(), g.maxTopRow());
      q->vbar->setPageStep(std::max(1, g.VisibleRowCount()));
      q->vbar->setValue(g.TopRow());
    }
    if (h) {
      q->hbar->setGeometry(0, client.Bottom, client.Right, kScrollBarSize);
      QSignalBlocker block(q->hbar);
      q->hbar->setRange(g.FixedCols(), g.maxLeftCol());
      q->hbar->setPageStep(std::max(1, g.VisibleColCount()));
      q->hbar->setValue(g.LeftCol());
    }
    q->view->update();
  }

  // Owns the bindings. byWidget_ points into the same objects, so an entry must leave both maps
  // together, as forget() does. The unique_ptr keeps a binding at its address when the map grows.
  std::unordered_map<const TControl*, std::unique_ptr<Binding>> bindings_;
  std::unordered_map<const QObject*, Binding*> byWidget_;
  // Forms whose controls asked for a repaint since the last afterEvent(); pointers are removed
  // when a form is destroyed.
  std::unordered_set<TForm*> dirty_;
  // Modal waits in the order they began, the innermost last.
  std::vector<ModalLoop> loops_;
  QEventLoop* mainLoop_ = nullptr;
  QtTrayHost trayHost_;
  QTimer timer_;
  QTimer catchUp_;
  bool overrideCursor_ = false;
};

// ---- widgets' events ----------------------------------------------------------------------

void PaintWidget::mousePressEvent(QMouseEvent* e) {
  if (!bound()) return;
  TForm* form = control_.parentForm();
  TShiftState shift = shiftOf(e->modifiers()) | pressedOf(e->buttons());
  QPoint at = e->position().toPoint();
  if (!dynamic_cast<TStringGrid*>(&control_))
    if (auto* w = dynamic_cast<TWinControl*>(&control_); w && w->TabStop) focusByMouse(*w);
  control_.mouseDown(buttonOf(e->button()), shift, at.x(), at.y());
  if (theBackend) theBackend->afterEvent(alive(form) ? form : nullptr);
}

void PaintWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (!bound()) return;
  TForm* form = control_.parentForm();
  QPoint at = e->position().toPoint();
  // A grid's click happens on the press (the cell is chosen there).
  if (!dynamic_cast<TStringGrid*>(&control_) && e->button() == Qt::LeftButton && rect().contains(at)) control_.Click();
  // Click() may have freed the form and this control with it, so the form is checked before the
  // control is used again. It is Click() first, then mouseUp().
  if (alive(form)) control_.mouseUp(buttonOf(e->button()), shiftOf(e->modifiers()), at.x(), at.y());
  if (theBackend) theBackend->afterEvent(alive(form) ? form : nullptr);
}

void PaintWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!bound()) return;
  TForm* form = control_.parentForm();
  QPoint at = e->position().toPoint();
  if (auto* g = dynamic_cast<TStringGrid*>(&control_)) {
    g->DblClick();
    int c, r;
    // A position outside the cells is recognised by a negative column or row and reported to no
    // one. The handler takes the row before the column, the other way round from MouseToCell().
    g->MouseToCell(at.x(), at.y(), c, r);
    if (c >= 0 && r >= 0 && g->OnDblClickCell) g->OnDblClickCell(g, r, c);
  } else {
    control_.DblClick();
  }
  if (theBackend) theBackend->afterEvent(alive(form) ? form : nullptr);
}

void PaintWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!bound()) return;
  TForm* form = control_.parentForm();
  QPoint at = e->position().toPoint();
  control_.mouseMove(shiftOf(e->modifiers()) | pressedOf(e->buttons()), at.x(), at.y());
  // The shape can differ within one control, so it is looked up for the point under the pointer.
  setCursor(toQCursor(control_.cursorAt(at.x(), at.y())));
  // A plain move changes nothing unless a handler looks at it.
  if (theBackend && (e->buttons() != Qt::NoButton || control_.OnMouseMove)) theBackend->afterEvent(alive(form) ? form : nullptr);
}

bool PaintWidget::bound() const {
  Binding* b = theBackend ? theBackend->owningBinding(const_cast<PaintWidget*>(this)) : nullptr;
  // A grid's view has no entry of its own and is found through its parent. The comparison is
  // needed because, once this control is gone, the walk upwards would end at the binding of a
  // surrounding control or the form.
  return b && (b->widget == this || b->view == this);
}

bool FormWindow::bound() const { return theBackend && theBackend->bindingOf(const_cast<FormWindow*>(this)); }

void FormWindow::closeEvent(QCloseEvent* e) {
  // Qt must not close the window on its own. The model decides what closing means, and the window
  // is hidden when the form is.
  e->ignore();
  if (!bound()) return;
  form_.closeByUser();
  if (theBackend) theBackend->afterEvent(alive(&form_) ? &form_ : nullptr);
}

void FormWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  arrange();
  // Sizes set by a sync are not reported. Without this, a size in the middle of a change could
  // overwrite the one the model asked for.
  if (!bound() || theBackend->syncing_) return;
  int clientHeight = height() - menuHeight();
  if (width() != form_.Width || clientHeight != form_.Height) {
    form_.resizeByUser(width(), clientHeight);
    theBackend->afterEvent(&form_);
  }
}

void PaintWidget::wheelEvent(QWheelEvent* e) {
  if (!bound()) return;
  if (auto* w = dynamic_cast<FormWindow*>(window())) w->wheelEvent(e);
}

void FormWindow::wheelEvent(QWheelEvent* e) {
  // One step of the model's wheel per notch (120), however finely the
  // device reports the turn.
  if (!bound()) return;
  // Small turns add up: 300 gives two steps of 120 and leaves 60 for the next event, and -150
  // gives one step of -120 and leaves -30. The form is checked before each step, because a handler
  // may free it.
  wheelRest += e->angleDelta().y();
  QPoint global = e->globalPosition().toPoint();
  while (std::abs(wheelRest) >= 120 && alive(&form_)) {
    int step = wheelRest > 0 ? 120 : -120;
    wheelRest -= step;
    form_.mouseWheel(step, TPoint{global.x(), global.y()}, shiftOf(e->modifiers()));
  }
  if (theBackend) theBackend->afterEvent(alive(&form_) ? &form_ : nullptr);
}

void FormWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || !bound() || theBackend->syncing_) return;
  Qt::WindowStates s = windowState();
  // Qt can report a window as minimised and maximised at once; minimised is tested first, so it
  // wins.
  TWindowState state = (s & Qt::WindowMinimized)   ? TWindowState::wsMinimized
                       : (s & Qt::WindowMaximized) ? TWindowState::wsMaximized
                                                   : TWindowState::wsNormal;
  if (state == form_.WindowState) return;
  form_.windowStateByUser(state);
  // Noted as already given, so the next sync does not apply the same state to the window again.
  if (Binding* b = theBackend->find(form_)) b->shown.windowState = state;
  if (state == TWindowState::wsMinimized) {
    // Into the notification area once the window system is done minimising.
    TForm* form = &form_;
    // By the time this runs the form may be gone or restored, so both are checked. The pointer is
    // compared by alive() before it is read.
    QTimer::singleShot(0, [form] {
      if (!alive(form) || form->WindowState != TWindowState::wsMinimized) return;
      for (TTrayIcon* icon : TTrayIcon::all())
        if (icon->form() == form) icon->formMinimized();
    });
  }
  theBackend->afterEvent(&form_);
}

void ComboWidget::showPopup() {
  QComboBox::showPopup();
  // Set before report(), so that a sync started from there sees the list as open and does not open
  // it again.
  open = true;
  report(true);
}

void ComboWidget::hidePopup() {
  QComboBox::hidePopup();
  open = false;
  report(false);
}

void ComboWidget::report(bool dropped) {
  // Once its control is gone the widget is no longer bound (it closes its
  // list as it is deleted).
  Binding* b = theBackend ? theBackend->bindingOf(this) : nullptr;
  if (!b || theBackend->syncing_) return;
  auto& combo = static_cast<TComboBox&>(*b->control);
  // The list was opened or closed because the model said so; there is nothing to tell it.
  if (combo.DroppedDown == dropped) return;
  combo.DroppedDown = dropped;
  theBackend->afterEvent(combo.parentForm());
}

// Qt's own globals die at exit; the back end (and the application object
// it made) must go before them, so its end is registered after they exist.
void endAtExit() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit([] {
    // The back end may have been replaced since; another one is not this function's to remove.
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

// Does nothing when the current back end is already the Qt one, so repeated calls keep the open
// windows.
void install(int& argc, char** argv) {
  if (theBackend && &backend() == theBackend) return;
  setBackend(std::make_unique<QtBackend>(argc, argv));
  endAtExit();
}

void sync() {
  if (theBackend) theBackend->sync();
}

std::size_t controlsSynced() { return theBackend ? theBackend->controlsSynced : 0; }

// Gives the widget in which the control is drawn and takes its input; for a grid that is the inner
// view and not the frame with the scroll bars. Null without a back end or before the control has
// been synced.
QWidget* widgetFor(const TControl& control) {
  if (!theBackend) return nullptr;
  Binding* b = theBackend->find(control);
  return b ? (b->view ? b->view : b->widget) : nullptr;
}

bool isFormWindow(const QWidget* window) {
  return theBackend && theBackend->formOfWidget(const_cast<QWidget*>(window)) != nullptr;
}

// Used for the PDF back-end call and for printing through CUPS. The writer works at the model's
// page resolution, and renderJob() reports whether the pages could be drawn.
bool writePdf(const PrintJob& job, const std::string& path) {
  QPdfWriter writer(QString::fromLocal8Bit(path.c_str()));
  writer.setResolution(static_cast<int>(kPagePixelsPerInch));
  writer.setTitle(toQ(job.title));
  return renderJob(writer, writer.resolution(), job);
}

// Syncs first, without waiting for the catch-up, so the picture shows the model as it is now.
// False when there is no back end, the form has no window or the file cannot be saved.
bool grabForm(TForm& form, const std::string& pngPath) {
  if (!theBackend) return false;
  theBackend->sync();
  Binding* b = theBackend->find(form);
  if (!b) return false;
  return b->widget->grab().save(QString::fromLocal8Bit(pngPath.c_str()), "PNG");
}

}  // namespace ui::qt
