// The Qt back end with the same sample form the headless tests drive: built,
// shown, clicked and typed into through Qt events, its state read back from
// the model. Runs without a display (QT_QPA_PLATFORM=offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QMessageBox>
#include <QWheelEvent>
#include <QResizeEvent>
#include <QCloseEvent>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/big5.h"
#include "testing/temp_dir.h"
#include "ui/printers.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/tests/qt_test_support.h"
#include "ui/tests/sample_form.h"
#include "ui/wide_edit.h"

// The font library keeps its caches until the process ends; those are not
// ours to report.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libglib-2.0.so\nleak:libavutil.so\nleak:libavformat.so\n"
         "leak:libavcodec.so\n";
}

namespace {

using sample::TSampleForm;

void clickWidget(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

void sendKey(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
}

// The texts of the message boxes shown while it lives, each box answered
// with OK as a person would.
class MessageBoxes {
 public:
  MessageBoxes() {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        said_.push_back(box->text());
        box->accept();
      }
    });
    poll_.start();
  }
  // What was said so far; no box is answered after this.
  std::vector<QString> texts() {
    poll_.stop();
    return said_;
  }

 private:
  QTimer poll_;
  std::vector<QString> said_;
};

class QtBackendTest : public ::testing::Test {
 protected:
  void SetUp() override { qt_test::installQt(); }
};

TEST_F(QtBackendTest, SampleFormTakesClicksKeysAndShowsItsGrid) {
  testing_support::TempDir dir;
  TSampleForm form(nullptr);
  form.Show();
  QApplication::processEvents();

  // A click as a Qt mouse event runs the button's action.
  QWidget* save = ui::qt::widgetFor(form.saveButton);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(static_cast<QPushButton*>(save)->text(), QString::fromUtf8("儲存 F2"));
  clickWidget(save, save->rect().center());
  EXPECT_EQ(form.log, std::vector<std::string>{"save:"});

  // Text typed through Qt key events reaches the model as Big5; the edit
  // shows it back in UTF-16. Enter is swallowed by the form's handler.
  form.barcode.SetFocus();
  ui::qt::sync();
  QWidget* barcode = ui::qt::widgetFor(form.barcode);
  ASSERT_NE(barcode, nullptr);
  sendKey(barcode, Qt::Key_A, "a");
  sendKey(barcode, Qt::Key_unknown, QString::fromUtf8("中文"));
  EXPECT_EQ(form.barcode.Text(), "A" + platform::utf8ToBig5("中文"));
  EXPECT_EQ(static_cast<QLineEdit*>(barcode)->text(), QString::fromUtf8("A中文"));
  sendKey(barcode, Qt::Key_Return, "\r");
  sendKey(barcode, Qt::Key_F2);
  sendKey(barcode, Qt::Key_A, "\x01", Qt::ControlModifier);
  EXPECT_EQ(form.log, (std::vector<std::string>{"save:", "enter:A" + platform::utf8ToBig5("中文"),
                                                "save:A" + platform::utf8ToBig5("中文"), "insert"}));

  // The grid paints its owner-drawn cells and takes clicks on them.
  QWidget* grid = ui::qt::widgetFor(form.grid);
  ASSERT_NE(grid, nullptr);
  QImage picture = grid->grab().toImage();
  QRgb cell = picture.pixel(118, 27);  // inside cell (1, 1), clear of its text
  EXPECT_EQ(qRed(cell), 0x86);
  EXPECT_EQ(qGreen(cell), 0xC2);
  EXPECT_EQ(qBlue(cell), 0xFF);
  clickWidget(grid, QPoint(60, 62));  // cell (1, 2)
  EXPECT_EQ(form.grid.Row(), 2);

  // A picture of the whole form.
  std::string png = dir.file("sample-form.png");
  ASSERT_TRUE(ui::qt::grabForm(form, png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::grabForm(form, std::string(keep) + "/sample-form.png");
}

TEST_F(QtBackendTest, NestedModalLoopEndsWithTheFormsResult) {
  TSampleForm form(nullptr);
  form.Show();
  // While the nested form's loop runs, a person presses its F9 and, the
  // second time, types into it and presses F4.
  QTimer::singleShot(0, [] {
    QWidget* w = ui::qt::widgetFor(*ui::Screen().ActiveForm());
    ASSERT_NE(w, nullptr);
    sendKey(w, Qt::Key_F9);
  });
  form.pressKey(ui::vk::F5);
  EXPECT_EQ(form.lastModalResult, 9);
  QTimer::singleShot(0, [] {
    QWidget* w = ui::qt::widgetFor(*ui::Screen().ActiveForm());
    ASSERT_NE(w, nullptr);
    sendKey(w, Qt::Key_1, "1");
    sendKey(w, Qt::Key_2, "2");
    sendKey(w, Qt::Key_F4);
  });
  form.pressKey(ui::vk::F5);
  EXPECT_EQ(form.log.back(), "nested:1:12");
}

TEST_F(QtBackendTest, PrintJobsWriteAsPdfPages) {
  ui::TPrintDocument doc;
  doc.setPaperSize(ui::TPaperSize::psA5);
  doc.setOrientation(ui::TPrinterOrientation::poLandscape);
  doc.Canvas().Font.setSize(18);
  doc.Canvas().TextOut(50, 50, platform::utf8ToBig5("營業報表"));
  doc.Canvas().MoveTo(50, 100);
  doc.Canvas().LineTo(700, 100);
  doc.NewPage();
  doc.Canvas().Rectangle(ui::TRect{50, 50, 300, 200});
  ui::PrintJob job;
  job.paper = doc.PaperSize();
  job.paperWidthMm = doc.PaperWidthMm();
  job.paperHeightMm = doc.PaperHeightMm();
  job.orientation = doc.Orientation();
  job.pages = {doc.Page(1), doc.Page(2)};

  testing_support::TempDir dir;
  std::string pdf = dir.file("report.pdf");
  ASSERT_TRUE(ui::qt::writePdf(job, pdf));
  std::ifstream in(pdf, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
  EXPECT_NE(bytes.find("/Count 2"), std::string::npos);
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::writePdf(job, std::string(keep) + "/report.pdf");
  EXPECT_FALSE(ui::qt::writePdf(job, dir.file("missing/report.pdf")));
}

}  // namespace

namespace {

// A form with a wide edit, the way the wide-text input is built.
class WideForm : public ui::TForm {
 public:
  explicit WideForm() : ui::TForm(nullptr) {
    Caption = platform::utf8ToBig5("輸入字串");
    setClientSize(420, 80);
    edit.setBounds(16, 24, 388, 28);
    ActiveControl = &edit;
  }
  ui::TWideEdit edit{this, "edit"};
};

TEST_F(QtBackendTest, AWideEditTakesInputMethodTextAsUtf16) {
  testing_support::TempDir dir;
  WideForm form;
  form.edit.setText(u"舊");
  form.Show();
  ui::qt::sync();
  QWidget* w = ui::qt::widgetFor(form.edit);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(static_cast<QLineEdit*>(w)->text(), QString::fromUtf16(u"舊"));
  // A click puts the caret at the end; keys and an input method's commit
  // reach the model without going through Big5 (é and 珈琲 both arrive).
  clickWidget(w, QPoint(w->width() - 4, w->height() / 2));
  sendKey(w, Qt::Key_Space, " ");
  sendKey(w, Qt::Key_unknown, QString::fromUtf16(u"é"));
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf16(u"珈琲"));
  QApplication::sendEvent(w, &commit);
  sendKey(w, Qt::Key_Backspace, "\b");
  sendKey(w, Qt::Key_Left);
  sendKey(w, Qt::Key_X, "x");
  EXPECT_EQ(form.edit.Text(), u"舊 éx珈");
  ui::qt::sync();
  EXPECT_EQ(static_cast<QLineEdit*>(w)->text(), QString::fromUtf16(u"舊 éx珈"));
  EXPECT_EQ(static_cast<QLineEdit*>(w)->cursorPosition(), 4);
  std::string png = dir.file("wide-edit.png");
  ASSERT_TRUE(ui::qt::grabForm(form, png));
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::grabForm(form, std::string(keep) + "/wide-edit.png");
  form.Close();
}

}  // namespace

namespace {

// A window manager maximises a check dialog; the person answers it before
// the resize arrives, the dialog is gone, and the next modal window's loop
// gets the resize, the close and the wheel of the gone one: they are
// dropped, and the next window works.
TEST_F(QtBackendTest, EventsForAModalFormThatIsGoneAreDropped) {
  ui::TForm owner(nullptr);
  owner.Show();
  {
    ui::TForm check(&owner);
    check.setClientSize(300, 120);
    ui::Application().post([&check] {
      QWidget* w = ui::qt::widgetFor(check);
      ASSERT_NE(w, nullptr);
      QWidget* window = w->window();
      QCoreApplication::postEvent(window, new QResizeEvent(QSize(1366, 768), window->size()));
      QCoreApplication::postEvent(window, new QCloseEvent);
      QCoreApplication::postEvent(window, new QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120),
                                                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
      check.ModalResult = ui::mrOk;
    });
    EXPECT_EQ(check.ShowModal(), ui::mrOk);
  }
  ui::TForm next(&owner);
  next.setClientSize(400, 200);
  ui::Application().post([&next] {
    // The gone dialog's events come first in the queue.
    ui::Application().post([&next] { next.ModalResult = ui::mrCancel; });
  });
  EXPECT_EQ(next.ShowModal(), ui::mrCancel);
  EXPECT_EQ(next.ClientWidth(), 400);
  EXPECT_EQ(next.ClientHeight(), 200);
}

}  // namespace

namespace {

// A print on a machine without a printer says so; it never ends in
// silence (the page would never come and nothing would tell why).
TEST_F(QtBackendTest, APrintWithoutAPrinterSaysSo) {
  if (!ui::printerNames().empty()) GTEST_SKIP() << "this machine has printers";
  ui::TPrintDocument doc;
  doc.Canvas().TextOut(50, 50, "X");
  MessageBoxes boxes;
  EXPECT_FALSE(doc.Print("", 1, 1));
  EXPECT_FALSE(doc.Print("收據機", 1, 1));
  const std::vector<QString> said = boxes.texts();
  ASSERT_EQ(said.size(), 2u);
  for (const QString& s : said) EXPECT_TRUE(s.contains(QString::fromUtf8("沒有安裝印表機"))) << s.toStdString();
}

// A handler that throws out of a click or a key Qt delivered shows its text
// in the system's message box; the program and the form go on.
TEST_F(QtBackendTest, AHandlerThatThrowsShowsItsTextInAMessageBox) {
  TSampleForm form(nullptr);
  form.Show();
  QApplication::processEvents();
  form.saveButton.OnClick = [](ui::TObject*) { throw std::runtime_error(platform::utf8ToBig5("'abc' 不是有效的整數.")); };
  form.barcode.OnKeyPress = [](ui::TObject*, char& key) {
    if (key == 'X') throw std::runtime_error("key");
  };
  MessageBoxes boxes;
  QWidget* save = ui::qt::widgetFor(form.saveButton);
  ASSERT_NE(save, nullptr);
  clickWidget(save, save->rect().center());
  form.barcode.SetFocus();
  ui::qt::sync();
  QWidget* barcode = ui::qt::widgetFor(form.barcode);
  sendKey(barcode, Qt::Key_X, "X");
  sendKey(barcode, Qt::Key_1, "1");
  const std::vector<QString> said = boxes.texts();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], QString::fromUtf8("'abc' 不是有效的整數."));
  EXPECT_EQ(said[1], QString("key"));
  EXPECT_EQ(form.barcode.Text(), "1");
  EXPECT_TRUE(form.Visible);
}

}  // namespace

namespace {

// Qt's own dialogs speak the shop's language (Qt's translations).
TEST_F(QtBackendTest, QtsOwnTextsComeInTraditionalChinese) {
  const QString saveAs = QCoreApplication::translate("QFileDialog", "Save As");
  const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
  EXPECT_NE(saveAs, QStringLiteral("Save As"));
  EXPECT_NE(cancel, QStringLiteral("Cancel"));
  EXPECT_EQ(cancel, QString::fromUtf8("取消")) << cancel.toStdString();
}

}  // namespace
